#include "platform/SystemError.h"

#include <string.h>

namespace platform {

std::string SystemErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r, which may answer a static text instead of filling the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text != nullptr ? std::string(text) : std::string();
}

}  // namespace platform
