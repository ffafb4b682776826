// The device command of the simulated Crystal-1 tokens: creates, lists, inspects,
// changes and removes devices of one kind (crystal1b or crystal1d).
#pragma once

#include "simulators/crystal1/Crystal1Store.h"

#include <string>
#include <vector>

namespace crystal1sim {

// The commands and options, for the usage text.
extern const char kCrystal1Usage[];

// Runs one command (args without the kind); the exit status. Output to stdout,
// errors to stderr.
int Crystal1Command(TKind kind, const std::vector<std::string>& args);

}  // namespace crystal1sim
