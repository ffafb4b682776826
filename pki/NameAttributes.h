// The attribute types of X.509 names (the type and value of an AttributeTypeAndValue).
// Each type is a class of its own, created from its OID by the OID class registry, and
// an attribute in its own right: a name attribute can stand in any attribute list, and
// an ID's name is a Tna_commonName in its keyBag's attributes.
//
// The string-valued types are made from one table, PKI_STRING_NAME_ATTRIBUTES, which
// gives every kind its class and OID. Every string type accepts any string tag on
// reading and writes the tag it holds; the value is the raw content octets, never
// converted.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/DerBlob.h"
#include "pki/GeneralName.h"
#include "pki/IdentifiedObject.h"

#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace pki {

// The kind of a string attribute: its row in kStringNameAttributes, or
// kNameAttributeKindUnknown for Tna_Unknown.
using TNameAttributeKind = uint8_t;
constexpr TNameAttributeKind kNameAttributeKindUnknown = 37;

class TX509NameAttributeAbstract : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // The attribute as display text; only a role has one, every other type gives an
  // empty text.
  virtual WideString GetText() const = 0;
};
inline constexpr TClass TX509NameAttributeAbstract::Class =
    DescribeClass<TX509NameAttributeAbstract, TsmIdentifiedAttribute>("TX509NameAttributeAbstract");

// A string-valued attribute: Tag is the universal tag number of the string type, Text
// the content octets as they stand.
class TX509NameAttributeString : public TX509NameAttributeAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // DerReadAnyString into Text and Tag: tag numbers 12, 18 to 28 and 30, class and
  // constructed bit ignored; Tag is set and Pos moves past the element also when the
  // element is refused.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // Identifier octet Tag, the DER length, the bytes of Text.
  TDerBlob Encode() const override;
  WideString GetText() const override { return {}; }
  virtual TNameAttributeKind AttributeKind() const = 0;

  int32_t Tag = 0;
  AnsiString Text;
};
inline constexpr TClass TX509NameAttributeString::Class =
    DescribeClass<TX509NameAttributeString, TX509NameAttributeAbstract>("TX509NameAttributeString");

// The string attribute types: kind (the value of AttributeKind), class, OID index and
// the OID as the OID table lists it at that index. The one table from which the classes
// and kStringNameAttributes are made.
// clang-format off
#define PKI_STRING_NAME_ATTRIBUTES(X) \
  X(0, Tna_commonName, 400, "2.5.4.3")                         \
  X(1, Tna_name, 431, "2.5.4.41")                              \
  X(2, Tna_surname, 401, "2.5.4.4")                            \
  X(3, Tna_givenName, 432, "2.5.4.42")                         \
  X(4, Tna_organizationName, 407, "2.5.4.10")                  \
  X(5, Tna_organizationalUnitName, 408, "2.5.4.11")            \
  X(6, Tna_emailAddress, 132, "1.2.840.113549.1.9.1")          \
  X(7, Tna_title, 409, "2.5.4.12")                             \
  X(8, Tna_signingDescription, 143, "1.2.840.113549.1.9.13")   \
  X(9, Tna_serialNumber, 402, "2.5.4.5")                       \
  X(10, Tna_countryName, 403, "2.5.4.6")                       \
  X(11, Tna_localityName, 404, "2.5.4.7")                      \
  X(12, Tna_stateOrProvinceName, 405, "2.5.4.8")               \
  X(13, Tna_initials, 433, "2.5.4.43")                         \
  X(14, Tna_generationQualifier, 434, "2.5.4.44")              \
  X(15, Tna_dnQualifier, 435, "2.5.4.46")                      \
  X(16, Tna_pseudonym, 436, "2.5.4.65")                        \
  X(17, Tna_unstructuredName, 133, "1.2.840.113549.1.9.2")     \
  X(18, Tna_unstructuredAddress, 139, "1.2.840.113549.1.9.8")  \
  X(19, Tna_placeOfBirth, 329, "1.3.6.1.5.5.7.9.2")            \
  X(20, Tna_gender, 330, "1.3.6.1.5.5.7.9.3")                  \
  X(21, Tna_countryOfCitizenship, 331, "1.3.6.1.5.5.7.9.4")    \
  X(22, Tna_countryOfResidence, 332, "1.3.6.1.5.5.7.9.5")      \
  X(23, Tna_countryObsolete, 333, "1.3.6.1.5.5.7.9.6")         \
  X(24, Tna_knowledgeInformation, 399, "2.5.4.2")              \
  X(25, Tna_streetAddress, 406, "2.5.4.9")                     \
  X(26, Tna_description, 410, "2.5.4.13")                      \
  X(27, Tna_businessCategory, 412, "2.5.4.15")                 \
  X(28, Tna_postalCode, 414, "2.5.4.17")                       \
  X(29, Tna_postOfficeBox, 415, "2.5.4.18")                    \
  X(30, Tna_physicalDeliveryOfficeName, 416, "2.5.4.19")       \
  X(31, Tna_telephoneNumber, 417, "2.5.4.20")                  \
  X(32, Tna_x121Address, 420, "2.5.4.24")                      \
  X(33, Tna_internationalISDNNumber, 421, "2.5.4.25")          \
  X(34, Tna_destinationIndicator, 423, "2.5.4.27")             \
  X(35, Tna_dateOfBirth, 328, "1.3.6.1.5.5.7.9.1")             \
  X(36, Tna_UaEDRPOU, 61, "1.2.804.2.1.1.1.11.1.4.2.1")
