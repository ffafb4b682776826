// Certificate policies (PolicyInformation with its policy qualifiers), CRL
// distribution points and freshest CRL (DistributionPoint), and qualified-certificate
// statements (QCStatement with its statement information, RFC 3739). The policy
// qualifiers also serve the signature policy attribute, and the monetary value is
// both a QC statement information and an attribute.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/CertExtension.h"
#include "pki/DerBlob.h"
#include "pki/GeneralName.h"
#include "pki/IdentifiedObject.h"
#include "pki/X509Name.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pki {

// ---- Policy qualifiers ------------------------------------------------------------------------

// The base of the policy qualifier classes; a qualifier's OID is its class's.
class TpqAbstract : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TpqAbstract::Class = DescribeClass<TpqAbstract, TsmIdentifiedObject>("TpqAbstract");

using TQualifierList = std::vector<std::unique_ptr<TpqAbstract>>;

// A URI qualifier: an IA5String (only that string type is taken).
class TpqIA5Abstract : public TpqAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // IA5String
  AnsiString Text;                   // raw content octets
};
inline constexpr TClass TpqIA5Abstract::Class = DescribeClass<TpqIA5Abstract, TpqAbstract>("TpqIA5Abstract");

// 1.3.6.1.5.5.7.2.1: the CPS pointer.
class TpqCPS final : public TpqIA5Abstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TpqCPS::Class = DescribeClass<TpqCPS, TpqIA5Abstract>("TpqCPS", {.OidIndex = 309});

// 1.2.840.113549.1.9.16.5.1: the ETSI signature policy URI.
class TspqEtsUri final : public TpqIA5Abstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TspqEtsUri::Class = DescribeClass<TspqEtsUri, TpqIA5Abstract>("TspqEtsUri", {.OidIndex = 195});

// UserNotice, SEQUENCE { noticeRef NoticeReference OPTIONAL, explicitText DisplayText
// OPTIONAL }, NoticeReference ::= SEQUENCE { organization DisplayText, noticeNumbers
// SEQUENCE OF INTEGER }.
class TpqUnoticeAbstract : public TpqAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // The notice reference (organization of any string type, numbers of 1 to 4 octets),
  // then the explicit text as a VisibleString, BMPString or UTF8String; nothing may
  // follow. An empty UserNotice is taken.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE { notice reference when held, explicit text when held }.
  TDerBlob Encode() const override;
  bool HasNoticeRef = false;
  bool HasExplicitText = false;
  AnsiString Organization;
  int32_t OrganizationTag = 0;
  std::vector<int32_t> NoticeNumbers;
  AnsiString ExplicitText;
  int32_t ExplicitTextTag = 0;
};
inline constexpr TClass TpqUnoticeAbstract::Class =
    DescribeClass<TpqUnoticeAbstract, TpqAbstract>("TpqUnoticeAbstract");

// 1.3.6.1.5.5.7.2.2.
class TpqUnotice final : public TpqUnoticeAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TpqUnotice::Class =
    DescribeClass<TpqUnotice, TpqUnoticeAbstract>("TpqUnotice", {.OidIndex = 310});

// 1.2.840.113549.1.9.16.5.2.
class TspqEtsUnotice final : public TpqUnoticeAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TspqEtsUnotice::Class =
    DescribeClass<TspqEtsUnotice, TpqUnoticeAbstract>("TspqEtsUnotice", {.OidIndex = 196});

// A qualifier of a type without a qualifier class: its OID and its value element as
// read (empty when the PolicyQualifierInfo held none), written back unchanged. Only
// ReadPolicyQualifiers fills it; its own Decode answers False.
class TpqUnknown final : public TpqAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override { return BytesBlob(Value); }
  TDerBlob GetOidDer() const override { return EncodeOidArcs(Oid); }
  TOidArcs Oid{};
  foundation::TSecureBytes Value;
};
inline constexpr TClass TpqUnknown::Class =
    DescribeClass<TpqUnknown, TpqAbstract>("TpqUnknown", {.OidIndex = OidUnknown});

