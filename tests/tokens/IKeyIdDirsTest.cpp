// Encryption IDs as directories on simulated iKey tokens: the four routines and the
// iKey back-end over them, with the simulator's faults. simtoken's own view of the
// devices is the outside witness of what was written and removed.
#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/gui/QtText.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/IKeySimulator.h"
#include "tests/tokens/IKeyTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/support/StoreFileBuilder.h"
#include "tokens/Crc16.h"
#include "tokens/IKey1000TokenAPI.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IKeyIdDirs.h"
#include "tokens/TokenTypes.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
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



// The DER of an IA5String, as Kelvane passes a description.
std::string Ia5(const std::string& text) {
  return std::string(1, '\x16') + static_cast<char>(text.size()) + text;
}
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A Delete ID check that takes whatever the key file holds.
TKeyCheck AnyKey() {
  return [](const foundation::TSecureBytes&) { return true; };
}
// Key data as Kelvane writes it, made by hand: PrivateKeyInfo { 0, rc2CBC NULL, key }
// (a key of at least 5 bytes). The listing takes nothing else for a whole key.
std::string Key(const std::string& key) {
  using namespace storefile;
  return Seq(Int(0) + Seq(kOidRc2Cbc + kNull) + Octets(key));
}

// What an ID operation answers once the PIN it asked for was verified on its kept
// context: the operation is run again until it no longer stops for a PIN.
int32_t WithPins(const std::function<void(uint32_t&, int32_t&)>& operation,
                 const std::string& userPin = "1234", const std::string& soPin = "12345678") {
  uint32_t context = 0;
  int32_t status = 0;
  for (int pass = 0; pass < 4; ++pass) {
    operation(context, status);
    if (status != kIKeyUserPinNeeded && status != kIKeySoPinNeeded) {
      EXPECT_EQ(context, 0u) << "a finished operation keeps no context";
      return status;
    }
    EXPECT_NE(context, 0u);
    int32_t verified = 0;
    if (status == kIKeyUserPinNeeded) VerifyUserPin(userPin, context, verified);
    else VerifySoPin(soPin, context, verified);
    EXPECT_EQ(verified, 0);
  }
  ADD_FAILURE() << "the operation asked for PINs without end";
  return status;
}

class IKeyIdDirs : public ::testing::Test {
 protected:
  void SetUp() override { foundation::SetDefaultMessages(); }

  int32_t Write(const std::string& serial, const std::string& name, const std::string& key,
                const std::string& description) {
    const AnsiString label = MakeTokenObjectLabel(name);
    const TIKeySerial bytes = Serial(serial);
    return WithPins([&](uint32_t& context, int32_t& status) {
      IKeyWriteIdDir(label, Bytes(key), static_cast<int>(key.size()), Bytes(description),
                     static_cast<int>(description.size()), bytes, context, status);
    });
  }
  int32_t Delete(const std::string& serial, const std::string& name) {
    const AnsiString label = MakeTokenObjectLabel(name);
    return WithPins([&](uint32_t& context, int32_t& status) {
      bool refused = false;
      IKeyDeleteIdDir(label, Serial(serial), AnyKey(), context, status, refused);
    });
  }
  // Reads the ID of this name from whichever token holds it, the preferred one first.
  int32_t Read(const std::string& name, foundation::TSecureBytes& data, TIKeySerial& from,
               int32_t* readCode = nullptr, const TIKeySerial& preferred = TIKeySerial{}) {
    const AnsiString label = MakeTokenObjectLabel(name);
    int32_t why = 0;
    const int32_t result = WithPins([&](uint32_t& context, int32_t& status) {
      IKeyReadIdData(label, data, from, status, context, why, preferred);
    });
    if (readCode) *readCode = why;
    return result;
  }
  int32_t List(const std::string& serial, TiKeyIdList& ids, TMasterKeyList& keys,
               AnsiString* name = nullptr) {
    AnsiString tokenName;
    const int32_t status = IKeyListIds(Serial(serial), tokenName, &ids, &keys, "1234");
    if (name) *name = tokenName;
    return status;
  }
  // Nothing left open on the device and no PIN still verified on it.
  void ExpectClosedAndReset(const std::string& serial) {
    const std::string show = sim.Show(serial);
    EXPECT_NE(show.find("opened by     0 context(s)"), std::string::npos) << show;
    EXPECT_NE(show.find("security      user not verified, SO not verified"), std::string::npos)
        << show;
  }

  ScopedIKeySimulator sim;
};

TEST_F(IKeyIdDirs, WriteListReadAndDeleteRoundTrip) {
  const std::string serial = sim.Create({"--name", "Office"});
  const char raw[] = "key bytes \0\1\2 of the ID";
  const std::string key = Key(std::string(raw, sizeof raw - 1));
  ASSERT_EQ(Write(serial, "Alice Example", key, Ia5("Alice's mail key")), 0);
  ExpectClosedAndReset(serial);

  // simtoken sees the directory with its reserve and its two files.
  const std::string label = MakeTokenObjectLabel("Alice Example");
  const std::string show = sim.Show(serial);
  const size_t dir = show.find("\"" + label + "\"");
  ASSERT_NE(dir, std::string::npos) << show;
  const std::string description = Ia5("Alice's mail key");
  EXPECT_NE(show.find("reserve " + std::to_string(description.size() + key.size() + 8), dir),
            std::string::npos) << show;
  EXPECT_NE(show.find("file 0 size " + std::to_string(description.size()) + " written " +
                          std::to_string(description.size()) + " access 0"),
            std::string::npos) << show;
  EXPECT_NE(show.find("file 1 size " + std::to_string(key.size()) + " written " +
                          std::to_string(key.size()) + " access 1"),
            std::string::npos) << show;

  TiKeyIdList ids;
  TMasterKeyList keys;
  AnsiString name;
  ASSERT_EQ(List(serial, ids, keys, &name), 0);
  EXPECT_EQ(name, "Office");
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0]->Name, "Alice Example");
  EXPECT_EQ(ids[0]->Tag, 22);
  EXPECT_EQ(ids[0]->Description, "Alice's mail key");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]->Bytes().view(), key);
  ExpectClosedAndReset(serial);

  foundation::TSecureBytes data;
  TIKeySerial from{};
  ASSERT_EQ(Read("Alice Example", data, from), 0);
  EXPECT_EQ(data.view(), key);
  EXPECT_EQ(IKeySerialToText(from), serial);
  ExpectClosedAndReset(serial);

  ASSERT_EQ(Delete(serial, "Alice Example"), 0);
  EXPECT_EQ(sim.Show(serial).find(label), std::string::npos);
  ids.clear();
  keys.clear();
  EXPECT_EQ(List(serial, ids, keys), 0);
  EXPECT_TRUE(ids.empty());
  ExpectClosedAndReset(serial);
  // Deleting it again: the directory is not there.
  EXPECT_EQ(Delete(serial, "Alice Example"), kIKeyDirNotFound);
}