// clang-format on

// One class per string attribute type: it adds nothing but its OID and its kind.
#define PKI_DECLARE_STRING_NAME_ATTRIBUTE(Kind, Name, Index, Oid)                          \
  class Name final : public TX509NameAttributeString {                                   \
   public:                                                                               \
    static const TClass Class;                                                           \
    const TClass& ClassType() const override { return Class; }                           \
    TNameAttributeKind AttributeKind() const override { return Kind; }                   \
  };                                                                                     \
  inline constexpr TClass Name::Class = DescribeClass<Name, TX509NameAttributeString>(#Name, {.OidIndex = Index});
PKI_STRING_NAME_ATTRIBUTES(PKI_DECLARE_STRING_NAME_ATTRIBUTE)
#undef PKI_DECLARE_STRING_NAME_ATTRIBUTE

// The same table as data, by kind.
struct TStringNameAttributeRow {
  const TClass* Class;
  std::string_view Oid;
};
#define PKI_STRING_NAME_ATTRIBUTE_ROW(Kind, Name, Index, Oid) {&Name::Class, Oid},
inline constexpr TStringNameAttributeRow kStringNameAttributes[] = {PKI_STRING_NAME_ATTRIBUTES(PKI_STRING_NAME_ATTRIBUTE_ROW)};
#undef PKI_STRING_NAME_ATTRIBUTE_ROW
static_assert(std::size(kStringNameAttributes) == kNameAttributeKindUnknown);

// An attribute whose type is not in the OID table: its OID as read and its whole value
// element, written back byte for byte. Tag is the value's tag number; Text stays empty.
class Tna_Unknown final : public TX509NameAttributeString {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  Tna_Unknown() = default;
  explicit Tna_Unknown(const TOidArcs& Arcs) : Oid(Arcs) {}

  // Any element of definite length that lies inside the data; an indefinite length or
  // one that runs past the data is refused.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override { return DerBlobFromBytes(Value.data(), static_cast<int32_t>(Value.size())); }
  // The stored OID; empty when it cannot be written.
  TDerBlob GetOidDer() const override;
  TNameAttributeKind AttributeKind() const override { return kNameAttributeKindUnknown; }

  TOidArcs Oid{};
  foundation::TSecureBytes Value;
};
inline constexpr TClass Tna_Unknown::Class =
    DescribeClass<Tna_Unknown, TX509NameAttributeString>("Tna_Unknown", {.OidIndex = OidUnknown});

// One line of an address: its raw text and its string tag number.
struct TAddressLine {
  AnsiString Text;
  int32_t Tag = 0;
};

// PostalAddress: SEQUENCE OF string, one line each.
class Tna_X520AbstractAddress : public TX509NameAttributeAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // 30 00 without lines
  WideString GetText() const override { return {}; }

  std::vector<TAddressLine> Lines;
};
inline constexpr TClass Tna_X520AbstractAddress::Class =
    DescribeClass<Tna_X520AbstractAddress, TX509NameAttributeAbstract>("Tna_X520AbstractAddress");

class Tna_postalAddress final : public Tna_X520AbstractAddress {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass Tna_postalAddress::Class =
    DescribeClass<Tna_postalAddress, Tna_X520AbstractAddress>("Tna_postalAddress", {.OidIndex = 413});

class Tna_registeredAddress final : public Tna_X520AbstractAddress {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass Tna_registeredAddress::Class =
    DescribeClass<Tna_registeredAddress, Tna_X520AbstractAddress>("Tna_registeredAddress", {.OidIndex = 422});

// facsimileTelephoneNumber: one string, read and written as TX509NameAttributeString
// does; the inherited lines stay empty.
class Tna_facsimileTelephoneNumber final : public Tna_X520AbstractAddress {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;

  int32_t Tag = 0;
  AnsiString Text;
};
inline constexpr TClass Tna_facsimileTelephoneNumber::Class =
    DescribeClass<Tna_facsimileTelephoneNumber, Tna_X520AbstractAddress>("Tna_facsimileTelephoneNumber",
                                                                         {.OidIndex = 419});

// role: RoleSyntax ::= SEQUENCE { roleAuthority [0] GeneralNames OPTIONAL,
// roleName [1] GeneralName }.
class Tna_role final : public TX509NameAttributeAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The authority is read with its names directly inside the [0] or inside a SEQUENCE
  // there; the name is one GeneralName inside the [1]. An empty SEQUENCE gives neither;
  // any element left over fails.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE { [0] IMPLICIT GeneralNames (when there is an authority), [1] EXPLICIT
  // GeneralName (when there is a name) }.
  TDerBlob Encode() const override;
  // The role name's text, then each authority name's text, joined by ", ".
  WideString GetText() const override;

  std::unique_ptr<TX509GeneralNames> RoleAuthority;
  std::unique_ptr<TX509GeneralName> RoleName;
};
inline constexpr TClass Tna_role::Class =
    DescribeClass<Tna_role, TX509NameAttributeAbstract>("Tna_role", {.OidIndex = 437});

}  // namespace pki
