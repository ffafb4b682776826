// The PKCS#11 back-end in front of a misbehaving module: the pass-through test module
// forwards to SoftHSM2 and fails, lies about counts and lengths, loses the token or
// every session on request. Nothing may hang, read outside a buffer, lose or double
// an ID, or fail without saying why.
#include "tests/tokens/Pkcs11TestSupport.h"
#include "tokens/Crc16.h"

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace pkcs11test {
namespace {

using tokens::TPKCS11TokenAPI;

const std::string kKey = PrivateKeyInfo("\x01\x23\x45\x67\x89\xAB\xCD\xEF");

class Pkcs11FaultTest : public Pkcs11Test {
 protected:
  // A token with five IDs, written before any fault is set.
  std::string TokenWithIds(TSoftHsm& hsm, TPKCS11TokenAPI& api, int count = 5) {
    const std::string serial = hsm.InitToken("Faulty");
    chooser.serial = serial;
    prompts.answers.push_back("1234");
    for (int i = 0; i < count; ++i) EXPECT_TRUE(Write(api, serial, "ID " + std::to_string(i), kKey));
    return serial;
  }
};

TEST_F(Pkcs11FaultTest, LoadedAtTheFirstNeedAndFinalisedAtTheEnd) {
  TSoftHsm hsm(true);
  hsm.InitToken("Life");
  { TPKCS11TokenAPI unused; }
  EXPECT_TRUE(hsm.Calls().empty());  // never started: nothing loaded or called
  {
    TPKCS11TokenAPI api;
    ASSERT_TRUE(api.InitLibrary());
    EXPECT_EQ(hsm.Calls(), (std::vector<std::string>{"C_Initialize", "C_GetSlotList", "C_GetSlotList"}));
    EXPECT_TRUE(api.InitLibrary());  // started: nothing again
    EXPECT_EQ(hsm.Calls().size(), 3u);
  }
  EXPECT_EQ(hsm.Calls().back(), "C_Finalize");
  // A new object after the last one is gone loads and starts the module again.
  TPKCS11TokenAPI again;
  EXPECT_TRUE(again.InitLibrary());
}

// The back-ends of one kind share one loaded module, counted: it stays loaded while
// any of them lives, whichever was made or started first, and goes with the last. A
// module unloaded under a back-end would leave it calling into unmapped code.
TEST_F(Pkcs11FaultTest, TheModuleStaysLoadedWhileAnotherBackEndOfTheKindLives) {
  TSoftHsm hsm(true);
  const std::string serial = hsm.InitToken("Shared");
  auto idle = std::make_unique<TPKCS11TokenAPI>();  // made first, never started
  auto working = std::make_unique<TPKCS11TokenAPI>();
  std::unique_ptr<TPKCS11TokenAPI> next;
  ASSERT_TRUE(working->InitLibrary());
  const CK_FUNCTION_LIST_PTR module = working->FunctionList();
  const void* code = reinterpret_cast<const void*>(module->C_FindObjects);
  const auto mapped = [code] {
    Dl_info info{};
    return dladdr(code, &info) != 0;
  };
  // When the module went too early, the back-ends that still hold it are let go
  // without their destructors (which would call into unmapped code): the failure is
  // reported rather than crashing the run.
  const auto moduleKept = [&] {
    if (mapped()) return true;
    static_cast<void>(working.release());
    static_cast<void>(next.release());
    return false;
  };
  ASSERT_TRUE(mapped());
  prompts.answers = {"1234"};
  ASSERT_TRUE(Write(*working, serial, "Alice", kKey));

  idle.reset();
  ASSERT_TRUE(moduleKept()) << "the module went with a back-end that never used it";
  EXPECT_EQ(List(*working, serial).names, std::vector<std::string>{"Alice"});

  next = std::make_unique<TPKCS11TokenAPI>();  // made while the other works
  ASSERT_TRUE(moduleKept()) << "a new back-end of the kind replaced the module in use";
  EXPECT_EQ(List(*working, serial).names, std::vector<std::string>{"Alice"});

  // The working one goes (finalising the module); the next one starts on the same
  // loaded instance.
  working.reset();
  ASSERT_TRUE(moduleKept()) << "the module went while another back-end of the kind lives";
  ASSERT_TRUE(next->InitLibrary());
  EXPECT_EQ(next->FunctionList(), module);
  prompts.answers = {"1234"};
  EXPECT_EQ(List(*next, serial).names, std::vector<std::string>{"Alice"});
  EXPECT_EQ(boxes.Count(), 0u);

  next.reset();
  EXPECT_FALSE(mapped()) << "the last back-end of the kind did not unload the module";
}

TEST_F(Pkcs11FaultTest, SlotListThatChangesBetweenTheTwoCalls) {
  // delta < 0: the count call reports fewer slots than the list then has (the list
  // grew); delta > 0: it reports more than there are (the list shrank).
  for (int delta : {-1, -2, +3}) {
    SCOPED_TRACE(delta);
    TSoftHsm hsm(true);
    const std::string a = hsm.InitToken("Slot A");
    const std::string b = hsm.InitToken("Slot B");
    hsm.Control("slot_count_delta " + std::to_string(delta) + "\n");
    TPKCS11TokenAPI api;
    ASSERT_TRUE(api.InitLibrary());
    EXPECT_EQ(api.SlotIds().size(), 3u);  // the count the list itself came with
    for (CK_SLOT_ID id : api.SlotIds()) EXPECT_NE(id, 0xFFFFFFFFFFFFFFFFUL);
    for (const std::string& serial : {a, b}) {
      uint8_t out = 0;
      CK_RV rc = CKR_OK;
      EXPECT_NE(api.OpenSession(&serial, nullptr, tokens::kKindNoLogin, out, 0, 63, nullptr, rc), nullptr);
    }
  }
}

TEST_F(Pkcs11FaultTest, StartFailuresAreShownWithTheirText) {
  struct Case {
    const char* control;
    const char* text;
  };
  const Case cases[] = {
      {"rv C_Initialize 130\n", "PKCS#11 error 0x00000130"},
      {"rv C_Initialize 5\n", "Unrecoverable error has occurred."},
      {"rv C_GetSlotList 6 1\n", "The requested function could not be performed (function failed)."},
      {"rv C_GetSlotList 150 1 0\n", "The output of the function is too large to fit in the supplied buffer."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    TSoftHsm hsm(true);
    hsm.InitToken("Start");
    hsm.Control(c.control);
    testsupport::ScriptedMessageBoxes shown;
    TPKCS11TokenAPI api;
    foundation::TSecureBytes data;
    std::string serial;
    EXPECT_FALSE(api.ReadId(nullptr, "Alice", data, serial));
    ASSERT_EQ(shown.Count(), 1u);
    EXPECT_EQ(Text(shown.Shown()[0]), c.text);
    EXPECT_FALSE(api.IsDriverPresent());
  }
}

TEST_F(Pkcs11FaultTest, MissingLibraryIsReportedEveryTime) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv env("ORVISTO_LIB_ETPKCS11_DLL", (dir / "absent.so").c_str());
  const std::string text = "Token driver is not installed or PKCS#11 API library is missing.";
  TPKCS11TokenAPI first;
  foundation::TSecureBytes data;
  std::string serial;
  EXPECT_FALSE(first.ReadId(nullptr, "Alice", data, serial));
  EXPECT_FALSE(first.ReadId(nullptr, "Alice", data, serial));
  TPKCS11TokenAPI second;  // shares the loader that failed
  EXPECT_FALSE(second.ReadId(nullptr, "Alice", data, serial));
  EXPECT_EQ(second.LastErrorCode(), static_cast<int>(0x80000003U));
  ASSERT_EQ(boxes.Count(), 3u);
  for (const auto& box : boxes.Shown()) EXPECT_EQ(Text(box), text);
  // An ID operation says the same instead of "token not found".
  EXPECT_FALSE(Write(second, "1234", "Alice", kKey));
  ASSERT_EQ(boxes.Count(), 4u);
  EXPECT_EQ(Text(boxes.Shown()[3]), text);
}

TEST_F(Pkcs11FaultTest, SessionDroppedOnEveryCallEndsAfterOneReopen) {
  struct Case {
    const char* function;
    bool list, remove, read;  // which operations meet the call
  };
  const Case cases[] = {
      {"C_FindObjectsInit", true, true, true},
      {"C_FindObjects", true, true, true},
      {"C_GetAttributeValue", true, true, true},  // the deletion reads each value first
      {"C_DestroyObject", false, true, false},
  };
  const std::string cause = "The specified session handle was invalid at the time that the function was invoked.";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    TSoftHsm hsm(true);
    TPKCS11TokenAPI api;
    const std::string serial = TokenWithIds(hsm, api);
    testsupport::ScriptedMessageBoxes shown;
    hsm.Control(std::string("rv ") + c.function + " b3\n");
    hsm.ClearLog();
    prompts.answers = {"1234", "1234", "1234", "1234", "1234", "1234"};

    const TListing l = List(api, serial);
    EXPECT_EQ(l.ready, !c.list);
    if (c.list) {
      EXPECT_TRUE(l.names.empty());
      EXPECT_EQ(foundation::WideToAnsi(l.errorText), cause);  // the hint says why
    }
    EXPECT_EQ(Delete(api, serial, "ID 1", {kKey}), !c.remove);
    foundation::TSecureBytes data;
    std::string from;
    EXPECT_EQ(api.ReadId(nullptr, "ID 2", data, from), !c.read);
    // Each operation opens at most two sessions: its first and one after the drop.
    EXPECT_LE(hsm.CallCount("C_OpenSession"), 6u);
    // Each failure is reported once, with its cause.
    for (const auto& box : shown.Shown()) EXPECT_NE(Text(box).find(cause), std::string::npos) << Text(box);
    const size_t boxesExpected = (c.list && std::string(c.function) != "C_GetAttributeValue") + c.remove + c.read;
    EXPECT_EQ(shown.Count(), boxesExpected);

    // Nothing else was lost: without the fault the rest are there.
    hsm.Control("");
    EXPECT_EQ(List(api, serial).names.size(), c.remove ? 5u : 4u);
  }
}

TEST_F(Pkcs11FaultTest, WriteOnADroppedSessionIsNotDoubled) {
  TSoftHsm hsm(true);
  TPKCS11TokenAPI api;
  const std::string serial = TokenWithIds(hsm, api, 1);
  hsm.Control("rv C_CreateObject b3 0 1\n");  // the cached session is gone once
  EXPECT_FALSE(Write(api, serial, "Alice", kKey));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Text(boxes.Shown()[0]),
            "The specified session handle was invalid at the time that the function was invoked.");
  // The next write opens a new session and writes the ID once.
  prompts.answers = {"1234"};
  EXPECT_TRUE(Write(api, serial, "Alice", kKey));
  hsm.Control("");
  const TListing l = List(api, serial);
  EXPECT_EQ(l.keys.at("Alice").size(), 1u);
  EXPECT_EQ(l.names.size(), 2u);
}

