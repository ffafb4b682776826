// Language files applied to a real dialog: captions, texts, hints, items, columns and
// geometry, the choice of the form entry and the errors of broken entries.
#include "foundation/gui/LanguageForms.h"

#include "foundation/Language.h"
#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "tests/support/LngFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace lngfile;

// A dialog laid out by coordinates, as the programs' forms are, that localises itself
// at the end of its constructor.
class TTestDlg : public QDialog {
 public:
  // The form is built with fixed object names and geometry, and ApplyLanguage runs last, so
  // entries are matched against finished widgets by their names and by the form's name, which
  // defaults to "PinDlg".
  explicit TTestDlg(const char* name = "PinDlg") {
    setObjectName(name);
    setWindowTitle("Built-in title");
    // The fixed 440 by 380 size is the bound a growing label must stay within.
    setFixedSize(440, 380);
    lPrompt = Add(new QLabel("Prompt", this), "lPrompt", {10, 10, 200, 20});
    lCaption = Add(new QLabel("PIN:", this), "lCaption", {200, 40, 60, 20});
    lCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bOK = Add(new QPushButton("OK", this), "bOK", {10, 100, 75, 25});
    gbToken = Add(new QGroupBox("Token", this), "gbToken", {10, 130, 200, 60});
    eName = Add(new QLineEdit("name", this), "eName", {10, 200, 100, 20});
    cbType = Add(new QComboBox(this), "cbType", {10, 230, 100, 20});
    cbType->addItems({"one", "two"});
    lbItems = Add(new QListWidget(this), "lbItems", {10, 260, 100, 60});
    lbItems->addItems({"first", "second"});
    lvTokens = Add(new QTreeWidget(this), "lvTokens", {220, 10, 200, 100});
    lvTokens->setHeaderLabels({"Name", "Memory", "Serial"});
    twKeys = Add(new QTableWidget(1, 2, this), "twKeys", {220, 120, 200, 100});
    pcPages = Add(new QTabWidget(this), "pcPages", {220, 230, 200, 100});
    pcPages->addTab(new QWidget, "Page 1");
    pcPages->addTab(new QWidget, "Page 2");
    tbTabs = Add(new QTabBar(this), "tbTabs", {220, 340, 200, 25});
    tbTabs->addTab("Tab 1");
    tbTabs->addTab("Tab 2");
    auto* menuBar = new QMenuBar(this);
    mFile = menuBar->addMenu("File");
    mFile->setObjectName("mFile");
    miExit = mFile->addAction("Exit");
    miExit->setObjectName("miExit");
    aRefresh = new QAction("Refresh", this);
    aRefresh->setObjectName("aRefresh");
    foundation::ApplyLanguage(this);
  }

  // Add sets the name and geometry the language entries are matched and measured against, and
  // returns the widget with its own type for the fields.
  template <class W>
  W* Add(W* widget, const char* name, QRect geometry) {
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
  }

  QLabel* lPrompt;
  QLabel* lCaption;  // right-aligned, beside a control
  QPushButton* bOK;
  QGroupBox* gbToken;
  QLineEdit* eName;
  QComboBox* cbType;
  QListWidget* lbItems;
  QTreeWidget* lvTokens;
  QTableWidget* twKeys;
  QTabWidget* pcPages;
  QTabBar* tbTabs;
  QMenu* mFile;
  QAction* miExit;
  QAction* aRefresh;
};

// The destructor reloads English without a file and restores the default messages, so no test's
// language stays in force for the next one.
class LanguageForms : public ::testing::Test {
 protected:
  ~LanguageForms() override {
    foundation::LoadLanguageFrom("", foundation::plEnglish);
    foundation::SetDefaultMessages();
  }

  // Loads a file whose block of langId holds these form entries.
  void Load(const std::vector<std::string>& forms, int langId = foundation::plEnglish) {
    // Each call writes a file with a single block for langId and loads it. An ASSERT inside this
    // helper returns only from the helper, not from the test.
    testsupport::WriteFile(
        path_, File({Block(static_cast<uint32_t>(langId), Content(forms, Messages({})))}));
    ASSERT_TRUE(foundation::LoadLanguageFrom(path_, langId));
  }

