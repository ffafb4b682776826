// PKCS#12 SafeContents and SafeBags:
//   SafeContents ::= SEQUENCE OF SafeBag
//   SafeBag ::= SEQUENCE { bagId OBJECT IDENTIFIER, bagValue [0] EXPLICIT ANY,
//                          bagAttributes SET OF Attribute OPTIONAL }
// Each bag type is a class under T12pBag, registered under its bagId. An encryption ID
// is a keyBag (T12PkeyBag) holding a PrivateKeyInfo (rc2CBC and the 8 key bytes) with
// the bag attributes friendlyName (the description) and commonName (the ID's name), in
// that order.
//
// Building an ID and the SafeContents of a store:
//   auto bag = std::make_unique<T12PkeyBag>();
//   bag->KeyInfo = std::make_unique<TPrivateKeyInfo>();
//   bag->KeyInfo->Algorithm = std::make_unique<TaRC2cbc>();    // writes NULL parameters
//   bag->KeyInfo->PrivateKey = foundation::TSecureBytes(key, 8);
//   auto description = std::make_unique<Ta_friendlyName>();   // Text and Tag set
//   auto name = std::make_unique<Tna_commonName>();            // Tag 19
//   bag->Attributes.push_back(std::move(description));
//   bag->Attributes.push_back(std::move(name));
//   TDerBlob safeContents = EncodeSafeContents(bags);          // empty: a bag cannot be written
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"
#include "pki/Algorithm.h"
#include "pki/CmsReaders.h"
#include "pki/DerBlob.h"
#include "pki/IdentifiedObject.h"
#include "pki/PrivateKeyInfo.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <ranges>
#include <span>
#include <vector>

namespace pki {

// The kind of a bag type: what Kind answers.
enum TBagKind : uint8_t {
  bkKeyBag = 0,
  bkPkcs8ShroudedKeyBag = 1,
  bkCertBag = 2,
  bkCrlBag = 3,
  bkSecretBag = 4,
  bkSafeContentsBag = 5,
};

class T12pBag : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  virtual TBagKind Kind() const = 0;
  // A copy made through the SafeBag, attributes included: EncodeSafeBag read back by
  // ReadSafeBag. Null when the bag cannot be written.
  std::unique_ptr<TsmIdentifiedObject> Clone() const override;

  TAttributeList Attributes;  // bagAttributes in the order read or added; empty: none
};
inline constexpr TClass T12pBag::Class = DescribeClass<T12pBag, TsmIdentifiedObject>("T12pBag");

// keyBag: a PrivateKeyInfo.
class T12PkeyBag final : public T12pBag {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // KeyInfo's encoding; empty without a KeyInfo
  TBagKind Kind() const override { return bkKeyBag; }

  std::unique_ptr<TPrivateKeyInfo> KeyInfo;
};
inline constexpr TClass T12PkeyBag::Class = DescribeClass<T12PkeyBag, T12pBag>("T12PkeyBag", {.OidIndex = 233});

// pkcs8ShroudedKeyBag: an EncryptedPrivateKeyInfo, SEQUENCE { encryptionAlgorithm
// AlgorithmIdentifier, encryptedData OCTET STRING }. The library never decrypts it.
class T12Ppkcs8ShroudedKeyBag final : public T12pBag {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }

  // The AlgorithmIdentifier, then every OCTET STRING up to the end joined.
  bool Decode(const uint8_t* Data, int32_t Len, int32_t& Pos) override;
  TDerBlob Encode() const override;  // empty without an algorithm
  TBagKind Kind() const override { return bkPkcs8ShroudedKeyBag; }

  std::unique_ptr<TsmAlgorithm> Algorithm;
  foundation::TSecureBytes EncryptedKey;
};
inline constexpr TClass T12Ppkcs8ShroudedKeyBag::Class =
    DescribeClass<T12Ppkcs8ShroudedKeyBag, T12pBag>("T12Ppkcs8ShroudedKeyBag", {.OidIndex = 234});

// The bag types that are named but never read: Decode answers False and Encode writes
// nothing, so that a SafeContents holding one does not read. Notify: both also report to
// ParseFailed.
template <TBagKind K, bool Notify>
class T12pUnreadBag : public T12pBag {
 public:
  bool Decode(const uint8_t*, int32_t, int32_t&) override {
    if (Notify) ParseFailed();
    return false;
  }
  TDerBlob Encode() const override {
    if (Notify) ParseFailed();
    return {};
  }
  TBagKind Kind() const override { return K; }
};

