// The simulated iKey library itself, reached through the binding as a program would:
// its entries match the binding's declarations, reserves use memory, files keep their
// access rules and sizes, the state is shared through its files, and the faults for
// the ID directory routines behave as documented. PINs appear in the trace only as
// lengths.
#include "simulators/ikey/ikeyapi.h"

#include "tests/support/IKeySimulator.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyUtil.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

using namespace tokens;

// The library's exports have exactly the binding's argument lists.
#define SAME_ENTRY(name) \
  static_assert(std::is_same_v<decltype(&::name), decltype(&tokens::name)>, #name);
SAME_ENTRY(ikey_CreateContext)
SAME_ENTRY(ikey_DeleteContext)
SAME_ENTRY(ikey_OpenDevice)
SAME_ENTRY(ikey_CloseDevice)
SAME_ENTRY(ikey_ChangeDir)
SAME_ENTRY(ikey_OpenFile)
SAME_ENTRY(ikey_CloseFile)
SAME_ENTRY(ikey_Directory)
SAME_ENTRY(ikey_GetFileInfo)
SAME_ENTRY(ikey_Read)
SAME_ENTRY(ikey_Write)
SAME_ENTRY(ikey_CreateDir)
SAME_ENTRY(ikey_DeleteDir)
SAME_ENTRY(ikey_CreateFile)
SAME_ENTRY(ikey_Verify)
SAME_ENTRY(ikey_ChangeCode)
SAME_ENTRY(ikey_ResetSecurityState)
SAME_ENTRY(ikey_Cleanup)
SAME_ENTRY(ikey_GetProperty)
SAME_ENTRY(ikey_SetProperty)
SAME_ENTRY(ikey_GetLibVersion)
SAME_ENTRY(ikey_GetDriverVersion)
#undef SAME_ENTRY

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

class IKeySimulator : public ::testing::Test {
 protected:
  void SetUp() override {
    serialText =
        sim.Create({"--user-pin", "1234", "--so-pin", "so-pin-secret", "--memory", "1000"});
    ASSERT_TRUE(IKeySerialFromText(serialText, serial));
    ASSERT_EQ(tokens::ikey_CreateContext(&ctx, 0, 512), 0);
    ASSERT_EQ(tokens::ikey_OpenDevice(ctx, kIKeyOpenBySerial, serial.data()), 0);
  }
  void TearDown() override {
    tokens::ikey_ResetSecurityState(ctx, 0);
    tokens::ikey_DeleteContext(ctx);
  }

  uint32_t FreeMemory() {
    uint8_t info[32] = {};
    EXPECT_EQ(tokens::ikey_GetProperty(ctx, kIKeyPropFileSystem, 0, info, 32), 0);
    return Get32(info + 4);
  }
  int32_t CreateDir(const char* name, uint32_t reserve) {
    uint8_t rec[48] = {};
    Put32(rec + 8, reserve);
    Put32(rec + 12, 2);
    return tokens::ikey_CreateDir(ctx, 0x10000, name, 0, rec, 48);
  }
  int32_t CreateFile(uint32_t id, uint32_t size, uint8_t access) {
    uint8_t rec[44] = {};
    Put32(rec, id);
    Put32(rec + 8, size);
    rec[12] = 2;
    rec[13] = access;
    rec[14] = 2;
    rec[15] = 7;
    return tokens::ikey_CreateFile(ctx, 0, rec, 44);
  }
  int32_t Write(const std::string& data, uint32_t& count) {
    return tokens::ikey_Write(ctx, 0, 0, data.data(), static_cast<uint32_t>(data.size()), &count);
  }
  int32_t VerifyUser(const char* pin) {
    int32_t status = 0;
    VerifyUserPin(pin, ctx, status);
    return status;
  }

  testsupport::ScopedIKeySimulator sim;
  std::string serialText;
  TIKeySerial serial{};
  uint32_t ctx = 0;
};

TEST_F(IKeySimulator, ReservesUseMemoryAndFilesKeepTheirSizeAndAccess) {
  EXPECT_EQ(CreateDir("ZQH1234 id", 100), kIKeyAccessDenied);  // the root wants the user PIN
  ASSERT_EQ(VerifyUser("1234"), 0);
  EXPECT_EQ(CreateDir("too big", 1001), 16);
  ASSERT_EQ(CreateDir("ZQH1234 id", 20), 0);  // created and entered
  EXPECT_EQ(FreeMemory(), 980u);

  // Files take their size and 4 bytes of the directory's reserve.
  ASSERT_EQ(CreateFile(0, 6, 0), 0);
  uint32_t count = 0;
  EXPECT_EQ(Write("1234567", count), 19);  // past the file's size: nothing written
  ASSERT_EQ(Write("abcdef", count), 0);
  EXPECT_EQ(count, 6u);
  ASSERT_EQ(tokens::ikey_CloseFile(ctx), 0);
  EXPECT_EQ(CreateFile(1, 7, 1), 16);  // 6+4 + 7+4 > 20
  ASSERT_EQ(CreateFile(1, 6, 1), 0);
  ASSERT_EQ(Write("secret", count), 0);
  ASSERT_EQ(tokens::ikey_CloseFile(ctx), 0);
  EXPECT_EQ(CreateFile(0, 1, 0), 15);

  // The key file is readable only while the user PIN holds.
  ASSERT_EQ(tokens::ikey_ResetSecurityState(ctx, 0), 0);
  uint8_t rec[44];
  std::memset(rec, 0, sizeof rec);
  EXPECT_EQ(tokens::ikey_OpenFile(ctx, 0x10, 1, rec, 44), kIKeyAccessDenied);
  ASSERT_EQ(tokens::ikey_GetFileInfo(ctx, 0, 1, 0, rec, 44), 0);
  EXPECT_EQ(rec[13], 1);
  EXPECT_EQ(Get32(rec + 8), 6u);
  ASSERT_EQ(tokens::ikey_OpenFile(ctx, 0x10, 0, rec, 44), 0);  // the description is free
  EXPECT_EQ(rec[28] & 1, 1);
  char buffer[16] = {};
  ASSERT_EQ(tokens::ikey_Read(ctx, 0, 0, buffer, 16, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "abcdef");
  ASSERT_EQ(VerifyUser("1234"), 0);
  ASSERT_EQ(tokens::ikey_OpenFile(ctx, 0x10, 1, rec, 44), 0);
  ASSERT_EQ(tokens::ikey_Read(ctx, 0, 0, buffer, 6, &count), 0);
  EXPECT_EQ(std::string(buffer, count), "secret");

  // The directory's name, the walk back to the root and the root's listing.
  uint8_t name[33] = {};
  ASSERT_EQ(tokens::ikey_GetProperty(ctx, kIKeyPropDirName, 0, name, 33), 0);
  EXPECT_STREQ(reinterpret_cast<char*>(name), "ZQH1234 id");
  ASSERT_EQ(tokens::ikey_ChangeDir(ctx, 0x20, 0, nullptr), 0);
  EXPECT_EQ(tokens::ikey_GetProperty(ctx, kIKeyPropDirName, 0, name, 33), kIKeyItemNotFound);
  ASSERT_EQ(tokens::ikey_Directory(ctx, 0, 0, rec, 44), 0);
  EXPECT_EQ(rec[12], 1);
  EXPECT_EQ(Get32(rec + 8), 20u);
  EXPECT_EQ(tokens::ikey_Directory(ctx, 0, 1, rec, 44), kIKeyNoMoreEntries);
  ASSERT_EQ(tokens::ikey_ChangeDir(ctx, 0x110, Get32(rec), nullptr), 0);
  ASSERT_EQ(tokens::ikey_ChangeDir(ctx, 0x20, 0, nullptr), 0);
  EXPECT_EQ(tokens::ikey_ChangeDir(ctx, 0x300, 0, "other"), kIKeyDirNotFound);

  // Deleting gives the memory back.
  ASSERT_EQ(tokens::ikey_DeleteDir(ctx, 0x10300, 0, "ZQH1234 id"), 0);
  EXPECT_EQ(FreeMemory(), 1000u);
  EXPECT_EQ(tokens::ikey_ChangeDir(ctx, 0x300, 0, "ZQH1234 id"), kIKeyDirNotFound);
}

TEST_F(IKeySimulator, TwoProcessesSeeOneState) {
  // simtoken, another process, pulls the device out under an open context.
  sim.SimToken({"set", serialText, "--absent"});
  uint8_t value[4];
  EXPECT_EQ(tokens::ikey_GetProperty(ctx, kIKeyPropMemorySize, 0, value, 4), kIKeyDisconnected);
  sim.SimToken({"set", serialText, "--present"});
  EXPECT_EQ(tokens::ikey_OpenDevice(ctx, kIKeyOpenBySerial, serial.data()), 0);
  EXPECT_NE(sim.Show(serialText).find("opened by     1 context(s)"), std::string::npos);
  // Another process finds the device held by this one; this process may open it again.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        uint32_t theirs = 0;
        const bool ok =
            tokens::ikey_CreateContext(&theirs, 0, 512) == 0 &&
            tokens::ikey_OpenDevice(theirs, kIKeyOpenBySerial, serial.data()) == kIKeyDeviceInUse;
        std::_Exit(ok ? 0 : 1);  // no exit handlers: they belong to the parent
      },
      ::testing::ExitedWithCode(0), "");
  uint32_t mine = 0;
  ASSERT_EQ(tokens::ikey_CreateContext(&mine, 0, 512), 0);
  EXPECT_EQ(tokens::ikey_OpenDevice(mine, kIKeyOpenBySerial, serial.data()), 0);
  EXPECT_EQ(tokens::ikey_DeleteContext(mine), 0);
  // It marks the device as held by another application.
  sim.SimToken({"set", serialText, "--in-use"});
  uint32_t other = 0;
  ASSERT_EQ(tokens::ikey_CreateContext(&other, 0, 512), 0);
  EXPECT_EQ(tokens::ikey_OpenDevice(other, kIKeyOpenFirst, nullptr), kIKeyDeviceInUse);
  EXPECT_EQ(tokens::ikey_OpenDevice(other, kIKeyOpenNext, nullptr), kIKeyNoDevice);
  EXPECT_EQ(tokens::ikey_DeleteContext(other), 0);
}