  testsupport::TempDir tmp_;
  std::string path_ = tmp_ / "kelvane.LNG";
};

TEST_F(LanguageForms, TheFormsEntryRecaptionsAndMovesItsComponents) {
  // Component names match without regard to case ("BOK" finds bOK, "lprompt" finds lPrompt), and
  // an entry naming no component is skipped. For a label, the first string becomes the tooltip and
  // the second the text. A second entry of another kind for eName changes nothing.
  Load({Form(
      "PinDlg", "Code PIN",
      {Component("BOK", 3, {"", "Valider|fe020400"}),
       Component("lprompt", 1, {"Tapez le code", "Code :"}), Component("gbToken", 2, {"", "Jeton"}),
       Component("eName", 5, {"", "nom|fe020400"}), Component("eName", 4, {"ignored kind"}),
       Component("cbType", 8, {"", "un", "deux", "trois"}),
       Component("lbItems", 13, {"", "premier"}),
       Component("lvTokens", 12, {"", "Nom", "M\xE9moire", "S\xE9rie", "extra"}),
       Component("twKeys", 12, {"", "Cl\xE9", "Valeur"}),
       Component("pcPages", 11, {"", "Page un", "Page deux"}),
       Component("tbTabs", 7, {"", "Onglet un"}), Component("mFile", 0, {"Fichier"}),
       Component("miExit", 0, {"Quitter"}),
       Component("aRefresh", 20, {"Relire la liste", "Actualiser"}),
       Component("noSuchComponent", 2, {"", "x"})})});
  TTestDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "Code PIN");
  EXPECT_EQ(dlg.bOK->text(), "Valider");
  // The suffix "fe020400" moves the button by -2 and +2 and widens it by 4: from 10, 100, 75, 25
  // to 8, 102, 79, 25.
  EXPECT_EQ(dlg.bOK->geometry(), QRect(8, 102, 79, 25));
  EXPECT_EQ(dlg.lPrompt->text(), "Code :");
  EXPECT_EQ(dlg.lPrompt->toolTip(), "Tapez le code");
  EXPECT_EQ(dlg.gbToken->title(), "Jeton");
  EXPECT_EQ(dlg.eName->text(), "nom|fe020400");  // kind 5 takes the text as it stands
  EXPECT_EQ(dlg.eName->geometry(), QRect(10, 200, 100, 20));
  EXPECT_EQ(dlg.cbType->itemText(0), "un");
  EXPECT_EQ(dlg.cbType->itemText(1), "deux");
  // Items are only renamed: the third string has no item to rename, so the count stays 2.
  EXPECT_EQ(dlg.cbType->count(), 2);
  EXPECT_EQ(dlg.lbItems->item(0)->text(), "premier");
  // A list with fewer strings than items leaves the rest as they were.
  EXPECT_EQ(dlg.lbItems->item(1)->text(), "second");
  EXPECT_EQ(dlg.lvTokens->headerItem()->text(0), "Nom");
  EXPECT_EQ(dlg.lvTokens->headerItem()->text(1), QString::fromUtf8("Mémoire"));
  EXPECT_EQ(dlg.lvTokens->headerItem()->text(2), QString::fromUtf8("Série"));
  // The extra header string adds no column.
  EXPECT_EQ(dlg.lvTokens->columnCount(), 3);
  EXPECT_EQ(dlg.twKeys->horizontalHeaderItem(0)->text(), QString::fromUtf8("Clé"));
  EXPECT_EQ(dlg.twKeys->horizontalHeaderItem(1)->text(), "Valeur");
  EXPECT_EQ(dlg.pcPages->tabText(0), "Page un");
  EXPECT_EQ(dlg.pcPages->tabText(1), "Page deux");
  EXPECT_EQ(dlg.tbTabs->tabText(0), "Onglet un");
  // The entry has only one tab string, so the second tab keeps its built-in text.
  EXPECT_EQ(dlg.tbTabs->tabText(1), "Tab 2");
  EXPECT_EQ(dlg.mFile->title(), "Fichier");
  EXPECT_EQ(dlg.miExit->text(), "Quitter");
  EXPECT_EQ(dlg.aRefresh->text(), "Actualiser");
  // An action's first string becomes its tooltip and its second its text.
  EXPECT_EQ(dlg.aRefresh->toolTip(), "Relire la liste");
}

