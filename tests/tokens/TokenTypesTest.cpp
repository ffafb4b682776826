// The token types: the probe through the library overrides, the choice among the
// installed kinds (through the chooser seam) and the factory.
#include "TestBackends.h"

#include "foundation/Utils.h"
#include "foundation/gui/HandleException.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tokens/TokenTypes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::ScopedEnv;
using tokens::TInstalledTokenTypes;
using tokens::TTokenAPIFactoryEntry;
using tokenstest::NewTestTokenAPI;

// Both kinds are built with test back-ends; this table is passed to every ChooseTokenType call
// below.
constexpr TTokenAPIFactoryEntry kBothBuilt[] = {
    {tokens::kTokenTypePKCS11, &NewTestTokenAPI<tokens::kTokenTypePKCS11>},
    {tokens::kTokenTypeIKey1000, &NewTestTokenAPI<tokens::kTokenTypeIKey1000>},
};

// A chooser that records the rows it was given and answers as told.
class RecordingChooser final : public tokens::ITokenTypeChooser {
 public:
  explicit RecordingChooser(std::optional<int> answer) : answer_(answer) {}
  // Records every type it is offered, in order. It answers false (a cancel) when built without an
  // answer, and otherwise writes that answer into typeId.
  bool Choose(QWidget*, const TInstalledTokenTypes& types, int& typeId) override {
    ++calls;
    for (const auto& type : types) rows.emplace_back(type.displayName, type.typeId);
    if (!answer_) return false;
    typeId = *answer_;
    return true;
  }
  int calls = 0;
  std::vector<std::pair<std::string, int>> rows;

 private:
  std::optional<int> answer_;
  // Declared last, so it is constructed after answer_ and destroyed first. The chooser therefore
  // stops being in effect before the recorded fields go away.
  tokens::ScopedTokenTypeChooser scope_{*this};
};

// What an override names in a probe case.
enum class TFile { Unset, Missing, Text, Counter, SoftHsm };

// Owns a temporary directory holding a plain text file named like a library, and maps each TFile
// to the path an override should name.
class ProbeFiles {
 public:
  ProbeFiles() { testsupport::WriteFile(dir_ / "text.so", "plain text, not a library\n"); }
  std::string Path(TFile file) const {
    switch (file) {
      // An empty path stands for an override that is not set; the test passes nullptr for it.
      case TFile::Unset: return {};
      // This file is never created, so a load through it fails.
      case TFile::Missing: return dir_ / "missing.so";
      case TFile::Text: return dir_ / "text.so";
      case TFile::Counter: return ORVISTO_COUNTER_LIBRARY;
      case TFile::SoftHsm: return ORVISTO_SOFTHSM2_MODULE;
    }
    return {};
  }

 private:
  testsupport::TempDir dir_;
};

constexpr int kNoThrow = 0, kThrowsInstall = 1;

struct ProbeCase {
  const char* name;
  TFile pkcs11;
  TFile iKey;
  // kThrowsInstall cases expect TUnicodeException with that text, and typeId untouched.
  int throws;                 // kThrowsInstall: "Please install the token drivers."
  int chosen;                 // the type id set (when nothing throws)
  bool chooserShown;          // both installed: the chooser lists both in order
};

// A library counts as installed when it loads: the probe asks for no entry (the
// counter library has none of either kind's entries).
const ProbeCase kProbeCases[] = {
    {"none set", TFile::Unset, TFile::Unset, kThrowsInstall, 0, false},
    {"only PKCS#11", TFile::SoftHsm, TFile::Unset, kNoThrow, 2, false},
    {"only iKey", TFile::Unset, TFile::Counter, kNoThrow, 3, false},
    {"both", TFile::SoftHsm, TFile::Counter, kNoThrow, 3, true},
    {"both naming one file", TFile::Counter, TFile::Counter, kNoThrow, 3, true},
    {"missing file", TFile::Missing, TFile::Unset, kThrowsInstall, 0, false},
    {"not a library", TFile::Text, TFile::Unset, kThrowsInstall, 0, false},
    {"missing and not a library", TFile::Missing, TFile::Text, kThrowsInstall, 0, false},
    {"not a library beside a library", TFile::Text, TFile::Counter, kNoThrow, 3, false},
    {"library without the PKCS#11 entry", TFile::Counter, TFile::Missing, kNoThrow, 2, false},
};

