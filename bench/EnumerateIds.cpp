// Listing the IDs of a SoftHSM2 token (128 and 1,000 IDs) with the PKCS#11 back-end's
// EnumerateIds, beside the floor the module sets (a minimal loop of raw PKCS#11 calls
// reading the same attributes of the same objects on a session of its own, logged in
// by itself) and beside pkcs11-tool listing the same objects. Each benchmark stands on
// its own: none relies on another having logged in first, so they may run in any order
// (--benchmark_enable_random_interleaving). Every case checks that all the token's IDs
// were listed.
#include "bench/BenchMain.h"
#include "bench/TemporaryFolder.h"
#include "bench/TokenIds.h"
#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/MsgBox.h"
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

std::string Module() {
  const char* module = std::getenv("ORVISTO_SOFTHSM2_MODULE");
  return module && *module ? module : "/usr/lib/softhsm/libsofthsm2.so";
}

std::string Label(int64_t size) { return "Bench " + std::to_string(size); }

// The back-end's message boxes, in this program without windows: each is written to
// standard error and answered with Cancel, and what asked for it then fails.
struct BoxesToStandardError final : foundation::IMessageBoxPresenter {
  int Show(const foundation::TMsgBoxRequest& request) override {
    std::fprintf(stderr, "%s: %s\n", foundation::WideToCodePage(request.caption, foundation::kCodePageUtf8).c_str(),
                 foundation::WideToCodePage(request.text, foundation::kCodePageUtf8).c_str());
    return foundation::IDCANCEL;
  }
  foundation::ScopedMessageBoxPresenter scope{*this};
};

// A SoftHSM2 installation of its own in a temporary folder. The token of a size
// ("Bench 128", "Bench 1000") is made with its IDs when a case first needs it, so that
// a run of some of the cases makes only their tokens.
class Tokens {
 public:
  Tokens() {
    std::filesystem::create_directory(dir_ / "tokens");
    FILE* conf = std::fopen((dir_ / "softhsm2.conf").c_str(), "w");
    if (conf == nullptr) throw std::runtime_error("the SoftHSM2 configuration cannot be written");
    std::fprintf(conf, "directories.tokendir = %s\nobjectstore.backend = file\nlog.level = ERROR\n",
                 (dir_ / "tokens").c_str());
    std::fclose(conf);
    ::setenv("SOFTHSM2_CONF", (dir_ / "softhsm2.conf").c_str(), 1);
    ::setenv("ORVISTO_LIB_ETPKCS11_DLL", Module().c_str(), 1);
    foundation::SetDefaultMessages();
    Restart();
  }
  Tokens(const Tokens&) = delete;
  Tokens& operator=(const Tokens&) = delete;

  // The serial number of the token with size IDs, made at the first call. The back-end
  // is started again afterwards: the writer's sessions are logged in, and every case
  // logs in by itself. Throws when the token cannot be made.
  const std::string& Serial(int64_t size) {
    if (auto found = serials_.find(size); found != serials_.end()) return found->second;
    const std::string command = "softhsm2-util --init-token --free --label '" + Label(size) +
                                "' --so-pin 87654321 --pin " + bench::kTokenPin + " >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("softhsm2-util could not make a token");
    Restart();
    std::string serial;
    for (CK_SLOT_ID id : api_->SlotIds()) {
      CK_TOKEN_INFO info{};
      if (api_->FunctionList()->C_GetTokenInfo(id, &info) == CKR_OK &&
          tokens::TokenLabel(info) == foundation::AnsiToWide(Label(size)))
        serial = tokens::TokenSerial(info);
    }
    if (serial.empty()) throw std::runtime_error("the token \"" + Label(size) + "\" is not found");
    bench::WriteIds(*api_, nullptr, serial, static_cast<int>(size));
    Restart();
    return serials_[size] = serial;
  }

  // The back-end; Serial may replace it.
  tokens::TPKCS11TokenAPI& Api() { return *api_; }

 private:
  void Restart() {
    api_.reset();
    api_ = std::make_unique<tokens::TPKCS11TokenAPI>();
    if (!api_->InitLibrary()) throw std::runtime_error("the SoftHSM2 module " + Module() + " does not start");
  }

