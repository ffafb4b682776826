// The extensions of names and lists: alternative names, name constraints, the
// authority key identifier, authority information access, subject directory
// attributes and extended key usage.
#include "pki/CertExtensions.h"

#include "pki/ContentTypes.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

// Reports the failure through ParseFailed and yields false, so a decoder can refuse malformed
// input in one return statement.
bool Refuse() {
  ParseFailed();
  return false;
}

// GeneralSubtrees directly inside the open [n] (one or more).
bool ReadSubtrees(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx, TGeneralSubtreeList& List) {
  // Subtrees are gathered until the context reports its end. An empty [n] is refused because at
  // least one subtree is required. List is replaced only after every subtree has decoded, so a
  // failure partway leaves it as it was. A false from DerMoreElements is the loop's only other
  // exit, and it ends in false without a second ParseFailed.
  TGeneralSubtreeList subtrees;
  while (DerMoreElements(Data, Len, Pos, Ctx)) {
    if (!Ctx.More) {
      if (subtrees.empty()) return Refuse();
      List = std::move(subtrees);
      return true;
    }
    auto subtree = std::make_unique<TGeneralSubtree>();
    if (!subtree->Decode(Data, Len, Pos)) return false;
    subtrees.push_back(std::move(subtree));
  }
  return false;
}

TDerBlob EncodeSubtrees(uint8_t TagNumber, const TGeneralSubtreeList& List) {
  // An empty list yields an empty blob rather than an [n] holding zero subtrees, which
  // ReadSubtrees would refuse when the result is read back.
  if (List.empty()) return {};
  TDerBlobList items;
  for (const auto& subtree : List) items.push_back(subtree->Encode());
  return DerEncodeImplicit(TagNumber, DerEncodeSequenceOfBlobs(items));
}

// True when the Attribute at Pos names an extension type, which a subject directory
// attribute may not be (an extension may hold attributes in turn). Pos is not moved.
bool NamesAnExtension(const uint8_t* Data, int32_t Len, int32_t Pos) {
  // Pos is a copy, so opening the Attribute SEQUENCE and reading its type OID here leaves the
  // caller's position at the Attribute's start. Any read failure, or an OID the table lacks,
  // answers false and leaves the error for ReadAttribute to report.
  TDerSequenceContext seq;
  TOidArcs arcs{};
  uint16_t index = OidUnknown;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadOidWithIndex(Data, Len, Pos, arcs, index) || index == OidUnknown)
    return false;
  return ClassOfOidIndex(index).InheritsFrom(TX509CertificateExtension::Class);
}

}  // namespace

// ---- Alternative names -----------------------------------------------------------------------

bool TceAltName::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // The whole extension value is one GeneralNames object, and null means it could not be read.
  Names = ReadGeneralNamesObject(Data, Len, Pos, nullptr);
  return Names != nullptr ? true : Refuse();
}

// A missing Names object encodes as an empty blob without reporting a failure.
TDerBlob TceAltName::Encode() const { return Names != nullptr ? Names->Encode() : TDerBlob(); }

// ---- Name constraints ---------------------------------------------------------------------------

bool TGeneralSubtree::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq)) return Refuse();
  Base = ReadGeneralName(Data, Len, Pos);
  // A base distance (minimum or maximum) after the base is not supported.
  return Base != nullptr && DerContextExhausted(Data, Len, Pos, seq) ? true : Refuse();
}

TDerBlob TGeneralSubtree::Encode() const {
  // Encoding a subtree without a base reports through ParseFailed and yields an empty blob.
  if (Base == nullptr) {
    ParseFailed();
    return {};
  }
  return DerEncodeSequence(EncodeGeneralName(*Base));
}

bool TceNameConstraints::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Both lists are cleared first, so a refused decode never keeps names from an earlier one.
  Permitted.clear();
  Excluded.clear();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerMoreElements(Data, Len, Pos, seq)) return false;
  TDerIdentifier id;
  // [0] permittedSubtrees and [1] excludedSubtrees are optional but must come in that order, and a
  // tag that doesn't match moves on to the next tag without reading. Example: a SEQUENCE holding
  // only [1] is peeked at tag 0, skipped, then read into Excluded at tag 1. Anything left after
  // tag 1, such as [1] followed by [0], is refused below. An empty SEQUENCE is accepted with both
  // lists empty.
  for (uint32_t tag = 0; tag <= 1 && seq.More; ++tag) {
    if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
    if (!id.Is(kDerClassContext, true, tag)) continue;
    TDerSequenceContext ctx;
    uint32_t read = 0;
    // The DerMoreElements after each list updates seq.More, which both ends the loop and feeds the
    // final check.
    if (!DerOpenContextTag(Data, Len, Pos, read, ctx) ||
        !ReadSubtrees(Data, Len, Pos, ctx, tag == 0 ? Permitted : Excluded) || !DerMoreElements(Data, Len, Pos, seq))
      return false;
  }
  return seq.More ? Refuse() : true;
}

