// Listing the IDs of a SoftHSM2 token (128 and 1,000 IDs) with the PKCS#11 back-end's
// EnumerateIds, beside the floor the module sets (a minimal loop of raw PKCS#11 calls
// reading the same attributes of the same objects on a session of its own, logged in
// by itself) and beside pkcs11-tool listing the same objects. Each benchmark stands on
// its own: none relies on another having logged in first, so they may run in any order
// (--benchmark_enable_random_interleaving).
#include "foundation/Messages.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/Utils.h"
#include "tokens/Pkcs11Text.h"
#include "tokens/Pkcs11TokenAPI.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const kPin = "1234";

struct Prompts final : foundation::IEnterPasswordDlgRunner {
  int Run(foundation::TEnterPasswordParams& p) override {
    p.password->Assign(kPin);
    return 1;
  }
  foundation::ScopedEnterPasswordDlgRunner enter{*this};
};

std::string Module() {
  const char* module = std::getenv("ORVISTO_SOFTHSM2_MODULE");
  return module && *module ? module : "/usr/lib/softhsm/libsofthsm2.so";
}

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// A SoftHSM2 of its own with one token per size, each holding that many IDs.
struct Fixture {
  std::string dir;
  std::map<int, std::string> serials;
  std::unique_ptr<Prompts> prompts;
  std::unique_ptr<tokens::TPKCS11TokenAPI> api;

  Fixture() {
    char tmpl[] = "/tmp/orvisto-bench-XXXXXX";
    dir = mkdtemp(tmpl);
    std::filesystem::create_directory(dir + "/tokens");
    FILE* conf = std::fopen((dir + "/softhsm2.conf").c_str(), "w");
    std::fprintf(conf, "directories.tokendir = %s/tokens\nobjectstore.backend = file\nlog.level = ERROR\n",
                 dir.c_str());
    std::fclose(conf);
    setenv("SOFTHSM2_CONF", (dir + "/softhsm2.conf").c_str(), 1);
    setenv("ORVISTO_LIB_ETPKCS11_DLL", Module().c_str(), 1);
    foundation::SetDefaultMessages();
    prompts = std::make_unique<Prompts>();
    for (int size : {128, 1000}) {
      const std::string label = "Bench " + std::to_string(size);
      RunCommand("softhsm2-util --init-token --free --label '" + label + "' --so-pin 87654321 --pin 1234");
    }
    api = std::make_unique<tokens::TPKCS11TokenAPI>();
    if (!api->InitLibrary()) throw std::runtime_error("SoftHSM2 does not start");
    for (CK_SLOT_ID id : api->SlotIds()) {
      CK_TOKEN_INFO info{};
      if (api->FunctionList()->C_GetTokenInfo(id, &info) != CKR_OK) continue;
      for (int size : {128, 1000}) {
        if (tokens::TokenLabel(info) == foundation::AnsiToWide("Bench " + std::to_string(size))) {
          serials[size] = tokens::TokenSerial(info);
        }
      }
    }
    for (const auto& [size, serial] : serials) {
      for (int i = 0; i < size; ++i) {
        std::string key(40, static_cast<char>(i));
        const std::string name = "Benchmark ID " + std::to_string(i);
        api->WriteId(nullptr, name, serial, reinterpret_cast<const uint8_t*>(key.data()), 40, nullptr, 0);
      }
    }
    // The writer's sessions are logged in; the benchmarks start on a fresh back-end
    // whose tokens are logged out, so that each logs in by itself.
    api.reset();
    api = std::make_unique<tokens::TPKCS11TokenAPI>();
    if (!api->InitLibrary()) throw std::runtime_error("SoftHSM2 does not start again");
  }
  ~Fixture() {
    api.reset();
    std::filesystem::remove_all(dir);
  }
};

Fixture* g_fixture = nullptr;

// One listing through the back-end: whether it gave every ID of the token.
bool ListIds(const std::string& serial, int64_t expected) {
  std::u16string name, error;
  bool ready = false, x, y, z;
  std::vector<std::unique_ptr<tokens::TiKeyId>> ids;
  std::vector<std::unique_ptr<tokens::TMasterKeyData>> keys;
  g_fixture->api->EnumerateIds(nullptr, nullptr, 0, serial, name, error, ready, x, y, z, ids, keys);
  benchmark::DoNotOptimize(ids.data());
  return ready && static_cast<int64_t>(ids.size()) == expected;
}

