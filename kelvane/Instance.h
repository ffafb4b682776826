// Kelvane's single-instance rule: only one Kelvane runs in the user's session.
#pragma once

#include "platform/SingleInstance.h"

#include <QPointer>

#include <memory>
#include <string>

namespace kelvane {

class TKelvaneForm;

// The instance name of the rule; it names the lock file and the socket.
constexpr const char* kInstanceName = "Orvisto Kelvane";

class TInstanceGuard {
 public:
  // True when this process is the first Kelvane: it keeps the lock for its whole run
  // and brings its main window forward when another Kelvane asks. False for a second
  // instance, after ActivateRunningInstance, and when the lock cannot be used at all,
  // after an error box that says why. dataFolder is Kelvane's own data folder, where
  // the lock lives when the session has no runtime folder.
  bool CheckSingleInstance(const std::string& dataFolder);

  // The window that a request from another instance brings to the front; none while
  // the start-up has not made the main window yet.
  void SetMainWindow(TKelvaneForm* form);

  // The folder of the lock file and the socket: the session's runtime folder, else
  // Kelvane's data folder. Empty when neither exists.
  static std::string LockFolder(const std::string& dataFolder);

 private:
  // In a second instance: asks the running Kelvane to bring its main window forward.
  void ActivateRunningInstance();
  // In the first instance: a second one asked for the main window.
  void ActivationRequested();

  std::unique_ptr<platform::TSingleInstance> instance_;
  QPointer<TKelvaneForm> mainWindow_;
};

}  // namespace kelvane
