// X.509 distinguished names: a Name (RDNSequence) is a SEQUENCE OF
// RelativeDistinguishedName, each a SET OF AttributeTypeAndValue, each a SEQUENCE
// { type OBJECT IDENTIFIER, value }. The attribute values are objects of the name
// attribute classes (NameAttributes.h), created from their OIDs; a type that is not in
// the OID table is kept as a Tna_Unknown. Names and RDNs keep the order they were read
// or built in: a SET OF is never sorted, so a Name is written back as it was read.
#pragma once

#include "pki/DerBlob.h"
#include "pki/IdentifiedObject.h"
#include "pki/NameAttributes.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pki {

// Names nest through the role attribute and directory names; deeper nesting is
// refused, so crafted input cannot exhaust the stack.
constexpr int kMaxNameNesting = 8;

// One RelativeDistinguishedName.
class TX509RDName : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // SET OF AttributeTypeAndValue; an empty SET gives no attributes. An OID listed in
  // the table whose class is not a name attribute fails; an unlisted one is kept.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SET OF SEQUENCE { OID, value } in list order; 31 00 without attributes.
  TDerBlob Encode() const override;

  std::vector<std::unique_ptr<TX509NameAttributeAbstract>> Attributes;
};
inline constexpr TClass TX509RDName::Class = DescribeClass<TX509RDName, TsmPrimitive>("TX509RDName");

// A Name.
class TX509RDNSequence : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // SEQUENCE OF RDN; 30 00 gives no RDNs. Fails beyond kMaxNameNesting nested Names.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE OF the RDNs in list order; 30 00 without RDNs.
  TDerBlob Encode() const override;

  std::vector<std::unique_ptr<TX509RDName>> RDNs;
};
inline constexpr TClass TX509RDNSequence::Class = DescribeClass<TX509RDNSequence, TsmPrimitive>("TX509RDNSequence");

// A Name / one RDN decoded at Pos; null when it does not decode.
std::unique_ptr<TX509RDNSequence> ReadRDNSequence(const uint8_t* Data, int32_t Len, int32_t& Pos);
std::unique_ptr<TX509RDName> ReadRDName(const uint8_t* Data, int32_t Len, int32_t& Pos);

}  // namespace pki
