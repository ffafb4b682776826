/*
 * Decodes and encodes the certificate policies, CRL distribution points and qualified certificate
 * statements extensions, together with their policy qualifiers and statement information. Each
 * Decode reads one DER element at Pos and moves Pos past it; on malformed input it reports through
 * ParseFailed and returns false. Each Encode rebuilds the DER from the fields. Optional fields
 * that may be tagged either IMPLICIT or EXPLICIT keep an Explicit flag so Encode writes the form
 * that was read. Qualifier and statement types are chosen by creating the class the OID table
 * gives, and a qualifier with no such class is kept as raw DER in TpqUnknown.
 */
#include "pki/CertPolicies.h"

#include "pki/ContentTypes.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

bool Refuse() {
  ParseFailed();
  return false;
}

// One PolicyQualifierInfo inside its open SEQUENCE, after its OID.
std::unique_ptr<TpqAbstract> ReadQualifierValue(const uint8_t* Data, int32_t Len, int32_t& Pos,
                                                TDerSequenceContext& Info, const TOidArcs& Arcs, uint16_t Index) {
  // DerMoreElements tells whether a value follows the OID in this PolicyQualifierInfo.
  if (!DerMoreElements(Data, Len, Pos, Info)) return nullptr;
  // An OID the table lacks maps to the unimplemented class, which isn't a qualifier class, so it
  // falls through to the raw branch below.
  const TClass& cls = Index == OidUnknown ? TsmIdentifiedObjectUnimplemented::Class : ClassOfOidIndex(Index);
  // Only a concrete class derived from TpqAbstract decodes the value itself, and only when a value
  // is present.
  if (Info.More && !cls.IsAbstract() && cls.InheritsFrom(TpqAbstract::Class)) {
    std::unique_ptr<TpqAbstract> qualifier = CreateObjectAs<TpqAbstract>(cls);
    if (qualifier == nullptr || !qualifier->Decode(Data, Len, Pos)) return nullptr;
    return qualifier;
  }
  // A type without a qualifier class (or a qualifier without its value): kept as it
  // stands, the position moved past it.
  auto unknown = std::make_unique<TpqUnknown>();
  unknown->Oid = Arcs;
  // With no value after the OID, Value stays empty and nothing is read.
  if (Info.More && !DerReadElement(Data, Len, Pos, unknown->Value)) return nullptr;
  return unknown;
}

// Only concrete classes of the monetary value, semantics information or no-value families may
// appear as a statement's information.
bool IsStatementInfoClass(const TClass& Cls) {
  return !Cls.IsAbstract() && (Cls.InheritsFrom(TMonetaryValueAbstract::Class) ||
                               Cls.InheritsFrom(TSemanticsInformation::Class) || Cls.InheritsFrom(TpqNoValue::Class));
}

// ReasonFlags at Pos: [1] IMPLICIT BIT STRING (primitive) or [1] { BIT STRING }.
bool ReadReasons(const uint8_t* Data, int32_t Len, int32_t& Pos, TDistributionPoint& Point) {
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  Point.HasReasons = true;
  // A constructed [1] is the EXPLICIT form, with the BIT STRING nested inside it.
  if (id.Constructed) {
    TDerSequenceContext ctx;
    uint32_t tag = 0;
    Point.ReasonsExplicit = true;
    return DerOpenContextTag(Data, Len, Pos, tag, ctx) && DerNextElement(Data, Len, Pos, ctx) &&
           DerReadBitStringOrEmpty(Data, Len, Pos, Point.Reasons) && DerContextExhausted(Data, Len, Pos, ctx);
  }
  foundation::TSecureBytes content;
  // In the IMPLICIT form the content is a BIT STRING's: the first octet counts unused bits and the
  // rest are the bits. Content 07 80 gives UnusedBits 7 and Data {80}. Content 00 alone is
  // accepted with no bits. Content 03 alone is refused, because unused bits need at least one data
  // octet. Empty content, or a count over 7, is refused too.
  if (!DerReadContent(Data, Len, Pos, 1, kDerClassContext, content) || content.empty()) return Refuse();
  Point.Reasons.UnusedBits = content.data()[0];
  Point.Reasons.Data = foundation::TSecureBytes(content.data() + 1, content.size() - 1);
  return Point.Reasons.UnusedBits <= 7 && (!Point.Reasons.Data.empty() || Point.Reasons.UnusedBits == 0) ? true
                                                                                                         : Refuse();
}

