// The entry-point handlers of the Crystal-1 vendor libraries: the library of a
// back-end is loaded and bound whole (every entry of its table, in row order) the
// first time the back-end needs it, and called only through its handler. The
// abstract handler declares one operation per row of the entry table
// (tarnell/Crystal1EntryList.h); the Crystal-1B handler binds rows 1 to 27 of
// EKeyCr1.dll, the Crystal-1D handler rows 1 to 40 of EKeyC1D.dll. Main thread only.
#pragma once

#include "foundation/Types.h"
#include "tarnell/Crystal1EntryList.h"

#include <array>
#include <cstdint>
#include <memory>

namespace platform {
class TDynLibrary;
}

namespace tarnell {

// What a 1B handler answers for the rows its library does not have.
constexpr int32_t kCrystal1NoSuchEntry = -2;

class TCrystal1AbstractDllEntryPointsHandler {
 public:
  TCrystal1AbstractDllEntryPointsHandler();
  // Unloads the library when one was loaded.
  virtual ~TCrystal1AbstractDllEntryPointsHandler();
  TCrystal1AbstractDllEntryPointsHandler(const TCrystal1AbstractDllEntryPointsHandler&) = delete;
  TCrystal1AbstractDllEntryPointsHandler& operator=(const TCrystal1AbstractDllEntryPointsHandler&) = delete;

  // Loads the library of this name (platform/DynLibrary.h) and binds its entries in
  // row order. A library that does not load, or an entry it lacks, raises EOSErrorW
  // naming the library or the entry; the handler must not be used afterwards.
  virtual void LoadEntryPoints(const AnsiString& libraryFileName) = 0;

#define CRYSTAL1_DECLARE(row, Name, params, args) virtual int32_t Name params = 0;
  CRYSTAL1_ALL_ENTRIES(CRYSTAL1_DECLARE)
#undef CRYSTAL1_DECLARE

 protected:
  std::unique_ptr<platform::TDynLibrary> module_;
};

// The handlers of both libraries: rows 1 to count bound from the library by the names
// of one column of the table; the rows after count call nothing and answer -2.
class TCrystal1BoundDllEntryPointsHandler : public TCrystal1AbstractDllEntryPointsHandler {
 public:
  void LoadEntryPoints(const AnsiString& libraryFileName) override;

#define CRYSTAL1_DECLARE(row, Name, params, args) int32_t Name params override;
  CRYSTAL1_ALL_ENTRIES(CRYSTAL1_DECLARE)
#undef CRYSTAL1_DECLARE

 protected:
  // prefix: "C1" or "C1D"; count: the rows the library has.
  TCrystal1BoundDllEntryPointsHandler(const char* prefix, int count);

 private:
  const char* prefix_;
  int count_;
  std::array<void*, kCrystal1DEntryCount> entries_{};
};

// EKeyCr1.dll: rows 1 to 27, entries "C1...".
class TCrystal1BDllEntryPointsHandler final : public TCrystal1BoundDllEntryPointsHandler {
 public:
  TCrystal1BDllEntryPointsHandler() : TCrystal1BoundDllEntryPointsHandler("C1", kCrystal1BEntryCount) {}
};

// EKeyC1D.dll: rows 1 to 40, entries "C1D...".
class TCrystal1DDllEntryPointsHandler final : public TCrystal1BoundDllEntryPointsHandler {
 public:
  TCrystal1DDllEntryPointsHandler() : TCrystal1BoundDllEntryPointsHandler("C1D", kCrystal1DEntryCount) {}
};

// The name of a row's entry with a prefix ("C1" + "LogOn"); empty outside 1 to 40.
AnsiString Crystal1EntryName(const char* prefix, int row);

}  // namespace tarnell
