// Helpers for tests that drive real windows and dialogs on the offscreen platform.
#pragma once

#include "foundation/gui/MsgBox.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QTreeWidget;

namespace testsupport {

// Scripted message boxes: every box is recorded and answered with the next queued
// answer (IDOK when the queue is empty). Installed while the object lives.
class ScriptedMessageBoxes final : public foundation::IMessageBoxPresenter {
 public:
  ScriptedMessageBoxes();
  explicit ScriptedMessageBoxes(std::vector<int> answers);

  int Show(const foundation::TMsgBoxRequest& request) override;

  void QueueAnswer(int answer);
  std::vector<foundation::TMsgBoxRequest> Shown() const;
  size_t Count() const;
  // The text of the only box shown; fails the test when there were more or none.
  QString OnlyText() const;

 private:
  mutable std::mutex mutex_;
  std::deque<int> answers_;
  std::vector<foundation::TMsgBoxRequest> shown_;
  foundation::ScopedMessageBoxPresenter scope_{*this};
};

// Runs action on the next modal widget that appears (polled from the event loop),
// for driving a dialog that the code under test opens with exec(). The action gets
// the widget; it usually clicks a button.
void WhenModalAppears(std::function<void(QWidget*)> action, int timeoutMs = 10000);

// Runs the event loop until done() holds or timeoutMs have passed; answers done().
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs);

// How long a modal dialog may stay open. Tests answer their dialogs within
// milliseconds; one still open after this long was opened by code that no test
// scripted (it would otherwise wait for the ctest time limit).
constexpr int kUnscriptedDialogLimitMs = 5000;

// Watches the modal dialogs of the test program while it lives (the test main makes
// one): a modal widget that stays open longer than kUnscriptedDialogLimitMs fails the
// running test, naming the dialog, and is closed (rejected) so that the test ends at
// once instead of waiting.
class UnscriptedDialogWatch {
 public:
  UnscriptedDialogWatch();
  ~UnscriptedDialogWatch();
  UnscriptedDialogWatch(const UnscriptedDialogWatch&) = delete;
  UnscriptedDialogWatch& operator=(const UnscriptedDialogWatch&) = delete;

 private:
  void Check();

  std::unique_ptr<QTimer> timer_;
  QPointer<QWidget> modal_;
  QElapsedTimer openFor_;
};

// Clicks the push button with this object name in the widget; fails the test when
// there is none.
void ClickButton(QWidget* root, const char* objectName);

// The application font scaled for the object's lifetime (1.5: as a 150 dpi screen
// draws it), restored afterwards. Windows made meanwhile take it.
class ScopedFontScale {
 public:
  explicit ScopedFontScale(double scale);
  ~ScopedFontScale();
  ScopedFontScale(const ScopedFontScale&) = delete;
  ScopedFontScale& operator=(const ScopedFontScale&) = delete;

 private:
  QFont saved_;
};

// The cells of a list that are not shown whole, each with its text, the room it needs
// as the list's delegate lays it out and the room its column shows; a column that runs
// past the visible part of the list counts as cut too. Empty when every cell shows.
QStringList CutCells(const QTreeWidget* list);

}  // namespace testsupport
