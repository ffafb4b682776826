// The CMS content types besides Data and EncryptedData. Each is registered under its
// OID, so ReadContentInfo turns any of them into an object that answers its Kind. The
// identifier-only types (SignedData, EnvelopedData, AuthenticatedData, PublishCert,
// the Netscape certificate sequence) are recognised and refuse to be read. DigestedData
// and CompressedData are read and written, the e-mail/certificate association list is
// read and written, TSTInfo (RFC 3161) is read and written back as read, and the
// Microsoft indirect data is kept as raw bytes. The ID store never holds any of them.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/AlgorithmNullPar.h"
#include "pki/ContentTypes.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/FileTime.h"
#include "pki/X509Name.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pki {

// ---- Identifier-only content types ------------------------------------------------------------

#define PKI_IDENTIFIER_CONTENT(Name, Base, Index, KindValue, EncodeBody, OpenResult)      \
  class Name final : public Base {                                                        \
   public:                                                                                \
    static const TClass Class;                                                            \
    const TClass& ClassType() const override { return Class; }                            \
    bool Decode(const uint8_t*, int32_t, int32_t&) override;                              \
    TDerBlob Encode() const override { EncodeBody }                                       \
    bool Open() override { return OpenResult; }                                           \
    TContentKind Kind() const override { return KindValue; }                              \
  };                                                                                      \
  inline constexpr TClass Name::Class = DescribeClass<Name, Base>(#Name, {.OidIndex = Index});
PKI_IDENTIFIER_CONTENT(TctSignedData, TctCertPrimitive, 126, ckSignedData, return {};, false)
PKI_IDENTIFIER_CONTENT(TctEnvelopedData, TctCertPrimitive, 127, ckEnvelopedData, return DerEncodeNull();, false)
PKI_IDENTIFIER_CONTENT(TctAuthenticatedData, TctNoCertPrimitive, 148, ckAuthenticatedData, return {};, false)
PKI_IDENTIFIER_CONTENT(TctPublishCert, TctCertPrimitive, 149, ckPublishCert, ParseFailed(); return {};, false)
PKI_IDENTIFIER_CONTENT(TnetscapeCertSequence, TctCertPrimitive, 488, ckNetscapeCertSequence, return {};, true)
#undef PKI_IDENTIFIER_CONTENT

// ---- Compression ------------------------------------------------------------------------------

class TsmCompressionAlgorithm : public TsmAlgorithmNullPar {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TsmCompressionAlgorithm::Class = DescribeClass<TsmCompressionAlgorithm, TsmAlgorithmNullPar>(
    "TsmCompressionAlgorithm", {.SupportedModes = ModeBit(amDecompress) | ModeBit(amCompress)});

// zlib (RFC 3274): NULL parameters or none; there is no zlib transform, so Process
// refuses.
class TzlibCompress final : public TsmCompressionAlgorithm {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TzlibCompress::Class =
    DescribeClass<TzlibCompress, TsmCompressionAlgorithm>("TzlibCompress", {.OidIndex = 193});

// ---- DigestedData (RFC 5652) ------------------------------------------------------------------

class TctDigestedData final : public TctNoCertPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // SEQUENCE { version, digestAlgorithm, EncapsulatedContentInfo, digest OCTET STRING }.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // Writes back what was read: the version read (for a new object 0 over Data, else 2,
  // as RFC 5652 asks) and the eContent only when there is one.
  TDerBlob Encode() const override;
  // Inner := the content decoded as its content type. The digest is carried, never
  // computed or compared.
  bool Open() override;
  TContentKind Kind() const override { return ckDigestedData; }

  static constexpr int32_t kVersionByContentType = -1;
  int32_t Version = kVersionByContentType;
  std::unique_ptr<TsmAlgorithm> DigestAlgorithm;
  uint16_t ContentType = 0;
  foundation::TSecureBytes Content;
  bool ContentPresent = true;  // False: the eContent was absent (detached)
  foundation::TSecureBytes Digest;
};
inline constexpr TClass TctDigestedData::Class =
    DescribeClass<TctDigestedData, TctNoCertPrimitive>("TctDigestedData", {.OidIndex = 128});

// ---- CompressedData (RFC 3274) ----------------------------------------------------------------

class TctCompressedData final : public TctNoCertPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // SEQUENCE { version, compressionAlgorithm, EncapsulatedContentInfo }, then the end.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  // Needs a decompression transform, which no class has: False.
  bool Open() override;
  TContentKind Kind() const override { return ckCompressedData; }

  int32_t Version = 0;
  std::unique_ptr<TsmAlgorithm> CompressionAlgorithm;
  foundation::TSecureBytes Content;
  bool ContentPresent = true;
  uint16_t ContentType = 0;
};
inline constexpr TClass TctCompressedData::Class =
    DescribeClass<TctCompressedData, TctNoCertPrimitive>("TctCompressedData", {.OidIndex = 154});

// ---- The e-mail/certificate association list --------------------------------------------------

// One entry: an IA5String (an e-mail address alone) or SEQUENCE { issuer Name,
// serialNumber INTEGER, e-mail IA5String, flag BOOLEAN OPTIONAL }.
class TEmailCertAssociationData final : public TsmPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // The IA5String without Issuer or Serial; otherwise the SEQUENCE, the BOOLEAN only
  // when Flag is True.
  TDerBlob Encode() const override;

  std::unique_ptr<TX509RDNSequence> Issuer;
  TBigNum Serial;
  AnsiString Email;
  bool Flag = false;
};
inline constexpr TClass TEmailCertAssociationData::Class =
    DescribeClass<TEmailCertAssociationData, TsmPrimitive>("TEmailCertAssociationData");