// The listing of the main window's Refresh: the first one (its PIN prompt and login)
// is not timed, the following ones reuse the back-end's logged-in session.
void BM_EnumerateIds(benchmark::State& state) {
  const int64_t size = state.range(0);
  const std::string serial = g_fixture->serials[static_cast<int>(size)];
  if (serial.empty() || !ListIds(serial, size)) {
    state.SkipWithError("listing failed");
    return;
  }
  for (auto _ : state) {
    if (!ListIds(serial, size)) {
      state.SkipWithError("listing failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * size);
}

// The floor: a session of its own on the same token, logged in by itself, one search
// in batches of 128 and one C_GetAttributeValue for the label and one for the value of
// each object. Everything it needs is checked before the timing starts.
void BM_RawPkcs11Loop(benchmark::State& state) {
  const int64_t size = state.range(0);
  const std::string serial = g_fixture->serials[static_cast<int>(size)];
  tokens::TPKCS11TokenAPI& api = *g_fixture->api;
  CK_FUNCTION_LIST_PTR f = api.FunctionList();
  bool found = false;
  CK_SLOT_ID slot = 0;
  for (CK_SLOT_ID id : api.SlotIds()) {
    CK_TOKEN_INFO info{};
    if (!found && !serial.empty() && f->C_GetTokenInfo(id, &info) == CKR_OK && tokens::TokenSerial(info) == serial) {
      slot = id;
      found = true;
    }
  }
  CK_SESSION_HANDLE session = CK_INVALID_HANDLE;
  if (!found || f->C_OpenSession(slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session) != CKR_OK) {
    state.SkipWithError("no session on the token");
    return;
  }
  // Login is per token and application: another session of the process may have
  // logged in already, which serves this one as well.
  const CK_RV login = f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(kPin)), 4);
  if (login != CKR_OK && login != CKR_USER_ALREADY_LOGGED_IN) {
    f->C_CloseSession(session);
    state.SkipWithError("raw login failed");
    return;
  }
  CK_OBJECT_CLASS cls = CKO_DATA;
  CK_BBOOL yes = CK_TRUE;
  CK_ATTRIBUTE templ[] = {{CKA_CLASS, &cls, sizeof cls},
                          {CKA_TOKEN, &yes, 1},
                          {CKA_PRIVATE, &yes, 1},
                          {CKA_APPLICATION, const_cast<char*>("Orvisto Dravemont!"), 18}};
  for (auto _ : state) {
    std::vector<CK_OBJECT_HANDLE> objects;
    bool ok = f->C_FindObjectsInit(session, templ, 4) == CKR_OK;
    CK_OBJECT_HANDLE batch[128];
    CK_ULONG n = 0;
    while (ok && f->C_FindObjects(session, batch, 128, &n) == CKR_OK && n > 0)
      objects.insert(objects.end(), batch, batch + n);
    ok = f->C_FindObjectsFinal(session) == CKR_OK && ok;
    size_t bytes = 0;
    for (CK_OBJECT_HANDLE object : objects) {
      unsigned char label[1024], value[1024];
      CK_ATTRIBUTE a = {CKA_LABEL, label, sizeof label};
      CK_ATTRIBUTE v = {CKA_VALUE, value, sizeof value};
      ok = f->C_GetAttributeValue(session, object, &a, 1) == CKR_OK &&
           f->C_GetAttributeValue(session, object, &v, 1) == CKR_OK && ok;
      bytes += a.ulValueLen + v.ulValueLen;
    }
    if (!ok || static_cast<int64_t>(objects.size()) != size) {
      state.SkipWithError("raw listing failed");
      break;
    }
    benchmark::DoNotOptimize(bytes);
  }
  f->C_CloseSession(session);
  state.SetItemsProcessed(state.iterations() * size);
}

void BM_Pkcs11Tool(benchmark::State& state) {
  const std::string label = "Bench " + std::to_string(state.range(0));
  const std::string command = "pkcs11-tool --module " + Module() + " --token-label '" + label +
                              "' --login --pin 1234 --list-objects --type data >/dev/null 2>&1";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("pkcs11-tool failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_EnumerateIds)->Arg(128)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPkcs11Loop)->Arg(128)->Arg(1000)->Unit(benchmark::kMillisecond);
// A process of its own: its CPU time is not in this one's, so the wall time counts.
BENCHMARK(BM_Pkcs11Tool)->Arg(128)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture fixture;
  g_fixture = &fixture;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_fixture = nullptr;
  return 0;
}
