// The signature algorithm classes: a public-key algorithm that signs and verifies with
// a digest. Readers that accept only a signature algorithm (ReadSignatureAlgorithm)
// check an object's class against TSignatureAlgorithmPrimitive. A signature names its
// digest class (TClass::HashClass) and its key class (TClass::KeyAlgorithm); it holds a
// digest object and a key object, created from those classes when first needed, and
// routes signing and verification to the key. No key class computes a signature, so
// signing and verifying always answer False; the digest (and the DigestInfo of the RSA
// signatures) is real where its digest class is.
#pragma once

#include "foundation/SecureBuffer.h"
#include "pki/AlgorithmNullPar.h"
#include "pki/HashPrimitive.h"
#include "pki/PublicKeyAlgorithm.h"
#include "pki/PublicKeyAlgorithms.h"

#include <cstdint>
#include <memory>

namespace pki {

class TSignatureAlgorithmPrimitive : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // Modes 5 (verify) and 6 (sign), taken once: a second call fails. The key object is
  // created and put in mode 3 (for 5) or 2 (for 6); its answer is the result.
  bool SelectMode(uint8_t NewMode) override;
  bool SetKeyParameter(int32_t Value) override;
  bool SetKey(const uint8_t* Key, int32_t Len) override;
  bool SetPublicKey(const uint8_t* Data, int32_t Len) override;
  int32_t KeyBits() const override;
  bool AcceptsDigest(const TClass& DigestClass) const override;
  // Signs in mode 6: the digest goes to the key object, whose answer is the result. An
  // empty signature is a failure.
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;
  bool Verify(const uint8_t* Data, int32_t Len, const uint8_t* Signature, int32_t SignatureLen) override;

  virtual int32_t DataSizeLimit() const { return -1; }
  const TClass& HashClass() const { return ClassType().HashClass(); }
  const TClass& KeyClass() const { return ClassType().KeyAlgorithm(); }
  virtual bool UsesDigestInfo() const { return false; }
  // The digest of Data: a DigestInfo when UsesDigestInfo, else the digest bytes. Empty
  // when the digest class computes nothing.
  virtual void ComputeDigest(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& Blob);

  int32_t KeyParameter = 0;
  std::unique_ptr<THashPrimitive> DigestObject;
  std::unique_ptr<TPublicKeyAlgorithm> KeyObject;

 protected:
  // The key object, created from KeyClass (and given KeyParameter) when missing; null
  // when the class cannot make one.
  TPublicKeyAlgorithm* EnsureKeyObject();
  THashPrimitive* EnsureDigestObject();
};
inline constexpr TClass TSignatureAlgorithmPrimitive::Class =
    DescribeClass<TSignatureAlgorithmPrimitive, TPublicKeyAlgorithm>(
        "TSignatureAlgorithmPrimitive", {.SupportedModes = ModeBit(amVerify) | ModeBit(amSign)});

// The RSA signatures: NULL parameters, a DigestInfo as the signed digest.
class TRSASignatureAlgorithmPrimitive : public TSignatureAlgorithmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  bool Verify(const uint8_t* Data, int32_t Len, const uint8_t* Signature, int32_t SignatureLen) override;
  int32_t DataSizeLimit() const override { return KeyBits() / 8 - 10; }
  bool UsesDigestInfo() const override { return true; }
};
inline constexpr TClass TRSASignatureAlgorithmPrimitive::Class =
    DescribeClass<TRSASignatureAlgorithmPrimitive, TSignatureAlgorithmPrimitive>(
        "TRSASignatureAlgorithmPrimitive", {.KeyAlgorithm = &TaRSA::Class});

// The signatures whose parameters are those of their key: the key object reads and
// writes them.
class TSignatureAlgorithmPrimitiveWithPar : public TSignatureAlgorithmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
};
inline constexpr TClass TSignatureAlgorithmPrimitiveWithPar::Class =
    DescribeClass<TSignatureAlgorithmPrimitiveWithPar, TSignatureAlgorithmPrimitive>(
        "TSignatureAlgorithmPrimitiveWithPar");

