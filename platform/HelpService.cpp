/*
 * Sends help requests through a replaceable service. OpenHelpContext reads the help file name
 * under its mutex and drops requests with no file or context 0. It hands the rest to the service
 * the seam holds, by default one that opens the file beside the program with the desktop's URL
 * handler.
 */
#include "platform/HelpService.h"

#include "platform/Paths.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <mutex>

namespace platform {
namespace {

class DesktopHelpService final : public IHelpService {
 public:
  void Open(const THelpRequest& request) override {
    // The help file sits next to the program; the context travels as the URL
    // fragment, which viewers that know no contexts ignore.
    std::string exe = ProgramFilePath();
    // With no slash, or an empty program path, rfind gives npos, and npos + 1 wraps to 0. The
    // folder is then empty and the help file is looked up relative to the working directory.
    std::string dir = exe.substr(0, exe.rfind('/') + 1);
    QFileInfo file(QString::fromStdString(dir + request.helpFile));
    if (!file.exists()) return;
    QUrl url = QUrl::fromLocalFile(file.absoluteFilePath());
    url.setFragment(QString::number(request.context));
    QDesktopServices::openUrl(url);
  }
};

DesktopHelpService gDesktopService;
TSeam<IHelpService> gService{&gDesktopService};
std::mutex gFileMutex;
std::string gHelpFile;

}  // namespace

void SetHelpFile(const std::string& fileName) {
  std::lock_guard lock(gFileMutex);
  gHelpFile = fileName;
}

std::string HelpFile() {
  std::lock_guard lock(gFileMutex);
  return gHelpFile;
}

void OpenHelpContext(int context) {
  THelpRequest request{HelpFile(), context};
  if (request.helpFile.empty() || context == 0) return;
  gService.Get()->Open(request);
}

ScopedHelpService::ScopedHelpService(IHelpService& service) : TScopedReplacement(gService, service) {}

}  // namespace platform
