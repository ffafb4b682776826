/*
 * Builds the recurring DER wrappers around an identified object's OID and value, and the SEQUENCE
 * OF and SET OF lists of them. Each single-object encoder asks the object for GetOidDer and Encode
 * and wraps the two results. The list encoders run one of those encoders over each item through
 * EncodeList.
 */
#include "pki/GenericEncoders.h"

#include "pki/DerWriter.h"
#include "pki/OidTable.h"

namespace pki {
namespace {

using TElementEncoder = TDerBlob (*)(const TsmIdentifiedObject&);

// The element encoder over every item in list order, collected into one structure.
TDerBlob EncodeList(TIdentifiedObjectRefs List, TElementEncoder Element, bool Set) {
  TDerBlobList items;
  items.reserve(List.size());
  // Null items are skipped, so the structure may hold fewer elements than List, and the rest keep
  // their order.
  for (const TsmIdentifiedObject* item : List)
    if (item != nullptr) items.push_back(Element(*item));
  // Set only picks the outer tag, 31 instead of 30; the items are not reordered.
  return Set ? DerEncodeSetOfBlobs(items) : DerEncodeSequenceOfBlobs(items);
}

}  // namespace

TDerBlob EncodeAlgorithmIdentifier(const TsmIdentifiedObject& Obj) {
  TDerBlob oid = Obj.GetOidDer();
  return DerEncodeSequence(std::move(oid), Obj.Encode());
}

TDerBlob EncodeOidAndValue(const TsmIdentifiedObject& Obj) { return EncodeAlgorithmIdentifier(Obj); }

TDerBlob EncodeContentInfo(const TsmIdentifiedObject& Obj) {
  TDerBlob oid = Obj.GetOidDer();
  return DerEncodeSequence(std::move(oid), DerEncodeExplicit(0, Obj.Encode()));
}

TDerBlob EncodeAttribute(const TsmIdentifiedObject& Obj) {
  // Only a TsmIdentifiedAttribute with a non-empty ReadEncoding, the attribute's bytes as read
  // from data, is copied out. Any other object, or an attribute built in code, is encoded afresh
  // from its OID and value. Changes made to a read attribute's value therefore do not show in this
  // output.
  if (const auto* read = dynamic_cast<const TsmIdentifiedAttribute*>(&Obj);
      read != nullptr && !read->ReadEncoding.empty())
    return DerBlobFromBytes(read->ReadEncoding.data(), static_cast<int32_t>(read->ReadEncoding.size()));
  TDerBlob oid = Obj.GetOidDer();
  // DerEncodeSet wraps the one value, so each attribute written here carries exactly one value.
  return DerEncodeSequence(std::move(oid), DerEncodeSet(Obj.Encode()));
}

TDerBlob EncodeSequenceOfOidAndValue(TIdentifiedObjectRefs List) {
  return EncodeList(List, &EncodeOidAndValue, false);
}
TDerBlob EncodeSetOfOidAndValue(TIdentifiedObjectRefs List) { return EncodeList(List, &EncodeOidAndValue, true); }
TDerBlob EncodeAttributeSet(TIdentifiedObjectRefs List) { return EncodeList(List, &EncodeAttribute, true); }
TDerBlob EncodeAttributeSequence(TIdentifiedObjectRefs List) { return EncodeList(List, &EncodeAttribute, false); }

TDerBlob EncodeOidIndexList(std::span<const uint16_t> List) {
  TDerBlobList items;
  items.reserve(List.size());
  // Each index becomes its OBJECT IDENTIFIER element through OidIndexToDer, in list order.
  for (uint16_t index : List) items.push_back(OidIndexToDer(index));
  return DerEncodeSequenceOfBlobs(items);
}

}  // namespace pki
