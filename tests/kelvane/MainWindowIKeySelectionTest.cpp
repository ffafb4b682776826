// The Select iKey Token dialog as Browse in Kelvane's main window shows it: every
// cell of its rows is shown whole, at the default font and at a font half as large
// again (as a 150 dpi screen draws it), and the dialog still fits a usual screen.
#include "tests/kelvane/MainWindowIKeySupport.h"

#include <QHeaderView>

namespace {

using namespace mainwindowtest;

// A usual screen (the offscreen platform's is as large).
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// The selection dialog of Browse, at the default font and at one half as large again.
class IKeySelectionLook : public MainWindowIKey, public ::testing::WithParamInterface<double> {};

TEST_P(IKeySelectionLook, EveryCellIsShownWholeAndTheDialogFitsTheScreen) {
  const testsupport::ScopedFontScale font(GetParam());
  sim_.Create({"--slot", "1", "--serial", "0004E01A0ADA3DDB", "--name", "Desk iKey", "--memory", "32768"});
  sim_.Create({"--slot", "2", "--serial", "DBDB0D0DB0B0DDDD", "--name", "Spare", "--memory", "32768"});
  Start(StoreOf(storefile::KeyBag(kKeyAnn, "ann_lee", "Sales office")));

  QStringList rows, cut;
  QList<int> widths;
  QSize frame;
  bool shown = false;
  testsupport::WhenModalAppears([&](QWidget* chooser) {
    auto* kinds = chooser->findChild<QTreeWidget*>("ListView");
    kinds->setCurrentItem(kinds->topLevelItem(1));
    testsupport::WhenModalAppears([&](QWidget* selection) {
      ASSERT_EQ(selection->windowTitle(), "Select iKey Token");
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return selection->findChild<QPushButton*>("bCancel")->isEnabled(); }, 5000));
      auto* list = selection->findChild<QTreeWidget*>("ListView");
      // The layout has settled once the events of the fill have run.
      QTest::qWait(50);
      rows = Rows(list);
      cut = testsupport::CutCells(list);
      for (int c = 0; c < list->columnCount(); ++c) widths << list->header()->sectionSize(c);
      frame = selection->frameGeometry().size();
      shown = true;
      testsupport::ClickButton(selection, "bCancel");
    });
    testsupport::ClickButton(chooser, "bOK");
  });
  Find<QPushButton>("biKeyBrowse")->click();
  ASSERT_TRUE(testsupport::ProcessEventsUntil([&] { return shown && !QApplication::activeModalWidget(); }, 10000));

  ASSERT_EQ(rows.size(), 2);
  EXPECT_TRUE(rows[0].startsWith("Desk iKey|")) << rows[0].toStdString();
  EXPECT_TRUE(rows[0].endsWith("|0004-E01A-0ADA-3DDB")) << rows[0].toStdString();
  EXPECT_TRUE(rows[1].endsWith("|DBDB-0D0D-B0B0-DDDD")) << rows[1].toStdString();
  EXPECT_TRUE(cut.isEmpty()) << cut.join("\n").toStdString();
  // The designed widths of Name and Memory stay the least.
  ASSERT_EQ(widths.size(), 3);
  EXPECT_GE(widths[0], 180);
  EXPECT_GE(widths[1], 80);
  EXPECT_LE(frame.width(), kScreenWidth);
  EXPECT_LE(frame.height(), kScreenHeight);
}

INSTANTIATE_TEST_SUITE_P(Fonts, IKeySelectionLook, ::testing::Values(1.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& scale) {
                           return scale.param == 1.0 ? std::string("DefaultFont") : std::string("FontOneAndAHalf");
                         });

}  // namespace
