// Message boxes: every error, warning, question and result the programs show goes
// through these routines. Each box is application-modal and brought to the front;
// its caption is the owner window's title or, without one, the product name. The
// routines may be called from any thread: the box itself runs on the main thread.
#pragma once

#include "foundation/Types.h"
#include "platform/Seam.h"

#include <cstdint>

class QWidget;

namespace foundation {

// Buttons (the low four bits of the flags).
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
constexpr uint32_t MB_TYPEMASK = 0xF;
// Icons.
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_ICONMASK = 0xF0;
// Default button.
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFBUTTON4 = 0x300;
constexpr uint32_t MB_DEFMASK = 0xF00;
// Modality and placement.
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_HELP = 0x4000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_TOPMOST = 0x40000;

// Results: the id of the button that closed the box.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// The longest owner title taken as a caption, in bytes of the ANSI code page.
constexpr size_t kMaxOwnerCaption = 79;

// The explicit forms: caption and help context given by the caller.
int MsgBoxExA(const AnsiString& text, uint32_t flags, QWidget* owner, const AnsiString& caption,
              int helpContext);
int MsgBoxExW(const WideString& text, uint32_t flags, QWidget* owner, const WideString& caption,
              int helpContext);

// Caption from the owner (its title, cut to 79 bytes) or the product name; no help.
int MsgBoxA(const AnsiString& text, uint32_t flags, QWidget* owner);
int MsgBoxW(const WideString& text, uint32_t flags, QWidget* owner);

// The named boxes.
int ErrorBoxA(const AnsiString& text, QWidget* owner);
int ErrorBoxW(const WideString& text, QWidget* owner);
int WarningBoxA(const AnsiString& text, QWidget* owner);
int InformationBoxW(const WideString& text, QWidget* owner);
bool AskYesNoA(const AnsiString& text, QWidget* owner);     // true for IDYES
bool AskOkCancelA(const AnsiString& text, QWidget* owner);  // true for IDOK

// The owner window's title as 8-bit text cut to 79 bytes; empty without an owner
// (main thread only).
AnsiString OwnerTitleA(QWidget* owner);

// What a box shows, as handed to the presenter on the main thread.
struct TMsgBoxRequest {
  WideString text;
  WideString caption;
  uint32_t style = 0;          // the caller's flags plus MB_TASKMODAL, MB_SETFOREGROUND
                               // and, for a help context on the main thread, MB_TOPMOST
  int helpContext = 0;
  QWidget* owner = nullptr;
  bool callerOnMainThread = true;
};

// Shows a box and answers the id of the button that closed it. The default is the
// box dialog of this library; tests install their own to script answers.
class IMessageBoxPresenter {
 public:
  virtual ~IMessageBoxPresenter() = default;
  virtual int Show(const TMsgBoxRequest& request) = 0;
};

IMessageBoxPresenter& DefaultMessageBoxPresenter();

// Replaces the presenter while the object lives.
class ScopedMessageBoxPresenter : public platform::TScopedReplacement<IMessageBoxPresenter> {
 public:
  explicit ScopedMessageBoxPresenter(IMessageBoxPresenter& presenter);
};

}  // namespace foundation