TEST_F(IKeySimulator, FaultsForTheDirectoryRoutines) {
  ASSERT_EQ(VerifyUser("1234"), 0);
  ASSERT_EQ(CreateDir("d", 100), 0);
  ASSERT_EQ(CreateFile(0, 10, 0), 0);
  sim.SetFaults("short-write\nabsurd-size 4294967295\nendless-directory\n");
  uint32_t count = 0;
  ASSERT_EQ(Write("0123456789", count), 0);
  EXPECT_EQ(count, 9u);  // success, one byte short
  ASSERT_EQ(tokens::ikey_CloseFile(ctx), 0);
  uint8_t rec[44] = {};
  ASSERT_EQ(tokens::ikey_OpenFile(ctx, 0x10, 0, rec, 44), 0);
  EXPECT_EQ(Get32(rec + 8), 0xFFFFFFFFu);
  ASSERT_EQ(tokens::ikey_ChangeDir(ctx, 0x20, 0, nullptr), 0);
  for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(tokens::ikey_Directory(ctx, 0, i, rec, 44), 0) << i;

  // The n-th call of an entry answers a chosen code; the rules count anew when they change.
  sim.SetFaults("fail ikey_GetProperty 11 2\n");
  uint8_t value[4];
  EXPECT_EQ(tokens::ikey_GetProperty(ctx, kIKeyPropMemorySize, 0, value, 4), 0);
  EXPECT_EQ(tokens::ikey_GetProperty(ctx, kIKeyPropMemorySize, 0, value, 4), 11);
  EXPECT_EQ(tokens::ikey_GetProperty(ctx, kIKeyPropMemorySize, 0, value, 4), 0);
  sim.SetFaults("fail ikey_GetProperty 11 1\n");
  EXPECT_EQ(tokens::ikey_GetProperty(ctx, kIKeyPropMemorySize, 0, value, 4), 11);
}

