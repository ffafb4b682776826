// The Avtor back-end against SoftHSM2 through its own module override, with
// pkcs11-tool as the outside peer, and through the pass-through module for the faults
// a real module shows: a failed start, a failing slot list, a slot whose token is gone.
#include "foundation/Messages.h"
#include "foundation/gui/QtText.h"
#include "tarnell/AvtorTokenAPI.h"
#include "tarnell/TarnellTokenTypes.h"
#include "tests/tarnell/AvtorTestSupport.h"
#include "tokens/Cryptoki.h"
#include "tokens/Pkcs11TokenAPI.h"
#include "tokens/TokenTypes.h"
#include "tokens/gui/ChangeUserPin.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

using avtortest::ChooseRow;
using avtortest::Column;
using avtortest::Narrow;
using avtortest::TAvtorHsm;
using testsupport::ClickButton;
using testsupport::ScriptedMessageBoxes;
using testsupport::WhenModalAppears;
using namespace tokens;

std::string Text(const foundation::TMsgBoxRequest& box) { return Narrow(box.text); }

class AvtorTest : public ::testing::Test {
 protected:
  explicit AvtorTest(bool through = false) : hsm(through) {}
  void SetUp() override { foundation::SetDefaultMessages(); }
  void TearDown() override { tarnell::CreateTokenAPI(kTokenTypeNone); }

  TAbstractTokenAPI& Api() {
    if (CurrentTokenAPI() == nullptr) {
      EXPECT_TRUE(tarnell::CreateTokenAPI(kTokenTypeAvtor));
    }
    return *CurrentTokenAPI();
  }
  bool Select(const std::function<void(QWidget*)>& drive, const WideString& caption = {}) {
    WhenModalAppears(drive);
    return Api().SelectToken(nullptr, caption, {});
  }
  bool LogsIn(const std::string& label, const std::string& pin) {
    int status = -1;
    hsm.Tool("--token-label " + pkcs11test::Quote(label) + " --login --pin " + pkcs11test::Quote(pin) + " -O",
             &status);
    return status == 0;
  }

  TAvtorHsm hsm;
};

class AvtorFaults : public AvtorTest {
 protected:
  AvtorFaults() : AvtorTest(true) {}
};

// A token made in the free slot through the back-end's own module instance (another
// process's new token stays unknown to a running SoftHSM2); SoftHSM2 then adds a new
// free slot, which only a slot list read afresh shows. Answers the new serial.
std::string InitFreeSlot(TAbstractTokenAPI& api, const std::string& label) {
  CK_FUNCTION_LIST_PTR f = dynamic_cast<TPKCS11TokenAPI&>(api).FunctionList();
  CK_SLOT_ID slotList[16];
  CK_ULONG count = 16;
  EXPECT_EQ(f->C_GetSlotList(CK_TRUE, slotList, &count), CKR_OK);
  for (CK_ULONG i = 0; i < count; ++i) {
    CK_TOKEN_INFO info{};
    if (f->C_GetTokenInfo(slotList[i], &info) != CKR_OK || (info.flags & CKF_TOKEN_INITIALIZED)) continue;
    std::string padded = label;
    padded.resize(32, ' ');
    EXPECT_EQ(f->C_InitToken(slotList[i], reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>("87654321")), 8,
                             reinterpret_cast<CK_UTF8CHAR_PTR>(padded.data())),
              CKR_OK);
    EXPECT_EQ(f->C_GetTokenInfo(slotList[i], &info), CKR_OK);
    std::string serial(reinterpret_cast<const char*>(info.serialNumber), sizeof info.serialNumber);
    return serial.substr(0, serial.find_last_not_of(' ') + 1);
  }
  ADD_FAILURE() << "no free slot";
  return {};
}

