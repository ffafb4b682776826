// The Select iKey Token dialog as Browse in Kelvane's main window shows it, at the
// default font and at a font half as large again (as a 150 dpi screen draws it): every
// cell of its rows is shown whole, a token name as long as a token keeps (32
// characters) included as far as the screen leaves room, and the dialog still fits a
// usual screen.
#include "tests/kelvane/MainWindowIKeySupport.h"

#include <QHeaderView>
#include <QStyle>

namespace {

using namespace mainwindowtest;

// A usual screen (the offscreen platform's is as large).
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

// A token name as long as a token keeps.
const QString kLongName = QStringLiteral("Kestrel-Long-Token-Name-01234567");

// The selection dialog of Browse, at the default font and at one half as large again.
class IKeySelectionLook : public MainWindowIKey, public ::testing::WithParamInterface<double> {
 protected:
  // What the dialog showed once its list was filled.
  struct TLook {
    QStringList rows, cut;
    QList<int> widths;            // of the columns
    QStringList names;            // the Name column's texts as its width lets them be drawn
    QList<int> nameRooms;         // the room each name takes with its margins
    QSize frame;
  };

  // Browses (the iKey kind chosen) and cancels the selection dialog once it has shown
  // its rows.
  TLook Browse() {
    TLook look;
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
        look.rows = Rows(list);
        look.cut = testsupport::CutCells(list);
        for (int c = 0; c < list->columnCount(); ++c) look.widths << list->header()->sectionSize(c);
        // An item's text has a margin at either side: the focus frame's margin and one
        // pixel, as Qt's common style lays it out; a text wider than the rest is
        // drawn elided.
        const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        const QFontMetrics metrics(list->font());
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
          const QString name = list->topLevelItem(r)->text(0);
          look.nameRooms << metrics.horizontalAdvance(name) + 2 * margin;
          look.names << metrics.elidedText(name, Qt::ElideRight, look.widths[0] - 2 * margin);
        }
        look.frame = selection->frameGeometry().size();
        shown = true;
        testsupport::ClickButton(selection, "bCancel");
      });
      testsupport::ClickButton(chooser, "bOK");
    });
    Find<QPushButton>("biKeyBrowse")->click();
    EXPECT_TRUE(testsupport::ProcessEventsUntil([&] { return shown && !QApplication::activeModalWidget(); }, 10000));
    return look;
  }

  static void ExpectNamesWhole(const TLook& look) {
    for (int r = 0; r < look.rows.size(); ++r) {
      const QString name = look.rows[r].section('|', 0, 0);
      EXPECT_EQ(look.names.value(r).toStdString(), name.toStdString());
      EXPECT_GE(look.widths.value(0), look.nameRooms.value(r)) << name.toStdString();
    }
  }
  static void ExpectWithinTheScreen(const TLook& look) {
    EXPECT_LE(look.frame.width(), kScreenWidth);
    EXPECT_LE(look.frame.height(), kScreenHeight);
  }
};

TEST_P(IKeySelectionLook, EveryCellIsShownWholeAndTheDialogFitsTheScreen) {
  const testsupport::ScopedFontScale font(GetParam());
  sim_.Create({"--slot", "1", "--serial", "0004E01A0ADA3DDB", "--name", "Desk iKey", "--memory", "32768"});
  sim_.Create({"--slot", "2", "--serial", "DBDB0D0DB0B0DDDD", "--name", "Spare", "--memory", "32768"});
  Start(StoreOf(storefile::KeyBag(kKeyAnn, "ann_lee", "Sales office")));

  const TLook look = Browse();
  ASSERT_EQ(look.rows.size(), 2);
  EXPECT_TRUE(look.rows[0].startsWith("Desk iKey|")) << look.rows[0].toStdString();
  EXPECT_TRUE(look.rows[0].endsWith("|0004-E01A-0ADA-3DDB")) << look.rows[0].toStdString();
  EXPECT_TRUE(look.rows[1].endsWith("|DBDB-0D0D-B0B0-DDDD")) << look.rows[1].toStdString();
  EXPECT_TRUE(look.cut.isEmpty()) << look.cut.join("\n").toStdString();
  // The designed widths of Name and Memory stay the least.
  ASSERT_EQ(look.widths.size(), 3);
  EXPECT_GE(look.widths[0], 180);
  EXPECT_GE(look.widths[1], 80);
  ExpectWithinTheScreen(look);
}

// A name of 32 characters is never shortened while the Serial No column has room: its
// column takes the name's width. At the default font every cell still shows whole; at
// the larger font the three texts need more than the screen has, and the dialog takes
// the screen's width, the name and the memory whole, the serial number in what is left.
TEST_P(IKeySelectionLook, ANameOf32CharactersIsShownWhole) {
  ASSERT_EQ(kLongName.size(), 32);
  const testsupport::ScopedFontScale font(GetParam());
  sim_.Create({"--slot", "1", "--serial", "0004E01A0ADA3DDB", "--name", "Desk iKey", "--memory", "32768"});
  sim_.Create({"--slot", "2", "--serial", "0A0B0C0D0E0F1011", "--name", kLongName.toStdString(), "--memory", "32768"});
  Start(StoreOf(storefile::KeyBag(kKeyAnn, "ann_lee", "Sales office")));

  const TLook look = Browse();
  ASSERT_EQ(look.rows.size(), 2);
  EXPECT_TRUE(look.rows[1].startsWith(kLongName + "|")) << look.rows[1].toStdString();
  ExpectNamesWhole(look);
  ExpectWithinTheScreen(look);
  QStringList cutBesideTheSerial;
  for (const QString& cell : look.cut)
    if (!cell.contains(" column 2 ")) cutBesideTheSerial << cell;
  EXPECT_TRUE(cutBesideTheSerial.isEmpty()) << cutBesideTheSerial.join("\n").toStdString();
  if (GetParam() == 1.0) {
    EXPECT_TRUE(look.cut.isEmpty()) << look.cut.join("\n").toStdString();
  } else {
    EXPECT_EQ(look.frame.width(), kScreenWidth);
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, IKeySelectionLook, ::testing::Values(1.0, 1.5),
                         [](const ::testing::TestParamInfo<double>& scale) {
                           return scale.param == 1.0 ? std::string("DefaultFont") : std::string("FontOneAndAHalf");
                         });

}  // namespace
