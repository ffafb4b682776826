// Kelvane's main window with both token kinds installed: SoftHSM2 for the PKCS#11
// kind and the simulated iKey library. Browse offers the chooser; on the iKey device
// New ID, Copy ID to Token, Copy ID to File and Delete ID are checked against what
// simtoken shows of the device and against the store file as OpenSSL decrypts it.
#include "tests/kelvane/MainWindowTestSupport.h"
#include "tests/support/IKeySimulator.h"
#include "tests/tokens/SoftHsm.h"
#include "tokens/Crc16.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyIdDirs.h"
#include "tokens/IKeyUtil.h"
#include "tokens/TokenTypes.h"

namespace {

using namespace mainwindowtest;
using storefile::KeyBag;

class MainWindowIKey : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    tokens::CreateTokenAPI(tokens::kTokenTypeNone);
  }
  void TearDown() override {
    form_.reset();
    tokens::CreateTokenAPI(tokens::kTokenTypeNone);
  }

  // The directory names on the device as simtoken shows them.
  std::string Show() { return sim_.Show(serial_); }
  bool OnDevice(const std::string& name) {
    return Show().find("\"" + tokens::MakeTokenObjectLabel(name) + "\"") != std::string::npos;
  }

  pkcs11test::TSoftHsm hsm_;
  testsupport::ScopedIKeySimulator sim_;
  std::string serial_;
};

TEST_F(MainWindowIKey, TheChooserThenTheWholeRoadOnASimulatedIKey) {
  hsm_.InitToken("Soft token");
  serial_ = sim_.Create({"--name", "Road iKey", "--user-pin", "1234"});
  sim_.Create({"--slot", "5", "--name", "Other iKey"});
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "Sales office")));
  AnsweredPasswordPrompt pin("1234");

  // Browse: both kinds are installed, so the chooser asks; then the iKey selection.
  bool chooserShown = false, selected = false;
  testsupport::WhenModalAppears([&](QWidget* chooser) {
    ASSERT_EQ(chooser->objectName(), "TokenTypeChoice");
    chooserShown = true;
    auto* list = chooser->findChild<QTreeWidget*>("ListView");
    ASSERT_EQ(Rows(list), QStringList({"Aladdin eToken Pro", "Rainbow iKey1000"}));
    list->setCurrentItem(list->topLevelItem(1));
    testsupport::WhenModalAppears([&](QWidget* selection) {
      ASSERT_EQ(selection->windowTitle(), "Select iKey Token");
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return selection->findChild<QPushButton*>("bCancel")->isEnabled(); }, 5000));
      auto* rows = selection->findChild<QTreeWidget*>("ListView");
      for (int i = 0; i < rows->topLevelItemCount(); ++i)
        if (rows->topLevelItem(i)->text(2) == QString::fromStdString(serial_))
          rows->setCurrentItem(rows->topLevelItem(i));
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return selection->findChild<QPushButton*>("bOK")->isEnabled(); }, 5000));
      selected = true;
      testsupport::ClickButton(selection, "bOK");
    });
    testsupport::ClickButton(chooser, "bOK");
  });
  Find<QPushButton>("biKeyBrowse")->click();
  WaitForRefresh();
  ASSERT_TRUE(chooserShown && selected);
  ASSERT_NE(tokens::CurrentTokenAPI(), nullptr);
  EXPECT_EQ(tokens::CurrentTokenAPI()->GetTokenType(), tokens::kTokenTypeIKey1000);
  EXPECT_EQ(form_->SerialNumber(), serial_);
  EXPECT_TRUE(form_->TokenReady());
  EXPECT_EQ(Find<QLineEdit>("eiKeySerNum")->text(), QString::fromStdString(serial_));
  EXPECT_EQ(Find<QLineEdit>("eiKeyName")->text(), "Road iKey");
  EXPECT_EQ(TokenList()->topLevelItemCount(), 0);

  // New ID, then Copy ID to Token: a directory on the device with both files.
  {
    testsupport::ScriptedMessageBoxes boxes({foundation::IDOK});
    NewId("carol", "Carol's key");
  }
  Select(StoreList(), "carol");
  Find<QPushButton>("bCopyToIKey")->click();
  WaitForRefresh();
  EXPECT_EQ(Rows(TokenList()), QStringList({"carol"}));
  ASSERT_TRUE(OnDevice("carol")) << Show();
  EXPECT_NE(Show().find("file 1 size"), std::string::npos);
  // The device was left closed and with no PIN verified.
  EXPECT_NE(Show().find("opened by     0 context(s)"), std::string::npos);
  EXPECT_NE(Show().find("security      user not verified"), std::string::npos);

  // An ID written to the device by the iKey routines themselves, then Copy ID to File.
  const std::string description = std::string("\x16\x0a", 2) + "Dave's key";
  const std::string key = KeyData(kKeyBob);
  const AnsiString label = tokens::MakeTokenObjectLabel("dave");
  tokens::TIKeySerial serial{};
  ASSERT_TRUE(tokens::IKeySerialFromText(serial_, serial));
  uint32_t context = 0;
  int32_t status = 0;
  for (int pass = 0; pass < 2; ++pass) {
    tokens::IKeyWriteIdDir(label, reinterpret_cast<const uint8_t*>(key.data()),
                           static_cast<int>(key.size()),
                           reinterpret_cast<const uint8_t*>(description.data()),
                           static_cast<int>(description.size()), serial, context, status);
    if (status == tokens::kIKeyUserPinNeeded) tokens::VerifyUserPin("1234", context, status);
  }
  ASSERT_EQ(status, 0);
  Find<QPushButton>("biKeyRefresh")->click();
  WaitForRefresh();
  QStringList names = Rows(TokenList());
  names.sort();
  EXPECT_EQ(names, QStringList({"carol", "dave"}));
  Select(TokenList(), "dave");
  ASSERT_TRUE(Enabled("bCopyIdToDisk"));
  Find<QPushButton>("bCopyIdToDisk")->click();
  EXPECT_EQ(Rows(StoreList()),
            QStringList({"ann_lee|Sales office", "carol|Carol's key", "dave|Dave's key"}));
  EXPECT_NE(StorePlaintext().find(KeyBag(kKeyBob, "dave", "Dave's key", 0x16)), std::string::npos);

  // Delete ID: the directory is gone from the device, the ID stays in the store.
  Select(TokenList(), "dave");
  ASSERT_TRUE(Enabled("bDeleteIdIKEY"));
  Find<QPushButton>("bDeleteIdIKEY")->click();
  WaitForRefresh();
  EXPECT_EQ(Rows(TokenList()), QStringList({"carol"}));
  EXPECT_FALSE(OnDevice("dave")) << Show();
  EXPECT_TRUE(OnDevice("carol"));
  EXPECT_EQ(store_.IdStoreList().size(), 3u);
  EXPECT_EQ(pin.prompts > 0, true);
}

}  // namespace
