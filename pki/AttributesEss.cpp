// The structured attributes of CMS, ESS and ETSI, and the national signature
// extension information.
#include "pki/Attributes.h"

#include "pki/BlockCipher.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

// Reports the failure through ParseFailed and yields False, so a decoder can end a failed branch
// with a single return of this call.
bool Refuse() {
  ParseFailed();
  return false;
}

// GeneralNames one after the other up to the end of the open element Ctx, appended to
// List.
bool ReadGeneralNamesToEnd(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx,
                           std::vector<std::unique_ptr<TX509GeneralNames>>& List) {
  // Each pass asks the context whether another element follows: More False means the element ended
  // cleanly and the list is complete (True). A GeneralNames that does not read fails through
  // Refuse. Falling out of the loop happens only when DerMoreElements itself fails, which gives
  // False.
  while (DerMoreElements(Data, Len, Pos, Ctx)) {
    if (!Ctx.More) return true;
    std::unique_ptr<TX509GeneralNames> names = ReadGeneralNamesObject(Data, Len, Pos, nullptr);
    if (names == nullptr) return Refuse();
    List.push_back(std::move(names));
  }
  return false;
}

// Encodes each item through its own Encode and wraps the results as one SEQUENCE OF, in list
// order. List may be any container of pointers to objects with Encode.
template <class L>
TDerBlob EncodeSequenceOfItems(const L& List) {
  TDerBlobList items;
  for (const auto& item : List) items.push_back(item->Encode());
  return DerEncodeSequenceOfBlobs(items);
}

// One SMIMECapability, a whole element kept apart: its algorithm object when its OID
// names an algorithm class whose capability parameters read; null otherwise.
std::unique_ptr<TsmAlgorithm> ReadCapability(const foundation::TSecureBytes& Element) {
  // Element is the whole SMIMECapability, so a failure here leaves the caller's position
  // unaffected. An OID missing from the table, or one whose class is not a TsmAlgorithm, gives
  // null before any parameters are looked at.
  const uint8_t* data = Element.data();
  const auto len = static_cast<int32_t>(Element.size());
  int32_t pos = 0;
  TDerSequenceContext seq;
  uint16_t index = OidUnknown;
  if (!DerOpenSequence(data, len, pos, seq) || !DerNextElement(data, len, pos, seq) ||
      !DerReadOidIndex(data, len, pos, index) || index == OidUnknown)
    return nullptr;
  std::unique_ptr<TsmAlgorithm> algorithm = CreateObjectAs<TsmAlgorithm>(ClassOfOidIndex(index));
  if (algorithm == nullptr || !DerMoreElements(data, len, pos, seq)) return nullptr;
  // Set before Decode because the ciphers branch on ParamForm: in this form RC2 reads an INTEGER
  // of effective key bits, and CBC accepts NULL.
  algorithm->ParamForm = kParamFormCapability;
  // No parameters: the object is kept, and ParamsAbsent lets Encode write nothing back in their
  // place.
  if (!seq.More) {
    algorithm->ParamsAbsent = true;
    return algorithm;
  }
  // The parameters must use up the rest of the capability; trailing elements make the whole
  // capability null.
  if (!algorithm->Decode(data, len, pos) || !DerContextExhausted(data, len, pos, seq)) return nullptr;
  return algorithm;
}

}  // namespace

// ---- S/MIME capabilities ----------------------------------------------------------------------

bool Ta_smimeCapabilities::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Each capability is read as a whole element first, so one that does not map to an algorithm is
  // reported through ParseFailed and skipped, and the loop goes on with the next. Capabilities is
  // therefore only a parsed view. The bytes of the whole SEQUENCE, from start to its end, are what
  // Encode writes back.
  Capabilities.clear();
  Encoding.clear();
  const int32_t start = Pos;
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    if (!seq.More) {
      // Encoding is filled only here, once the SEQUENCE has ended. After any failure it stays
      // empty from the clear above.
      Encoding = foundation::TSecureBytes(Data + start, static_cast<size_t>(Pos - start));
      return true;
    }
    foundation::TSecureBytes capability;
    if (!DerReadElement(Data, Len, Pos, capability)) return false;
    // A capability without an algorithm class of its own stays in the kept encoding.
    if (std::unique_ptr<TsmAlgorithm> algorithm = ReadCapability(capability))
      Capabilities.push_back(std::move(algorithm));
    else
      ParseFailed();
  }
  return false;
}

// The kept bytes, not Capabilities: edits to the list do not reach the encoding, and an object
// that never decoded encodes as empty.
TDerBlob Ta_smimeCapabilities::Encode() const { return BytesBlob(Encoding); }

// ---- Receipt request --------------------------------------------------------------------------