TEST_F(IKeySimulator, TheTraceShowsPinsOnlyAsLengths) {
  int32_t status = 0;
  VerifySoPin("so-pin-secret", ctx, status);
  ASSERT_EQ(status, 0);
  IKeyChangeUserPin("1234", "97531", serial, status);
  ASSERT_EQ(status, 0);
  IKeyChangeSoPin("so-pin-secret", "brand-new-so", serial, status);
  ASSERT_EQ(status, 0);
  const std::string trace = sim.Trace();
  EXPECT_NE(trace.find("ikey_Verify(" + std::to_string(ctx) + ", 1, length 13) = 0"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find(", 0, length 4, length 4) = 0"), std::string::npos) << trace;
  for (const char* secret : {"so-pin-secret", "brand-new-so", "97531", "1234"})
    EXPECT_EQ(trace.find(secret), std::string::npos) << secret;
}

}  // namespace

namespace {

// Device files that do not read are left out of the walk; odd but readable ones (a
// directory that is its own grandparent) neither hang nor crash the library.
TEST(IKeySimulatorFiles, DamagedDeviceFilesAreLeftOut) {
  testsupport::ScopedIKeySimulator sim;
  const std::string good = sim.Create({"--name", "Good", "--slot", "5"});
  const std::string folder = sim.Folder();
  const std::string valid = testsupport::ReadFile(folder + "/" + [&] {
    std::string hex = good;
    std::erase(hex, '-');
    return hex;
  }() + ".dev");
  auto withSerial = [&](const std::string& serial, const std::string& extra) {
    std::string text = valid;
    text.replace(text.find("serial ") + 7, 16, serial);
    return text + extra;
  };
  const std::pair<const char*, std::string> files[] = {
      {"0000000000000001.dev", "garbage"},
      {"0000000000000002.dev", valid.substr(0, valid.size() / 2) + "\nslot"},
      {"0000000000000003.dev", withSerial("0000000000000003", "name 41424\n")},
      {"0000000000000004.dev", withSerial("0000000000000004", "file 999 0 1 4 2 0 0 0 -\n")},
      {"0000000000000005.dev", withSerial("0000000000000005", "memory 99999999999999999999\n")},
      {"0000000000000006.dev", withSerial("0000000000000006", "file 0 0 1 2 2 0 0 0 414243\n")},
      {"0000000000000007.dev",
       withSerial("0000000000000007", "dir 300 301 1 10 41\ndir 301 300 2 10 42\n")},
  };
  for (const auto& [name, text] : files) testsupport::WriteFile(folder + "/" + name, text);
  // A FIFO in a device file's place (and in the fault file's) must not block the walk.
  ASSERT_EQ(::mkfifo((folder + "/0000000000000008.dev").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((folder + "/faults").c_str(), 0600), 0);

  TIkeyInfoList list;
  int32_t status = 0;
  ASSERT_TRUE(IKeyListDevices(list, status));
  std::vector<std::string> serials;
  for (const auto& info : list) serials.push_back(IKeySerialToText(info->Serial));
  EXPECT_EQ(serials, (std::vector<std::string>{"0000-0000-0000-0007", good}));

  // The looped directories are not reachable from the root, and nothing loops.
  uint32_t ctx = 0;
  ASSERT_EQ(tokens::ikey_CreateContext(&ctx, 0, 512), 0);
  ASSERT_EQ(tokens::ikey_OpenDevice(ctx, kIKeyOpenFirst, nullptr), 0);
  uint8_t rec[44] = {};
  EXPECT_EQ(tokens::ikey_Directory(ctx, 0, 0, rec, 44), kIKeyNoMoreEntries);
  EXPECT_EQ(tokens::ikey_DeleteContext(ctx), 0);
}

}  // namespace
