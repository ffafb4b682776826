// The X.509 certificate and CRL extensions, one class per extension type (certificate
// policies, CRL distribution points and QC statements are in CertPolicies.h). Each
// class decodes and encodes the extension's value and answers its kind number:
//
//   0 subject directory attributes  1 subject key identifier  2 key usage
//   3 private key usage period  4 subject alt name  5 issuer alt name
//   6 basic constraints  7 CRL number  8 reason code  9 instruction code
//   10 invalidity date  11 delta CRL indicator  12 issuing distribution point
//   13 certificate issuer  14 name constraints  15 CRL distribution points
//   16 certificate policies  17 policy mappings  18 policy constraints
//   19 authority key identifier  20 extended key usage  21 S-box identifier
//   22 QC statements  23 freshest CRL  24 DRFO code  25 authority information access
//   26 Netscape certificate type  27 financial criteria  28 Netscape comment
//   30 enrolment certificate type  31 CA version  32 logotype  33 Netscape CA policy
//   URL  34 authority key identifier (obsolete OID)  35 to 39 the Netscape base,
//   revocation, CA revocation, renewal URLs and SSL server name (29 is unused).
//
// The identifier-only classes (reason code, instruction code, issuing distribution
// point, policy mappings, policy constraints, logotype) know their OID, not their
// value: Decode answers False.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/CertExtension.h"
#include "pki/CmsReaders.h"
#include "pki/DerBlob.h"
#include "pki/FileTime.h"
#include "pki/GeneralName.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pki {

// ---- Bytes, bits, numbers and times ---------------------------------------------------

// An OCTET STRING value, kept as its content octets.
class TceOctetStringExtension : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // OCTET STRING
  foundation::TSecureBytes Octets;
};
inline constexpr TClass TceOctetStringExtension::Class =
    DescribeClass<TceOctetStringExtension, TX509CertificateExtension>("TceOctetStringExtension");

// 2.5.29.14: the key identifier.
class TceSubjectKeyIdentifier final : public TceOctetStringExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 1; }
};
inline constexpr TClass TceSubjectKeyIdentifier::Class =
    DescribeClass<TceSubjectKeyIdentifier, TceOctetStringExtension>("TceSubjectKeyIdentifier", {.OidIndex = 441});

// The maker's S-box identifier.
class TceSboxId final : public TceOctetStringExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 21; }
};
inline constexpr TClass TceSboxId::Class =
    DescribeClass<TceSboxId, TceOctetStringExtension>("TceSboxId", {.OidIndex = 284});

// 2.5.29.15: KeyUsage, a BIT STRING, and the usage mask made of its first four octets
// (the first octet as the least significant byte: digitalSignature 0x80 ...
// encipherOnly 0x01, decipherOnly 0x8000).
class TceKeyUsage final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 2; }
  // The BIT STRING (also the empty one, 03 01 00, which means no usage); the mask is
  // 0 for more than four octets.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // The bit string read, unchanged; otherwise the shortest BIT STRING of Mask: its
  // significant octets from the least significant byte on, the trailing zero bits of
  // the last octet unused. Mask 0 gives the empty BIT STRING 03 01 00.
  TDerBlob Encode() const override;
  TDerBitString Bits;
  bool HasBits = false;  // Bits was read (or set) and is written as it stands
  uint32_t Mask = 0;
};
inline constexpr TClass TceKeyUsage::Class =
    DescribeClass<TceKeyUsage, TX509CertificateExtension>("TceKeyUsage", {.OidIndex = 442});

// One time of a private key usage period: the text and its tag as read, the FILETIME,
// and whether it stood EXPLICIT ([n] { time }, as some older programs write it) rather
// than IMPLICIT (RFC 5280: [n] IMPLICIT GeneralizedTime).
struct TUsagePeriodTime {
  FILETIME FileTime{};
  AnsiString Text;  // empty: absent
  int32_t Tag = 24;
  bool Explicit = false;
};