TDerBlob TceNameConstraints::Encode() const {
  return DerEncodeSequence(EncodeSubtrees(0, Permitted), EncodeSubtrees(1, Excluded));
}

// ---- Authority key identifier --------------------------------------------------------------------

bool TceAuthorityKeyIdentifierAbstract::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Every field is reset, because each optional part below sets only what it actually reads.
  KeyId.clear();
  HasKeyId = KeyIdExplicit = IssuerExplicit = SerialExplicit = false;
  Issuer.reset();
  SerialNumber.clear();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerMoreElements(Data, Len, Pos, seq)) return false;
  TDerIdentifier id;
  // keyIdentifier [0] is taken in either form. Constructed means EXPLICIT, with an OCTET STRING
  // (universal tag 4) inside. Primitive means IMPLICIT, where the content octets are the
  // identifier. KeyIdExplicit records the form so Encode writes the same one back.
  if (seq.More) {
    if (!DerPeekIdentifier(Data, Len, Pos, id)) return Refuse();
    if (id.Class == kDerClassContext && id.Tag == 0) {
      if (id.Constructed) {
        // [0] EXPLICIT: the OCTET STRING inside is the identifier.
        TDerSequenceContext ctx;
        uint32_t tag = 0;
        if (!DerOpenContextTag(Data, Len, Pos, tag, ctx) || !DerNextElement(Data, Len, Pos, ctx) ||
            !DerReadContent(Data, Len, Pos, 4, kDerClassUniversal, KeyId) || !DerContextExhausted(Data, Len, Pos, ctx))
          return Refuse();
        KeyIdExplicit = true;
      } else if (!DerReadContent(Data, Len, Pos, 0, kDerClassContext, KeyId)) {
        return false;
      }
      // HasKeyId marks presence on its own, because an IMPLICIT [0] with zero content octets
      // leaves KeyId empty.
      HasKeyId = true;
      if (!DerMoreElements(Data, Len, Pos, seq)) return false;
    }
  }
  if (seq.More) {
    if (!DerPeekIdentifier(Data, Len, Pos, id)) return Refuse();
    // authorityCertIssuer [1] must be constructed. ReadTaggedGeneralNames works out which tagging
    // form it has and reports that through IssuerExplicit.
    if (id.Is(kDerClassContext, true, 1)) {
      TDerSequenceContext ctx;
      uint32_t tag = 0;
      if (!DerOpenContextTag(Data, Len, Pos, tag, ctx)) return false;
      Issuer = ReadTaggedGeneralNames(Data, Len, Pos, ctx, IssuerExplicit);
      if (Issuer == nullptr) return Refuse();
      if (!DerMoreElements(Data, Len, Pos, seq)) return false;
    }
  }
  if (seq.More) {
    if (!DerPeekIdentifier(Data, Len, Pos, id)) return Refuse();
    // authorityCertSerialNumber [2] takes the same two forms as the key identifier, and its
    // integer octets are kept raw.
    if (id.Class == kDerClassContext && id.Tag == 2) {
      if (id.Constructed) {
        TDerSequenceContext ctx;
        uint32_t tag = 0;
        if (!DerOpenContextTag(Data, Len, Pos, tag, ctx) || !DerNextElement(Data, Len, Pos, ctx) ||
            !DerReadIntegerOctets(Data, Len, Pos, 2, SerialNumber) || !DerContextExhausted(Data, Len, Pos, ctx))
          return Refuse();
        SerialExplicit = true;
      } else if (!DerReadIntegerOctets(Data, Len, Pos, 2, SerialNumber)) {
        return false;
      }
      if (!DerMoreElements(Data, Len, Pos, seq)) return false;
    }
  }
  // The fields must come in the order [0], [1], [2]; anything left over, whether out of order or
  // unknown, is refused.
  return seq.More ? Refuse() : true;
}

TDerBlob TceAuthorityKeyIdentifierAbstract::Encode() const {
  TDerBlob keyId;
  // HasKeyId keeps a decoded empty identifier, so it is written back as a zero-length [0].
  if (HasKeyId || !KeyId.empty()) {
    TDerBlob octets = DerEncodeOctetString(KeyId.data(), static_cast<int32_t>(KeyId.size()));
    keyId = KeyIdExplicit ? DerEncodeExplicit(0, std::move(octets)) : DerEncodeImplicit(0, std::move(octets));
  }
  TDerBlob issuer = Issuer != nullptr ? EncodeTaggedGeneralNames(1, *Issuer, IssuerExplicit) : TDerBlob();
  TDerBlob serial;
  // An empty SerialNumber leaves the field out entirely.
  if (!SerialNumber.empty())
    serial = SerialExplicit ? DerEncodeExplicit(2, DerEncodeIntegerOctets(SerialNumber))
                            : DerEncodeIntegerOctets(SerialNumber, 0x82);
  return DerEncodeSequence(std::move(keyId), std::move(issuer), std::move(serial));
}

