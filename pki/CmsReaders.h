// Readers of the small structures that recur in CMS and PKCS: one Attribute into an
// object of the attribute class registered for its OID, a context-tagged SET OF
// Attribute into a list, IssuerAndSerialNumber, and the pairs of AlgorithmIdentifier
// and BIT STRING of signatures and SubjectPublicKeyInfo. They follow the reader rules
// of the DER codec: (Data, Len, Pos), a Boolean or an object, no exceptions on
// malformed input, ParseFailed where a structure is refused, and nothing half-owned
// after a failure (objects freed, bit strings wiped and emptied).
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/DerBlob.h"
#include "pki/DerReader.h"
#include "pki/IdentifiedObject.h"
#include "pki/PublicKeyAlgorithm.h"
#include "pki/SignatureAlgorithm.h"
#include "pki/X509Name.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pki {

// An attribute whose type is not in the OID table: its OID as read and the raw bytes
// after the OID up to the end of the attribute (its SET of values with the SET's
// header). Only ReadAttribute fills it; it is written back as it was read.
class TsmUnknownAttribute final : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;  // False
  // The values inside the stored SET, which EncodeAttribute wraps in its SET again, so
  // that the attribute is written back as read; a value that stood without its SET is
  // written as it stands.
  TDerBlob Encode() const override;
  // The stored OID; empty when it cannot be written.
  TDerBlob GetOidDer() const override;

  TOidArcs Oid{};
  foundation::TSecureBytes Value;
};
inline constexpr TClass TsmUnknownAttribute::Class =
    DescribeClass<TsmUnknownAttribute, TsmIdentifiedAttribute>("TsmUnknownAttribute", {.OidIndex = OidUnknown});

// An attribute list: owned attribute objects in the order read or added; empty means
// no attributes.
using TAttributeList = std::vector<std::unique_ptr<TsmIdentifiedAttribute>>;

// One Attribute, SEQUENCE { attrType OBJECT IDENTIFIER, attrValues SET OF value }. An
// OID outside the OID table gives a TsmUnknownAttribute (ParseFailed as a notice); a
// listed OID must be registered to an attribute class, whose object decodes the one
// value in the SET (or a value standing without a SET). A SET with a second value
// fails. Attr is the new object, null on failure; it keeps the Attribute's bytes as
// read in ReadEncoding.
bool ReadAttribute(const uint8_t* Data, int32_t Len, int32_t& Pos, std::unique_ptr<TsmIdentifiedAttribute>& Attr);

// A constructed context-specific element of any tag number holding Attributes, each
// appended to List. An empty element succeeds and adds nothing; the first attribute
// that fails fails the read (those read before it stay in List).
bool ReadAttributes(const uint8_t* Data, int32_t Len, int32_t& Pos, TAttributeList& List);

// SEQUENCE { issuer Name, serialNumber INTEGER [, e-mail IA5String] }. Without Ctx the
// SEQUENCE is opened at Pos, else the caller's open element is read on. The e-mail is
// read only when Email is given, and is then required. Unless AllowMore, the element
// must end after them; with AllowMore further elements are left for the caller.
bool ReadIssuerAndSerial(const uint8_t* Data, int32_t Len, int32_t& Pos, std::unique_ptr<TX509RDNSequence>& Issuer,
                         TBigNum& Serial, AnsiString* Email, TDerSequenceContext* Ctx, bool AllowMore);
// IssuerAndSerialNumber: its own SEQUENCE, no e-mail, nothing more.
bool ReadIssuerAndSerialNumber(const uint8_t* Data, int32_t Len, int32_t& Pos, TBigNum& Serial,
                               std::unique_ptr<TX509RDNSequence>& Issuer);

// AlgorithmIdentifier followed by BIT STRING, inside an element the caller has opened.
bool ReadAlgorithmAndBits(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits,
                          std::unique_ptr<TsmAlgorithm>& Algorithm);
// The same; the algorithm must be a signature algorithm.
bool ReadSignatureAlgorithm(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits,
                            std::unique_ptr<TSignatureAlgorithmPrimitive>& Signature);
// SubjectPublicKeyInfo, SEQUENCE { AlgorithmIdentifier, BIT STRING }; the algorithm
// must be a public-key algorithm. The key is not loaded into the object (see
// LoadPublicKeyFromBitString).
bool ReadSubjectPublicKeyInfo(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits,
                              std::unique_ptr<TPublicKeyAlgorithm>& Key);

}  // namespace pki
