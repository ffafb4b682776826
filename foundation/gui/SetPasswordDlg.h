// The Set Password dialog: the user chooses a new secret (a Master Password, a PIN)
// and types it twice; only two equal entries are accepted, and in plain edits only
// entries that the ANSI code page holds (a character it cannot hold would be stored as
// "?"). It may be asked for from any thread: it always runs on the main thread, and a
// caller on another thread waits for it (the main thread must be processing events). A
// language entry for the form that lacks its strings raises TUnicodeException from the
// routines.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "foundation/gui/PasswordForm.h"
#include "platform/Seam.h"

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace foundation {

// Flags bit 0: the edits take the entry as UTF-16 (stored as UTF-16LE bytes).
constexpr uint8_t kSetPswUnicode = 0x01;

// The help context of the dialog when its caller gives none.
constexpr int kSetPasswordHelpContext = 14001;

// What one call of the dialog needs.
struct TExecGetSetPDlgParams {
  WideString caption;      // empty keeps "Set password"
  WideString label1;       // empty keeps "&Password:"
  WideString label2;       // empty keeps "&Confirm password:"
  AnsiString initialText;  // put into both edits; empty leaves them empty
  TShortString* result = nullptr;  // receives the accepted entry
  int maxLength = 0;       // > 0: the length limit of both edits
  WideString title;        // a prompt in a band above the edits; empty removes the band
  QWidget* owner = nullptr;
  int helpContext = 0;     // 0 keeps kSetPasswordHelpContext
  uint8_t flags = 0;
};

// Asks for a new secret and its confirmation. True when the user confirmed with OK,
// both entries were equal and (plain edits) the ANSI code page held them; the entry is then in result (a short string of at most
// 255 bytes: 8-bit text, or UTF-16LE with kSetPswUnicode). Cancel, Esc or closing
// the window answer false and leave result untouched. Any thread.
bool ExecSetPasswordDlg(const WideString& caption, const WideString& label1,
                        const WideString& label2, const AnsiString& initialText,
                        TShortString& result, int maxLength, const WideString& title,
                        QWidget* owner, int helpContext, uint8_t flags);

// Builds, shows and frees the dialog; main thread only.
bool RunSetPasswordDlg(TExecGetSetPDlgParams& params);

// Who runs the dialog for ExecSetPasswordDlg, on the main thread: RunSetPasswordDlg
// unless a test installs its own.
class ISetPasswordDlgRunner {
 public:
  virtual ~ISetPasswordDlgRunner() = default;
  virtual bool Run(TExecGetSetPDlgParams& params) = 0;
};

class ScopedSetPasswordDlgRunner : public platform::TScopedReplacement<ISetPasswordDlgRunner> {
 public:
  explicit ScopedSetPasswordDlgRunner(ISetPasswordDlgRunner& runner);
};

class TSetPasswordDlg final : public TPasswordForm {
  Q_OBJECT

 public:
  explicit TSetPasswordDlg(QWidget* owner);
  ~TSetPasswordDlg() override;

  void done(int result) override;

 protected:
  void FirstActivate() override;

 private:
  friend bool RunSetPasswordDlg(TExecGetSetPDlgParams& params);

  QWidget* pnTop_;
  QLabel* lTitle_;
  QWidget* pnBottom_;
  QLabel* lPassword_;
  QLineEdit* ePsw_;
  QLabel* lConfirm_;
  QLineEdit* eCfm_;
  QPushButton* bOK_;
  QPushButton* bCancel_;
  QPushButton* bHelp_;
  QLabel* lLanguage_;

  TShortString* result_ = nullptr;
  int pnBottomHeight_;  // as created, before the title band is removed
};

}  // namespace foundation
