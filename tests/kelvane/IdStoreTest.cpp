#include "kelvane/IdStore.h"

#include "foundation/Messages.h"
#include "foundation/RandMD5.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/QtText.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "kelvane/Config.h"
#include "tests/pki/Pkcs12TestSupport.h"
#include "tests/support/StoreFileBuilder.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <optional>
#include <thread>

namespace {

using namespace storefile;
using kelvane::TConfig;
using kelvane::TIdStore;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

using pswtest::ScriptedPrompts;

// A generator whose system state is fixed, so that its output is known.
class TFixedRand final : public foundation::TRandEayMD5 {
 protected:
  bool GetSystemState(std::span<uint8_t, kSystemStateSize> record) override {
    std::fill(record.begin(), record.end(), uint8_t{0x5A});
    return true;
  }
};

// An encryption ID as Kelvane makes it (description as PrintableString).
std::unique_ptr<pki::T12PkeyBag> IdBag(const std::string& key, const std::string& name,
                                       const std::string& description) {
  return pkcs12test::MakeIdBag(ciphertest::Bytes(key.begin(), key.end()), description, 19, name);
}

const std::string kKey1 = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";
const std::string kKey2 = "\xFE\xDC\xBA\x98\x76\x54\x32\x10";

class IdStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    foundation::SetDefaultMessages();
    ASSERT_TRUE(config_.PrepareDataFolder());
    ASSERT_TRUE(config_.InitRandomGenerator());
    store_ = config_.IdStoreFileName();
  }

  // A store of two IDs made by OpenSSL under the password "P\xE4ss" (ANSI 1252).
  std::string TwoIdStore(const std::string& salt = std::string(20, '\x11')) {
    const std::string safeContents =
        Seq(KeyBag(kKey1, "ann_lee", "Sales office") + KeyBag(kKey2, "bob", "R&D", 0x16));
    return StoreFile(EncryptedData(AuthenticatedSafe(safeContents), u"P\u00E4ss", salt));
  }

  static std::string Name(const pki::T12PkeyBag& bag) {
    AnsiString text;
    int32_t tag = 0;
    pki::GetBagCommonName(bag, text, tag);
    return text;
  }

  TempDir tmp_;
  ScopedEnv appData_{"APPDATA", tmp_.path().c_str()};
  TConfig config_;
  std::string store_;
};

TEST_F(IdStoreTest, LoadsAStoreMadeByOpenSsl) {
  WriteFile(store_, TwoIdStore());
  ScriptedPrompts prompts;
  prompts.answers.push_back("P\xE4ss");
  TIdStore store(config_);
  ASSERT_TRUE(store.LoadIdStore());
  ASSERT_EQ(prompts.entered.size(), 1u);
  EXPECT_EQ(prompts.entered[0].caption, u"Orvisto Kelvane");
  EXPECT_EQ(prompts.entered[0].title, foundation::MsgText(55));
  EXPECT_EQ(prompts.entered[0].helpContext, 1001);
  EXPECT_EQ(prompts.entered[0].owner, nullptr);
  EXPECT_TRUE(store.MasterPassword().Text() == u"P\u00E4ss");

  const auto& ids = store.IdStoreList();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(Name(*ids[0]), "ann_lee");
  EXPECT_EQ(Name(*ids[1]), "bob");
  AnsiString description;
  int32_t tag = 0;
  ASSERT_TRUE(pki::GetBagFriendlyName(*ids[1], description, tag));
  EXPECT_EQ(description, "R&D");
  EXPECT_EQ(tag, 22);
  EXPECT_EQ(ids[0]->KeyInfo->PrivateKey.view(), kKey1);
}