// 2.5.29.16: PrivateKeyUsagePeriod, SEQUENCE { notBefore [0] GeneralizedTime
// OPTIONAL, notAfter [1] GeneralizedTime OPTIONAL }.
class TcePrivateKeyUsagePeriod final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 3; }
  // Each time primitive [n] (IMPLICIT, a GeneralizedTime text) or constructed [n]
  // holding a UTCTime or GeneralizedTime; an invalid time text fails; nothing may
  // follow notAfter. An empty SEQUENCE gives no times.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE of each time that has a text, in the form it was read in (new times
  // IMPLICIT).
  TDerBlob Encode() const override;
  TUsagePeriodTime NotBefore;
  TUsagePeriodTime NotAfter;
};
inline constexpr TClass TcePrivateKeyUsagePeriod::Class =
    DescribeClass<TcePrivateKeyUsagePeriod, TX509CertificateExtension>("TcePrivateKeyUsagePeriod", {.OidIndex = 443});

// BasicConstraints, SEQUENCE { cA BOOLEAN DEFAULT FALSE, pathLenConstraint INTEGER
// OPTIONAL }.
class TceBasicConstraints final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 6; }
  // The BOOLEAN, then the INTEGER (1 to 4 octets), each optional, in that order.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // The BOOLEAN when CA is True or was read, then the INTEGER when present.
  TDerBlob Encode() const override;
  bool CA = false;
  bool CAPresent = false;  // the BOOLEAN stood in the data (also as FALSE)
  int32_t PathLenConstraint = 0;
  bool PathLenPresent = false;
};
inline constexpr TClass TceBasicConstraints::Class =
    DescribeClass<TceBasicConstraints, TX509CertificateExtension>("TceBasicConstraints", {.OidIndex = 446});

// An INTEGER value of any length (RFC 5280 allows CRL numbers of 20 octets), kept as
// its content octets.
class TceIntegerExtension : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // INTEGER; nothing without octets
  // The number as a non-negative big number (null when there is none or the INTEGER is
  // negative).
  TBigNum Value() const;
  foundation::TSecureBytes Number;  // big-endian two's complement content octets
};
inline constexpr TClass TceIntegerExtension::Class =
    DescribeClass<TceIntegerExtension, TX509CertificateExtension>("TceIntegerExtension");

// 2.5.29.20: CRLNumber.
class TceCRLNumber final : public TceIntegerExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 7; }
};
inline constexpr TClass TceCRLNumber::Class =
    DescribeClass<TceCRLNumber, TceIntegerExtension>("TceCRLNumber", {.OidIndex = 447});

// 2.5.29.27: DeltaCRLIndicator, the base CRL number.
class TceDeltaCRLIndicator final : public TceIntegerExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 11; }
};
inline constexpr TClass TceDeltaCRLIndicator::Class =
    DescribeClass<TceDeltaCRLIndicator, TceIntegerExtension>("TceDeltaCRLIndicator", {.OidIndex = 451});

// 2.5.29.24: InvalidityDate, a UTCTime or GeneralizedTime.
class TceInvalidityDate final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 10; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // The kept text with its tag; without a text, the text made from FileTime.
  TDerBlob Encode() const override;
  FILETIME FileTime{};
  AnsiString Text;
  int32_t Tag = 0;
};
inline constexpr TClass TceInvalidityDate::Class =
    DescribeClass<TceInvalidityDate, TX509CertificateExtension>("TceInvalidityDate", {.OidIndex = 450});

// ---- Identifier-only extensions -------------------------------------------------------

// Decode answers False; Encode writes nothing; both call ParseFailed.
class TceIdentifierOnly : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
};
inline constexpr TClass TceIdentifierOnly::Class =
    DescribeClass<TceIdentifierOnly, TX509CertificateExtension>("TceIdentifierOnly");

