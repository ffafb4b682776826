// The entry-point handlers against the simulated libraries: every row bound by name
// and reached with its arguments, the rows a 1B library lacks, a library without an
// entry and no library at all.
#include "tarnell/Crystal1EntryPoints.h"
#include "tarnell/TarnellUtils.h"
#include "tests/support/Crystal1Simulator.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

namespace {

using tarnell::EOSErrorW;
using tarnell::TCrystal1AbstractDllEntryPointsHandler;
using tarnell::TCrystal1BDllEntryPointsHandler;
using tarnell::TCrystal1DDllEntryPointsHandler;
using testsupport::ScopedCrystal1Simulator;

// Calls every row after 10 with zero arguments: its name and its call.
struct TUncalledRow {
  // Row number of the entry; compared with kCrystal1BEntryCount to tell whether a 1B library has
  // the entry.
  int row;
  const char* name;
  // Invokes the handler's method for this row with every argument zero.
  std::function<int32_t(TCrystal1AbstractDllEntryPointsHandler&)> call;
};

// Builds one row per entry in the two X-macro tables, common rows first and D-only rows after.
// Each lambda declares a1 to a6 as zero so that any argument list from the table compiles;
// maybe_unused keeps the ones a row does not pass quiet.
std::vector<TUncalledRow> UncalledRows() {
  std::vector<TUncalledRow> rows;
// #Name gives the text that the trace comparison expects after the library prefix. args is the
// table's parenthesised argument list, pasted directly after h.Name.
#define ROW(row, Name, params, args)                                                \
  rows.push_back({row, #Name, [](TCrystal1AbstractDllEntryPointsHandler& h) {      \
                    [[maybe_unused]] intptr_t a1 = 0, a2 = 0, a3 = 0, a4 = 0, a5 = 0, a6 = 0; \
                    return h.Name args;                                             \
                  }});
  CRYSTAL1_UNCALLED_COMMON_ENTRIES(ROW)
  CRYSTAL1_D_ONLY_ENTRIES(ROW)
#undef ROW
  return rows;
}

// Newest line of the simulator's trace, or an empty string when nothing was called, so that a
// comparison fails instead of reading from an empty vector.
std::string LastCall(const ScopedCrystal1Simulator& sim) {
  const std::vector<std::string> calls = sim.Calls();
  return calls.empty() ? std::string() : calls.back();
}

// The handler's library answers the called rows with the results the back-end relies on.
template <class Handler>
void CalledRowsAnswerAsRelied(const char* kind, const char* library, const char* prefix) {
  // Each run gets its own simulator of the given kind. The first device carries raw name bytes and
  // PIN 2468, the second only a serial, so EnumDevices must count exactly 2.
  ScopedCrystal1Simulator sim(kind);
  const std::string serial = sim.Create({"--name-hex", "CAF0E8F1F2E0EB6C", "--pin", "2468"});
  sim.Create({"--serial", "SECOND"});
  Handler h;
  h.LoadEntryPoints(library);
  const std::string p = prefix;

  EXPECT_EQ(h.EnumDevices(), 2);
  int32_t handle = -1;
  // OpenDevice answers nonzero on success and writes the handle through its pointer.
  ASSERT_NE(h.OpenDevice(0, &handle), 0);
  EXPECT_NE(handle, -1);
  int32_t unused = -1;
  // Index 2 is one past the two devices. The answer 0 and the untouched out-parameter are what end
  // a device walk.
  EXPECT_EQ(h.OpenDevice(2, &unused), 0);  // no third device: the walk ends
  EXPECT_EQ(unused, -1);

  char buffer[256] = {};
  ASSERT_NE(h.QuerySerialNumber(handle, buffer), 0);
  EXPECT_STREQ(buffer, serial.c_str());
  std::memset(buffer, 0, sizeof buffer);
  ASSERT_NE(h.QueryName(handle, buffer), 0);
  // The name comes back as the same bytes given with --name-hex, with no conversion.
  EXPECT_STREQ(buffer, "\xCA\xF0\xE8\xF1\xF2\xE0\xEB\x6C");

  EXPECT_EQ(h.SelfTest(handle), 0);
  // Format before a log-on answers 2; after the log-on it answers 0.
  EXPECT_EQ(h.Format(handle), 2);  // log on first
  const uint8_t wrong[] = {'1', '3', '5'};
  // A wrong PIN answers 3. The trace records only the PIN's length, which the PIN checks at the
  // end rely on.
  EXPECT_EQ(h.LogOn(handle, wrong, 3), 3);
  EXPECT_EQ(LastCall(sim), p + "LogOn h=" + std::to_string(handle) + " pin-length=3 -> 3");
  const uint8_t pin[] = {'2', '4', '6', '8'};
  EXPECT_EQ(h.LogOn(handle, pin, 4), 0);
  // A second LogOn while already logged on answers 2.
  EXPECT_EQ(h.LogOn(handle, pin, 4), 2);  // log off first
  EXPECT_EQ(h.Format(handle), 0);
  const uint8_t newPin[] = {'9', '9', '9', '9', '9'};
  EXPECT_EQ(h.ChangePassword(handle, newPin, 5), 0);
  // The stored PIN field reflects the five new bytes, so the change reached the device.
  EXPECT_EQ(sim.Field(serial, "pin"), "3939393939");
  EXPECT_EQ(h.LogOff(handle), 0);
  EXPECT_EQ(sim.Field(serial, "logged"), "on     no");
  // One open handle before CloseDevice and none after, so the handle is released by the close
  // itself.
  EXPECT_EQ(sim.Field(serial, "open"), "handles  1");
  EXPECT_EQ(h.CloseDevice(handle), 0);
  EXPECT_EQ(sim.Field(serial, "open"), "handles  0");
  // No trace line holds a PIN's bytes.
  EXPECT_EQ(sim.Trace().find("2468"), std::string::npos);
  EXPECT_EQ(sim.Trace().find("99999"), std::string::npos);
}

