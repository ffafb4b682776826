// Tarnell's type chooser and factory over its five kinds: which kinds count as
// installed under a table of library overrides, the order they are offered in, and
// the back-end each type id makes.
#include "foundation/Utils.h"
#include "tarnell/TarnellTokenTypes.h"
#include "tests/support/Crystal1Simulator.h"
#include "tests/support/IKeySimulator.h"
#include "tests/tokens/SoftHsm.h"
#include "tokens/TokenTypes.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tokens;

// Records what it is offered and answers the last entry (or cancels).
struct TRecordingChooser final : ITokenTypeChooser {
  // When set, Choose answers false even though kinds were offered, standing for a cancelled
  // dialog.
  bool cancel = false;
  // One entry per Choose call, with the display names in offered order; staying empty proves no
  // dialog was shown.
  std::vector<std::vector<std::string>> offered;
  std::vector<std::vector<int>> offeredIds;
  // Records before deciding, so a cancelled offer still leaves its entry; answering the last entry
  // makes the expected chosen id the one offered last.
  bool Choose(QWidget*, const TInstalledTokenTypes& types, int& typeId) override {
    offered.emplace_back();
    offeredIds.emplace_back();
    for (const auto& t : types) {
      offered.back().push_back(t.displayName);
      offeredIds.back().push_back(t.typeId);
    }
    if (cancel || types.empty()) return false;
    typeId = types.back().typeId;
    return true;
  }
  // Declared last, so it is built after the fields Choose fills and destroyed before them.
  ScopedTokenTypeChooser scope{*this};
};

// The override of each kind's library, at a working library or at a missing file.
class TInstalledKinds {
 public:
  // A kind listed in installed gets its working library, any other gets dir/missing.so, which is
  // never written; ids matching none of the five are ignored.
  TInstalledKinds(const testsupport::TempDir& dir, const std::vector<int>& installed) {
    auto file = [&](int id, const std::string& library) {
      return std::find(installed.begin(), installed.end(), id) != installed.end() ? library
                                                                                  : dir / "missing.so";
    };
    // Avtor and the PKCS11 kind share the SoftHSM module but not a variable, so either can be
    // installed alone.
    const struct {
      int id;
      const char* variable;
      std::string library;
    } kinds[] = {
        {kTokenTypeCrystal1B, "ORVISTO_LIB_EKEYCR1_DLL", testsupport::Crystal1BLibrary()},
        {kTokenTypeCrystal1D, "ORVISTO_LIB_EKEYC1D_DLL", testsupport::Crystal1DLibrary()},
        {kTokenTypeAvtor, "ORVISTO_LIB_CRYPTOKIDLL_DLL", pkcs11test::SoftHsmModule()},
        {kTokenTypePKCS11, "ORVISTO_LIB_ETPKCS11_DLL", pkcs11test::SoftHsmModule()},
        {kTokenTypeIKey1000, "ORVISTO_LIB_IKEYAPI_DLL", testsupport::IKeySimulatorLibrary()},
    };
    for (const auto& k : kinds)
      env_.push_back(std::make_unique<testsupport::ScopedEnv>(k.variable, file(k.id, k.library).c_str()));
  }

 private:
  std::vector<std::unique_ptr<testsupport::ScopedEnv>> env_;
};

// One installed kind is taken without a dialog; several are offered once, in a fixed order that is
// not the ascending order of their ids.
TEST(TarnellChooser, OffersTheInstalledKindsInTarnellsOrder) {
  const struct Case {
    std::vector<int> installed;
    int chosen;                          // -1: no type (the drivers message)
    std::vector<std::string> offered;    // empty: no dialog
  } cases[] = {
      {{}, -1, {}},
      {{5}, 5, {}},
      {{3}, 3, {}},
      {{8}, 8, {}},
      {{2, 7}, 2, {"Crystal-1B Token", "Aladdin eToken Pro"}},
      {{3, 8}, 3, {"Crystal-1D Token", "Rainbow iKey1000"}},
      {{2, 3, 5, 7, 8},
       3,
       {"Crystal-1B Token", "Crystal-1D Token", "Avtor Passive Token", "Aladdin eToken Pro", "Rainbow iKey1000"}},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.installed));
    TInstalledKinds kinds(dir, c.installed);
    TRecordingChooser chooser;
    int typeId = kTokenTypeNone;
    // Nothing installed: the call throws the drivers message and leaves typeId at kTokenTypeNone.
    if (c.chosen < 0) {
      try {
        tarnell::ChooseTokenType(nullptr, typeId);
        ADD_FAILURE() << "no exception";
      } catch (const foundation::TUnicodeException& e) {
        EXPECT_STREQ(e.what(), "Please install the token drivers.");
      }
      EXPECT_EQ(typeId, kTokenTypeNone);
    } else {
      tarnell::ChooseTokenType(nullptr, typeId);
      EXPECT_EQ(typeId, c.chosen);
    }
    if (c.offered.empty()) {
      EXPECT_TRUE(chooser.offered.empty());
    } else {
      // ASSERT, so offered[0] is never read when the chooser was not called.
      ASSERT_EQ(chooser.offered.size(), 1u);
      EXPECT_EQ(chooser.offered[0], c.offered);
    }
  }
}

// A cancel throws EAbort, leaves typeId at its old 42, and the offer lists 5 before 2.
TEST(TarnellChooser, CancellingTheChoiceIsASilentAbort) {
  testsupport::TempDir dir;
  TInstalledKinds kinds(dir, {2, 5});
  TRecordingChooser chooser;
  chooser.cancel = true;
  int typeId = 42;
  EXPECT_THROW(tarnell::ChooseTokenType(nullptr, typeId), foundation::EAbort);
  EXPECT_EQ(typeId, 42);
  ASSERT_EQ(chooser.offeredIds.size(), 1u);
  EXPECT_EQ(chooser.offeredIds[0], (std::vector<int>{5, 2}));
}

TEST(TarnellFactory, EachOfTheFiveIdsMakesItsBackEndAndNoOtherIdMakesOne) {
  testsupport::TempDir dir;
  TInstalledKinds kinds(dir, {});  // creating a back-end loads nothing yet
  // Each call replaces the current back-end, and the new one reports the id it was made for.
  for (int id : {kTokenTypeCrystal1B, kTokenTypeCrystal1D, kTokenTypeAvtor, kTokenTypePKCS11, kTokenTypeIKey1000}) {
    ASSERT_TRUE(tarnell::CreateTokenAPI(id)) << id;
    ASSERT_NE(CurrentTokenAPI(), nullptr);
    EXPECT_EQ(CurrentTokenAPI()->GetTokenType(), id);
  }
  for (int id : {-1, 0, 1, 4, 6, 9, 1000}) {
    // Each round starts with a live back-end, so the null below shows the failed call released it
    // rather than none existing.
    ASSERT_TRUE(tarnell::CreateTokenAPI(kTokenTypeAvtor));
    EXPECT_FALSE(tarnell::CreateTokenAPI(id)) << id;  // the current one is freed all the same
    EXPECT_EQ(CurrentTokenAPI(), nullptr) << id;
  }
}

}  // namespace
