// The attribute classes: one class per attribute type of CMS, PKCS#9, ESS, Microsoft
// and national profiles, each created from its OID by the OID class registry when the
// attribute reader meets it. Like Ta_friendlyName (FriendlyName.h), a class decodes
// and encodes one attribute value; the Attribute frame is ReadAttribute's and
// EncodeAttribute's. Several classes are identifiers only: the OID is known, the value
// is not, and Decode answers False.
//
// The monetary value and semantics information attributes are in CertPolicies.h.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/Algorithm.h"
#include "pki/CertExtension.h"
#include "pki/CertPolicies.h"
#include "pki/CmsReaders.h"
#include "pki/ContentTypes.h"
#include "pki/DerBlob.h"
#include "pki/FileTime.h"
#include "pki/GeneralName.h"
#include "pki/IdentifiedObject.h"
#include "pki/PublicKeyAlgorithm.h"
#include "pki/SignatureAlgorithm.h"
#include "pki/X509Name.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace pki {

// ---- Strings, octets, numbers, times -------------------------------------------------------

// One string value of any string type, written back with its tag (as the friendly
// name).
class TaStringAttribute : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;  // DerReadAnyString
  TDerBlob Encode() const override;
  AnsiString Text;  // raw content octets
  int32_t Tag = 0;
};
inline constexpr TClass TaStringAttribute::Class =
    DescribeClass<TaStringAttribute, TsmIdentifiedAttribute>("TaStringAttribute");

#define PKI_DERIVED_ATTRIBUTE(Name, Base, Index)               \
  class Name final : public Base {                             \
   public:                                                     \
    static const TClass Class;                                 \
    const TClass& ClassType() const override { return Class; } \
  };                                                           \
  inline constexpr TClass Name::Class = DescribeClass<Name, Base>(#Name, {.OidIndex = Index});

PKI_DERIVED_ATTRIBUTE(Ta_LocalMachineKeyset, TaStringAttribute, 268)
PKI_DERIVED_ATTRIBUTE(Ta_SenderEmail, TaStringAttribute, 272)
PKI_DERIVED_ATTRIBUTE(Ta_RecipientEmail, TaStringAttribute, 273)

// One string of the maker's token reference.
struct TTokenRefString {
  int32_t Tag = 0;
  AnsiString Text;
};

// The maker's token reference: SEQUENCE of exactly three strings.
class Ta_tokenRef final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::array<TTokenRefString, 3> Strings;
};
inline constexpr TClass Ta_tokenRef::Class =
    DescribeClass<Ta_tokenRef, TsmIdentifiedAttribute>("Ta_tokenRef", {.OidIndex = 271});

// An OCTET STRING value, kept as its content octets; RequiredLength (when not 0) is
// the only length taken.
class TaOctetStringAttribute : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // OCTET STRING
  virtual size_t RequiredLength() const { return 0; }
  foundation::TSecureBytes Octets;
};
inline constexpr TClass TaOctetStringAttribute::Class =
    DescribeClass<TaOctetStringAttribute, TsmIdentifiedAttribute>("TaOctetStringAttribute");

// 1.2.840.113549.1.9.4: the message digest.
PKI_DERIVED_ATTRIBUTE(Ta_messageDigest, TaOctetStringAttribute, 135)

// The national key identifiers: exactly 32 octets.
class TaKeyIdAttribute : public TaOctetStringAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  size_t RequiredLength() const override { return 32; }
};
inline constexpr TClass TaKeyIdAttribute::Class =
    DescribeClass<TaKeyIdAttribute, TaOctetStringAttribute>("TaKeyIdAttribute");

PKI_DERIVED_ATTRIBUTE(T_IIT_csr_DSTU4145_SignKeyID, TaKeyIdAttribute, 291)
PKI_DERIVED_ATTRIBUTE(T_IIT_csr_DSTU4145_DhKeyID, TaKeyIdAttribute, 293)

// The national key agreement key data: a BIT STRING.
class T_IIT_csr_DSTU4145_DhKeyData final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  TDerBitString Bits;
};
inline constexpr TClass T_IIT_csr_DSTU4145_DhKeyData::Class =
    DescribeClass<T_IIT_csr_DSTU4145_DhKeyData, TsmIdentifiedAttribute>("T_IIT_csr_DSTU4145_DhKeyData",
                                                                        {.OidIndex = 292});