// Copy ID to Token over a half-written object of its label, with the clean-up failing:
// a session dropped once is opened again and the write goes on; a second drop, or any
// other failing search or destruction, is shown with the failing call's text and
// nothing is created, the half-written object staying. A value that cannot be read is
// never destroyed: the ID is written beside it.
TEST_F(Pkcs11FaultTest, WriteOverAHalfWrittenObjectWhoseCleanUpFails) {
  const std::string invalid = "The specified session handle was invalid at the time that the function was invoked.";
  struct Case {
    const char* control;
    bool written;
    std::string box;  // "" for none
    size_t objects;   // objects of the label afterwards
  };
  const Case cases[] = {
      {"rv C_FindObjectsInit b3 0 1\n", true, "", 1},
      {"rv C_GetAttributeValue b3 0 1\n", true, "", 1},
      {"rv C_DestroyObject b3 0 1\n", true, "", 1},
      {"rv C_GetAttributeValue 11\n", true, "", 2},
      {"rv C_FindObjectsInit b3\n", false, invalid, 1},
      {"rv C_DestroyObject b3\n", false, invalid, 1},
      {"rv C_FindObjects 6\n", false, "The requested function could not be performed (function failed).", 1},
      {"rv C_DestroyObject 5\n", false, "Unrecoverable error has occurred.", 1},
  };
  const std::string label = tokens::MakeTokenObjectLabel("Alice");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    TSoftHsm hsm(true);
    TPKCS11TokenAPI api;
    const std::string serial = TokenWithIds(hsm, api, 1);
    ASSERT_TRUE(Write(api, serial, "Alice", kKey.substr(0, kKey.size() - 1)));
    hsm.Control(c.control);
    hsm.ClearLog();
    prompts.answers = {"1234", "1234"};
    testsupport::ScriptedMessageBoxes shown;
    EXPECT_EQ(Write(api, serial, "Alice", kKey), c.written);
    if (c.box.empty()) {
      EXPECT_EQ(shown.Count(), 0u);
    } else {
      EXPECT_EQ(shown.OnlyText().toStdString(), c.box);
    }
    EXPECT_LE(hsm.CallCount("C_OpenSession"), 1u) << "more than one new session";
    EXPECT_EQ(hsm.CallCount("C_CreateObject"), c.written ? 1u : 0u);

    hsm.Control("");
    EXPECT_EQ(ObjectsLabelled(hsm, label), c.objects);
    TListing l = List(api, serial);
    EXPECT_EQ(l.keys["ID 0"], std::vector<std::string>{kKey});
    EXPECT_EQ(l.keys["Alice"], c.written ? std::vector<std::string>{kKey} : std::vector<std::string>{});
  }
}