TEST_F(IdStoreTest, NewStoreIsCreatedUnderAChosenPasswordAndWrittenInTheLayout) {
  ScriptedPrompts prompts;
  prompts.answers.push_back("Secret 1");
  config_.SetRandomGenerator(std::make_unique<TFixedRand>());
  TIdStore store(config_);
  ASSERT_TRUE(store.LoadIdStore());
  ASSERT_EQ(prompts.chosen.size(), 1u);
  const auto& p = prompts.chosen[0];
  EXPECT_EQ(p.caption, u"Orvisto Kelvane");
  EXPECT_EQ(p.label1, foundation::MsgText(58));
  EXPECT_EQ(p.label2, foundation::MsgText(59));
  EXPECT_EQ(p.title, foundation::MsgText(60));
  EXPECT_EQ(p.maxLength, 100);
  EXPECT_EQ(p.helpContext, 1003);
  EXPECT_EQ(p.owner, nullptr);
  EXPECT_EQ(testsupport::FileMode(store_), 0600u);

  // The whole file, byte for byte, as OpenSSL makes it from the same salt: the
  // generator's first 20 bytes.
  TFixedRand twin;
  std::string salt(20, '\0');
  ASSERT_TRUE(twin.RandomBytes(salt.data(), 20));
  const std::string empty = StoreFile(EncryptedData(AuthenticatedSafe(Seq("")), u"Secret 1", salt));
  EXPECT_EQ(testsupport::ToHex(ReadFile(store_)), testsupport::ToHex(empty));

  // An ID added: the file decrypts (OpenSSL) to exactly the SafeContents we meant,
  // padded with n bytes of n.
  ASSERT_TRUE(store.AddIdAndSave(IdBag(kKey1, "ann_lee", "Sales office"), nullptr));
  const std::string plain = AuthenticatedSafe(Seq(KeyBag(kKey1, "ann_lee", "Sales office")));
  const size_t n = 8 - plain.size() % 8;
  EXPECT_EQ(testsupport::ToHex(DecryptStore(ReadFile(store_), u"Secret 1")),
            testsupport::ToHex(plain + std::string(n, static_cast<char>(n))));
}

TEST_F(IdStoreTest, TwoSavesUnderOnePasswordDiffer) {
  ScriptedPrompts prompts;
  prompts.answers.push_back("pw");
  TIdStore store(config_);
  ASSERT_TRUE(store.LoadIdStore());
  const std::string first = ReadFile(store_);
  ASSERT_TRUE(store.SaveIdStore(nullptr));
  const std::string second = ReadFile(store_);
  EXPECT_NE(first, second);  // a fresh salt each time
  TStoreParts a, b;
  ASSERT_TRUE(SplitStore(first, a));
  ASSERT_TRUE(SplitStore(second, b));
  EXPECT_EQ(a.salt.size(), 20u);
  EXPECT_NE(a.salt, b.salt);
  EXPECT_EQ(a.iterations, 2000);
}