TEST_F(IKeyIdDirs, AHundredIdsOnOneDevice) {
  const std::string serial = sim.Create();
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(Write(serial, "ID " + std::to_string(i), Key("key-" + std::to_string(i)),
                    Ia5("d" + std::to_string(i))),
              0)
        << i;
  TiKeyIdList ids;
  TMasterKeyList keys;
  ASSERT_EQ(List(serial, ids, keys), 0);
  ASSERT_EQ(ids.size(), 100u);
  ASSERT_EQ(keys.size(), 100u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(ids[i]->Name, "ID " + std::to_string(i));
    EXPECT_EQ(ids[i]->Description, "d" + std::to_string(i));
    EXPECT_EQ(keys[i]->Bytes().view(), Key("key-" + std::to_string(i)));
  }
  foundation::TSecureBytes data;
  TIKeySerial from{};
  ASSERT_EQ(Read("ID 73", data, from), 0);
  EXPECT_EQ(data.view(), Key("key-73"));
}

TEST_F(IKeyIdDirs, ReadingFromTheSecondOfTwoDevicesAndFromNone) {
  const std::string first = sim.Create({"--slot", "1"});
  const std::string second = sim.Create({"--slot", "2", "--user-pin", "5555"});
  ASSERT_EQ(Write(first, "Other", "other key", Ia5("x")), 0);
  const AnsiString label = MakeTokenObjectLabel("Bob");
  uint32_t context = 0;
  int32_t status = 0;
  IKeyWriteIdDir(label, Bytes("bob key"), 7, Bytes(Ia5("b")), 3, Serial(second), context, status);
  ASSERT_EQ(status, kIKeyUserPinNeeded);
  VerifyUserPin("5555", context, status);
  IKeyWriteIdDir(label, Bytes("bob key"), 7, Bytes(Ia5("b")), 3, Serial(second), context, status);
  ASSERT_EQ(status, 0);

  // The walk passes the first device; the PIN is verified on the kept context and the
  // next pass finds the directory again from the root.
  foundation::TSecureBytes data;
  TIKeySerial from{};
  int32_t readCode = 0;
  context = 0;
  IKeyReadIdData(label, data, from, status, context, readCode);
  ASSERT_EQ(status, kIKeyUserPinNeeded);
  VerifyUserPin("5555", context, status);
  ASSERT_EQ(status, 0);
  IKeyReadIdData(label, data, from, status, context, readCode);
  ASSERT_EQ(status, 0) << "read code " << readCode;
  EXPECT_EQ(data.view(), "bob key");
  EXPECT_EQ(IKeySerialToText(from), second);
  EXPECT_EQ(context, 0u);

  // No inserted token holds it: every device walked, 6 with read code 264.
  EXPECT_EQ(Read("Nobody", data, from, &readCode), kIKeyNoDevice);
  EXPECT_EQ(readCode, kIKeyIdNotOnToken);
  EXPECT_TRUE(data.empty());
}

// Two tokens hold an ID of one name with different keys. A read for a browsed token
// asks that token alone: its key, or a failure when it lacks the ID or is not inserted,
// with no other device opened. Without a browsed token the walk takes the first.
TEST_F(IKeyIdDirs, AReadAsksTheBrowsedTokenAloneAndWalksWithoutOne) {
  const std::string first = sim.Create({"--slot", "1"});
  const std::string second = sim.Create({"--slot", "2"});
  const std::string without = sim.Create({"--slot", "3"});
  ASSERT_EQ(Write(first, "Twin", "first key", Ia5("t")), 0);
  ASSERT_EQ(Write(second, "Twin", "second key", Ia5("t")), 0);
  struct Case {
    std::string browsed;
    bool secondPulledOut;
    int32_t status, readCode;
    std::string key, from;
  };
  const Case cases[] = {
      {"", false, 0, 0, "first key", first},
      {second, false, 0, 0, "second key", second},
      {first, false, 0, 0, "first key", first},
      {without, false, kIKeyDirNotFound, kIKeyIdNotReadable, "", ""},
      {"0000-0000-0000-0001", false, kIKeyNoDevice, kIKeyIdNotOnToken, "", ""},
      {second, true, kIKeyNoDevice, kIKeyIdNotOnToken, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.browsed + (c.secondPulledOut ? " pulled out" : ""));
    if (c.secondPulledOut) sim.SimToken({"set", second, "--absent"});
    sim.ClearTrace();
    foundation::TSecureBytes data;
    TIKeySerial from{};
    int32_t readCode = 0;
    ASSERT_EQ(Read("Twin", data, from, &readCode, c.browsed.empty() ? TIKeySerial{} : Serial(c.browsed)),
              c.status);
    EXPECT_EQ(data.view(), c.key);
    if (c.status == 0) {
      EXPECT_EQ(IKeySerialToText(from), c.from);
    } else {
      EXPECT_EQ(readCode, c.readCode);
    }
    if (c.browsed.empty()) continue;
    for (const std::string& call : TraceCalls(sim.Trace())) {
      if (call.rfind("ikey_OpenDevice(", 0) == 0) {
        EXPECT_NE(call.find(", 3, "), std::string::npos) << "a device walk: " << call;
      }
    }
  }
  ExpectClosedAndReset(first);
}

// A process killed while the user PIN was verified leaves the token verified; the next
// read must not open the key file on that: it resets the state and asks for the PIN.
TEST_F(IKeyIdDirs, AReadDoesNotInheritAPinVerifiedByAnEarlierProcess) {
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "Bob", "bob key", Ia5("b")), 0);
  ikeytest::LeaveUserVerified(serial);
  ASSERT_NE(sim.Show(serial).find("security      user verified"), std::string::npos);
  const AnsiString label = MakeTokenObjectLabel("Bob");
  foundation::TSecureBytes data;
  TIKeySerial from{};
  uint32_t context = 0;
  int32_t status = -1, readCode = 0;
  IKeyReadIdData(label, data, from, status, context, readCode);
  EXPECT_EQ(status, kIKeyUserPinNeeded);
  EXPECT_TRUE(data.empty());
  ASSERT_NE(context, 0u);
  VerifyUserPin("1234", context, status);
  ASSERT_EQ(status, 0);
  IKeyReadIdData(label, data, from, status, context, readCode);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(data.view(), "bob key");
  ExpectClosedAndReset(serial);
}

