/*
 * Tests RunGuarded, which runs a callable for an owner widget and returns true only when the
 * callable returns normally. A thrown foundation::EAbort returns false and shows nothing. Any
 * other exception returns false and shows exactly one error box, captioned with the owner's title
 * and carrying the exception's text, or "Unknown error" when that exception carries no text.
 * ScriptedMessageBoxes records the boxes instead of showing them, within its own scope.
 */
#include "foundation/gui/HandleException.h"

#include "foundation/Utils.h"
#include "foundation/gui/QtText.h"
#include "tests/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using foundation::RunGuarded;
using testsupport::ScriptedMessageBoxes;

TEST(RunGuarded, ErrorsBecomeBoxesAndTheSilentAbortShowsNothing) {
  QWidget owner;
  owner.setWindowTitle(QStringLiteral("Owner"));
  {
    // The recorder lives only in this block, so the count covers just the success and abort runs.
    ScriptedMessageBoxes boxes;
    EXPECT_TRUE(RunGuarded(&owner, [] {}));
    // EAbort still makes the call return false, but it shows no box.
    EXPECT_FALSE(RunGuarded(&owner, [] { throw foundation::EAbort(); }));
    EXPECT_EQ(boxes.Count(), 0u);
  }
  struct Case {
    std::function<void()> raise;
    QString text;
  };
  // Wide and 8-bit TUnicodeException texts, a std::exception and a thrown int all become one box,
  // and the int's box gets the fixed text "Unknown error".
  const Case cases[] = {
      {[] { throw foundation::TUnicodeException(u"Please install the token drivers."); },
       QStringLiteral("Please install the token drivers.")},
      {[] { throw foundation::TUnicodeException(u"\u0422\u043e\u043a\u0435\u043d"); },
       QStringLiteral("\u0422\u043e\u043a\u0435\u043d")},  // beyond the ANSI code page
      {[] { throw foundation::TUnicodeException(AnsiString("8-bit text")); }, QStringLiteral("8-bit text")},
      {[] { throw std::runtime_error("runtime"); }, QStringLiteral("runtime")},
      {[] { throw 42; }, QStringLiteral("Unknown error")},
  };
  for (const Case& c : cases) {
    ScriptedMessageBoxes boxes;
    EXPECT_FALSE(RunGuarded(&owner, c.raise));
    // OnlyText is checked before the count, so a wrong text is reported even when the count is
    // also wrong.
    EXPECT_EQ(boxes.OnlyText(), c.text);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, u"Owner");
    // Only the icon bits of the style are compared, so other style flags do not affect the check.
    EXPECT_EQ(boxes.Shown()[0].style & foundation::MB_ICONMASK, foundation::MB_ICONERROR);
  }
}

}  // namespace
