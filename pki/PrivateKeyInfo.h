// PKCS#8 PrivateKeyInfo:
//   SEQUENCE { version INTEGER, privateKeyAlgorithm AlgorithmIdentifier,
//              privateKey OCTET STRING, attributes [0] IMPLICIT SET OF Attribute OPTIONAL }
// An encryption ID's key is one: the algorithm rc2CBC (NULL parameters) and the 8 key
// bytes. It is the value of a keyBag, and its encoding is the key data that the token
// back-ends store.
#pragma once

#include "foundation/SecureBuffer.h"
#include "pki/Algorithm.h"
#include "pki/CmsReaders.h"
#include "pki/DerBlob.h"
#include "pki/IdentifiedObject.h"

#include <cstdint>
#include <memory>

namespace pki {

// The shortest private key a PrivateKeyInfo holds, in bytes.
constexpr int32_t kMinPrivateKeyLen = 5;

class TPrivateKeyInfo final : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The version (any value), an AlgorithmIdentifier of any registered algorithm class,
  // an OCTET STRING of at least kMinPrivateKeyLen bytes, and optionally the [0]
  // attributes, after which the SEQUENCE must end. Any other element after the key is
  // left unread (ParseFailed as a notice) with Pos at it, and Decode succeeds: a reader
  // that requires its own end then fails.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE { INTEGER Version, AlgorithmIdentifier, OCTET STRING key, [0] IMPLICIT SET
  // OF Attribute (0xA0) only when there are attributes }. The key is PrivateKey or,
  // when that is empty, the key the algorithm gives (GetKey). Empty, as nothing
  // readable can be written, without an algorithm or with a key shorter than
  // kMinPrivateKeyLen.
  TDerBlob Encode() const override;

  int32_t Version = 0;
  std::unique_ptr<TsmAlgorithm> Algorithm;
  foundation::TSecureBytes PrivateKey;
  TAttributeList Attributes;  // empty when there are none
};
inline constexpr TClass TPrivateKeyInfo::Class = DescribeClass<TPrivateKeyInfo, TsmPrimitive>("TPrivateKeyInfo");

// The PrivateKeyInfo of data that must be exactly one whole PrivateKeyInfo: whole DER
// down to its last element (DerIsWholeTree: no length running past its element, as in
// key data cut short), nothing after it, and an algorithm; null otherwise.
std::unique_ptr<TPrivateKeyInfo> DecodeWholePrivateKeyInfo(const uint8_t* Data, size_t Size);

}  // namespace pki
