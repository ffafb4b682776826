// The iKey binding and the shared iKey routines: the code table, serial numbers and
// PIN rules as tables, then the device walk, the PINs and the token-wide operations
// against the simulated library loaded by name, with the simulator's faults.
#include "foundation/Messages.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/QtText.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/IKeySimulator.h"
#include "tests/tokens/IKeyTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyPinPrompt.h"
#include "tokens/IKeyUtil.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace tokens;
using ikeytest::Narrow;
using ikeytest::Serial;
using testsupport::ScopedIKeySimulator;
using testsupport::TraceCalls;



// The simulated device's line of simtoken's "show" that starts with label.
std::string ShowLine(ScopedIKeySimulator& sim, const std::string& serial,
                     const std::string& label) {
  const std::string text = sim.Show(serial);
  const size_t at = text.find(label);
  if (at == std::string::npos) return "";
  return text.substr(at, text.find('\n', at) - at);
}

// ---- Tables -------------------------------------------------------------------------

class IKeyTables : public ::testing::Test {
 protected:
  void SetUp() override { foundation::SetDefaultMessages(); }
};

TEST_F(IKeyTables, EveryCodeHasItsMessageAndNothingElseHasOne) {
  struct Row {
    int32_t code;
    uint8_t message;
    const char* text;
  };
  const Row rows[] = {
      {1, 2,
       "Problem opening the driver or driver not loaded. Either the driver is missing or could not "
       "be found, or the token is not detectable through the USB port. Check to see if the OS has "
       "been configured to support USB. Check your installation."},
      {2, 3,
       "Incompatible driver version. May happen if the libraries do not match driver. Check your "
       "installation."},
      {3, 4,
       "Invalid command is sent to the token. The token does not support a command that originated "
       "from the library. Could happen if the token is not supported by the library."},
      {4, 5, "Access denied."},
      {5, 6, "The counter value is already zero and cannot be decremented."},
      {6, 7, "The token could not be found."},
      {7, 8, "The token has been disconnected. The token is undetectable through the USB port."},
      {8, 9,
       "Invalid response received from the token. Should not occur. Try again, reload the driver, "
       "and reboot the OS."},
      {9, 10, "Requested directory not found."},
      {10, 11, "Requested file not found."},
      {11, 12,
       "Contents of memory may be corrupted. Should not occur; try again, clear all contents, and "
       "reinstall the token. The token may be defective."},
      {12, 13,
       "Internal hardware error. Should not occur; try again, clear the token contents and "
       "reinstall the token. The token may be defective."},
      {13, 14,
       "Insufficient response size. Originates from the token; should not occur. Try again, reload "
       "the driver, and reboot the OS."},
      {14, 15, "User PIN retry counter expired and no more retries are allowed."},
      {15, 16, "File or directory already exists."},
      {16, 17,
       "Not enough memory available. The available memory allocated for the directory is "
       "insufficient. Recreate the directory with a larger memory size."},
      {17, 18, "Invalid parameter."},
      {18, 19, "Alignment error. The token internally must have data provided on word boundaries."},
      {19, 20, "Input data longer than expected."},
      {20, 21,
       "File type or file content is not valid. Use the iKey Editor to review the contents."},
      {21, 22, "Token has already been opened by another application."},
      {22, 23, "The API version is not compatible with the library."},
      {23, 24, "Operation timed-out."},
      {24, 25, "Specified item not found."},
      {25, 26, "The operation aborted before completion."},
      {255, 27,
       "Unknown status returned from the token. Should not occur; perhaps a newer token is not "
       "compatible with an older library. Check your installation and review the token contents "
       "with the iKey Editor."},
      {-1, 28, "Cannot access iKey API; IKEYAPI.dll is missing or incorrect."},
      {257, 31, "A PIN should only contain digits"},
      {258, 32, "A PIN should contain from one to eight (1-8) digits"},
      {259, 51, "A Security Officer PIN should not contain trailing and leading spaces"},
      {260, 29, "PIN required"},
      {261, 30, "Security Officer PIN required"},
      {263, 90, "Cannot read Vesperon ID for \"%s\" from the token."},
      {264, 91, "Please insert a token containing Vesperon ID for \"%s\"."},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IKeyErrorMessage(row.code), row.message) << row.code;
    EXPECT_EQ(Narrow(IKeyErrorText(row.code)), row.text) << row.code;
  }
  // A code without a message is still a failure with a text, and its code.
  const struct {
    int32_t code;
    const char* text;
  } unknown[] = {{0, "The operation failed."},
                 {26, "The operation failed (error code 26)."},
                 {254, "The operation failed (error code 254)."},
                 {256, "The operation failed (error code 256)."},
                 {262, "The operation failed (error code 262)."},
                 {265, "The operation failed (error code 265)."},
                 {-2, "The operation failed (error code -2)."},
                 {0x7FFFFFFF, "The operation failed (error code 2147483647)."}};
  for (const auto& u : unknown) {
    EXPECT_EQ(IKeyErrorMessage(u.code), 0) << u.code;
    WideString text = u"stale";
    IKeyErrorText(u.code, text);
    EXPECT_EQ(Narrow(text), u.text) << u.code;
  }
}

