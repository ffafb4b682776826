#include "tokens/TokenMessages.h"

#include <cstddef>

namespace tokens {
namespace {

struct TNumbers {
  uint8_t kelvane;
  uint8_t tarnell;
};

// Indexed by TTokenMessage. Tarnell's table has no empty caption at 200, so its later
// texts sit one number lower; the Crystal-1 texts exist in Tarnell only.
constexpr TNumbers kNumbers[] = {
    {200, 0},    // IdListPinCaption
    {201, 200},  // ChangePinCaption
    {0, 202},    // Crystal1Code0
    {0, 217},    // Crystal1CodeMinus1
    {0, 218},    // Crystal1NotFound
};

}  // namespace

uint8_t TokenMessageNumber(TTokenMessage message, foundation::TProgram program) {
  const TNumbers& n = kNumbers[static_cast<size_t>(message)];
  return program == foundation::TProgram::Tarnell ? n.tarnell : n.kelvane;
}

uint8_t TokenMessageNumber(TTokenMessage message) {
  return TokenMessageNumber(message, foundation::kProductInfo.program);
}

}  // namespace tokens