// The compliance statements, which carry no value: Decode answers False, Encode writes
// nothing, both after ParseFailed.
class TpqNoValue : public TpqAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
};
inline constexpr TClass TpqNoValue::Class = DescribeClass<TpqNoValue, TpqAbstract>("TpqNoValue");

// 0.4.0.1862.1.1: EU qualified certificate compliance.
class TQcEuCompliance final : public TpqNoValue {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TQcEuCompliance::Class =
    DescribeClass<TQcEuCompliance, TpqNoValue>("TQcEuCompliance", {.OidIndex = 1});

// 1.2.804.2.1.1.1.2.1: the national qualified certificate compliance.
class TpqUaQcCompliance final : public TpqNoValue {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TpqUaQcCompliance::Class =
    DescribeClass<TpqUaQcCompliance, TpqNoValue>("TpqUaQcCompliance", {.OidIndex = 57});

// SEQUENCE SIZE (1..MAX) OF PolicyQualifierInfo, SEQUENCE { policyQualifierId,
// qualifier }, appended to Qualifiers. A type whose registered class is a qualifier
// class is decoded by it (a failure fails the list); any other type is kept as a
// TpqUnknown with its value element. Pos always moves forward; an empty SEQUENCE
// fails.
bool ReadPolicyQualifiers(const uint8_t* Data, int32_t Len, int32_t& Pos, TQualifierList& Qualifiers);
// SEQUENCE OF SEQUENCE { OID, value }; nothing for an empty list.
TDerBlob EncodePolicyQualifiers(const TQualifierList& Qualifiers);

// ---- Certificate policies -------------------------------------------------------------------------

// PolicyInformation, SEQUENCE { policyIdentifier, policyQualifiers OPTIONAL }.
class TPolicyInformation final : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  TOidArcs PolicyId{};
  uint16_t PolicyIndex = OidUnknown;
  TQualifierList Qualifiers;
};
inline constexpr TClass TPolicyInformation::Class =
    DescribeClass<TPolicyInformation, TsmPrimitive>("TPolicyInformation");

std::unique_ptr<TPolicyInformation> ReadPolicyInformation(const uint8_t* Data, int32_t Len, int32_t& Pos);

// 2.5.29.32: SEQUENCE OF PolicyInformation (an empty SEQUENCE gives no policies).
class TceCertificatePolicies final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 16; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::vector<std::unique_ptr<TPolicyInformation>> Policies;
};
inline constexpr TClass TceCertificatePolicies::Class =
    DescribeClass<TceCertificatePolicies, TX509CertificateExtension>("TceCertificatePolicies", {.OidIndex = 456});

// ---- Distribution points ----------------------------------------------------------------------------

// DistributionPoint, SEQUENCE { distributionPoint [0] DistributionPointName OPTIONAL,
// reasons [1] ReasonFlags OPTIONAL, cRLIssuer [2] GeneralNames OPTIONAL }, tagged as
// RFC 5280 and OpenSSL do: DistributionPointName ::= CHOICE { fullName [0]
// GeneralNames, nameRelativeToCRLIssuer [1] RelativeDistinguishedName }, all IMPLICIT
// inside the [0]. The EXPLICIT forms some older programs wrote (reasons as [1] { BIT
// STRING }, cRLIssuer and fullName as [n] { SEQUENCE }, the relative name as [1] {
// SET }) are read too and written back in the form they were read in.
class TDistributionPoint final : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  TDerBitString Reasons;
  bool HasReasons = false;
  bool ReasonsExplicit = false;
  std::unique_ptr<TX509GeneralNames> FullName;
  bool FullNameExplicit = false;
  std::unique_ptr<TX509RDName> RelativeName;
  bool RelativeNameExplicit = false;
  std::unique_ptr<TX509GeneralNames> CRLIssuer;
  bool CRLIssuerExplicit = false;
};
inline constexpr TClass TDistributionPoint::Class =
    DescribeClass<TDistributionPoint, TsmPrimitive>("TDistributionPoint");

std::unique_ptr<TDistributionPoint> ReadDistributionPoint(const uint8_t* Data, int32_t Len, int32_t& Pos);