TEST_F(Pkcs11FaultTest, TokenRemovedMidListing) {
  TSoftHsm hsm(true);
  TPKCS11TokenAPI api;
  const std::string serial = TokenWithIds(hsm, api);
  hsm.Control("token_gone_after 3\n");
  const TListing l = List(api, serial);
  EXPECT_FALSE(l.result);
  EXPECT_FALSE(l.ready);
  EXPECT_TRUE(l.names.empty());  // no half listing is handed out
  // The token stays away: the next listing finds none and says so.
  const TListing again = List(api, serial);
  EXPECT_FALSE(again.ready);
  EXPECT_EQ(boxes.Count(), 0u);
  hsm.Control("");
  EXPECT_EQ(List(api, serial).names.size(), 5u);
}

TEST_F(Pkcs11FaultTest, FailedFindIsAlwaysFinalised) {
  TSoftHsm hsm(true);
  TPKCS11TokenAPI api;
  const std::string serial = TokenWithIds(hsm, api);
  hsm.Control("rv C_FindObjects 6 0 1\n");  // the first search fails once
  hsm.ClearLog();
  const TListing l = List(api, serial);
  EXPECT_FALSE(l.result);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Text(boxes.Shown()[0]), "The requested function could not be performed (function failed).");
  const std::vector<std::string> calls = hsm.Calls();
  const auto find = std::find(calls.begin(), calls.end(), "C_FindObjects");
  ASSERT_NE(find, calls.end());
  EXPECT_NE(std::find(find, calls.end(), "C_FindObjectsFinal"), calls.end());
  // The cached session is not left in the middle of a search.
  const TListing again = List(api, serial);
  EXPECT_TRUE(again.ready);
  EXPECT_EQ(again.names.size(), 5u);
  EXPECT_TRUE(Delete(api, serial, "ID 0", {kKey}));
  EXPECT_EQ(List(api, serial).names.size(), 4u);
  EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(Pkcs11FaultTest, SearchesBeyondOneBatchAreReadWhole) {
  TSoftHsm hsm(true);
  TPKCS11TokenAPI api;
  const std::string serial = TokenWithIds(hsm, api, 0);
  for (int i = 0; i < 140; ++i) ASSERT_TRUE(Write(api, serial, i < 20 ? "Same" : "ID " + std::to_string(i), kKey));
  hsm.ClearLog();
  const TListing l = List(api, serial);
  EXPECT_EQ(l.names.size(), 140u);
  EXPECT_EQ(hsm.CallCount("C_FindObjects"), 3u);  // 128, 12, none
  EXPECT_TRUE(Delete(api, serial, "Same", {kKey}));
  EXPECT_EQ(List(api, serial).names.size(), 120u);
}

