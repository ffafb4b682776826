#include "foundation/gui/MsgBox.h"

#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/MessageBoxDlg.h"
#include "foundation/gui/QtText.h"
#include "platform/MainThread.h"

#include <QWidget>


namespace foundation {
namespace {

class DialogPresenter final : public IMessageBoxPresenter {
 public:
  int Show(const TMsgBoxRequest& request) override {
    TMessageBoxDlg box(request);
    return box.Run();
  }
};

DialogPresenter gDialogPresenter;
platform::TSeam<IMessageBoxPresenter> gPresenter{&gDialogPresenter};

constexpr uint32_t kAddedStyle = MB_TASKMODAL | MB_SETFOREGROUND;

// Shows the box on the main thread. The caption is made there too, from the owner
// window, when the caller leaves it to us.
template <class MakeCaption>
int Present(WideString text, uint32_t flags, QWidget* owner, int helpContext,
            MakeCaption makeCaption) {
  TMsgBoxRequest request;
  // An error box always says something: a failure that reached it without a text (a
  // table or a language file with none for it, an exception without a message) is
  // shown as the general failure text.
  request.text = (flags & MB_ICONMASK) == MB_ICONERROR ? FailureTextIfBlank(text) : std::move(text);
  request.owner = owner;
  request.helpContext = helpContext;
  request.callerOnMainThread = platform::IsMainThread();
  request.style = flags | kAddedStyle;
  // A help context shown for the main thread gets the topmost box.
  if (request.callerOnMainThread && helpContext != 0) request.style |= MB_TOPMOST;
  int result = 0;
  platform::RunOnMainThread([&] {
    request.caption = makeCaption();
    result = gPresenter.Get()->Show(request);
  });
  return result;
}

}  // namespace

IMessageBoxPresenter& DefaultMessageBoxPresenter() { return gDialogPresenter; }

ScopedMessageBoxPresenter::ScopedMessageBoxPresenter(IMessageBoxPresenter& presenter)
    : TScopedReplacement(gPresenter, presenter) {}

AnsiString OwnerTitleA(QWidget* owner) {
  if (owner == nullptr) return {};
  AnsiString text = QStringToAnsi(owner->windowTitle());
  if (text.size() > kMaxOwnerCaption) text.resize(kMaxOwnerCaption);
  return text;
}

int MsgBoxExA(const AnsiString& text, uint32_t flags, QWidget* owner, const AnsiString& caption,
              int helpContext) {
  return Present(AnsiToWide(text), flags, owner, helpContext, [&] { return AnsiToWide(caption); });
}

int MsgBoxExW(const WideString& text, uint32_t flags, QWidget* owner, const WideString& caption,
              int helpContext) {
  return Present(text, flags, owner, helpContext, [&] { return caption; });
}

int MsgBoxA(const AnsiString& text, uint32_t flags, QWidget* owner) {
  return MsgBoxW(AnsiToWide(text), flags, owner);
}

int MsgBoxW(const WideString& text, uint32_t flags, QWidget* owner) {
  // An owner title passes through the ANSI code page, as the 8-bit window text would.
  return Present(text, flags, owner, 0, [&] {
    AnsiString caption = OwnerTitleA(owner);
    return caption.empty() ? GetProductName() : AnsiToWide(caption);
  });
}

int ErrorBoxA(const AnsiString& text, QWidget* owner) { return MsgBoxA(text, MB_ICONERROR, owner); }
int ErrorBoxW(const WideString& text, QWidget* owner) { return MsgBoxW(text, MB_ICONERROR, owner); }
int WarningBoxA(const AnsiString& text, QWidget* owner) {
  return MsgBoxA(text, MB_ICONWARNING, owner);
}
int InformationBoxW(const WideString& text, QWidget* owner) {
  return MsgBoxW(text, MB_ICONINFORMATION, owner);
}
bool AskYesNoA(const AnsiString& text, QWidget* owner) {
  return MsgBoxA(text, MB_YESNO | MB_ICONQUESTION, owner) == IDYES;
}
bool AskOkCancelA(const AnsiString& text, QWidget* owner) {
  return MsgBoxA(text, MB_OKCANCEL | MB_ICONQUESTION, owner) == IDOK;
}

}  // namespace foundation