// 1.2.840.113549.1.9.3: the content type, an OID whose registered class is a CMS
// content type.
class Ta_contentType final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  uint16_t ContentType = OidUnknown;
};
inline constexpr TClass Ta_contentType::Class =
    DescribeClass<Ta_contentType, TsmIdentifiedAttribute>("Ta_contentType", {.OidIndex = 134});

// 1.2.840.113549.1.9.5: the signing time, a UTCTime or GeneralizedTime.
class Ta_signingTime final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // The kept text with its tag; without a text, the text made from FileTime (UTCTime
  // for 1950 to 2049, GeneralizedTime otherwise).
  TDerBlob Encode() const override;
  FILETIME FileTime{};
  AnsiString Text;
  int32_t Tag = 0;
};
inline constexpr TClass Ta_signingTime::Class =
    DescribeClass<Ta_signingTime, TsmIdentifiedAttribute>("Ta_signingTime", {.OidIndex = 136});

// 1.2.840.113549.1.9.16.2.46: the binary signing time, an INTEGER of up to 8 octets.
class Ta_binarySigningTime final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  int64_t Value = 0;
};
inline constexpr TClass Ta_binarySigningTime::Class =
    DescribeClass<Ta_binarySigningTime, TsmIdentifiedAttribute>("Ta_binarySigningTime", {.OidIndex = 189});

// 1.2.616.1.101.3.1.1.2: the subject signature type, an ENUMERATED.
class TplGovSubjectSignatureType final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  int32_t Value = 0;
};
inline constexpr TClass TplGovSubjectSignatureType::Class =
    DescribeClass<TplGovSubjectSignatureType, TsmIdentifiedAttribute>("TplGovSubjectSignatureType", {.OidIndex = 6});

// 1.3.6.1.4.1.311.2.1.11: SEQUENCE OF OBJECT IDENTIFIER, each in the OID table.
class Ta_spcStatementType final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::vector<uint16_t> Statements;
};
inline constexpr TClass Ta_spcStatementType::Class =
    DescribeClass<Ta_spcStatementType, TsmIdentifiedAttribute>("Ta_spcStatementType", {.OidIndex = 251});

// 1.3.6.1.4.1.311.2.1.12: a SEQUENCE, its content kept as it stands.
class Ta_spcSpOpusInfo final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  foundation::TSecureBytes Content;
};
inline constexpr TClass Ta_spcSpOpusInfo::Class =
    DescribeClass<Ta_spcSpOpusInfo, TsmIdentifiedAttribute>("Ta_spcSpOpusInfo", {.OidIndex = 252});

// ---- Identifier only ---------------------------------------------------------------------------

// Decode answers False; Encode writes nothing; both after ParseFailed.
class TaIdentifierOnly : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
};
inline constexpr TClass TaIdentifierOnly::Class =
    DescribeClass<TaIdentifierOnly, TsmIdentifiedAttribute>("TaIdentifierOnly");

PKI_DERIVED_ATTRIBUTE(Ta_eSSSecurityLabel, TaIdentifierOnly, 157)
PKI_DERIVED_ATTRIBUTE(Ta_mlExpansionHistory, TaIdentifierOnly, 158)
PKI_DERIVED_ATTRIBUTE(Ta_msgSigDigest, TaIdentifierOnly, 160)
PKI_DERIVED_ATTRIBUTE(Ta_contentIdentifier, TaIdentifierOnly, 162)
PKI_DERIVED_ATTRIBUTE(Ta_equivalentLabel, TaIdentifierOnly, 164)
PKI_DERIVED_ATTRIBUTE(Ta_contentReference, TaIdentifierOnly, 165)
PKI_DERIVED_ATTRIBUTE(TextensionRequest, TaIdentifierOnly, 144)

// Not read (Decode answers False); Encode writes Inner's encoding when the program set
// one, else nothing.
class TaWriteOnly : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::unique_ptr<TASN1Primitive> Inner;
};
inline constexpr TClass TaWriteOnly::Class = DescribeClass<TaWriteOnly, TsmIdentifiedAttribute>("TaWriteOnly");

// 1.2.840.113549.1.9.6.
PKI_DERIVED_ATTRIBUTE(Ta_counterSignature, TaWriteOnly, 137)

// 1.3.6.1.4.1.311.3.2.1: not read; Encode writes SEQUENCE { OID of CountersignatureType,
// ContentInfo of Content } when both are set, else nothing.
class TMicrosoftTimeStampRequest final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  uint16_t CountersignatureType = OidUnknown;
  std::unique_ptr<TsmIdentifiedObject> Content;
};
inline constexpr TClass TMicrosoftTimeStampRequest::Class =
    DescribeClass<TMicrosoftTimeStampRequest, TsmIdentifiedAttribute>("TMicrosoftTimeStampRequest", {.OidIndex = 266});