TEST_F(Pkcs11FaultTest, CountsAndLengthsBeyondTheBuffersAreNotBelieved) {
  struct Case {
    const char* control;
    bool result;
    size_t listed;
    const char* box;  // the box of the listing, or nullptr for none
  };
  const Case cases[] = {
      // A handle count beyond the array: the search fails.
      {"find_count_extra 1000\n", false, 0, "Unrecoverable error has occurred."},
      // A label longer than its buffer: those objects are skipped.
      {"attr_len 3 5000\n", true, 0, nullptr},
      {"attr_len 3 18446744073709551615\n", true, 0, nullptr},
      // A value longer than its buffer: those objects are skipped.
      {"attr_len 11 1001\n", true, 0, nullptr},
      {"attr_len 11 18446744073709551615\n", true, 0, nullptr},
      // One value that cannot be read (the second object's, sensitive): the others
      // are listed.
      {"rv C_GetAttributeValue 11 3 1\n", true, 4, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    TSoftHsm hsm(true);
    TPKCS11TokenAPI api;
    const std::string serial = TokenWithIds(hsm, api);
    testsupport::ScriptedMessageBoxes shown;
    hsm.Control(c.control);
    const TListing l = List(api, serial);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.ready, c.result);
    EXPECT_EQ(l.names.size(), c.listed);
    if (c.box) {
      ASSERT_EQ(shown.Count(), 1u);
      EXPECT_EQ(Text(shown.Shown()[0]), c.box);
    } else {
      EXPECT_EQ(shown.Count(), 0u);
    }
  }
}

