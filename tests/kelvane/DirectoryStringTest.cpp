// The ASN.1 strings of the IDs' texts: the type and bytes chosen for a description
// and the display text of every tag, checked against OpenSSL's own string choice and
// decoding. The test runs under the ANSI code page 1252.
#include "kelvane/DirectoryString.h"

#include "tests/support/TestSupport.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

using kelvane::DecodeDirectoryString;
using kelvane::EncodeDirectoryString;
using kelvane::IsValidStringContent;
using testsupport::ToHex;

std::string Utf8(const WideString& text) {
  return QString::fromStdU16String(text).toUtf8().toStdString();
}

struct EncodeCase {
  const char* what;
  WideString text;
  int tag;
  std::string bytes;
};

const EncodeCase kEncodeCases[] = {
    {"letters and a blank", u"Sales office", 19, "Sales office"},
    {"all punctuation of PrintableString", u"A-Z a-z 0-9 '()+,-./:=?", 19,
     "A-Z a-z 0-9 '()+,-./:=?"},
    {"ampersand", u"Sales & office", 22, "Sales & office"},
    {"backslash", u"C:\\Keys\\Sales", 22, "C:\\Keys\\Sales"},
    {"at sign", u"bob@example.com", 22, "bob@example.com"},
    {"underscore and percent", u"50% off_", 22, "50% off_"},
    {"DEL is still ASCII", u"\x7F", 22, "\x7F"},
    {"accented letter", u"M\u00FCller", 12, "M\xC3\xBCller"},
    {"euro sign (in the ANSI page, still UTF-8)", u"\u20AC 5", 12, "\xE2\x82\xAC 5"},
    {"Cyrillic", u"\u041E\u0442\u0434\u0435\u043B", 12, "\xD0\x9E\xD1\x82\xD0\xB4\xD0\xB5\xD0\xBB"},
    {"character beyond the BMP", u"\U0001F511", 12, "\xF0\x9F\x94\x91"},
    {"an IA5 character before the accented one", u"a&\u00E9", 12, "a&\xC3\xA9"},
    {"tab", u"a\tb", 12, "a\tb"},
    {"line break", u"line\r\n", 12, "line\r\n"},
    {"empty", u"", 19, ""},
};

TEST(EncodeDirectoryString, ChoosesTheNarrowestStringType) {
  for (const EncodeCase& c : kEncodeCases) {
    SCOPED_TRACE(c.what);
    int tag = -1;
    AnsiString bytes = "old";
    EncodeDirectoryString(c.text, tag, bytes);
    EXPECT_EQ(tag, c.tag);
    EXPECT_EQ(ToHex(bytes), ToHex(c.bytes));

    WideString back;
    DecodeDirectoryString(tag, bytes, back);
    EXPECT_EQ(back, c.text);
  }
}

// OpenSSL's choice among PrintableString, IA5String and UTF8String for a text.
struct OpenSslChoice {
  int tag = -1;
  std::string bytes;
};

OpenSslChoice OpenSslEncode(const WideString& text) {
  const std::string utf8 = Utf8(text);
  ASN1_STRING* out = nullptr;
  OpenSslChoice choice;
  choice.tag = ASN1_mbstring_copy(&out, reinterpret_cast<const unsigned char*>(utf8.data()),
                                  static_cast<int>(utf8.size()), MBSTRING_UTF8,
                                  B_ASN1_PRINTABLESTRING | B_ASN1_IA5STRING | B_ASN1_UTF8STRING);
  if (out != nullptr) {
    choice.bytes.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(out)),
                        static_cast<size_t>(ASN1_STRING_length(out)));
    ASN1_STRING_free(out);
  }
  return choice;
}

