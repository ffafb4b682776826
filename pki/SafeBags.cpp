/*
 * Reads and writes PKCS#12 SafeBags and SafeContents, and finds bag attributes. ReadSafeBag makes
 * the object registered for the bagId, lets its own Decode read the value inside [0], then reads
 * the attribute SET and refuses a repeated attribute type. EncodeSafeBag writes the same layout
 * back from the bag's Encode and Attributes. Clone copies a bag through that round trip, so a bag
 * that cannot be written cannot be copied.
 */
#include "pki/SafeBags.h"

#include "pki/ContentTypes.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/FriendlyName.h"
#include "pki/GenericEncoders.h"
#include "pki/NameAttributes.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

// Every failure in ReadSafeBag after the bag exists comes here, so ParseFailed is reported and the
// partly read bag is destroyed on return.
std::unique_ptr<T12pBag> Refuse() {
  ParseFailed();
  return nullptr;
}

// True when the bag already has an attribute of Attribute's type. Attributes of types
// outside the OID table all answer OidUnknown, so theirs are told apart by their OIDs.
bool HasAttributeType(const T12pBag& Bag, const TsmIdentifiedAttribute& Attribute) {
  const uint16_t index = Attribute.OidIndex();
  if (index != OidUnknown) return FindBagAttribute(Bag, index) != nullptr;
  const TDerBlob oid = Attribute.GetOidDer();
  for (const auto& held : Bag.Attributes)
    if (held->OidIndex() == OidUnknown && SameDerBlob(held->GetOidDer(), oid)) return true;
  return false;
}

// The SET of bag attributes at Pos, appended to the bag's list; an attribute type that
// the bag already has fails the read.
bool ReadBagAttributes(const uint8_t* Data, int32_t Len, int32_t& Pos, T12pBag& Bag) {
  TDerSequenceContext set;
  if (!DerOpenSet(Data, Len, Pos, set)) return false;
  // The loop is left only by a return: set.More false is the SET's end and a success, even for an
  // empty SET, while DerMoreElements answering False falls through to the final False.
  while (DerMoreElements(Data, Len, Pos, set)) {
    if (!set.More) return true;
    std::unique_ptr<TsmIdentifiedAttribute> attribute;
    if (!ReadAttribute(Data, Len, Pos, attribute)) return false;
    if (HasAttributeType(Bag, *attribute)) {
      ParseFailed();  // a repeated attribute type
      return false;
    }
    Bag.Attributes.push_back(std::move(attribute));
  }
  return false;
}

// The string of the bag's first attribute of the OID index, when it is a string of
// type T.
template <class T>
bool GetBagString(const T12pBag& Bag, uint16_t OidIndex, AnsiString& Text, int32_t& Tag) {
  Text.clear();
  Tag = 0;
  // Only the first attribute of the index is checked; if it is not a T, the answer is False even
  // when a later attribute is one.
  const auto* attribute = dynamic_cast<const T*>(FindBagAttribute(Bag, OidIndex));
  if (attribute == nullptr) return false;
  Text = attribute->Text;
  Tag = attribute->Tag;
  return true;
}

}  // namespace

// ---- Bags -----------------------------------------------------------------------------------

std::unique_ptr<TsmIdentifiedObject> T12pBag::Clone() const {
  const TDerBlob encoding = EncodeSafeBag(*this);
  int32_t pos = 0;
  std::unique_ptr<T12pBag> copy = ReadSafeBag(encoding.Data(), encoding.Len(), pos);
  // A null result or a pos short of the encoding's length gives no copy; a keyBag without a
  // KeyInfo encodes empty, so its copy is null.
  if (copy == nullptr || pos != encoding.Len()) return nullptr;
  return copy;
}

bool T12PkeyBag::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  // The new object replaces KeyInfo only after it reads, so a failed Decode keeps the KeyInfo held
  // before.
  auto keyInfo = std::make_unique<TPrivateKeyInfo>();
  if (!keyInfo->Decode(Data, Len, Pos)) return false;
  KeyInfo = std::move(keyInfo);
  return true;
}

TDerBlob T12PkeyBag::Encode() const { return KeyInfo != nullptr ? KeyInfo->Encode() : TDerBlob(); }

