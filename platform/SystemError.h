// The platform's text of an error number (errno), as the user sees it in an error box.
#pragma once

#include <string>

namespace platform {

std::string SystemErrorText(int error);

}  // namespace platform
