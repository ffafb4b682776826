#include "tarnell/Crystal1EntryPoints.h"

#include "platform/DynLibrary.h"
#include "tarnell/TarnellUtils.h"

#include <sys/stat.h>

#include <cerrno>

namespace tarnell {
namespace {

// The rows' names without prefix, indexed by row - 1.
constexpr const char* kEntryNames[] = {
#define CRYSTAL1_NAME(row, Name, params, args) #Name,
    CRYSTAL1_ALL_ENTRIES(CRYSTAL1_NAME)
#undef CRYSTAL1_NAME
};
static_assert(std::size(kEntryNames) == kCrystal1DEntryCount);

// The rows are numbered 1, 2, 3, ... in table order.
constexpr bool RowsInOrder() {
  int expected = 1;
#define CRYSTAL1_ROW(row, Name, params, args) \
  if (row != expected++) return false;
  CRYSTAL1_ALL_ENTRIES(CRYSTAL1_ROW)
#undef CRYSTAL1_ROW
  return true;
}
static_assert(RowsInOrder());

// The system error code of a library that did not load: ENOENT when its name leads to
// no file, ENOEXEC when the file exists but is not a library that loads here.
uint32_t LoadErrorCode(const AnsiString& libraryFileName) {
  const std::string file = platform::ResolveLibraryFile(libraryFileName);
  struct stat st {};
  if (file.empty() || ::stat(file.c_str(), &st) != 0) return ENOENT;
  return ENOEXEC;
}

}  // namespace

AnsiString Crystal1EntryName(const char* prefix, int row) {
  if (row < 1 || row > kCrystal1DEntryCount) return {};
  return AnsiString(prefix) + kEntryNames[row - 1];
}

TCrystal1AbstractDllEntryPointsHandler::TCrystal1AbstractDllEntryPointsHandler() = default;
TCrystal1AbstractDllEntryPointsHandler::~TCrystal1AbstractDllEntryPointsHandler() = default;

TCrystal1BoundDllEntryPointsHandler::TCrystal1BoundDllEntryPointsHandler(const char* prefix, int count)
    : prefix_(prefix), count_(count) {}

void TCrystal1BoundDllEntryPointsHandler::LoadEntryPoints(const AnsiString& libraryFileName) {
  module_ = platform::TDynLibrary::Open(libraryFileName);
  if (module_ == nullptr)
    RaiseOSErrorW(LoadErrorCode(libraryFileName), foundation::AnsiToWide(libraryFileName));
  for (int row = 1; row <= count_; ++row) {
    const AnsiString name = Crystal1EntryName(prefix_, row);
    void* address = module_->Symbol(name.c_str());
    // The loader keeps no error code for a missing name: the location says which.
    if (address == nullptr) RaiseOSErrorW(0, foundation::AnsiToWide(name));
    entries_[static_cast<size_t>(row - 1)] = address;
  }
}

// Row n calls the library's entry n with its arguments unchanged.
#define CRYSTAL1_DEFINE(row, Name, params, args)                                    \
  int32_t TCrystal1BoundDllEntryPointsHandler::Name params {                        \
    if (row > count_ || entries_[row - 1] == nullptr) return kCrystal1NoSuchEntry;  \
    using TEntry = int32_t(*) params;                                               \
    return reinterpret_cast<TEntry>(entries_[row - 1]) args;                        \
  }
CRYSTAL1_ALL_ENTRIES(CRYSTAL1_DEFINE)
#undef CRYSTAL1_DEFINE

}  // namespace tarnell
