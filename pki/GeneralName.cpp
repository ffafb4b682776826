/*
 * Decodes and encodes the GeneralName forms and GeneralNames lists. ReadGeneralName peeks the
 * context tag and creates the form's class from GeneralNameClassOfTag. It then lets that form's
 * Decode read the whole tagged element. The list readers gather names into a local list and move
 * them into the caller's object only after the whole list has read, so a failure leaves that
 * object unchanged. On output each form writes its universal encoding, and EncodeGeneralName swaps
 * the identifier for the context tag. The helpers here call ParseFailed for a wrong class or tag
 * before they answer False or null.
 */
#include "pki/GeneralName.h"

#include "foundation/Utils.h"
#include "pki/DerWriter.h"
#include "pki/OidTable.h"
#include "pki/X509Name.h"

#include <string>

namespace pki {
namespace {

// Opens the constructed context element of the form's own tag.
bool OpenChoice(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t ChoiceTag, TDerSequenceContext& Ctx) {
  uint32_t tag = 0;
  // DerOpenContextTag moves Pos inside the constructed element and reports its tag number. A
  // context element of any other tag is refused, so a form never reads the body of a different
  // form.
  if (!DerOpenContextTag(Data, Len, Pos, tag, Ctx)) return false;
  if (tag == ChoiceTag) return true;
  ParseFailed();
  return false;
}

// The content octets of the context element of the form's own tag.
bool ReadChoiceContent(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t ChoiceTag,
                       foundation::TSecureBytes& Content) {
  // Pos moves past the whole element, and only its content octets are kept, without tag and
  // length.
  return DerReadContent(Data, Len, Pos, ChoiceTag, kDerClassContext, Content);
}

// The names of an open constructed element, up to its end, appended to Names.
bool ReadNameList(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx, TGeneralNameList& Names) {
  // DerMoreElements answers False on a read failure. After it succeeds, Ctx.More tells whether
  // another element follows before the end of Ctx, and its absence is the normal end of the list.
  // Each name is appended as soon as it reads, so on failure Names may hold part of the list; the
  // callers pass a local list for that reason.
  while (DerMoreElements(Data, Len, Pos, Ctx)) {
    if (!Ctx.More) return true;
    std::unique_ptr<TX509GeneralName> name = ReadGeneralName(Data, Len, Pos);
    if (name == nullptr) return false;
    Names.push_back(std::move(name));
  }
  // Reached only when DerMoreElements failed.
  return false;
}

// GeneralNames inside the caller's open element: directly (IMPLICIT) or inside a
// SEQUENCE that is its only element (EXPLICIT).
bool ReadNamesInContext(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx,
                        TGeneralNameList& Names) {
  if (!DerMoreElements(Data, Len, Pos, Ctx)) return false;
  // An element with no content is an empty list.
  if (!Ctx.More) return true;
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  // Anything but a universal constructed SEQUENCE (tag 16) is taken as the first name of an
  // IMPLICIT list. For example, [1] holding 82 .. and 86 .. reads two names directly, while [1]
  // holding 30 .. { 82 .. } reads the names inside the 30.
  if (!id.Is(kDerClassUniversal, true, 16)) return ReadNameList(Data, Len, Pos, Ctx, Names);
  TDerSequenceContext seq;
  // DerContextExhausted requires the SEQUENCE to be the last element of Ctx, so an EXPLICIT
  // wrapper followed by anything fails.
  return DerOpenSequence(Data, Len, Pos, seq) && ReadNameList(Data, Len, Pos, seq, Names) &&
         DerContextExhausted(Data, Len, Pos, Ctx);
}

}  // namespace

// ---- otherName ------------------------------------------------------------------------

bool T_1_3_6_1_4_1_19398_1_1_4_2::Decode(const uint8_t*, int32_t, int32_t&) {
  // Reports the failure and leaves Pos where it was, so the surrounding list fails.
  ParseFailed();
  return false;
}

TDerBlob T_1_3_6_1_4_1_19398_1_1_4_2::Encode() const {
  // Example: ClassBits 0x80, TagNumber 1 and Constructed false give identifier 0x81. The TLV built
  // over Content is then wrapped in [ExplicitTag].
  const auto identifier = static_cast<uint8_t>(ClassBits | TagNumber | (Constructed ? kDerConstructed : 0));
  return DerEncodeExplicit(static_cast<uint8_t>(ExplicitTag),
                           DerEncodeTlv(identifier, Content.data(), static_cast<int32_t>(Content.size())));
}

bool TOtherNameContentsUnknown::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerIdentifier id;
  // Running out of data (Pos at or past Len) answers False without ParseFailed, while a present
  // element with any other identifier is a parse failure.
  if (Pos >= Len || !DerPeekIdentifier(Data, Len, Pos, id)) return false;
  if (!id.Is(kDerClassContext, true, 0)) {
    ParseFailed();
    return false;
  }
  // The whole TLV, identifier and length included, is copied into Element, so Encode writes it
  // back unchanged.
  return DerReadElement(Data, Len, Pos, Element);
}

