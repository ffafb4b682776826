#include "kelvane/Program.h"

#include "foundation/ClassesUtils.h"
#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "foundation/gui/Application.h"
#include "foundation/gui/Bitmap32ImageList.h"
#include "foundation/gui/HandleException.h"
#include "kelvane/Config.h"
#include "kelvane/IdStore.h"
#include "kelvane/Instance.h"
#include "kelvane/KelvaneMain.h"
#include "platform/HelpService.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

namespace kelvane {
namespace {

// What the run holds between the start-up and the shutdown.
struct TProgramState {
  TConfig config;
  TIdStore idStore{config};
  TInstanceGuard instance;
  std::unique_ptr<TKelvaneForm> mainForm;
};

// The start-up steps from the data folder to the ID store, in their fixed order. Each
// answers false to end the start-up at once (after its own message, where it shows
// one); the later steps, the main window and the seed file's save then do not happen.
struct TStartupStep {
  const char* name;
  bool (*run)(TProgramState&);
};

const TStartupStep kStartupSteps[] = {
    {"PrepareDataFolder", [](TProgramState& s) { return s.config.PrepareDataFolder(); }},
    {"LoadSettings", [](TProgramState& s) { return s.config.LoadSettings(); }},
    {"InitRandomGenerator", [](TProgramState& s) { return s.config.InitRandomGenerator(); }},
    {"CheckSingleInstance",
     [](TProgramState& s) { return s.instance.CheckSingleInstance(s.config.ProgramDataFolder()); }},
    {"LoadIdStore", [](TProgramState& s) { return s.idStore.LoadIdStore(); }},
};

// The start-up up to the ID store: the application's help file and title, the image
// lists and the built-in texts, then the steps above. True when the main window may be
// created.
bool Startup(TProgramState& state) {
  // The application object's help file and title.
  platform::SetHelpFile("kelvane.chm");
  QApplication::setApplicationName(QStringLiteral("Kelvane"));
  // The registry of the image lists, before any form exists.
  foundation::InitImageListRegistry();
  // The built-in texts of the message table, before the language file and before
  // any window.
  foundation::SetDefaultMessages();

  for (const TStartupStep& step : kStartupSteps)
    if (!step.run(state)) return false;
  return true;
}

// The main window and the message loop until it is closed.
void RunMainWindow(TProgramState& state) {
  state.mainForm = std::make_unique<TKelvaneForm>(state.idStore, state.config.RandomGenerator());
  state.instance.SetMainWindow(state.mainForm.get());
  state.mainForm->show();
  QApplication::exec();
}

// Runs on every path after the start-up, whether it ended normally or not.
void Shutdown(TProgramState& state) {
  state.instance.SetMainWindow(nullptr);
  state.mainForm.reset();
  // With every form gone no image list should be left; a leak is reported, never
  // raised at exit.
  const AnsiString leaks = foundation::CheckImageListLeaks();
  if (!leaks.empty()) std::fprintf(stderr, "%s\n", leaks.c_str());
  state.config.FreeRandomGenerator();
  foundation::DoneClassesUtils();
}

}  // namespace

int RunKelvane(int argc, char** argv) {
  foundation::TApplication app(argc, argv);
  return RunProgramBody();
}

int RunProgramBody() {
  TProgramState state;
  std::exception_ptr escaped;
  try {
    if (Startup(state)) {
      RunMainWindow(state);
      // The seed file, only after a normal end of the message loop.
      state.config.SaveRandomSeed();
    }
  } catch (...) {
    escaped = std::current_exception();
  }
  Shutdown(state);
  // An error that left the start-up is shown after the shutdown, never swallowed.
  if (escaped) foundation::RunGuarded(nullptr, [&] { std::rethrow_exception(escaped); });
  return 0;
}

}  // namespace kelvane