TEST_F(AvtorTest, TheSelectionHasNoEditAndSeesTokensInsertedSince) {
  const std::string serialA = hsm.InitToken("avtor A");
  std::string title;
  bool editShown = true;
  std::vector<std::string> serials;
  EXPECT_FALSE(Select(
      [&](QWidget* w) {
        title = w->windowTitle().toStdString();
        editShown = !w->findChild<QPushButton*>(QStringLiteral("bEdit"))->isHidden();
        serials = Column(w, 2);
        ClickButton(w, "bCancel");
      },
      u"Choose"));
  EXPECT_EQ(title, "Choose Avtor Passive Token");
  EXPECT_FALSE(editShown);
  std::vector<std::string> toolSerials;
  for (const auto& t : hsm.ListTokens()) toolSerials.push_back(t.serial);
  EXPECT_EQ(serials, toolSerials);
  ASSERT_EQ(serials.size(), 2u);  // the token and SoftHSM2's free slot

  // A token made after the first selection, and the new free slot after it, are
  // offered by the next one.
  const std::string serialB = InitFreeSlot(Api(), "avtor B");
  EXPECT_TRUE(Select([&](QWidget* w) {
    serials = Column(w, 2);
    ChooseRow(w, serialB);
  }));
  EXPECT_EQ(serials.size(), 3u);
  AnsiString serial;
  Api().GetSerialNumber(serial);
  EXPECT_EQ(serial, serialB);
  WideString label;
  Api().GetTokenLabel(serialB, label);
  EXPECT_EQ(Narrow(label), "avtor B");
  Api().GetTokenLabel(serialA, label);  // read from its slot
  EXPECT_EQ(Narrow(label), "avtor A");

  // And one made while the dialog is open appears after Refresh.
  std::string serialC;
  std::vector<std::string> before, after;
  EXPECT_TRUE(Select([&](QWidget* w) {
    before = Column(w, 2);
    serialC = InitFreeSlot(Api(), "avtor C");
    WhenModalAppears([&](QWidget* again) {
      after = Column(again, 2);
      ChooseRow(again, serialC);
    });
    ClickButton(w, "biKeyRefresh");
  }));
  EXPECT_EQ(before.size(), 3u);
  EXPECT_EQ(after.size(), 4u);
  Api().GetSerialNumber(serial);
  EXPECT_EQ(serial, serialC);
  // Another process sees the same tokens (its slots may come in another order).
  toolSerials.clear();
  for (const auto& t : hsm.ListTokens()) toolSerials.push_back(t.serial);
  std::sort(after.begin(), after.end());
  std::sort(toolSerials.begin(), toolSerials.end());
  EXPECT_EQ(after, toolSerials);
}

TEST_F(AvtorTest, ChangeUserPinOneBoxPerFailureAndTheTokenAgrees) {
  const std::string serial = hsm.InitToken("pins", "87654321", "1234");
  ASSERT_TRUE(Select([&](QWidget* w) { ChooseRow(w, serial); }));
  {  // A wrong current PIN: one box.
    ScriptedMessageBoxes boxes;
    pswtest::ScriptedPrompts prompts;
    prompts.answers = {"9999", "5555"};
    ChangeUserPinDialog(nullptr, serial);
    EXPECT_EQ(boxes.OnlyText(), "The specified PIN is incorrect.");
  }
  EXPECT_TRUE(LogsIn("pins", "1234"));
  {  // The right one: no box; pkcs11-tool logs in with the new PIN only.
    ScriptedMessageBoxes boxes;
    pswtest::ScriptedPrompts prompts;
    prompts.answers = {"1234", "neu 5678"};
    ChangeUserPinDialog(nullptr, serial);
    EXPECT_EQ(boxes.Count(), 0u);
  }
  EXPECT_TRUE(LogsIn("pins", "neu 5678"));
  EXPECT_FALSE(LogsIn("pins", "1234"));
  {  // The token is gone: one box naming it, never a stale or "successful" text.
    pkcs11test::Run("softhsm2-util --delete-token --serial " + serial + " 2>&1");
    ScriptedMessageBoxes boxes;
    pswtest::ScriptedPrompts prompts;
    prompts.answers = {"neu 5678", "0000"};
    ChangeUserPinDialog(nullptr, serial);
    EXPECT_EQ(boxes.OnlyText().toStdString(), "The specified token could not be found\r\n\r\nS/N " + serial);
  }
}

TEST_F(AvtorTest, AMissingModuleIsReportedAtEverySelection) {
  testsupport::ScopedEnv missing("ORVISTO_LIB_CRYPTOKIDLL_DLL", (hsm.Dir() / "missing.so").c_str());
  ScriptedMessageBoxes boxes;
  EXPECT_FALSE(Api().SelectToken(nullptr, {}, {}));
  EXPECT_FALSE(Api().SelectToken(nullptr, {}, {}));
  EXPECT_FALSE(Api().InitLibrary());
  ASSERT_EQ(boxes.Count(), 2u);
  for (const auto& box : boxes.Shown()) EXPECT_EQ(Text(box), foundation::MsgTextA(198));
}