class T12PcertBag final : public T12pUnreadBag<bkCertBag, false> {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass T12PcertBag::Class = DescribeClass<T12PcertBag, T12pBag>("T12PcertBag", {.OidIndex = 235});

class T12PcrlBag final : public T12pUnreadBag<bkCrlBag, true> {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass T12PcrlBag::Class = DescribeClass<T12PcrlBag, T12pBag>("T12PcrlBag", {.OidIndex = 236});

class T12PsecretBag final : public T12pUnreadBag<bkSecretBag, true> {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass T12PsecretBag::Class =
    DescribeClass<T12PsecretBag, T12pBag>("T12PsecretBag", {.OidIndex = 237});

class T12PsafeContentsBag final : public T12pUnreadBag<bkSafeContentsBag, true> {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass T12PsafeContentsBag::Class =
    DescribeClass<T12PsafeContentsBag, T12pBag>("T12PsafeContentsBag", {.OidIndex = 238});

// The certificate types of a certBag: identifiers only, which read nothing and write
// nothing (the sdsi type also reports to ParseFailed).
class TCertBagPrimitive : public TsmIdentifiedObject {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
};
inline constexpr TClass TCertBagPrimitive::Class =
    DescribeClass<TCertBagPrimitive, TsmIdentifiedObject>("TCertBagPrimitive");

class TCertBag_x509Certificate final : public TCertBagPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t*, int32_t, int32_t&) override { return false; }
  TDerBlob Encode() const override { return {}; }
};
inline constexpr TClass TCertBag_x509Certificate::Class =
    DescribeClass<TCertBag_x509Certificate, TCertBagPrimitive>("TCertBag_x509Certificate", {.OidIndex = 206});

class TCertBag_sdsiCertificate final : public TCertBagPrimitive {
 public:
  static const TClass Class;
  const TClass& ClassType() const override { return Class; }
  bool Decode(const uint8_t*, int32_t, int32_t&) override;
  TDerBlob Encode() const override;
};
inline constexpr TClass TCertBag_sdsiCertificate::Class =
    DescribeClass<TCertBag_sdsiCertificate, TCertBagPrimitive>("TCertBag_sdsiCertificate", {.OidIndex = 207});

// An owning list of bags (a SafeContents).
using TBagList = std::vector<std::unique_ptr<T12pBag>>;

// One SafeBag at Pos: an object of the registered class of its bagId (a T12pBag
// descendant), its value decoded inside the required [0], which must then end, and its
// attributes (a SET; each attribute type at most once) read into Attributes. An empty
// SET gives no attributes. Null on any failure.
std::unique_ptr<T12pBag> ReadSafeBag(const uint8_t* Data, int32_t Len, int32_t& Pos);

// SafeContents into List (emptied first); an empty SEQUENCE gives an empty list. False,
// List empty, when any bag fails: one bag that cannot be read fails the whole list.
bool ReadSafeContents(const uint8_t* Data, int32_t Len, int32_t& Pos, TBagList& List);

// SEQUENCE { bagId, [0] EXPLICIT the bag's value, SET OF Attribute in list order (only
// when there are attributes) }. Empty when the bag's value cannot be written (a keyBag
// without a key, a bag type that is never written).
TDerBlob EncodeSafeBag(const T12pBag& Bag);

// SafeContents: SEQUENCE OF EncodeSafeBag in list order, null items skipped. Empty when
// any bag cannot be written, so that no bag is silently left out of a store.
TDerBlob EncodeSafeContents(std::span<const T12pBag* const> List);
// The same over any list of bag pointers, raw or owning.
template <class L>
concept SafeBagList = std::ranges::input_range<const L> && requires(std::ranges::range_reference_t<const L> Item) {
  { std::to_address(Item) } -> std::convertible_to<const T12pBag*>;
};
template <SafeBagList L>
TDerBlob EncodeSafeContents(const L& List) {
  std::vector<const T12pBag*> refs;
  for (const auto& item : List) refs.push_back(std::to_address(item));
  return EncodeSafeContents(std::span<const T12pBag* const>(refs));
}

// The first attribute of the bag whose class has the OID index, in list order; null
// when there is none.
const TsmIdentifiedAttribute* FindBagAttribute(const T12pBag& Bag, uint16_t OidIndex);

// The friendlyName (an ID's description) / the commonName (an ID's name) of the bag:
// the string's bytes as stored and its tag. False, with an empty text and tag 0, when
// the bag has none.
bool GetBagFriendlyName(const T12pBag& Bag, AnsiString& Text, int32_t& Tag);
bool GetBagCommonName(const T12pBag& Bag, AnsiString& Text, int32_t& Tag);

}  // namespace pki