bool TgnOtherName::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext ctx;
  // Inside the opened [0], the type-id OBJECT IDENTIFIER must come first and the value second, and
  // each read is preceded by DerNextElement.
  if (!OpenChoice(Data, Len, Pos, ChoiceTag(), ctx) || !DerNextElement(Data, Len, Pos, ctx) ||
      !DerReadWritableOidArcs(Data, Len, Pos, TypeId) || !DerNextElement(Data, Len, Pos, ctx))
    return false;
  // The value decodes into a local object and moves into Value only when it reads, so a failed
  // value leaves Value as it was.
  auto value = std::make_unique<TOtherNameContentsUnknown>();
  if (!value->Decode(Data, Len, Pos)) return false;
  Value = std::move(value);
  // Anything after the value inside [0] makes the name fail.
  return DerContextExhausted(Data, Len, Pos, ctx);
}

TDerBlob TgnOtherName::Encode() const {
  TDerBlob typeId;
  // Arcs that cannot be written give an empty blob after ParseFailed, never a SEQUENCE without its
  // type-id.
  if (!DerEncodeOidArcs(TypeId, typeId)) {
    ParseFailed();
    return {};
  }
  return DerEncodeSequence(std::move(typeId), Value ? Value->Encode() : TDerBlob());
}

WideString TgnOtherName::GetText() const { return Value ? Value->GetText() : WideString(); }

// ---- IA5String forms ------------------------------------------------------------------

bool TgnIA5String::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  foundation::TSecureBytes content;
  // Text takes the content octets unchanged, without any check of their characters.
  if (!ReadChoiceContent(Data, Len, Pos, ChoiceTag(), content)) return false;
  Text.assign(content.view());
  return true;
}

// Tag 22 is the universal IA5String, which EncodeGeneralName replaces. A dNSName written as 16 03
// plus three bytes therefore becomes 82 03 plus the same bytes.
TDerBlob TgnIA5String::Encode() const { return DerEncodeString(Text, 22); }

WideString TgnIA5String::GetText() const { return foundation::AnsiToWide(Text); }

// ---- x400Address, ediPartyName --------------------------------------------------------

bool TgnUnreadable::Decode(const uint8_t*, int32_t, int32_t&) {
  // Pos is not moved; ReadGeneralName then returns null, and the whole list fails.
  ParseFailed();
  return false;
}

TDerBlob TgnUnreadable::Encode() const {
  ParseFailed();
  return {};
}

// ---- directoryName --------------------------------------------------------------------

TgnDirectoryName::TgnDirectoryName() = default;
TgnDirectoryName::~TgnDirectoryName() = default;

bool TgnDirectoryName::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext ctx;
  // Pos must enter the [4] element and find the Name there. DerContextExhausted below makes the
  // Name the only element allowed.
  if (!OpenChoice(Data, Len, Pos, ChoiceTag(), ctx) || !DerNextElement(Data, Len, Pos, ctx)) return false;
  // ReadRDNSequence gives null on failure, and the next line turns that into False.
  Name = ReadRDNSequence(Data, Len, Pos);
  return Name != nullptr && DerContextExhausted(Data, Len, Pos, ctx);
}

TDerBlob TgnDirectoryName::Encode() const { return DerEncodeSequence(Name ? Name->Encode() : TDerBlob()); }

// ---- iPAddress ------------------------------------------------------------------------

bool TgnIPAddress::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // The content octets are stored directly, whatever their count; only GetText looks at the
  // length.
  return ReadChoiceContent(Data, Len, Pos, ChoiceTag(), Address);
}

TDerBlob TgnIPAddress::Encode() const {
  return DerEncodeOctetString(Address.data(), static_cast<int32_t>(Address.size()));
}

WideString TgnIPAddress::GetText() const {
  // Only an IPv4 address gives text; a 16-octet IPv6 address or any other count gives an empty
  // string.
  if (Address.size() != 4) return {};
  std::string text;
  for (size_t i = 0; i < 4; ++i) {
    if (i > 0) text += '.';
    // Each octet is written as its decimal value without padding, so octets C0 A8 00 01 become
    // 192.168.0.1.
    text += std::to_string(Address[i]);
  }
  // The text holds only digits and dots, so widening each char on its own gives the same
  // characters.
  return WideString(text.begin(), text.end());
}