TEST_F(AvtorTest, NoIdsNoEditorAndTheOutputsAreCleared) {
  EXPECT_EQ(Api().GetTokenType(), kTokenTypeAvtor);
  EXPECT_EQ(Api().GetDisplayName(), "Avtor Passive Token");
  EXPECT_EQ(Api().GetLibraryName(), "cryptokidll.dll");
  EXPECT_EQ(Api().GetCapabilities(), 0x05);
  EXPECT_EQ(Api().ErrorDomain(), kErrorDomainPKCS11);
  EXPECT_TRUE(Api().GetFlagA());
  EXPECT_TRUE(Api().GetFlagB());
  EXPECT_FALSE(Api().IsDriverPresent());
  EXPECT_FALSE(Api().ResetSecurityState());

  foundation::TSecureBytes data(std::string_view("stale"));
  AnsiString serial = "stale";
  EXPECT_FALSE(Api().ReadId(nullptr, "id", data, serial));
  EXPECT_EQ(data.size(), 0u);
  EXPECT_EQ(serial, "");

  WideString name = u"stale", error = u"stale";
  bool ready = true, x = true, y = true, z = true;
  EXPECT_FALSE(Api().EnumerateIds(nullptr, nullptr, 0, "s", name, error, ready, x, y, z));
  EXPECT_TRUE(name.empty() && error.empty());
  EXPECT_FALSE(ready || x || y || z);

  // No editor: the object handed in is freed.
  bool destroyed = false;
  std::unique_ptr<QObject> object = std::make_unique<QObject>();
  QObject::connect(object.get(), &QObject::destroyed, [&] { destroyed = true; });
  EXPECT_FALSE(Api().OpenTokenEditor(nullptr, "s", object));
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(object, nullptr);

  // The ID operations answer false without touching a token.
  auto* ids = IdOperationsOf(&Api());
  ASSERT_NE(ids, nullptr);
  EXPECT_FALSE(ids->WriteId(nullptr, "id", "s", reinterpret_cast<const uint8_t*>("k"), 1, nullptr, 0));
  EXPECT_FALSE(ids->DeleteId(nullptr, tokens::TiKeyId{"id", 0, {}, {}}, "s", [](const foundation::TSecureBytes&) { return true; }));
}

TEST_F(AvtorFaults, AFailedStartIsTriedAgain) {
  hsm.InitToken("retry");
  hsm.Control("rv C_Initialize 6 0 1\n");  // CKR_FUNCTION_FAILED once
  ScriptedMessageBoxes boxes;
  EXPECT_FALSE(Api().SelectToken(nullptr, {}, {}));
  EXPECT_EQ(Text(boxes.Shown().at(0)), CkrTextA(CKR_FUNCTION_FAILED));
  EXPECT_TRUE(Select([](QWidget* w) { ChooseRow(w, {}); }));
  EXPECT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(hsm.CallCount("C_Initialize"), 2u);
}

TEST_F(AvtorFaults, AFailingSlotListEndsTheSelectionWithItsBox) {
  hsm.InitToken("slots");
  struct Case {
    const char* control;  // C_GetSlotList fails after this many calls went through
    bool refresh;
  } cases[] = {{"rv C_GetSlotList 30\n", false}, {"rv C_GetSlotList 30 2\n", true}};
  for (const Case& c : cases) {
    hsm.Control(c.control);
    ScriptedMessageBoxes boxes;
    bool shown = false;
    if (c.refresh) {
      WhenModalAppears([&](QWidget* w) {
        shown = true;
        ClickButton(w, "biKeyRefresh");
      });
    }
    EXPECT_FALSE(Api().SelectToken(nullptr, {}, {})) << c.control;
    EXPECT_EQ(shown, c.refresh);
    EXPECT_EQ(boxes.OnlyText().toStdString(), CkrTextA(CKR_DEVICE_ERROR)) << c.control;
    // The selection after it works: the list is read again.
    hsm.Control("");
    EXPECT_TRUE(Select([](QWidget* w) { ChooseRow(w, {}); }));
  }
}

