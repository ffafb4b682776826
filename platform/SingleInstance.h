// The single-instance stand-in: an exclusive flock on a lock file plus a local socket
// in the same folder. The first instance holds the lock for its whole run and listens
// on the socket; a later instance finds the lock taken, sends one fixed request over
// the socket and ends.
#pragma once

#include <QObject>

#include <memory>
#include <string>

class QLocalServer;

namespace platform {

class TSingleInstance final : public QObject {
  Q_OBJECT

 public:
  enum class TResult {
    First,          // this process holds the lock and listens for requests
    AlreadyRunning, // another process holds the lock
    Failed,         // the lock file could not be used; errorText() says why
  };

  // folder: an existing directory; name: the instance name ("Orvisto Kelvane"), from
  // which the lock file (name + ".lock") and the socket (name + ".socket") are named.
  TSingleInstance(std::string folder, std::string name);
  ~TSingleInstance() override;

  TResult Acquire();
  const std::string& errorText() const { return error_; }

  // Asks the first instance to come forward (sends the one fixed request over the
  // socket). The first instance may hold the lock but not listen yet: it is tried
  // for a short while.
  void SendActivateRequest() const;
  std::string lockPath() const;
  std::string socketPath() const;

  // The request a second instance sends.
  static constexpr const char* kActivateRequest = "activate\n";

 signals:
  // Emitted on the main thread when another instance asked this one to come forward.
  void activationRequested();

 private:
  void Listen();

  std::string folder_;
  std::string name_;
  std::string error_;
  int lockFd_ = -1;
  std::unique_ptr<QLocalServer> server_;
};

}  // namespace platform
