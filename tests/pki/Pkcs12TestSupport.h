// Helpers of the PKCS#12 tests: encryption IDs and ID store files built the way Kelvane
// builds them, from the library's own objects, and whole-buffer reads.
#pragma once

#include "pki/BlockCipher.h"
#include "pki/ContentTypes.h"
#include "pki/FriendlyName.h"
#include "pki/GenericEncoders.h"
#include "pki/NameAttributes.h"
#include "pki/PbeCipher.h"
#include "pki/Pfx.h"
#include "pki/SafeBags.h"
#include "tests/pki/CipherTestSupport.h"
#include "tests/pki/DerTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace pkcs12test {

using namespace pki;
using ciphertest::Bytes;

inline Bytes B(const std::string& Hex) { return dertest::Bytes(Hex); }

// Object identifiers the tests build structures with.
inline const std::string kDataOid = "06 09 2A 86 48 86 F7 0D 01 07 01";
inline const std::string kEncryptedDataOid = "06 09 2A 86 48 86 F7 0D 01 07 06";
inline const std::string kFriendlyNameOid = "06 09 2A 86 48 86 F7 0D 01 09 14";
inline const std::string kRc2PbeOid = "06 0A 2A 86 48 86 F7 0D 01 0C 01 05";  // pbeWithSHAAnd128BitRC2-CBC

// An encryption ID: a keyBag with PrivateKeyInfo { 0, rc2CBC with NULL parameters, the
// key } and the attributes friendlyName (the description, with its string tag) and
// commonName (the name, PrintableString), in that order.
inline std::unique_ptr<T12PkeyBag> MakeIdBag(const Bytes& Key, const std::string& Description, int32_t DescriptionTag,
                                             const std::string& Name) {
  auto bag = std::make_unique<T12PkeyBag>();
  bag->KeyInfo = std::make_unique<TPrivateKeyInfo>();
  bag->KeyInfo->Algorithm = std::make_unique<TaRC2cbc>();
  bag->KeyInfo->PrivateKey = foundation::TSecureBytes(Key.data(), Key.size());
  auto description = std::make_unique<Ta_friendlyName>();
  description->Text = Description;
  description->Tag = DescriptionTag;
  auto name = std::make_unique<Tna_commonName>();
  name->Text = Name;
  name->Tag = 19;
  bag->Attributes.push_back(std::move(description));
  bag->Attributes.push_back(std::move(name));
  return bag;
}

// The hex of an element of definite length: Tag, the length, the content (given in
// hex), written out independently of the library's writer.
inline std::string Tlv(int Tag, const std::string& ContentHex) {
  const std::string content = testsupport::FromHex(ContentHex);
  const size_t n = content.size();
  std::string header(1, static_cast<char>(Tag));
  if (n >= 256)
    header += {'\x82', static_cast<char>(n >> 8)};
  else if (n >= 128)
    header += '\x81';
  header += static_cast<char>(n & 0xFF);
  return testsupport::ToHex(header + content);
}

inline Bytes ToBytes(const TDerBlob& Blob) { return {Blob.Data(), Blob.Data() + Blob.Len()}; }

// An EncryptedData of Data content: Blocks (a multiple of 8 bytes, padded by the
// caller) encrypted with pbeWithSHAAnd128BitRC2-CBC under the password.
inline std::unique_ptr<TctEncryptedData> EncryptBlocks(const Bytes& Blocks, const std::u16string& Password,
                                                       const Bytes& Salt, int32_t Iterations = 2000) {
  auto pbe = std::make_unique<Ta12p128RC2>();
  pbe->Salt = foundation::TSecureBytes(Salt.data(), Salt.size());
  pbe->Iterations = Iterations;
  const Bytes password = ciphertest::Utf16Le(Password);
  EXPECT_TRUE(pbe->SelectMode(amEncrypt));
  EXPECT_TRUE(pbe->SetKey(password.data(), static_cast<int32_t>(password.size())));
  foundation::TSecureBytes ciphertext;
  EXPECT_TRUE(pbe->Process(Blocks.data(), static_cast<int32_t>(Blocks.size()), ciphertext));
  pbe->ClearKey();
  auto encrypted = std::make_unique<TctEncryptedData>();
  encrypted->ContentType = TctData::Class.OidIndex();
  encrypted->ContentEncryptionAlgorithm = std::move(pbe);
  encrypted->EncryptedContent = std::move(ciphertext);
  return encrypted;
}

// The same over the plaintext padded as the ID store pads it.
inline std::unique_ptr<TctEncryptedData> EncryptData(const Bytes& Plaintext, const std::u16string& Password,
                                                     const Bytes& Salt) {
  return EncryptBlocks(ciphertest::Pad(Plaintext), Password, Salt);
}

// An ID store file: the bags' SafeContents as the one Data ContentInfo of an
// AuthenticatedSafe, encrypted into the EncryptedData authSafe of a PFX of version 3
// without MacData.
inline Bytes MakeIdStore(const TBagList& Bags, const std::u16string& Password, const Bytes& Salt) {
  const TDerBlob safeContents = EncodeSafeContents(Bags);
  EXPECT_FALSE(safeContents.Empty());
  TctData data;
  data.Data = foundation::TSecureBytes(safeContents.Data(), static_cast<size_t>(safeContents.Len()));
  const TDerBlob authenticatedSafe = DerEncodeSequence(EncodeContentInfo(data));
  TsmPFX pfx;
  pfx.Version = 3;
  pfx.AuthSafe = EncryptData(ToBytes(authenticatedSafe), Password, Salt);
  return ToBytes(pfx.Encode());
}

// The object's Decode over all of Data: True only when it reads to the end.
inline bool DecodeAll(TASN1Primitive& Object, const Bytes& Data) {
  int32_t pos = 0;
  return Object.Decode(Data.data(), static_cast<int32_t>(Data.size()), pos) && pos == static_cast<int32_t>(Data.size());
}

// A reader of (Data, Len, Pos) over all of Data: the object, or null unless it read to
// the end.
template <class ReadFn>
auto ReadAll(ReadFn Read, const Bytes& Data) {
  int32_t pos = 0;
  auto object = Read(Data.data(), static_cast<int32_t>(Data.size()), pos);
  if (pos != static_cast<int32_t>(Data.size())) object.reset();
  return object;
}

// The UTF-16LE password set on an algorithm for decryption.
inline void SetPassword(TsmAlgorithm& Algorithm, const std::u16string& Password) {
  const Bytes password = ciphertest::Utf16Le(Password);
  ASSERT_TRUE(Algorithm.SelectMode(amDecrypt));
  ASSERT_TRUE(Algorithm.SetKey(password.data(), static_cast<int32_t>(password.size())));
}

}  // namespace pkcs12test
