// The single-instance lock and socket in one process: a second TSingleInstance on
// the same folder finds the lock taken, as a second program would.
#include "platform/SingleInstance.h"

#include "tests/support/GuiTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestTimeLimit.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::TSingleInstance;
using testsupport::LocalClient;
using testsupport::TempDir;

using testsupport::ProcessEventsUntil;

// Each case has a time limit of its own, far above what it needs: a hang in the code
// under test (a wait that never ends, a busy loop on the thread of the event loop)
// fails that case within seconds. Every wait below is bounded as well.
[[maybe_unused]] const bool kEachCaseTimeLimited = testsupport::LimitEachTestTo(std::chrono::seconds(20));

// Connects to the first instance's socket as a second program would.
bool Connect(LocalClient& client, const TSingleInstance& first) { return client.Connect(first.socketPath()); }

// True once the first instance has closed the connection.
bool WaitUntilClosed(LocalClient& client, int timeoutMs) {
  return ProcessEventsUntil([&] { return client.ClosedByPeer(); }, timeoutMs);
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

  LocalClient client;
  ASSERT_TRUE(Connect(client, first));
  ASSERT_TRUE(client.Send("acti"));
  // The first piece alone is read and waited on, not taken as the request.
  ProcessEventsUntil([] { return false; }, 300);
  EXPECT_EQ(requests.count(), 0);
  EXPECT_FALSE(client.ClosedByPeer());
  ASSERT_TRUE(client.Send("vate\n"));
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
    std::string bytes;
  };
  const Case cases[] = {
      {"another line", "quit\n"},
      {"the request with more on its line", "activate now\n"},
      {"the request with a NUL in it", std::string("activ\0ate\n", 10)},
      {"bytes that are no text", "\xff\xfe\x00\x01\n"},
      {"a long line without its end", std::string(200, 'a')},
      {"an unfinished request, dropped after the time limit", "activate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalClient client;
    ASSERT_TRUE(Connect(client, first));
    ASSERT_TRUE(client.Send(c.bytes));
    EXPECT_TRUE(WaitUntilClosed(client, TSingleInstance::kRequestTimeLimitMs + 3000));
  }
  EXPECT_EQ(requests.count(), 0);
}

// Peers that go away (also halfway through the request) free their place at once;
// peers that say nothing are dropped after the time limit, and while they hold every
// place a real request waits its turn instead of being lost.
TEST(TSingleInstance, PeersThatGoAwayOrSayNothingDoNotKeepARequestOut) {
  TempDir tmp;
  TSingleInstance first(tmp.path(), "Orvisto Test");
  ASSERT_EQ(first.Acquire(), TSingleInstance::TResult::First);
  QSignalSpy requests(&first, &TSingleInstance::activationRequested);
  constexpr int kPlaces = TSingleInstance::kMaxPendingRequests;

  for (int i = 0; i < 2 * kPlaces; ++i) {
    LocalClient gone;
    ASSERT_TRUE(Connect(gone, first));
    if (i % 2 == 1) {
      ASSERT_TRUE(gone.Send("activ"));
    }
  }
  LocalClient request;
  ASSERT_TRUE(Connect(request, first));
  ASSERT_TRUE(request.Send(TSingleInstance::kActivateRequest));
  // Well within the time limit: the peers that went away held no place.
  EXPECT_TRUE(ProcessEventsUntil([&] { return requests.count() == 1; }, TSingleInstance::kRequestTimeLimitMs / 2));

  std::vector<std::unique_ptr<LocalClient>> silent;
  for (int i = 0; i < kPlaces + 2; ++i) {
    silent.push_back(std::make_unique<LocalClient>());
    ASSERT_TRUE(Connect(*silent.back(), first));
  }
  LocalClient queued;
  ASSERT_TRUE(Connect(queued, first));
  ASSERT_TRUE(queued.Send(TSingleInstance::kActivateRequest));
  EXPECT_TRUE(ProcessEventsUntil([&] { return requests.count() == 2; }, 2 * TSingleInstance::kRequestTimeLimitMs + 3000));
  for (auto& client : silent) EXPECT_TRUE(WaitUntilClosed(*client, TSingleInstance::kRequestTimeLimitMs + 3000));
  EXPECT_EQ(requests.count(), 2);
}

// A socket file left by a killed instance is replaced; the new socket is for this
// user alone and goes away with its instance.
TEST(TSingleInstance, AStaleSocketIsReplacedByAPrivateOne) {
  TempDir tmp;
  const std::string path = tmp / "Orvisto Test.socket";
  {
    // A socket that was bound and never removed, as after a kill.
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  LocalClient refused;
  ASSERT_FALSE(refused.Connect(path));
  {
    TSingleInstance first(tmp.path(), "Orvisto Test");
    ASSERT_EQ(first.Acquire(), TSingleInstance::TResult::First);
    EXPECT_EQ(testsupport::FileMode(path), 0700u);
    QSignalSpy requests(&first, &TSingleInstance::activationRequested);
    TSingleInstance second(tmp.path(), "Orvisto Test");
    ASSERT_EQ(second.Acquire(), TSingleInstance::TResult::AlreadyRunning);
    second.SendActivateRequest();
    EXPECT_TRUE(ProcessEventsUntil([&] { return requests.count() == 1; }, 5000));
  }
  EXPECT_FALSE(testsupport::FileExists(path));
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
