// Kelvane's main window driven offscreen without a token: its components, the first
// activation, the store list, New ID with its messages and its save, and help.
#include "kelvane/IdBags.h"
#include "tests/kelvane/MainWindowTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>

namespace {

using namespace mainwindowtest;
using storefile::KeyBag;
using storefile::Seq;

class MainWindow : public MainWindowFixture {};

TEST_F(MainWindow, HasEveryComponentAndStartsWithoutAToken) {
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office") + KeyBag(kKeyBob, "bob", "R&D", 0x16)));
  EXPECT_EQ(form_->windowTitle(), "Orvisto Kelvane");
  EXPECT_GE(form_->width(), 513);
  EXPECT_GE(form_->height(), 332);
  EXPECT_EQ(form_->minimumSize(), form_->maximumSize());  // a fixed border
  const std::pair<const char*, const char*> captions[] = {
      {"biKeyRefresh", "&Refresh"}, {"biKeyBrowse", "&Browse"},          {"bDeleteIdIKEY", "Delete ID"},
      {"bCopyIdToDisk", "Copy ID to File"}, {"bNewID", "&New ID"}, {"bCopyToIKey", "&Copy ID to Token"},
      {"bHelp", "&?"}};
  for (const auto& [name, caption] : captions) EXPECT_EQ(Find<QPushButton>(name)->text(), caption) << name;
  const std::pair<const char*, const char*> labels[] = {{"lName", "Name:"},
                                                        {"lSN", "S/N:"},
                                                        {"lbNoIKey", "No token currently selected"},
                                                        {"lIdsIKey", "IDs on the Token"},
                                                        {"lIdsDisk", "ID Store File"}};
  for (const auto& [name, caption] : labels) EXPECT_EQ(Find<QLabel>(name)->text(), caption) << name;
  EXPECT_EQ(Find<QGroupBox>("gbIkeyDevice")->title(), "Selected Token");
  EXPECT_TRUE(Find<QLineEdit>("eiKeyName")->isReadOnly());
  EXPECT_TRUE(Find<QLineEdit>("eiKeySerNum")->isReadOnly());
  EXPECT_EQ(Timer()->interval(), 10);
  EXPECT_TRUE(Timer()->isSingleShot());

  // The first activation: the token list lost its Description column, the store list
  // shows every ID with its description, and the refresh found no token chosen.
  EXPECT_EQ(TokenList()->columnCount(), 1);
  EXPECT_EQ(TokenList()->headerItem()->text(0), "User Name");
  EXPECT_EQ(StoreList()->columnCount(), 2);
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "bob|R&D"}));
  EXPECT_EQ(Find<QStackedWidget>("nbCurIKey")->currentIndex(), 1);
  for (const char* hidden : {"lIdsIKey", "lvIKEY", "bDeleteIdIKEY", "bCopyIdToDisk"})
    EXPECT_FALSE(Shown(hidden)) << hidden;
  EXPECT_FALSE(Enabled("biKeyRefresh"));
  EXPECT_TRUE(Enabled("biKeyBrowse"));
  EXPECT_TRUE(Enabled("bNewID"));
  // Without a token, Copy ID to Token stays disabled with a store ID selected.
  Select(StoreList(), "bob");
  EXPECT_FALSE(Enabled("bCopyToIKey"));

  // A later activation does not fill the lists again.
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  EXPECT_EQ(TokenList()->columnCount(), 1);
  ASSERT_NE(StoreList()->currentItem(), nullptr);
  EXPECT_EQ(StoreList()->currentItem()->text(0), "bob");
}

// Bags that Kelvane did not write: one without a friendlyName shows the description
// of an unknown tag 0, one without a commonName an empty name, and other string types
// are decoded by their tag.
TEST_F(MainWindow, StoreListDecodesDescriptionsByTheirTag) {
  using namespace storefile;
  const std::string keyInfo = Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + Octets(kKeyAnn));
  const std::string noDescription =
      Seq(kOidKeyBag + Explicit0(keyInfo) + Set(Seq(kOidCommonName + Set(Tlv(0x13, "nodesc")))));
  const std::string noName =
      Seq(kOidKeyBag + Explicit0(keyInfo) + Set(Seq(kOidFriendlyName + Set(Tlv(0x13, "anonymous")))));
  Start(StoreOf(noDescription + noName + KeyBag(kKeyBob, "utf8", "K\xC3\xB6ln", 0x0C) +
                KeyBag(kKeyBob, "bmp", std::string("\x00\x41\x00\x42", 4), 0x1E) +
                KeyBag(kKeyBob, "teletex", "plain", 0x14)));
  EXPECT_EQ(Rows(StoreList()), QStringList({"nodesc|??? (Tag: 0)", "|anonymous", QString::fromUtf8("utf8|K\u00F6ln"),
                                            "bmp|AB", "teletex|plain"}));
}