// A write and a delete on a device that a killed process left verified stop for the
// user PIN before they change anything; once it is verified on the kept context they
// finish (that context is not reset again) and leave the device unverified.
TEST_F(IKeyIdDirs, WriteAndDeleteDoNotInheritAPinVerifiedByAnEarlierProcess) {
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "Bob", "bob key", Ia5("b")), 0);
  const std::string key = "carol key", description = Ia5("c");
  struct Case {
    const char* what;
    std::string name;
    bool onDevice;  // the ID is on the device afterwards
    std::function<void(const AnsiString&, uint32_t&, int32_t&)> run;
  };
  const Case cases[] = {
      {"write", "Carol", true,
       [&](const AnsiString& label, uint32_t& context, int32_t& status) {
         IKeyWriteIdDir(label, Bytes(key), static_cast<int>(key.size()), Bytes(description),
                        static_cast<int>(description.size()), Serial(serial), context, status);
       }},
      {"delete", "Bob", false,
       [&](const AnsiString& label, uint32_t& context, int32_t& status) {
         bool refused = false;
      IKeyDeleteIdDir(label, Serial(serial), AnyKey(), context, status, refused);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AnsiString label = MakeTokenObjectLabel(c.name);
    const auto onDevice = [&] { return sim.Show(serial).find("\"" + label + "\"") != std::string::npos; };
    ikeytest::LeaveUserVerified(serial);
    uint32_t context = 0;
    int32_t status = -1;
    c.run(label, context, status);
    EXPECT_EQ(status, kIKeyUserPinNeeded);
    ASSERT_NE(context, 0u);
    EXPECT_EQ(onDevice(), !c.onDevice) << "changed before the PIN was given";
    VerifyUserPin("1234", context, status);
    ASSERT_EQ(status, 0);
    c.run(label, context, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(context, 0u);
    EXPECT_EQ(onDevice(), c.onDevice);
    ExpectClosedAndReset(serial);
  }
}

TEST_F(IKeyIdDirs, ADeviceInUseStopsTheReadAndIsNotListed) {
  const std::string busy = sim.Create({"--slot", "1"});
  const std::string holder = sim.Create({"--slot", "2"});
  ASSERT_EQ(Write(holder, "Carol", "carol key", Ia5("c")), 0);
  sim.SimToken({"set", busy, "--in-use"});
  foundation::TSecureBytes data;
  TIKeySerial from{};
  int32_t readCode = 0;
  EXPECT_EQ(Read("Carol", data, from, &readCode), kIKeyDeviceInUse);
  EXPECT_EQ(readCode, kIKeyIdNotReadable);
  TiKeyIdList ids;
  TMasterKeyList keys;
  EXPECT_EQ(List(busy, ids, keys), kIKeyDeviceInUse);
  EXPECT_TRUE(ids.empty());
}

TEST_F(IKeyIdDirs, ReadFailuresReportTheFailingCallsCode) {
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "Dave", "dave key", Ia5("d")), 0);
  struct Case {
    const char* rule;
    int32_t code;
  };
  const Case cases[] = {
      {"fail ikey_ChangeDir 11", 11}, {"fail ikey_Read 8", 8},
      {"fail ikey_CloseFile 12", 12}, {"fail ikey_GetProperty 13", 13},
      {"fail ikey_GetFileInfo 3", 3}, {"fail ikey_CloseDevice 7", 7},
  };
  for (const Case& c : cases) {
    sim.SetFaults(c.rule);
    foundation::TSecureBytes data;
    TIKeySerial from{};
    int32_t readCode = 0;
    EXPECT_EQ(Read("Dave", data, from, &readCode), c.code) << c.rule;
    EXPECT_EQ(readCode, kIKeyIdNotReadable) << c.rule;
    EXPECT_TRUE(data.empty()) << c.rule;
    EXPECT_EQ(from, TIKeySerial{}) << c.rule;
    sim.SetFaults("");
    ExpectClosedAndReset(serial);
  }
}

TEST_F(IKeyIdDirs, SizesBeyondTheTokensMemoryAreNotBelieved) {
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "Erin", "erin key", Ia5("e")), 0);
  for (const char* size : {"32769", "4000000000"}) {
    sim.SetFaults(std::string("absurd-size ") + size);
    foundation::TSecureBytes data;
    TIKeySerial from{};
    int32_t readCode = 0;
    EXPECT_EQ(Read("Erin", data, from, &readCode), kIKeyIdNotReadable) << size;
    EXPECT_EQ(readCode, kIKeyIdNotReadable);
    // The listing ends with 8: a description of no believable size is not passed over
    // as if the directory were no ID.
    TiKeyIdList ids;
    TMasterKeyList keys;
    EXPECT_EQ(List(serial, ids, keys), kIKeyBadResponse) << size;
    EXPECT_TRUE(ids.empty());
    for (const auto& call : TraceCalls(sim.Trace()))
      if (call.rfind("ikey_Read(", 0) == 0) ADD_FAILURE() << "read with an absurd size: " << call;
    sim.ClearTrace();
  }
  sim.SetFaults("absurd-size 0");
  foundation::TSecureBytes data;
  TIKeySerial from{};
  EXPECT_EQ(Read("Erin", data, from), kIKeyIdNotReadable);
}

// A module that says its token holds 4 GiB does not make a 4 GiB file believable: no
// ID file is larger than 64 KiB, and nothing is read (or allocated) for a larger one.
TEST_F(IKeyIdDirs, SizesBeyondTheLargestIdFileAreNotBelievedWhateverTheMemory) {
  const std::string serial = sim.Create({"--memory", "4294967295"});
  ASSERT_EQ(Write(serial, "Erin", "erin key", Ia5("e")), 0);
  sim.ClearTrace();
  sim.SetFaults("absurd-size 65537");
  foundation::TSecureBytes data;
  TIKeySerial from{};
  int32_t readCode = 0;
  EXPECT_EQ(Read("Erin", data, from, &readCode), kIKeyIdNotReadable);
  EXPECT_EQ(readCode, kIKeyIdNotReadable);
  TiKeyIdList ids;
  TMasterKeyList keys;
  EXPECT_EQ(List(serial, ids, keys), kIKeyBadResponse);
  EXPECT_TRUE(ids.empty());
  for (const auto& call : TraceCalls(sim.Trace()))
    if (call.rfind("ikey_Read(", 0) == 0) ADD_FAILURE() << "read with an absurd size: " << call;
  // The largest ID file is still read.
  sim.SetFaults("absurd-size 65536");
  sim.ClearTrace();
  Read("Erin", data, from);
  bool asked = false;
  for (const auto& call : TraceCalls(sim.Trace())) asked = asked || call.rfind("ikey_Read(", 0) == 0;
  EXPECT_TRUE(asked);
}

