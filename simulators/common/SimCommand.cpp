/*
 * Reports errors with exit status 1 and escapes bytes so they can be shown on a terminal, for the
 * simtoken command.
 */
#include "simulators/common/SimCommand.h"

#include <cstdio>

namespace simstore {

int Fail(const std::string& message) {
  std::fprintf(stderr, "simtoken: %s\n", message.c_str());
  return 1;
}

std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    // Backslash is escaped as well, so every "\x" in the output marks an escape: byte 0x5C prints
    // as \x5C.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace simstore
