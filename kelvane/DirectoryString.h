// The ASN.1 strings of an encryption ID's texts: the description is stored as the
// narrowest of PrintableString, IA5String and UTF8String that holds it, and any
// string read back from the ID store or a token becomes display text.
#pragma once

#include "foundation/Types.h"

namespace kelvane {

// Universal tag numbers of the ASN.1 string types.
constexpr int kTagUtf8String = 12;
constexpr int kTagNumericString = 18;
constexpr int kTagPrintableString = 19;
constexpr int kTagTeletexString = 20;
constexpr int kTagVideotexString = 21;
constexpr int kTagIa5String = 22;
constexpr int kTagUtcTime = 23;
constexpr int kTagGeneralizedTime = 24;
constexpr int kTagGraphicString = 25;
constexpr int kTagVisibleString = 26;
constexpr int kTagGeneralString = 27;
constexpr int kTagUniversalString = 28;
constexpr int kTagBmpString = 30;

// The string type and content bytes for a description. A character below 32 or
// above 127 makes it a UTF8String (tag 12, the text as UTF-8); otherwise it is a
// PrintableString (19) when every character is one of A-Z a-z 0-9, the blank and
// ' ( ) + , - . / : = ?, else an IA5String (22); both with the characters' bytes
// in the ANSI code page (their ASCII bytes). An empty text is an empty
// PrintableString.
void EncodeDirectoryString(const WideString& text, int& tag, AnsiString& bytes);

// Whether bytes are valid content of an ASN.1 string of this tag: NumericString the
// digits and the blank, PrintableString the characters above, IA5String bytes below
// 128, VisibleString bytes 32 to 126, UTF8String well-formed UTF-8 (no overlong form,
// no surrogate), BMPString an even and UniversalString a multiple-of-four count of
// bytes. The other tags (TeletexString, VideotexString, GraphicString, GeneralString,
// the times) and unknown ones are taken as they are.
bool IsValidStringContent(int tag, const AnsiString& bytes);

// The display text of an ASN.1 string of any tag; never fails. UTF8String is read
// as UTF-8; NumericString, PrintableString, TeletexString, IA5String, UTCTime,
// GeneralizedTime and VisibleString as 8-bit text in the ANSI code page; BMPString
// as big-endian UTF-16 (an odd last byte is dropped). VideotexString,
// GraphicString, GeneralString and UniversalString give "??? (<type name>)", any
// other tag "??? (Tag: <tag>)".
void DecodeDirectoryString(int tag, const AnsiString& bytes, WideString& text);

}  // namespace kelvane