TEST_F(IKeyTables, SerialNumbersAsText) {
  const TIKeySerial bytes = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(IKeySerialToText(bytes), "0123-4567-89AB-CDEF");
  EXPECT_EQ(IKeySerialToText(TIKeySerial{}), "0000-0000-0000-0000");

  struct Row {
    const char* text;
    bool ok;
  };
  const Row rows[] = {
      {"0123-4567-89AB-CDEF", true},     {"0123456789abcdef", true},  // lower case, no dashes
      {"01-23-45-67-89-ab-cd-eF", true},  // a dash after every second digit
      {"-0123--4567-89AB-CDEF-", true},   // any number of dashes anywhere
      {"0123-4567-89AB-CDE", false},      // 15 digits
      {"0123-4567-89AB-CDEF0", false},    // 17 digits
      {"0123-4567-89AB-CDEG", false},     // a letter that is no hexadecimal digit
      {"0123 4567 89AB CDEF", false},     // blanks are not dashes
      {"0123-4567-89AB-CD+F", false},    {"", false},
  };
  for (const Row& row : rows) {
    TIKeySerial serial;
    serial.fill(0x5A);
    EXPECT_EQ(IKeySerialFromText(row.text, serial), row.ok) << row.text;
    EXPECT_EQ(serial, row.ok ? bytes : TIKeySerial{}) << row.text;
  }
}

TEST_F(IKeyTables, UserPinRulesAndPacking) {
  struct Row {
    const char* pin;
    int32_t check;
    uint32_t packed;
  };
  const Row rows[] = {
      {"1234", 0, 0x1234}, {"00001234", 0, 0x1234}, {"1", 0, 0x1},    {"98765432", 0, 0x98765432},
      {"", 258, 0},        {"123456789", 258, 0},   {"12a4", 257, 0}, {"12x", 257, 0},
      {" 1234", 257, 0},   {"1234567x9", 257, 0},  // the digits rule is checked before the length
  };
  for (const Row& row : rows) {
    EXPECT_EQ(IKeyCheckUserPin(row.pin), row.check) << row.pin;
    if (row.check == 0) {
      EXPECT_EQ(PackPinDigits(row.pin), row.packed) << row.pin;
    }
  }
}

TEST_F(IKeyTables, VersionTexts) {
  EXPECT_EQ(IKeyLibVersionText(0x0401000A), "4.1.10");
  EXPECT_EQ(IKeyLibVersionText(static_cast<int32_t>(0xFE02FFFF)), "254.2.65535");
  EXPECT_EQ(IKeyDriverVersionText(0x04000119), "4.0.1.25");
  EXPECT_EQ(IKeyDriverVersionText(static_cast<int32_t>(0xFF80017F)), "255.128.1.127");
}

// ---- Against the simulated library -----------------------------------------------------

class IKeyDevices : public ::testing::Test {
 protected:
  void SetUp() override { foundation::SetDefaultMessages(); }
  ScopedIKeySimulator sim;
};

TEST_F(IKeyDevices, ListsEveryDeviceInSlotOrderAndOneInUseWithoutData) {
  const std::string third = sim.Create({"--slot", "7", "--name", " Third ", "--memory", "16384"});
  const std::string first = sim.Create({"--slot", "1", "--name", "First", "--capabilities", "9"});
  const std::string busy = sim.Create({"--slot", "3", "--in-use", "--name", "Busy"});
  sim.SimToken({"mkdir", first, "Some", "--reserve", "1000"});

  TIkeyInfoList list;
  int32_t status = 12345;
  ASSERT_TRUE(IKeyListDevices(list, status));
  EXPECT_EQ(status, 12345);
  ASSERT_EQ(list.size(), 3u);

  EXPECT_FALSE(list[0]->InUse);
  EXPECT_EQ(IKeySerialToText(list[0]->Serial), first);
  EXPECT_EQ(list[0]->TokenName, "First");
  EXPECT_EQ(list[0]->Capabilities, 9u);
  EXPECT_EQ(list[0]->MemorySize, 32768u);
  EXPECT_EQ(list[0]->FreeMemory(), 32768u - 1000u);
  EXPECT_EQ(list[0]->ProductInfo[4], 4);  // firmware 4.1, product code 10
  EXPECT_EQ(list[0]->ProductInfo[5], 1);
  EXPECT_EQ(list[0]->ProductInfo[6], 10);
  EXPECT_EQ(list[0]->RootAccess[4], 1);
  EXPECT_EQ(list[0]->FileSystemInfo[17], 4);

  EXPECT_TRUE(list[1]->InUse);
  EXPECT_EQ(list[1]->Serial, TIKeySerial{});
  EXPECT_EQ(list[1]->TokenName, "");
  EXPECT_EQ(list[1]->MemorySize, 0u);

  EXPECT_EQ(IKeySerialToText(list[2]->Serial), third);
  EXPECT_EQ(list[2]->TokenName, "Third");  // blanks trimmed
  EXPECT_EQ(list[2]->MemorySize, 16384u);

  // The walk leaves nothing open behind it.
  for (const auto& serial : {first, third})
    EXPECT_EQ(ShowLine(sim, serial, "opened by"), "opened by     0 context(s)");
  const auto calls = TraceCalls(sim.Trace());
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back().rfind("ikey_DeleteContext(", 0), 0u) << calls.back();
}

