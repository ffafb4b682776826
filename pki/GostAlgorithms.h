// The GOST and DSTU algorithm identifiers: the GOST 28147-89 cipher in four modes
// (under the Ukrainian arc and under the maker's private arc), its key parameters
// (TUAGOST28147KDP), the GOST R 34.10-2001 key and its signature with GOST R 34.11-94,
// and the DSTU 4145 key and its signature with GOST 34.311, each in a little-endian and
// a big-endian variant. None of them computes anything: they are named, read, compared
// and written, and every operation that would compute refuses.
#pragma once

#include "foundation/SecureBuffer.h"
#include "pki/BlockCipher.h"
#include "pki/HashPrimitive.h"
#include "pki/PublicKeyAlgorithm.h"
#include "pki/SignatureAlgorithm.h"

#include <cstdint>

namespace pki {

// GOST 28147-89: a 32-byte key and 8-byte blocks; no transform. Parameters the class
// does not interpret (an IV, a parameter set) are kept as read and written back, so
// that a structure naming the cipher reads and writes again.
class Tgost28147Abstract : public TsmBlockCipher {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  int32_t KeySize() const override { return 32; }
  virtual bool UsesIV() const = 0;
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  // Refuses: False, OutData empty.
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;

  foundation::TSecureBytes RawParameters;
};
inline constexpr TClass Tgost28147Abstract::Class =
    DescribeClass<Tgost28147Abstract, TsmBlockCipher>("Tgost28147Abstract", {.BlockSize = 8});

#define PKI_GOST_COMMON(Name, IV, ...)                                             \
  class Name : public Tgost28147Abstract {                                            \
   public:                                                                            \
    static const TClass Class;                                                        \
    const TClass& ClassType() const override { return Class; }                        \
    bool UsesIV() const override { return IV; }                                       \
  };                                                                                  \
  inline constexpr TClass Name::Class = DescribeClass<Name, Tgost28147Abstract>(#Name, {__VA_ARGS__});
PKI_GOST_COMMON(Tgost28147ecb_common, false, .OidIndex = OidUnknown)
PKI_GOST_COMMON(Tgost28147ofb_common, true)
PKI_GOST_COMMON(Tgost28147cfb_common, true, .OidIndex = OidUnknown)
PKI_GOST_COMMON(Tgost28147mac_common, true, .OidIndex = OidUnknown, .SupportedModes = ModeBit(amSign))
#undef PKI_GOST_COMMON

#define PKI_GOST_CLASS(Name, Base, Index)                      \
  class Name final : public Base {                             \
   public:                                                     \
    static const TClass Class;                                 \
    const TClass& ClassType() const override { return Class; } \
  };                                                           \
  inline constexpr TClass Name::Class = DescribeClass<Name, Base>(#Name, {.OidIndex = Index});
PKI_GOST_CLASS(Tgost28147ecb_UA, Tgost28147ecb_common, 25)
PKI_GOST_CLASS(Tgost28147ofb_UA, Tgost28147ofb_common, 26)
PKI_GOST_CLASS(Tgost28147cfb_UA, Tgost28147cfb_common, 27)
PKI_GOST_CLASS(Tgost28147mac_UA, Tgost28147mac_common, 28)
PKI_GOST_CLASS(Tgost28147ecb_Orvisto, Tgost28147ecb_common, 274)
PKI_GOST_CLASS(Tgost28147ofb_Orvisto, Tgost28147ofb_common, 275)
PKI_GOST_CLASS(Tgost28147cfb_Orvisto, Tgost28147cfb_common, 276)
PKI_GOST_CLASS(Tgost28147mac_Orvisto, Tgost28147mac_common, 277)
#undef PKI_GOST_CLASS

// GOST 28147 key parameters: SEQUENCE { OCTET STRING, OCTET STRING }, nothing more.
class TUAGOST28147KDP final : public Tgost28147ecb_common {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "UAGOST28147KDP"; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // An unset parameter is written as an empty OCTET STRING.
  TDerBlob Encode() const override;

  foundation::TSecureBytes FirstParameter;
  foundation::TSecureBytes SecondParameter;
};
inline constexpr TClass TUAGOST28147KDP::Class =
    DescribeClass<TUAGOST28147KDP, Tgost28147ecb_common>("TUAGOST28147KDP", {.OidIndex = 288});

// GOST R 34.10-2001 public key. Parameters (RFC 4491): NULL; SEQUENCE {
// publicKeyParamSet OID, digestParamSet OID, encryptionParamSet OID OPTIONAL }; or
// SEQUENCE of six INTEGERs (explicit curve numbers). The SEQUENCE forms are written
// back exactly as read.
class TaGostR34102001 final : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;

  enum : uint8_t { kNone = 0, kNull = 1, kParamSets = 2, kExplicit = 3 };
  uint8_t ParamsKind = kNone;
  uint16_t PublicKeyParamSet = OidUnknown;
  uint16_t DigestParamSet = OidUnknown;
  uint16_t EncryptionParamSet = OidUnknown;  // OidUnknown also when absent
  foundation::TSecureBytes RawParameters;    // the SEQUENCE as read
};
inline constexpr TClass TaGostR34102001::Class =
    DescribeClass<TaGostR34102001, TPublicKeyAlgorithm>("TaGostR34102001", {.OidIndex = 10, .SupportedModes = 0});

// GOST R 34.11-94 with GOST R 34.10-2001: NULL parameters or none.
class TaGostR341194_GostR34102001 final : public TSignatureAlgorithmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "GOST R 34.11-94 with GOST R 34.10-2001"; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // NULL when NULL was read; otherwise nothing.
  TDerBlob Encode() const override;
  // No GOST signature exists here: the mode check, then False.
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;
  bool Verify(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return false; }

  bool NullRead = false;
};
inline constexpr TClass TaGostR341194_GostR34102001::Class =
    DescribeClass<TaGostR341194_GostR34102001, TSignatureAlgorithmPrimitive>(
        "TaGostR341194_GostR34102001",
        {.OidIndex = 8, .KeyAlgorithm = &TaGostR34102001::Class, .HashClass = &TaGostR341194::Class});

// DSTU 4145 key: created only as the key object of its signature, whose OID it shares.
// It refuses every parameter and every operation.
class TaDSTU4145_Abstract : public TPublicKeyAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "DSTU4145"; }
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;
  bool SupportsDigestOid(uint16_t DigestOidIndex) const override;
  const TClass* DefaultDigestClass() const override { return &TaGOST34311::Class; }
  bool ReservedKeyOpC(THashPrimitive&) override { return false; }
  virtual bool IsLittleEndian() const = 0;
};
inline constexpr TClass TaDSTU4145_Abstract::Class =
    DescribeClass<TaDSTU4145_Abstract, TPublicKeyAlgorithm>("TaDSTU4145_Abstract", {.SupportedModes = 286});