TEST_F(MainWindow, NewIdIsAskedForSavedAndListed) {
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  testsupport::ScriptedMessageBoxes boxes({foundation::IDOK});
  NewId("Carol", "R&D lab");
  ASSERT_EQ(boxes.Count(), 1u);
  const auto question = boxes.Shown()[0];
  EXPECT_EQ(foundation::ToQString(question.text),
            "Are you sure to create an ID \"carol\" (R&D lab)?\r\n\r\n(Once created, there is no way to delete an ID)");
  EXPECT_EQ(question.style & foundation::MB_TYPEMASK, foundation::MB_OKCANCEL);
  EXPECT_EQ(question.style & foundation::MB_ICONMASK, foundation::MB_ICONQUESTION);
  EXPECT_EQ(question.owner, form_.get());
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "carol|R&D lab"}));

  // The file, decrypted by OpenSSL, holds the new ID as Kelvane writes one: an rc2CBC
  // key of 8 bytes, the description as IA5String, the name as PrintableString.
  const auto& ids = store_.IdStoreList();
  ASSERT_EQ(ids.size(), 2u);
  const std::string key(ids[1]->KeyInfo->PrivateKey.view());
  ASSERT_EQ(key.size(), 8u);
  EXPECT_NE(key, std::string(8, '\0'));
  const std::string expected =
      storefile::AuthenticatedSafe(Seq(KeyBag(kKeyAnn, "ann_lee", "Sales office") + KeyBag(key, "carol", "R&D lab", 0x16)));
  EXPECT_EQ(StorePlaintext().substr(0, expected.size()), expected);

  // A second ID gets another key.
  boxes.QueueAnswer(foundation::IDOK);
  NewId("dave", "x");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_NE(ids[2]->KeyInfo->PrivateKey.view(), key);
}

// New ID that ends before anything is made: a name that exists in the store in any
// letter case (message 61, as an error box), and a question answered Cancel.
TEST_F(MainWindow, NewIdRefusedOrCancelledChangesNothing) {
  Start(StoreOf(KeyBag(kKeyAnn, "Ann", "Sales office")));
  const std::string before = testsupport::ReadFile(config_.IdStoreFileName());
  struct Case {
    const char* what;
    QString name;
    std::vector<int> answers;
    QString text;
    uint32_t icon;
  };
  const Case cases[] = {
      {"existing name, other case", "ann", {}, "User Name \"ann\" already exists", foundation::MB_ICONERROR},
      {"question cancelled", "zoe", {foundation::IDCANCEL},
       "Are you sure to create an ID \"zoe\" (d)?\r\n\r\n(Once created, there is no way to delete an ID)",
       foundation::MB_ICONQUESTION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ScriptedMessageBoxes boxes(c.answers);
    NewId(c.name, "d");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.OnlyText(), c.text);
    EXPECT_EQ(boxes.Shown()[0].style & foundation::MB_ICONMASK, c.icon);
    EXPECT_EQ(Rows(StoreList()), QStringList({"Ann|Sales office"}));
    EXPECT_EQ(store_.IdStoreList().size(), 1u);
    EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), before);
  }
  // Cancel in the New ID dialog: nothing at all.
  testsupport::ScriptedMessageBoxes none;
  testsupport::WhenModalAppears([](QWidget* dialog) { testsupport::ClickButton(dialog, "bCancel"); });
  Find<QPushButton>("bNewID")->click();
  EXPECT_EQ(none.Count(), 0u);
  EXPECT_EQ(store_.IdStoreList().size(), 1u);
}