TEST_F(IKeyIdDirs, DirectoryNamesAreReadAsAtMost32Bytes) {
  const std::string serial = sim.Create({"--name", "Desk"});
  const std::string fits = "Twenty-four characters!!";  // label of exactly 32 bytes
  ASSERT_EQ(MakeTokenObjectLabel(fits).size(), 32u);
  ASSERT_EQ(Write(serial, fits, Key("key 1"), Ia5("fits")), 0);
  ASSERT_EQ(Write(serial, "Short", Key("key 2"), Ia5("short")), 0);
  sim.ClearTrace();
  TiKeyIdList ids;
  TMasterKeyList keys;
  ASSERT_EQ(List(serial, ids, keys), 0);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0]->Name, fits);
  // The directory name is asked as 33 bytes, the token name as 32.
  int asked = 0;
  for (const auto& call : TraceCalls(sim.Trace())) {
    if (call.rfind("ikey_GetProperty(", 0) != 0) continue;
    if (call.find(", 4, ") != std::string::npos) {
      ++asked;
      EXPECT_NE(call.find(", 4, 0x0, 33)"), std::string::npos) << call;
    }
    if (call.find(", 11, ") != std::string::npos) {
      EXPECT_NE(call.find(", 11, 0x0, 32)"), std::string::npos) << call;
    }
  }
  EXPECT_EQ(asked, 2);

  // The token fills every byte asked for and ends none of them with a zero: a token
  // name may fill its 32 bytes, but 33 bytes are no directory name, and the listing
  // ends with 8 rather than pass the directories over (or take 32 bytes of them).
  sim.SetFaults("unterminated-names");
  ids.clear();
  keys.clear();
  EXPECT_EQ(List(serial, ids, keys), kIKeyBadResponse);
  EXPECT_TRUE(ids.empty());
  AnsiString name;
  EXPECT_EQ(IKeyListIds(Serial(serial), name, nullptr, nullptr, ""), 0);
  EXPECT_EQ(name, "Desk" + std::string(28, 'X'));
  ExpectClosedAndReset(serial);
}

TEST_F(IKeyIdDirs, DirectoriesThatAreNotReadableIdsArePassedOver) {
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "First", Key("key 1"), Ia5("one")), 0);
  sim.SimToken({"mkdir", serial, "-"});                               // no name
  sim.SimToken({"mkdir", serial, MakeTokenObjectLabel("Empty")});     // no files
  sim.SimToken({"mkdir", serial, "zqh" + MakeTokenObjectLabel("x").substr(3)});  // lower-case prefix
  ASSERT_EQ(Write(serial, "Not DER", Key("key 3"), "plain text"), 0);        // description not DER
  const std::string blank = MakeTokenObjectLabel("Blank");                   // an empty description
  sim.Mkdir(serial, blank, 128);
  sim.Put(serial, blank, 0, "");
  sim.Put(serial, blank, 1, Key("key 6"), {"--access", "1"});
  const std::string lower = MakeTokenObjectLabel("Lower");
  std::string lowered = lower;
  std::transform(lowered.begin() + 3, lowered.begin() + 7, lowered.begin() + 3, ::tolower);
  const std::string key4 = Key("key 4");
  ASSERT_EQ(WithPins([&](uint32_t& context, int32_t& status) {
              IKeyWriteIdDir(lowered, Bytes(key4), static_cast<int>(key4.size()),
                             Bytes(Ia5("lower")), 7, Serial(serial), context, status);
            }),
            0);
  ASSERT_EQ(Write(serial, "Last", Key("key 5"), Ia5("five")), 0);

  TiKeyIdList ids;
  TMasterKeyList keys;
  ASSERT_EQ(List(serial, ids, keys), 0);
  std::vector<std::string> names;
  for (const auto& id : ids) names.push_back(id->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"First", "Lower", "Last"}));
  EXPECT_EQ(keys.size(), 3u);

}

// A failure that is not "no name" ends the listing with its code instead of showing
// the token as read with IDs missing: the name property failing with anything but 24,
// the description file that cannot be closed (after a read or after a failed one).
TEST_F(IKeyIdDirs, ListingFailuresOtherThanNoNameReportTheirCode) {
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "First", Key("key 1"), Ia5("one")), 0);
  ASSERT_EQ(Write(serial, "Second", Key("key 2"), Ia5("two")), 0);
  struct Case {
    const char* rules;
    int32_t code;
  };
  const Case cases[] = {
      // Property reads: 11 the token name, 1 the memory size, then 4 per directory.
      {"fail ikey_GetProperty 13 4", 13},
      {"fail ikey_GetProperty 8 3", 8},
      {"fail ikey_CloseFile 11 1", 11},
      {"fail ikey_CloseFile 12 3", 12},
      // A failing read ends the listing with its own code, also when the close fails.
      {"fail ikey_Read 8 1\nfail ikey_CloseFile 18 1", 8},
  };
  for (const Case& c : cases) {
    sim.SetFaults(c.rules);
    TiKeyIdList ids;
    TMasterKeyList keys;
    EXPECT_EQ(List(serial, ids, keys), c.code) << c.rules;
    sim.SetFaults("");
    ExpectClosedAndReset(serial);
  }
  // 24 (no name) passes the directory over; the walk goes on.
  sim.SetFaults("fail ikey_GetProperty 24 3");
  TiKeyIdList ids;
  TMasterKeyList keys;
  ASSERT_EQ(List(serial, ids, keys), 0);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0]->Name, "Second");
}