TEST_F(IKeyDevices, NoDeviceGivesAnEmptyListAndSuccess) {
  TIkeyInfoList list;
  int32_t status = 0;
  EXPECT_TRUE(IKeyListDevices(list, status));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(status, 0);

  // A device that is not inserted is not listed either.
  sim.Create({"--absent"});
  EXPECT_TRUE(IKeyListDevices(list, status));
  EXPECT_TRUE(list.empty());
}

TEST_F(IKeyDevices, TheLibraryAndTheDriverAreThere) {
  EXPECT_TRUE(IKeyIsDriverPresent());
  EXPECT_EQ(IKeyLibVersionText(ikey_GetLibVersion()), "4.1.10");
  EXPECT_EQ(IKeyDriverVersionText(ikey_GetDriverVersion()), "4.0.1.25");
  EXPECT_EQ(IKeyProbeLibrary(), 0);
  // A context is made and deleted again.
  const auto calls = TraceCalls(sim.Trace());
  EXPECT_EQ(
      std::count_if(calls.begin(), calls.end(),
                    [](const std::string& c) { return c.rfind("ikey_DeleteContext(", 0) == 0; }),
      1);
  // Without a state folder the simulated driver is not loaded.
  testsupport::ScopedEnv noFolder("ORVISTO_SIM_DIR", nullptr);
  EXPECT_EQ(IKeyProbeLibrary(), 1);
}

TEST_F(IKeyDevices, WrongUserPinCountsDownToBlockedAndTheSoPinUnblocksIt) {
  const std::string serial = sim.Create({"--user-pin", "1234", "--user-tries", "3",
                                         "--user-max-tries", "3", "--so-pin", "so-secret"});
  const TIKeySerial bytes = Serial(serial);
  int32_t status = -99;

  for (int left = 2; left >= 0; --left) {
    IKeyChangeUserPin("9999", "5678", bytes, status);
    EXPECT_EQ(status, kIKeyAccessDenied);
    EXPECT_EQ(ShowLine(sim, serial, "user PIN"), "user PIN      " + std::to_string(left) +
                                                     " of 3 tries left" +
                                                     (left == 0 ? " (blocked)" : ""));
  }
  // Blocked: even the right PIN is refused with the blocked code.
  IKeyChangeUserPin("1234", "5678", bytes, status);
  EXPECT_EQ(status, kIKeyPinBlocked);

  // A wrong SO PIN uses up one of its own retries and unblocks nothing.
  IKeyUnblockUserPin("not-it", "4321", bytes, status);
  EXPECT_EQ(status, kIKeyAccessDenied);
  EXPECT_EQ(ShowLine(sim, serial, "SO PIN"), "SO PIN        9 of 10 tries left");
  // The right one sets the new user PIN and restores both counters.
  IKeyUnblockUserPin("so-secret", "4321", bytes, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ShowLine(sim, serial, "user PIN"), "user PIN      3 of 3 tries left");
  EXPECT_EQ(ShowLine(sim, serial, "SO PIN"), "SO PIN        10 of 10 tries left");

  // A wrong PIN after a right one: the counter went back to its maximum.
  IKeyChangeUserPin("4321", "00005678", bytes, status);
  EXPECT_EQ(status, 0);
  IKeyChangeUserPin("4321", "1111", bytes, status);
  EXPECT_EQ(status, kIKeyAccessDenied);
  IKeyChangeUserPin("5678", "1111", bytes, status);  // 00005678 packs like 5678
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ShowLine(sim, serial, "user PIN"), "user PIN      3 of 3 tries left");

  // Every operation left the token unauthenticated and closed.
  EXPECT_EQ(ShowLine(sim, serial, "security"), "security      user not verified, SO not verified");
  EXPECT_EQ(ShowLine(sim, serial, "opened by"), "opened by     0 context(s)");
}

