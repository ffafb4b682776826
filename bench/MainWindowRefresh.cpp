// Kelvane's main window on SoftHSM2 with 128 IDs on the token: the time from a click on
// Refresh to the filled token list (the 10 ms deferral included), beside
// pkcs11-tool listing the same token's data objects (a process of its own: start,
// module, login, listing).
#include "foundation/Messages.h"
#include "foundation/gui/EnterPswDlg.h"
#include "kelvane/Config.h"
#include "kelvane/IdStore.h"
#include "kelvane/KelvaneMain.h"
#include "tests/support/StoreFileBuilder.h"
#include "tokens/IdOperations.h"
#include "tokens/TokenTypes.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int kIds = 128;
const char* const kPin = "1234";
const char* const kSoftHsm = "/usr/lib/softhsm/libsofthsm2.so";

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(what);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every PIN prompt answered with kPin.
struct PinPrompt final : foundation::IEnterPasswordDlgRunner {
  int Run(foundation::TEnterPasswordParams& p) override {
    p.password->Assign(kPin);
    return 1;
  }
  foundation::ScopedEnterPasswordDlgRunner scope{*this};
};

// A data folder with an unencrypted, empty ID store and a SoftHSM2 installation with one
// token, both of their own.
struct Setup {
  Setup() {
    folder = std::filesystem::temp_directory_path() / ("orvisto-bench-window-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder / "Kelvane");
    std::filesystem::create_directories(folder / "tokens");
    ::setenv("APPDATA", folder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    WriteFile(folder / "softhsm2.conf", "directories.tokendir = " + (folder / "tokens").string() + "\n");
    ::setenv("SOFTHSM2_CONF", (folder / "softhsm2.conf").c_str(), 1);
    ::setenv("ORVISTO_LIB_ETPKCS11_DLL", kSoftHsm, 1);
    Check(std::system("softhsm2-util --init-token --free --label Bench --so-pin 87654321 --pin 1234 >/dev/null") == 0,
          "softhsm2-util");
    using namespace storefile;
    const std::string authSafe = AuthenticatedSafe(Seq(""));
    WriteFile(folder / "Kelvane" / "Kelvane.PFX", Seq(Int(3) + Seq(kOidData + Explicit0(Octets(authSafe)))));
  }
  ~Setup() { std::filesystem::remove_all(folder); }
  std::filesystem::path folder;
};

// Runs the event loop until the window has no refresh pending and its timer is idle.
void WaitForRefresh(kelvane::TKelvaneForm& form, QTimer& timer) {
  do {
    QApplication::processEvents(QEventLoop::AllEvents);
  } while (form.RefreshPending() || timer.isActive());
}

struct Window {
  Window() {
    Check(config.PrepareDataFolder() && config.InitRandomGenerator(), "the data folder");
    PinPrompt pin;
    Check(store.LoadIdStore(), "the ID store");
    form = std::make_unique<kelvane::TKelvaneForm>(store, config.RandomGenerator());
    form->show();
    form->activateWindow();
    timer = form->findChild<QTimer*>("iKeyTimer");
    // Browse: the token "Bench" is picked in the selection dialog.
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [] {
      QWidget* dialog = QApplication::activeModalWidget();
      if (dialog == nullptr) return;
      auto* list = dialog->findChild<QTreeWidget*>("ListView");
      for (int i = 0; list != nullptr && i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).startsWith("Bench")) list->setCurrentItem(list->topLevelItem(i));
      if (auto* ok = dialog->findChild<QPushButton*>("bOK")) ok->click();
    });
    pick.start(5);
    form->findChild<QPushButton*>("biKeyBrowse")->click();
    WaitForRefresh(*form, *timer);
    Check(form->TokenReady(), "Browse");
    // 128 IDs on the token.
    tokens::TIdOperations* ids = tokens::IdOperationsOf(tokens::CurrentTokenAPI());
    const std::string description = storefile::Tlv(0x13, "bench");
    for (int i = 0; i < kIds; ++i) {
      std::string key(8, static_cast<char>(i));
      const std::string keyData = storefile::Seq(storefile::Int(0) + storefile::Seq(storefile::kOidRc2Cbc + storefile::kNull) +
                                                 storefile::Octets(key));
      Check(ids->WriteId(form.get(), "user_" + std::to_string(i), form->SerialNumber(),
                         reinterpret_cast<const uint8_t*>(keyData.data()), static_cast<int>(keyData.size()),
                         reinterpret_cast<const uint8_t*>(description.data()), static_cast<int>(description.size())),
            "WriteId");
    }
  }

  kelvane::TConfig config;
  kelvane::TIdStore store{config};
  std::unique_ptr<kelvane::TKelvaneForm> form;
  QTimer* timer = nullptr;
};

Window* gWindow = nullptr;

void BM_RefreshToFilledList(benchmark::State& state) {
  auto* refresh = gWindow->form->findChild<QPushButton*>("biKeyRefresh");
  auto* list = gWindow->form->findChild<QTreeWidget*>("lvIKEY");
  for (auto _ : state) {
    refresh->click();
    WaitForRefresh(*gWindow->form, *gWindow->timer);
  }
  Check(list->topLevelItemCount() == kIds, "128 IDs listed");
}

void BM_Pkcs11ToolListObjects(benchmark::State& state) {
  const std::string command = std::string("pkcs11-tool --module ") + kSoftHsm +
                              " --token-label Bench --login --pin 1234 --list-objects --type data >/dev/null 2>&1";
  for (auto _ : state) Check(std::system(command.c_str()) == 0, "pkcs11-tool");
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Setup setup;
  QApplication app(argc, argv);
  foundation::SetDefaultMessages();
  Window window;
  gWindow = &window;
  benchmark::RegisterBenchmark("RefreshToFilledList/128", BM_RefreshToFilledList)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("Pkcs11ToolListObjects/128", BM_Pkcs11ToolListObjects)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  window.form.reset();
  tokens::CreateTokenAPI(tokens::kTokenTypeNone);
  return 0;
}
