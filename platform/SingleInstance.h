// The single-instance stand-in: an exclusive flock on a lock file plus a local socket
// in the same folder. The first instance holds the lock for its whole run and listens
// on the socket; a later instance finds the lock taken, sends one fixed request over
// the socket and ends. A socket path too long for a socket address becomes a short
// name in a private folder of the user's (see socketPath).
#pragma once

#include <QObject>

#include <memory>
#include <string>

class QSocketNotifier;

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
  // Both are UTF-8 (as file names are); so is errorText().
  TSingleInstance(std::string folder, std::string name);
  ~TSingleInstance() override;

  // A first instance that cannot listen on its socket still answers First (the lock
  // decides); the reason goes to the log. The socket is a Unix stream socket that
  // only this user may connect to; it is served from the event loop of the thread
  // that called Acquire, and a peer that sends nothing, too much or something else
  // never holds that loop up.
  TResult Acquire();
  const std::string& errorText() const { return error_; }

  // Asks the first instance to come forward (sends the one fixed request over the
  // socket). The first instance may hold the lock but not listen yet: it is tried
  // for a short while.
  void SendActivateRequest() const;
  std::string lockPath() const;
  // folder/name.socket, or when that is too long for a socket address (107 bytes),
  // privateSocketFolder()/<32 hex digits of its SHA-256>.socket.
  std::string socketPath() const;
  // /tmp/orvisto-<user id>: made with mode 0700 when needed; used only when it is a
  // folder of this user that no one else may enter.
  static std::string privateSocketFolder();

  // The request a second instance sends, as one line.
  static constexpr const char* kActivateRequest = "activate\n";
  // How long the first instance waits for the request's line to be complete.
  static constexpr int kRequestTimeLimitMs = 2000;
  // How many connections are read at a time; further ones wait their turn.
  static constexpr int kMaxPendingRequests = 16;

 signals:
  // Emitted on the main thread when another instance asked this one to come forward.
  void activationRequested();

 private:
  class TRequestReader;

  bool Listen();
  void AcceptPending();
  void RequestRead(TRequestReader* reader, bool activate);

  std::string folder_;
  std::string name_;
  std::string error_;
  std::string listenError_;
  int lockFd_ = -1;
  int listenFd_ = -1;
  std::string listenPath_;  // the socket file made by Listen, removed at the end
  std::unique_ptr<QSocketNotifier> listenNotifier_;
  int pendingRequests_ = 0;
};

}  // namespace platform
