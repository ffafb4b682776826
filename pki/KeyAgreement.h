// Key agreement and key wrap identifiers of CMS (RFC 3278, RFC 3370, RFC 3565): the
// dhSinglePass-stdDH schemes with an ANSI X9.63 key derivation, two private schemes,
// and the key-wrap algorithms a scheme carries as its parameters. The X9.63 derivation
// and the ECC-CMS-SharedInfo encoder are real; the agreement itself cannot complete, as
// no key class computes a shared secret and no key-wrap class takes a key.
#pragma once

#include "foundation/SecureBuffer.h"
#include "pki/AlgorithmNullPar.h"
#include "pki/BlockCipher.h"
#include "pki/DerBlob.h"
#include "pki/HashPrimitive.h"
#include "pki/PublicKeyAlgorithm.h"

#include <cstdint>
#include <memory>

namespace pki {

// ---- Key wrap -----------------------------------------------------------------------------------

class TKeyWrapAlgorithm : public TsmSymmetricCipher {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The key-encryption key length in bytes.
  virtual int32_t KekLength() const = 0;
};
inline constexpr TClass TKeyWrapAlgorithm::Class =
    DescribeClass<TKeyWrapAlgorithm, TsmSymmetricCipher>("TKeyWrapAlgorithm");

// id-alg-CMS3DESwrap: NULL parameters; no transform (Process answers False).
class TaCMS3DESwrap final : public TKeyWrapAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "CMS3DESwrap"; }
  int32_t KekLength() const override { return 24; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
};
inline constexpr TClass TaCMS3DESwrap::Class =
    DescribeClass<TaCMS3DESwrap, TKeyWrapAlgorithm>("TaCMS3DESwrap", {.OidIndex = 191});

// id-alg-CMSRC2wrap: an INTEGER parameter (the RC2 parameter version).
class TaCMSRC2wrap final : public TKeyWrapAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  ~TaCMSRC2wrap() override { ClearKey(); }
  AnsiString GetName() const override { return "CMSRC2wrap"; }
  int32_t KekLength() const override { return 5; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  void ClearKey() override;

  uint8_t KeySchedule[256] = {};  // never filled: no RC2 wrap is computed
  int32_t RC2ParameterVersion = 0;
};
inline constexpr TClass TaCMSRC2wrap::Class =
    DescribeClass<TaCMSRC2wrap, TKeyWrapAlgorithm>("TaCMSRC2wrap", {.OidIndex = 192});

// AES key wrap (RFC 3565): parameters absent. A new object writes none, as RFC 3565 and
// OpenSSL do; one read with NULL parameters writes the NULL back.
class TAbstractAESKeyWrapAlgorithm : public TKeyWrapAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  TAbstractAESKeyWrapAlgorithm() { ParamsAbsent = true; }
  virtual int32_t AesKeySize() const = 0;
  int32_t KekLength() const override { return AesKeySize(); }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
};
inline constexpr TClass TAbstractAESKeyWrapAlgorithm::Class =
    DescribeClass<TAbstractAESKeyWrapAlgorithm, TKeyWrapAlgorithm>("TAbstractAESKeyWrapAlgorithm");

#define PKI_AES_WRAP_CLASS(Name, Index, Size)                  \
  class Name final : public TAbstractAESKeyWrapAlgorithm {     \
   public:                                                     \
    static const TClass Class;                                 \
    const TClass& ClassType() const override { return Class; } \
    int32_t AesKeySize() const override { return Size; }       \
  };                                                           \
  inline constexpr TClass Name::Class = DescribeClass<Name, TAbstractAESKeyWrapAlgorithm>(#Name, {.OidIndex = Index});
PKI_AES_WRAP_CLASS(TaAes128Wrap, 469, 16)
PKI_AES_WRAP_CLASS(TaAes192Wrap, 471, 24)
PKI_AES_WRAP_CLASS(TaAes256Wrap, 473, 32)
#undef PKI_AES_WRAP_CLASS

// The private wraps: _B with NULL parameters, _D with an OCTET STRING parameter.
class TIitKeyWrap_B final : public TKeyWrapAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  int32_t KekLength() const override { return 32; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
};
inline constexpr TClass TIitKeyWrap_B::Class =
    DescribeClass<TIitKeyWrap_B, TKeyWrapAlgorithm>("TIitKeyWrap_B", {.OidIndex = 281});

class TIitKeyWrap_D final : public TKeyWrapAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  int32_t KekLength() const override { return 32; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // nothing while it holds none

  foundation::TSecureBytes WrapParameter;
  bool HasWrapParameter = false;
};
inline constexpr TClass TIitKeyWrap_D::Class =
    DescribeClass<TIitKeyWrap_D, TKeyWrapAlgorithm>("TIitKeyWrap_D", {.OidIndex = 283});

// ---- Key agreement ----------------------------------------------------------------------------

class TKeyAgreeKeyEncryptionAlgorithm : public TsmSymmetricCipher {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The parameters: an AlgorithmIdentifier whose OID names a key-wrap class, checked
  // before its parameters are read (so key agreement never nests). A failed Decode
  // keeps the previous KeyWrapAlgorithm.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // The key wrap's AlgorithmIdentifier; nothing without one.
  TDerBlob Encode() const override;
  bool SelectMode(uint8_t NewMode) override;
  bool SetKeyParameter(int32_t Value) override;

  // Agrees on a KEK with the key object and wraps (mode 2) or unwraps (mode 1) Data.
  // False when any step fails; no key class computes a shared secret, so it never
  // completes here.
  virtual bool AgreeAndWrap(const uint8_t* Data, int32_t Len, TPublicKeyAlgorithm& KeyObject, const uint8_t* Key,
                            int32_t KeyLen, const TDerBitString& PeerKey, const TDerBlob& KeyParams,
                            int32_t SharedParam, const uint8_t* Ukm, int32_t UkmLen,
                            foundation::TSecureBytes& OutData) = 0;

  std::unique_ptr<TKeyWrapAlgorithm> KeyWrapAlgorithm;
  int32_t KeyParameter = 0;
};
inline constexpr TClass TKeyAgreeKeyEncryptionAlgorithm::Class =
    DescribeClass<TKeyAgreeKeyEncryptionAlgorithm, TsmSymmetricCipher>("TKeyAgreeKeyEncryptionAlgorithm");

class TDhSinglePassStdDHKdfHashAbstract : public TKeyAgreeKeyEncryptionAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The digest class of the derivation (TClass::HashClass).
  const TClass& KdfHashClass() const { return ClassType().HashClass(); }
  bool AgreeAndWrap(const uint8_t* Data, int32_t Len, TPublicKeyAlgorithm& KeyObject, const uint8_t* Key,
                    int32_t KeyLen, const TDerBitString& PeerKey, const TDerBlob& KeyParams, int32_t SharedParam,
                    const uint8_t* Ukm, int32_t UkmLen, foundation::TSecureBytes& OutData) override;
};
inline constexpr TClass TDhSinglePassStdDHKdfHashAbstract::Class =
    DescribeClass<TDhSinglePassStdDHKdfHashAbstract, TKeyAgreeKeyEncryptionAlgorithm>(
        "TDhSinglePassStdDHKdfHashAbstract", {.HashClass = Abstract});