// The chooser always answers 3. So cases with both kinds installed end with the iKey1000 id, while
// a single installed kind is taken directly without asking the chooser.
TEST(ChooseTokenType, ProbeThroughTheOverrides) {
  ProbeFiles files;
  for (const ProbeCase& c : kProbeCases) {
    SCOPED_TRACE(c.name);
    const std::string pkcs11 = files.Path(c.pkcs11), iKey = files.Path(c.iKey);
    ScopedEnv a("ORVISTO_LIB_ETPKCS11_DLL", c.pkcs11 == TFile::Unset ? nullptr : pkcs11.c_str());
    ScopedEnv b("ORVISTO_LIB_IKEYAPI_DLL", c.iKey == TFile::Unset ? nullptr : iKey.c_str());
    RecordingChooser chooser(3);
    // typeId starts at 42, so the install-error cases can show that a failed probe writes nothing.
    int typeId = 42;
    if (c.throws == kThrowsInstall) {
      try {
        tokens::ChooseTokenType(nullptr, typeId, kBothBuilt);
        ADD_FAILURE() << "no exception";
      } catch (const foundation::TUnicodeException& e) {
        // The exception must carry the same message as narrow and as wide text.
        EXPECT_STREQ(e.what(), "Please install the token drivers.");
        EXPECT_EQ(e.WideMessage(), u"Please install the token drivers.");
      }
      EXPECT_EQ(typeId, 42);
    } else {
      tokens::ChooseTokenType(nullptr, typeId, kBothBuilt);
      EXPECT_EQ(typeId, c.chosen);
    }
    if (c.chooserShown) {
      EXPECT_EQ(chooser.calls, 1);
      const std::vector<std::pair<std::string, int>> rows = {{"Aladdin eToken Pro", 2},
                                                             {"Rainbow iKey1000", 3}};
      EXPECT_EQ(chooser.rows, rows);
    } else {
      EXPECT_EQ(chooser.calls, 0);
    }
  }
}

TEST(ChooseTokenType, CancelledChooserIsASilentAbortAndKeepsTheId) {
  ScopedEnv a("ORVISTO_LIB_ETPKCS11_DLL", ORVISTO_COUNTER_LIBRARY);
  ScopedEnv b("ORVISTO_LIB_IKEYAPI_DLL", ORVISTO_COUNTER_LIBRARY);
  // With no answer the chooser cancels, which ChooseTokenType turns into EAbort; typeId keeps its
  // 7.
  RecordingChooser chooser(std::nullopt);
  int typeId = 7;
  EXPECT_THROW(tokens::ChooseTokenType(nullptr, typeId, kBothBuilt), foundation::EAbort);
  EXPECT_EQ(typeId, 7);
  EXPECT_EQ(chooser.calls, 1);
}

// As the Browse slot runs it: the missing drivers in an error box, the cancelled
// chooser without any.
TEST(ChooseTokenType, InTheCallersSlot) {
  ScopedEnv a("ORVISTO_LIB_ETPKCS11_DLL", nullptr);
  ScopedEnv b("ORVISTO_LIB_IKEYAPI_DLL", nullptr);
  int typeId = -1;
  {
    testsupport::ScriptedMessageBoxes boxes;
    // RunGuarded returns false when the action throws. The missing-drivers exception becomes one
    // message box with its text.
    EXPECT_FALSE(foundation::RunGuarded(nullptr, [&] { tokens::ChooseTokenType(nullptr, typeId, kBothBuilt); }));
    EXPECT_EQ(boxes.OnlyText(), "Please install the token drivers.");
  }
  // Newer ScopedEnv objects override a and b while these still live; they unwind in reverse order
  // at the end of the test.
  ScopedEnv a2("ORVISTO_LIB_ETPKCS11_DLL", ORVISTO_COUNTER_LIBRARY);
  ScopedEnv b2("ORVISTO_LIB_IKEYAPI_DLL", ORVISTO_COUNTER_LIBRARY);
  RecordingChooser chooser(std::nullopt);
  testsupport::ScriptedMessageBoxes boxes;
  // The EAbort from the cancelled chooser also makes RunGuarded return false, but shows no box and
  // leaves typeId at -1.
  EXPECT_FALSE(foundation::RunGuarded(nullptr, [&] { tokens::ChooseTokenType(nullptr, typeId, kBothBuilt); }));
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(typeId, -1);
}