// nameRelativeToCRLIssuer at Pos, the [1] of a DistributionPointName: the RDN's
// AttributeTypeAndValues directly inside it (IMPLICIT) or its SET inside (EXPLICIT).
bool ReadRelativeName(const uint8_t* Data, int32_t Len, int32_t& Pos, TDistributionPoint& Point) {
  foundation::TSecureBytes element;
  // The whole [1] element is copied, so its first octet can be rewritten without touching Data.
  if (!DerReadElement(Data, Len, Pos, element)) return false;
  const auto size = static_cast<int32_t>(element.size());
  int32_t cls;
  uint32_t tag;
  int32_t length;
  uint8_t constructed;
  // DerReadHeader returns the header length, below 1 on failure; its other outputs aren't used
  // here.
  const int32_t header = DerReadHeader(element.data(), size, 0, cls, tag, length, constructed);
  if (header < 1) return Refuse();
  // An EXPLICIT [1] starts its content with a SET identifier (0x31). IMPLICIT content starts with
  // an AttributeTypeAndValue, a SEQUENCE (0x30), so the octet after the header tells the forms
  // apart. The header < size test keeps that read inside the element.
  Point.RelativeNameExplicit = header < size && element.data()[header] == 0x31;
  int32_t pos = Point.RelativeNameExplicit ? header : 0;
  // Overwriting the one-octet [1] identifier with the SET identifier (universal, constructed, tag
  // 17) lets ReadRDName read the IMPLICIT form from offset 0 with the same length.
  if (!Point.RelativeNameExplicit) element.data()[0] = 0x31;  // read the [1] as the SET it stands for
  Point.RelativeName = ReadRDName(element.data(), size, pos);
  // pos == size requires the RDN to fill the element exactly.
  return Point.RelativeName != nullptr && pos == size ? true : Refuse();
}

}  // namespace

// ---- Policy qualifiers ---------------------------------------------------------------------------

bool TpqIA5Abstract::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Tag 22 is IA5String, used for both reading and writing.
  return DerReadStringOfTag(Data, Len, Pos, 22, Text);
}

TDerBlob TpqIA5Abstract::Encode() const { return DerEncodeString(Text, 22); }

bool TpqUnoticeAbstract::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  HasNoticeRef = HasExplicitText = false;
  Organization.clear();
  NoticeNumbers.clear();
  ExplicitText.clear();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerMoreElements(Data, Len, Pos, seq)) return false;
  TDerIdentifier id;
  // A noticeRef is recognised as a universal constructed SEQUENCE (tag 16). It holds an
  // organization in any string type, whose tag is kept, then a SEQUENCE of INTEGER notice numbers.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassUniversal, true, 16)) {
    TDerSequenceContext ref;
    TDerSequenceContext numbers;
    uint32_t tag = 0;
    if (!DerOpenSequence(Data, Len, Pos, ref) || !DerNextElement(Data, Len, Pos, ref) ||
        !DerReadAnyString(Data, Len, Pos, Organization, tag) || !DerNextElement(Data, Len, Pos, ref) ||
        !DerOpenSequence(Data, Len, Pos, numbers))
      return Refuse();
    OrganizationTag = static_cast<int32_t>(tag);
    // DerNextElement stops both at the end and on a read error. numbers.More still set afterwards
    // means the stop was an error, which is refused below.
    while (DerNextElement(Data, Len, Pos, numbers)) {
      int32_t number = 0;
      if (!DerReadInteger(Data, Len, Pos, number)) return false;
      NoticeNumbers.push_back(number);
    }
    if (numbers.More || !DerContextExhausted(Data, Len, Pos, ref) || !DerMoreElements(Data, Len, Pos, seq))
      return Refuse();
    HasNoticeRef = true;
  }
  // explicitText is taken only as VisibleString (26), BMPString (30) or UTF8String (12). Any other
  // element left in the SEQUENCE is refused at the end.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Class == kDerClassUniversal && !id.Constructed &&
      (id.Tag == 26 || id.Tag == 30 || id.Tag == 12)) {
    uint32_t tag = 0;
    if (!DerReadAnyString(Data, Len, Pos, ExplicitText, tag) || !DerMoreElements(Data, Len, Pos, seq)) return false;
    ExplicitTextTag = static_cast<int32_t>(tag);
    HasExplicitText = true;
  }
  return seq.More ? Refuse() : true;
}