// ---- Certificates and keys ---------------------------------------------------------------------

// IssuerAndSerialNumber, SEQUENCE { issuer Name, serialNumber INTEGER }.
class TaIssuerSerialAttribute : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // nothing without an issuer
  std::unique_ptr<TX509RDNSequence> Issuer;
  TBigNum Serial;
};
inline constexpr TClass TaIssuerSerialAttribute::Class =
    DescribeClass<TaIssuerSerialAttribute, TsmIdentifiedAttribute>("TaIssuerSerialAttribute");

PKI_DERIVED_ATTRIBUTE(Ta_issuerAndSerialNumber, TaIssuerSerialAttribute, 141)
PKI_DERIVED_ATTRIBUTE(Ta_MicrosoftSMimeEncryptCert, TaIssuerSerialAttribute, 267)

// 1.2.840.113549.1.9.16.2.11: SMIMEEncryptionKeyPreference, only the choice
// issuerAndSerialNumber [0] IMPLICIT.
class Ta_sMIMEEncryptionKeyPreference final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::unique_ptr<TX509RDNSequence> Issuer;
  TBigNum Serial;
};
inline constexpr TClass Ta_sMIMEEncryptionKeyPreference::Class =
    DescribeClass<Ta_sMIMEEncryptionKeyPreference, TsmIdentifiedAttribute>("Ta_sMIMEEncryptionKeyPreference",
                                                                           {.OidIndex = 166});

// 1.2.840.113549.1.9.12: a SubjectPublicKeyInfo whose algorithm is a public-key
// algorithm.
class Ta_EncryptionPublicKey final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // the SubjectPublicKeyInfo; nothing without a key
  std::unique_ptr<TPublicKeyAlgorithm> Algorithm;
  TDerBitString Key;
};
inline constexpr TClass Ta_EncryptionPublicKey::Class =
    DescribeClass<Ta_EncryptionPublicKey, TsmIdentifiedAttribute>("Ta_EncryptionPublicKey", {.OidIndex = 142});

// 1.2.840.113549.1.9.15: SMIMECapabilities, SEQUENCE OF SEQUENCE { capabilityID,
// parameters OPTIONAL }. The capabilities that name an algorithm class become
// algorithm objects (parameter form 1); the others are skipped. The whole encoding is
// kept and written back unchanged.
class Ta_smimeCapabilities final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::vector<std::unique_ptr<TsmAlgorithm>> Capabilities;
  foundation::TSecureBytes Encoding;
};
inline constexpr TClass Ta_smimeCapabilities::Class =
    DescribeClass<Ta_smimeCapabilities, TsmIdentifiedAttribute>("Ta_smimeCapabilities", {.OidIndex = 145});

// ---- ESS and ETSI -------------------------------------------------------------------------------

// 1.2.840.113549.1.9.16.2.1: ReceiptRequest, SEQUENCE { signedContentIdentifier OCTET
// STRING, receiptsFrom CHOICE { allOrFirstTier [0] INTEGER, receiptList [1] SEQUENCE OF
// GeneralNames }, receiptsTo SEQUENCE OF GeneralNames }.
class Ta_receiptRequest final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // receiptsFrom may be missing (it is then not written either); every GeneralNames of
  // both lists is kept.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  enum TReceiptsFrom : uint8_t { rfNone, rfAllOrFirstTier, rfReceiptList };
  foundation::TSecureBytes ContentIdentifier;
  TReceiptsFrom ReceiptsFrom = rfAllOrFirstTier;
  int32_t AllOrFirstTier = 0;
  std::vector<std::unique_ptr<TX509GeneralNames>> ReceiptList;
  std::vector<std::unique_ptr<TX509GeneralNames>> ReceiptsTo;
};
inline constexpr TClass Ta_receiptRequest::Class =
    DescribeClass<Ta_receiptRequest, TsmIdentifiedAttribute>("Ta_receiptRequest", {.OidIndex = 156});

// ContentHints, SEQUENCE { contentDescription UTF8String OPTIONAL, contentType }.
class TContentHint final : public TASN1Primitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  AnsiString Text;
  int32_t Tag = 0;
  bool HasDescription = false;
  TOidArcs ContentTypeOid{};
  uint16_t ContentType = OidUnknown;
};
inline constexpr TClass TContentHint::Class = DescribeClass<TContentHint, TASN1Primitive>("TContentHint");