// SEQUENCE OF DistributionPoint (an empty SEQUENCE gives no points).
class TCRLDPAbstract : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::vector<std::unique_ptr<TDistributionPoint>> Points;
};
inline constexpr TClass TCRLDPAbstract::Class =
    DescribeClass<TCRLDPAbstract, TX509CertificateExtension>("TCRLDPAbstract");

// 2.5.29.31.
class TceCRLDistributionPoints final : public TCRLDPAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 15; }
};
inline constexpr TClass TceCRLDistributionPoints::Class =
    DescribeClass<TceCRLDistributionPoints, TCRLDPAbstract>("TceCRLDistributionPoints", {.OidIndex = 455});

// 2.5.29.46.
class TceFreshestCRL final : public TCRLDPAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 23; }
};
inline constexpr TClass TceFreshestCRL::Class =
    DescribeClass<TceFreshestCRL, TCRLDPAbstract>("TceFreshestCRL", {.OidIndex = 462});

// ---- QC statements -------------------------------------------------------------------------------------

// MonetaryValue, SEQUENCE { currency CHOICE { Iso4217CurrencyCode PrintableString,
// INTEGER }, amount INTEGER, exponent INTEGER }.
class TMonetaryValueAbstract : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // Nothing for a currency choice other than 2 (INTEGER) and 19 (PrintableString).
  TDerBlob Encode() const override;
  int32_t NumericCode = 0;
  AnsiString AlphabeticCode;
  int32_t CurrencyChoice = 0;  // the tag number read: 2 numeric, 19 alphabetic
  int32_t Amount = 0;
  int32_t Exponent = 0;
};
inline constexpr TClass TMonetaryValueAbstract::Class =
    DescribeClass<TMonetaryValueAbstract, TsmIdentifiedAttribute>("TMonetaryValueAbstract");

// 0.4.0.1862.1.2: the EU limit value.
class TQcEuLimitValue final : public TMonetaryValueAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TQcEuLimitValue::Class =
    DescribeClass<TQcEuLimitValue, TMonetaryValueAbstract>("TQcEuLimitValue", {.OidIndex = 2});

// 1.2.840.10052.1.1: the X9.45 monetary value.
class TX945MonetaryValue final : public TMonetaryValueAbstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TX945MonetaryValue::Class =
    DescribeClass<TX945MonetaryValue, TMonetaryValueAbstract>("TX945MonetaryValue", {.OidIndex = 98});

// 1.3.6.1.5.5.7.11.2: SemanticsInformation, SEQUENCE { semanticsIdentifier OBJECT
// IDENTIFIER OPTIONAL, nameRegistrationAuthorities SEQUENCE OF GeneralName OPTIONAL }.
class TSemanticsInformation final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  TOidArcs SemanticsId{};  // no arcs: absent
  uint16_t SemanticsIndex = OidUnknown;
  std::unique_ptr<TX509GeneralNames> NameRegistrationAuthorities;
};
inline constexpr TClass TSemanticsInformation::Class =
    DescribeClass<TSemanticsInformation, TsmIdentifiedAttribute>("TSemanticsInformation", {.OidIndex = 335});

// QCStatement, SEQUENCE { statementId OBJECT IDENTIFIER, statementInfo ANY OPTIONAL }.
class TQcStatement final : public TASN1Primitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  // The information is read only by the class registered for the identifier, and
  // only when that is a statement information class (monetary value, semantics
  // information; the compliance classes refuse any information); any other identifier
  // with information fails, and one without is kept with its OID.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  TOidArcs StatementOid{};
  uint16_t StatementId = OidUnknown;
  std::unique_ptr<TsmIdentifiedObject> Info;
};
inline constexpr TClass TQcStatement::Class = DescribeClass<TQcStatement, TASN1Primitive>("TQcStatement");

// 1.3.6.1.5.5.7.1.3: SEQUENCE OF QCStatement, at least one.
class TceQcStatements final : public TX509CertificateExtension {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TExtensionKind ExtensionKind() const override { return 22; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  std::vector<std::unique_ptr<TQcStatement>> Statements;
};
inline constexpr TClass TceQcStatements::Class =
    DescribeClass<TceQcStatements, TX509CertificateExtension>("TceQcStatements", {.OidIndex = 306});

}  // namespace pki