TDerBlob TpqUnoticeAbstract::Encode() const {
  TDerBlob ref;
  if (HasNoticeRef) {
    TDerBlobList numbers;
    for (int32_t number : NoticeNumbers) numbers.push_back(DerEncodeInteger(number));
    // The stored tags write each string back as the type it was read as.
    ref = DerEncodeSequence(DerEncodeString(Organization, static_cast<uint8_t>(OrganizationTag)),
                            DerEncodeSequenceOfBlobs(numbers));
  }
  return DerEncodeSequence(std::move(ref), HasExplicitText
                                               ? DerEncodeString(ExplicitText, static_cast<uint8_t>(ExplicitTextTag))
                                               : TDerBlob());
}

bool TpqUnknown::Decode(const uint8_t*, int32_t, int32_t&) { return RefuseIdentifierOnly(); }

bool TpqNoValue::Decode(const uint8_t*, int32_t, int32_t&) { return RefuseIdentifierOnly(); }

// A no-value qualifier has nothing to write, so encoding it reports a failure and yields an empty
// blob.
TDerBlob TpqNoValue::Encode() const {
  ParseFailed();
  return {};
}

bool ReadPolicyQualifiers(const uint8_t* Data, int32_t Len, int32_t& Pos, TQualifierList& Qualifiers) {
  // At least one qualifier is required. The qualifiers read are appended to Qualifiers only after
  // all of them have decoded, so a refusal adds nothing.
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return Refuse();
  TQualifierList read;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    if (!seq.More) {
      if (read.empty()) return Refuse();
      for (auto& qualifier : read) Qualifiers.push_back(std::move(qualifier));
      return true;
    }
    TDerSequenceContext info;
    TOidArcs arcs{};
    uint16_t index = OidUnknown;
    if (!DerOpenSequence(Data, Len, Pos, info) || !DerNextElement(Data, Len, Pos, info) ||
        !DerReadOidWithIndex(Data, Len, Pos, arcs, index))
      return Refuse();
    std::unique_ptr<TpqAbstract> qualifier = ReadQualifierValue(Data, Len, Pos, info, arcs, index);
    // DerContextExhausted refuses anything after the qualifier's value.
    if (qualifier == nullptr || !DerContextExhausted(Data, Len, Pos, info)) return Refuse();
    read.push_back(std::move(qualifier));
  }
  return Refuse();
}

TDerBlob EncodePolicyQualifiers(const TQualifierList& Qualifiers) {
  // No qualifiers writes nothing, since ReadPolicyQualifiers would refuse an empty SEQUENCE.
  if (Qualifiers.empty()) return {};
  return EncodeSequenceOfOidAndValue(ObjectRefs(Qualifiers));
}

// ---- Certificate policies ---------------------------------------------------------------------------

bool TPolicyInformation::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  Qualifiers.clear();
  TDerSequenceContext seq;
  // A PolicyInformation is the policy OID, kept as arcs and as an index, followed by optional
  // qualifiers that must end the SEQUENCE.
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadOidWithIndex(Data, Len, Pos, PolicyId, PolicyIndex) || !DerMoreElements(Data, Len, Pos, seq))
    return Refuse();
  // A policy without qualifiers ends here.
  if (!seq.More) return true;
  return ReadPolicyQualifiers(Data, Len, Pos, Qualifiers) && DerContextExhausted(Data, Len, Pos, seq) ? true : Refuse();
}

TDerBlob TPolicyInformation::Encode() const {
  return DerEncodeSequence(EncodeOidArcsOrIndex(PolicyId, PolicyIndex), EncodePolicyQualifiers(Qualifiers));
}

std::unique_ptr<TPolicyInformation> ReadPolicyInformation(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Returning null on failure lets this serve as the item reader for DerReadSequenceOfItems.
  auto policy = std::make_unique<TPolicyInformation>();
  if (!policy->Decode(Data, Len, Pos)) return nullptr;
  return policy;
}

bool TceCertificatePolicies::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DerReadSequenceOfItems(Data, Len, Pos, Policies, &ReadPolicyInformation);
}

TDerBlob TceCertificatePolicies::Encode() const {
  TDerBlobList items;
  for (const auto& policy : Policies) items.push_back(policy->Encode());
  return DerEncodeSequenceOfBlobs(items);
}

// ---- Distribution points ----------------------------------------------------------------------------