TEST_F(Pkcs11FaultTest, ReadIdOfAnOversizedValue) {
  TSoftHsm hsm(true);
  TPKCS11TokenAPI api;
  const std::string serial = TokenWithIds(hsm, api);
  hsm.Control("attr_len 11 1001\n");
  foundation::TSecureBytes data;
  std::string from;
  EXPECT_FALSE(api.ReadId(nullptr, "ID 2", data, from));
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(from.empty());
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Text(boxes.Shown()[0]),
            "Cannot read Vesperon ID for \"ID 2\" from the token.\r\n\r\n"
            "The output of the function is too large to fit in the supplied buffer.");
  hsm.Control("");
  EXPECT_TRUE(api.ReadId(nullptr, "ID 2", data, from));
  EXPECT_EQ(std::string(data.view()), kKey);
}

TEST_F(Pkcs11FaultTest, WrongOrLockedPinIsShown) {
  struct Case {
    const char* control;
    const char* text;
  };
  const Case cases[] = {
      {"rv C_Login a0\n", "The specified PIN is incorrect."},
      {"rv C_Login a4\n", "The specified PIN is \"locked\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    TSoftHsm hsm(true);
    const std::string serial = hsm.InitToken("Locked");
    hsm.Control(c.control);
    testsupport::ScriptedMessageBoxes shown;
    TPKCS11TokenAPI api;
    prompts.answers = {"1234", "1234"};
    EXPECT_FALSE(Write(api, serial, "Alice", kKey));
    EXPECT_FALSE(Delete(api, serial, "Alice", {kKey}));
    ASSERT_EQ(shown.Count(), 2u);
    for (const auto& box : shown.Shown()) EXPECT_EQ(Text(box).rfind(c.text, 0), 0u) << Text(box);
  }
}

TEST_F(Pkcs11FaultTest, ReadIdAsksAgainAfterAWrongPin) {
  TSoftHsm hsm(true);
  TPKCS11TokenAPI api;
  const std::string serial = hsm.InitToken("Retry");
  chooser.serial = serial;
  {
    TPKCS11TokenAPI writer;
    prompts.answers = {"1234"};
    ASSERT_TRUE(Write(writer, serial, "Alice", kKey));
  }
  prompts.answers = {"0000", "1234"};
  foundation::TSecureBytes data;
  std::string from;
  ASSERT_TRUE(api.ReadId(nullptr, "Alice", data, from));
  EXPECT_EQ(std::string(data.view()), kKey);
  EXPECT_EQ(from, serial);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Text(boxes.Shown()[0]),
            "Cannot read Vesperon ID for \"Alice\" from the token.\r\n\r\nThe specified PIN is incorrect.");
  // The token is chosen before each PIN prompt.
  ASSERT_EQ(chooser.prompts.size(), 2u);
  EXPECT_EQ(chooser.prompts[0], "Please insert a token containing Vesperon ID for \"Alice\".");
  ASSERT_EQ(prompts.entered.size(), 3u);
  EXPECT_EQ(prompts.entered[2].caption, u"Vesperon Startup");
  EXPECT_EQ(prompts.entered[2].helpContext, 15001);

  // A missing ID, no token named: the Retry/Cancel box, with the product name as
  // caption.
  boxes.QueueAnswer(foundation::IDCANCEL);
  from.clear();
  EXPECT_FALSE(api.ReadId(nullptr, "Nobody", data, from));
  ASSERT_EQ(boxes.Count(), 2u);
  const foundation::TMsgBoxRequest box = boxes.Shown()[1];
  EXPECT_EQ(Text(box), "Please insert a token containing Vesperon ID for \"Nobody\".");
  EXPECT_EQ(box.style & ~(foundation::MB_TASKMODAL | foundation::MB_SETFOREGROUND | foundation::MB_TOPMOST), 0x4015u);
  EXPECT_EQ(box.caption, u"Kelvane");
  EXPECT_EQ(box.helpContext, 15001);

  // A missing ID on the token named, which is there: one error box says so, no Retry.
  tokens::TiKeyId nobody;
  nobody.Name = "Nobody";
  from = serial;
  EXPECT_EQ(api.ReadListedId(nullptr, nobody, data, from), tokens::TListedIdRead::Gone);
  ASSERT_EQ(boxes.Count(), 3u);
  const foundation::TMsgBoxRequest gone = boxes.Shown()[2];
  EXPECT_EQ(Text(gone), "The ID \"Nobody\" is no longer on the token \"Retry\" (serial number " + serial +
                            "), or it is not whole there: it was deleted or cut short since the token was read.");
  EXPECT_EQ(gone.style & (foundation::MB_TYPEMASK | foundation::MB_ICONMASK), foundation::MB_OK | foundation::MB_ICONERROR);
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(from.empty());
}

