/*
 * Keeps Kelvane to one process per session by taking the platform single-instance lock in a folder
 * chosen by LockFolder. The first process wires activation requests from later ones to its main
 * window; a later process sends such a request and answers false. Requests only bring a window
 * forward once SetMainWindow has given one; until then they are merely logged.
 */
#include "kelvane/Instance.h"

#include "foundation/Utils.h"
#include "foundation/gui/MsgBox.h"
#include "kelvane/KelvaneMain.h"
#include "platform/Paths.h"

#include <QtGlobal>

namespace kelvane {

std::string TInstanceGuard::LockFolder(const std::string& dataFolder) {
  if (std::string runtime = platform::RuntimeFolder(); !runtime.empty()) return runtime;
  // A data folder is used only when its name is non-empty and DirectoryState gives 1; otherwise
  // the empty result makes CheckSingleInstance show its error box.
  return !dataFolder.empty() && foundation::DirectoryState(dataFolder) == 1 ? dataFolder : std::string();
}

bool TInstanceGuard::CheckSingleInstance(const std::string& dataFolder) {
  const std::string folder = LockFolder(dataFolder);
  if (folder.empty()) {
    foundation::ErrorBoxW(
        foundation::FileNameToWide(
            "Kelvane cannot check whether it is already running: neither XDG_RUNTIME_DIR nor its "
            "data folder " + dataFolder + " names a usable folder."),
        nullptr);
    return false;
  }
  instance_ = std::make_unique<platform::TSingleInstance>(folder, kInstanceName);
  switch (instance_->Acquire()) {
    case platform::TSingleInstance::TResult::First:
      // The lambda captures this without a context object; the guard owns instance_, so the
      // connection cannot outlive the guard.
      QObject::connect(instance_.get(), &platform::TSingleInstance::activationRequested,
                       [this] { ActivationRequested(); });
      return true;
    case platform::TSingleInstance::TResult::AlreadyRunning:
      ActivateRunningInstance();
      return false;
    case platform::TSingleInstance::TResult::Failed:
      foundation::ErrorBoxW(
          foundation::FileNameToWide("Kelvane cannot check whether it is already running.\r\n\r\n" +
                                     instance_->errorText()),
          nullptr);
      return false;
  }
  // Reached only for a value outside the enumeration.
  return false;
}

void TInstanceGuard::SetMainWindow(TKelvaneForm* form) { mainWindow_ = form; }

void TInstanceGuard::ActivateRunningInstance() { instance_->SendActivateRequest(); }

void TInstanceGuard::ActivationRequested() {
  // Before the main window exists (at the Master Password prompt) there is nothing
  // to bring forward.
  if (mainWindow_ == nullptr) {
    qInfo("Kelvane: another instance started; no main window to bring forward yet");
    return;
  }
  // mainWindow_ is a QPointer, so a destroyed form also reads as null in the check above.
  qInfo("Kelvane: another instance started; bringing the main window forward");
  mainWindow_->BringToFront();
}

}  // namespace kelvane
