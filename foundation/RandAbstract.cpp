#include "foundation/RandAbstract.h"

#include "foundation/SecureBuffer.h"
#include "foundation/Streams.h"
#include "platform/AtomicFile.h"

#include <sys/stat.h>

#include <cstring>

namespace foundation {

constinit const TRandClass TRandAbstract::kClass = {"TRandAbstract", nullptr, nullptr};

int TRandAbstract::LoadSeedFile(const AnsiString& fileName, int limit) {
  if (!IsAvailable()) return -1;
  std::unique_ptr<TFileStream> file = TFileStream::OpenRead(fileName);
  if (!file) return -1;

  // The file's information first (times, size, inode), whatever the file holds.
  struct stat info;
  std::memset(&info, 0, sizeof info);
  ::fstat(file->Handle(), &info);
  AddSeed(&info, sizeof info);

  int result = -1;
  TSecureBytes buffer(kSeedFileSize);
  int64_t left = limit;  // wide enough to count below any int
  do {
    const int chunk = left > 0 && left <= kSeedFileSize ? static_cast<int>(left) : kSeedFileSize;
    const size_t got = file->Read(buffer.data(), static_cast<size_t>(chunk));
    if (got == 0) break;
    // The whole chunk is mixed in; the part the file did not fill is zeros.
    std::memset(buffer.data() + got, 0, static_cast<size_t>(chunk) - got);
    if (!AddSeed(buffer.data(), chunk)) break;
    result = (result == -1 ? 0 : result) + static_cast<int>(got);
    left -= chunk;
  } while (left > 0);
  return result;
}

int TRandAbstract::SaveSeedFile(const AnsiString& fileName) {
  if (!IsAvailable()) return -1;
  if (!IsStarted()) return 0;
  TSecureBytes buffer(kSeedFileSize);
  if (!RandomBytes(buffer.data(), kSeedFileSize)) return -1;
  if (platform::ReplaceFileAtomically(fileName, buffer.data(), buffer.size()) != 0) return -1;
  return kSeedFileSize;
}

}  // namespace foundation