// No token present: ReadId asks to insert one; Retry after the token is back goes on.
TEST_F(Pkcs11FaultTest, ReadIdWaitsForATokenToBeInserted) {
  TSoftHsm hsm(true);
  const std::string serial = hsm.InitToken("Inserted");
  chooser.serial = serial;
  {
    TPKCS11TokenAPI writer;
    prompts.answers = {"1234"};
    ASSERT_TRUE(Write(writer, serial, "Alice", kKey));
  }
  hsm.Control("token_absent\n");
  struct InsertOnRetry final : foundation::IMessageBoxPresenter {
    TSoftHsm& hsm;
    std::vector<std::string> texts;
    explicit InsertOnRetry(TSoftHsm& h) : hsm(h) {}
    int Show(const foundation::TMsgBoxRequest& request) override {
      texts.push_back(foundation::WideToAnsi(request.text));
      hsm.Control("");  // the user puts the token in and clicks Retry
      return foundation::IDRETRY;
    }
  } insert(hsm);
  foundation::ScopedMessageBoxPresenter scope(insert);
  TPKCS11TokenAPI api;
  prompts.answers = {"1234"};
  foundation::TSecureBytes data;
  std::string from;
  ASSERT_TRUE(api.ReadId(nullptr, "Alice", data, from));
  EXPECT_EQ(std::string(data.view()), kKey);
  EXPECT_EQ(insert.texts, std::vector<std::string>{"Please insert a token containing Vesperon ID for \"Alice\"."});
  EXPECT_EQ(chooser.prompts.size(), 1u);  // asked which token only once one was there
}

