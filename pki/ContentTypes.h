// CMS content types. A ContentInfo, SEQUENCE { contentType OBJECT IDENTIFIER,
// content [0] EXPLICIT ANY }, becomes an object of the class that the OID class
// registry holds for its content type, a TctPrimitive descendant. Data (TctData) and
// EncryptedData (TctEncryptedData) carry the ID store; the other content types build on
// the bases declared here.
//
// Decrypting an EncryptedData (the ID store loader does it for its authSafe):
//   auto content = ReadContentInfo(data, len, pos);           // or TsmPFX::AuthSafe
//   if (content->Kind() == ckEncryptedData) {
//     TsmAlgorithm* pbe = content->Algorithm();
//     pbe->SelectMode(amDecrypt);
//     pbe->SetKey(passwordUtf16le, bytes);                     // forgotten by Open
//     content->Open();                                         // content->Inner: the Data
//   }
// Encrypting: pad the plaintext with n bytes of value n (1 to 8), run the cipher over
// it, and fill ContentType, ContentEncryptionAlgorithm and EncryptedContent of a new
// TctEncryptedData; EncodeContentInfo (GenericEncoders.h) then writes it.
#pragma once

#include "foundation/SecureBuffer.h"
#include "pki/ASN1Primitive.h"
#include "pki/Algorithm.h"
#include "pki/CmsReaders.h"
#include "pki/DerBlob.h"
#include "pki/DerReader.h"
#include "pki/IdentifiedObject.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace pki {

// The kind of a content type: what Kind answers.
enum TContentKind : uint8_t {
  ckData = 0,
  ckSignedData = 1,
  ckEnvelopedData = 2,
  ckDigestedData = 3,
  ckEncryptedData = 4,
  ckAuthenticatedData = 5,
  ckPublishCert = 6,
  ckNetscapeCertSequence = 7,
  ckEmailCertAssociation = 8,
  ckCompressedData = 9,
  ckTSTInfo = 10,
  ckMicrosoftIndirectData = 11,
};

// The class function ReadContent of the content types: after the contentType of an
// EncapsulatedContentInfo, whose SEQUENCE is open in Seq, reads the optional [0]
// eContent into Content. Nothing more: success with Content empty. A primitive [0]:
// its content bytes; a constructed [0]: the OCTET STRINGs inside it joined. Any other
// element is refused. The caller checks the end of the SEQUENCE.
bool ReadOctetStringContent(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Seq,
                            foundation::TSecureBytes& Content);

class TctPrimitive : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // SEQUENCE { the class's OID, [0] EXPLICIT OCTET STRING (Data) }: the
  // EncapsulatedContentInfo form of content bytes given by the caller.
  virtual TDerBlob EncodeContentInfoAround(const uint8_t* Data, int32_t Len) const;
  // The content-encryption algorithm; null except in an EncryptedData.
  virtual TsmAlgorithm* Algorithm() const { return nullptr; }
  // Makes the inner content available in Inner; False when that fails.
  virtual bool Open() = 0;
  // The certificates a content type carries; null for those that carry none.
  virtual const TObjectList* Certificates() const = 0;
  virtual TContentKind Kind() const = 0;

  // A copy made through the ContentInfo: EncodeContentInfo read back by ReadContentInfo.
  std::unique_ptr<TsmIdentifiedObject> Clone() const override;

  std::unique_ptr<TctPrimitive> Inner;  // the content made available by Open
};
inline constexpr TClass TctPrimitive::Class =
    DescribeClass<TctPrimitive, TsmIdentifiedObject>("TctPrimitive", {.ReadContent = &ReadOctetStringContent});

// An owning list of content objects (an AuthenticatedSafe).
using TContentList = std::vector<std::unique_ptr<TctPrimitive>>;

class TctNoCertPrimitive : public TctPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  const TObjectList* Certificates() const override { return nullptr; }
};
inline constexpr TClass TctNoCertPrimitive::Class =
    DescribeClass<TctNoCertPrimitive, TctPrimitive>("TctNoCertPrimitive");

class TctCertPrimitive : public TctPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  const TObjectList* Certificates() const override { return &CertificateList; }

  TObjectList CertificateList;  // no reader fills it
};
inline constexpr TClass TctCertPrimitive::Class = DescribeClass<TctCertPrimitive, TctPrimitive>("TctCertPrimitive");

// A content type whose content is raw bytes.
class TctNoCertDataPrimitive : public TctNoCertPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  foundation::TSecureBytes Data;
};
inline constexpr TClass TctNoCertDataPrimitive::Class =
    DescribeClass<TctNoCertDataPrimitive, TctNoCertPrimitive>("TctNoCertDataPrimitive");

// Data (1.2.840.113549.1.7.1): an OCTET STRING.
class TctData final : public TctNoCertDataPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // Inside a ContentInfo (Context set to its [0]): every element up to the end of the
  // [0] must be an OCTET STRING, and their contents joined become Data (a constructed
  // OCTET STRING has its segments joined). Without a Context, at Pos 0: all of
  // Data[0, Len) becomes the content and Pos moves to Len, which is how a decrypted
  // plaintext becomes a Data object; at any other Pos: False.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // OCTET STRING (Data)
  bool Open() override { return true; }
  TContentKind Kind() const override { return ckData; }
};
inline constexpr TClass TctData::Class = DescribeClass<TctData, TctNoCertDataPrimitive>("TctData", {.OidIndex = 125});