#define PKI_IDENTIFIER_ONLY_EXTENSION(Name, Index, Kind)           \
  class Name final : public TceIdentifierOnly {                    \
   public:                                                         \
    static const TClass Class;                                     \
    const TClass& ClassType() const override { return Class; }     \
    TExtensionKind ExtensionKind() const override { return Kind; } \
  };                                                               \
  inline constexpr TClass Name::Class = DescribeClass<Name, TceIdentifierOnly>(#Name, {.OidIndex = Index});

PKI_IDENTIFIER_ONLY_EXTENSION(TceReasonCode, 448, 8)
PKI_IDENTIFIER_ONLY_EXTENSION(TceInstructionCode, 449, 9)
PKI_IDENTIFIER_ONLY_EXTENSION(TceIssuingDistributionPoint, 452, 12)
PKI_IDENTIFIER_ONLY_EXTENSION(TcePolicyMappings, 457, 17)
PKI_IDENTIFIER_ONLY_EXTENSION(TcePolicyConstraints, 459, 18)
#undef PKI_IDENTIFIER_ONLY_EXTENSION

// 1.3.6.1.5.5.7.1.12: identifier only; Encode writes nothing without a report.
class Ta_logotype final : public TceIdentifierOnly {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 32; }
  TDerBlob Encode() const override { return {}; }
};
inline constexpr TClass Ta_logotype::Class =
    DescribeClass<Ta_logotype, TceIdentifierOnly>("Ta_logotype", {.OidIndex = 307});

// ---- Names ----------------------------------------------------------------------------

// GeneralNames; an empty list fails.
class TceAltName : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // The names; nothing when none are held.
  TDerBlob Encode() const override;
  std::unique_ptr<TX509GeneralNames> Names;
};
inline constexpr TClass TceAltName::Class = DescribeClass<TceAltName, TX509CertificateExtension>("TceAltName");

class TceSubjectAltName final : public TceAltName {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 4; }
};
inline constexpr TClass TceSubjectAltName::Class =
    DescribeClass<TceSubjectAltName, TceAltName>("TceSubjectAltName", {.OidIndex = 444});

class TceIssuerAltName final : public TceAltName {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 5; }
};
inline constexpr TClass TceIssuerAltName::Class =
    DescribeClass<TceIssuerAltName, TceAltName>("TceIssuerAltName", {.OidIndex = 445});

// 2.5.29.29: the certificate issuer of a CRL entry.
class TceCertificateIssuer final : public TceAltName {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 13; }
};
inline constexpr TClass TceCertificateIssuer::Class =
    DescribeClass<TceCertificateIssuer, TceAltName>("TceCertificateIssuer", {.OidIndex = 453});

// GeneralSubtree, SEQUENCE { base GeneralName, minimum [0] DEFAULT 0, maximum [1]
// OPTIONAL }: only the base; a subtree with either distance fails.
class TGeneralSubtree final : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // SEQUENCE { base }
  std::unique_ptr<TX509GeneralName> Base;
};
inline constexpr TClass TGeneralSubtree::Class = DescribeClass<TGeneralSubtree, TsmPrimitive>("TGeneralSubtree");

using TGeneralSubtreeList = std::vector<std::unique_ptr<TGeneralSubtree>>;

// 2.5.29.30: NameConstraints, SEQUENCE { permittedSubtrees [0] GeneralSubtrees
// OPTIONAL, excludedSubtrees [1] GeneralSubtrees OPTIONAL }, IMPLICIT; a present list
// holds at least one subtree.
class TceNameConstraints final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 14; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // each non-empty list under its tag
  TGeneralSubtreeList Permitted;
  TGeneralSubtreeList Excluded;
};
inline constexpr TClass TceNameConstraints::Class =
    DescribeClass<TceNameConstraints, TX509CertificateExtension>("TceNameConstraints", {.OidIndex = 454});

