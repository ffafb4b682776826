// Kelvane's main window on SoftHSM2 with 128 IDs on the token: the time from a click on
// Refresh to the filled token list (the 10 ms deferral included), beside
// pkcs11-tool listing the same token's data objects (a process of its own: start,
// module, login, listing).
//
// It sets the whole environment it relies on: SoftHSM2 as the only token library (every
// other library override and the simulators' settings of the shell are cleared, so
// Browse goes straight to the token list), a data folder and a SoftHSM2 installation
// of its own. A dialog it does not know, or a Browse or refresh that does not end in
// time, ends it with a message on standard error and a failing exit.
#include "bench/BenchMain.h"
#include "bench/TemporaryFolder.h"
#include "bench/TokenIds.h"
#include "foundation/Messages.h"
#include "kelvane/Config.h"
#include "kelvane/IdStore.h"
#include "kelvane/KelvaneMain.h"
#include "tests/support/StoreFileBuilder.h"
#include "tokens/IdOperations.h"
#include "tokens/TokenTypes.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kIds = 128;
const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";
// How long Browse, the setting up of the IDs and each refresh may take: far beyond what
// they need, short of a wait that looks like a hang.
constexpr int kTimeLimitMs = 60000;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Clears the token library overrides and the simulators' settings that the shell may
// have exported (ORVISTO_LIB_..., ORVISTO_SIM_...): a second kind installed would make
// Browse ask which kind to use.
void ClearTokenEnvironment() {
  std::vector<std::string> names;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    if (variable.rfind("ORVISTO_LIB_", 0) == 0 || variable.rfind("ORVISTO_SIM_", 0) == 0)
      names.push_back(variable.substr(0, variable.find('=')));
  }
  for (const std::string& name : names) ::unsetenv(name.c_str());
}

// A data folder with an unencrypted, empty ID store and a SoftHSM2 installation with one
// token, both of their own.
struct Setup {
  Setup() {
    ClearTokenEnvironment();
    std::filesystem::create_directories(folder / "Kelvane");
    std::filesystem::create_directories(folder / "tokens");
    ::setenv("APPDATA", folder.c_str(), 1);
    // The runtime folder (the single-instance lock): the temporary folder, the user's alone.
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    WriteFile(folder / "softhsm2.conf", "directories.tokendir = " + (folder / "tokens").string() + "\n");
    ::setenv("SOFTHSM2_CONF", (folder / "softhsm2.conf").c_str(), 1);
    ::setenv("ORVISTO_LIB_ETPKCS11_DLL", kSoftHsm, 1);
    Check(std::system("softhsm2-util --init-token --free --label Bench --so-pin 87654321 --pin 1234 >/dev/null") == 0,
          "softhsm2-util could not make the token");
    using namespace storefile;
    const std::string authSafe = AuthenticatedSafe(Seq(""));
    WriteFile(folder / "Kelvane" / "Kelvane.PFX", Seq(Int(3) + Seq(kOidData + Explicit0(Octets(authSafe)))));
  }
  bench::TemporaryFolder temporary{"orvisto-bench-window-"};
  const std::filesystem::path& folder = temporary.path();
};

// Answers the token selection dialog of Browse with the token "Bench" while it lives.
// Any other modal dialog (a box, a kind chooser, a PIN prompt) is none this benchmark
// expects: it is named on standard error and closed, and the benchmark fails.
class DialogAnswers {
 public:
  DialogAnswers() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start(5);
  }
  const std::string& unexpected() const { return unexpected_; }

 private:
  void Answer() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible()) return;
    if (dialog->objectName() != "TokenSelForm") {
      unexpected_ = dialog->objectName().toStdString() + " \"" + dialog->windowTitle().toStdString() + "\"";
      std::fprintf(stderr, "bench_main_window_refresh: an unexpected dialog appeared: %s\n", unexpected_.c_str());
      if (auto* modal = qobject_cast<QDialog*>(dialog)) modal->reject();
      else dialog->close();
      return;
    }
    auto* list = dialog->findChild<QTreeWidget*>("ListView");
    for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i)
      if (list->topLevelItem(i)->text(0).startsWith("Bench")) list->setCurrentItem(list->topLevelItem(i));
    if (auto* ok = dialog->findChild<QPushButton*>("bOK"); ok != nullptr && ok->isEnabled()) ok->click();
  }

  QTimer timer_;
  std::string unexpected_;
};

struct Window {
  Window() {
    Check(config.PrepareDataFolder() && config.InitRandomGenerator(), "the data folder");
    const bench::TokenPinPrompts pin;
    Check(store.LoadIdStore(), "the ID store");
    form = std::make_unique<kelvane::TKelvaneForm>(store, config.RandomGenerator());
    form->show();
    form->activateWindow();
    timer = form->findChild<QTimer*>("iKeyTimer");
    // Browse: the token "Bench" is picked in the selection dialog.
    form->findChild<QPushButton*>("biKeyBrowse")->click();
    WaitForRefresh();
    Check(form->TokenReady(), "Browse did not reach the SoftHSM2 token");
    // 128 IDs on the token.
    tokens::TIdOperations* ids = tokens::IdOperationsOf(tokens::CurrentTokenAPI());
    Check(ids != nullptr, "the token back-end has no ID operations");
    bench::WriteIds(*ids, form.get(), form->SerialNumber(), kIds);
  }

  // Runs the event loop until the window has no refresh pending and its timer is idle;
  // fails after the time limit and after a dialog the benchmark does not know.
  void WaitForRefresh() {
    QElapsedTimer waited;
    waited.start();
    do {
      QApplication::processEvents(QEventLoop::AllEvents);
      Check(answers.unexpected().empty(), "a dialog appeared that the benchmark does not know");
      Check(waited.elapsed() < kTimeLimitMs, "the refresh did not end within the time limit");
    } while (form->RefreshPending() || timer->isActive());
  }

  DialogAnswers answers;
  kelvane::TConfig config;
  kelvane::TIdStore store{config};
  std::unique_ptr<kelvane::TKelvaneForm> form;
  QTimer* timer = nullptr;
};

void RefreshToFilledList(benchmark::State& state, Window& window) {
  auto* refresh = window.form->findChild<QPushButton*>("biKeyRefresh");
  auto* list = window.form->findChild<QTreeWidget*>("lvIKEY");
  for (auto _ : state) {
    refresh->click();
    window.WaitForRefresh();
  }
  Check(list->topLevelItemCount() == kIds, "not all 128 IDs were listed");
}

void Pkcs11ToolListObjects(benchmark::State& state) {
  for (auto _ : state)
    Check(bench::Pkcs11ToolListedIds(kSoftHsm, "Bench") == kIds, "pkcs11-tool did not list the 128 IDs");
}

// The token back-end goes when the run ends, whichever way: before the application
// object and the SoftHSM2 installation it was made in.
struct BackendReset {
  ~BackendReset() { tokens::CreateTokenAPI(tokens::kTokenTypeNone); }
};

bool Run(int& argc, char** argv) {
  Setup setup;
  QApplication app(argc, argv);
  foundation::SetDefaultMessages();
  const BackendReset reset;
  Window window;
  benchmark::RegisterBenchmark("RefreshToFilledList/128",
                               [&window](benchmark::State& state) { RefreshToFilledList(state, window); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Pkcs11ToolListObjects/128", Pkcs11ToolListObjects)->Unit(benchmark::kMillisecond);
  return bench::RunSelectedBenchmarks();
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return bench::BenchmarkMain(argc, argv, Run);
}
