// The password-based encryption algorithms named by the PKCS#12 and PKCS#5 (PBES1)
// OIDs. Each object carries the PBEParameter of its AlgorithmIdentifier (salt and
// iteration count), holds a password, derives key and IV from them
// (PbeKeyDerivation.h) and runs DES, triple DES or RC2 in CBC mode over block-aligned
// data. The ID store file is encrypted with Ta12p128RC2.
//
// Use:
//   Ta12p128RC2 pbe;                          // or an object read from an AlgorithmIdentifier
//   pbe.Salt = TSecureBytes(salt, 20);        // a writer sets the PBEParameter itself
//   pbe.Iterations = 2000;
//   pbe.SelectMode(amEncrypt);                // amDecrypt to decrypt
//   pbe.SetKey(passwordUtf16le, 2 * chars);   // UTF-16LE bytes, no terminator
//   pbe.Process(data, len, out);              // len a multiple of 8; nothing is padded
// Each Process derives key and IV afresh; ClearKey forgets the password, after which
// Process is refused until the next SetKey.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/BlockCipher.h"
#include "pki/HashPrimitive.h"

#include <cstdint>
#include <memory>

namespace pki {

class Ta12p : public TsmBlockCipher {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  ~Ta12p() override;

  // The digest class of the key derivation (a class-level value, also
  // TClass::HashClass): TaSHA1 unless a class names another.
  const TClass& HashClass() const { return ClassType().HashClass(); }
  // The number of the scheme (0 to 11); nothing reads it.
  virtual uint8_t PbeKind() const = 0;

  // The password as UTF-16LE bytes, 2 per code unit, no terminator. Needs a selected
  // mode; refuses an odd or negative Len; Len 0 sets the empty password.
  bool SetKey(const uint8_t* Key, int32_t Len) override;
  // Wipes and forgets the password.
  void ClearKey() override;

  std::unique_ptr<char16_t[]> Password;  // null when empty
  int32_t PasswordChars = 0;             // code units

 protected:
  bool PasswordSet = false;  // SetKey gave a password that ClearKey has not forgotten
};
inline constexpr TClass Ta12p::Class = DescribeClass<Ta12p, TsmBlockCipher>("Ta12p", {.HashClass = &TaSHA1::Class});

// The PKCS#12 RC4 schemes: identifiers only, written without parameters; reading one
// with parameters fails.
class Ta12pRC4 : public Ta12p {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override { return {}; }
};
inline constexpr TClass Ta12pRC4::Class = DescribeClass<Ta12pRC4, Ta12p>("Ta12pRC4");

class Ta12p128RC4 : public Ta12pRC4 {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-SHA1-RC4-128"; }
  uint8_t PbeKind() const override { return 0; }
};
inline constexpr TClass Ta12p128RC4::Class = DescribeClass<Ta12p128RC4, Ta12pRC4>("Ta12p128RC4", {.OidIndex = 226});

class Ta12p40RC4 : public Ta12pRC4 {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-SHA1-RC4-40"; }
  uint8_t PbeKind() const override { return 1; }
};
inline constexpr TClass Ta12p40RC4::Class = DescribeClass<Ta12p40RC4, Ta12pRC4>("Ta12p40RC4", {.OidIndex = 227});

// The schemes with a PBEParameter, SEQUENCE { salt OCTET STRING, iterationCount
// INTEGER }.
class Ta12iv : public Ta12p {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;

  // Further PBEParameter elements: none is known, so reading one fails and none is
  // written.
  virtual bool DecodeExtraParameters(const uint8_t* Data, int32_t Len, int32_t& Pos);
  virtual TDerBlob EncodeExtraParameters() const;
  // True for the PKCS#12 derivation, False for PKCS#5 PBKDF1.
  virtual bool UsesPkcs12Kdf() const { return true; }

  // Key and IV from the password, Salt and Iterations, into the caller's buffers.
  bool DeriveKeyAndIv(uint8_t* Key, int32_t KeyLen, uint8_t* IV, int32_t IVLen) const;

  foundation::TSecureBytes Salt;
  int32_t Iterations = 0;

 protected:
  // The front of Process of the transforming schemes: the block front (which sizes
  // OutData), a password, then key (KeyLen bytes) and IV derived afresh.
  bool BeginPbeProcess(int32_t Len, foundation::TSecureBytes& OutData, int32_t KeyLen, foundation::TSecureBytes& Key,
                       foundation::TSecureBytes& IV) const;
};
inline constexpr TClass Ta12iv::Class = DescribeClass<Ta12iv, Ta12p>("Ta12iv");

// The DES schemes: triple DES with three keys, with two (K1, K2, K1), or single DES.
class Ta12DES : public Ta12iv {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;

 protected:
  // The number of 8-byte DES keys derived: 3, 2 or 1.
  virtual int32_t DesKeyCount() const = 0;
};
inline constexpr TClass Ta12DES::Class = DescribeClass<Ta12DES, Ta12iv>("Ta12DES");

class Ta12p3DES : public Ta12DES {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-SHA1-3DES"; }
  uint8_t PbeKind() const override { return 2; }