TEST_F(LanguageForms, GeometrySuffixNeedsEightLowerCaseHexDigitsAfterTheFirstBar) {
  struct Case {
    const char* text;
    const char* caption;
    QRect geometry;  // bOK starts at 10, 100, 75 x 25
  };
  // The four hex bytes after the bar are signed deltas to left, top, width and height. "80ff7f01"
  // adds -128, -1, +127 and +1, giving -118, 99, 202, 26. Upper-case digits, six or ten digits, a
  // non-hex digit, a space or a second bar leave both the text and the geometry untouched.
  const Case cases[] = {
      {"OK|fe020400", "OK", {8, 102, 79, 25}},
      {"|80ff7f01", "", {-118, 99, 202, 26}},
      {"OK|00000000", "OK", {10, 100, 75, 25}},
      {"OK|FE020400", "OK|FE020400", {10, 100, 75, 25}},
      {"OK|fE020400", "OK|fE020400", {10, 100, 75, 25}},
      {"OK|", "OK|", {10, 100, 75, 25}},
      {"OK|fe0204", "OK|fe0204", {10, 100, 75, 25}},
      {"OK|fe02040000", "OK|fe02040000", {10, 100, 75, 25}},
      {"OK|fe02040g", "OK|fe02040g", {10, 100, 75, 25}},
      {"OK|fe02 400", "OK|fe02 400", {10, 100, 75, 25}},
      {"A|b|fe020400", "A|b|fe020400", {10, 100, 75, 25}},
      {"OK|9c9c9c9c", "OK", {-90, 0, 0, 0}},  // width and height stop at 0
  };
  for (const Case& c : cases) {
    // An empty form prefix matches any form, so every case reaches PinDlg.
    Load({Form("", "t", {Component("bOK", 2, {"", c.text})})});
    TTestDlg dlg;
    EXPECT_EQ(dlg.bOK->text(), c.caption) << c.text;
    EXPECT_EQ(dlg.bOK->geometry(), c.geometry) << c.text;
  }
}

