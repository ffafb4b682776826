#include "platform/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

TSingleInstance::TSingleInstance(std::string folder, std::string name)
    : folder_(std::move(folder)), name_(std::move(name)) {}

TSingleInstance::~TSingleInstance() {
  if (server_) server_->close();
  // The lock is released with the descriptor (and by the kernel when the process dies).
  if (lockFd_ >= 0) ::close(lockFd_);
}

std::string TSingleInstance::lockPath() const { return folder_ + "/" + name_ + ".lock"; }

std::string TSingleInstance::socketPath() const { return folder_ + "/" + name_ + ".socket"; }

TSingleInstance::TResult TSingleInstance::Acquire() {
  const std::string path = lockPath();
  lockFd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd_ < 0) {
    error_ = "Cannot open the lock file " + path + ": " + std::strerror(errno);
    return TResult::Failed;
  }
  if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(lockFd_);
    lockFd_ = -1;
    if (err == EWOULDBLOCK) return TResult::AlreadyRunning;
    error_ = "Cannot lock the file " + path + ": " + std::strerror(err);
    return TResult::Failed;
  }
  Listen();
  return TResult::First;
}

void TSingleInstance::Listen() {
  // A socket file left by an instance that was killed is stale: we hold the lock now.
  const QString name = QString::fromStdString(socketPath());
  QLocalServer::removeServer(name);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    // Without the socket a second instance cannot reach us; it still ends, because
    // the lock is what makes us the first instance.
    server_.reset();
    return;
  }
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* client = server_->nextPendingConnection()) {
      connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
      connect(client, &QLocalSocket::readyRead, this, [this, client] {
        // Only the one fixed request is understood; anything else is dropped.
        const QByteArray line = client->readLine(64);
        if (line == kActivateRequest) emit activationRequested();
        client->disconnectFromServer();
      });
    }
  });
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
}

}  // namespace platform
