// General names: the nine forms read from and written to DER, GeneralNames in its
// IMPLICIT and EXPLICIT tagging, and the texts of the forms.
#include "pki/GeneralName.h"

#include "pki/X509Name.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/pki/NameTestSupport.h"
#include "tests/pki/ObjectModelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace pki;
using dertest::Bytes;
using dertest::Hex;
using nametest::Describe;
using objtest::ParseFailedCounter;

// One row of the read table. Content and text are checked only when ok is true, and text is empty
// for the forms whose GetText gives nothing.
struct GeneralNameCase {
  const char* what;
  const char* hex;
  bool ok;
  const char* content;  // Describe of the name read
  const char* text;     // its GetText
};

// A general name that reads is written back byte for byte by EncodeGeneralName.
const GeneralNameCase kGeneralNameCases[] = {
    {"rfc822Name", "81 05 61 40 62 2E 63", true, "[1] a@b.c", "a@b.c"},
    {"dNSName", "82 0B 65 78 61 6D 70 6C 65 2E 63 6F 6D", true, "[2] example.com", "example.com"},
    {"uniformResourceIdentifier", "86 0B 68 74 74 70 73 3A 2F 2F 65 2F 78", true, "[6] https://e/x", "https://e/x"},
    {"iPAddress of 4 octets", "87 04 C0 A8 00 01", true, "[7] C0A80001", "192.168.0.1"},
    {"iPAddress of 16 octets", "87 10 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01", true,
     "[7] 20010DB8000000000000000000000001", ""},
    {"directoryName", "A4 0E 30 0C 31 0A 30 08 06 03 55 04 03 13 01 41", true,
     "[4] (Tna_commonName 19:41)", ""},
    {"otherName", "A0 13 06 0A 2B 06 01 04 01 82 37 14 02 03 A0 05 0C 03 75 40 65", true,
     "[0] 1.3.6.1.4.1.311.20.2.3 A0050C03754065", ""},
    {"registeredID", "88 03 2A 03 04", true, "[8] 1.2.3.4", ""},
    // Refused.
    {"x400Address", "A3 00", false, "", ""},
    {"ediPartyName", "A5 03 81 01 41", false, "", ""},
    {"context tag 9", "89 01 41", false, "", ""},
    {"universal class", "16 01 41", false, "", ""},
    {"directoryName holding no Name", "A4 00", false, "", ""},
    {"directoryName with an element after the Name", "A4 04 30 00 05 00", false, "", ""},
    {"otherName without a value", "A0 05 06 03 2A 03 04", false, "", ""},
    {"otherName whose value is not [0] EXPLICIT", "A0 08 06 03 2A 03 04 0C 01 41", false, "", ""},
    {"otherName with an element after the value", "A0 0B 06 03 2A 03 04 A0 02 05 00 05 00", false, "", ""},
    {"registeredID that is not an OID", "88 00", false, "", ""},
};

// Reads each row from position 0 and keeps a name only if all of its input was consumed. The
// name's description and text must match, and encoding it must give back the input bytes exactly.
TEST(GeneralName, Vectors) {
  for (const GeneralNameCase& c : kGeneralNameCases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    const auto len = static_cast<int32_t>(data.size());
    int32_t pos = 0;
    const std::unique_ptr<TX509GeneralName> name = ReadGeneralName(data.data(), len, pos);
    // ASSERT stops the whole test at the first row whose accept or refuse result differs, so later
    // rows are not run.
    ASSERT_EQ(name != nullptr, c.ok) << c.what;
    if (!name) continue;
    // The reader must stop at the end of the one element. A pos short of len would mean trailing
    // bytes were left unread.
    EXPECT_EQ(pos, len) << c.what;
    EXPECT_EQ(Describe(*name), c.content) << c.what;
    EXPECT_EQ(nametest::Utf8(name->GetText()), c.text) << c.what;
    // Both sides are compared as hex strings, so a failure prints the bytes that differ.
    EXPECT_EQ(Hex(EncodeGeneralName(*name)), Hex(data)) << c.what;
  }
}