// AuthorityKeyIdentifier, SEQUENCE { keyIdentifier [0] OPTIONAL, authorityCertIssuer
// [1] GeneralNames OPTIONAL, authorityCertSerialNumber [2] INTEGER OPTIONAL }, each
// kept in the form it was read in.
class TceAuthorityKeyIdentifierAbstract : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // [0]: a primitive [0] holds the identifier (IMPLICIT OCTET STRING); a constructed
  // [0] holds it as an OCTET STRING (EXPLICIT), which is unwrapped. [1]: GeneralNames
  // inside (or, EXPLICIT, inside a SEQUENCE inside); an empty list fails. [2]: the
  // serial number's octets, primitive or an INTEGER inside a constructed [2]. The
  // elements in this order; nothing may follow.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  foundation::TSecureBytes KeyId;
  bool HasKeyId = false;
  bool KeyIdExplicit = false;
  std::unique_ptr<TX509GeneralNames> Issuer;
  bool IssuerExplicit = false;
  foundation::TSecureBytes SerialNumber;  // INTEGER content octets; empty: absent
  bool SerialExplicit = false;
};
inline constexpr TClass TceAuthorityKeyIdentifierAbstract::Class =
    DescribeClass<TceAuthorityKeyIdentifierAbstract, TX509CertificateExtension>("TceAuthorityKeyIdentifierAbstract");

// 2.5.29.35.
class TceAuthorityKeyIdentifierNew final : public TceAuthorityKeyIdentifierAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 19; }
};
inline constexpr TClass TceAuthorityKeyIdentifierNew::Class =
    DescribeClass<TceAuthorityKeyIdentifierNew, TceAuthorityKeyIdentifierAbstract>("TceAuthorityKeyIdentifierNew",
                                                                                   {.OidIndex = 458});

// 2.5.29.1, read and written like 2.5.29.35.
class TceAuthorityKeyIdentifierObsolete final : public TceAuthorityKeyIdentifierAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 34; }
};
inline constexpr TClass TceAuthorityKeyIdentifierObsolete::Class =
    DescribeClass<TceAuthorityKeyIdentifierObsolete, TceAuthorityKeyIdentifierAbstract>(
        "TceAuthorityKeyIdentifierObsolete", {.OidIndex = 439});

// AccessDescription, SEQUENCE { accessMethod OBJECT IDENTIFIER, accessLocation
// GeneralName }.
class TAuthorityInfoAccessDescription final : public TASN1Primitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  uint16_t AccessMethod = OidUnknown;  // its index in the OID table
  TOidArcs MethodOid{};                // the method as read, also when it is unlisted
  std::unique_ptr<TX509GeneralName> AccessLocation;
};
inline constexpr TClass TAuthorityInfoAccessDescription::Class =
    DescribeClass<TAuthorityInfoAccessDescription, TASN1Primitive>("TAuthorityInfoAccessDescription");

// 1.3.6.1.5.5.7.1.1: SEQUENCE OF AccessDescription.
class TceAuthorityInfoAccess final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 25; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::vector<std::unique_ptr<TAuthorityInfoAccessDescription>> Descriptions;
};
inline constexpr TClass TceAuthorityInfoAccess::Class =
    DescribeClass<TceAuthorityInfoAccess, TX509CertificateExtension>("TceAuthorityInfoAccess", {.OidIndex = 305});

// 2.5.29.9: SubjectDirectoryAttributes, SEQUENCE SIZE (1..MAX) OF Attribute.
class TceSubjectDirectoryAttributes final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 0; }
  // At least one Attribute (ReadAttribute). An attribute whose type is an extension
  // is refused before it is decoded, and the whole is refused beyond
  // kMaxObjectNesting nested objects.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // SEQUENCE OF EncodeAttribute
  TAttributeList Attributes;
};
inline constexpr TClass TceSubjectDirectoryAttributes::Class =
    DescribeClass<TceSubjectDirectoryAttributes, TX509CertificateExtension>("TceSubjectDirectoryAttributes",
                                                                            {.OidIndex = 440});

// 2.5.29.37: ExtKeyUsageSyntax, SEQUENCE OF KeyPurposeId. Every purpose is kept as
// read, listed or not, and written back in its place.
class TceExtKeyUsage final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 20; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;  // an empty SEQUENCE too
  TDerBlob Encode() const override;
  // The purposes' indexes in the OID table, OidUnknown for unlisted ones, in order.
  std::vector<uint16_t> PurposeIndexes() const;
  // The unlisted purposes as dotted text, in order.
  std::vector<AnsiString> UnlistedPurposes() const;
  std::vector<TOidArcs> Purposes;
};
inline constexpr TClass TceExtKeyUsage::Class =
    DescribeClass<TceExtKeyUsage, TX509CertificateExtension>("TceExtKeyUsage", {.OidIndex = 460});