bool TDistributionPoint::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  FullName.reset();
  RelativeName.reset();
  CRLIssuer.reset();
  // Every field and flag is reset, because each optional part below sets only what it reads.
  HasReasons = ReasonsExplicit = FullNameExplicit = RelativeNameExplicit = CRLIssuerExplicit = false;
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerMoreElements(Data, Len, Pos, seq)) return false;
  TDerIdentifier id;
  // distributionPoint [0] wraps a CHOICE: [0] fullName or [1] nameRelativeToCRLIssuer. Any other
  // alternative is refused, and the [0] must hold exactly one name.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassContext, true, 0)) {
    TDerSequenceContext name;
    uint32_t tag = 0;
    if (!DerOpenContextTag(Data, Len, Pos, tag, name) || !DerNextElement(Data, Len, Pos, name) ||
        !DerPeekIdentifier(Data, Len, Pos, id))
      return Refuse();
    if (id.Is(kDerClassContext, true, 0)) {
      TDerSequenceContext full;
      if (!DerOpenContextTag(Data, Len, Pos, tag, full)) return false;
      FullName = ReadTaggedGeneralNames(Data, Len, Pos, full, FullNameExplicit);
      if (FullName == nullptr) return Refuse();
    } else if (id.Is(kDerClassContext, true, 1)) {
      if (!ReadRelativeName(Data, Len, Pos, *this)) return false;
    } else {
      return Refuse();
    }
    if (!DerContextExhausted(Data, Len, Pos, name) || !DerMoreElements(Data, Len, Pos, seq)) return Refuse();
  }
  // reasons [1] is matched whatever its form, since ReadReasons handles both the primitive
  // IMPLICIT form and the constructed EXPLICIT one.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Class == kDerClassContext && id.Tag == 1) {
    if (!ReadReasons(Data, Len, Pos, *this) || !DerMoreElements(Data, Len, Pos, seq)) return Refuse();
  }
  // cRLIssuer [2] must be constructed, and ReadTaggedGeneralNames records its form in
  // CRLIssuerExplicit.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassContext, true, 2)) {
    TDerSequenceContext issuer;
    uint32_t tag = 0;
    if (!DerOpenContextTag(Data, Len, Pos, tag, issuer)) return false;
    CRLIssuer = ReadTaggedGeneralNames(Data, Len, Pos, issuer, CRLIssuerExplicit);
    if (CRLIssuer == nullptr || !DerMoreElements(Data, Len, Pos, seq)) return Refuse();
  }
  // The fields must come in the order [0], [1], [2]; anything left over is refused.
  return seq.More ? Refuse() : true;
}

TDerBlob TDistributionPoint::Encode() const {
  TDerBlob name;
  if (FullName != nullptr) {
    // The outer [0] is always written EXPLICIT, because a tag on a CHOICE can't be implicit. Only
    // the inner tag follows the stored flag.
    name = DerEncodeExplicit(0, EncodeTaggedGeneralNames(0, *FullName, FullNameExplicit));
  } else if (RelativeName != nullptr) {
    TDerBlob rdn = RelativeName->Encode();
    name = DerEncodeExplicit(
        0, RelativeNameExplicit ? DerEncodeExplicit(1, std::move(rdn)) : DerEncodeImplicit(1, std::move(rdn)));
  }
  TDerBlob reasons;
  if (HasReasons)
    reasons = ReasonsExplicit ? DerEncodeExplicit(1, DerEncodeBitString(Reasons))
                              : DerEncodeImplicit(1, DerEncodeBitString(Reasons));
  TDerBlob issuer = CRLIssuer != nullptr ? EncodeTaggedGeneralNames(2, *CRLIssuer, CRLIssuerExplicit) : TDerBlob();
  return DerEncodeSequence(std::move(name), std::move(reasons), std::move(issuer));
}

std::unique_ptr<TDistributionPoint> ReadDistributionPoint(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  auto point = std::make_unique<TDistributionPoint>();
  if (!point->Decode(Data, Len, Pos)) return nullptr;
  return point;
}

bool TCRLDPAbstract::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  return DerReadSequenceOfItems(Data, Len, Pos, Points, &ReadDistributionPoint);
}

TDerBlob TCRLDPAbstract::Encode() const {
  TDerBlobList items;
  for (const auto& point : Points) items.push_back(point->Encode());
  return DerEncodeSequenceOfBlobs(items);
}

// ---- QC statements ----------------------------------------------------------------------------------

bool TMonetaryValueAbstract::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  TDerIdentifier id;
  // A MonetaryValue is a currency, an amount and an exponent, with nothing after them.
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerPeekIdentifier(Data, Len, Pos, id))
    return Refuse();
  // The currency CHOICE is recorded by its tag: 2 for an INTEGER numeric code, 19 for a
  // PrintableString alphabetic code. Any other tag leaves ok false and is refused.
  CurrencyChoice = static_cast<int32_t>(id.Tag);
  bool ok = false;
  if (id.Tag == 2)
    ok = DerReadInteger(Data, Len, Pos, NumericCode);
  else if (id.Tag == 19)
    ok = DerReadStringOfTag(Data, Len, Pos, 19, AlphabeticCode);
  return ok && DerNextElement(Data, Len, Pos, seq) && DerReadInteger(Data, Len, Pos, Amount) &&
                 DerNextElement(Data, Len, Pos, seq) && DerReadInteger(Data, Len, Pos, Exponent) &&
                 DerContextExhausted(Data, Len, Pos, seq)
             ? true
             : Refuse();
}