TEST_F(IKeyIdDirs, AnIdWithoutAReadableKeyIsListedWithoutAKey) {
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "Frank", "frank key", Ia5("f")), 0);
  TiKeyIdList ids;
  TMasterKeyList keys;
  // The key file's open fails: the ID stays listed, with an empty key entry in its
  // place, so that the lists stay parallel.
  sim.SetFaults("fail ikey_OpenFile 4 2");
  ASSERT_EQ(List(serial, ids, keys), 0);
  ASSERT_EQ(ids.size(), 1u);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]->Size(), 0u);
  // An empty directory: the token name and empty lists.
  const std::string empty = sim.Create({"--name", "Nothing"});
  ids.clear();
  AnsiString name;
  EXPECT_EQ(List(empty, ids, keys, &name), 0);
  EXPECT_EQ(name, "Nothing");
  EXPECT_TRUE(ids.empty());
}

// The example Ed25519 private key of RFC 8410 as PKCS#8: a whole DER tree, and a key
// of a kind this program does not use.
const std::string kEd25519Pkcs8 = testsupport::FromHex(
    "302e020100300506032b657004220420d4ee72dbf913584ad5b6d8f1f769f8ad3afe7c28cbf1d4fbe097a88f44755842");

// What a write cut short leaves behind (an empty directory, one with its description
// and no key file, or a key file with bytes missing: of size 0, fewer bytes than its
// size, zeros, a key cut short) is not listed, and writing the ID again replaces it,
// with the PINs that reading the key file and creating and deleting in the root need.
// A key file written whole is an ID whatever it holds (a key of another kind, a key
// followed by more bytes, a key of indefinite length, a nest too deep to judge): listed
// with its bytes and never replaced, as a complete ID of ours is not.
TEST_F(IKeyIdDirs, HalfWrittenIdsAreNotListedAndAWriteReplacesThem) {
  const std::string serial = sim.Create({"--create-access", "1", "--delete-access", "2"});
  const std::string whole = Key("whole key");
  ASSERT_EQ(Write(serial, "Whole", whole, Ia5("w")), 0);
  struct Case {
    std::string name;
    std::optional<std::string> keyFile;  // the key file's bytes; none without one
    std::vector<std::string> options;    // simtoken put's options for it
    bool writtenWhole;                   // listed, and never replaced
  };
  const Case cases[] = {
      {"Empty", std::nullopt, {}, false},
      {"Keyless", std::nullopt, {}, false},
      {"Nothing", "", {}, false},
      {"Unwritten", "", {"--size", std::to_string(whole.size())}, false},
      {"Short", whole, {"--size", std::to_string(whole.size() + 4)}, false},
      {"Zeros", std::string(whole.size(), '\0'), {}, false},
      {"Cut", whole.substr(0, whole.size() - 3), {}, false},
      {"Ed25519", kEd25519Pkcs8, {}, true},
      {"Trailing", whole + std::string(4, '\0'), {}, true},
      {"Ber", storefile::IndefiniteSeq(whole.substr(2)), {}, true},
      {"BerCut", storefile::IndefiniteSeq(whole.substr(2)).substr(0, whole.size() + 1), {}, false},
      {"Deep", storefile::DeepIndefiniteSeqs(40), {}, true},
  };
  std::vector<std::string> expected = {"Whole=" + whole};
  for (const Case& c : cases) {
    const std::string label = MakeTokenObjectLabel(c.name);
    sim.Mkdir(serial, label, 192);
    if (c.name == "Empty") continue;
    sim.Put(serial, label, 0, Ia5(c.name));
    if (c.keyFile) {
      std::vector<std::string> options = c.options;
      options.insert(options.end(), {"--access", "1"});
      sim.Put(serial, label, 1, *c.keyFile, options);
    }
    if (c.writtenWhole) expected.push_back(c.name + "=" + *c.keyFile);
  }
  const auto listed = [&] {
    TiKeyIdList ids;
    TMasterKeyList keys;
    EXPECT_EQ(List(serial, ids, keys), 0);
    std::vector<std::string> entries;
    for (size_t i = 0; i < ids.size(); ++i)
      entries.push_back(ids[i]->Name + "=" + std::string(keys.at(i)->Bytes().view()));
    std::sort(entries.begin(), entries.end());
    return entries;
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed(), expected);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = Key(c.name + " key");
    if (c.writtenWhole) {
      EXPECT_EQ(Write(serial, c.name, key, Ia5(c.name)), kIKeyExists);
      continue;
    }
    EXPECT_EQ(Write(serial, c.name, key, Ia5(c.name)), 0);
    foundation::TSecureBytes data;
    TIKeySerial from{};
    ASSERT_EQ(Read(c.name, data, from), 0);
    EXPECT_EQ(data.view(), key);
    expected.push_back(c.name + "=" + key);
  }
  EXPECT_EQ(Write(serial, "Keyless", Key("other key"), Ia5("x")), kIKeyExists);
  EXPECT_EQ(Write(serial, "Whole", Key("other key"), Ia5("x")), kIKeyExists);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed(), expected);
  ExpectClosedAndReset(serial);
}

// Delete ID reads the key file again and removes the directory only when the caller's
// check accepts the bytes it holds now; a key file that cannot be read is never
// removed (the failing call's code), and neither is one the check refuses (status 0,
// refused).
TEST_F(IKeyIdDirs, DeleteRemovesOnlyADirectoryWhoseKeyTheCheckAccepts) {
  const std::string serial = sim.Create({"--delete-access", "0"});
  const std::string key = Key("dora key");
  ASSERT_EQ(Write(serial, "Dora", key, Ia5("d")), 0);
  const AnsiString label = MakeTokenObjectLabel("Dora");
  const auto onDevice = [&] { return sim.Show(serial).find("\"" + label + "\"") != std::string::npos; };
  std::vector<std::string> seen;
  const TKeyCheck doraKey = [&](const foundation::TSecureBytes& data) {
    seen.emplace_back(data.view());
    return data.view() == key;
  };
  const auto remove = [&](const TKeyCheck& check, bool& refused) {
    return WithPins([&](uint32_t& context, int32_t& status) {
      IKeyDeleteIdDir(label, Serial(serial), check, context, status, refused);
    });
  };
  bool refused = false;
  sim.SetFaults("fail ikey_Read 12");
  EXPECT_EQ(remove(doraKey, refused), 12);
  EXPECT_FALSE(refused);
  sim.SetFaults("");
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(remove([](const foundation::TSecureBytes&) { return false; }, refused), 0);
  EXPECT_TRUE(refused);
  EXPECT_EQ(remove(nullptr, refused), 0);
  EXPECT_TRUE(refused);
  ASSERT_TRUE(onDevice());
  EXPECT_EQ(remove(doraKey, refused), 0);
  EXPECT_FALSE(refused);
  EXPECT_EQ(seen, std::vector<std::string>{key});
  EXPECT_FALSE(onDevice());
  ExpectClosedAndReset(serial);
}

