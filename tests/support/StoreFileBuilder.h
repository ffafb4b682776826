// Builds and opens ID store files without Kelvane's PKI code: DER by hand, the key
// and IV from OpenSSL's PKCS12_key_gen_uni and RC2-CBC from OpenSSL's EVP (legacy
// provider). What these functions make and read is what the store's layout says,
// independently of the code under test.
#pragma once

#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace storefile {

// Stops the caller when an OpenSSL step fails (a test reports the exception).
inline void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL step failed: ") + what);
}

// ---- DER by hand ------------------------------------------------------------------

inline std::string Tlv(uint8_t tag, const std::string& content) {
  std::string out(1, static_cast<char>(tag));
  const size_t n = content.size();
  if (n < 0x80) {
    out += static_cast<char>(n);
  } else {
    std::string len;
    for (size_t v = n; v > 0; v >>= 8) len.insert(len.begin(), static_cast<char>(v & 0xFF));
    out += static_cast<char>(0x80 | len.size());
    out += len;
  }
  return out + content;
}
inline std::string Seq(const std::string& c) { return Tlv(0x30, c); }
// A SEQUENCE of indefinite length (BER), closed by its end-of-contents octets.
inline std::string IndefiniteSeq(const std::string& c) { return std::string("\x30\x80", 2) + c + std::string(2, '\0'); }
// Constructed elements nested this deep, each of indefinite length: a whole BER tree
// beyond the depth any reader of this program judges.
inline std::string DeepIndefiniteSeqs(int levels) {
  std::string nest;
  for (int i = 0; i < levels; ++i) nest = IndefiniteSeq(nest);
  return nest;
}
inline std::string Set(const std::string& c) { return Tlv(0x31, c); }
inline std::string Octets(const std::string& c) { return Tlv(0x04, c); }
inline std::string Int(uint32_t v) {
  std::string c;
  do {
    c.insert(c.begin(), static_cast<char>(v & 0xFF));
    v >>= 8;
  } while (v != 0);
  if (static_cast<uint8_t>(c[0]) & 0x80) c.insert(c.begin(), '\0');
  return Tlv(0x02, c);
}
inline std::string Explicit0(const std::string& c) { return Tlv(0xA0, c); }

// The OIDs of the store, as DER elements.
inline const std::string kOidData = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01";
inline const std::string kOidEncryptedData = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x07\x06";
inline const std::string kOidPbeSha1Rc2_128 = "\x06\x0A\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x01\x05";
inline const std::string kOidKeyBag = "\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01\x01";
inline const std::string kOidPkcs8ShroudedKeyBag = "\x06\x0B\x2A\x86\x48\x86\xF7\x0D\x01\x0C\x0A\x01\x02";
inline const std::string kOidRc2Cbc = "\x06\x08\x2A\x86\x48\x86\xF7\x0D\x03\x02";
inline const std::string kOidFriendlyName = "\x06\x09\x2A\x86\x48\x86\xF7\x0D\x01\x09\x14";
inline const std::string kOidCommonName = "\x06\x03\x55\x04\x03";
inline const std::string kNull = std::string("\x05\x00", 2);

// One encryption ID as Kelvane writes it: a keyBag of an rc2CBC PrivateKeyInfo with
// the friendlyName (the description, as a string element of descriptionTag) and the
// commonName (PrintableString).
inline std::string KeyBag(const std::string& key, const std::string& name, const std::string& description,
                          uint8_t descriptionTag = 0x13) {
  const std::string keyInfo = Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + Octets(key));
  const std::string attributes = Set(Seq(kOidFriendlyName + Set(Tlv(descriptionTag, description))) +
                                     Seq(kOidCommonName + Set(Tlv(0x13, name))));
  return Seq(kOidKeyBag + Explicit0(keyInfo) + attributes);
}

// The plaintext of a store: AuthenticatedSafe { Data { SafeContents } }.
inline std::string AuthenticatedSafe(const std::string& safeContents) {
  return Seq(Seq(kOidData + Explicit0(Octets(safeContents))));
}

// ---- The cipher, from OpenSSL ---------------------------------------------------------

inline void LoadLegacyProvider() {
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* standard = OSSL_PROVIDER_load(nullptr, "default");
  Check(legacy != nullptr && standard != nullptr, "loading the legacy provider");
}

// PKCS#12 key (id 1, 16 bytes) and IV (id 2, 8 bytes) from a password of UTF-16 units.
inline void DeriveKeyAndIv(const std::u16string& password, const std::string& salt, int iterations,
                           unsigned char key[16], unsigned char iv[8]) {
  std::string unipass;  // big-endian UTF-16 and two zero bytes; nothing for the empty password
  for (char16_t c : password) {
    unipass += static_cast<char>(c >> 8);
    unipass += static_cast<char>(c & 0xFF);
  }
  if (!password.empty()) unipass += std::string(2, '\0');
  auto* u = reinterpret_cast<unsigned char*>(unipass.data());
  auto* s = reinterpret_cast<unsigned char*>(const_cast<char*>(salt.data()));
  Check(PKCS12_key_gen_uni(u, static_cast<int>(unipass.size()), s, static_cast<int>(salt.size()), 1,
                           iterations, 16, key, EVP_sha1()) == 1,
        "PKCS12_key_gen_uni");
  Check(PKCS12_key_gen_uni(u, static_cast<int>(unipass.size()), s, static_cast<int>(salt.size()), 2,
                           iterations, 8, iv, EVP_sha1()) == 1,
        "PKCS12_key_gen_uni");
}

