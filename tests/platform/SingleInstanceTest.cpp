// The single-instance lock and socket in one process: a second TSingleInstance on
// the same folder finds the lock taken, as a second program would.
#include "platform/SingleInstance.h"

#include "tests/support/GuiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QLocalSocket>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/un.h>

#include <filesystem>
#include <string>

namespace {

using platform::TSingleInstance;
using testsupport::TempDir;

using testsupport::ProcessEventsUntil;

// Connects to the first instance's socket as a second program would.
bool Connect(QLocalSocket& socket, const TSingleInstance& first) {
  socket.connectToServer(QString::fromStdString(first.socketPath()));
  return socket.waitForConnected(2000);
}

// True once the first instance has closed the connection.
bool WaitUntilClosed(QLocalSocket& socket, int timeoutMs) {
  return ProcessEventsUntil(
      [&] {
        socket.waitForDisconnected(10);
        return socket.state() == QLocalSocket::UnconnectedState;
      },
      timeoutMs);
}

// Collects what goes to Qt's log while it lives.
class LogCapture {
 public:
  LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::Handler); }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  static inline QString text;

 private:
  static void Handler(QtMsgType, const QMessageLogContext&, const QString& message) {
    text += message + "\n";
  }
  QtMessageHandler previous_;
};

TEST(TSingleInstance, ARequestSplitAcrossWritesIsReadWhenItsLineIsComplete) {
  TempDir tmp;
  TSingleInstance first(tmp.path(), "Orvisto Test");
  ASSERT_EQ(first.Acquire(), TSingleInstance::TResult::First);
  QSignalSpy requests(&first, &TSingleInstance::activationRequested);

  QLocalSocket client;
  ASSERT_TRUE(Connect(client, first));
  client.write("acti");
  client.flush();
  // The first piece alone is read and waited on, not taken as the request.
  ProcessEventsUntil([] { return false; }, 300);
  EXPECT_EQ(requests.count(), 0);
  EXPECT_EQ(client.state(), QLocalSocket::ConnectedState);
  client.write("vate\n");
  client.flush();
  EXPECT_TRUE(ProcessEventsUntil([&] { return requests.count() == 1; }, 5000));
  EXPECT_TRUE(WaitUntilClosed(client, 3000));

  // A second TSingleInstance on the folder is not the first; its request arrives.
  TSingleInstance second(tmp.path(), "Orvisto Test");
  ASSERT_EQ(second.Acquire(), TSingleInstance::TResult::AlreadyRunning);
  second.SendActivateRequest();
  EXPECT_TRUE(ProcessEventsUntil([&] { return requests.count() == 2; }, 5000));
}

TEST(TSingleInstance, OtherRequestsAndUnfinishedOnesAreDropped) {
  TempDir tmp;
  TSingleInstance first(tmp.path(), "Orvisto Test");
  ASSERT_EQ(first.Acquire(), TSingleInstance::TResult::First);
  QSignalSpy requests(&first, &TSingleInstance::activationRequested);

  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case cases[] = {
      {"another line", "quit\n"},
      {"the request with more on its line", "activate now\n"},
      {"a long line without its end", QByteArray(200, 'a')},
      {"an unfinished request, dropped after the time limit", "activate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLocalSocket client;
    ASSERT_TRUE(Connect(client, first));
    client.write(c.bytes);
    client.flush();
    EXPECT_TRUE(WaitUntilClosed(client, TSingleInstance::kRequestTimeLimitMs + 3000));
  }
  EXPECT_EQ(requests.count(), 0);
}

TEST(TSingleInstance, AFolderOfAnyLengthGetsASocket) {
  TempDir tmp;
  // A 200-character folder: its socket path does not fit in a socket address.
  std::string folder = tmp.path();
  while (folder.size() < 200) folder += "/" + std::string(std::min<size_t>(40, 199 - folder.size()), 'd');
  ASSERT_EQ(folder.size(), 200u);
  std::filesystem::create_directories(folder);

  TSingleInstance first(folder, "Orvisto Test");
  ASSERT_EQ(first.Acquire(), TSingleInstance::TResult::First);
  EXPECT_EQ(first.lockPath(), folder + "/Orvisto Test.lock");
  const std::string socket = first.socketPath();
  EXPECT_LT(socket.size(), sizeof(sockaddr_un::sun_path));
  EXPECT_EQ(socket.rfind(TSingleInstance::privateSocketFolder() + "/", 0), 0u) << socket;
  EXPECT_EQ(testsupport::FileMode(TSingleInstance::privateSocketFolder()), 0700u);
  // Another folder of the same length gets another socket.
  EXPECT_NE(TSingleInstance(folder + "x", "Orvisto Test").socketPath(), socket);

  QSignalSpy requests(&first, &TSingleInstance::activationRequested);
  TSingleInstance second(folder, "Orvisto Test");
  ASSERT_EQ(second.Acquire(), TSingleInstance::TResult::AlreadyRunning);
  EXPECT_EQ(second.socketPath(), socket);
  second.SendActivateRequest();
  EXPECT_TRUE(ProcessEventsUntil([&] { return requests.count() == 1; }, 5000));
}

TEST(TSingleInstance, AFailureToListenIsLogged) {
  TempDir tmp;
  // A folder in the socket's place cannot be removed as a stale socket.
  ASSERT_EQ(::mkdir((tmp / "Orvisto Test.socket").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tmp / "Orvisto Test.socket/x").c_str(), 0700), 0);
  LogCapture log;
  LogCapture::text.clear();
  TSingleInstance first(tmp.path(), "Orvisto Test");
  EXPECT_EQ(first.Acquire(), TSingleInstance::TResult::First);
  EXPECT_TRUE(LogCapture::text.contains("Cannot listen for other instances at " +
                                        QString::fromStdString(tmp / "Orvisto Test.socket")))
      << LogCapture::text.toStdString();
}

}  // namespace