class TOrvistoEmailCertAssociation final : public TctNoCertPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // SEQUENCE OF entry; any entry that does not read fails the whole list.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;
  bool Open() override { return false; }
  TContentKind Kind() const override { return ckEmailCertAssociation; }

  std::vector<std::unique_ptr<TEmailCertAssociationData>> Entries;
};
inline constexpr TClass TOrvistoEmailCertAssociation::Class =
    DescribeClass<TOrvistoEmailCertAssociation, TctNoCertPrimitive>("TOrvistoEmailCertAssociation",
                                                                    {.OidIndex = 285});

// ---- TSTInfo (RFC 3161) -----------------------------------------------------------------------

class TctTSTInfo final : public TctNoCertPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // SEQUENCE { version, policy, messageImprint, serialNumber, genTime, accuracy
  // OPTIONAL { seconds INTEGER OPTIONAL, millis [0] IMPLICIT OPTIONAL, micros [1]
  // IMPLICIT OPTIONAL }, ordering BOOLEAN DEFAULT FALSE, nonce INTEGER OPTIONAL, tsa [0]
  // OPTIONAL, extensions [1] OPTIONAL }, then the end. The tsa name and the extensions
  // are kept as read.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // Read only: the encoding read, unchanged; empty for a new object.
  TDerBlob Encode() const override;
  bool Open() override { return false; }
  TContentKind Kind() const override { return ckTSTInfo; }

  int32_t Version = 0;
  uint16_t Policy = 0;
  std::unique_ptr<TsmAlgorithm> HashAlgorithm;
  foundation::TSecureBytes HashedMessage;
  TBigNum SerialNumber;
  FILETIME GenTime{};
  AnsiString GenTimeText;
  uint32_t GenTimeTag = 0;
  bool HasAccuracy = false;
  int32_t AccuracySeconds = 0;
  int32_t AccuracyMillis = 0;
  int32_t AccuracyMicros = 0;
  bool Ordering = false;
  TBigNum Nonce;
  foundation::TSecureBytes Tsa;         // the [0] element as read; empty when absent
  foundation::TSecureBytes Extensions;  // the [1] element as read; empty when absent
  foundation::TSecureBytes ReadEncoding;
};
inline constexpr TClass TctTSTInfo::Class =
    DescribeClass<TctTSTInfo, TctNoCertPrimitive>("TctTSTInfo", {.OidIndex = 150});

// ---- Microsoft indirect data (Authenticode) ---------------------------------------------------

// The eContent of an EncapsulatedContentInfo: [0] EXPLICIT SpcIndirectDataContent, a
// SEQUENCE whose inner bytes become Content.
bool ReadSequenceContent(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Seq,
                         foundation::TSecureBytes& Content);

class TctMicrosoftIndirectData final : public TctNoCertDataPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // From plain bytes only (Pos 0, no Context): all of them become Data.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // SEQUENCE around Data
  // SEQUENCE { the OID, [0] EXPLICIT SEQUENCE (Data) }.
  TDerBlob EncodeContentInfoAround(const uint8_t* Data, int32_t Len) const override;
  bool Open() override { return true; }
  TContentKind Kind() const override { return ckMicrosoftIndirectData; }
};
inline constexpr TClass TctMicrosoftIndirectData::Class = DescribeClass<TctMicrosoftIndirectData, TctNoCertDataPrimitive>(
    "TctMicrosoftIndirectData", {.OidIndex = 249, .ReadContent = &ReadSequenceContent});

}  // namespace pki
