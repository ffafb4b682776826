#include "platform/SingleInstance.h"

#include "platform/SystemError.h"

#include <QCryptographicHash>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

// The longest request that is read; a longer one is not ours and is dropped.
constexpr size_t kMaxRequestLength = 64;

// The socket address of path; false when the path does not fit.
bool SocketAddress(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path) || path.find('\0') != std::string::npos)
    return false;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

// A stream socket connected to path, or -1. Non-blocking: a listener whose queue is
// full refuses at once (EAGAIN) instead of holding us up; the caller tries again.
int ConnectTo(const std::string& path) {
  sockaddr_un address;
  if (!SocketAddress(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// Waits until the peer has closed the connection (or timeoutMs have passed).
void WaitForClose(int fd, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
    char discard[64];
    const ssize_t n = ::recv(fd, discard, sizeof discard, 0);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return;
  }
}

// The private folder of the sockets whose full path is too long for a socket address:
// made for this user alone, refused when it is anything else (a link, another
// owner's folder, a folder others may enter).
bool PreparePrivateSocketFolder(const std::string& folder, std::string& error) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + folder + ": " + SystemErrorText(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) {
    error = "cannot examine " + folder + ": " + SystemErrorText(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    error = folder + " is not a private folder of this user";
    return false;
  }
  return true;
}

}  // namespace

TSingleInstance::TSingleInstance(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

TSingleInstance::~TSingleInstance() {
  listenNotifier_.reset();
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    // Removed while the lock is still held, so that it cannot be another instance's.
    ::unlink(listenPath_.c_str());
  }
  // The lock is released with the descriptor (and by the kernel when the process dies).
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::string TSingleInstance::lockPath() const { return folder_ + "/" + name_ + ".lock"; }

std::string TSingleInstance::socketPath() const {
  const std::string full = folder_ + "/" + name_ + ".socket";
  if (full.size() < sizeof(sockaddr_un::sun_path)) return full;
  // A socket address holds at most 107 bytes of path. A longer one is replaced by a
  // short name derived from it, so that every instance of the same folder finds the
  // same socket.
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(full), QCryptographicHash::Sha256);
  return privateSocketFolder() + "/" + digest.toHex().left(32).toStdString() + ".socket";
}

std::string TSingleInstance::privateSocketFolder() {
  return "/tmp/orvisto-" + std::to_string(::geteuid());
}

TSingleInstance::TResult TSingleInstance::Acquire() {
  const std::string path = lockPath();
  lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    error_ = "Cannot open the lock file " + path + ": " + SystemErrorText(errno);
    return TResult::Failed;
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(lockFd_);
    lockFd_ = -1;
    if (err == EWOULDBLOCK) return TResult::AlreadyRunning;
    error_ = "Cannot lock the file " + path + ": " + SystemErrorText(err);
    return TResult::Failed;
  }
  if (!Listen()) {
    // Without the socket a second instance cannot reach us; it still ends, because
    // the lock is what makes us the first instance. Never silent: it goes to the log.
    qWarning("Cannot listen for other instances at %s: %s", socketPath().c_str(),
             listenError_.c_str());
  }
  return TResult::First;
}

// One connection of another process: its bytes are gathered until the first line is
// complete, the connection has gone or the time limit has passed; then the connection
// is closed and the owner is told whether the line was the request.
class TSingleInstance::TRequestReader final : public QObject {
 public:
  TRequestReader(int fd, TSingleInstance* owner)
      : QObject(owner), fd_(fd), owner_(owner), notifier_(fd, QSocketNotifier::Read, this), deadline_(this) {
    connect(&notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { Finish(false); });
    deadline_.start(kRequestTimeLimitMs);
  }
  ~TRequestReader() override { Close(); }