// ---- Netscape, Microsoft and national extensions ---------------------------------------

// 2.16.840.1.113730.1.1: the Netscape certificate type, a BIT STRING.
class TnetscapeCertType final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 26; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  TDerBitString Bits;
};
inline constexpr TClass TnetscapeCertType::Class =
    DescribeClass<TnetscapeCertType, TX509CertificateExtension>("TnetscapeCertType", {.OidIndex = 480});

// 1.3.6.1.4.1.311.2.1.27: SEQUENCE { BOOLEAN, BOOLEAN }, both required.
class TspcFinancialCriteria final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 27; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  bool FinancialInfoAvailable = false;
  bool MeetsCriteria = false;
};
inline constexpr TClass TspcFinancialCriteria::Class =
    DescribeClass<TspcFinancialCriteria, TX509CertificateExtension>("TspcFinancialCriteria", {.OidIndex = 262});

// A string value of any string type, written back with the tag it was read with.
class TceStringExtension : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;  // DerReadAnyString
  TDerBlob Encode() const override;
  AnsiString Text;  // raw content octets
  int32_t Tag = 22;
};
inline constexpr TClass TceStringExtension::Class =
    DescribeClass<TceStringExtension, TX509CertificateExtension>("TceStringExtension");

// The Netscape URL and name extensions (IA5String by their definition).
class Ta_netscapeIA5String : public TceStringExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass Ta_netscapeIA5String::Class =
    DescribeClass<Ta_netscapeIA5String, TceStringExtension>("Ta_netscapeIA5String");

#define PKI_STRING_EXTENSION(Name, Base, Index, Kind)              \
  class Name final : public Base {                                 \
   public:                                                         \
    static const TClass Class;                                     \
    const TClass& ClassType() const override { return Class; }     \
    TExtensionKind ExtensionKind() const override { return Kind; } \
  };                                                               \
  inline constexpr TClass Name::Class = DescribeClass<Name, Base>(#Name, {.OidIndex = Index});

PKI_STRING_EXTENSION(TceNetscapeComment, TceStringExtension, 487, 28)
PKI_STRING_EXTENSION(Ta_spcEnrollCerttypeExtension, TceStringExtension, 269, 30)
PKI_STRING_EXTENSION(Ta_netscapeCaPolicyURL, Ta_netscapeIA5String, 485, 33)
PKI_STRING_EXTENSION(Ta_netscapeBaseURL, Ta_netscapeIA5String, 481, 35)
PKI_STRING_EXTENSION(Ta_netscapeRevocationURL, Ta_netscapeIA5String, 482, 36)
PKI_STRING_EXTENSION(Ta_netscapeCaRevocationURL, Ta_netscapeIA5String, 483, 37)
PKI_STRING_EXTENSION(Ta_netscapeCertRenewalURL, Ta_netscapeIA5String, 484, 38)
PKI_STRING_EXTENSION(Ta_netscapeSslServerName, Ta_netscapeIA5String, 486, 39)
#undef PKI_STRING_EXTENSION

// 1.3.6.1.4.1.311.21.1: the CA version, an INTEGER of 1 to 4 octets.
class Ta_spcCertSrvCaVersion final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 31; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  int32_t Version = 0;
};
inline constexpr TClass Ta_spcCertSrvCaVersion::Class =
    DescribeClass<Ta_spcCertSrvCaVersion, TX509CertificateExtension>("Ta_spcCertSrvCaVersion", {.OidIndex = 270});

// 1.2.804.2.1.1.1.11.1.4.1.1: the DRFO code, a string, optionally inside a SET.
class TceUaDRFO final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 24; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  AnsiString Text;
  int32_t Tag = 0;
  bool Wrapped = false;  // the string stood inside a SET
};
inline constexpr TClass TceUaDRFO::Class =
    DescribeClass<TceUaDRFO, TX509CertificateExtension>("TceUaDRFO", {.OidIndex = 60});

}  // namespace pki