#define PKI_KEY_AGREE_CLASS(Name, Index, Digest)                                                \
  class Name final : public TDhSinglePassStdDHKdfHashAbstract {                                 \
   public:                                                                                      \
    static const TClass Class;                                                                  \
    const TClass& ClassType() const override { return Class; }                                  \
  };                                                                                            \
  inline constexpr TClass Name::Class = DescribeClass<Name, TDhSinglePassStdDHKdfHashAbstract>( \
      #Name, {.OidIndex = Index, .HashClass = &Digest::Class});
PKI_KEY_AGREE_CLASS(TDhSinglePassStdDHSha1Kdf, 391, TaSHA1)
PKI_KEY_AGREE_CLASS(TDhSinglePassStdDHSha224Kdf, 377, TaSHA224)
PKI_KEY_AGREE_CLASS(TDhSinglePassStdDHSha256Kdf, 378, TaSHA256)
PKI_KEY_AGREE_CLASS(TDhSinglePassStdDHSha384Kdf, 379, TaSHA384)
PKI_KEY_AGREE_CLASS(TDhSinglePassStdDHSha512Kdf, 380, TaSHA512)
#undef PKI_KEY_AGREE_CLASS

// The private schemes: identifiers whose agreement is not supplied (False).
#define PKI_IIT_KDF_CLASS(Name, Index)                                                                            \
  class Name final : public TKeyAgreeKeyEncryptionAlgorithm {                                                     \
   public:                                                                                                        \
    static const TClass Class;                                                                                    \
    const TClass& ClassType() const override { return Class; }                                                    \
    bool AgreeAndWrap(const uint8_t*, int32_t, TPublicKeyAlgorithm&, const uint8_t*, int32_t,                     \
                      const TDerBitString&, const TDerBlob&, int32_t, const uint8_t*, int32_t,                    \
                      foundation::TSecureBytes& OutData) override {                                               \
      OutData.clear();                                                                                            \
      return false;                                                                                               \
    }                                                                                                             \
  };                                                                                                              \
  inline constexpr TClass Name::Class =                                                                           \
      DescribeClass<Name, TKeyAgreeKeyEncryptionAlgorithm>(#Name, {.OidIndex = Index});
PKI_IIT_KDF_CLASS(TDhIitKdf_B, 280)
PKI_IIT_KDF_CLASS(TDhIitKdf_D, 282)
#undef PKI_IIT_KDF_CLASS

// ---- Derivation ---------------------------------------------------------------------------------

// The ECC-CMS-SharedInfo of RFC 3278: SEQUENCE { keyInfo AlgorithmIdentifier of
// KeyWrap, entityUInfo [0] EXPLICIT OCTET STRING (only with a UKM), suppPubInfo [2]
// EXPLICIT OCTET STRING (KekLength x 8 as 4 bytes, big-endian) }.
TDerBlob EncodeEccCmsSharedInfo(const TKeyWrapAlgorithm& KeyWrap, const uint8_t* Ukm, int32_t UkmLen);

// ANSI X9.63 key derivation: Out := the first OutLen bytes of Hash(Z || counter ||
// SharedInfo) for counter 1, 2, ... (4 bytes, big-endian). False for OutLen 0, for
// OutLen of 2^32 or more (the counter covers 32 bits), for OutLen beyond DigestSize x
// (2^32 - 1) and for inputs beyond the digest's limit. The digest class must compute
// (TaSHA1, TaMD5, TaMD2); an identifier-only class raises EAbstractError.
bool X963DeriveKey(const TClass& HashClass, const uint8_t* Z, int32_t ZLen, uint64_t OutLen,
                   foundation::TSecureBytes& Out, const uint8_t* SharedInfo, int32_t SharedInfoLen);

}  // namespace pki