// ---- Authority information access -----------------------------------------------------------------

bool TAuthorityInfoAccessDescription::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  // An AccessDescription is the accessMethod OID, kept both as arcs and as a table index, then the
  // accessLocation GeneralName, with nothing after it.
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadOidWithIndex(Data, Len, Pos, MethodOid, AccessMethod) || !DerNextElement(Data, Len, Pos, seq))
    return Refuse();
  AccessLocation = ReadGeneralName(Data, Len, Pos);
  return AccessLocation != nullptr && DerContextExhausted(Data, Len, Pos, seq) ? true : Refuse();
}

TDerBlob TAuthorityInfoAccessDescription::Encode() const {
  // An OID that builds to an empty blob, or a missing location, is reported through ParseFailed
  // and yields an empty blob.
  TDerBlob method = EncodeOidArcsOrIndex(MethodOid, AccessMethod);
  if (method.Empty() || AccessLocation == nullptr) {
    ParseFailed();
    return {};
  }
  return DerEncodeSequence(std::move(method), EncodeGeneralName(*AccessLocation));
}

bool TceAuthorityInfoAccess::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // The lambda builds each description, and a null return marks a failed item. Any failure of the
  // sequence read is then reported through ParseFailed.
  return DerReadSequenceOfItems(
             Data, Len, Pos, Descriptions,
             [](const uint8_t* D, int32_t L, int32_t& P) -> std::unique_ptr<TAuthorityInfoAccessDescription> {
               auto description = std::make_unique<TAuthorityInfoAccessDescription>();
               if (!description->Decode(D, L, P)) return nullptr;
               return description;
             })
             ? true
             : Refuse();
}

TDerBlob TceAuthorityInfoAccess::Encode() const {
  TDerBlobList items;
  for (const auto& description : Descriptions) items.push_back(description->Encode());
  return DerEncodeSequenceOfBlobs(items);
}

// ---- Subject directory attributes ------------------------------------------------------------------

bool TceSubjectDirectoryAttributes::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  Attributes.clear();
  // The nesting object lives until the call returns, so it spans every ReadAttribute below. When
  // it reports too deep, the decode fails before anything is read.
  const TObjectNesting nesting;
  if (nesting.TooDeep()) return false;
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    // At least one attribute is required, so an empty SEQUENCE is refused.
    if (!seq.More) return Attributes.empty() ? Refuse() : true;
    // Each attribute's type is checked before it is read, so an extension type listed as an
    // attribute is refused without its value being decoded.
    if (NamesAnExtension(Data, Len, Pos)) return Refuse();
    std::unique_ptr<TsmIdentifiedAttribute> attribute;
    if (!ReadAttribute(Data, Len, Pos, attribute)) return false;
    Attributes.push_back(std::move(attribute));
  }
  return false;
}

TDerBlob TceSubjectDirectoryAttributes::Encode() const { return EncodeAttributeSequence(ObjectRefs(Attributes)); }

// ---- Extended key usage ------------------------------------------------------------------------------

bool TceExtKeyUsage::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  Purposes.clear();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    // Unlike the other lists here, an empty SEQUENCE is accepted and leaves Purposes empty.
    if (!seq.More) return true;
    TOidArcs arcs{};
    // Purposes are kept as arcs, so OIDs the table lacks survive a decode followed by an encode
    // unchanged.
    if (!DerReadWritableOidArcs(Data, Len, Pos, arcs)) return Refuse();
    Purposes.push_back(arcs);
  }
  return false;
}

TDerBlob TceExtKeyUsage::Encode() const {
  TDerBlobList items;
  for (const TOidArcs& arcs : Purposes) items.push_back(EncodeOidArcs(arcs));
  return DerEncodeSequenceOfBlobs(items);
}

// The result has one entry per purpose, in the same order, with OidUnknown for arcs the table
// lacks. For example, a listed purpose followed by an unlisted one gives its index, then
// OidUnknown.
std::vector<uint16_t> TceExtKeyUsage::PurposeIndexes() const {
  std::vector<uint16_t> indexes;
  for (const TOidArcs& arcs : Purposes) indexes.push_back(OidIndexOfArcs(arcs));
  return indexes;
}

// Only the purposes that PurposeIndexes reports as OidUnknown are returned, as text, in their
// stored order.
std::vector<AnsiString> TceExtKeyUsage::UnlistedPurposes() const {
  std::vector<AnsiString> texts;
  for (const TOidArcs& arcs : Purposes)
    if (OidIndexOfArcs(arcs) == OidUnknown) texts.push_back(OidArcsToText(arcs));
  return texts;
}

}  // namespace pki
