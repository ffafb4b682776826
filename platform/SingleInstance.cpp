#include "platform/SingleInstance.h"

#include "platform/SystemError.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The longest request that is read; a longer one is not ours and is dropped.
constexpr qint64 kMaxRequestLength = 64;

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
  if (server_) server_->close();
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

bool TSingleInstance::Listen() {
  const std::string path = socketPath();
  if (path.rfind(privateSocketFolder() + "/", 0) == 0 &&
      !PreparePrivateSocketFolder(privateSocketFolder(), listenError_))
    return false;
  // A socket file left by an instance that was killed is stale: we hold the lock now.
  const QString name = QString::fromStdString(path);
  QLocalServer::removeServer(name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    listenError_ = server_->errorString().toStdString();
    server_.reset();
    return false;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) Serve(client);
  });
  return true;
}

void TSingleInstance::Serve(QLocalSocket* client) {
  connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
  // A client that does not finish its line in time is dropped.
  auto* deadline = new QTimer(client);
  deadline->setSingleShot(true);
  connect(deadline, &QTimer::timeout, client, [client] {
    client->abort();
    client->deleteLater();
  });
  deadline->start(kRequestTimeLimitMs);
  // The request may come in pieces: it is read once its line is complete.
  auto readRequest = [this, client, deadline] {
    if (!client->canReadLine()) {
      if (client->bytesAvailable() < kMaxRequestLength) return;  // wait for the rest
    }
    deadline->stop();
    // Only the one fixed request is understood; anything else is dropped.
    const QByteArray line = client->readLine(kMaxRequestLength);
    client->disconnectFromServer();
    if (line == kActivateRequest) emit activationRequested();
  };
  connect(client, &QLocalSocket::readyRead, this, readRequest);
  // Bytes that came with the connection itself.
  if (client->bytesAvailable() > 0) QMetaObject::invokeMethod(client, readRequest, Qt::QueuedConnection);
}

void TSingleInstance::SendActivateRequest() const {
  const QString name = QString::fromStdString(socketPath());
  for (int attempt = 0; attempt < 20; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(name, QIODevice::WriteOnly);
    if (socket.waitForConnected(250)) {
      socket.write(kActivateRequest);
      socket.waitForBytesWritten(1000);
      socket.disconnectFromServer();
      if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(1000);
      return;
    }
    QThread::msleep(100);
  }
  qWarning("Cannot reach the running instance at %s", socketPath().c_str());
}

}  // namespace platform
