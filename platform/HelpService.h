// The help service: opens the program's help file at a context number.
#pragma once

#include "platform/Seam.h"

#include <memory>
#include <string>

namespace platform {

struct THelpRequest {
  std::string helpFile;  // as set by the program, a bare file name
  int context = 0;
};

// Where help requests go. The default opens the help file (looked up next to the
// program) with the desktop's handler when it exists; tests install their own.
class IHelpService {
 public:
  virtual ~IHelpService() = default;
  virtual void Open(const THelpRequest& request) = 0;
};

// The help file of the application ("kelvane.chm"); empty means no help.
void SetHelpFile(const std::string& fileName);
std::string HelpFile();

// Opens the help file at the context number (nothing for context 0 or no help file).
void OpenHelpContext(int context);

// Replaces the help service while the object lives (tests).
class ScopedHelpService : public platform::TScopedReplacement<IHelpService> {
 public:
  explicit ScopedHelpService(IHelpService& service);
};

}  // namespace platform