TEST_F(IKeyDevices, SoPinChangeAndItsBlankRule) {
  const std::string serial = sim.Create({"--so-pin", "old so"});
  const TIKeySerial bytes = Serial(serial);
  int32_t status = 0;

  sim.ClearTrace();
  for (const char* blank : {"new ", " new", "\tnew"}) {
    IKeyChangeSoPin("old so", blank, bytes, status);
    EXPECT_EQ(status, kIKeySoPinBlanks) << blank;
  }
  // Each was refused after the old SO PIN had been verified, and changed nothing.
  const auto calls = TraceCalls(sim.Trace());
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) {
                            return c.rfind("ikey_Verify(", 0) == 0 &&
                                   c.find(", 1, length 6) = 0") != std::string::npos;
                          }),
            3);
  EXPECT_EQ(sim.Trace().find("ikey_ChangeCode("), std::string::npos);
  // A wrong old SO PIN is reported as such, whatever the new one.
  IKeyChangeSoPin("not old", "new ", bytes, status);
  EXPECT_EQ(status, kIKeyAccessDenied);
  EXPECT_EQ(ShowLine(sim, serial, "SO PIN"), "SO PIN        9 of 10 tries left");

  IKeyChangeSoPin("old so", "new so", bytes, status);  // blanks inside are fine
  EXPECT_EQ(status, 0);
  IKeyChangeSoPin("old so", "other", bytes, status);
  EXPECT_EQ(status, kIKeyAccessDenied);
  // An empty new SO PIN reaches the library with length 0, which refuses it.
  sim.ClearTrace();
  IKeyChangeSoPin("new so", "", bytes, status);
  EXPECT_EQ(status, 17);
  EXPECT_NE(sim.Trace().find("ikey_ChangeCode("), std::string::npos);
  EXPECT_NE(sim.Trace().find(", 2, length 6, length 0) = 17"), std::string::npos) << sim.Trace();
}