// OpenSSL chooses the same way, except for control characters, which it puts in an
// IA5String and which a description stores as UTF8String.
TEST(EncodeDirectoryString, AgreesWithOpenSsl) {
  auto check = [](const WideString& text) {
    int tag = -1;
    AnsiString bytes;
    EncodeDirectoryString(text, tag, bytes);
    const OpenSslChoice expected = OpenSslEncode(text);
    EXPECT_EQ(tag, expected.tag);
    EXPECT_EQ(ToHex(bytes), ToHex(expected.bytes));
  };
  for (const EncodeCase& c : kEncodeCases) {
    bool hasControl = false;
    for (char16_t ch : c.text) hasControl = hasControl || ch < 32;
    if (hasControl) continue;
    SCOPED_TRACE(c.what);
    check(c.text);
  }
  // Every character from the blank to U+07FF on its own and between letters.
  for (char16_t ch = 32; ch < 0x800; ++ch) {
    SCOPED_TRACE(static_cast<int>(ch));
    check(WideString(1, ch));
    check(u"Ab" + WideString(1, ch) + u"9z");
  }
}

struct DecodeCase {
  int tag;
  std::string bytes;
  WideString text;
};

TEST(DecodeDirectoryString, GivesTheDisplayTextOfEveryTag) {
  const DecodeCase cases[] = {
      {12, "M\xC3\xBCller \xF0\x9F\x94\x91", u"M\u00FCller \U0001F511"},
      {12, "a\xFF" "b", u"a\uFFFD" "b"},  // broken UTF-8 still gives a text
      {18, "0123 456", u"0123 456"},
      {19, "Sales office", u"Sales office"},
      {20, "T.61", u"T.61"},
      {22, "a@b\\c", u"a@b\\c"},
      {23, "250101120000Z", u"250101120000Z"},
      {24, "20250101120000Z", u"20250101120000Z"},
      {26, "Visible", u"Visible"},
      // 8-bit strings are read in the ANSI code page (1252 here), not as Latin-1.
      {19, "\x80\xE9", u"\u20AC\u00E9"},
      {22, "\x8A\x9F", u"\u0160\u0178"},
      {30, "\x00\x41\x00\x42"s, u"AB"},
      {30, "\x00\x41\x00\x42\x00"s, u"AB"},  // the odd last byte is dropped
      {30, "\x00"s, u""},
      {30, "", u""},
      {30, "\x04\x1F\x04\x40", u"\u041F\u0440"},
      {30, "\xD8\x3D\xDD\x11", u"\U0001F511"},
      {21, "abc", u"??? (VideotexString)"},
      {25, "abc", u"??? (GraphicString)"},
      {27, "abc", u"??? (GeneralString)"},
      {28, "\x00\x00\x00\x41"s, u"??? (UniversalString)"},
      {0, "", u"??? (Tag: 0)"},
      {4, "abc", u"??? (Tag: 4)"},
      {13, "abc", u"??? (Tag: 13)"},
      {29, "abc", u"??? (Tag: 29)"},
      {31, "abc", u"??? (Tag: 31)"},
      {-1, "", u"??? (Tag: -1)"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " bytes " << ToHex(c.bytes));
    WideString text = u"old";
    DecodeDirectoryString(c.tag, c.bytes, text);
    EXPECT_EQ(Utf8(text), Utf8(c.text));
  }
}

// OpenSSL's display text (as UTF-8) of the same strings, where both read them alike:
// BMPStrings without surrogates (OpenSSL reads them as UCS-2), well-formed UTF-8, and 8-bit strings of the
// characters that code page 1252 shares with Latin-1.
TEST(DecodeDirectoryString, AgreesWithOpenSsl) {
  const DecodeCase cases[] = {
      {30, "\x00\x41\x00\x42"s, {}},
      {30, "\x04\x1F\x04\x40\x00 \x00\xE9"s, {}},
      {30, "\x20\xAC\x30\x42\xFF\xFD"s, {}},
      {12, "M\xC3\xBCller \xF0\x9F\x94\x91", {}},
      {12, "", {}},
      {19, "Sales office", {}},
      {22, "a@b\\c~", {}},
      {20, "\xA0\xE9\xFC\xFF", {}},
      {26, "Visible", {}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " bytes " << ToHex(c.bytes));
    ASN1_STRING* string = ASN1_STRING_type_new(c.tag);
    ASSERT_NE(string, nullptr);
    ASSERT_EQ(ASN1_STRING_set(string, c.bytes.data(), static_cast<int>(c.bytes.size())), 1);
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, string);
    ASN1_STRING_free(string);
    ASSERT_GE(length, 0);
    const std::string expected(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);

    WideString text;
    DecodeDirectoryString(c.tag, c.bytes, text);
    EXPECT_EQ(ToHex(Utf8(text)), ToHex(expected));
  }
}