TEST_F(IdStoreTest, BadStoresGiveTheirMessageAndChangeNothing) {
  const std::u16string pw = u"P\u00E4ss";
  const std::string salt(20, '\x22');
  const std::string plain = AuthenticatedSafe(Seq(KeyBag(kKey1, "ann", "x")));
  auto padded = [&](char byte) {
    std::string pad = std::string((8 - plain.size() % 8) % 8 + 8, byte);
    return StoreFile(EncryptedData(plain, pw, salt, 2000, &pad));
  };
  // A pkcs8ShroudedKeyBag reads as a bag, but it is not an ID of ours.
  const std::string shrouded =
      Seq(kOidPkcs8ShroudedKeyBag +
          Explicit0(Seq(Seq(kOidPbeSha1Rc2_128 + Seq(Octets(salt) + Int(2048))) + Octets(std::string(16, 'k')))));
  struct Case {
    const char* what;
    std::string file;
    bool prompted;
    std::optional<std::string> answer;  // nullopt: the prompt is cancelled
    int message;                        // 0: no message at all
  };
  const Case cases[] = {
      {"wrong password", TwoIdStore(), true, "wrong", 56},
      {"cancelled prompt", TwoIdStore(), true, std::nullopt, 0},
      {"truncated file", TwoIdStore().substr(0, 100), false, {}, 57},
      {"trailing bytes", TwoIdStore() + "x", false, {}, 57},
      {"pad byte 0", padded('\0'), true, "P\xE4ss", 56},
      {"pad byte 9", padded('\x09'), true, "P\xE4ss", 56},
      {"a foreign bag", StoreFile(EncryptedData(AuthenticatedSafe(Seq(shrouded)), pw, salt)), true, "P\xE4ss", 57},
      {"not a store", "not DER at all", false, {}, 57},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(store_, c.file);
    struct stat before {};
    ASSERT_EQ(::stat(store_.c_str(), &before), 0);
    testsupport::ScriptedMessageBoxes boxes;
    ScriptedPrompts prompts;
    if (c.prompted) prompts.answers.push_back(c.answer);
    TConfig config;
    ASSERT_TRUE(config.PrepareDataFolder());
    TIdStore store(config);
    EXPECT_FALSE(store.LoadIdStore());
    EXPECT_TRUE(store.IdStoreList().empty());
    if (c.message == 0) {
      EXPECT_EQ(boxes.Count(), 0u);
    } else {
      ASSERT_EQ(boxes.Count(), 1u);
      const std::string fileName = store_;
      EXPECT_EQ(boxes.Shown()[0].text,
                foundation::FormatMsgW(foundation::MsgText(static_cast<uint8_t>(c.message)),
                                       {foundation::FileNameToWide(fileName)}));
      EXPECT_EQ(boxes.Shown()[0].style & 0xF0, 0x10u);
      EXPECT_EQ(boxes.Shown()[0].owner, nullptr);
    }
    struct stat after {};
    ASSERT_EQ(::stat(store_.c_str(), &after), 0);
    EXPECT_EQ(ReadFile(store_), c.file);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
}

TEST_F(IdStoreTest, NestedEncryptionAsksOnceAndDecryptsEveryLevel) {
  const std::u16string pw = u"two levels";
  const std::string inner =
      EncryptedData(AuthenticatedSafe(Seq(KeyBag(kKey2, "bob", "x"))), pw, std::string(20, '\x01'));
  // The outer level's content type is EncryptedData: its plaintext is the inner one.
  const std::string outer = EncryptedData(inner, pw, std::string(20, '\x02'), 2000, nullptr, kOidEncryptedData);
  WriteFile(store_, StoreFile(outer));
  ScriptedPrompts prompts;
  prompts.answers.push_back("two levels");
  TIdStore store(config_);
  ASSERT_TRUE(store.LoadIdStore());
  EXPECT_EQ(prompts.entered.size(), 1u);
  ASSERT_EQ(store.IdStoreList().size(), 1u);
  EXPECT_EQ(Name(*store.IdStoreList()[0]), "bob");
}

TEST_F(IdStoreTest, UnencryptedStoreLoadsWithoutPromptAndIsEncryptedAtTheNextSave) {
  const std::string plainPfx =
      Seq(Int(3) + Seq(kOidData + Explicit0(Octets(AuthenticatedSafe(Seq(KeyBag(kKey1, "ann", "x")))))));
  WriteFile(store_, plainPfx);
  ScriptedPrompts prompts;
  TIdStore store(config_);
  ASSERT_TRUE(store.LoadIdStore());
  EXPECT_TRUE(prompts.entered.empty());
  EXPECT_FALSE(store.MasterPassword().IsSet());
  ASSERT_EQ(store.IdStoreList().size(), 1u);
  prompts.answers.push_back("now encrypted");
  ASSERT_TRUE(store.SaveIdStore(nullptr));
  EXPECT_EQ(prompts.chosen.size(), 1u);
  const std::string plain = AuthenticatedSafe(Seq(KeyBag(kKey1, "ann", "x")));
  EXPECT_EQ(DecryptStore(ReadFile(store_), u"now encrypted").substr(0, plain.size()), plain);
}

TEST_F(IdStoreTest, CancelledNewPasswordWritesNothingAndNextStartAsksAgain) {
  for (int start = 0; start < 2; ++start) {
    ScriptedPrompts prompts;
    prompts.answers.push_back(std::nullopt);
    testsupport::ScriptedMessageBoxes boxes;
    TConfig config;
    ASSERT_TRUE(config.PrepareDataFolder());
    TIdStore store(config);
    EXPECT_FALSE(store.LoadIdStore());
    EXPECT_EQ(prompts.chosen.size(), 1u);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(ReadFile(store_), "");  // the empty file of a new store, nothing more
  }
}

// An empty Master Password, once chosen, is the store's password: the next start
// opens the store with an empty entry, and saves after it ask for no new password.
TEST_F(IdStoreTest, AnEmptyMasterPasswordOpensTheStoreAgainAndIsNotAskedForAgain) {
  {
    ScriptedPrompts prompts;
    prompts.answers.push_back("");
    TIdStore store(config_);
    ASSERT_TRUE(store.LoadIdStore());
    EXPECT_EQ(prompts.chosen.size(), 1u);
    EXPECT_TRUE(store.MasterPassword().IsSet());
    // The same run's next save asks nothing.
    ASSERT_TRUE(store.AddIdAndSave(IdBag(kKey1, "ann", "first"), nullptr));
  }
  const std::string plain1 = AuthenticatedSafe(Seq(KeyBag(kKey1, "ann", "first")));
  EXPECT_EQ(DecryptStore(ReadFile(store_), u"").substr(0, plain1.size()), plain1);

  // The next start: Return at the Enter Password prompt opens it.
  ScriptedPrompts prompts;
  prompts.answers.push_back("");
  testsupport::ScriptedMessageBoxes boxes;
  TConfig config;
  ASSERT_TRUE(config.PrepareDataFolder());
  ASSERT_TRUE(config.InitRandomGenerator());
  TIdStore store(config);
  ASSERT_TRUE(store.LoadIdStore());
  EXPECT_EQ(prompts.entered.size(), 1u);
  EXPECT_EQ(boxes.Count(), 0u);
  ASSERT_EQ(store.IdStoreList().size(), 1u);
  // A new ID is saved without a Set Password dialog (none is scripted), still under
  // the empty password.
  ASSERT_TRUE(store.AddIdAndSave(IdBag(kKey2, "bob", "second"), nullptr));
  EXPECT_TRUE(prompts.chosen.empty());
  const std::string plain2 =
      AuthenticatedSafe(Seq(KeyBag(kKey1, "ann", "first") + KeyBag(kKey2, "bob", "second")));
  EXPECT_EQ(DecryptStore(ReadFile(store_), u"").substr(0, plain2.size()), plain2);
}

// Whatever stands in the store's place that is not a regular file is refused with
// message 53 and what it is, at once: a FIFO without a writer must not block the
// start-up (a watchdog opens it for writing after a while, so that a regression
// fails here instead of hanging).
TEST_F(IdStoreTest, AnythingButARegularFileIsRefusedWithoutBlocking) {
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;
  } const cases[] = {
      {"FIFO", [&] { ASSERT_EQ(::mkfifo(store_.c_str(), 0600), 0); }, "Is a named pipe (FIFO), not a regular file"},
      {"link to /dev/zero", [&] { ASSERT_EQ(::symlink("/dev/zero", store_.c_str()), 0); },
       "Is a character device, not a regular file"},
      {"folder", [&] { ASSERT_EQ(::mkdir(store_.c_str(), 0700), 0); }, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    std::atomic<bool> done{false}, rescued{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (done) return;
      const int fd = ::open(store_.c_str(), O_WRONLY | O_NONBLOCK);
      rescued = fd >= 0;
      if (fd >= 0) ::close(fd);
    });
    testsupport::ScriptedMessageBoxes boxes;
    ScriptedPrompts prompts;
    TIdStore store(config_);
    EXPECT_FALSE(store.LoadIdStore());
    done = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "the load blocked";
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text,
              foundation::FormatMsgW(foundation::MsgText(53), {foundation::FileNameToWide(store_)}) + u"\r\n\r\n" +
                  foundation::FileNameToWide(c.reason));
    struct stat st {};
    EXPECT_EQ(::lstat(store_.c_str(), &st), 0);  // left as it was
    EXPECT_FALSE(S_ISREG(st.st_mode));
    if (S_ISDIR(st.st_mode))
      ::rmdir(store_.c_str());
    else
      ::unlink(store_.c_str());
  }
}

