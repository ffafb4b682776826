// The symmetric ciphers: the bases TsmSymmetricCipher and TsmBlockCipher, the CBC base
// TaCBC, DES-CBC, DES-EDE3-CBC and RC2-CBC on OpenSSL's primitives, and the AES and
// IDEA identifiers, which carry their OID, sizes and parameters and transform nothing.
//
// Use: create, SelectMode(amEncrypt or amDecrypt), SetKey, SetIV (or Decode parameters
// that carry an IV), then any number of Process calls that continue one CBC chain: the
// IV advances to the last ciphertext block. Nothing pads: the input length must be a
// multiple of the block size. Processing needs a key and an IV.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/Algorithm.h"
#include "pki/CbcPrimitives.h"

#include <cstdint>
#include <memory>

namespace pki {

// ParamForm values of the ciphers: the parameters as an S/MIME capability lists them,
// and as an AlgorithmIdentifier carries them (the default).
constexpr uint8_t kParamFormCapability = 1;
constexpr uint8_t kParamFormIdentifier = 2;

class TsmSymmetricCipher : public TsmAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // Whether the key bytes look random: True when they do not compress. The compressor
  // is the class registered for the zlib compression OID; while there is none, or when
  // it cannot compress, the answer is False. The DES ciphers first require Len to be
  // their key size and set odd parity on the caller's bytes.
  virtual bool IsKeyIncompressible(uint8_t* Key, int32_t Len);
};
inline constexpr TClass TsmSymmetricCipher::Class = DescribeClass<TsmSymmetricCipher, TsmAlgorithm>(
    "TsmSymmetricCipher", {.SupportedModes = ModeBit(amDecrypt) | ModeBit(amEncrypt)});

class TsmBlockCipher : public TsmSymmetricCipher {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // Sets the parameters the system writes when it has nothing else to say; True.
  virtual bool ApplyDefaultParameters();
  // The key length in bytes; -1 here.
  virtual int32_t KeySize() const;
  // The block length in bytes (a class-level value, also TClass::BlockSize).
  int32_t BlockSize() const { return ClassType().BlockSize(); }
  // False here.
  virtual bool SetIV(const uint8_t* IV, int32_t Len);
  // CBC over BlockCount blocks at Data, output over input; False here.
  virtual bool ProcessBlocksInPlace(uint8_t* Data, int32_t BlockCount);

 protected:
  // The front of every block cipher's Process. False, OutData untouched, when Len is
  // negative or not a multiple of BlockSize; False, OutData empty, when the mode is not
  // selected and supported; otherwise OutData becomes a zero-filled buffer of Len bytes
  // for the cipher to fill, and True.
  bool BeginBlockProcess(int32_t Len, foundation::TSecureBytes& OutData) const;
};
inline constexpr TClass TsmBlockCipher::Class =
    DescribeClass<TsmBlockCipher, TsmSymmetricCipher>("TsmBlockCipher", {.BlockSize = kCbcBlockSize});

class TaCBC : public TsmBlockCipher {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The CBC parameters: an OCTET STRING IV, handed to SetIV; NULL only in the
  // capability form.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // OCTET STRING of the IV once one is set; otherwise NULL, or nothing when the
  // identifier was read without parameters.
  TDerBlob Encode() const override;

  bool IVSet = false;  // SetIV has stored an IV

 protected:
  // SetIV of the real ciphers: Len must be the block size.
  bool StoreIV(const uint8_t* Source, int32_t Len);
  // The checks of Process before the CBC pass: an IV and a key, then the block front.
  bool BeginCbcProcess(int32_t Len, foundation::TSecureBytes& OutData) const;
  // The checks of ProcessBlocksInPlace: an IV, a key, mode 1 or 2, BlockCount >= 0.
  bool CanProcessInPlace(int32_t BlockCount) const;
  bool Encrypting() const { return Mode == amEncrypt; }

  TCbcIV IV{};          // the chaining value
  bool KeySet = false;  // SetKey has built a key schedule that ClearKey has not wiped
};
inline constexpr TClass TaCBC::Class = DescribeClass<TaCBC, TsmBlockCipher>("TaCBC");

class TaDesCbc : public TaCBC {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "DES-CBC"; }
  int32_t KeySize() const override { return 8; }
  bool SetKey(const uint8_t* Key, int32_t Len) override;  // Len 8
  bool SetIV(const uint8_t* Source, int32_t Len) override { return StoreIV(Source, Len); }
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;
  bool ProcessBlocksInPlace(uint8_t* Data, int32_t BlockCount) override;
  bool IsKeyIncompressible(uint8_t* Key, int32_t Len) override;
  void ClearKey() override;

 private:
  TDesKeySchedule KeySchedule_;
};
inline constexpr TClass TaDesCbc::Class = DescribeClass<TaDesCbc, TaCBC>("TaDesCbc", {.OidIndex = 340});