bool Ta_receiptRequest::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Read order: OCTET STRING content identifier, then an optional choice of [0] primitive INTEGER
  // or [1] constructed list of GeneralNames, then a SEQUENCE of GeneralNames for the receipt
  // recipients. When the element after the identifier is neither tag, ReceiptsFrom stays rfNone
  // and that element is read as the recipients sequence.
  ReceiptList.clear();
  ReceiptsTo.clear();
  ReceiptsFrom = rfNone;
  AllOrFirstTier = 0;
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadContent(Data, Len, Pos, 4, kDerClassUniversal, ContentIdentifier) || !DerNextElement(Data, Len, Pos, seq))
    return Refuse();
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  if (id.Is(kDerClassContext, false, 0)) {
    // Implicit [0] INTEGER. The next element must follow, because the recipients sequence is still
    // required.
    if (!DerReadIntegerTagged(Data, Len, Pos, 0, AllOrFirstTier) || !DerNextElement(Data, Len, Pos, seq))
      return Refuse();
    ReceiptsFrom = rfAllOrFirstTier;
  } else if (id.Is(kDerClassContext, true, 1)) {
    TDerSequenceContext list;
    uint32_t tag = 0;
    // The [1] wrapper holds the GeneralNames directly, each one read until the wrapper ends.
    if (!DerOpenContextTag(Data, Len, Pos, tag, list) || !ReadGeneralNamesToEnd(Data, Len, Pos, list, ReceiptList) ||
        !DerNextElement(Data, Len, Pos, seq))
      return Refuse();
    ReceiptsFrom = rfReceiptList;
  }
  TDerSequenceContext to;
  // The recipients must be the last element: anything after them fails through
  // DerContextExhausted.
  return DerOpenSequence(Data, Len, Pos, to) && ReadGeneralNamesToEnd(Data, Len, Pos, to, ReceiptsTo) &&
                 DerContextExhausted(Data, Len, Pos, seq)
             ? true
             : Refuse();
}

TDerBlob Ta_receiptRequest::Encode() const {
  TDerBlob from;
  // The list form is chosen whenever the list has entries, even if ReceiptsFrom says
  // rfAllOrFirstTier. With rfNone and an empty list, from stays empty.
  if (ReceiptsFrom == rfReceiptList || !ReceiptList.empty())
    from = DerEncodeImplicit(1, EncodeSequenceOfItems(ReceiptList));
  else if (ReceiptsFrom == rfAllOrFirstTier)
    from = DerEncodeIntegerTagged(0x80, AllOrFirstTier);
  return DerEncodeSequence(
      DerEncodeOctetString(ContentIdentifier.data(), static_cast<int32_t>(ContentIdentifier.size())), std::move(from),
      EncodeSequenceOfItems(ReceiptsTo));
}

// ---- Content hints ---------------------------------------------------------------------------

bool TContentHint::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // The description is optional and comes before the content-type OID. Any universal element other
  // than tag 6 (OBJECT IDENTIFIER) is taken to be that description and read as a string of any
  // string type.
  HasDescription = false;
  Text.clear();
  TDerSequenceContext seq;
  TDerIdentifier id;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerPeekIdentifier(Data, Len, Pos, id))
    return Refuse();
  if (id.Class == kDerClassUniversal && id.Tag != 6) {
    uint32_t tag = 0;
    if (!DerReadAnyString(Data, Len, Pos, Text, tag) || !DerNextElement(Data, Len, Pos, seq)) return Refuse();
    // The string type is kept, so Encode writes the description back with the same tag it was read
    // with.
    Tag = static_cast<int32_t>(tag);
    HasDescription = true;
  }
  // The OID is kept both as arcs and as a table index, and it must be the last element of the
  // hint.
  return DerReadOidWithIndex(Data, Len, Pos, ContentTypeOid, ContentType) && DerContextExhausted(Data, Len, Pos, seq)
             ? true
             : Refuse();
}

TDerBlob TContentHint::Encode() const {
  return DerEncodeSequence(HasDescription ? DerEncodeString(Text, static_cast<uint8_t>(Tag)) : TDerBlob(),
                           EncodeOidArcsOrIndex(ContentTypeOid, ContentType));
}

// Reads one hint, then more only while Context, the enclosing element set by the caller, has
// further elements. With no Context it stops after exactly one hint. A hint that fails stops the
// read with False, leaving the earlier hints in Hints.
bool Ta_contentHints::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  Hints.clear();
  for (;;) {
    auto hint = std::make_unique<TContentHint>();
    if (!hint->Decode(Data, Len, Pos)) return false;
    Hints.push_back(std::move(hint));
    if (Context == nullptr) return true;
    if (!DerMoreElements(Data, Len, Pos, *Context)) return false;
    if (!Context->More) return true;
  }
}

TDerBlob Ta_contentHints::Encode() const {
  TDerBlobList items;
  for (const auto& hint : Hints) items.push_back(hint->Encode());
  // Concatenated without an outer SEQUENCE: each hint is its own element, as Decode reads them.
  return DerConcatBlobList(items);
}