 protected:
  int32_t DesKeyCount() const override { return 3; }
};
inline constexpr TClass Ta12p3DES::Class = DescribeClass<Ta12p3DES, Ta12DES>("Ta12p3DES", {.OidIndex = 228});

class Ta12p2DES : public Ta12DES {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-SHA1-2DES"; }
  uint8_t PbeKind() const override { return 3; }

 protected:
  int32_t DesKeyCount() const override { return 2; }
};
inline constexpr TClass Ta12p2DES::Class = DescribeClass<Ta12p2DES, Ta12DES>("Ta12p2DES", {.OidIndex = 229});

// The PBES1 DES schemes (PBKDF1, DES-CBC).
class Ta12p1DES : public Ta12DES {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool UsesPkcs12Kdf() const override { return false; }

 protected:
  int32_t DesKeyCount() const override { return 1; }
};
inline constexpr TClass Ta12p1DES::Class = DescribeClass<Ta12p1DES, Ta12DES>("Ta12p1DES");

class Ta12MD2AndDES_CBC : public Ta12p1DES {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-MD2-DES"; }
  uint8_t PbeKind() const override { return 7; }
};
inline constexpr TClass Ta12MD2AndDES_CBC::Class =
    DescribeClass<Ta12MD2AndDES_CBC, Ta12p1DES>("Ta12MD2AndDES_CBC", {.OidIndex = 116, .HashClass = &TaMD2::Class});

class Ta12MD5AndDES_CBC : public Ta12p1DES {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-MD5-DES"; }
  uint8_t PbeKind() const override { return 8; }
};
inline constexpr TClass Ta12MD5AndDES_CBC::Class =
    DescribeClass<Ta12MD5AndDES_CBC, Ta12p1DES>("Ta12MD5AndDES_CBC", {.OidIndex = 117, .HashClass = &TaMD5::Class});

class Ta12SHA1AndDES_CBC : public Ta12p1DES {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-SHA1-DES"; }
  uint8_t PbeKind() const override { return 11; }
};
inline constexpr TClass Ta12SHA1AndDES_CBC::Class =
    DescribeClass<Ta12SHA1AndDES_CBC, Ta12p1DES>("Ta12SHA1AndDES_CBC", {.OidIndex = 120});

// The RC2 schemes: a key of EffectiveKeyBits / 8 bytes with as many effective bits.
class Ta12RC2 : public Ta12iv {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  virtual int32_t EffectiveKeyBits() const = 0;
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;
};
inline constexpr TClass Ta12RC2::Class = DescribeClass<Ta12RC2, Ta12iv>("Ta12RC2");

class Ta12p128RC2 : public Ta12RC2 {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-SHA1-RC2-128"; }
  uint8_t PbeKind() const override { return 4; }
  int32_t EffectiveKeyBits() const override { return 128; }
};
inline constexpr TClass Ta12p128RC2::Class = DescribeClass<Ta12p128RC2, Ta12RC2>("Ta12p128RC2", {.OidIndex = 230});

class Ta12p40RC2 : public Ta12RC2 {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-SHA1-RC2-40"; }
  uint8_t PbeKind() const override { return 5; }
  int32_t EffectiveKeyBits() const override { return 40; }
};
inline constexpr TClass Ta12p40RC2::Class = DescribeClass<Ta12p40RC2, Ta12RC2>("Ta12p40RC2", {.OidIndex = 231});

// The PBES1 RC2 schemes (PBKDF1, RC2-CBC with 64 effective bits).
class Ta12MD2And64BitRC2_CBC : public Ta12p40RC2 {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-MD2-RC2-64"; }
  uint8_t PbeKind() const override { return 9; }
  int32_t EffectiveKeyBits() const override { return 64; }
  bool UsesPkcs12Kdf() const override { return false; }
};
inline constexpr TClass Ta12MD2And64BitRC2_CBC::Class = DescribeClass<Ta12MD2And64BitRC2_CBC, Ta12p40RC2>(
    "Ta12MD2And64BitRC2_CBC", {.OidIndex = 118, .HashClass = &TaMD2::Class});

class Ta12MD5And64BitRC2_CBC : public Ta12p40RC2 {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-MD5-RC2-64"; }
  uint8_t PbeKind() const override { return 10; }
  int32_t EffectiveKeyBits() const override { return 64; }
  bool UsesPkcs12Kdf() const override { return false; }
};
inline constexpr TClass Ta12MD5And64BitRC2_CBC::Class = DescribeClass<Ta12MD5And64BitRC2_CBC, Ta12p40RC2>(
    "Ta12MD5And64BitRC2_CBC", {.OidIndex = 119, .HashClass = &TaMD5::Class});

// PBE with GOST 34.311 and GOST 28147: an identifier with a PBEParameter; Process
// refuses.
class Ta12pGOST28147 : public Ta12iv {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "PBE-GOST34311-GOST28147"; }
  uint8_t PbeKind() const override { return 6; }
};
inline constexpr TClass Ta12pGOST28147::Class =
    DescribeClass<Ta12pGOST28147, Ta12iv>("Ta12pGOST28147", {.OidIndex = 278});

}  // namespace pki
