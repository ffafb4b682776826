// Helpers of simtoken, the command that creates, lists and inspects the simulated
// devices of every kind.
#pragma once

#include <string>

namespace simstore {

// Prints "simtoken: <message>" to stderr; the exit status 1.
int Fail(const std::string& message);

// Bytes as they can be shown on a terminal: printable ASCII, the rest as \xNN.
std::string Printable(const std::string& bytes);

}  // namespace simstore
