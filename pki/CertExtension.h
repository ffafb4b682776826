// The base of the X.509 certificate and CRL extensions, and the reading helpers the
// extension, policy and attribute classes share.
//
// An extension class decodes and encodes the extension's value: the DER element that
// an Extension's extnValue OCTET STRING carries (the Extension frame itself, with its
// extnID and critical flag, is the certificate's business). Extension classes come
// into being through the OID class registry wherever an object is created from an
// OID; since they are attributes too, the attribute reader builds one when an
// attribute carries an extension OID.
//
// Every class of these families reads outside data: Decode never throws on malformed
// input and never reads past its data; what it read, Encode writes back unchanged.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/DerBlob.h"
#include "pki/DerReader.h"
#include "pki/GeneralName.h"
#include "pki/IdentifiedObject.h"

#include <cstdint>
#include <memory>

namespace pki {

// The kind number of an extension class (see each class).
using TExtensionKind = uint8_t;

class TX509CertificateExtension : public TsmIdentifiedAttribute {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  virtual TExtensionKind ExtensionKind() const = 0;
};
inline constexpr TClass TX509CertificateExtension::Class =
    DescribeClass<TX509CertificateExtension, TsmIdentifiedAttribute>("TX509CertificateExtension");

// ---- Nesting of objects created from OIDs -------------------------------------------

// Objects created through the registry may hold further such objects (subject
// directory attributes hold attributes, a time-stamp token holds signed attributes, a
// QC statement holds its information). Each reader that decodes such an inner object
// counts one level while it runs; deeper nesting than this is refused, so crafted
// input cannot exhaust the stack.
constexpr int kMaxObjectNesting = 8;

// One level of that nesting on this thread, for the life of the object.
class TObjectNesting {
 public:
  TObjectNesting();
  ~TObjectNesting();
  TObjectNesting(const TObjectNesting&) = delete;
  TObjectNesting& operator=(const TObjectNesting&) = delete;
  // True when this level lies beyond kMaxObjectNesting (ParseFailed is called).
  bool TooDeep() const;
};

// ---- Shared reading and writing helpers ---------------------------------------------

// ParseFailed, then False: the Decode of a class that knows its OID but not its value.
bool RefuseIdentifierOnly();

// A BIT STRING (tag number 3) that may also be the empty one, 03 01 00; Pos past it.
// More than 7 unused bits, or unused bits without a bit octet, are refused.
bool DerReadBitStringOrEmpty(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerBitString& Bits);

// The content octets of an INTEGER of any length (at least one octet, definite length,
// any class: the tag number is Tag), kept as they stand so that the number is written
// back unchanged; Pos past it.
bool DerReadIntegerOctets(const uint8_t* Data, int32_t Len, int32_t& Pos, uint32_t Tag,
                          foundation::TSecureBytes& Octets);
// INTEGER (under identifier Tag) of those octets; empty when there are none.
TDerBlob DerEncodeIntegerOctets(const foundation::TSecureBytes& Octets, uint8_t Tag = 0x02);

// GeneralNames inside the constructed element Ctx that the caller has opened: either
// directly inside it (IMPLICIT, as RFC 5280 tags them) or inside a SEQUENCE that is its
// only element (EXPLICIT, written by some older programs); Explicit tells which. Null
// for an empty or failing list.
std::unique_ptr<TX509GeneralNames> ReadTaggedGeneralNames(const uint8_t* Data, int32_t Len, int32_t& Pos,
                                                          TDerSequenceContext& Ctx, bool& Explicit);
// The names under [TagNumber], IMPLICIT or EXPLICIT as read.
TDerBlob EncodeTaggedGeneralNames(uint8_t TagNumber, const TX509GeneralNames& Names, bool Explicit);

// An OBJECT IDENTIFIER that can be written again, its arcs and its index in the OID
// table (OidUnknown when unlisted).
bool DerReadOidWithIndex(const uint8_t* Data, int32_t Len, int32_t& Pos, TOidArcs& Arcs, uint16_t& Index);
// The OBJECT IDENTIFIER of the arcs; empty when they cannot be written.
TDerBlob EncodeOidArcs(const TOidArcs& Arcs);
// The OBJECT IDENTIFIER of an object that keeps the arcs it read (two or more), or of
// its OID table index when the program made it.
TDerBlob EncodeOidArcsOrIndex(const TOidArcs& Arcs, uint16_t Index);

// The bytes of a blob, kept.
foundation::TSecureBytes BlobBytes(const TDerBlob& Blob);
// A blob of kept bytes.
TDerBlob BytesBlob(const foundation::TSecureBytes& Bytes);

}  // namespace pki
