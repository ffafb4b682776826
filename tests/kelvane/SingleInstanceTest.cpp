// Real Kelvane processes in one session: a later start asks the first to come forward
// and ends; after the first is killed, the next start is the first again.
#include "kelvane/Instance.h"
#include "platform/SingleInstance.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <memory>

namespace {

class KelvaneInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((tmp_ / "run").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp_ / "data").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp_ / "data/Kelvane").c_str(), 0700), 0);
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("QT_QPA_PLATFORM", "offscreen");
    env_.insert("XDG_RUNTIME_DIR", QString::fromStdString(tmp_ / "run"));
    env_.insert("APPDATA", QString::fromStdString(tmp_ / "data"));
  }

  std::unique_ptr<QProcess> Start() {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env_);
    p->setProgram(QString::fromStdString(testsupport::BinaryDir() + "/kelvane/kelvane"));
    p->start();
    EXPECT_TRUE(p->waitForStarted(10000));
    return p;
  }

  // The socket of the instances whose lock is in folder (the runtime folder here).
  static QString SocketPath(const std::string& folder) {
    const platform::TSingleInstance instance(folder, kelvane::kInstanceName);
    return QString::fromStdString(instance.socketPath());
  }
  QString SocketPath() const { return SocketPath(tmp_ / "run"); }

  // True once a Kelvane listens for requests from later instances.
  bool WaitUntilListening(QProcess& p) { return WaitUntilListening(p, SocketPath()); }
  bool WaitUntilListening(QProcess& p, const QString& socketPath, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
      if (p.state() == QProcess::NotRunning) return false;
      // The probe goes away without a word, as a peer may.
      testsupport::LocalClient probe;
      if (probe.Connect(socketPath.toStdString())) return true;
      QThread::msleep(50);
    }
    return false;
  }

  // Reads what the process wrote to stderr until it contains text.
  bool WaitForOutput(QProcess& p, QByteArray& seen, const char* text, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!seen.contains(text) && timer.elapsed() < timeoutMs) {
      p.waitForReadyRead(100);
      seen += p.readAllStandardError();
    }
    return seen.contains(text);
  }

  // Starts a first Kelvane (whose store opens without a prompt) and asks it to come
  // forward from later starts, in two rounds: after the first is killed the next
  // start is the first again.
  void BringForwardTwice(const QString& socketPath);

  testsupport::TempDir tmp_;
  QProcessEnvironment env_;
};

// A second start while the first is at its Master Password prompt (a fresh data
// folder: the Set Password dialog): the second ends at once, and the first has no
// main window to bring forward yet.
TEST_F(KelvaneInstances, SecondStartWhileTheFirstIsAtItsPasswordPromptEnds) {
  auto first = Start();
  ASSERT_TRUE(WaitUntilListening(*first)) << first->readAllStandardError().toStdString();
  auto second = Start();
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
  QByteArray firstOutput;
  EXPECT_TRUE(WaitForOutput(*first, firstOutput, "no main window to bring forward yet")) << firstOutput.toStdString();
  EXPECT_EQ(first->state(), QProcess::Running);
  first->kill();
  first->waitForFinished(10000);
}

// A store that opens without a prompt (an unencrypted one):
// PFX { 3, ContentInfo Data { AuthenticatedSafe {} } }
const char kOpenStoreHex[] = "3016020103301106092A864886F70D010701A004040230 00";

// With a store that opens without a prompt, the first instance runs its main window;
// each later start asks it to come forward and ends with 0. After the first is
// killed the next start is the first instance.
TEST_F(KelvaneInstances, SecondStartBringsTheMainWindowForwardAndEnds) {
  testsupport::WriteFile(tmp_ / "data/Kelvane/Kelvane.PFX", testsupport::FromHex(kOpenStoreHex));
  BringForwardTwice(SocketPath());
}

// Without a runtime folder the lock and the socket belong in the data folder; a deep
// one (200 characters) makes the socket's path longer than a socket address holds.
TEST_F(KelvaneInstances, ALongDataFolderWithoutARuntimeFolderStillBringsTheWindowForward) {
  std::string appData = tmp_ / "home";
  while (appData.size() + std::string("/Kelvane").size() < 200)
    appData += "/" + std::string(std::min<size_t>(50, 199 - appData.size() - 8), 'h');
  const std::string dataFolder = appData + "/Kelvane";
  ASSERT_EQ(dataFolder.size(), 200u);
  std::filesystem::create_directories(dataFolder);
  testsupport::WriteFile(dataFolder + "/Kelvane.PFX", testsupport::FromHex(kOpenStoreHex));
  env_.remove("XDG_RUNTIME_DIR");
  env_.insert("APPDATA", QString::fromStdString(appData));
  BringForwardTwice(SocketPath(dataFolder));
}

void KelvaneInstances::BringForwardTwice(const QString& socketPath) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto first = Start();
    ASSERT_TRUE(WaitUntilListening(*first, socketPath)) << first->readAllStandardError().toStdString();
    // A second start that comes while the store is still loading finds no window yet;
    // the next one does.
    QByteArray firstOutput;
    bool broughtForward = false;
    for (int attempt = 0; attempt < 20 && !broughtForward; ++attempt) {
      auto second = Start();
      ASSERT_TRUE(second->waitForFinished(30000));
      EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();
      broughtForward = WaitForOutput(*first, firstOutput, "bringing the main window forward", 2000);
    }
    EXPECT_TRUE(broughtForward) << firstOutput.toStdString();
    EXPECT_EQ(first->state(), QProcess::Running);
    // Killed, it leaves its socket file behind; the lock goes with the process.
    first->kill();
    first->waitForFinished(10000);
  }
}

}  // namespace
