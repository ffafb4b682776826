// Loading and saving an ID store of 1,000, 10,000 and 100,000 IDs, beside OpenSSL
// decrypting and parsing the same file (PKCS12_key_gen_uni and EVP RC2 through PKCS12_pbe_crypt, then the
// AuthenticatedSafe and the SafeContents with OpenSSL's PKCS#12 parsers).
#include "bench/BenchMain.h"
#include "bench/TemporaryFolder.h"
#include "foundation/Messages.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "kelvane/Config.h"
#include "kelvane/IdStore.h"
#include "tests/support/StoreFileBuilder.h"

#include <openssl/pkcs12.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// The same text encrypts the store (as UTF-16 in StoreFolder), answers every prompt and decrypts
// in the OpenSSL case; changing one use alone makes loading or decrypting fail.
const char* const kPassword = "benchmark password";

// Answers every Master Password prompt with kPassword.
struct Prompts final : foundation::IEnterPasswordDlgRunner, foundation::ISetPasswordDlgRunner {
  int Run(foundation::TEnterPasswordParams& p) override {
    p.password->Assign(kPassword);
    return 1;
  }
  bool Run(foundation::TExecGetSetPDlgParams& p) override {
    p.result->Assign(kPassword);
    return true;
  }
  // The scoped members install this object as both runners for its lifetime, so a Prompts must
  // outlive every load or save that may ask.
  foundation::ScopedEnterPasswordDlgRunner enter{*this};
  foundation::ScopedSetPasswordDlgRunner set{*this};
};

// A data folder of its own with a store of Ids IDs, made by OpenSSL.
struct StoreFolder {
  explicit StoreFolder(int Ids) : ids(Ids) {
    std::filesystem::create_directories(folder / "Kelvane");
    std::string bags;
    for (int i = 0; i < ids; ++i) {
      std::string key(8, '\0');
      // Each key is derived from the index. For ID 1 the bytes are 131, 148, 165, ..., stepping by
      // 17 and wrapping at 256.
      for (int b = 0; b < 8; ++b) key[b] = static_cast<char>((i * 131 + b * 17) & 0xFF);
      bags += storefile::KeyBag(key, "user_" + std::to_string(i), "Description of ID " + std::to_string(i));
    }
    const std::string plain = storefile::AuthenticatedSafe(storefile::Seq(bags));
    // The salt is twenty bytes of 0x42. The whole file is built once in memory, and only Reset
    // writes it to disk.
    file = storefile::StoreFile(storefile::EncryptedData(plain, u"benchmark password", std::string(20, '\x42')));
    path = (folder / "Kelvane" / "Kelvane.PFX").string();
  }
  // Writes the store file and points the data folder at it.
  void Reset() const {
    ::setenv("APPDATA", folder.c_str(), 1);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("the store file cannot be written");
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // A short write and a failing close both count as failure, since buffered bytes may only fail
    // at close.
    if (std::fclose(f) != 0 || !written) throw std::runtime_error("the store file cannot be written");
  }

  int ids;
  bench::TemporaryFolder temporary{"orvisto-bench-store-"};
  // This refers into temporary, which is declared before it and so is made first.
  const std::filesystem::path& folder = temporary.path();
  std::string path;
  std::string file;
};

// The store of a size, made at its first use and kept for the run.
const StoreFolder& Folder(const benchmark::State& state) {
  // Static, so each size's folder and temporary folder last until the program exits. The first
  // case of a size builds the store before its timing loop.
  static std::map<int64_t, std::unique_ptr<StoreFolder>> folders;
  auto& folder = folders[state.range(0)];
  if (!folder) folder = std::make_unique<StoreFolder>(static_cast<int>(state.range(0)));
  return *folder;
}

// IDs per second and the file's size beside the times, so that growth shows.
void Report(benchmark::State& state, const StoreFolder& folder) {
  // For example, 1,000 IDs over 50 iterations reports 50,000 items.
  state.SetItemsProcessed(state.iterations() * folder.ids);
  state.counters["file_bytes"] = static_cast<double>(folder.file.size());
}

