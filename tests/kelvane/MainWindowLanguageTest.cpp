// Kelvane's main window localises itself when it is created.
#include "foundation/Language.h"
#include "kelvane/Config.h"
#include "kelvane/IdStore.h"
#include "kelvane/KelvaneMain.h"
#include "tests/support/LngFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace lngfile;

TEST(TKelvaneForm, TakesItsCaptionFromTheLanguageFile) {
  testsupport::TempDir tmp;
  // Writes a language file with one block whose content gives the form named KelvaneForm the
  // caption "Kelvane (fr)" and no messages.
  testsupport::WriteFile(
      tmp / "kelvane.LNG",
      File({Block(0, Content({Form("KelvaneForm", "Kelvane (fr)", {})}, Messages({})))}));
  // The file must be loaded before the form is constructed, since the form takes its caption from
  // the language when it is created.
  ASSERT_TRUE(foundation::LoadLanguageFrom(tmp / "kelvane.LNG", foundation::plEnglish));
  kelvane::TConfig config;
  kelvane::TIdStore store(config);
  kelvane::TKelvaneForm form(store, nullptr);
  EXPECT_EQ(form.windowTitle(), "Kelvane (fr)");
  // Loads from an empty path at the end so that the file loaded above does not stay in effect for
  // later tests.
  foundation::LoadLanguageFrom("", foundation::plEnglish);
}

}  // namespace