// The old PIN (the SO PIN for the unblock) is verified before the new PIN is held to
// its rules; a malformed old user PIN never reaches the library, and a malformed new
// PIN never reaches the change.
TEST_F(IKeyDevices, PinChangesVerifyTheOldPinBeforeTheNewPinRules) {
  const std::string serial = sim.Create();
  const TIKeySerial bytes = Serial(serial);
  struct Row {
    const char* oldPin;  // the user PIN for a change, the SO PIN for an unblock
    const char* newPin;
    int32_t status;
  };
  const Row changes[] = {{"12x4", "1234", 257},    {"", "1234", 258},
                         {"1234", "123456789", 258}, {"1234", "12 4", 257},
                         {"1234", "", 258},          {"9999", "12 4", kIKeyAccessDenied},
                         {"9999", "", kIKeyAccessDenied}};
  const Row unblocks[] = {{"12345678", "12 4", 257},
                          {"12345678", "", 258},
                          {"wrong", "123456789", kIKeyAccessDenied}};
  sim.ClearTrace();
  for (const Row& row : changes) {
    int32_t status = 0;
    IKeyChangeUserPin(row.oldPin, row.newPin, bytes, status);
    EXPECT_EQ(status, row.status) << row.oldPin << " / " << row.newPin;
  }
  for (const Row& row : unblocks) {
    int32_t status = 0;
    IKeyUnblockUserPin(row.oldPin, row.newPin, bytes, status);
    EXPECT_EQ(status, row.status) << row.oldPin << " / " << row.newPin;
  }
  const auto calls = TraceCalls(sim.Trace());
  auto count = [&](const std::string& prefix) {
    return std::count_if(calls.begin(), calls.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  };
  // Five well-formed old user PINs and three SO PINs were verified; nothing changed.
  EXPECT_EQ(count("ikey_Verify("), 8);
  EXPECT_EQ(count("ikey_ChangeCode("), 0);
  EXPECT_EQ(ShowLine(sim, serial, "user PIN"), "user PIN      3 of 5 tries left");
  EXPECT_EQ(ShowLine(sim, serial, "security"), "security      user not verified, SO not verified");
}

TEST_F(IKeyDevices, ATokenNameOf40CharactersIsWrittenAsIts32FirstBytes) {
  const std::string serial = sim.Create({"--so-pin", "officer", "--name", "Before"});
  const TIKeySerial bytes = Serial(serial);
  const std::string name = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  ASSERT_EQ(name.size(), 40u);
  int32_t status = -1;

  IKeySetTokenName(name, "wrong", bytes, status);
  EXPECT_EQ(status, kIKeyAccessDenied);

  sim.ClearTrace();
  IKeySetTokenName(name, "officer", bytes, status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(sim.Trace().find("ikey_SetProperty("), std::string::npos);
  EXPECT_NE(sim.Trace().find(", 11, 0x0, 32) = 0"), std::string::npos) << sim.Trace();

  TIkeyInfoList list;
  ASSERT_TRUE(IKeyListDevices(list, status));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->TokenName, name.substr(0, 32));

  IKeySetTokenName("Short", "officer", bytes, status);
  list.clear();
  ASSERT_TRUE(IKeyListDevices(list, status));
  EXPECT_EQ(list[0]->TokenName, "Short");
}

TEST_F(IKeyDevices, OperationsOnATokenThatIsNotThere) {
  const std::string serial = sim.Create({"--in-use"});
  int32_t status = 0;
  IKeyResetSecurityState(Serial(serial), status);
  EXPECT_EQ(status, kIKeyDeviceInUse);
  IKeyResetSecurityState(Serial("0000-0000-0000-0001"), status);
  EXPECT_EQ(status, kIKeyNoDevice);
  sim.SimToken({"set", serial, "--free"});
  IKeyResetSecurityState(Serial(serial), status);
  EXPECT_EQ(status, 0);
  // The same through the fault rule.
  sim.SetFaults("in-use " + serial + "\n");
  IKeyResetSecurityState(Serial(serial), status);
  EXPECT_EQ(status, kIKeyDeviceInUse);
}

// ---- Faults ---------------------------------------------------------------------------

TEST_F(IKeyDevices, AFailureAfterAVerifiedPinLeavesTheTokenResetAndClosed) {
  const std::string serial = sim.Create({"--so-pin", "officer", "--name", "Kept"});
  sim.SetFaults("fail ikey_SetProperty 12 1\n");
  int32_t status = 0;
  IKeySetTokenName("New", "officer", Serial(serial), status);
  EXPECT_EQ(status, 12);

  const auto calls = TraceCalls(sim.Trace());
  const auto failed = std::find_if(calls.begin(), calls.end(), [](const std::string& c) {
    return c.rfind("ikey_SetProperty(", 0) == 0;
  });
  ASSERT_NE(failed, calls.end());
  std::vector<std::string> after;
  for (auto it = failed + 1; it != calls.end(); ++it) after.push_back(it->substr(0, it->find('(')));
  EXPECT_EQ(after, (std::vector<std::string>{"ikey_ResetSecurityState", "ikey_CloseDevice",
                                             "ikey_DeleteContext"}));
  EXPECT_EQ(ShowLine(sim, serial, "security"), "security      user not verified, SO not verified");
  EXPECT_EQ(ShowLine(sim, serial, "opened by"), "opened by     0 context(s)");

  // Another context finds the token locked: writing the name needs the SO PIN again.
  uint32_t context = 0;
  ASSERT_EQ(ikey_CreateContext(&context, 0, 512), 0);
  ASSERT_EQ(ikey_OpenDevice(context, kIKeyOpenBySerial, Serial(serial).data()), 0);
  EXPECT_EQ(ikey_SetProperty(context, kIKeyPropTokenName, 0, "x", 1), kIKeyAccessDenied);
  EXPECT_EQ(ikey_DeleteContext(context), 0);
}

TEST_F(IKeyDevices, AnEndlessDeviceWalkIsCutOff) {
  sim.Create({"--name", "One"});
  sim.Create({"--name", "Two", "--in-use"});
  sim.SetFaults("endless-devices\n");
  TIkeyInfoList list;
  int32_t status = 0;
  EXPECT_FALSE(IKeyListDevices(list, status));
  EXPECT_EQ(status, kIKeyAborted);
  EXPECT_EQ(list.size(), kMaxIKeyDevices);
  EXPECT_EQ(list[0]->TokenName, "One");
  EXPECT_TRUE(list[1]->InUse);
  const auto calls = TraceCalls(sim.Trace());
  EXPECT_EQ(calls.back().rfind("ikey_DeleteContext(", 0), 0u);
}

TEST_F(IKeyDevices, AFailingPropertyReadEndsTheWalkWithItsCode) {
  sim.Create({"--slot", "0", "--name", "A"});
  sim.Create({"--slot", "1", "--name", "B"});
  // The second device's product information (the 3rd property read) fails.
  sim.SetFaults("fail ikey_GetProperty 8 10\n");
  TIkeyInfoList list;
  int32_t status = 0;
  EXPECT_FALSE(IKeyListDevices(list, status));
  EXPECT_EQ(status, 8);
  // The half-read second device is not listed: a row without name or serial could
  // be chosen.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->TokenName, "A");
  const auto calls = TraceCalls(sim.Trace());
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2].rfind("ikey_CloseDevice(", 0), 0u);
  EXPECT_EQ(calls.back().rfind("ikey_DeleteContext(", 0), 0u);
}

TEST_F(IKeyDevices, AnUnterminatedNameIsReadAsAtMost32Bytes) {
  sim.Create({"--name", "Alpha"});
  sim.SetFaults("unterminated-names\n");
  TIkeyInfoList list;
  int32_t status = 0;
  ASSERT_TRUE(IKeyListDevices(list, status));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->TokenName, "Alpha" + std::string(27, 'X'));
}