// A store kept as a link into another folder whose target does not exist yet is a new
// store: the load creates the target (it used to stop at "File exists").
TEST_F(IdStoreTest, ALinkToAMissingStoreIsANewStore) {
  ASSERT_EQ(::mkdir((tmp_ / "synced").c_str(), 0700), 0);
  const std::string target = tmp_ / "synced/Kelvane.PFX";
  ASSERT_EQ(::symlink(target.c_str(), store_.c_str()), 0);
  ScriptedPrompts prompts;
  prompts.answers.push_back("pw");
  testsupport::ScriptedMessageBoxes boxes;
  TIdStore store(config_);
  ASSERT_TRUE(store.LoadIdStore());
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(prompts.chosen.size(), 1u);
  EXPECT_TRUE(testsupport::FileExists(target));
  EXPECT_EQ(testsupport::FileMode(target), 0600u);
  const std::string plain = AuthenticatedSafe(Seq(""));
  EXPECT_EQ(DecryptStore(ReadFile(store_), u"pw").substr(0, plain.size()), plain);
}

TEST_F(IdStoreTest, MissingFolderIsReportedWithTheSystemsText) {
  ASSERT_EQ(::rmdir((tmp_ / "Kelvane").c_str()), 0);
  testsupport::ScriptedMessageBoxes boxes;
  TIdStore store(config_);
  EXPECT_FALSE(store.LoadIdStore());
  ASSERT_EQ(boxes.Count(), 1u);
  const QString text = boxes.OnlyText();
  EXPECT_TRUE(text.startsWith(foundation::ToQString(
      foundation::FormatMsgW(foundation::MsgText(53), {foundation::FileNameToWide(store_)}))));
  EXPECT_TRUE(text.endsWith("\r\n\r\nNo such file or directory")) << text.toStdString();
  EXPECT_FALSE(testsupport::FileExists(store_));
}

TEST_F(IdStoreTest, FailedSaveKeepsTheOldFileAndTheListAsTheyWere) {
  WriteFile(store_, TwoIdStore());
  ScriptedPrompts prompts;
  prompts.answers.push_back("P\xE4ss");
  TIdStore store(config_);
  ASSERT_TRUE(store.LoadIdStore());
  const std::string before = ReadFile(store_);

  testsupport::ScriptedMessageBoxes boxes;
  {
    // The disk fills up half-way through the new file.
    testsupport::ScopedFileSizeLimit limit(before.size() / 2);
    EXPECT_FALSE(store.AddIdAndSave(IdBag(kKey2, "carol", "x"), nullptr));
  }
  ASSERT_EQ(boxes.Count(), 1u);
  EXPECT_TRUE(boxes.OnlyText().startsWith(foundation::ToQString(
      foundation::FormatMsgW(foundation::MsgText(54), {foundation::FileNameToWide(store_)}))));
  EXPECT_TRUE(boxes.OnlyText().endsWith("File too large")) << boxes.OnlyText().toStdString();
  EXPECT_EQ(ReadFile(store_), before);
  EXPECT_EQ(store.IdStoreList().size(), 2u);  // the new ID is not kept without its file
}

}  // namespace