class TaDesEde3Cbc : public TaCBC {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "DES-EDE3-CBC"; }
  int32_t KeySize() const override { return 24; }
  bool SetKey(const uint8_t* Key, int32_t Len) override;  // Len 24: three DES keys
  bool SetIV(const uint8_t* Source, int32_t Len) override { return StoreIV(Source, Len); }
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;
  bool ProcessBlocksInPlace(uint8_t* Data, int32_t BlockCount) override;
  bool IsKeyIncompressible(uint8_t* Key, int32_t Len) override;
  void ClearKey() override;

 private:
  TDesKeySchedule KeySchedule1_;
  TDesKeySchedule KeySchedule2_;
  TDesKeySchedule KeySchedule3_;
};
inline constexpr TClass TaDesEde3Cbc::Class = DescribeClass<TaDesEde3Cbc, TaCBC>("TaDesEde3Cbc", {.OidIndex = 245});

class TaRC2cbc : public TaCBC {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The RC2 parameter version of RFC 2268 for 128 effective key bits.
  static constexpr int32_t kDefaultParameterVersion = 58;

  AnsiString GetName() const override { return "RC2-CBC"; }
  // (EffectiveKeyBits + 7) div 8 once EffectiveKeyBits is known, else 16.
  int32_t KeySize() const override;
  // Len 1 to 128 bytes, with as many effective bits as key bits; once EffectiveKeyBits
  // is known (from capability parameters or an earlier key) only a key of that size.
  bool SetKey(const uint8_t* Key, int32_t Len) override;
  bool SetIV(const uint8_t* Source, int32_t Len) override { return StoreIV(Source, Len); }
  // Decrypts with any key; encrypts only with a key of 16 bytes or more.
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;
  bool ApplyDefaultParameters() override;  // RC2ParameterVersion := 58
  void ClearKey() override;

  // Capability form: INTEGER EffectiveKeyBits. Identifier form: SEQUENCE { version
  // INTEGER, iv OCTET STRING }, NULL, or a bare OCTET STRING IV.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // Capability form: INTEGER EffectiveKeyBits. Identifier form: the SEQUENCE once an IV
  // is set, else NULL. Any other form: nothing.
  TDerBlob Encode() const override;

  int32_t EffectiveKeyBits = 0;     // 0 while unknown
  int32_t RC2ParameterVersion = 0;  // as read or set; not turned into a key length

 private:
  // Made by SetKey and freed (wiped) by ClearKey: most RC2-CBC objects are identifiers
  // that never get a key (the algorithm of every stored ID), and a schedule held
  // inline would cost each of them 256 bytes.
  std::unique_ptr<TRc2KeySchedule> KeySchedule_;
};
inline constexpr TClass TaRC2cbc::Class = DescribeClass<TaRC2cbc, TaCBC>("TaRC2cbc", {.OidIndex = 244});

// IDEA-CBC: an identifier only, whose parameters never decode. The identifiers keep
// the base Process, SetKey and SetIV, which refuse.
class TaIDEAcbc : public TaCBC {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "IDEA-CBC"; }
  int32_t KeySize() const override { return 16; }
  bool Decode(const uint8_t*, int32_t, int32_t&) override { return false; }
};
inline constexpr TClass TaIDEAcbc::Class = DescribeClass<TaIDEAcbc, TaCBC>("TaIDEAcbc", {.OidIndex = 247});

// AES-CBC: identifiers only; every IV and key is refused.
class TaAEScbc : public TaCBC {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TaAEScbc::Class = DescribeClass<TaAEScbc, TaCBC>("TaAEScbc", {.BlockSize = -1});

class TaAES128cbc : public TaAEScbc {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  int32_t KeySize() const override { return 16; }
};
inline constexpr TClass TaAES128cbc::Class = DescribeClass<TaAES128cbc, TaAEScbc>("TaAES128cbc", {.OidIndex = 468});

class TaAES192cbc : public TaAEScbc {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  int32_t KeySize() const override { return 24; }
};
inline constexpr TClass TaAES192cbc::Class = DescribeClass<TaAES192cbc, TaAEScbc>("TaAES192cbc", {.OidIndex = 470});

class TaAES256cbc : public TaAEScbc {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  int32_t KeySize() const override { return 32; }
};
inline constexpr TClass TaAES256cbc::Class = DescribeClass<TaAES256cbc, TaAEScbc>("TaAES256cbc", {.OidIndex = 472});

}  // namespace pki
