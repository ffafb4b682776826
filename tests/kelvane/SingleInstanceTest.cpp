// Two real Kelvane processes in one session: the second asks the first to come
// forward and ends; after the first is killed, the next start is the first again.
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>

namespace {

class KelvaneInstances : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::mkdir((tmp_ / "run").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((tmp_ / "data").c_str(), 0700), 0);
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

  QString SocketPath() const { return QString::fromStdString(tmp_ / "run/Orvisto Kelvane.socket"); }

  // True once a Kelvane listens for requests from later instances.
  bool WaitUntilListening(QProcess& p, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
      if (p.state() == QProcess::NotRunning) return false;
      QLocalSocket probe;
      probe.connectToServer(SocketPath());
      if (probe.waitForConnected(100)) return true;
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

  testsupport::TempDir tmp_;
  QProcessEnvironment env_;
};

TEST_F(KelvaneInstances, SecondInstanceAsksTheFirstAndEnds) {
  auto first = Start();
  ASSERT_TRUE(WaitUntilListening(*first)) << first->readAllStandardError().toStdString();

  auto second = Start();
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().toStdString();

  QByteArray firstOutput;
  EXPECT_TRUE(WaitForOutput(*first, firstOutput, "bringing the main window forward"))
      << firstOutput.toStdString();
  EXPECT_EQ(first->state(), QProcess::Running);

  // A killed first instance leaves its socket file behind; the lock goes with it.
  first->kill();
  first->waitForFinished(10000);
  auto third = Start();
  ASSERT_TRUE(WaitUntilListening(*third)) << third->readAllStandardError().toStdString();
  EXPECT_EQ(third->state(), QProcess::Running);

  auto fourth = Start();
  ASSERT_TRUE(fourth->waitForFinished(30000));
  EXPECT_EQ(fourth->exitCode(), 0);
  QByteArray thirdOutput;
  EXPECT_TRUE(WaitForOutput(*third, thirdOutput, "bringing the main window forward"));

  third->kill();
  third->waitForFinished(10000);
}

}  // namespace
