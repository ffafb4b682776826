// The Enter Password dialog: asks for an existing secret (the Master Password, a
// PIN) or, with the typed text shown, for a line of plain text. Optionally it shows a
// list above the prompt, a check box and an extra button; given a buffer that holds
// one #0 character it shows its title as a message without an edit. It may be asked
// for from any thread: it always runs on the main thread, and a caller on another
// thread waits for it (the main thread must be processing events). A language entry
// for the form that lacks its strings raises TUnicodeException from the routines.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "foundation/gui/PasswordForm.h"
#include "platform/Seam.h"

#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;

namespace foundation {

// Flags bit 0: the edit takes the entry as UTF-16 (stored as UTF-16LE bytes).
constexpr uint8_t kPswUnicode = 0x01;
// Flags bit 1: the typed text is shown, not masked.
constexpr uint8_t kPswVisible = 0x02;

// The modal result of the custom button (OK and Cancel: kPswResultOK, kPswResultCancel).
constexpr int kPswResultCustom = 6;

// What one call of the dialog needs.
struct TEnterPasswordParams {
  WideString caption;  // empty keeps "Enter password"
  WideString title;    // the prompt above the edit; empty keeps "&Password"
  TShortString* password = nullptr;  // in: the edit's text; out: the entry (after OK)
  WideString listTitle;
  const std::vector<AnsiString>* list = nullptr;  // lines of a list above the prompt
  QWidget* owner = nullptr;
  WideString customButton;     // caption of an extra button (result 6); empty: none
  WideString checkBoxCaption;  // caption of a check box; empty: none
  bool* checkBoxValue = nullptr;  // the check box's state in, and out after OK
  int helpContext = 0;            // 0: no help
  uint8_t flags = 0;              // kPswUnicode, kPswVisible
};

// Asks for a secret. psw holds the edit's initial text (a short string of 8-bit text,
// or UTF-16LE with kPswUnicode); after OK it holds the entry, cut to 255 bytes after
// the last whole character. Answers the modal result: 1 OK, 2 Cancel, Esc or the
// window closed (psw and *checkBoxValue unchanged), 6 the custom button. maxLength is
// taken for the callers' sake and not applied: the edit takes what psw can hold.
// Any thread.
int ExecEnterPasswordDlgEx(const WideString& caption, const WideString& title,
                           TShortString& psw, int maxLength, const WideString& listTitle,
                           const std::vector<AnsiString>* list, QWidget* owner,
                           const WideString& customButton, const WideString& checkBoxCaption,
                           bool* checkBoxValue, int helpContext, uint8_t flags);

// The dialog without custom button and check box; true for OK.
bool ExecEnterPasswordDlg(const WideString& caption, const WideString& title,
                          TShortString& psw, int maxLength, const WideString& listTitle,
                          const std::vector<AnsiString>* list, QWidget* owner, int helpContext,
                          uint8_t flags);

// The dialog asking for a line of text, shown as typed (kPswVisible); true for OK.
bool ExecInputTextDlg(QWidget* owner, const WideString& caption, const WideString& title,
                      TShortString& text, int maxLength, int helpContext);

// Builds, shows and frees the dialog; main thread only. Answers the modal result.
int RunEnterPasswordDlg(TEnterPasswordParams& params);

// Who runs the dialog for the Exec routines, on the main thread: RunEnterPasswordDlg
// unless a test installs its own.
class IEnterPasswordDlgRunner {
 public:
  virtual ~IEnterPasswordDlgRunner() = default;
  virtual int Run(TEnterPasswordParams& params) = 0;
};

class ScopedEnterPasswordDlgRunner : public platform::TScopedReplacement<IEnterPasswordDlgRunner> {
 public:
  explicit ScopedEnterPasswordDlgRunner(IEnterPasswordDlgRunner& runner);
};

class TEnterPswDlg final : public TPasswordForm {
  Q_OBJECT

 public:
  explicit TEnterPswDlg(QWidget* owner);
  ~TEnterPswDlg() override;

  void done(int result) override;

 protected:
  void FirstActivate() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend int RunEnterPasswordDlg(TEnterPasswordParams& params);

  // Hides a band of the form; the form loses its height.
  void HideBand(QWidget* band);
  // The middle band and the form grow (or shrink) by delta.
  void GrowClientPanel(int delta);

  QWidget* TopPanel_;
  QLabel* lListTitle_;
  QListWidget* ListBox_;
  QWidget* ClientPanel_;
  QLabel* lTitle_;
  QLineEdit* ePsw_;
  QWidget* pnCheckbox_;
  QCheckBox* CheckBox_;
  QWidget* BottomPanel_;
  QLabel* lLanguage_;
  QPushButton* bCustom_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
  QPushButton* bHelp_;

  TShortString dialogBuffer_;  // the entry, from the close until the runner took it
  bool messageOnly_ = false;   // no edit: Esc answers OK
  bool closed_ = false;        // the close logic runs once
};

}  // namespace foundation