class TECDSASignatureAlgorithmPrimitive : public TSignatureAlgorithmPrimitiveWithPar {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TECDSASignatureAlgorithmPrimitive::Class =
    DescribeClass<TECDSASignatureAlgorithmPrimitive, TSignatureAlgorithmPrimitiveWithPar>(
        "TECDSASignatureAlgorithmPrimitive", {.KeyAlgorithm = &TCerticomEllipticCurve::Class});

// DSA signatures carry no parameters (RFC 3279): present parameters are refused.
class TaDSASignatureAlgorithmPrimitive : public TSignatureAlgorithmPrimitiveWithPar {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
};
inline constexpr TClass TaDSASignatureAlgorithmPrimitive::Class =
    DescribeClass<TaDSASignatureAlgorithmPrimitive, TSignatureAlgorithmPrimitiveWithPar>(
        "TaDSASignatureAlgorithmPrimitive", {.KeyAlgorithm = &TaDSA::Class});

#define PKI_SIGNATURE_CLASS(Name, Base, Text, Index, Digest)                                                  \
  class Name : public Base {                                                                                  \
   public:                                                                                                    \
    static const TClass Class;                                                                                \
    const TClass& ClassType() const override { return Class; }                                                \
    AnsiString GetName() const override { return Text; }                                                      \
  };                                                                                                          \
  inline constexpr TClass Name::Class =                                                                       \
      DescribeClass<Name, Base>(#Name, {.OidIndex = Index, .HashClass = &Digest::Class});
PKI_SIGNATURE_CLASS(Tamd2RSA, TRSASignatureAlgorithmPrimitive, "RSA-MD2", 105, TaMD2)
PKI_SIGNATURE_CLASS(Tamd5RSA, TRSASignatureAlgorithmPrimitive, "RSA-MD5", 106, TaMD5)
PKI_SIGNATURE_CLASS(Tasha1RSA, TRSASignatureAlgorithmPrimitive, "RSA-SHA1", 107, TaSHA1)
PKI_SIGNATURE_CLASS(Tasha224RSA, TRSASignatureAlgorithmPrimitive, "RSA-SHA-224", 114, TaSHA224)
PKI_SIGNATURE_CLASS(Tasha256RSA, TRSASignatureAlgorithmPrimitive, "RSA-SHA-256", 111, TaSHA256)
PKI_SIGNATURE_CLASS(Tasha384RSA, TRSASignatureAlgorithmPrimitive, "RSA-SHA-384", 112, TaSHA384)
PKI_SIGNATURE_CLASS(Tasha512RSA, TRSASignatureAlgorithmPrimitive, "RSA-SHA-512", 113, TaSHA512)
PKI_SIGNATURE_CLASS(Tasha1ECDSA, TECDSASignatureAlgorithmPrimitive, "ECDSA-SHA1", 92, TaSHA1)
PKI_SIGNATURE_CLASS(Tasha224ECDSA, TECDSASignatureAlgorithmPrimitive, "ECDSA-SHA-224", 93, TaSHA224)
PKI_SIGNATURE_CLASS(Tasha256ECDSA, TECDSASignatureAlgorithmPrimitive, "ECDSA-SHA-256", 94, TaSHA256)
PKI_SIGNATURE_CLASS(Tasha384ECDSA, TECDSASignatureAlgorithmPrimitive, "ECDSA-SHA-384", 95, TaSHA384)
PKI_SIGNATURE_CLASS(Tasha512ECDSA, TECDSASignatureAlgorithmPrimitive, "ECDSA-SHA-512", 96, TaSHA512)
PKI_SIGNATURE_CLASS(TaDSAwithSHA, TaDSASignatureAlgorithmPrimitive, "DSA-SHA (deprecated)", 342, TaSHA1)
PKI_SIGNATURE_CLASS(TaDSAwithSHA1, TaDSASignatureAlgorithmPrimitive, "DSA-SHA1", 63, TaSHA1)
PKI_SIGNATURE_CLASS(TaDSAwithSHA224, TaDSASignatureAlgorithmPrimitive, "DSA-SHA224", 478, TaSHA224)
PKI_SIGNATURE_CLASS(TaDSAwithSHA256, TaDSASignatureAlgorithmPrimitive, "DSA-SHA256", 479, TaSHA256)
#undef PKI_SIGNATURE_CLASS

// sha1WithRSA under the OIW arc.
class TaOIW_sha1RSA final : public Tasha1RSA {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TaOIW_sha1RSA::Class =
    DescribeClass<TaOIW_sha1RSA, Tasha1RSA>("TaOIW_sha1RSA", {.OidIndex = 344});

}  // namespace pki
