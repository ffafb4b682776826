// What the Avtor and Tarnell program tests share: a SoftHSM2 of the test's own with
// the Avtor module's override pointed at it (or at the pass-through module in front of
// it), the Tarnell kinds table, and a driver for whichever selection dialog appears.
#pragma once

#include "foundation/Messages.h"
#include "foundation/gui/QtText.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/tokens/SoftHsm.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace avtortest {

// SoftHSM2 for both PKCS#11 kinds: the eToken override as TSoftHsm sets it, and the
// Avtor override at the same module (SoftHSM2 itself or the pass-through module).
class TAvtorHsm : public pkcs11test::TSoftHsm {
 public:
  explicit TAvtorHsm(bool through = false)
      : TSoftHsm(through),
        avtor_("ORVISTO_LIB_CRYPTOKIDLL_DLL",
               (through ? pkcs11test::PassThroughModule() : pkcs11test::SoftHsmModule()).c_str()) {}

 private:
  testsupport::ScopedEnv avtor_;
};

inline std::string Narrow(const WideString& s) { return foundation::ToQString(s).toStdString(); }

// The rows of a selection dialog's list, column by column.
inline std::vector<std::string> Column(QWidget* dialog, int column) {
  std::vector<std::string> out;
  auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("ListView"));
  for (int i = 0; list && i < list->topLevelItemCount(); ++i)
    out.push_back(list->topLevelItem(i)->text(column).toStdString());
  return out;
}

// Selects the row whose text in some column equals text (the first row when text is
// empty) and clicks OK; fails the test when there is no such row.
inline void ChooseRow(QWidget* dialog, const std::string& text = {}) {
  auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("ListView"));
  ASSERT_NE(list, nullptr);
  // Some dialogs fill their list after they show: wait until the wanted row is there.
  auto rowOf = [&]() -> QTreeWidgetItem* {
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = list->topLevelItem(i);
      bool match = text.empty();
      for (int c = 0; c < item->columnCount() && !match; ++c) match = item->text(c).toStdString() == text;
      if (match) return item;
    }
    return nullptr;
  };
  // A dialog that fills its list when first activated: the offscreen platform may not
  // activate a dialog over an active main window by itself.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(dialog, &activate);
  // A missing row is reported below.
  (void)QTest::qWaitFor([&] {
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("bCancel"));
    return cancel && cancel->isEnabled() && rowOf() != nullptr;
  });
  if (QTreeWidgetItem* item = rowOf()) {
    list->clearSelection();
    list->setCurrentItem(item);
    item->setSelected(true);
    // Some dialogs enable OK only once the selection's update has run.
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("bOK"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return ok && ok->isEnabled(); }));
    testsupport::ClickButton(dialog, "bOK");
    return;
  }
  std::string rows;
  for (int i = 0; i < list->topLevelItemCount(); ++i) rows += " [" + list->topLevelItem(i)->text(2).toStdString() + "]";
  ADD_FAILURE() << "no row " << text << " among" << rows;
  static_cast<QDialog*>(dialog)->reject();
}

}  // namespace avtortest