// EncryptedData (1.2.840.113549.1.7.6), SEQUENCE { version INTEGER,
// EncryptedContentInfo, unprotectedAttrs [1] IMPLICIT SET OF Attribute OPTIONAL }.
class TctEncryptedData final : public TctNoCertPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The version (any value), ReadEncryptedContentInfo, and when more follows a
  // constructed context-specific element of any tag number holding the attributes,
  // after which the SEQUENCE must end.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  // SEQUENCE { INTEGER Version, SEQUENCE { OID of ContentType, AlgorithmIdentifier,
  // [0] IMPLICIT OCTET STRING EncryptedContent (primitive, 0x80) }, [1] IMPLICIT SET OF
  // Attribute (0xA1) only when there are attributes }. Empty (nothing can be written)
  // without an algorithm or when ContentType is not in the OID table.
  TDerBlob Encode() const override;
  TsmAlgorithm* Algorithm() const override { return ContentEncryptionAlgorithm.get(); }
  // Decrypts EncryptedContent with the algorithm, whose mode and key the caller set,
  // and forgets the key at once: it serves one decryption. The last plaintext byte n
  // must be 1 to the cipher's block size; the first (length - n) bytes must then decode
  // whole as an object of the registered class of ContentType, which becomes Inner.
  // Only the last padding byte is examined. Whatever an earlier Open produced is freed
  // first, and the plaintext is wiped. False (Inner null) on any failure.
  bool Open() override;
  TContentKind Kind() const override { return ckEncryptedData; }

  int32_t Version = 0;
  uint16_t ContentType = 0;  // OID index of the encrypted content's type
  // The content-encryption algorithm, which Algorithm answers: a block cipher when read.
  std::unique_ptr<TsmAlgorithm> ContentEncryptionAlgorithm;
  foundation::TSecureBytes EncryptedContent;
  TAttributeList Attributes;  // unprotectedAttrs; empty when there are none
};
inline constexpr TClass TctEncryptedData::Class =
    DescribeClass<TctEncryptedData, TctNoCertPrimitive>("TctEncryptedData", {.OidIndex = 129});

// An OBJECT IDENTIFIER whose registered class is a content type; False (ParseFailed,
// Index OidUnknown) for any other. Pos as DerReadOidArcs.
bool DerReadContentType(const uint8_t* Data, int32_t Len, int32_t& Pos, uint16_t& Index);

// One ContentInfo at Pos: an object of the registered class of its content type,
// decoded inside its [0] (which is required and must hold nothing after the content);
// null on any failure.
std::unique_ptr<TctPrimitive> ReadContentInfo(const uint8_t* Data, int32_t Len, int32_t& Pos);

// An AuthenticatedSafe, SEQUENCE OF ContentInfo, into List (emptied first); an empty
// SEQUENCE gives an empty list. False, List empty, when any ContentInfo fails.
bool ReadAuthenticatedSafe(const uint8_t* Data, int32_t Len, int32_t& Pos, TContentList& List);

// EncapsulatedContentInfo, SEQUENCE { eContentType, [0] eContent OPTIONAL }: the
// content type's registered class reads the content (its ReadContent class function)
// and the SEQUENCE must end. Outputs are empty after a failure.
bool ReadEncapsulatedContentInfo(const uint8_t* Data, int32_t Len, int32_t& Pos, uint16_t& ContentType,
                                 foundation::TSecureBytes& Content);

// EncryptedContentInfo, SEQUENCE { contentType, contentEncryptionAlgorithm,
// encryptedContent [0] IMPLICIT OCTET STRING OPTIONAL }. The algorithm must be a block
// cipher. encryptedContent primitive: its bytes; constructed: the OCTET STRINGs inside
// joined. Outputs are empty after a failure.
bool ReadEncryptedContentInfo(const uint8_t* Data, int32_t Len, int32_t& Pos, uint16_t& ContentType,
                              std::unique_ptr<TsmAlgorithm>& Algorithm, foundation::TSecureBytes& Content);

// ---- OCTET STRINGs, also in BER's constructed form ------------------------------------

// Appends the content of the OCTET STRING at Pos (universal class, tag 4) to Out and
// moves Pos past it. A constructed OCTET STRING, of definite or indefinite length, has
// its segments joined in order, at most kDerMaxIndefiniteDepth levels deep.
bool DerAppendOctetString(const uint8_t* Data, int32_t Len, int32_t& Pos, foundation::TSecureBytes& Out);
// Appends every element up to the end of the open element Ctx, each of which must be an
// OCTET STRING, to Out; False at the first that is not one.
bool DerAppendOctetStringsToEnd(const uint8_t* Data, int32_t Len, int32_t& Pos, TDerSequenceContext& Ctx,
                                foundation::TSecureBytes& Out);

// SEQUENCE OF items, each read by ReadItem (Data, Len, Pos) → the object or null, into
// List (emptied first). An empty SEQUENCE gives an empty list; the first item that does
// not read makes the result False with List empty.
template <class T, class ReadFn>
bool DerReadSequenceOfItems(const uint8_t* Data, int32_t Len, int32_t& Pos, std::vector<std::unique_ptr<T>>& List,
                            ReadFn ReadItem) {
  List.clear();
  TDerSequenceContext seq;
  if (!DerOpenSequence(Data, Len, Pos, seq)) return false;
  std::vector<std::unique_ptr<T>> items;
  while (DerMoreElements(Data, Len, Pos, seq)) {
    if (!seq.More) {
      List = std::move(items);
      return true;
    }
    std::unique_ptr<T> item = ReadItem(Data, Len, Pos);
    if (item == nullptr) return false;
    items.push_back(std::move(item));
  }
  return false;
}

}  // namespace pki