// Which bytes are valid content of a string type, against OpenSSL's own check when it
// copies a string into one type (it refuses characters the type lacks, malformed
// UTF-8 and odd byte counts): every byte alone as a NumericString, PrintableString
// and IA5String, UTF-8 well-formed and not, and the byte counts of BMPString and
// UniversalString.
TEST(IsValidStringContent, AgreesWithOpenSsl) {
  const auto openSslTakes = [](const std::string& bytes, int inform, unsigned long mask) {
    ASN1_STRING* out = nullptr;
    const int tag = ASN1_mbstring_copy(&out, reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()), inform, mask);
    ASN1_STRING_free(out);
    ERR_clear_error();
    return tag >= 0;
  };
  const std::pair<int, unsigned long> types[] = {
      {18, B_ASN1_NUMERICSTRING}, {19, B_ASN1_PRINTABLESTRING}, {22, B_ASN1_IA5STRING}};
  for (const auto& [tag, mask] : types) {
    for (int b = 0; b < 256; ++b) {
      const std::string bytes(1, static_cast<char>(b));
      EXPECT_EQ(IsValidStringContent(tag, bytes), openSslTakes(bytes, MBSTRING_ASC, mask))
          << "tag " << tag << " byte " << b;
    }
  }
  const std::string utf8[] = {
      "", "M\xC3\xBCller", "\xF0\x9F\x94\x91", "\xEF\xBF\xBD", "a\x00" "b"s,
      "caf\xE9",            // a byte of code page 1252
      "\xC0\xAF",           // overlong
      "\xE0\x80\xAF",       // overlong
      "\xED\xA0\x80",       // a surrogate
      "\xF4\x90\x80\x80",   // beyond U+10FFFF
      "\xE2\x82",           // cut short
      "\x80",               // a continuation byte alone
  };
  for (const std::string& bytes : utf8)
    EXPECT_EQ(IsValidStringContent(12, bytes), openSslTakes(bytes, MBSTRING_UTF8, B_ASN1_UTF8STRING))
        << ToHex(bytes);
  for (const std::string& bytes : {""s, "\x00"s, "\x00\x41"s, "\x00\x41\x00"s, "\x00\x00\x00\x41"s,
                                   "\x00\x00\x00\x41\x00\x00"s}) {
    EXPECT_EQ(IsValidStringContent(30, bytes), openSslTakes(bytes, MBSTRING_BMP, B_ASN1_BMPSTRING))
        << ToHex(bytes);
    EXPECT_EQ(IsValidStringContent(28, bytes), openSslTakes(bytes, MBSTRING_UNIV, B_ASN1_UNIVERSALSTRING))
        << ToHex(bytes);
  }
}

// VisibleString is the printing ASCII characters; the types without a character rule
// here (T.61, the times, the unsupported and unknown tags) are taken as they are.
TEST(IsValidStringContent, VisibleStringAndTheTypesTakenAsTheyAre) {
  const struct {
    int tag;
    std::string bytes;
    bool valid;
  } cases[] = {
      {26, " Visible~!", true}, {26, "a\x7F", false}, {26, "\x1F", false}, {26, "\xE9", false},
      {20, "caf\xE9\x01", true}, {23, "not a time", true}, {25, "\xFF", true}, {4, "\xFF", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsValidStringContent(c.tag, c.bytes), c.valid) << c.tag << " " << ToHex(c.bytes);
}

}  // namespace