// 1.2.840.113549.1.9.16.2.4: one or more hints; read inside the attribute's SET, every
// value of the SET is a hint.
class Ta_contentHints final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // the hints one after another
  std::vector<std::unique_ptr<TContentHint>> Hints;
};
inline constexpr TClass Ta_contentHints::Class =
    DescribeClass<Ta_contentHints, TsmIdentifiedAttribute>("Ta_contentHints", {.OidIndex = 159});

// ESSCertID, SEQUENCE { certHash OCTET STRING, issuerSerial SEQUENCE { issuer
// GeneralNames, serialNumber INTEGER } OPTIONAL }.
class TESSCertID final : public TASN1Primitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  foundation::TSecureBytes CertHash;
  std::unique_ptr<TX509GeneralNames> IssuerNames;
  foundation::TSecureBytes SerialNumber;  // INTEGER content octets
};
inline constexpr TClass TESSCertID::Class = DescribeClass<TESSCertID, TASN1Primitive>("TESSCertID");

// 1.2.840.113549.1.9.16.2.12: SigningCertificate, SEQUENCE { certs SEQUENCE OF
// ESSCertID, policies SEQUENCE OF PolicyInformation OPTIONAL }.
class Ta_signingCertificate final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::vector<std::unique_ptr<TESSCertID>> Certs;
  std::vector<std::unique_ptr<TPolicyInformation>> Policies;
  bool HasPolicies = false;  // the policies SEQUENCE stood in the data (also empty)
};
inline constexpr TClass Ta_signingCertificate::Class =
    DescribeClass<Ta_signingCertificate, TsmIdentifiedAttribute>("Ta_signingCertificate", {.OidIndex = 167});

// 1.2.840.113549.1.9.16.2.14: a time-stamp token, a ContentInfo.
class Ta_signatureTimeStampToken final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // ReadContentInfo, refused beyond kMaxObjectNesting nested objects.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // EncodeContentInfo; nothing without content
  std::unique_ptr<TctPrimitive> Content;
};
inline constexpr TClass Ta_signatureTimeStampToken::Class =
    DescribeClass<Ta_signatureTimeStampToken, TsmIdentifiedAttribute>("Ta_signatureTimeStampToken", {.OidIndex = 169});

// 1.2.840.113549.1.9.16.2.15: SignaturePolicyIdentifier, CHOICE { NULL (implied),
// SEQUENCE { sigPolicyId OID, sigPolicyHash SEQUENCE { AlgorithmIdentifier, OCTET
// STRING }, sigPolicyQualifiers SEQUENCE OF PolicyQualifierInfo OPTIONAL } }.
class Ta_ets_sigPolicyId final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // Any other element fails.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  bool Implied = false;
  TOidArcs PolicyId{};
  std::unique_ptr<TsmAlgorithm> HashAlgorithm;
  foundation::TSecureBytes Hash;
  TQualifierList Qualifiers;
};
inline constexpr TClass Ta_ets_sigPolicyId::Class =
    DescribeClass<Ta_ets_sigPolicyId, TsmIdentifiedAttribute>("Ta_ets_sigPolicyId", {.OidIndex = 170});

// The [0] of the national signature extension information: SEQUENCE { Name, INTEGER,
// INTEGER }.
class TivkTSData final : public TASN1Primitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::unique_ptr<TX509RDNSequence> Name;
  TBigNum First;
  TBigNum Second;
};
inline constexpr TClass TivkTSData::Class = DescribeClass<TivkTSData, TASN1Primitive>("TivkTSData");

// 1.3.6.1.4.1.19398.1.1.2.14: SEQUENCE { SEQUENCE { time, [0] TivkTSData OPTIONAL },
// signature AlgorithmIdentifier, BIT STRING }. Its encoding is kept and written back.
class T_IIT_attr_sign_ext_info final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override { return BytesBlob(Encoding); }
  FILETIME FileTime{};
  AnsiString Text;
  int32_t Tag = 0;
  std::unique_ptr<TivkTSData> TSData;
  std::unique_ptr<TSignatureAlgorithmPrimitive> Signature;
  TDerBitString SignatureBits;
  foundation::TSecureBytes Encoding;
};
inline constexpr TClass T_IIT_attr_sign_ext_info::Class =
    DescribeClass<T_IIT_attr_sign_ext_info, TsmIdentifiedAttribute>("T_IIT_attr_sign_ext_info", {.OidIndex = 294});

#undef PKI_DERIVED_ATTRIBUTE

}  // namespace pki
