// The shapes that recur throughout PKCS#7/CMS, PKCS#12 and X.509, written once over
// TsmIdentifiedObject: the object supplies its OID (GetOidDer) and its value (Encode),
// the encoder adds the surrounding structure. Every result is a new blob owned by the
// caller; objects and lists are only read. An element whose encoding is empty is left
// out of its structure. SET OF is written in list order, never sorted.
#pragma once

#include "pki/DerBlob.h"
#include "pki/IdentifiedObject.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <ranges>
#include <span>
#include <vector>

namespace pki {

// SEQUENCE { OID, value }: an AlgorithmIdentifier (no parameters element when the value
// is empty); with OidUnknown the SEQUENCE holds the value alone.
TDerBlob EncodeAlgorithmIdentifier(const TsmIdentifiedObject& Obj);
// The same bytes: the element form of the AttributeTypeAndValue lists.
TDerBlob EncodeOidAndValue(const TsmIdentifiedObject& Obj);
// SEQUENCE { OID, [0] EXPLICIT value }; the [0] is always written (A0 00 when empty).
TDerBlob EncodeContentInfo(const TsmIdentifiedObject& Obj);
// SEQUENCE { OID, SET { value } }; an empty value gives the empty SET 31 00. An
// attribute read from data is written as it was read (its ReadEncoding).
TDerBlob EncodeAttribute(const TsmIdentifiedObject& Obj);

// The lists: the objects in list order (ObjectRefs makes that form of any list of
// pointers to identified objects, raw or owning); null items are skipped. An empty
// list gives the empty structure, 30 00 or 31 00, so callers that must leave out an
// absent list test it before they call.
using TIdentifiedObjectRefs = std::span<const TsmIdentifiedObject* const>;

template <class L>
concept IdentifiedObjectList = std::ranges::input_range<const L> &&
    requires(std::ranges::range_reference_t<const L> Item) {
      { std::to_address(Item) } -> std::convertible_to<const TsmIdentifiedObject*>;
    };

template <IdentifiedObjectList L>
std::vector<const TsmIdentifiedObject*> ObjectRefs(const L& List) {
  std::vector<const TsmIdentifiedObject*> refs;
  for (const auto& item : List) refs.push_back(std::to_address(item));
  return refs;
}

// SEQUENCE OF EncodeOidAndValue.
TDerBlob EncodeSequenceOfOidAndValue(TIdentifiedObjectRefs List);
// SET OF EncodeOidAndValue (an X.509 RelativeDistinguishedName).
TDerBlob EncodeSetOfOidAndValue(TIdentifiedObjectRefs List);
// SET OF EncodeAttribute (attributes of bags, of a PrivateKeyInfo, unprotected
// attributes of an EncryptedData).
TDerBlob EncodeAttributeSet(TIdentifiedObjectRefs List);
// SEQUENCE OF EncodeAttribute (subject directory attributes).
TDerBlob EncodeAttributeSequence(TIdentifiedObjectRefs List);

// SEQUENCE OF OBJECT IDENTIFIER, one per OID index; OidUnknown items write nothing.
TDerBlob EncodeOidIndexList(std::span<const uint16_t> List);

}  // namespace pki