// ---- Signing certificate ----------------------------------------------------------------------

bool TESSCertID::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Read order: OCTET STRING certificate hash, then an optional SEQUENCE holding GeneralNames and
  // an INTEGER serial. The serial is kept as its content octets, so its size is not limited by an
  // integer type.
  IssuerNames.reset();
  SerialNumber.clear();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadContent(Data, Len, Pos, 4, kDerClassUniversal, CertHash) || !DerMoreElements(Data, Len, Pos, seq))
    return Refuse();
  // No issuer and serial: IssuerNames stays null, which Encode reads as omitted.
  if (!seq.More) return true;
  TDerSequenceContext issuer;
  if (!DerOpenSequence(Data, Len, Pos, issuer) || !DerNextElement(Data, Len, Pos, issuer) ||
      (IssuerNames = ReadGeneralNamesObject(Data, Len, Pos, nullptr)) == nullptr ||
      !DerNextElement(Data, Len, Pos, issuer) || !DerReadIntegerOctets(Data, Len, Pos, 2, SerialNumber) ||
      !DerContextExhausted(Data, Len, Pos, issuer) || !DerContextExhausted(Data, Len, Pos, seq))
    return Refuse();
  return true;
}

TDerBlob TESSCertID::Encode() const {
  TDerBlob issuer;
  // Issuer and serial are written only when IssuerNames is set, so the SerialNumber bytes on their
  // own are never written.
  if (IssuerNames != nullptr) issuer = DerEncodeSequence(IssuerNames->Encode(), DerEncodeIntegerOctets(SerialNumber));
  return DerEncodeSequence(DerEncodeOctetString(CertHash.data(), static_cast<int32_t>(CertHash.size())),
                           std::move(issuer));
}

bool Ta_signingCertificate::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  Policies.clear();
  HasPolicies = false;
  TDerSequenceContext seq;
  // Adapts TESSCertID::Decode to the item-reader shape: null when an entry does not decode.
  const auto readCert = [](const uint8_t* D, int32_t L, int32_t& P) -> std::unique_ptr<TESSCertID> {
    auto cert = std::make_unique<TESSCertID>();
    if (!cert->Decode(D, L, P)) return nullptr;
    return cert;
  };
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadSequenceOfItems(Data, Len, Pos, Certs, readCert) || !DerMoreElements(Data, Len, Pos, seq))
    return Refuse();
  if (!seq.More) return true;
  // Records that policies were present even when the sequence is empty, so Encode writes an empty
  // policies sequence back rather than dropping it.
  HasPolicies = true;
  return DerReadSequenceOfItems(Data, Len, Pos, Policies, &ReadPolicyInformation) &&
                 DerContextExhausted(Data, Len, Pos, seq)
             ? true
             : Refuse();
}

TDerBlob Ta_signingCertificate::Encode() const {
  return DerEncodeSequence(EncodeSequenceOfItems(Certs),
                           HasPolicies || !Policies.empty() ? EncodeSequenceOfItems(Policies) : TDerBlob());
}

// ---- Time-stamp token -------------------------------------------------------------------------

bool Ta_signatureTimeStampToken::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // The guard lives for the whole ReadContentInfo call. A token whose contents reach this decoder
  // again is read at a deeper level, and past the limit Decode gives False before reading
  // anything.
  Content.reset();
  const TObjectNesting nesting;
  if (nesting.TooDeep()) return false;
  Content = ReadContentInfo(Data, Len, Pos);
  return Content != nullptr;
}

TDerBlob Ta_signatureTimeStampToken::Encode() const {
  // Without a content the attribute encodes as nothing.
  return Content != nullptr ? EncodeContentInfo(*Content) : TDerBlob();
}

// ---- Signature policy identifier ----------------------------------------------------------------

bool Ta_ets_sigPolicyId::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // Either a NULL, meaning the policy is implied, or a SEQUENCE of policy OID, a SEQUENCE of hash
  // algorithm and OCTET STRING hash, then optional qualifiers. Any other identifier is refused.
  Implied = false;
  HashAlgorithm.reset();
  Hash.clear();
  Qualifiers.clear();
  TDerIdentifier id;
  if (!DerPeekIdentifier(Data, Len, Pos, id)) return false;
  if (id.Is(kDerClassUniversal, false, 5)) {
    Implied = DerReadNull(Data, Len, Pos);
    return Implied;
  }
  if (!id.Is(kDerClassUniversal, true, 16)) return Refuse();
  // Guards the read of the algorithm identifier and the qualifiers below, which may hold nested
  // objects.
  const TObjectNesting nesting;
  if (nesting.TooDeep()) return false;
  TDerSequenceContext seq;
  TDerSequenceContext hash;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerReadWritableOidArcs(Data, Len, Pos, PolicyId) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerOpenSequence(Data, Len, Pos, hash) || !DerNextElement(Data, Len, Pos, hash))
    return Refuse();
  HashAlgorithm = ReadAlgorithmIdentifier(Data, Len, Pos);
  // The hash pair must hold exactly these two elements, and the outer sequence must go on or end
  // cleanly afterwards.
  if (HashAlgorithm == nullptr || !DerNextElement(Data, Len, Pos, hash) ||
      !DerReadContent(Data, Len, Pos, 4, kDerClassUniversal, Hash) || !DerContextExhausted(Data, Len, Pos, hash) ||
      !DerMoreElements(Data, Len, Pos, seq))
    return Refuse();
  if (!seq.More) return true;
  return ReadPolicyQualifiers(Data, Len, Pos, Qualifiers) && DerContextExhausted(Data, Len, Pos, seq) ? true : Refuse();
}