// The 1B handler traces under the prefix C1 and the D handler under C1D; both must pass the same
// sequence.
TEST(Crystal1Binding, TheCalledRowsOfBothLibrariesAnswerAsTheBackEndReliesOn) {
  CalledRowsAnswerAsRelied<TCrystal1BDllEntryPointsHandler>("crystal1b", "EKeyCr1.dll", "C1");
  CalledRowsAnswerAsRelied<TCrystal1DDllEntryPointsHandler>("crystal1d", "EKeyC1D.dll", "C1D");
}

// The D library has every row. Each row answers 13 and leaves the trace line "C1D<Name> -> 13",
// proving the handler bound the entry of that exact name. The row number is printed on failure.
TEST(Crystal1Binding, EveryOtherRowReachesTheEntryOfItsName) {
  ScopedCrystal1Simulator sim("crystal1d");
  TCrystal1DDllEntryPointsHandler d;
  d.LoadEntryPoints("EKeyC1D.dll");
  for (const TUncalledRow& row : UncalledRows()) {
    EXPECT_EQ(row.call(d), 13) << row.name;
    EXPECT_EQ(LastCall(sim), std::string("C1D") + row.name + " -> 13") << row.row;
  }
}

// Rows up to kCrystal1BEntryCount exist in the 1B library and reach it. Later rows answer
// kCrystal1NoSuchEntry from the handler alone, without calling the library.
TEST(Crystal1Binding, TheOneBHandlerAnswersMinusTwoForTheRowsItsLibraryLacks) {
  ScopedCrystal1Simulator sim("crystal1b");
  TCrystal1BDllEntryPointsHandler b;
  b.LoadEntryPoints("EKeyCr1.dll");
  for (const TUncalledRow& row : UncalledRows()) {
    // Cleared per row, so that the empty-trace check sees only this row's call.
    sim.ClearTrace();
    if (row.row <= kCrystal1BEntryCount) {
      EXPECT_EQ(row.call(b), 13) << row.name;
      EXPECT_EQ(LastCall(sim), std::string("C1") + row.name + " -> 13");
    } else {
      EXPECT_EQ(row.call(b), tarnell::kCrystal1NoSuchEntry) << row.name;
      EXPECT_EQ(sim.Trace(), "") << "the library was called for " << row.name;
    }
  }
}