// A translated caption longer than its label: the label grows to show it, a
// right-aligned one to the left (its right edge stays beside its control), never past
// the form's edges.
TEST_F(LanguageForms, ALabelGrowsToItsTranslatedText) {
  const std::string longer = "Kennwort wiederholen:";
  // 300 'W' are wider than the whole 440-pixel form, so growth must stop at an edge.
  const std::string endless(300, 'W');
  struct Case {
    const char* name;
    const char* component;
    std::string text;
    // When true, the label must be at least as wide as its size hint for the new text.
    bool fits;  // the whole text fits between the form's edges
  };
  const Case cases[] = {
      {"a short text leaves the label as it is", "lCaption", "Code:", true},
      {"a right-aligned label grows to the left", "lCaption", longer, true},
      {"a right-aligned label stops at the form's left edge", "lCaption", endless, false},
      {"a left-aligned label grows to the right", "lPrompt", longer + " " + longer + " " + longer, true},
      {"a left-aligned label stops at the form's right edge", "lPrompt", endless, false},
      {"a suffix's change comes first", "lCaption", longer + "|00000a00", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Load({Form("", "t", {Component(c.component, 1, {"", c.text})})});
    TTestDlg dlg;
    const QLabel* label = std::string(c.component) == "lCaption" ? dlg.lCaption : dlg.lPrompt;
    // These rectangles repeat the designed geometry from TTestDlg.
    const QRect designed = label == dlg.lCaption ? QRect(200, 40, 60, 20) : QRect(10, 10, 200, 20);
    const QRect r = label->geometry();
    EXPECT_EQ(r.top(), designed.top());
    EXPECT_EQ(r.height(), designed.height());
    EXPECT_GE(r.left(), 0);
    EXPECT_LE(r.right(), dlg.width() - 1);
    if (c.fits) {
      EXPECT_GE(r.width(), label->sizeHint().width());
    }
    if (label == dlg.lCaption) {
      // A right-aligned label keeps its right edge. The suffix widens it by 10 before any growth,
      // so the edge it keeps is 10 further right.
      EXPECT_EQ(r.right(), designed.right() + (c.text.ends_with("|00000a00") ? 10 : 0));
      // Only text that does not fit pushes a right-aligned label's left edge to 0.
      EXPECT_EQ(r.left() == 0, !c.fits);
    } else {
      EXPECT_EQ(r.left(), designed.left());
      // A left-aligned label keeps its left edge and reaches the form's last column only when its
      // text does not fit.
      EXPECT_EQ(r.right() == dlg.width() - 1, !c.fits);
    }
    if (c.text == "Code:") {
      // A text that already fits leaves the geometry exactly as designed.
      EXPECT_EQ(r, designed);
    }
  }
}

TEST_F(LanguageForms, HintIsKeptAndShownUnlessEmptyOrNograb) {
  struct Case {
    const char* hint;
    const char* toolTip;
  };
  const Case cases[] = {
      {"Press here", "Press here"}, {"nograb", ""}, {"", ""}, {"NOGRAB", "NOGRAB"}};
  for (const Case& c : cases) {
    Load({Form("", "t",
               {Component("bOK", 3, {c.hint, "OK"}), Component("aRefresh", 20, {c.hint, "R"})})});
    TTestDlg dlg;
    EXPECT_EQ(dlg.bOK->property(foundation::kHintProperty).toString(), c.hint);
    EXPECT_EQ(dlg.bOK->toolTip(), c.toolTip) << c.hint;
    EXPECT_EQ(dlg.aRefresh->property(foundation::kHintProperty).toString(), c.hint);
  }
}

TEST_F(LanguageForms, TheFirstEntryWhosePrefixBeginsTheFormNameApplies) {
  // The entries are tried in file order. A match needs the entry's prefix to begin the form's
  // name, compared without regard to case.
  Load({Form("TokenSel", "token selection", {}), Form("Pin", "first pin entry", {}),
        Form("PinDlg", "second pin entry", {}), Form("", "any form", {})});
  struct Case {
    const char* formName;
    const char* title;
  };
  // "tokensel2" and "TOKENSEL" both match "TokenSel". "Token" is shorter than every named prefix
  // and falls to the empty one. "PinDlg" is caught by the earlier "Pin" before its own entry.
  const Case cases[] = {{"tokensel2", "token selection"},
                        {"TOKENSEL", "token selection"},
                        {"Token", "any form"},
                        {"PinDlg", "first pin entry"},
                        {"Other", "any form"}};
  for (const Case& c : cases) {
    TTestDlg dlg(c.formName);
    EXPECT_EQ(dlg.windowTitle(), c.title) << c.formName;
  }

  // With no entry matching, the form keeps its built-in title.
  Load({Form("Other", "other", {})});
  TTestDlg untouched("PinDlg");
  EXPECT_EQ(untouched.windowTitle(), "Built-in title");
}

TEST_F(LanguageForms, LabelAndListBoxKindsLeaveOtherComponentsAlone) {
  // Kind 1 applies only to labels and kind 13 only to list boxes. A wrong kind changes nothing,
  // not even the tooltip, while the form's empty caption is still applied.
  Load(
      {Form("", "",
            {Component("bOK", 1, {"hint", "changed"}), Component("cbType", 13, {"hint", "changed"}),
             Component("lbItems", 1, {"hint", "changed"})})});
  TTestDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "");  // an empty caption is applied too
  EXPECT_EQ(dlg.bOK->text(), "OK");
  EXPECT_EQ(dlg.bOK->toolTip(), "");
  EXPECT_EQ(dlg.cbType->itemText(0), "one");
  EXPECT_EQ(dlg.lbItems->item(0)->text(), "first");
}

