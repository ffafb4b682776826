// The public-key algorithm classes: RSA, DSA and elliptic-curve keys, and the
// Diffie-Hellman identifiers. None of them computes anything: they read and write
// their AlgorithmIdentifier parameters, hold key bytes and name their digests, so that
// certificates, keys and CMS structures naming them can be read and written again.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/AlgorithmNullPar.h"
#include "pki/PublicKeyAlgorithm.h"

#include <cstdint>

namespace pki {

// Parameters kept as the element read (any element), written back unchanged; an
// object that holds none writes nothing.
bool DecodeRawParameters(foundation::TSecureBytes& Raw, const uint8_t* Data, int32_t Len, int32_t& Pos);
TDerBlob EncodeRawParameters(const foundation::TSecureBytes& Raw);

// rsaEncryption: NULL parameters.
class TaRSA : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "RSA"; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  TDerBlob GetKey() const override;
  TDerBlob GetPublicKey() const override;
  // MD5 of the modulus INTEGER's content octets of an RSAPublicKey.
  AnsiString GetKeyFingerprint(const uint8_t* KeyData, int32_t KeyLen) const override;
  bool SupportsDigestOid(uint16_t DigestOidIndex) const override;
  const TClass* DefaultDigestClass() const override;
};
inline constexpr TClass TaRSA::Class =
    DescribeClass<TaRSA, TPublicKeyAlgorithm>("TaRSA", {.OidIndex = 104, .SupportedModes = 126});

// id-dsa. Its Dss-Parms (or any other parameters) are kept as read and written back.
class TaDSA : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "DSA"; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  // The mode check alone; never an output, so never True.
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;
  // MD5 of the public value (an INTEGER) as an unsigned number without leading zeros.
  AnsiString GetKeyFingerprint(const uint8_t* KeyData, int32_t KeyLen) const override;

  foundation::TSecureBytes RawParameters;  // the parameters element as read
};
inline constexpr TClass TaDSA::Class = DescribeClass<TaDSA, TPublicKeyAlgorithm>(
    "TaDSA", {.OidIndex = 62, .SupportedModes = 12});  // a key takes modes 2 and 3 from its signature

class TaOiwDsa final : public TaDSA {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TaOiwDsa::Class = DescribeClass<TaOiwDsa, TaDSA>("TaOiwDsa", {.OidIndex = 341});

// id-ecPublicKey. Parameters: NULL, a named curve, or explicit ECParameters (kept as
// read and written back).
class TCerticomEllipticCurve final : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  ~TCerticomEllipticCurve() override { ClearKey(); }

  AnsiString GetName() const override { return "x9-ecc-public-key"; }
  AnsiString GetClassText() const override { return "ECC"; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // NULL for a new object and after NULL; the curve OID; or the explicit parameters.
  TDerBlob Encode() const override;
  // ECPrivateKey SEQUENCE { INTEGER version, OCTET STRING privateKey } and nothing more.
  bool SetKey(const uint8_t* Key, int32_t Len) override;
  TDerBlob GetKey() const override;
  void ClearKey() override;
  bool SetKeyParameter(int32_t Value) override;
  bool SetPublicKey(const uint8_t* Data, int32_t Len) override;
  AnsiString GetKeyFingerprint(const uint8_t* KeyData, int32_t KeyLen) const override;
  bool SupportsDigestOid(uint16_t DigestOidIndex) const override;
  // By KeyBits; none (ParseFailed) outside 20 to 999 bits, which KeyBits 0 always is.
  const TClass* DefaultDigestClass() const override;

  int32_t KeyParameter = 0;
  int32_t Version = 0;
  bool NullParameters = false;
  bool ParametersRead = false;
  uint16_t CurveOid = 0;
  // The parameters element as read (a named curve or specifiedCurve); written back
  // unchanged. Empty for NULL and for a new object.
  foundation::TSecureBytes ExplicitParameters;
  foundation::TSecureBytes PrivateKey;
  foundation::TSecureBytes PublicKey;
};
inline constexpr TClass TCerticomEllipticCurve::Class = DescribeClass<TCerticomEllipticCurve, TPublicKeyAlgorithm>(
    "TCerticomEllipticCurve",
    {.OidIndex = 64, .SupportedModes = 268});  // modes 2, 3 and 8

// dhpublicnumber and ESDH: identifiers with NULL parameters and no mode.
class TaDhPublicNumber final : public TsmAlgorithmNullPar {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "DhPublicNumber"; }
};
inline constexpr TClass TaDhPublicNumber::Class =
    DescribeClass<TaDhPublicNumber, TsmAlgorithmNullPar>("TaDhPublicNumber", {.OidIndex = 97});

class TaESDH final : public TsmAlgorithmNullPar {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "ESDH"; }
};
inline constexpr TClass TaESDH::Class = DescribeClass<TaESDH, TsmAlgorithmNullPar>("TaESDH", {.OidIndex = 190});

}  // namespace pki