// RC2-CBC with 128 effective bits and no padding of OpenSSL's own.
inline std::string Rc2Cbc(bool encrypt, const std::string& in, const unsigned char key[16],
                          const unsigned char iv[8]) {
  LoadLegacyProvider();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CIPHER* rc2 = EVP_CIPHER_fetch(nullptr, "RC2-CBC", nullptr);
  std::string out(in.size() + 16, '\0');
  int n1 = 0, n2 = 0;
  Check(EVP_CipherInit_ex(ctx, rc2, nullptr, nullptr, nullptr, encrypt ? 1 : 0) == 1, "EVP");
  Check(EVP_CIPHER_CTX_set_key_length(ctx, 16) == 1, "EVP");
  Check(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_RC2_KEY_BITS, 128, nullptr) == 1, "EVP");
  Check(EVP_CipherInit_ex(ctx, nullptr, nullptr, key, iv, -1) == 1, "EVP");
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Check(EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                         reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size())) == 1,
        "EVP");
  Check(EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1, "EVP");
  EVP_CIPHER_free(rc2);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

// The EncryptedData of a plaintext: padded with n bytes of n unless padding is given.
inline std::string EncryptedData(const std::string& plain, const std::u16string& password,
                                 const std::string& salt, int iterations = 2000,
                                 const std::string* padding = nullptr,
                                 const std::string& innerType = kOidData) {
  std::string padded = plain;
  if (padding != nullptr) {
    padded += *padding;
  } else {
    const size_t n = 8 - plain.size() % 8;
    padded += std::string(n, static_cast<char>(n));
  }
  unsigned char key[16], iv[8];
  DeriveKeyAndIv(password, salt, iterations, key, iv);
  const std::string cipher = Rc2Cbc(true, padded, key, iv);
  const std::string algorithm = Seq(kOidPbeSha1Rc2_128 + Seq(Octets(salt) + Int(static_cast<uint32_t>(iterations))));
  return Seq(Int(0) + Seq(innerType + algorithm + Tlv(0x80, cipher)));
}

// A whole store file: PFX { 3, ContentInfo EncryptedData } with no MacData.
inline std::string StoreFile(const std::string& encryptedData) {
  return Seq(Int(3) + Seq(kOidEncryptedData + Explicit0(encryptedData)));
}

// ---- Reading a store file back ------------------------------------------------------

// Splits one element at pos: its tag, its content, and pos moved past it.
inline bool Next(const std::string& der, size_t& pos, uint8_t& tag, std::string& content) {
  if (pos + 2 > der.size()) return false;
  tag = static_cast<uint8_t>(der[pos]);
  size_t len = static_cast<uint8_t>(der[pos + 1]);
  size_t at = pos + 2;
  if (len & 0x80) {
    const size_t k = len & 0x7F;
    len = 0;
    for (size_t i = 0; i < k; ++i) len = len << 8 | static_cast<uint8_t>(der[at + i]);
    at += k;
  }
  if (at + len > der.size()) return false;
  content = der.substr(at, len);
  pos = at + len;
  return true;
}

// The salt, iteration count and ciphertext of a store written in the layout above.
struct TStoreParts {
  std::string salt;
  int iterations = 0;
  std::string cipher;
};

inline bool SplitStore(const std::string& file, TStoreParts& parts) {
  size_t pos = 0;
  uint8_t tag;
  std::string pfx, version, contentInfo, oid, explicit0, encData, encVersion, eci, type, alg, algOid, params,
      salt, iter, cipher;
  if (!Next(file, pos, tag, pfx) || tag != 0x30 || pos != file.size()) return false;
  size_t p = 0;
  if (!Next(pfx, p, tag, version) || !Next(pfx, p, tag, contentInfo) || p != pfx.size()) return false;
  p = 0;
  if (!Next(contentInfo, p, tag, oid) || !Next(contentInfo, p, tag, explicit0) || tag != 0xA0) return false;
  p = 0;
  if (!Next(explicit0, p, tag, encData)) return false;
  p = 0;
  if (!Next(encData, p, tag, encVersion) || !Next(encData, p, tag, eci) || p != encData.size()) return false;
  p = 0;
  if (!Next(eci, p, tag, type) || !Next(eci, p, tag, alg) || !Next(eci, p, tag, cipher) || tag != 0x80)
    return false;
  p = 0;
  if (!Next(alg, p, tag, algOid) || !Next(alg, p, tag, params)) return false;
  p = 0;
  if (!Next(params, p, tag, salt) || !Next(params, p, tag, iter)) return false;
  parts.salt = salt;
  parts.iterations = 0;
  for (unsigned char c : iter) parts.iterations = parts.iterations << 8 | c;
  parts.cipher = cipher;
  return true;
}

// The padded plaintext of a store, decrypted by OpenSSL.
inline std::string DecryptStore(const std::string& file, const std::u16string& password) {
  TStoreParts parts;
  Check(SplitStore(file, parts), "the store's layout");
  unsigned char key[16], iv[8];
  DeriveKeyAndIv(password, parts.salt, parts.iterations, key, iv);
  return Rc2Cbc(false, parts.cipher, key, iv);
}

}  // namespace storefile