 private:
  void Read() {
    // The socket is non-blocking: read what is there, then return to the event loop.
    while (fd_ >= 0) {
      char buffer[kMaxRequestLength];
      const ssize_t n = ::recv(fd_, buffer, kMaxRequestLength - line_.size(), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (n <= 0) return Finish(false);  // gone (or failed) before its line was complete
      line_.append(buffer, static_cast<size_t>(n));
      if (const size_t end = line_.find('\n'); end != std::string::npos)
        return Finish(line_.compare(0, end + 1, kActivateRequest) == 0);
      if (line_.size() >= kMaxRequestLength) return Finish(false);  // not ours
    }
  }

  void Finish(bool activate) {
    if (fd_ < 0) return;
    deadline_.stop();
    Close();
    owner_->RequestRead(this, activate);
  }

  void Close() {
    if (fd_ < 0) return;
    notifier_.setEnabled(false);
    ::close(fd_);
    fd_ = -1;
  }

  int fd_;
  TSingleInstance* owner_;
  QSocketNotifier notifier_;
  QTimer deadline_;
  std::string line_;
};

bool TSingleInstance::Listen() {
  const std::string path = socketPath();
  if (path.rfind(privateSocketFolder() + "/", 0) == 0 &&
      !PreparePrivateSocketFolder(privateSocketFolder(), listenError_))
    return false;
  sockaddr_un address;
  if (!SocketAddress(path, address)) {
    listenError_ = "the path does not fit in a socket address";
    return false;
  }
  // A socket file left by an instance that was killed is stale: we hold the lock now.
  // (A folder in its place stays, and binding fails below.)
  ::unlink(path.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    listenError_ = SystemErrorText(errno);
    return false;
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    listenError_ = SystemErrorText(errno);
    ::close(fd);
    return false;
  }
  // Only this user may connect. No one can connect before listen(), so the socket
  // is never reachable with the mode the umask gave it.
  if (::chmod(path.c_str(), S_IRWXU) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    listenError_ = SystemErrorText(errno);
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  listenFd_ = fd;
  listenPath_ = path;
  listenNotifier_ = std::make_unique<QSocketNotifier>(listenFd_, QSocketNotifier::Read);
  connect(listenNotifier_.get(), &QSocketNotifier::activated, this, [this] { AcceptPending(); });
  return true;
}

void TSingleInstance::AcceptPending() {
  // Each connection holds a descriptor until it is read or its time limit passes. At
  // most kMaxPendingRequests are read at a time; further ones wait in the socket's
  // queue (their requests with them) until one is done.
  while (pendingRequests_ < kMaxPendingRequests) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      ++pendingRequests_;
      new TRequestReader(fd, this);  // a child of this object, deleted once read
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    // Out of descriptors or the like: the connection stays queued, and the notifier
    // would fire again at once. Try again a little later.
    qWarning("Cannot accept a connection from another instance: %s", SystemErrorText(errno).c_str());
    listenNotifier_->setEnabled(false);
    QTimer::singleShot(100, this, [this] { listenNotifier_->setEnabled(true); });
    return;
  }
  listenNotifier_->setEnabled(false);
}

void TSingleInstance::RequestRead(TRequestReader* reader, bool activate) {
  --pendingRequests_;
  reader->deleteLater();
  listenNotifier_->setEnabled(true);  // the queue may hold more
  if (activate) emit activationRequested();
}

void TSingleInstance::SendActivateRequest() const {
  const std::string path = socketPath();
  const size_t length = std::strlen(kActivateRequest);
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (const int fd = ConnectTo(path); fd >= 0) {
      // The request is far smaller than a socket's buffer: one send takes it whole.
      const bool sent = ::send(fd, kActivateRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
      if (sent) {
        ::shutdown(fd, SHUT_WR);
        // The first instance closes the connection once it has read the request.
        WaitForClose(fd, 1000);
      }
      ::close(fd);
      if (sent) return;
    }
    QThread::msleep(100);
  }
  qWarning("Cannot reach the running instance at %s", path.c_str());
}

}  // namespace platform