bool T12Ppkcs8ShroudedKeyBag::Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq)) return false;
  Algorithm = ReadAlgorithmIdentifier(Data, Len, Pos);
  foundation::TSecureBytes encryptedKey;
  // Several OCTET STRINGs are joined into one key, which Encode writes back as a single OCTET
  // STRING.
  if (Algorithm == nullptr || !DerAppendOctetStringsToEnd(Data, Len, Pos, seq, encryptedKey)) return false;
  EncryptedKey = std::move(encryptedKey);
  return true;
}

TDerBlob T12Ppkcs8ShroudedKeyBag::Encode() const {
  if (Algorithm == nullptr) return {};
  return DerEncodeSequence(EncodeAlgorithmIdentifier(*Algorithm),
                           DerEncodeOctetString(EncryptedKey.data(), static_cast<int32_t>(EncryptedKey.size())));
}

bool TCertBag_sdsiCertificate::Decode(const uint8_t*, int32_t, int32_t&) {
  ParseFailed();
  return false;
}

TDerBlob TCertBag_sdsiCertificate::Encode() const {
  ParseFailed();
  return {};
}

// ---- SafeContents -----------------------------------------------------------------------------

std::unique_ptr<T12pBag> ReadSafeBag(const uint8_t* Data, int32_t Len, int32_t& Pos) {
  TDerSequenceContext seq;
  // A failure before the bag exists returns null without reporting to ParseFailed.
  if (!DerOpenSequence(Data, Len, Pos, seq) || !DerNextElement(Data, Len, Pos, seq)) return nullptr;
  uint16_t index;
  std::unique_ptr<T12pBag> bag = CreateFromOid<T12pBag>(Data, Len, Pos, index);
  TDerSequenceContext value;
  uint32_t tag;
  // In order: the bagId's class must exist, a [0] must hold exactly what the bag's Decode reads,
  // and DerMoreElements then sets seq.More when attributes follow. Unread bag types fail at their
  // Decode.
  if (bag == nullptr || !DerNextElement(Data, Len, Pos, seq) || !DerOpenContextTag(Data, Len, Pos, tag, value) ||
      tag != 0 || !DerNextElement(Data, Len, Pos, value) || !bag->Decode(Data, Len, Pos) ||
      !DerContextExhausted(Data, Len, Pos, value) || !DerMoreElements(Data, Len, Pos, seq))
    return Refuse();
  if (seq.More && (!ReadBagAttributes(Data, Len, Pos, *bag) || !DerContextExhausted(Data, Len, Pos, seq)))
    return Refuse();
  return bag;
}

bool ReadSafeContents(const uint8_t* Data, int32_t Len, int32_t& Pos, TBagList& List) {
  return DerReadSequenceOfItems(Data, Len, Pos, List, &ReadSafeBag);
}

TDerBlob EncodeSafeBag(const T12pBag& Bag) {
  TDerBlob value = Bag.Encode();
  if (value.Empty()) return {};
  TDerBlob attributes;
  // With no attributes this blob stays empty, so no empty SET is written, even for a bag that was
  // read with one.
  if (!Bag.Attributes.empty()) attributes = EncodeAttributeSet(ObjectRefs(Bag.Attributes));
  return DerEncodeSequence(Bag.GetOidDer(), DerEncodeExplicit(0, std::move(value)), std::move(attributes));
}

TDerBlob EncodeSafeContents(std::span<const T12pBag* const> List) {
  TDerBlobList items;
  items.reserve(List.size());
  for (const T12pBag* bag : List) {
    // A null entry is skipped, but one item that encodes empty makes the whole result empty.
    if (bag == nullptr) continue;
    items.push_back(EncodeSafeBag(*bag));
    if (items.back().Empty()) return {};
  }
  return DerEncodeSequenceOfBlobs(items);
}

// ---- Lookups ---------------------------------------------------------------------------------

const TsmIdentifiedAttribute* FindBagAttribute(const T12pBag& Bag, uint16_t OidIndex) {
  for (const auto& attribute : Bag.Attributes)
    if (attribute != nullptr && attribute->OidIndex() == OidIndex) return attribute.get();
  return nullptr;
}

bool GetBagFriendlyName(const T12pBag& Bag, AnsiString& Text, int32_t& Tag) {
  return GetBagString<Ta_friendlyName>(Bag, Ta_friendlyName::Class.OidIndex(), Text, Tag);
}

bool GetBagCommonName(const T12pBag& Bag, AnsiString& Text, int32_t& Tag) {
  return GetBagString<TX509NameAttributeString>(Bag, Tna_commonName::Class.OidIndex(), Text, Tag);
}

}  // namespace pki