// A save that fails leaves the ID neither listed nor in memory: the list and the
// file never disagree, and the window goes on working.
TEST_F(MainWindow, NewIdWhoseSaveFailsIsNotListed) {
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  const std::string before = testsupport::ReadFile(config_.IdStoreFileName());
  {
    testsupport::ScriptedMessageBoxes boxes({foundation::IDOK, foundation::IDOK});
    testsupport::ScopedFileSizeLimit limit(before.size() / 2);
    NewId("carol", "x");
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_TRUE(boxes.Shown()[1].text.starts_with(foundation::FormatMsgW(
        foundation::MsgText(54), {foundation::FileNameToWide(config_.IdStoreFileName())})));
  }
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office"}));
  EXPECT_EQ(store_.IdStoreList().size(), 1u);
  EXPECT_EQ(testsupport::ReadFile(config_.IdStoreFileName()), before);

  testsupport::ScriptedMessageBoxes boxes({foundation::IDOK});
  NewId("carol", "x");
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office", "carol|x"}));
}

// While the token list is hidden (no token chosen, or a token that could not be
// read), the Selected Token box keeps its own height: its Name and S/N rows stay
// together at the top instead of being spread over the whole column.
TEST_F(MainWindow, TokenBoxKeepsItsHeightWhileTheTokenListIsHidden) {
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  auto* box = Find<QGroupBox>("gbIkeyDevice");
  ASSERT_FALSE(Shown("lvIKEY"));
  EXPECT_EQ(box->height(), box->sizeHint().height());
  EXPECT_EQ(box->y(), Find("lIdsDisk")->y()) << "the box sits at the top of its column";

  // The page of a chosen token in the same box: its two rows stay next to each other.
  Find<QStackedWidget>("nbCurIKey")->setCurrentIndex(0);
  QApplication::processEvents();
  const QWidget* name = Find("lName");
  const QWidget* serial = Find("lSN");
  EXPECT_LT(serial->y() - (name->y() + name->height()), name->height());
  EXPECT_EQ(box->height(), box->sizeHint().height());
}

// A window that is shown but not made active (no window manager, or one that keeps
// the focus elsewhere) still lists the store's IDs and reads the token side: an empty
// store list would look as if the IDs were gone.
TEST_F(MainWindow, ShownWithoutActivationStillListsTheStore) {
  testsupport::WriteFile(config_.IdStoreFileName(), StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  {
    AnsweredPasswordPrompt prompt("Kelvane test");
    ASSERT_TRUE(store_.LoadIdStore());
  }
  form_ = std::make_unique<kelvane::TKelvaneForm>(store_, config_.RandomGenerator());
  // The window system never reports the window active: its activation events are
  // held back while the filter is installed.
  struct TNoActivation final : QObject {
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::WindowActivate; }
  } noActivation;
  form_->installEventFilter(&noActivation);
  form_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
  WaitForRefresh();
  EXPECT_EQ(Rows(StoreList()), QStringList({"ann_lee|Sales office"}));
  EXPECT_EQ(TokenList()->columnCount(), 1);
  EXPECT_FALSE(Shown("lvIKEY"));

  // The later activation does not fill the lists a second time.
  Select(StoreList(), "ann_lee");
  form_->removeEventFilter(&noActivation);
  QWidget other;
  other.show();
  other.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  form_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  WaitForRefresh();
  ASSERT_NE(StoreList()->currentItem(), nullptr);
  EXPECT_EQ(StoreList()->currentItem()->text(0), "ann_lee");
}

TEST_F(MainWindow, HelpOpensTheWindowsContext) {
  Start(StoreOf(""));
  pswtest::RecordingHelp help;
  Find<QPushButton>("bHelp")->click();
  EXPECT_EQ(help.contexts, std::vector<int>({1003}));
}

// A help viewer that cannot be started: the window shows why, over itself; nothing
// leaves the click.
TEST_F(MainWindow, AFailingHelpViewerIsAnErrorBoxOverTheWindow) {
  Start(StoreOf(""));
  struct TFailingHelp final : platform::IHelpService {
    TFailingHelp() { platform::SetHelpFile("kelvane.chm"); }
    void Open(const platform::THelpRequest&) override {
      throw foundation::TUnicodeException(AnsiString("No help viewer."));
    }
    platform::ScopedHelpService scope{*this};
  } help;
  testsupport::ScriptedMessageBoxes boxes;
  EXPECT_NO_THROW(Find<QPushButton>("bHelp")->click());
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.OnlyText(), "No help viewer.");
  EXPECT_EQ(boxes.Shown()[0].owner, form_.get());
}

}  // namespace