// Beside the box, standard error says why each kind's library did not load.
TEST(ChooseTokenType, TheLoadersReasonsGoToStandardErrorBesideTheBox) {
  ProbeFiles files;
  const std::string text = files.Path(TFile::Text), missing = files.Path(TFile::Missing);
  ScopedEnv a("ORVISTO_LIB_ETPKCS11_DLL", text.c_str());
  ScopedEnv b("ORVISTO_LIB_IKEYAPI_DLL", missing.c_str());
  testsupport::ScriptedMessageBoxes boxes;
  int typeId = -1;
  // Standard error is captured around the call. Each kind logs its library name, the overridden
  // path and ": " before the loader's own reason.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(foundation::RunGuarded(nullptr, [&] { tokens::ChooseTokenType(nullptr, typeId, kBothBuilt); }));
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_EQ(boxes.OnlyText(), "Please install the token drivers.");
  EXPECT_NE(logged.find("Cannot load etpkcs11.dll: " + text + ": "), std::string::npos) << logged;
  EXPECT_NE(logged.find("Cannot load IKEYAPI.dll: " + missing + ": "), std::string::npos) << logged;
}

TEST(ChooseTokenType, KindsWithoutABackEndAreNotProbed) {
  ScopedEnv a("ORVISTO_LIB_ETPKCS11_DLL", ORVISTO_COUNTER_LIBRARY);
  ScopedEnv b("ORVISTO_LIB_IKEYAPI_DLL", ORVISTO_COUNTER_LIBRARY);
  RecordingChooser chooser(2);
  // A kind whose factory is nullptr is skipped even though its library loads. Only iKey1000
  // remains, so it is chosen directly (3) without the chooser.
  const TTokenAPIFactoryEntry onlyIKey[] = {
      {tokens::kTokenTypePKCS11, nullptr},
      {tokens::kTokenTypeIKey1000, &NewTestTokenAPI<tokens::kTokenTypeIKey1000>}};
  int typeId = -1;
  tokens::ChooseTokenType(nullptr, typeId, onlyIKey);
  EXPECT_EQ(typeId, 3);
  EXPECT_EQ(chooser.calls, 0);

  const TTokenAPIFactoryEntry noneBuilt[] = {{tokens::kTokenTypePKCS11, nullptr}};
  // With no built kind at all the probe finds nothing installed and throws the install error.
  EXPECT_THROW(tokens::ChooseTokenType(nullptr, typeId, noneBuilt), foundation::TUnicodeException);
}

TEST(AddInstalledTokenType, IdsWithoutALibraryAddNothing) {
  TInstalledTokenTypes list;
  // Unknown ids and ids without a library name add nothing.
  for (int id : {-1, 0, 1, 4, 6, 9, 100}) tokens::AddInstalledTokenType(list, id);
  EXPECT_TRUE(list.empty());
  // With its override naming a loadable library, the Avtor kind is added with its display name and
  // id 5.
  ScopedEnv avtor("ORVISTO_LIB_CRYPTOKIDLL_DLL", ORVISTO_COUNTER_LIBRARY);
  tokens::AddInstalledTokenType(list, tokens::kTokenTypeAvtor);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].displayName, "Avtor Passive Token");
  EXPECT_EQ(list[0].typeId, 5);
}

TEST(TokenTypeTable, NamesOfEveryId) {
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"", ""},
      {"etpkcs11.dll", "Aladdin eToken Pro"},
      {"IKEYAPI.dll", "Rainbow iKey1000"},
      {"", ""},
      {"cryptokidll.dll", "Avtor Passive Token"},
      {"", ""},
      {"EKeyCr1.dll", "Crystal-1B Token"},
      {"EKeyC1D.dll", "Crystal-1D Token"}};
  // The expected table is indexed by id - 1 across the whole id range. Ids with an empty entry
  // have neither a library nor a display name.
  for (int id = tokens::kFirstTokenType; id <= tokens::kLastTokenType; ++id) {
    EXPECT_EQ(tokens::TokenLibraryName(id), expected[id - 1].first) << id;
    EXPECT_EQ(tokens::TokenDisplayName(id), expected[id - 1].second) << id;
  }
  // Ids outside the range have no info entry and an empty library name.
  for (int id : {-1, 0, 9}) {
    EXPECT_EQ(tokens::TokenTypeInfo(id), nullptr);
    EXPECT_EQ(tokens::TokenLibraryName(id), "");
  }
}

