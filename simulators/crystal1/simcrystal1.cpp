// The device command of the simulated Crystal-1 tokens, in the form of simtoken:
//
//   simtoken crystal1b|crystal1d <command> [arguments]
#include "simulators/crystal1/Crystal1Command.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || (args[0] != "crystal1b" && args[0] != "crystal1d")) {
    std::fprintf(stderr, "usage: simtoken KIND COMMAND [arguments]\nkind crystal1b\nkind crystal1d\n%s",
                 crystal1sim::kCrystal1Usage);
    return 1;
  }
  return crystal1sim::Crystal1Command(args[0] == "crystal1b" ? crystal1sim::TKind::B
                                                             : crystal1sim::TKind::D,
                                      std::vector<std::string>(args.begin() + 1, args.end()));
}