// ---- registeredID ---------------------------------------------------------------------

bool TgnRegisteredID::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  foundation::TSecureBytes content;
  if (!ReadChoiceContent(Data, Len, Pos, ChoiceTag(), content)) return false;
  // The content read as that of an OBJECT IDENTIFIER.
  const TDerBlob oid = DerEncodeTlv(0x06, content.data(), static_cast<int32_t>(content.size()));
  // pos indexes the rebuilt blob; the caller's Pos already stands past the [8] element.
  int32_t pos = 0;
  return DerReadWritableOidArcs(oid.Data(), oid.Len(), pos, Oid);
}

TDerBlob TgnRegisteredID::Encode() const {
  TDerBlob oid;
  if (!DerEncodeOidArcs(Oid, oid)) ParseFailed();
  return oid;
}

// ---- GeneralNames ---------------------------------------------------------------------

bool TX509GeneralNames::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  TGeneralNameList names;
  // The names go to a local list first, so Names keeps its previous entries on failure and the new
  // names follow them. Because ReadNamesInContext runs inside the opened SEQUENCE, a SEQUENCE
  // whose only element is another SEQUENCE gives the names of the inner one.
  if (!DerOpenSequence(Data, Len, Pos, seq) || !ReadNamesInContext(Data, Len, Pos, seq, names)) return false;
  for (auto& name : names) Names.push_back(std::move(name));
  return true;
}

TDerBlob TX509GeneralNames::Encode() const {
  TDerBlobList names;
  names.reserve(Names.size());
  for (const auto& name : Names) names.push_back(EncodeGeneralName(*name));
  return DerEncodeSequenceOfBlobs(names);
}

std::unique_ptr<TX509GeneralName> ReadGeneralName(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerIdentifier id;
  // The identifier is only peeked, so Pos stays at the element's start and the form's Decode reads
  // the tag itself.
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return nullptr;
  if (id.Class != kDerClassContext) {
    ParseFailed();
    return nullptr;
  }
  // GeneralNameClassOfTag gives null for a tag that names no form, and CreateObjectAs gives null
  // when the class cannot be made as a TX509GeneralName. Both cases count as a parse failure.
  const TClass* form = GeneralNameClassOfTag(id.Tag);
  std::unique_ptr<TX509GeneralName> name = form != nullptr ? CreateObjectAs<TX509GeneralName>(*form) : nullptr;
  if (name == nullptr) {
    ParseFailed();
    return nullptr;
  }
  // A failed Decode gives null without another ParseFailed call here.
  if (!name->Decode(Data, Len, Pos)) return nullptr;
  return name;
}

bool ReadGeneralNames(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext* Ctx,
                      std::unique_ptr<TX509GeneralNames>& Names) {
  TGeneralNameList names;
  TDerSequenceContext seq;
  // With Ctx, the caller's open element is read and may hold an EXPLICIT SEQUENCE. Without Ctx,
  // exactly one SEQUENCE is opened at Pos, and its elements are the names.
  const bool ok = Ctx != nullptr ? ReadNamesInContext(Data, Len, Pos, *Ctx, names)
                                 : DerOpenSequence(Data, Len, Pos, seq) && ReadNameList(Data, Len, Pos, seq, names);
  if (!ok) return false;
  // An empty list leaves Names as it was; a null Names stays null.
  if (names.empty()) return true;
  // Existing names are kept, and the new ones are appended after them.
  if (Names == nullptr) Names = std::make_unique<TX509GeneralNames>();
  for (auto& name : names) Names->Names.push_back(std::move(name));
  return true;
}

std::unique_ptr<TX509GeneralNames> ReadGeneralNamesObject(const uint8_t* Data, int32_t Len, int32_t& Pos,
                                                          TDerSequenceContext* Ctx) {
  // names starts null and ReadGeneralNames creates it only on the first name, so an empty list
  // ends here as null, just like a failure.
  std::unique_ptr<TX509GeneralNames> names;
  if (!ReadGeneralNames(Data, Len, Pos, Ctx, names)) return nullptr;
  return names;
}

TDerBlob EncodeGeneralName(const TX509GeneralName& Name) {
  // DerEncodeImplicit replaces the identifier with the context tag, and ChoiceTag is 0 to 8, so
  // the byte cast loses nothing. For example, a registeredID's 06 element becomes 88 with the same
  // length and content.
  return DerEncodeImplicit(static_cast<uint8_t>(Name.ChoiceTag()), Name.Encode());
}

}  // namespace pki