TEST_F(IKeyDevices, ADevicePulledOutDuringTheWalkIsNotListed) {
  sim.Create({"--slot", "0", "--name", "Stays"});
  const std::string leaves = sim.Create({"--slot", "1", "--name", "Leaves"});
  // Pulled out after the first device was read (create, open, 7 reads, close).
  sim.SetFaults("remove " + leaves + " 10\n");
  TIkeyInfoList list;
  int32_t status = 0;
  ASSERT_TRUE(IKeyListDevices(list, status));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->TokenName, "Stays");
  EXPECT_EQ(ShowLine(sim, leaves, "present"), "present       no");
}

// ---- The PIN prompt --------------------------------------------------------------------

// Answers the PIN prompts with the queued entries (nullopt: Cancel) and records what
// each prompt showed.
struct ScriptedPins final : foundation::IEnterPasswordDlgRunner {
  explicit ScriptedPins(std::vector<std::optional<std::string>> answers)
      : entries(std::move(answers)) {}
  int Run(foundation::TEnterPasswordParams& params) override {
    if (whileOpen) whileOpen();
    captions.push_back(Narrow(params.caption));
    titles.push_back(Narrow(params.title));
    helpContexts.push_back(params.helpContext);
    EXPECT_EQ(params.password->Length(), 0u) << "the buffer must be clear before each prompt";
    if (asked >= entries.size() || !entries[asked]) {
      ++asked;
      return foundation::kPswResultCancel;
    }
    params.password->Assign(*entries[asked++]);
    return foundation::kPswResultOK;
  }
  std::vector<std::optional<std::string>> entries;
  size_t asked = 0;
  std::vector<std::string> captions, titles;
  std::vector<int> helpContexts;
  std::function<void()> whileOpen;  // run while each prompt is open
  foundation::ScopedEnterPasswordDlgRunner scope{*this};
};

std::vector<std::string> BoxTexts(const testsupport::ScriptedMessageBoxes& boxes) {
  std::vector<std::string> texts;
  for (const auto& box : boxes.Shown()) texts.push_back(Narrow(box.text));
  return texts;
}

class IKeyPinPromptTest : public IKeyDevices {
 protected:
  // A context with the device open, as an ID operation hands it back.
  uint32_t KeptContext(const std::string& serial) {
    uint32_t context = 0;
    EXPECT_EQ(ikey_CreateContext(&context, 0, 512), 0);
    EXPECT_EQ(ikey_OpenDevice(context, kIKeyOpenBySerial, Serial(serial).data()), 0);
    return context;
  }
  // Whether the library still knows the context.
  static bool Alive(uint32_t context) { return ikey_CloseDevice(context) == 0; }

  // The PINs of the one operation the prompts of a test belong to.
  TIKeyOperationPins operationPins;
};

TEST_F(IKeyPinPromptTest, WrongAndMalformedPinsAskAgainUntilTheRightOne) {
  const std::string serial = sim.Create({"--user-pin", "2468"});
  uint32_t context = KeptContext(serial);
  ScriptedPins pins({"12x", "", "1111", "2468"});
  testsupport::ScriptedMessageBoxes boxes;
  EXPECT_EQ(IKeyPinPrompt(context, kIKeyUserPinNeeded, nullptr, 2016, 63, operationPins), kIKeyPromptVerified);
  EXPECT_EQ(pins.asked, 4u);
  EXPECT_EQ(BoxTexts(boxes),
            (std::vector<std::string>{"A PIN should only contain digits",
                                      "A PIN should contain from one to eight (1-8) digits",
                                      "Invalid PIN specified"}));
  EXPECT_EQ(pins.captions.front(), "Copy ID to Token");
  EXPECT_EQ(pins.titles.front(), "Please enter current Token User PIN");
  EXPECT_EQ(pins.helpContexts.front(), 2016);
  // The context is kept, verified: the key file rule of the token now lets it read.
  ASSERT_NE(context, 0u);
  EXPECT_EQ(ShowLine(sim, serial, "security"), "security      user verified, SO not verified");
  EXPECT_EQ(ikey_ResetSecurityState(context, 0), 0);
  EXPECT_EQ(ikey_DeleteContext(context), 0);
}

TEST_F(IKeyPinPromptTest, SoPinPromptAndCancelDeletesTheKeptContext) {
  const std::string serial = sim.Create({"--so-pin", "officer"});
  uint32_t context = KeptContext(serial);
  ScriptedPins pins({"nope", std::nullopt});
  testsupport::ScriptedMessageBoxes boxes;
  const uint32_t kept = context;
  EXPECT_EQ(IKeyPinPrompt(context, kIKeySoPinNeeded, nullptr, 2017, 68, operationPins), kIKeyPromptCancelled);
  EXPECT_EQ(pins.titles.front(), "Please enter current Token Security Officer PIN");
  EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"Invalid Security Officer PIN specified"});
  EXPECT_EQ(context, 0u);
  EXPECT_FALSE(Alive(kept));
  EXPECT_EQ(ShowLine(sim, serial, "opened by"), "opened by     0 context(s)");
}

