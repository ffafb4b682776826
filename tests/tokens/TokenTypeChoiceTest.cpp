// The token type chooser driven offscreen through ChooseTokenType, with both kinds
// installed through the library overrides.
#include "TestBackends.h"

#include "foundation/Utils.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/LngFileBuilder.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tokens/TokenTypes.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::ScopedEnv;
using tokens::TTokenAPIFactoryEntry;

// Both kinds are built with test back-ends. The table order is the order in which the chooser
// lists them.
constexpr TTokenAPIFactoryEntry kBothBuilt[] = {
    {tokens::kTokenTypePKCS11, &tokenstest::NewTestTokenAPI<tokens::kTokenTypePKCS11>},
    {tokens::kTokenTypeIKey1000, &tokenstest::NewTestTokenAPI<tokens::kTokenTypeIKey1000>},
};

// A double-click as the window system delivers it: press and release, then the
// double-click event (QTest's widget double-click sends only the last).
void DoubleClick(QWidget* widget, QPoint at) {
  QTest::mouseClick(widget, Qt::LeftButton, {}, at);
  QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
}

class TokenTypeChoice : public ::testing::Test {
 protected:
  // Runs ChooseTokenType with the chooser driven by action; the chooser is cancelled
  // afterwards if the action left it open, so that no test hangs. Answers whether
  // ChooseTokenType ended with the silent abort.
  bool Choose(int& typeId, std::function<void(QWidget*)> action) {
    // The action is moved into the callback. Any chooser still visible after it is a failure and
    // is cancelled, so ChooseTokenType returns.
    testsupport::WhenModalAppears([action = std::move(action)](QWidget* dialog) {
      action(dialog);
      if (dialog->isVisible()) {
        ADD_FAILURE() << "the chooser stayed open";
        testsupport::ClickButton(dialog, "bCancel");
      }
    });
    // ChooseTokenType reports a cancelled chooser by throwing EAbort. Any other exception escapes
    // and fails the test.
    try {
      tokens::ChooseTokenType(nullptr, typeId, kBothBuilt);
    } catch (const foundation::EAbort&) {
      return true;
    }
    return false;
  }

  // EXPECT_NE records a failure but still returns null, so callers assert before using the list.
  static QTreeWidget* List(QWidget* dialog) {
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("ListView"));
    EXPECT_NE(list, nullptr);
    return list;
  }
  static QPushButton* OK(QWidget* dialog) {
    return dialog->findChild<QPushButton*>(QStringLiteral("bOK"));
  }

  // Both library overrides name the counter library, which loads. Both kinds therefore count as
  // installed, and the chooser appears with two rows.
  ScopedEnv pkcs11_{"ORVISTO_LIB_ETPKCS11_DLL", ORVISTO_COUNTER_LIBRARY};
  ScopedEnv iKey_{"ORVISTO_LIB_IKEYAPI_DLL", ORVISTO_COUNTER_LIBRARY};
};

TEST_F(TokenTypeChoice, OkOnlyWithASelectedRow) {
  int typeId = -1;
  const bool aborted = Choose(typeId, [](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Select Token Type");
    QTreeWidget* list = List(dialog);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->headerItem()->text(0), "Please select token type to use");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Aladdin eToken Pro");
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Rainbow iKey1000");
    QPushButton* ok = OK(dialog);
    ASSERT_NE(ok, nullptr);
    // OK starts disabled because no row is current yet.
    EXPECT_FALSE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);  // a disabled OK does nothing
    EXPECT_TRUE(dialog->isVisible());
    // Making row 1 current enables OK. Clearing the selection disables it again even though the
    // current item stays set.
    list->setCurrentItem(list->topLevelItem(1));
    EXPECT_TRUE(ok->isEnabled());
    list->clearSelection();
    EXPECT_FALSE(ok->isEnabled());
    list->setCurrentItem(list->topLevelItem(1));
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  EXPECT_FALSE(aborted);
  // Row 1 is the second table entry, so the chosen id is the iKey1000 kind.
  EXPECT_EQ(typeId, tokens::kTokenTypeIKey1000);
}

TEST_F(TokenTypeChoice, DoubleClickOnARowChoosesIt) {
  int typeId = -1;
  const bool aborted = Choose(typeId, [](QWidget* dialog) {
    QTreeWidget* list = List(dialog);
    ASSERT_NE(list, nullptr);
    // A double-click beside the rows with nothing selected leaves the chooser open.
    const QPoint below = list->visualItemRect(list->topLevelItem(1)).bottomLeft() + QPoint(5, 20);
    DoubleClick(list->viewport(), below);
    EXPECT_TRUE(dialog->isVisible());
    const QPoint first = list->visualItemRect(list->topLevelItem(0)).center();
    // A double click on the first row's centre chooses it and closes the chooser without OK.
    DoubleClick(list->viewport(), first);
  });
  EXPECT_FALSE(aborted);
  EXPECT_EQ(typeId, tokens::kTokenTypePKCS11);
}

TEST_F(TokenTypeChoice, CancelEscapeAndCloseAbortSilently) {
  // Each way of closing must throw EAbort and leave typeId at its starting 5, even when a row was
  // selected.
  const std::function<void(QWidget*)> ways[] = {
      [](QWidget* dialog) {
        QTreeWidget* list = List(dialog);
        list->setCurrentItem(list->topLevelItem(0));  // a selection does not matter
        testsupport::ClickButton(dialog, "bCancel");
      },
      [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); },
      [](QWidget* dialog) { dialog->close(); },
  };
  for (const auto& way : ways) {
    int typeId = 5;
    EXPECT_TRUE(Choose(typeId, way));
    EXPECT_EQ(typeId, 5);
  }
}

TEST_F(TokenTypeChoice, LanguageFileRecaptionsTheForm) {
  using namespace lngfile;
  // Only the title, list header and Cancel get entries. OK has none, so it keeps its built-in
  // "&OK".
  pswtest::ScopedGerman german(
      {Form("TokenTypeChoice", "Tokentyp waehlen",
            {Component("ListView", 12, {"", "Bitte den Tokentyp waehlen"}),
             Component("bCancel", 2, {"", "Abbrechen"})})},
      {});
  int typeId = 0;
  EXPECT_TRUE(Choose(typeId, [](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Tokentyp waehlen"));
    EXPECT_EQ(List(dialog)->headerItem()->text(0), QStringLiteral("Bitte den Tokentyp waehlen"));
    EXPECT_EQ(OK(dialog)->text(), "&OK");
    EXPECT_EQ(dialog->findChild<QPushButton*>("bCancel")->text(), "Abbrechen");
    testsupport::ClickButton(dialog, "bCancel");
  }));
}

}  // namespace