TEST_F(AvtorFaults, TheSessionCacheServesTheTokenAndDropsWhatNoLongerServes) {
  const std::string serial = hsm.InitToken("cache");
  tarnell::TAvtorTokenAPI api;
  ASSERT_TRUE(api.InitLibrary());
  WhenModalAppears([&](QWidget* w) { ChooseRow(w, serial); });
  ASSERT_TRUE(api.SelectToken(nullptr, {}, {}));
  hsm.ClearLog();
  uint8_t out = 0;
  CK_RV rc = CKR_OK;
  const AnsiString wanted = serial;
  TSession* readOnly = api.OpenSession(&wanted, nullptr, kKindNoLogin, out, 0, 44, nullptr, rc);
  ASSERT_NE(readOnly, nullptr);
  EXPECT_FALSE(readOnly->OpenFlags() & CKF_RW_SESSION);
  // A read/write request replaces the read-only session.
  TSession* readWrite = api.OpenSession(&wanted, nullptr, kKindReadWrite | kKindNoLogin, out, 0, 44, nullptr, rc);
  ASSERT_NE(readWrite, nullptr);
  EXPECT_TRUE(readWrite->OpenFlags() & CKF_RW_SESSION);
  EXPECT_EQ(hsm.CallCount("C_OpenSession"), 2u);
  EXPECT_EQ(hsm.CallCount("C_CloseSession"), 1u);
  // The read/write session serves a read-only request for the same token too.
  EXPECT_EQ(api.OpenSession(&wanted, nullptr, kKindNoLogin, out, 0, 44, nullptr, rc), readWrite);
  EXPECT_EQ(out, kOutTokenFound);
  EXPECT_EQ(hsm.CallCount("C_OpenSession"), 2u);

  // The token is pulled out: the cached session is closed and the token not found.
  hsm.Control("token_gone_after 0\n");
  CK_ATTRIBUTE attr{CKA_LABEL, nullptr, 0};
  api.FunctionList()->C_GetAttributeValue(readWrite->Handle(), 1, &attr, 1);
  EXPECT_EQ(api.OpenSession(&wanted, nullptr, kKindNoLogin, out, 0, 44, nullptr, rc), nullptr);
  EXPECT_FALSE(out & kOutTokenFound);
  EXPECT_EQ(hsm.CallCount("C_CloseSession"), 2u);

  // The empty slot is not offered.
  std::vector<std::string> rows{"x"};
  WhenModalAppears([&](QWidget* w) {
    rows = Column(w, 2);
    ClickButton(w, "bCancel");
  });
  EXPECT_FALSE(api.SelectToken(nullptr, {}, {}));
  EXPECT_TRUE(rows.empty());
}

TEST_F(AvtorFaults, DestructionClosesTheSessionsThenFinalises) {
  const std::string serial = hsm.InitToken("end");
  {
    tarnell::TAvtorTokenAPI api;
    ASSERT_TRUE(api.InitLibrary());
    WhenModalAppears([&](QWidget* w) { ChooseRow(w, serial); });
    ASSERT_TRUE(api.SelectToken(nullptr, {}, {}));
    uint8_t out = 0;
    CK_RV rc = CKR_OK;
    const AnsiString wanted = serial;
    ASSERT_NE(api.OpenSession(&wanted, nullptr, kKindNoLogin, out, 0, 44, nullptr, rc), nullptr);
    hsm.ClearLog();
  }
  EXPECT_EQ(hsm.Calls(), (std::vector<std::string>{"C_CloseSession", "C_Finalize"}));
}

// The eToken and Avtor back-ends on one SoftHSM2 file: each has its own module
// instance, so neither's start or end touches the other.
TEST_F(AvtorTest, BothPkcs11KindsOnOneModuleKeepApart) {
  const std::string serial = hsm.InitToken("shared", "87654321", "1234");
  auto etoken = std::make_unique<TPKCS11TokenAPI>();
  auto avtor = std::make_unique<tarnell::TAvtorTokenAPI>();
  for (TAbstractTokenAPI* api : {static_cast<TAbstractTokenAPI*>(etoken.get()),
                                 static_cast<TAbstractTokenAPI*>(avtor.get())}) {
    WhenModalAppears([&](QWidget* w) { ChooseRow(w, serial); });
    ASSERT_TRUE(api->SelectToken(nullptr, {}, {})) << api->GetTokenType();
  }
  EXPECT_NE(etoken->FunctionList(), avtor->FunctionList());

  // A user session on one does not log the other in.
  uint8_t out = 0;
  CK_RV rc = CKR_OK;
  const AnsiString wanted = serial;
  TSession* a = avtor->OpenSession(&wanted, nullptr, kKindNoLogin, out, 0, 44, nullptr, rc);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->FunctionList()->C_Login(a->Handle(), CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>("1234")), 4),
            CKR_OK);
  TSession* e = etoken->OpenSession(&wanted, nullptr, kKindNoLogin, out, 0, 44, nullptr, rc);
  ASSERT_NE(e, nullptr);
  CK_SESSION_INFO info{};
  ASSERT_EQ(e->FunctionList()->C_GetSessionInfo(e->Handle(), &info), CKR_OK);
  EXPECT_EQ(info.state, CKS_RO_PUBLIC_SESSION);

  // The Avtor back-end goes (finalising its instance); the eToken one still works.
  avtor.reset();
  ASSERT_EQ(e->FunctionList()->C_Login(e->Handle(), CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>("1234")), 4),
            CKR_OK);
  WideString label;
  etoken->GetTokenLabel(serial, label);
  EXPECT_EQ(Narrow(label), "shared");
}

}  // namespace