// The prompts of one operation that needs the user PIN, then the SO PIN: each opens on
// a token with nothing verified, and once the SO PIN is accepted the kept user PIN is
// verified again, so the operation has both. A kept PIN the token no longer accepts
// (it was changed meanwhile) is tried once and forgotten.
TEST_F(IKeyPinPromptTest, KeptPinsAreVerifiedAgainAfterEachPromptAndAStaleOneIsForgotten) {
  const std::string serial = sim.Create({"--user-pin", "1234", "--so-pin", "officer"});
  uint32_t context = KeptContext(serial);
  ScriptedPins pins({"1234", "officer", "officer", "officer"});
  std::vector<std::string> whileAsked;
  pins.whileOpen = [&] { whileAsked.push_back(ShowLine(sim, serial, "security")); };
  testsupport::ScriptedMessageBoxes boxes;
  const auto prompt = [&](int32_t status) {
    return IKeyPinPrompt(context, status, nullptr, 2016, 63, operationPins);
  };

  ASSERT_EQ(prompt(kIKeyUserPinNeeded), kIKeyPromptVerified);
  ASSERT_EQ(prompt(kIKeySoPinNeeded), kIKeyPromptVerified);
  EXPECT_EQ(ShowLine(sim, serial, "security"), "security      user verified, SO verified");

  sim.SimToken({"set", serial, "--user-pin", "9999"});
  ASSERT_EQ(prompt(kIKeySoPinNeeded), kIKeyPromptVerified);
  EXPECT_EQ(ShowLine(sim, serial, "security"), "security      user not verified, SO verified");
  EXPECT_EQ(ShowLine(sim, serial, "user PIN"), "user PIN      4 of 5 tries left");
  ASSERT_EQ(prompt(kIKeySoPinNeeded), kIKeyPromptVerified);
  EXPECT_EQ(ShowLine(sim, serial, "user PIN"), "user PIN      4 of 5 tries left");

  EXPECT_EQ(whileAsked,
            std::vector<std::string>(4, "security      user not verified, SO not verified"));
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(ikey_ResetSecurityState(context, 0), 0);
  EXPECT_EQ(ikey_DeleteContext(context), 0);
}

TEST_F(IKeyPinPromptTest, CodesNoPinCanMendAreShownOnceAndEndThePrompt) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string faults;  // %s: the serial
    const char* text;
    size_t asked;  // prompts shown
  };
  const Case cases[] = {
      {"blocked",
       {"--user-tries", "0", "--user-max-tries", "5"},
       "",
       "User PIN retry counter expired and no more retries are allowed.",
       1},
      {"pulled out",
       {},
       "remove %s 1\n",
       "The token has been disconnected. The token is undetectable through the USB port.",
       1},
      {"library failure",
       {},
       "fail ikey_Verify 12\n",
       "Internal hardware error. Should not occur; try again, clear the token contents and "
       "reinstall the token. The token may be defective.",
       1},
      // Nothing is asked while the token's security state could not be reset (a reset
      // that fails once is tried again: it fails every time here).
      {"reset failure",
       {},
       "fail ikey_ResetSecurityState 12\n",
       "Internal hardware error. Should not occur; try again, clear the token contents and "
       "reinstall the token. The token may be defective.",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> options = c.options;
    options.insert(options.end(), {"--user-pin", "1357"});
    const std::string serial = sim.Create(options);
    uint32_t context = KeptContext(serial);
    std::string faults = c.faults;
    if (const size_t at = faults.find("%s"); at != std::string::npos) faults.replace(at, 2, serial);
    sim.SetFaults(faults);
    // The right PIN each time: a prompt that asked again would ask forever.
    ScriptedPins pins({"1357", "1357", "1357"});
    testsupport::ScriptedMessageBoxes boxes;
    const uint32_t kept = context;
    EXPECT_EQ(IKeyPinPrompt(context, kIKeyUserPinNeeded, nullptr, 15001, 92, operationPins), kIKeyPromptFailed);
    EXPECT_EQ(pins.asked, c.asked);
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{c.text});
    EXPECT_EQ(context, 0u);
    sim.SetFaults("");
    EXPECT_FALSE(Alive(kept));
    sim.SimToken({"delete", serial});
  }
}

