// Helpers of the cipher, digest and password-based encryption tests: OpenSSL as the
// independent reference (EVP ciphers and digests, with the legacy provider for DES and
// RC2), random inputs and UTF-16LE passwords.
#pragma once

#include "foundation/SecureBuffer.h"
#include "pki/Algorithm.h"

#include <gtest/gtest.h>
#include <nettle/md2.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ciphertest {

using Bytes = std::vector<uint8_t>;

// Loads OpenSSL's legacy provider (DES, RC2) beside the default one, once per process;
// both are unloaded when the process ends.
inline void LoadLegacyProvider() {
  static const struct TProviders {
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
    ~TProviders() {
      if (fallback != nullptr) OSSL_PROVIDER_unload(fallback);
      if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    }
  } providers;
  ASSERT_TRUE(providers.legacy != nullptr && providers.fallback != nullptr)
      << "OpenSSL's legacy provider is not available";
}

struct EvpCipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct EvpCipherFree {
  void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

// One unpadded CBC pass of OpenSSL's cipher Name ("DES-CBC", "DES-EDE-CBC",
// "DES-EDE3-CBC", "RC2-CBC") with the key, RC2 effective bits (0: the key's bits)
// and IV given.
inline Bytes EvpCbc(const char* Name, const Bytes& Key, const Bytes& IV, const Bytes& Data, bool Encrypt,
                    int Rc2Bits = 0) {
  LoadLegacyProvider();
  const std::unique_ptr<EVP_CIPHER, EvpCipherFree> cipher(EVP_CIPHER_fetch(nullptr, Name, nullptr));
  const std::unique_ptr<EVP_CIPHER_CTX, EvpCipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  Bytes out(Data.size() + 16);
  int len = 0, tail = 0;
  const bool ok = cipher != nullptr && ctx != nullptr &&
                  EVP_CipherInit_ex(ctx.get(), cipher.get(), nullptr, nullptr, nullptr, Encrypt) == 1 &&
                  EVP_CIPHER_CTX_set_key_length(ctx.get(), static_cast<int>(Key.size())) == 1 &&
                  (std::string(Name) != "RC2-CBC" ||
                   EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_SET_RC2_KEY_BITS,
                                       Rc2Bits != 0 ? Rc2Bits : 8 * static_cast<int>(Key.size()), nullptr) == 1) &&
                  EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, Key.data(), IV.data(), Encrypt) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1 &&
                  EVP_CipherUpdate(ctx.get(), out.data(), &len, Data.data(), static_cast<int>(Data.size())) == 1 &&
                  EVP_CipherFinal_ex(ctx.get(), out.data() + len, &tail) == 1;
  EXPECT_TRUE(ok) << "OpenSSL " << Name;
  out.resize(ok ? static_cast<size_t>(len + tail) : 0);
  return out;
}

// OpenSSL's digest Name ("MD5", "SHA1") of the pieces one after the other.
inline Bytes EvpDigest(const char* Name, std::initializer_list<Bytes> Pieces) {
  const EVP_MD* md = EVP_get_digestbyname(Name);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned len = 0;
  bool ok = md != nullptr && ctx != nullptr && EVP_DigestInit_ex(ctx, md, nullptr) == 1;
  for (const Bytes& piece : Pieces) ok = ok && EVP_DigestUpdate(ctx, piece.data(), piece.size()) == 1;
  ok = ok && EVP_DigestFinal_ex(ctx, out.data(), &len) == 1;
  EVP_MD_CTX_free(ctx);
  EXPECT_TRUE(ok) << "OpenSSL " << Name;
  out.resize(ok ? len : 0);
  return out;
}

inline Bytes RandomBytes(std::mt19937& Rng, size_t Len) {
  Bytes out(Len);
  for (uint8_t& b : out) b = static_cast<uint8_t>(Rng());
  return out;
}

// The UTF-16LE bytes of a password, as SetKey of the password-based classes takes it.
inline Bytes Utf16Le(const std::u16string& Text) {
  Bytes out;
  for (const char16_t c : Text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// The PKCS#12 password bytes written out independently: big-endian code units and two
// zero bytes; nothing for the empty password.
inline Bytes BmpBytes(const std::u16string& Password) {
  Bytes out;
  for (const char16_t c : Password) {
    out.push_back(static_cast<uint8_t>(c >> 8));
    out.push_back(static_cast<uint8_t>(c));
  }
  if (!out.empty()) out.insert(out.end(), {0, 0});
  return out;
}

// OpenSSL's PKCS#12 derivation of N bytes from the password bytes P.
inline Bytes OpenSslPkcs12(const Bytes& P, const Bytes& Salt, int Id, int Iterations, int N, const EVP_MD* Md) {
  Bytes out(static_cast<size_t>(N));
  Bytes p = P, salt = Salt;
  EXPECT_EQ(PKCS12_key_gen_uni(p.empty() ? nullptr : p.data(), static_cast<int>(p.size()), salt.data(),
                               static_cast<int>(salt.size()), Id, Iterations, N, out.data(), Md),
            1);
  return out;
}

// PBKDF1 as RFC 8018 defines it, on OpenSSL's digests or Nettle's MD2 (Digest "MD2",
// "MD5" or "SHA1"); a count below 1 hashes once.
inline Bytes ReferencePbkdf1(const char* Digest, const Bytes& P, const Bytes& Salt, int Iterations, size_t Wanted) {
  const auto hash = [&](std::initializer_list<Bytes> pieces) {
    if (std::string(Digest) != "MD2") return EvpDigest(Digest, pieces);
    md2_ctx ctx;
    md2_init(&ctx);
    for (const Bytes& piece : pieces) md2_update(&ctx, piece.size(), piece.data());
    Bytes out(MD2_DIGEST_SIZE);
    md2_digest(&ctx, out.size(), out.data());
    return out;
  };
  Bytes t = hash({P, Salt});
  for (int i = 1; i < Iterations; ++i) t = hash({t});
  t.resize(Wanted);
  return t;
}

// The padding of password-based encryption: n bytes of value n, 1 to 8, up to the next
// multiple of 8.
inline Bytes Pad(Bytes Data) {
  const auto n = static_cast<uint8_t>(8 - Data.size() % 8);
  Data.insert(Data.end(), n, n);
  return Data;
}

inline Bytes ToBytes(const foundation::TSecureBytes& Source) { return {Source.begin(), Source.end()}; }

// Process through an algorithm object into a plain vector; False as Process answers.
inline bool ProcessBytes(pki::TsmAlgorithm& Algorithm, const Bytes& Data, Bytes& Out) {
  foundation::TSecureBytes out;
  const bool ok = Algorithm.Process(Data.data(), static_cast<int32_t>(Data.size()), out);
  Out = ToBytes(out);
  return ok;
}

}  // namespace ciphertest