// With ORVISTO_SIM_DIR unset for this scope, the library still loads but reports no devices, and
// opening index 0 answers 0.
TEST(Crystal1Binding, WithoutAStateFolderTheLibraryHasNoDevice) {
  ScopedCrystal1Simulator sim;
  testsupport::ScopedEnv noFolder("ORVISTO_SIM_DIR", nullptr);
  TCrystal1BDllEntryPointsHandler b;
  b.LoadEntryPoints("EKeyCr1.dll");
  EXPECT_EQ(b.EnumDevices(), 0);
  int32_t handle = -1;
  EXPECT_EQ(b.OpenDevice(0, &handle), 0);
}

// Each case swaps in a library missing one entry. LoadEntryPoints must throw EOSErrorW whose
// message names that entry and whose code is 0, since no OS error occurred.
TEST(Crystal1Binding, ALibraryWithoutAnEntryRaisesNamingTheEntry) {
  struct Case {
    std::function<std::unique_ptr<TCrystal1AbstractDllEntryPointsHandler>()> make;
    std::string bLibrary, dLibrary;
    const char* name;
    const char16_t* message;
  };
  const Case cases[] = {
      {[] { return std::make_unique<TCrystal1BDllEntryPointsHandler>(); },
       testsupport::Crystal1BLibraryWithoutErase(), testsupport::Crystal1DLibrary(), "EKeyCr1.dll",
       u"A call to the OS function failed. Location: C1EraseUserData"},
      {[] { return std::make_unique<TCrystal1DDllEntryPointsHandler>(); },
       testsupport::Crystal1BLibrary(), testsupport::Crystal1DLibraryWithoutDeleteKeys(), "EKeyC1D.dll",
       u"A call to the OS function failed. Location: C1DDeleteKeys"},
  };
  for (const Case& c : cases) {
    // The simulator takes both library paths, so each case replaces only the library under test.
    ScopedCrystal1Simulator sim("crystal1b", c.bLibrary, c.dLibrary);
    auto handler = c.make();
    try {
      handler->LoadEntryPoints(c.name);
      // Reached only when LoadEntryPoints did not throw.
      ADD_FAILURE() << "bound " << c.name;
    } catch (const EOSErrorW& e) {
      EXPECT_EQ(e.WideMessage(), c.message);
      EXPECT_EQ(e.ErrorCode(), 0u);
    }
  }
  // The full library binds.
  ScopedCrystal1Simulator sim;
  TCrystal1BDllEntryPointsHandler whole;
  // The default simulator's full library binds without an exception, showing that the failures
  // above come from the missing entry alone.
  EXPECT_NO_THROW(whole.LoadEntryPoints("EKeyCr1.dll"));
}

// A missing file and a file that is not a library both throw EOSErrorW. The message carries the
// errno and its text, and the location is the requested library name, not the path.
TEST(Crystal1Binding, NoLibraryRaisesNamingTheLibrary) {
  testsupport::TempDir tmp;
  testsupport::WriteFile(tmp / "not-a-library.so", "plain text");
  struct Case {
    const char* overrideValue;  // nullptr: unset, so the loader looks for libekeycr1.so
    const char16_t* message;
    uint32_t code;
  };
  const std::string missing = tmp / "missing.so";
  const std::string text = tmp / "not-a-library.so";
  const Case cases[] = {
      {nullptr, u"System Error. Code: 2. Message: No such file or directory. Location: EKeyCr1.dll", ENOENT},
      {missing.c_str(), u"System Error. Code: 2. Message: No such file or directory. Location: EKeyCr1.dll", ENOENT},
      {text.c_str(), u"System Error. Code: 8. Message: Exec format error. Location: EKeyCr1.dll", ENOEXEC},
  };
  for (const Case& c : cases) {
    // A null value unsets the variable for this iteration, so the loader falls back to its default
    // name.
    testsupport::ScopedEnv library("ORVISTO_LIB_EKEYCR1_DLL", c.overrideValue);
    TCrystal1BDllEntryPointsHandler handler;
    try {
      handler.LoadEntryPoints("EKeyCr1.dll");
      ADD_FAILURE() << "bound";
    } catch (const EOSErrorW& e) {
      EXPECT_EQ(e.WideMessage(), c.message);
      EXPECT_EQ(e.ErrorCode(), c.code);
    }
  }
  // A handler that never loaded a library goes quietly.
  { TCrystal1DDllEntryPointsHandler never; }
}

}  // namespace