TEST_F(IKeyPinPromptTest, StatusesOtherThanPinNeededAreShownWithoutAPrompt) {
  ScriptedPins pins({});
  testsupport::ScriptedMessageBoxes boxes;
  uint32_t context = 0;
  EXPECT_EQ(IKeyPinPrompt(context, 0, nullptr, 0, 92, operationPins), kIKeyPromptNothingWrong);
  EXPECT_EQ(IKeyPinPrompt(context, 16, nullptr, 0, 92, operationPins), kIKeyPromptFailed);
  EXPECT_EQ(pins.asked, 0u);
  EXPECT_EQ(BoxTexts(boxes),
            std::vector<std::string>{
                "Not enough memory available. The available memory allocated for the directory is "
                "insufficient. Recreate the directory with a larger memory size."});
}

// The real Enter Password dialog: "12x" shows message 31 and asks again; Cancel then
// ends the prompt and deletes the kept context.
TEST_F(IKeyPinPromptTest, TheRealDialogAsksAgainAfterAMalformedPin) {
  pswtest::FakeKeyboard keyboard{1, "en", false};
  const std::string serial = sim.Create();
  uint32_t context = KeptContext(serial);
  testsupport::ScriptedMessageBoxes boxes;
  testsupport::WhenModalAppears([](QWidget* dialog) {
    pswtest::TypeText(pswtest::Find<QLineEdit>(dialog, "ePsw"), "12x");
    testsupport::ClickButton(dialog, "bOK");
    testsupport::WhenModalAppears([](QWidget* again) {
      EXPECT_TRUE(pswtest::Find<QLineEdit>(again, "ePsw")->text().isEmpty());
      testsupport::ClickButton(again, "bCancel");
    });
  });
  EXPECT_EQ(IKeyPinPrompt(context, kIKeyUserPinNeeded, nullptr, 2016, 63, operationPins), kIKeyPromptCancelled);
  EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{"A PIN should only contain digits"});
  EXPECT_EQ(context, 0u);
}

// ---- A missing library, a library missing entries -------------------------------------
// The binding loads the library once per run, so each case runs in a process of its own.

template <class Body>
void InFreshProcess(Body body) {
  EXPECT_EXIT(
      {
        body();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(IKeyLibraryMissing, EveryEntryAnswersMinusOneAndTheLoadIsNotTriedAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InFreshProcess([] {
    foundation::SetDefaultMessages();
    testsupport::TempDir dir;
    testsupport::ScopedEnv lib("ORVISTO_LIB_IKEYAPI_DLL", (dir / "missing.so").c_str());
    uint32_t context = 0;
    EXPECT_EQ(ikey_CreateContext(&context, 0, 512), -1);
    // The library appears now: the run keeps its first answer.
    testsupport::ScopedIKeySimulator sim;
    sim.Create();
    EXPECT_EQ(ikey_GetLibVersion(), -1);
    EXPECT_FALSE(IKeyIsDriverPresent());
    EXPECT_EQ(IKeyProbeLibrary(), -1);
    TIkeyInfoList list;
    int32_t status = 0;
    EXPECT_FALSE(IKeyListDevices(list, status));
    EXPECT_EQ(status, -1);
    EXPECT_TRUE(list.empty());
    IKeyChangeUserPin("1234", "5678", TIKeySerial{1}, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(sim.Trace(), "");
    EXPECT_EQ(Narrow(IKeyErrorText(status)),
              "Cannot access iKey API; IKEYAPI.dll is missing or incorrect.");

    // The prompt shows that once and stops: the reset before the dialog already fails.
    ScriptedPins pins({"1234", "1234"});
    testsupport::ScriptedMessageBoxes boxes;
    context = 77;
    TIKeyOperationPins operationPins;
    EXPECT_EQ(IKeyPinPrompt(context, kIKeyUserPinNeeded, nullptr, 0, 92, operationPins), kIKeyPromptFailed);
    EXPECT_EQ(pins.asked, 0u);
    EXPECT_EQ(BoxTexts(boxes), std::vector<std::string>{
                                   "Cannot access iKey API; IKEYAPI.dll is missing or incorrect."});
  });
}

TEST(IKeyLibraryMissing, AMissingEntryAnswersMinusOneAndTheTokenIsStillResetAndClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  InFreshProcess([] {
    foundation::SetDefaultMessages();
    testsupport::ScopedIKeySimulator sim(testsupport::IKeyPartialSimulatorLibrary());
    const std::string serial = sim.Create({"--so-pin", "officer"});
    EXPECT_EQ(ikey_GetLibVersion(), 0x0401000A);
    EXPECT_EQ(ikey_GetDriverVersion(), -1);
    EXPECT_FALSE(IKeyIsDriverPresent());
    int32_t status = 0;
    IKeySetTokenName("Name", "officer", Serial(serial), status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(ShowLine(sim, serial, "security"),
              "security      user not verified, SO not verified");
    EXPECT_EQ(ShowLine(sim, serial, "opened by"), "opened by     0 context(s)");
    // The rest of the library works.
    IKeyChangeSoPin("officer", "new officer", Serial(serial), status);
    EXPECT_EQ(status, 0);
  });
}

}  // namespace
