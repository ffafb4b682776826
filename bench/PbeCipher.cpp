// The ID store's cipher work against OpenSSL on the same input: the PKCS#12 derivation
// of its key and IV (SHA-1, 2000 iterations, 20-byte salt, a 16-byte key with ID 1 and
// an 8-byte IV with ID 2) against PKCS12_key_gen_uni, and RC2-CBC with a 16-byte key
// over 1 MB against OpenSSL's EVP RC2 (legacy provider).
#include "bench/BenchMain.h"
#include "pki/BlockCipher.h"
#include "pki/HashPrimitive.h"
#include "pki/PbeKeyDerivation.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace pki;

// The iteration count both PKCS#12 benchmarks pass, so the two derivations do the same amount of
// hashing.
constexpr int32_t kIterations = 2000;
// 1 << 20 is 1,048,576 bytes, a whole number of 8-byte RC2 blocks (131,072 of them), so with
// padding off one EVP_EncryptUpdate encrypts all of it.
constexpr size_t kDataSize = 1 << 20;
const std::u16string kPassword = u"Master Password 1";
const std::vector<uint8_t> kSalt = {0x4B, 0x65, 0x6C, 0x76, 0x61, 0x6E, 0x65, 0x20, 0x49, 0x44,
                                    0x20, 0x73, 0x74, 0x6F, 0x72, 0x65, 0x20, 0x73, 0x61, 0x6C};
const std::vector<uint8_t> kKey = {0x88, 0xBC, 0xA9, 0x0E, 0x90, 0x87, 0x5A, 0x7F,
                                   0x0F, 0x79, 0xC3, 0x84, 0x62, 0x7B, 0xAF, 0xB2};
const std::vector<uint8_t> kIV = {1, 2, 3, 4, 5, 6, 7, 8};

// Each iteration derives the 16-byte key and the 8-byte IV in one call, with SHA-1 and
// kIterations.
void BM_Pkcs12KeyAndIv_Ours(benchmark::State& state) {
  uint8_t key[16], iv[8];
  for (auto _ : state) {
    if (!DerivePbeKeyAndIv(kPassword.data(), static_cast<int32_t>(kPassword.size()), kSalt.data(),
                           static_cast<int32_t>(kSalt.size()), kIterations, key, 16, iv, 8, TaSHA1::Class, true))
      state.SkipWithError("derivation failed");
    // DoNotOptimize keeps the derived bytes observable, so the compiler cannot drop the derivation
    // as unused.
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(iv);
  }
}

void BM_Pkcs12KeyAndIv_OpenSsl(benchmark::State& state) {
  // The same password bytes: big-endian UTF-16 and two zero bytes.
  std::vector<uint8_t> p;
  // Each char16_t gives its high byte, then its low byte: 'M' (0x004D) gives 0x00, 0x4D. The 17
  // characters give 34 bytes, and the two zero bytes make 36.
  for (const char16_t c : kPassword) p.insert(p.end(), {static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  p.insert(p.end(), {0, 0});
  // A writable copy of the salt, because PKCS12_key_gen_uni takes a non-const salt pointer.
  std::vector<uint8_t> salt = kSalt;
  uint8_t key[16], iv[8];
  for (auto _ : state) {
    // ID 1 yields the key and ID 2 the IV; each call runs all kIterations on its own, so OpenSSL's
    // side pays for two full derivations per iteration.
    if (PKCS12_key_gen_uni(p.data(), static_cast<int>(p.size()), salt.data(), static_cast<int>(salt.size()), 1,
                           kIterations, 16, key, EVP_sha1()) != 1 ||
        PKCS12_key_gen_uni(p.data(), static_cast<int>(p.size()), salt.data(), static_cast<int>(salt.size()), 2,
                           kIterations, 8, iv, EVP_sha1()) != 1)
      state.SkipWithError("derivation failed");
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(iv);
  }
}

void BM_Rc2Cbc1MB_Ours(benchmark::State& state) {
  // The input is built once, outside the timed loop, so only encryption is measured.
  const std::vector<uint8_t> data(kDataSize, 0x5A);
  TaRC2cbc rc2;
  // The setup stops at the first failing step and returns before the loop, so a cipher that is not
  // set up is never timed.
  if (!rc2.SelectMode(amEncrypt) || !rc2.SetKey(kKey.data(), 16) || !rc2.SetIV(kIV.data(), 8)) {
    state.SkipWithError("setup failed");
    return;
  }
  // out is reused across iterations and is filled by Process each time.
  foundation::TSecureBytes out;
  for (auto _ : state) {
    if (!rc2.Process(data.data(), static_cast<int32_t>(data.size()), out)) state.SkipWithError("process failed");
    benchmark::DoNotOptimize(out.data());
  }
  // The byte count lets the benchmark report throughput: iterations times 1,048,576 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataSize));
}

void BM_Rc2Cbc1MB_OpenSsl(benchmark::State& state) {
  // OpenSSL offers RC2 only through the legacy provider, and loading a provider explicitly stops
  // the default one from loading on its own, so both are loaded.
  OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  OSSL_PROVIDER* fallback = OSSL_PROVIDER_load(nullptr, "default");
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "RC2-CBC", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const std::vector<uint8_t> data(kDataSize, 0x5A);
  // Padding is off because the input is whole blocks and only EVP_EncryptUpdate is called, never
  // EVP_EncryptFinal_ex.
  if (legacy == nullptr || fallback == nullptr || cipher == nullptr || ctx == nullptr ||
      EVP_EncryptInit_ex(ctx, cipher, nullptr, kKey.data(), kIV.data()) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
    state.SkipWithError("OpenSSL's RC2 is not available");
  } else {
    // The context is not reinitialised, so each update continues the CBC chain from the previous
    // iteration's last block instead of restarting from kIV.
    for (auto _ : state) {
      // The output is allocated per call, as Process allocates it.
      std::vector<uint8_t> fresh(kDataSize);
      int len = 0;
      if (EVP_EncryptUpdate(ctx, fresh.data(), &len, data.data(), static_cast<int>(data.size())) != 1)
        state.SkipWithError("encryption failed");
      benchmark::DoNotOptimize(fresh.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataSize));
  }
  // Cleanup runs on the success path and the skip path alike; the providers are unloaded last, in
  // the reverse order of loading.
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  if (fallback != nullptr) OSSL_PROVIDER_unload(fallback);
  if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
}

BENCHMARK(BM_Pkcs12KeyAndIv_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Pkcs12KeyAndIv_OpenSsl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rc2Cbc1MB_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Rc2Cbc1MB_OpenSsl)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return bench::BenchmarkMain(argc, argv); }
