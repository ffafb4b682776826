// Kelvane's program body: the fixed start-up sequence, the main window's message loop
// and the shutdown that runs on every way out.
#pragma once

namespace kelvane {

// Runs Kelvane; the process's exit code (0 on every path: a closed main window, a
// start-up step that ended the run, an error that escaped the start-up).
int RunKelvane(int argc, char** argv);

// The program body on an application object that already exists: the start-up, the
// main window's message loop and the shutdown. Answers the exit code as above.
int RunProgramBody();

}  // namespace kelvane
