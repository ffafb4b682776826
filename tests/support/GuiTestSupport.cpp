/*
 * Implements the window-test helpers. A message box presenter records every request under a mutex
 * and answers from a queue. Two event-loop pollers wait, one for a modal widget and one for a
 * condition. A watch timer fails and closes any modal dialog left open too long. Smaller helpers
 * click buttons, scale the application font and find cells that a tree list cuts off.
 * WhenModalAppears and UnscriptedDialogWatch both read QApplication::activeModalWidget from
 * timers, so they only advance while something runs the event loop, such as exec() or
 * ProcessEventsUntil.
 */
#include "tests/support/GuiTestSupport.h"

#include "foundation/gui/QtText.h"

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace testsupport {

ScriptedMessageBoxes::ScriptedMessageBoxes() = default;

ScriptedMessageBoxes::ScriptedMessageBoxes(std::vector<int> answers)
    : answers_(answers.begin(), answers.end()) {}

int ScriptedMessageBoxes::Show(const foundation::TMsgBoxRequest& request) {
  std::lock_guard lock(mutex_);
  shown_.push_back(request);
  // With the queue empty the box is still recorded, and it counts as answered with IDOK.
  if (answers_.empty()) return foundation::IDOK;
  int answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void ScriptedMessageBoxes::QueueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

std::vector<foundation::TMsgBoxRequest> ScriptedMessageBoxes::Shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

size_t ScriptedMessageBoxes::Count() const {
  std::lock_guard lock(mutex_);
  return shown_.size();
}

QString ScriptedMessageBoxes::OnlyText() const {
  std::lock_guard lock(mutex_);
  EXPECT_EQ(shown_.size(), 1u);
  // After the failed expectation, no box gives an empty text and several boxes give the text of
  // the last one.
  if (shown_.empty()) return {};
  return foundation::ToQString(shown_.back().text);
}

void WhenModalAppears(std::function<void(QWidget*)> action, int timeoutMs) {
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  // The lambda keeps a shared pointer to itself, so it stays alive across the single-shot hops
  // until it clears *poll; each hop checks *poll first.
  auto poll = std::make_shared<std::function<void()>>();
  *poll = [action = std::move(action), timer, timeoutMs, poll]() mutable {
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal->isVisible()) {
      action(modal);
      *poll = nullptr;  // breaks the self-reference
      return;
    }
    // The time counts from the call to WhenModalAppears, so with the default it gives up after
    // about 10000 ms of 10 ms polls.
    if (timer->elapsed() > timeoutMs) {
      ADD_FAILURE() << "no modal widget appeared";
      *poll = nullptr;
      return;
    }
    QTimer::singleShot(10, [poll] {
      if (*poll) (*poll)();
    });
  };
  // The first look is deferred to the event loop, so it happens once the code under test has
  // entered exec().
  QTimer::singleShot(0, [poll] {
    if (*poll) (*poll)();
  });
}

bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // This asks done() again, so a condition met by the last batch of events still counts.
  return done();
}

UnscriptedDialogWatch::UnscriptedDialogWatch() : timer_(std::make_unique<QTimer>()) {
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Check(); });
  timer_->start(100);
}

UnscriptedDialogWatch::~UnscriptedDialogWatch() = default;

void UnscriptedDialogWatch::Check() {
  QWidget* modal = QApplication::activeModalWidget();
  // Clearing modal_ means a dialog that closes and opens again starts its count from zero.
  if (modal == nullptr || !modal->isVisible()) {
    modal_ = nullptr;
    return;
  }
  // The first tick only starts the clock, so a dialog is closed between 5000 and about 5100 ms
  // after it is first seen.
  if (modal != modal_) {
    modal_ = modal;
    openFor_.start();
    return;
  }
  if (openFor_.elapsed() < kUnscriptedDialogLimitMs) return;
  ADD_FAILURE() << "a dialog no test answered stayed open for " << kUnscriptedDialogLimitMs
                << " ms and was closed: " << modal->metaObject()->className() << " \""
                << modal->objectName().toStdString() << "\" titled \""
                << modal->windowTitle().toStdString() << "\"";
  // modal_ is cleared before the close, so the next tick treats whatever modal widget follows as
  // new.
  modal_ = nullptr;
  if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
  else modal->close();
}

void ClickButton(QWidget* root, const char* objectName) {
  auto* button = root->findChild<QAbstractButton*>(QString::fromLatin1(objectName));
  // ASSERT_NE returns only from this function; the caller carries on.
  ASSERT_NE(button, nullptr) << "no button " << objectName;
  button->click();
}

ScopedFontScale::ScopedFontScale(double scale) : saved_(QApplication::font()) {
  QFont font = saved_;
  font.setPointSizeF(saved_.pointSizeF() * scale);
  QApplication::setFont(font);
}

ScopedFontScale::~ScopedFontScale() { QApplication::setFont(saved_); }

QStringList CutCells(const QTreeWidget* list) {
  QStringList cut;
  const QHeaderView* header = list->header();
  const int visible = list->viewport()->width();
  QStyleOptionViewItem option;
  option.initFrom(list->viewport());
  option.font = list->font();
  option.fontMetrics = QFontMetrics(option.font);
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    for (int c = 0; c < list->columnCount(); ++c) {
      const QModelIndex index = list->model()->index(r, c);
      // The room needed is the delegate's size hint, laid out with the viewport's style and the
      // list's font.
      const int needs = list->itemDelegateForIndex(index)->sizeHint(option, index).width();
      // A section clipped by the viewport counts only its visible part: at position 300, 200 wide,
      // in a 400-wide viewport, it has 100.
      const int has = std::min(header->sectionSize(c), visible - header->sectionPosition(c));
      if (needs > has)
        cut << QStringLiteral("row %1 column %2 \"%3\": needs %4, has %5")
                   .arg(r).arg(c).arg(list->topLevelItem(r)->text(c)).arg(needs).arg(has);
    }
  }
  return cut;
}

}  // namespace testsupport
