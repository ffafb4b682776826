/*
 * Decodes and encodes the values of X.509 name attributes. All string types and
 * facsimileTelephoneNumber share one string reader and writer. An unknown type keeps its whole
 * value element as raw bytes. An address is a SEQUENCE of string lines, and a role is an optional
 * [0] authority followed by a [1] name.
 */
#include "pki/NameAttributes.h"

#include "pki/DerReader.h"
#include "pki/DerWriter.h"

namespace pki {
namespace {

// A string value into Text and Tag (Tag is set also when the element is refused).
bool ReadStringValue(const uint8_t* Data, int32_t Len, int32_t& Pos, AnsiString& Text, int32_t& Tag) {
  uint32_t tag = 0;
  const bool ok = DerReadAnyString(Data, Len, Pos, Text, tag);
  // Copied even when the read fails, so a caller sees the tag of a refused element.
  Tag = static_cast<int32_t>(tag);
  return ok;
}

TDerBlob WriteStringValue(const AnsiString& Text, int32_t Tag) {
  // Only the low 8 bits of Tag reach the writer as the identifier octet.
  return DerEncodeString(Text, static_cast<uint8_t>(Tag));
}

}  // namespace

bool TX509NameAttributeString::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return ReadStringValue(Data, Len, Pos, Text, Tag);
}

TDerBlob TX509NameAttributeString::Encode() const { return WriteStringValue(Text, Tag); }

bool Tna_Unknown::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Kept because DerReadElement moves Pos past the element; the tag is then peeked at the original
  // start.
  const int32_t start = Pos;
  TDerIdentifier id;
  if (!DerReadElement(Data, Len, Pos, Value) || !DerPeekIdentifier(Data, Len, start, id)) return false;
  Tag = static_cast<int32_t>(id.Tag);
  return true;
}

TDerBlob Tna_Unknown::GetOidDer() const {
  TDerBlob oid;
  DerEncodeOidArcs(Oid, oid);
  return oid;
}

bool Tna_X520AbstractAddress::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    // The end of the SEQUENCE is success; leaving the loop any other way means DerMoreElements
    // failed.
    if (!seq.More) return true;
    TAddressLine line;
    if (!ReadStringValue(Data, Len, Pos, line.Text, line.Tag)) return false;
    // A later bad line returns false, but the lines read before it stay in Lines.
    Lines.push_back(std::move(line));
  }
  return false;
}

TDerBlob Tna_X520AbstractAddress::Encode() const {
  TDerBlobList lines;
  lines.reserve(Lines.size());
  for (const TAddressLine& line : Lines) lines.push_back(WriteStringValue(line.Text, line.Tag));
  return DerEncodeSequenceOfBlobs(lines);
}

bool Tna_facsimileTelephoneNumber::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return ReadStringValue(Data, Len, Pos, Text, Tag);
}

TDerBlob Tna_facsimileTelephoneNumber::Encode() const { return WriteStringValue(Text, Tag); }

bool Tna_role::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerMoreElements(Data, Len, Pos, seq)) return false;
  // An empty SEQUENCE succeeds with neither an authority nor a name.
  if (!seq.More) return true;
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  if (id.Is(kDerClassContext, true, 0)) {
    TDerSequenceContext authority;
    if (!DerOpenContextAny(Data, Len, Pos, authority) ||
        !ReadGeneralNames(Data, Len, Pos, &authority, RoleAuthority) ||
        !DerContextExhausted(Data, Len, Pos, authority) || !DerMoreElements(Data, Len, Pos, seq))
      return false;
    // A SEQUENCE holding only the authority also succeeds, with RoleName left null.
    if (!seq.More) return true;
    if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  }
  if (!id.Is(kDerClassContext, true, 1)) {
    ParseFailed();
    return false;
  }
  TDerSequenceContext name;
  if (!DerOpenContextAny(Data, Len, Pos, name) || !DerNextElement(Data, Len, Pos, name)) return false;
  RoleName = ReadGeneralName(Data, Len, Pos);
  // Both the [1] and the outer SEQUENCE must be used up, so a trailing element fails the read.
  return RoleName != nullptr && DerContextExhausted(Data, Len, Pos, name) && DerContextExhausted(Data, Len, Pos, seq);
}

TDerBlob Tna_role::Encode() const {
  TDerBlob authority = RoleAuthority ? DerEncodeImplicit(0, RoleAuthority->Encode()) : TDerBlob();
  TDerBlob name = RoleName ? DerEncodeExplicit(1, EncodeGeneralName(*RoleName)) : TDerBlob();
  return DerEncodeSequence(std::move(authority), std::move(name));
}

WideString Tna_role::GetText() const {
  WideString text;
  // Puts ", " before every piece but the first: name "A" with authority names "B" and "C" gives
  // "A, B, C".
  const auto append = [&text](const TX509GeneralName& Name) {
    if (!text.empty()) text += u", ";
    text += Name.GetText();
  };
  if (RoleName) append(*RoleName);
  if (RoleAuthority)
    for (const auto& name : RoleAuthority->Names) append(*name);
  return text;
}

}  // namespace pki