TEST_F(LanguageForms, TextsAreDecodedThroughTheLanguagesCharset) {
  // The ANSI code page of the tests is 1252; a Russian entry is in code page 1251.
  Load({Form("", "\xCF\xE8\xED", {Component("bOK", 2, {"", "\xC4\xE0"})})}, foundation::plRussian);
  TTestDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Пин"));
  EXPECT_EQ(dlg.bOK->text(), QString::fromUtf8("Да"));
}

TEST_F(LanguageForms, AnEntryWithoutItsStringsFailsTheFormsCreation) {
  // The entry has only the hint, so reading its second string fails, and the error names the
  // entry, the file and the missing index 1.
  Load({Form("", "t", {Component("bOK", 2, {"hint only"})})});
  try {
    TTestDlg dlg;
    FAIL() << "no error";
  } catch (const foundation::TUnicodeException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Invalid string parameters of the language entry \"bOK\" in file \"" + path_ +
                  "\". List index out of bounds (1)");
  }

  Load({Form("", "t", {Component("mFile", 0, {})})});
  // A menu entry with no strings at all also fails the construction.
  EXPECT_THROW(TTestDlg(), foundation::TUnicodeException);
  // A component that is not there needs no strings.
  Load({Form("", "t", {Component("missing", 2, {})})});
  EXPECT_NO_THROW(TTestDlg());
}

TEST_F(LanguageForms, FormsHeldByTheFormAreLocalisedAndTheirErrorsIgnored) {
  // Child dialogs are matched by their own names, "ChildDlg" by "Child" and "BrokenDlg" by
  // "Broken".
  Load({Form("Pin", "outer", {}),
        Form("Child", "inner", {Component("bInner", 2, {"", "inner button"})}),
        Form("Broken", "broken", {Component("bInner", 2, {})})});
  QDialog outer;
  outer.setObjectName("PinDlg");
  auto* child = new QDialog(&outer);
  child->setObjectName("ChildDlg");
  auto* inner = new QPushButton("button", child);
  inner->setObjectName("bInner");
  auto* broken = new QDialog(&outer);
  broken->setObjectName("BrokenDlg");
  (new QPushButton("button", broken))->setObjectName("bInner");
  // The broken child's missing string does not escape from this call, and that child still
  // receives its caption.
  foundation::ApplyLanguage(&outer);
  EXPECT_EQ(outer.windowTitle(), "outer");
  EXPECT_EQ(child->windowTitle(), "inner");
  EXPECT_EQ(inner->text(), "inner button");
  EXPECT_EQ(broken->windowTitle(), "broken");
}

// The real path: the language file next to the running program, found by its name.
TEST_F(LanguageForms, LanguageFileNextToTheProgramChangesMessagesAndDialogs) {
  // GetLanguageFileName gives the path beside the running program, where LoadLanguage looks.
  const std::string beside = foundation::GetLanguageFileName();
  ASSERT_FALSE(beside.empty());
  // The destructor removes the file even when an ASSERT leaves the test early.
  struct RemoveAtEnd {
    std::string path;
    ~RemoveAtEnd() { std::remove(path.c_str()); }
  } cleanup{beside};
  testsupport::WriteFile(beside, File({Block(0, Content({Form("PinDlg", "From the file", {})},
                                                        Messages({{35, "Your PIN"}})))}));
  // Messages are reset first, so message 35 can only come from the file.
  foundation::SetDefaultMessages();
  ASSERT_TRUE(foundation::LoadLanguage(foundation::plEnglish));
  EXPECT_EQ(foundation::MsgText(35), u"Your PIN");
  TTestDlg dlg;
  EXPECT_EQ(dlg.windowTitle(), "From the file");
}

}  // namespace