TDerBlob TMonetaryValueAbstract::Encode() const {
  TDerBlob currency;
  // A CurrencyChoice other than 2 or 19 yields an empty blob without a ParseFailed.
  if (CurrencyChoice == 2)
    currency = DerEncodeInteger(NumericCode);
  else if (CurrencyChoice == 19)
    currency = DerEncodeString(AlphabeticCode, 19);
  else
    return {};
  return DerEncodeSequence(std::move(currency), DerEncodeInteger(Amount), DerEncodeInteger(Exponent));
}

bool TSemanticsInformation::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  SemanticsId = {};
  SemanticsIndex = OidUnknown;
  NameRegistrationAuthorities.reset();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerMoreElements(Data, Len, Pos, seq)) return false;
  TDerIdentifier id;
  // Both fields are optional. The OID is recognised by tag number 6 alone, without a class check,
  // and a GeneralNames SEQUENCE may follow. An empty SEQUENCE is accepted.
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Tag == 6) {
    if (!DerReadOidWithIndex(Data, Len, Pos, SemanticsId, SemanticsIndex) || !DerMoreElements(Data, Len, Pos, seq))
      return Refuse();
  }
  if (seq.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassUniversal, true, 16)) {
    NameRegistrationAuthorities = ReadGeneralNamesObject(Data, Len, Pos, nullptr);
    if (NameRegistrationAuthorities == nullptr || !DerMoreElements(Data, Len, Pos, seq)) return Refuse();
  }
  return seq.More ? Refuse() : true;
}

TDerBlob TSemanticsInformation::Encode() const {
  // Without an identifier (no arcs, index OidUnknown) the OID writes nothing.
  return DerEncodeSequence(EncodeOidArcsOrIndex(SemanticsId, SemanticsIndex),
                           NameRegistrationAuthorities != nullptr ? NameRegistrationAuthorities->Encode() : TDerBlob());
}

bool TQcStatement::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  Info.reset();
  // The nesting object lives until return, so it covers the information decode below. When it
  // reports too deep, nothing is read.
  const TObjectNesting nesting;
  if (nesting.TooDeep()) return false;
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadOidWithIndex(Data, Len, Pos, StatementOid, StatementId) || !DerMoreElements(Data, Len, Pos, seq))
    return Refuse();
  // A statement without information ends here.
  if (!seq.More) return true;
  // The class is checked before anything is decoded: only a statement information
  // class reads the information.
  const TClass& cls =
      StatementId == OidUnknown ? TsmIdentifiedObjectUnimplemented::Class : ClassOfOidIndex(StatementId);
  if (!IsStatementInfoClass(cls)) return Refuse();
  Info = CreateObjectAs<TsmIdentifiedObject>(cls);
  if (Info == nullptr || !Info->Decode(Data, Len, Pos) || !DerContextExhausted(Data, Len, Pos, seq)) {
    // Info is reset on failure so a half-decoded object isn't left on the statement.
    Info.reset();
    return Refuse();
  }
  return true;
}

TDerBlob TQcStatement::Encode() const {
  TDerBlob oid = EncodeOidArcsOrIndex(StatementOid, StatementId);
  // The statement OID is required; without it, encoding reports a failure.
  if (oid.Empty()) {
    ParseFailed();
    return {};
  }
  return DerEncodeSequence(std::move(oid), Info != nullptr ? Info->Encode() : TDerBlob());
}

bool TceQcStatements::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  Statements.clear();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    // At least one statement is required, so an empty SEQUENCE is refused.
    if (!seq.More) return Statements.empty() ? Refuse() : true;
    auto statement = std::make_unique<TQcStatement>();
    if (!statement->Decode(Data, Len, Pos)) return false;
    Statements.push_back(std::move(statement));
  }
  return false;
}

TDerBlob TceQcStatements::Encode() const {
  TDerBlobList items;
  for (const auto& statement : Statements) items.push_back(statement->Encode());
  return DerEncodeSequenceOfBlobs(items);
}

}  // namespace pki