// A file larger than the listing and the read take is refused before the token is
// opened: 19, nothing made.
TEST_F(IKeyIdDirs, AWriteRefusesFilesAboveTheLargestIdFile) {
  const std::string serial = sim.Create({"--memory", "200000"});
  const std::string big(kMaxIKeyIdFileSize + 1, 'b');
  sim.ClearTrace();
  EXPECT_EQ(Write(serial, "Big", big, Ia5("b")), kIKeyDataTooLong);
  EXPECT_EQ(Write(serial, "Big", "key", Ia5(std::string(200, 'd')) + big), kIKeyDataTooLong);
  EXPECT_EQ(sim.Trace(), "");
}

TEST_F(IKeyIdDirs, AnEndlessDirectoryIsCutOff) {
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "Gina", Key("gina key"), Ia5("g")), 0);
  sim.SetFaults("endless-directory");
  TiKeyIdList ids;
  TMasterKeyList keys;
  EXPECT_EQ(List(serial, ids, keys), kIKeyAborted);
  EXPECT_EQ(ids.size(), 1u);  // what was found stays listed
  ExpectClosedAndReset(serial);
}

TEST_F(IKeyIdDirs, AShortWriteFailsAndLeavesNoDirectoryBehind) {
  const std::string serial = sim.Create();
  const std::string label = MakeTokenObjectLabel("Hank");
  const uint32_t freeBefore = [&] {
    TIkeyInfoList list;
    int32_t status = 0;
    IKeyListDevices(list, status);
    return list.at(0)->FreeMemory();
  }();
  sim.SetFaults("short-write");
  const std::string hankKey = Key("hank key");
  EXPECT_EQ(Write(serial, "Hank", hankKey, Ia5("h")), kIKeyAborted);
  EXPECT_EQ(sim.Show(serial).find(label), std::string::npos);
  ExpectClosedAndReset(serial);
  // Any failure after the directory was made removes it: here the key file's creation.
  sim.SetFaults("fail ikey_CreateFile 16 2");
  EXPECT_EQ(Write(serial, "Hank", hankKey, Ia5("h")), 16);
  EXPECT_EQ(sim.Show(serial).find(label), std::string::npos);
  sim.SetFaults("");
  EXPECT_EQ(Write(serial, "Hank", hankKey, Ia5("h")), 0);  // not 15: nothing was left
  // An existing ID is not removed by a failed second write of the same name.
  EXPECT_EQ(Write(serial, "Hank", Key("other key"), Ia5("h")), 15);
  TiKeyIdList ids;
  TMasterKeyList keys;
  ASSERT_EQ(List(serial, ids, keys), 0);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]->Bytes().view(), hankKey);
  TIkeyInfoList list;
  int32_t status = 0;
  IKeyListDevices(list, status);
  const std::string description = Ia5("h");
  EXPECT_EQ(list.at(0)->FreeMemory(),
            freeBefore - (description.size() + hankKey.size() + 8));
}

TEST_F(IKeyIdDirs, AFailingCleanupAfterADeleteEndsTheContext) {
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "Ivy", "ivy key", Ia5("i")), 0);
  sim.SetFaults("fail ikey_Cleanup 12");
  EXPECT_EQ(Delete(serial, "Ivy"), 12);
  ExpectClosedAndReset(serial);
}

TEST_F(IKeyIdDirs, KeyBytesAreWipedBeforeTheyAreFreed) {
  struct Observer final : foundation::ISecureBlockObserver {
    void Released(const uint8_t* block, size_t size) override {
      ++blocks;
      if (std::any_of(block, block + size, [](uint8_t b) { return b != 0; })) ++dirty;
    }
    int blocks = 0, dirty = 0;
  } observer;
  const std::string serial = sim.Create();
  ASSERT_EQ(Write(serial, "Jack", Key("jack's secret key"), Ia5("j")), 0);
  foundation::ScopedSecureBlockObserver scope(observer);
  {
    TiKeyIdList ids;
    TMasterKeyList keys;
    ASSERT_EQ(List(serial, ids, keys), 0);
    ASSERT_EQ(keys.size(), 1u);
  }
  // A read that fails after the key was read wipes it too.
  sim.SetFaults("fail ikey_CloseFile 5");
  foundation::TSecureBytes data;
  TIKeySerial from{};
  EXPECT_EQ(Read("Jack", data, from), 5);
  EXPECT_GE(observer.blocks, 2);
  EXPECT_EQ(observer.dirty, 0);
}

// ---- The back-end ----------------------------------------------------------------------

class IKeyBackend : public IKeyIdDirs {
 protected:
  void SetUp() override {
    IKeyIdDirs::SetUp();
    ASSERT_TRUE(CreateTokenAPI(kTokenTypeIKey1000));
    api = dynamic_cast<TiKey1000TokenAPI*>(CurrentTokenAPI());
    ASSERT_NE(api, nullptr);
    ops = IdOperationsOf(api);
    ASSERT_NE(ops, nullptr);
  }
  void TearDown() override { CreateTokenAPI(kTokenTypeNone); }

  struct Listing {
    bool result = false;
    std::string name, error;
    bool ready = false, x = false, y = false, z = false;
    TiKeyIdList ids;
    TMasterKeyList keys;
  };
  Listing Enumerate(const std::string& serial) {
    Listing l;
    WideString name, error;
    l.result = ops->EnumerateIds(nullptr, nullptr, 0, serial, name, error, l.ready, l.x, l.y, l.z,
                                 l.ids, l.keys);
    l.name = Narrow(name);
    l.error = Narrow(error);
    return l;
  }
  bool WriteId(const std::string& serial, const std::string& name, const std::string& key) {
    const std::string description = Ia5(name);
    return ops->WriteId(nullptr, name, serial, Bytes(key), static_cast<int>(key.size()),
                        Bytes(description), static_cast<int>(description.size()));
  }

  TiKey1000TokenAPI* api = nullptr;
  TIdOperations* ops = nullptr;
};