// ---- Factory -------------------------------------------------------------------------

// The number of live back-ends when the last one was created.
int gLiveAtCreation = -1;

// Records how many test back-ends were alive when this factory ran, so a test can show the
// previous one was already freed.
std::unique_ptr<tokens::TAbstractTokenAPI> NewCheckedPKCS11() {
  gLiveAtCreation = tokenstest::gLiveBackends;
  return std::make_unique<tokenstest::TTestTokenAPI>(tokens::kTokenTypePKCS11);
}

class CreateTokenAPI : public ::testing::Test {
 protected:
  // Frees the current back-end and checks that none remain, so a back-end leaked by any test fails
  // that test.
  void TearDown() override {
    tokens::CreateTokenAPI(tokens::kTokenTypeNone);
    EXPECT_EQ(tokenstest::gLiveBackends, 0);
  }
};

TEST_F(CreateTokenAPI, EveryIdOfATable) {
  const TTokenAPIFactoryEntry kinds[] = {
      {tokens::kTokenTypePKCS11, &NewCheckedPKCS11},
      {tokens::kTokenTypeIKey1000, &NewTestTokenAPI<tokens::kTokenTypeIKey1000>},
      {tokens::kTokenTypeAvtor, nullptr},  // a kind not built
  };
  // Ids run from -2 to 9. Only the two kinds with a factory succeed; the unbuilt Avtor kind and
  // unknown ids return false with no current back-end.
  for (int id = -2; id <= 9; ++id) {
    SCOPED_TRACE(id);
    // Start from a live back-end: every call frees it, whatever comes next.
    ASSERT_TRUE(tokens::CreateTokenAPI(tokens::kTokenTypeIKey1000, kinds));
    const bool expected = id == tokens::kTokenTypePKCS11 || id == tokens::kTokenTypeIKey1000;
    EXPECT_EQ(tokens::CreateTokenAPI(id, kinds), expected);
    if (expected) {
      ASSERT_NE(tokens::CurrentTokenAPI(), nullptr);
      EXPECT_EQ(tokens::CurrentTokenAPI()->GetTokenType(), id);
    } else {
      EXPECT_EQ(tokens::CurrentTokenAPI(), nullptr);
    }
    EXPECT_EQ(tokenstest::gLiveBackends, expected ? 1 : 0);
  }
}

TEST_F(CreateTokenAPI, TheOldBackEndIsGoneBeforeTheNewOneIsMade) {
  const TTokenAPIFactoryEntry kinds[] = {{tokens::kTokenTypePKCS11, &NewCheckedPKCS11}};
  ASSERT_TRUE(tokens::CreateTokenAPI(tokens::kTokenTypePKCS11, kinds));
  ASSERT_EQ(gLiveAtCreation, 0);
  ASSERT_TRUE(tokens::CreateTokenAPI(tokens::kTokenTypePKCS11, kinds));
  // The second creation also saw 0 live back-ends, so CreateTokenAPI frees the current one before
  // calling the factory.
  EXPECT_EQ(gLiveAtCreation, 0);  // not 1: the first was freed before
  EXPECT_EQ(tokenstest::gLiveBackends, 1);
}

TEST_F(CreateTokenAPI, KelvanesKindsInProbeOrder) {
  // The default kinds list PKCS#11 first and iKey1000 second, the order in which they are probed.
  const auto kinds = tokens::KelvaneTokenKinds();
  ASSERT_EQ(kinds.size(), 2u);
  EXPECT_EQ(kinds[0].typeId, tokens::kTokenTypePKCS11);
  EXPECT_EQ(kinds[1].typeId, tokens::kTokenTypeIKey1000);
  for (int id = -1; id <= 9; ++id) {
    SCOPED_TRACE(id);
    bool built = false;
    // An id counts as built only when the list has it with a non-null factory. The one-argument
    // CreateTokenAPI must succeed for exactly those ids.
    for (const auto& kind : kinds) built |= kind.typeId == id && kind.create != nullptr;
    EXPECT_EQ(tokens::CreateTokenAPI(id), built);
    if (built) {
      EXPECT_EQ(tokens::CurrentTokenAPI()->GetTokenType(), id);
    } else {
      EXPECT_EQ(tokens::CurrentTokenAPI(), nullptr);
    }
  }
}

}  // namespace