TEST(GeneralName, GeneralNamesObject) {
  const struct {
    const char* what;
    const char* hex;
    bool ok;
    const char* content;
  } cases[] = {
      {"three names", "30 0C 82 01 61 87 04 0A 00 00 01 86 01 75", true, "[2] a, [7] 0A000001, [6] u"},
      {"empty list", "30 00", false, ""},  // null: nothing to hold
      {"a name that cannot be read fails the list", "30 07 82 01 61 A3 02 05 00", false, ""},
      {"a name of context tag 9 fails the list", "30 06 82 01 61 89 01 41", false, ""},
      {"not a SEQUENCE", "31 03 82 01 61", false, ""},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    int32_t pos = 0;
    // With a null context the outer SEQUENCE is read here as well. The whole list fails if any one
    // name in it is refused.
    const auto names = ReadGeneralNamesObject(data.data(), static_cast<int32_t>(data.size()), pos, nullptr);
    ASSERT_EQ(names != nullptr, c.ok) << c.what;
    if (!names) continue;
    EXPECT_EQ(Describe(*names), c.content) << c.what;
    EXPECT_EQ(Hex(names->Encode()), Hex(data)) << c.what;

    // Every accepted row is decoded a second time through the member Decode, which must describe
    // the same names.
    TX509GeneralNames decoded;
    pos = 0;
    ASSERT_TRUE(decoded.Decode(data.data(), static_cast<int32_t>(data.size()), pos)) << c.what;
    EXPECT_EQ(Describe(decoded), c.content) << c.what;
  }
  // A list without names (decoded from an empty SEQUENCE) writes the empty SEQUENCE.
  TX509GeneralNames none;
  const std::vector<uint8_t> empty = Bytes("30 00");
  int32_t pos = 0;
  // The empty SEQUENCE that ReadGeneralNamesObject refuses is accepted by Decode. The 2 is its
  // full length.
  ASSERT_TRUE(none.Decode(empty.data(), 2, pos));
  EXPECT_EQ(Hex(none.Encode()), "3000");
}