  // Declared first, so removed last: after the back-end has let go of the tokens.
  bench::TemporaryFolder temporary_{"orvisto-bench-"};
  const std::filesystem::path& dir_ = temporary_.path();
  bench::TokenPinPrompts prompts_;
  BoxesToStandardError boxes_;
  std::unique_ptr<tokens::TPKCS11TokenAPI> api_;
  std::map<int64_t, std::string> serials_;
};

// One listing through the back-end: empty when it gave every ID of the token, else
// what went wrong.
std::string ListIds(tokens::TPKCS11TokenAPI& api, const std::string& serial, int64_t expected) {
  std::u16string name, error;
  bool ready = false, x, y, z;
  std::vector<std::unique_ptr<tokens::TiKeyId>> ids;
  std::vector<std::unique_ptr<tokens::TMasterKeyData>> keys;
  api.EnumerateIds(nullptr, nullptr, 0, serial, name, error, ready, x, y, z, ids, keys);
  benchmark::DoNotOptimize(ids.data());
  if (!ready) return "the token was not ready";
  if (static_cast<int64_t>(ids.size()) != expected)
    return "listed " + std::to_string(ids.size()) + " of " + std::to_string(expected) + " IDs";
  return {};
}

// The listing of the main window's Refresh: the first one (its PIN prompt and login)
// is not timed, the following ones reuse the back-end's logged-in session.
void EnumerateIds(benchmark::State& state, Tokens& tokens) {
  const int64_t size = state.range(0);
  const std::string& serial = tokens.Serial(size);
  tokens::TPKCS11TokenAPI& api = tokens.Api();
  if (const std::string failure = ListIds(api, serial, size); !failure.empty()) {
    state.SkipWithError(failure.c_str());
    return;
  }
  for (auto _ : state) {
    if (const std::string failure = ListIds(api, serial, size); !failure.empty()) {
      state.SkipWithError(failure.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * size);
}

// The floor: a session of its own on the same token, logged in by itself, one search
// in batches of 128 and one C_GetAttributeValue for the label and one for the value of
// each object. Everything it needs is checked before the timing starts.
void RawPkcs11Loop(benchmark::State& state, Tokens& tokens) {
  const int64_t size = state.range(0);
  const std::string& serial = tokens.Serial(size);
  tokens::TPKCS11TokenAPI& api = tokens.Api();
  CK_FUNCTION_LIST_PTR f = api.FunctionList();
  bool found = false;
  CK_SLOT_ID slot = 0;
  for (CK_SLOT_ID id : api.SlotIds()) {
    CK_TOKEN_INFO info{};
    if (!found && f->C_GetTokenInfo(id, &info) == CKR_OK && tokens::TokenSerial(info) == serial) {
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
  const CK_RV login = f->C_Login(session, CKU_USER, reinterpret_cast<CK_UTF8CHAR_PTR>(const_cast<char*>(bench::kTokenPin)),
                                 std::char_traits<char>::length(bench::kTokenPin));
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

void Pkcs11Tool(benchmark::State& state, Tokens& tokens) {
  const int64_t size = state.range(0);
  tokens.Serial(size);
  for (auto _ : state) {
    if (const int64_t listed = bench::Pkcs11ToolListedIds(Module(), Label(size)); listed != size) {
      state.SkipWithError(listed < 0 ? "pkcs11-tool failed"
                                     : ("pkcs11-tool listed " + std::to_string(listed) + " of " +
                                        std::to_string(size) + " IDs").c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * size);
}

}  // namespace

int main(int argc, char** argv) {
  return bench::BenchmarkMain(argc, argv, [](int&, char**) {
    Tokens tokens;
    const auto with = [&tokens](void (*run)(benchmark::State&, Tokens&)) {
      return [&tokens, run](benchmark::State& state) { run(state, tokens); };
    };
    benchmark::RegisterBenchmark("BM_EnumerateIds", with(EnumerateIds))->Arg(128)->Arg(1000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_RawPkcs11Loop", with(RawPkcs11Loop))->Arg(128)->Arg(1000)->Unit(benchmark::kMillisecond);
    // A process of its own: its CPU time is not in this one's, so the wall time counts.
    benchmark::RegisterBenchmark("BM_Pkcs11Tool", with(Pkcs11Tool))
        ->Arg(128)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    return bench::RunSelectedBenchmarks();
  });
}