TDerBlob Ta_ets_sigPolicyId::Encode() const {
  // Implied wins over any other field that may be set. Without a hash algorithm nothing is
  // written.
  if (Implied) return DerEncodeNull();
  if (HashAlgorithm == nullptr) return {};
  return DerEncodeSequence(EncodeOidArcs(PolicyId),
                           DerEncodeSequence(EncodeAlgorithmIdentifier(*HashAlgorithm),
                                             DerEncodeOctetString(Hash.data(), static_cast<int32_t>(Hash.size()))),
                           EncodePolicyQualifiers(Qualifiers));
}

// ---- National signature extension information --------------------------------------------------

bool TivkTSData::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  // Read order: name, then two big numbers, then the end of the sequence. Each field is assigned
  // as it is read, so after a failure the fields read before it keep their new values.
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      (Name = ReadRDNSequence(Data, Len, Pos)) == nullptr || !DerNextElement(Data, Len, Pos, seq) ||
      (First = DerReadBigNum(Data, Len, Pos)) == nullptr || !DerNextElement(Data, Len, Pos, seq) ||
      (Second = DerReadBigNum(Data, Len, Pos)) == nullptr || !DerContextExhausted(Data, Len, Pos, seq))
    return Refuse();
  return true;
}

TDerBlob TivkTSData::Encode() const {
  // All three parts are needed; missing ones are reported through ParseFailed and give an empty
  // blob.
  if (Name == nullptr || First == nullptr || Second == nullptr) {
    ParseFailed();
    return {};
  }
  return DerEncodeSequence(Name->Encode(), DerEncodeBigNum(First.get()), DerEncodeBigNum(Second.get()));
}

// The outer SEQUENCE holds an inner SEQUENCE of a time and an optional [0] constructed TivkTSData,
// followed by a signature algorithm that ReadSignatureAlgorithm reads into SignatureBits and
// Signature. The bytes of the whole outer SEQUENCE are kept in Encoding.
bool T_IIT_attr_sign_ext_info::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TSData.reset();
  Signature.reset();
  Encoding.clear();
  const int32_t start = Pos;
  TDerSequenceContext seq;
  TDerSequenceContext inner;
  uint32_t tag = 0;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq) ||
      !DerOpenSequence(Data, Len, Pos, inner) || !DerNextElement(Data, Len, Pos, inner) ||
      !DerReadTime(Data, Len, Pos, FileTime, Text, tag) || !DerMoreElements(Data, Len, Pos, inner))
    return Refuse();
  // The time's string tag is kept alongside FileTime and Text so the original time type is known.
  Tag = static_cast<int32_t>(tag);
  TDerIdentifier id;
  if (inner.More && DerPeekIdentifier(Data, Len, Pos, id) && id.Is(kDerClassContext, true, 0)) {
    TDerSequenceContext ctx;
    uint32_t ctxTag = 0;
    TSData = std::make_unique<TivkTSData>();
    // The [0] wrapper must hold exactly one TivkTSData.
    if (!DerOpenContextTag(Data, Len, Pos, ctxTag, ctx) || !DerNextElement(Data, Len, Pos, ctx) ||
        !TSData->Decode(Data, Len, Pos) || !DerContextExhausted(Data, Len, Pos, ctx) ||
        !DerMoreElements(Data, Len, Pos, inner))
      return Refuse();
  }
  // After the time and the optional [0] element the inner sequence must have ended. Any other
  // element there is refused before the signature algorithm is read.
  if (inner.More || !DerNextElement(Data, Len, Pos, seq) ||
      !ReadSignatureAlgorithm(Data, Len, Pos, SignatureBits, Signature) || !DerContextExhausted(Data, Len, Pos, seq))
    return Refuse();
  // Filled only on success; after a failure Encoding stays empty from the clear above.
  Encoding = foundation::TSecureBytes(Data + start, static_cast<size_t>(Pos - start));
  return true;
}

}  // namespace pki