TEST_F(IKeyBackend, TheFactoryMakesItAndItsConstants) {
  EXPECT_EQ(api->GetTokenType(), 3);
  EXPECT_EQ(api->GetLibraryName(), "IKEYAPI.dll");
  EXPECT_EQ(api->GetDisplayName(), "Rainbow iKey1000");
  EXPECT_TRUE(api->GetFlagA());
  EXPECT_EQ(api->ErrorDomain(), kErrorDomainIKey);
  EXPECT_TRUE(api->InitLibrary());
  EXPECT_TRUE(api->IsDriverPresent());
  WideString text;
  api->ErrorText(21, text);
  EXPECT_EQ(Narrow(text), "Token has already been opened by another application.");
  AnsiString serial = "x";
  api->GetSerialNumber(serial);
  EXPECT_EQ(serial, "");  // nothing chosen yet
}

TEST_F(IKeyBackend, WriteListReadDeleteWithThePinPrompts) {
  const std::string serial = sim.Create({"--name", "Desk", "--user-pin", "2468"});
  pswtest::ScriptedPrompts prompts;
  prompts.answers = {"1111", "2468"};  // a wrong PIN first: asked again
  testsupport::ScriptedMessageBoxes boxes;
  const std::string kateKey = Key("kate key");
  EXPECT_TRUE(WriteId(serial, "Kate", kateKey));
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_EQ(boxes.OnlyText().toStdString(), "Invalid PIN specified");
  ASSERT_EQ(prompts.entered.size(), 2u);
  EXPECT_EQ(Narrow(prompts.entered[0].caption), "Copy ID to Token");
  EXPECT_EQ(prompts.entered[0].helpContext, kIKeyWriteIdHelp);

  prompts.answers = {"2468"};
  Listing l = Enumerate(serial);
  EXPECT_TRUE(l.result);
  EXPECT_TRUE(l.ready);
  EXPECT_EQ(l.name, "Desk");
  EXPECT_EQ(l.error, "");
  EXPECT_TRUE(l.y && l.z && !l.x);
  ASSERT_EQ(l.ids.size(), 1u);
  EXPECT_EQ(l.ids[0]->Name, "Kate");
  EXPECT_EQ(Narrow(prompts.entered.back().caption), "Vesperon Startup");

  prompts.answers = {"2468"};
  foundation::TSecureBytes data;
  AnsiString from;
  ASSERT_TRUE(api->ReadId(nullptr, "Kate", data, from));
  EXPECT_EQ(data.view(), kateKey);
  EXPECT_EQ(from, serial);
  EXPECT_EQ(prompts.entered.back().helpContext, kIKeyReadIdHelp);

  prompts.answers = {"2468"};
  EXPECT_TRUE(ops->DeleteId(nullptr, TiKeyId{"Kate", 0, {}, {}}, serial, [](const foundation::TSecureBytes&) { return true; }));
  EXPECT_EQ(Narrow(prompts.entered.back().caption), "Delete ID from Token");
  EXPECT_EQ(sim.Show(serial).find(MakeTokenObjectLabel("Kate")), std::string::npos);
  EXPECT_EQ(api->LastErrorCode(), kIKeyUserPinNeeded);  // never reset to 0
}

TEST_F(IKeyBackend, WriteIdAnswersTheTruth) {
  const std::string serial = sim.Create();
  pswtest::ScriptedPrompts prompts;
  // Cancel at the PIN prompt: false, nothing shown.
  prompts.answers = {std::nullopt};
  EXPECT_FALSE(WriteId(serial, "Liam", "k"));
  // A failed write: false, its text shown once, kept as the last error.
  sim.SetFaults("short-write");
  prompts.answers = {"1234"};
  {
    testsupport::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(WriteId(serial, "Liam", "k"));
    EXPECT_EQ(boxes.OnlyText().toStdString(), "The operation aborted before completion.");
  }
  EXPECT_EQ(api->LastErrorCode(), kIKeyAborted);
  sim.SetFaults("");
  prompts.answers = {"1234"};
  EXPECT_TRUE(WriteId(serial, "Liam", "k"));
  // A serial text that does not parse: 6, no prompt, no box.
  EXPECT_FALSE(WriteId("0123-4567-89AB-CDE", "Liam", "k"));
  EXPECT_EQ(api->LastErrorCode(), kIKeyNoDevice);
}

// ResetSecurityState resets the token of the last successful ReadId and tells whether
// it did; a failure's code is kept as the last error.
TEST_F(IKeyBackend, ResetSecurityStateReportsItsOutcome) {
  const std::string serial = sim.Create();
  EXPECT_FALSE(api->ResetSecurityState());  // no ReadId yet: no token to reset
  EXPECT_EQ(api->LastErrorCode(), kIKeyNoDevice);

  ASSERT_EQ(Write(serial, "Nina", Key("nina key"), Ia5("n")), 0);
  pswtest::ScriptedPrompts prompts;
  prompts.answers = {"1234"};
  foundation::TSecureBytes data;
  AnsiString from;
  ASSERT_TRUE(api->ReadId(nullptr, "Nina", data, from));
  ikeytest::LeaveUserVerified(serial);
  EXPECT_TRUE(api->ResetSecurityState());
  ExpectClosedAndReset(serial);

  ikeytest::LeaveUserVerified(serial);
  sim.SetFaults("fail ikey_ResetSecurityState 12");
  EXPECT_FALSE(api->ResetSecurityState());
  EXPECT_EQ(api->LastErrorCode(), 12);
  sim.SetFaults("");
}

TEST_F(IKeyBackend, ReadIdOffersRetryWithTheTextOfBothCodes) {
  const std::string serial = sim.Create();
  pswtest::ScriptedPrompts prompts;
  testsupport::ScriptedMessageBoxes boxes({foundation::IDRETRY, foundation::IDCANCEL});
  foundation::TSecureBytes data;
  AnsiString from = "untouched";
  EXPECT_FALSE(api->ReadId(nullptr, "Nobody", data, from));
  ASSERT_EQ(boxes.Count(), 2u);  // Retry searched again
  const auto shown = boxes.Shown();
  EXPECT_EQ(Narrow(shown[0].text),
            "The token could not be found.\r\n\r\nPlease insert a token containing Vesperon ID "
            "for \"Nobody\".");
  EXPECT_EQ(Narrow(shown[0].caption), "Orvisto Kelvane");
  EXPECT_EQ(shown[0].helpContext, kIKeyReadIdHelp);
  EXPECT_EQ(shown[0].style & (foundation::MB_TYPEMASK | foundation::MB_ICONMASK | foundation::MB_HELP),
            0x4015u);
  EXPECT_EQ(from, "");
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(api->LastErrorCode(), kIKeyNoDevice);
  (void)serial;
}