// The login finds no user PIN on a token that says it is not initialised; the user
// agrees to initialise it, and the session on the initialised token is logged in with
// the user PIN chosen on the way (an ID operation on it needs that login).
TEST_F(Pkcs11FaultTest, TheSessionAfterInitialisingIsLoggedInWithTheNewUserPin) {
  TSoftHsm hsm(true);
  const std::string serial = hsm.InitToken("Again");
  TPKCS11TokenAPI api;
  ASSERT_TRUE(api.InitLibrary());
  hsm.Control("token_flags_clear 400\nrv C_Login 102 0 1\n");
  boxes.QueueAnswer(foundation::IDYES);
  prompts.answers = {"1234", "87654321", "5678", "Again"};
  uint8_t out = 0;
  CK_RV rc = CKR_OK;
  tokens::TSession* session =
      api.OpenSession(&serial, nullptr, tokens::kKindReadWrite | tokens::kKindInitAllowed, out, 0, 63, nullptr, rc);
  ASSERT_NE(session, nullptr) << std::hex << rc;
  EXPECT_EQ(rc, CKR_OK);
  EXPECT_TRUE(prompts.answers.empty());
  CK_SESSION_INFO info{};
  ASSERT_EQ(api.FunctionList()->C_GetSessionInfo(session->Handle(), &info), CKR_OK);
  EXPECT_EQ(info.state, static_cast<CK_STATE>(CKS_RW_USER_FUNCTIONS));
  int status = 0;
  const std::string listed = hsm.Tool("--login --pin 5678 --list-objects --token-label Again", &status);
  EXPECT_EQ(status, 0) << listed;
}

// The login finds no user PIN on a token that says it is not initialised; the user
// agrees to initialise it, and the session on the initialised token then fails to
// open: the failure is reported like every other, not dropped without a word.
TEST_F(Pkcs11FaultTest, FailedSessionAfterInitialisingIsReported) {
  TSoftHsm hsm(true);
  const std::string serial = hsm.InitToken("Again");
  TPKCS11TokenAPI api;
  ASSERT_TRUE(api.InitLibrary());
  // The first session and the initialisation's own session open; every later one fails.
  hsm.Control("token_flags_clear 400\nrv C_Login 102 0 1\nrv C_OpenSession 6 2\n");
  boxes.QueueAnswer(foundation::IDYES);
  prompts.answers = {"1234", "87654321", "5678", "Again"};
  uint8_t out = 0;
  CK_RV rc = CKR_OK;
  EXPECT_EQ(api.OpenSession(&serial, nullptr, tokens::kKindReadWrite | tokens::kKindInitAllowed, out, 0, 63,
                            nullptr, rc),
            nullptr);
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(Text(boxes.Shown()[0]), foundation::MsgTextA(184));
  EXPECT_EQ(rc, CKR_FUNCTION_FAILED);
  EXPECT_EQ(out, tokens::kOutTokenFound | tokens::kOutCallFailed);
  EXPECT_EQ(hsm.CallCount("C_OpenSession"), 3u);
  EXPECT_EQ(hsm.CallCount("C_CloseSession"), 2u);  // the first session and the initialisation's
}

}  // namespace
}  // namespace pkcs11test