// Inside an element the caller has opened, the names stand directly in it (IMPLICIT)
// or inside a SEQUENCE that is its only element (EXPLICIT).
TEST(GeneralName, NamesInAContext) {
  // pos is where reading must stop. For IMPLICIT, opening A0 03 takes 2 bytes and the name takes
  // the 3 bytes after it, so pos ends at 5 and the trailing NULL is left unread. For indefinite
  // length, pos ends at 7, just past the two 00 end-of-contents octets.
  const struct {
    const char* what;
    const char* hex;
    bool ok;
    int32_t pos;
    const char* content;
  } cases[] = {
      {"IMPLICIT", "A0 03 86 01 41 05 00", true, 5, "[6] A"},
      {"EXPLICIT", "A0 05 30 03 86 01 41 05 00", true, 7, "[6] A"},
      {"IMPLICIT, two names", "A0 06 86 01 41 82 01 42", true, 8, "[6] A, [2] B"},
      {"EXPLICIT with an element after the SEQUENCE", "A0 07 30 03 86 01 41 05 00", false, 0, ""},
      // An empty context holds no names; the SEQUENCE after it is not its content.
      {"empty, before a SEQUENCE of names", "A0 00 30 03 86 01 41", true, 2, "<none>"},
      {"indefinite length", "A0 80 86 01 41 00 00 05 00", true, 7, "[6] A"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = Bytes(c.hex);
    const auto len = static_cast<int32_t>(data.size());
    int32_t pos = 0;
    TDerSequenceContext ctx;
    // Opens the A0 element as a caller would. pos moves past its header, and ctx records where its
    // content ends.
    ASSERT_TRUE(DerOpenContextAny(data.data(), len, pos, ctx)) << c.what;
    std::unique_ptr<TX509GeneralNames> names;
    ASSERT_EQ(ReadGeneralNames(data.data(), len, pos, &ctx, names), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(names, nullptr) << c.what;
      continue;
    }
    EXPECT_EQ(pos, c.pos) << c.what;
    EXPECT_EQ(names ? Describe(*names) : "<none>", c.content) << c.what;
  }
}

// The data holds three SEQUENCEs of one name each, read one per call with no context. Each
// successful call appends to the list already held instead of replacing it.
TEST(GeneralName, ReadGeneralNamesAppends) {
  const std::vector<uint8_t> data = Bytes("30 03 82 01 61 30 03 86 01 75 30 03 A3 01 00");
  const auto len = static_cast<int32_t>(data.size());
  int32_t pos = 0;
  std::unique_ptr<TX509GeneralNames> names;
  ASSERT_TRUE(ReadGeneralNames(data.data(), len, pos, nullptr, names));
  ASSERT_TRUE(ReadGeneralNames(data.data(), len, pos, nullptr, names));
  EXPECT_EQ(Describe(*names), "[2] a, [6] u");
  // A failing read leaves the list as it was.
  EXPECT_FALSE(ReadGeneralNames(data.data(), len, pos, nullptr, names));
  EXPECT_EQ(Describe(*names), "[2] a, [6] u");
}

TEST(GeneralName, FormsThatWriteNothing) {
  // The counter is checked after each write. Its count must rise by one for each form that cannot
  // be written.
  ParseFailedCounter failures;
  // The x400Address and ediPartyName forms each write only an empty primitive element with their
  // context tag, [3] or [5].
  EXPECT_EQ(Hex(EncodeGeneralName(TgnX400Address())), "8300");
  EXPECT_EQ(Hex(EncodeGeneralName(TgnEdiPartyName())), "8500");
  EXPECT_EQ(failures.Count(), 2);
  // The other form that writes an empty element, here [0], raising the count to 3.
  TgnOtherName other;  // no type-id: cannot be written
  EXPECT_EQ(Hex(EncodeGeneralName(other)), "8000");
  EXPECT_EQ(failures.Count(), 3);
}

// The otherName contents of type-id 1.3.6.1.4.1.19398.1.1.4.2 are built, never read.
TEST(GeneralName, OtherNameContents19398) {
  // Built by hand: an explicit [0] wrapping a UTF8String, universal tag 12, that holds the two
  // bytes AB.
  auto value = std::make_unique<T_1_3_6_1_4_1_19398_1_1_4_2>();
  value->ExplicitTag = 0;
  value->TagNumber = 12;
  value->Content = foundation::TSecureBytes("AB", 2);
  value->Text = u"AB";
  EXPECT_EQ(Hex(value->Encode()), "A0040C024142");
  // The index this type reports must be 295.
  EXPECT_EQ(value->OidIndex(), 295);

  TgnOtherName other;
  int32_t pos = 0;
  const std::vector<uint8_t> typeId = Bytes("06 0C 2B 06 01 04 01 81 97 46 01 01 04 02");
  // The type-id is read from its DER OID into the arcs that EncodeGeneralName writes.
  ASSERT_TRUE(DerReadOidArcs(typeId.data(), static_cast<int32_t>(typeId.size()), pos, other.TypeId));
  other.Value = std::move(value);
  // The A0 length 0x14 is 20 bytes: the 14-byte type-id plus the 6-byte value A0040C024142.
  EXPECT_EQ(Hex(EncodeGeneralName(other)), "A014060C2B0601040181974601010402A0040C024142");
  // The otherName's text is the Text of its value.
  EXPECT_EQ(other.GetText(), u"AB");

  T_1_3_6_1_4_1_19398_1_1_4_2 fresh;
  const std::vector<uint8_t> data = Bytes("A0 04 0C 02 41 42");
  pos = 0;
  // Decode refuses even the exact bytes that Encode wrote above.
  EXPECT_FALSE(fresh.Decode(data.data(), static_cast<int32_t>(data.size()), pos));

  // With Constructed set and the context class, tag 1 is written as A1. Its empty content gives
  // A100, which the explicit [2] wraps as A202.
  T_1_3_6_1_4_1_19398_1_1_4_2 constructed;
  constructed.ExplicitTag = 2;
  constructed.ClassBits = kDerClassContext;
  constructed.TagNumber = 1;
  constructed.Constructed = true;
  EXPECT_EQ(Hex(constructed.Encode()), "A202A100");
}

// An rfc822Name's bytes are shown in the system code page (here 1251).
TEST(GeneralName, TextInTheSystemCodePage) {
  // The name holds raw bytes, and GetText converts them through the system code page. The expected
  // UTF-16 text holds only where that code page is 1251.
  TgnRfc822Name name;
  name.Text = "\xC4\xE0@x";
  EXPECT_EQ(name.GetText(), u"\u0414\u0430@x");
}

}  // namespace