// A key file shorter than its size on the token named (a write cut short): one box that
// says the ID is not whole there, with its name and the token's serial number (the
// token has no name of its own), and no Retry.
TEST_F(IKeyBackend, ReadIdShowsAnUnreadableIdOnceWithItsName) {
  const std::string serial = sim.Create();
  const std::string label = MakeTokenObjectLabel("Kim");
  sim.Mkdir(serial, label, 64);
  sim.Put(serial, label, 0, Ia5("Kim"));
  sim.Put(serial, label, 1, "kim", {"--size", "10", "--access", "1"});
  pswtest::ScriptedPrompts prompts;
  prompts.answers = {"1234"};
  testsupport::ScriptedMessageBoxes boxes({foundation::IDCANCEL});
  foundation::TSecureBytes data;
  AnsiString from = serial;
  EXPECT_FALSE(api->ReadId(nullptr, "Kim", data, from));
  EXPECT_EQ(boxes.OnlyText().toStdString(),
            "The ID \"Kim\" is no longer on the token with the serial number " + serial +
                ", or it is not whole there: it was deleted or cut short since the token was read.");
  EXPECT_EQ(boxes.Shown()[0].style & foundation::MB_TYPEMASK, foundation::MB_OK);
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(from, "");
}

// Nothing is written that could not be read back: files above the largest ID file are
// refused with a box before the token is touched; the largest one is written and read.
TEST_F(IKeyBackend, WriteIdRefusesFilesItCouldNotReadBack) {
  const std::string serial = sim.Create({"--memory", "200000"});
  const std::string big(kMaxIKeyIdFileSize + 1, 'k');
  struct Case {
    std::string key, description;
  };
  const Case refused[] = {{big, Ia5("d")}, {"key", big}};
  for (const Case& c : refused) {
    sim.ClearTrace();
    testsupport::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(ops->WriteId(nullptr, "Huge", serial, Bytes(c.key), static_cast<int>(c.key.size()),
                              Bytes(c.description), static_cast<int>(c.description.size())));
    EXPECT_EQ(boxes.OnlyText().toStdString(),
              "The ID \"Huge\" was not copied to the token: its key data or description is larger "
              "than the 65536 bytes an iKey token can give back.");
    EXPECT_EQ(sim.Trace(), "");
    EXPECT_EQ(api->LastErrorCode(), kIKeyDataTooLong);
  }
  const std::string largest(kMaxIKeyIdFileSize, 'x');
  pswtest::ScriptedPrompts prompts;
  prompts.answers = {"1234", "1234"};
  ASSERT_TRUE(WriteId(serial, "Huge", largest));
  foundation::TSecureBytes data;
  AnsiString from;
  ASSERT_TRUE(api->ReadId(nullptr, "Huge", data, from));
  EXPECT_EQ(data.view(), largest);
}

TEST_F(IKeyBackend, EnumerateIdsTokenNamesByCode) {
  const std::string unnamed = sim.Create({"--slot", "1"});
  const std::string busy = sim.Create({"--slot", "2", "--in-use"});
  pswtest::ScriptedPrompts prompts;

  // A serial of 15 digits: false, 6, no prompt.
  Listing l = Enumerate("0123-4567-89AB-CDE");
  EXPECT_FALSE(l.result);
  EXPECT_EQ(api->LastErrorCode(), kIKeyNoDevice);
  EXPECT_TRUE(prompts.entered.empty());

  prompts.answers = {"1234"};
  l = Enumerate(unnamed);
  EXPECT_TRUE(l.result && l.ready);
  EXPECT_EQ(l.name, "<Unnamed>");

  prompts.answers = {"1234"};
  l = Enumerate(busy);
  EXPECT_TRUE(l.result);
  EXPECT_FALSE(l.ready);
  EXPECT_EQ(l.name, "<Token in use>");
  EXPECT_EQ(l.error, "Token has already been opened by another application.");

  prompts.answers = {"1234"};
  l = Enumerate("0000-0000-0000-0001");
  EXPECT_EQ(l.name, "<Token not found>");

  // The PIN prompt cancelled: nothing listed and no box; the name read without a PIN,
  // the token not ready because the PIN is required.
  prompts.answers = {std::nullopt};
  {
    testsupport::ScriptedMessageBoxes boxes;
    l = Enumerate(unnamed);
    EXPECT_EQ(boxes.Count(), 0u);
  }
  EXPECT_TRUE(l.result);
  EXPECT_FALSE(l.ready || l.x || l.y || l.z);
  EXPECT_EQ(l.name, "<Unnamed>");
  EXPECT_EQ(l.error, "PIN required");
  EXPECT_TRUE(l.ids.empty());
  EXPECT_EQ(api->LastErrorCode(), kIKeyUserPinNeeded);
}

TEST_F(IKeyBackend, SelectTokenChoosesTheRowAndCancelLeavesNone) {
  const std::string serial = sim.Create({"--name", "Pick me"});
  testsupport::WhenModalAppears([](QWidget* dialog) {
    ASSERT_TRUE(QTest::qWaitFor([&] {
      auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("bCancel"));
      return cancel && cancel->isEnabled();
    }));
    auto* list = dialog->findChild<QTreeWidget*>(QStringLiteral("ListView"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    list->setCurrentItem(list->topLevelItem(0));
    QTest::qWait(20);
    testsupport::ClickButton(dialog, "bOK");
  });
  ASSERT_TRUE(api->SelectToken(nullptr, u"", u""));
  AnsiString chosen;
  api->GetSerialNumber(chosen);
  EXPECT_EQ(chosen, serial);
  WideString label;
  pswtest::ScriptedPrompts prompts;
  prompts.answers = {"1234"};
  api->GetTokenLabel(chosen, label);
  EXPECT_EQ(Narrow(label), "Pick me");

  testsupport::WhenModalAppears([](QWidget* dialog) {
    ASSERT_TRUE(QTest::qWaitFor([&] {
      auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("bCancel"));
      return cancel && cancel->isEnabled();
    }));
    testsupport::ClickButton(dialog, "bCancel");
  });
  EXPECT_FALSE(api->SelectToken(nullptr, u"", u""));
  api->GetSerialNumber(chosen);
  EXPECT_EQ(chosen, "");
}

}  // namespace