void BM_KelvaneLoad(benchmark::State& state) {
  const StoreFolder& folder = Folder(state);
  // Rewriting the file first means an earlier save of this size cannot change what is loaded.
  folder.Reset();
  foundation::SetDefaultMessages();
  Prompts prompts;
  for (auto _ : state) {
    // A fresh configuration and store each iteration make every load start empty, and the timing
    // includes preparing the data folder.
    kelvane::TConfig config;
    config.PrepareDataFolder();
    kelvane::TIdStore store(config);
    // Throwing rather than SkipWithError ends the whole program through BenchmarkMain, with this
    // message on standard error.
    if (!store.LoadIdStore() || static_cast<int>(store.IdStoreList().size()) != folder.ids)
      throw std::runtime_error("load failed");
  }
  Report(state, folder);
}

void BM_KelvaneSave(benchmark::State& state) {
  const StoreFolder& folder = Folder(state);
  folder.Reset();
  foundation::SetDefaultMessages();
  Prompts prompts;
  kelvane::TConfig config;
  config.PrepareDataFolder();
  config.InitRandomGenerator();
  kelvane::TIdStore store(config);
  if (!store.LoadIdStore()) throw std::runtime_error("load failed");
  // Every iteration saves the one loaded store over the same file.
  for (auto _ : state)
    if (!store.SaveIdStore(nullptr)) throw std::runtime_error("save failed");
  // Afterwards the in-memory file is written back, so later cases of this size read the store
  // OpenSSL made, not the last save.
  folder.Reset();
  Report(state, folder);
}

void BM_OpenSslDecryptAndParse(benchmark::State& state) {
  const StoreFolder& folder = Folder(state);
  // RC2 is only offered by OpenSSL's legacy provider, which must be loaded before PKCS12_pbe_crypt
  // can use it.
  storefile::LoadLegacyProvider();
  for (auto _ : state) {
    // PFX { version, ContentInfo }: the ContentInfo is a PKCS#7 EncryptedData.
    size_t pos = 0, inner = 0;
    uint8_t tag = 0;
    std::string pfx, version;
    storefile::Next(folder.file, pos, tag, pfx);
    // The first Next takes the outer SEQUENCE's content, and the second steps past the version,
    // leaving inner at the ContentInfo.
    storefile::Next(pfx, inner, tag, version);
    const auto* p = reinterpret_cast<const unsigned char*>(pfx.data() + inner);
    PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(pfx.size() - inner));
    if (p7 == nullptr || PKCS7_type_is_encrypted(p7) == 0) throw std::runtime_error("d2i_PKCS7");
    PKCS7_ENC_CONTENT* content = p7->d.encrypted->enc_data;
    unsigned char* plain = nullptr;
    int plainLen = 0;
    // The last argument 0 asks for decryption. On success plain is allocated by OpenSSL and freed
    // below.
    if (PKCS12_pbe_crypt(content->algorithm, kPassword, static_cast<int>(std::strlen(kPassword)),
                         content->enc_data->data, content->enc_data->length, &plain, &plainLen, 0) == nullptr)
      throw std::runtime_error("PKCS12_pbe_crypt");
    const unsigned char* q = plain;
    auto* safes = reinterpret_cast<STACK_OF(PKCS7)*>(
        ASN1_item_d2i(nullptr, &q, plainLen, ASN1_ITEM_rptr(PKCS12_AUTHSAFES)));
    if (safes == nullptr) throw std::runtime_error("AuthenticatedSafe");
    int bags = 0;
    for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
      STACK_OF(PKCS12_SAFEBAG)* list = PKCS12_unpack_p7data(sk_PKCS7_value(safes, i));
      if (list == nullptr) throw std::runtime_error("SafeContents");
      bags += sk_PKCS12_SAFEBAG_num(list);
      sk_PKCS12_SAFEBAG_pop_free(list, PKCS12_SAFEBAG_free);
    }
    // The bag count checks that OpenSSL found every ID, as the load case checks the list size.
    if (bags != folder.ids) throw std::runtime_error("bag count");
    sk_PKCS7_pop_free(safes, PKCS7_free);
    OPENSSL_clear_free(plain, static_cast<size_t>(plainLen));
    PKCS7_free(p7);
  }
  Report(state, folder);
}

}  // namespace

// A multiplier of 10 over this range gives the three sizes 1,000, 10,000 and 100,000.
BENCHMARK(BM_KelvaneLoad)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KelvaneSave)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslDecryptAndParse)->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond);
int main(int argc, char** argv) { return bench::BenchmarkMain(argc, argv); }