class TaDSTU4145_Little_Endian final : public TaDSTU4145_Abstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool IsLittleEndian() const override { return true; }
};
inline constexpr TClass TaDSTU4145_Little_Endian::Class =
    DescribeClass<TaDSTU4145_Little_Endian, TaDSTU4145_Abstract>("TaDSTU4145_Little_Endian", {.OidIndex = 33});

class TaDSTU4145_Big_Endian final : public TaDSTU4145_Abstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool IsLittleEndian() const override { return false; }
};
inline constexpr TClass TaDSTU4145_Big_Endian::Class =
    DescribeClass<TaDSTU4145_Big_Endian, TaDSTU4145_Abstract>("TaDSTU4145_Big_Endian", {.OidIndex = 35});

// DSTU 4145 with GOST 34.311. Its parameters are its key's, which refuses them all, so
// only an identifier without parameters reads. It never signs or verifies.
class TaGOST34311_DSTU4145_Abstract : public TSignatureAlgorithmPrimitiveWithPar {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "DSTU4145-GOST34311"; }
  // Modes 1, 4, 5, 6 and 8; the same mode again is True, another one after the first
  // is False.
  bool SelectMode(uint8_t NewMode) override;
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;
  bool Verify(const uint8_t*, int32_t, const uint8_t*, int32_t) override { return false; }
  // The DSTU key refuses the GOST 34.311 digest object, so there is no digest.
  void ComputeDigest(const uint8_t*, int32_t, foundation::TSecureBytes& Blob) override { Blob.clear(); }
  bool SupportsDigestOid(uint16_t DigestOidIndex) const override;
  AnsiString GetKeyFingerprint(const uint8_t*, int32_t) const override { return {}; }
  bool SameAs(const TsmAlgorithm&) const override { return false; }
  TDerBlob GetKey() const override { return KeyObject != nullptr ? KeyObject->GetKey() : TDerBlob(); }
  TDerBlob GetPublicKey() const override {
    return KeyObject != nullptr ? KeyObject->GetPublicKey() : TDerBlob();
  }
  virtual bool IsLittleEndian() const = 0;
};
inline constexpr TClass TaGOST34311_DSTU4145_Abstract::Class =
    DescribeClass<TaGOST34311_DSTU4145_Abstract, TSignatureAlgorithmPrimitiveWithPar>(
        "TaGOST34311_DSTU4145_Abstract", {.SupportedModes = 370, .HashClass = &TaGOST34311::Class});

class TaGOST34311_DSTU4145_Little_Endian final : public TaGOST34311_DSTU4145_Abstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool IsLittleEndian() const override { return true; }
};
inline constexpr TClass TaGOST34311_DSTU4145_Little_Endian::Class =
    DescribeClass<TaGOST34311_DSTU4145_Little_Endian, TaGOST34311_DSTU4145_Abstract>(
        "TaGOST34311_DSTU4145_Little_Endian", {.OidIndex = 33, .KeyAlgorithm = &TaDSTU4145_Little_Endian::Class});

class TaGOST34311_DSTU4145_Big_Endian final : public TaGOST34311_DSTU4145_Abstract {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool IsLittleEndian() const override { return false; }
};
inline constexpr TClass TaGOST34311_DSTU4145_Big_Endian::Class =
    DescribeClass<TaGOST34311_DSTU4145_Big_Endian, TaGOST34311_DSTU4145_Abstract>(
        "TaGOST34311_DSTU4145_Big_Endian", {.OidIndex = 35, .KeyAlgorithm = &TaDSTU4145_Big_Endian::Class});

}  // namespace pki
