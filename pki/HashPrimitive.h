// The message digests. MD2 (Nettle), MD5 (the system's own) and SHA-1 (OpenSSL) are
// real; the SHA-2 and GOST digests are identifiers only. A caller holds a digest
// class, asks it BlockSize, DigestSize and MaxInputLength without an instance, creates
// an object, selects mode 7 (hash) and then either Processes whole messages or runs
// Init, Update..., Final per message. The running context lives in the object and is
// wiped by Final and when the object is freed.
#pragma once

#include "foundation/CryptC.h"
#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/AlgorithmNullPar.h"

#include <nettle/md2.h>
#include <openssl/sha.h>

#include <cstdint>

namespace pki {

class THashPrimitive : public TsmAlgorithmNullPar {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // Class-level values (also TClass::BlockSize, DigestSize, MaxInputLength).
  int32_t BlockSize() const { return ClassType().BlockSize(); }
  int32_t DigestSize() const { return ClassType().DigestSize(); }
  int64_t MaxInputLength() const { return ClassType().MaxInputLength(); }

  // Starts a digest. Abstract here: EAbstractError unless the class gives a body.
  virtual bool Init();
  // Adds Len bytes (Len >= 0; a negative Len is refused). Abstract here.
  virtual bool Update(const uint8_t* Data, int32_t Len);
  // Digest becomes DigestSize zero bytes and the answer is False; the real digests
  // then write their digest into it, end the context and answer True.
  virtual bool Final(foundation::TSecureBytes& Digest);
  // The lower-case digest name ("sha1"). Abstract here.
  virtual AnsiString GetHashName() const;

  // In mode 7: Init, Update over the data, Final into OutData. OutData stays empty
  // when any step fails.
  bool Process(const uint8_t* Data, int32_t Len, foundation::TSecureBytes& OutData) override;

 protected:
  [[noreturn]] void AbstractCall(const char* What) const;
};
inline constexpr TClass THashPrimitive::Class = DescribeClass<THashPrimitive, TsmAlgorithmNullPar>(
    "THashPrimitive",
    {.SupportedModes = ModeBit(amHash), .BlockSize = 64, .DigestSize = Abstract, .MaxInputLength = 0x10000000});

class TaMD2 : public THashPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  ~TaMD2() override;

  AnsiString GetName() const override { return "MD2"; }
  AnsiString GetHashName() const override { return "md2"; }
  bool Init() override;
  bool Update(const uint8_t* Data, int32_t Len) override;
  bool Final(foundation::TSecureBytes& Digest) override;

 private:
  md2_ctx Context_{};
};
inline constexpr TClass TaMD2::Class =
    DescribeClass<TaMD2, THashPrimitive>("TaMD2", {.OidIndex = 240, .DigestSize = 16});

class TaMD5 : public THashPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  ~TaMD5() override;

  AnsiString GetName() const override { return "MD5"; }
  AnsiString GetHashName() const override { return "md5"; }
  bool Init() override;
  bool Update(const uint8_t* Data, int32_t Len) override;
  bool Final(foundation::TSecureBytes& Digest) override;

 private:
  foundation::TMd5Context Context_{};
};
inline constexpr TClass TaMD5::Class =
    DescribeClass<TaMD5, THashPrimitive>("TaMD5", {.OidIndex = 241, .DigestSize = 16});

class TaSHA1 : public THashPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  ~TaSHA1() override;

  AnsiString GetName() const override { return "SHA1"; }
  AnsiString GetHashName() const override { return "sha1"; }
  bool Init() override;
  bool Update(const uint8_t* Data, int32_t Len) override;
  bool Final(foundation::TSecureBytes& Digest) override;

 private:
  SHA_CTX Context_{};
};
inline constexpr TClass TaSHA1::Class =
    DescribeClass<TaSHA1, THashPrimitive>("TaSHA1", {.OidIndex = 343, .DigestSize = 20, .MaxInputLength = 0x7FFFFFFF});

// The SHA-2 digests: identifiers whose digest operations stay abstract.
class TaSHA_NewAbstract : public THashPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TaSHA_NewAbstract::Class =
    DescribeClass<TaSHA_NewAbstract, THashPrimitive>("TaSHA_NewAbstract", {.MaxInputLength = 0x7FFFFFFF});

#define PKI_SHA2_CLASS(Name, Index)                            \
  class Name : public TaSHA_NewAbstract {                      \
   public:                                                     \
    static const TClass Class;                                 \
    const TClass& ClassType() const override { return Class; } \
  };                                                           \
  inline constexpr TClass Name::Class = DescribeClass<Name, TaSHA_NewAbstract>(#Name, {.OidIndex = Index});
PKI_SHA2_CLASS(TaSHA224, 477)
PKI_SHA2_CLASS(TaSHA256, 474)
PKI_SHA2_CLASS(TaSHA384, 475)
PKI_SHA2_CLASS(TaSHA512, 476)
#undef PKI_SHA2_CLASS

// The GOST digests: identifiers whose digest operations answer False.
class TaGOST34Hash : public THashPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TaGOST34Hash::Class = DescribeClass<TaGOST34Hash, THashPrimitive>(
    "TaGOST34Hash", {.BlockSize = 128, .DigestSize = 32, .MaxInputLength = 0x7FFFFFFF});

class TaGostR341194 : public TaGOST34Hash {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "GOST R 34.11-94"; }
  AnsiString GetHashName() const override { return "gostr3411"; }
  bool Init() override { return false; }
  bool Update(const uint8_t*, int32_t) override { return false; }
  // False without a digest: Digest is left empty.
  bool Final(foundation::TSecureBytes& Digest) override;
};
inline constexpr TClass TaGostR341194::Class =
    DescribeClass<TaGostR341194, TaGOST34Hash>("TaGostR341194", {.OidIndex = 9});

class TaGOST34311 : public TaGOST34Hash {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  AnsiString GetName() const override { return "GOST34311"; }
  AnsiString GetHashName() const override { return "gost34311"; }
  bool Init() override { return false; }
  bool Update(const uint8_t*, int32_t) override { return false; }
};
inline constexpr TClass TaGOST34311::Class = DescribeClass<TaGOST34311, TaGOST34Hash>("TaGOST34311", {.OidIndex = 30});

// HMAC-SHA1 as an identifier with NULL parameters; no mode can be selected for it.
class TahMACSHA1 : public TsmAlgorithmNullPar {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  AnsiString GetName() const override { return "HMAC-SHA1"; }
};
inline constexpr TClass TahMACSHA1::Class =
    DescribeClass<TahMACSHA1, TsmAlgorithmNullPar>("TahMACSHA1", {.OidIndex = 242});

}  // namespace pki
