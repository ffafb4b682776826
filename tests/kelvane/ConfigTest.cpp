/*
 * Tests TConfig, which chooses the data folder from APPDATA, then XDG_DATA_HOME, then
 * HOME/.local/share, and takes a setting only if it is an absolute path. From the folder's product
 * subfolder it derives the names of the settings, store and seed files. The tests call
 * PrepareDataFolder before any of the file methods. Each test starts with the three variables
 * unset, which ScopedEnv restores afterwards, and with a temporary folder. Message boxes are
 * captured wherever a failure is expected to show one.
 */
#include "kelvane/Config.h"

#include "foundation/Language.h"
#include "foundation/Messages.h"
#include "foundation/gui/QtText.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/LngFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

using kelvane::TConfig;
using testsupport::FileExists;
using testsupport::FileMode;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// A home of its own for each test: no data-folder variable leaks in from outside.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Resets the messages and the English language, so texts and the language id from one test do
    // not reach the next.
    foundation::SetDefaultMessages();
    foundation::LoadLanguageFrom("", foundation::plEnglish);
  }

  TempDir tmp_;
  ScopedEnv appData_{"APPDATA", nullptr};
  ScopedEnv xdg_{"XDG_DATA_HOME", nullptr};
  ScopedEnv home_{"HOME", nullptr};
};

TEST_F(ConfigTest, DataFolderSourcesInOrder) {
  ASSERT_EQ(::mkdir((tmp_ / "appdata").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tmp_ / "xdg").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tmp_ / "home").c_str(), 0700), 0);
  struct Case {
    const char* appData;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const std::string t = tmp_.path();
  // The first absolute setting that exists is used, and a missing one is passed over when a later
  // one exists. HOME/.local/share is created when it is the only source. When no source exists,
  // the first absolute setting is created.
  const Case cases[] = {
      {"appdata", "xdg", "home", t + "/appdata"},
      {"missing", "xdg", "home", t + "/xdg"},          // a folder that does not exist
      {nullptr, nullptr, "home", t + "/home/.local/share"},  // created: none exists
      {"missing", "missing2", nullptr, t + "/missing"},  // the first absolute one, created
  };
  for (const Case& c : cases) {
    auto path = [&](const char* name) { return name ? t + "/" + name : std::string(); };
    ScopedEnv a("APPDATA", c.appData ? path(c.appData).c_str() : nullptr);
    ScopedEnv x("XDG_DATA_HOME", c.xdg ? path(c.xdg).c_str() : nullptr);
    ScopedEnv h("HOME", c.home ? path(c.home).c_str() : nullptr);
    TConfig config;
    EXPECT_EQ(config.GetAppDataFolder(), c.expected);
    // Every chosen folder, whether created by TConfig or made by the test, ends up with mode 0700.
    EXPECT_EQ(FileMode(c.expected), 0700u) << c.expected;
    // The base name ends with a dot, so the file names are built by appending an extension.
    EXPECT_EQ(config.GetConfigBaseName(), c.expected + "/Kelvane/Kelvane.");
  }
}

TEST_F(ConfigTest, RelativeOrMissingSourcesStopTheStartUpWithAMessage) {
  ScopedEnv a("APPDATA", "relative/folder");
  testsupport::ScriptedMessageBoxes boxes;
  TConfig config;
  EXPECT_EQ(config.GetAppDataFolder(), "");
  // With no usable source the folder stays empty, PrepareDataFolder fails and exactly one message
  // box is shown.
  EXPECT_FALSE(config.PrepareDataFolder());
  EXPECT_EQ(boxes.Count(), 1u);
}

// Relative settings that name existing folders (the current folder among them) are
// passed over: the data folder must not depend on where Kelvane was started from.
TEST_F(ConfigTest, RelativeSettingsNamingExistingFoldersAreNotTheDataFolder) {
  ASSERT_EQ(::mkdir((tmp_ / "appdata").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tmp_ / "xdg").c_str(), 0700), 0);
  struct InFolder {
    explicit InFolder(const std::string& folder) : previous(std::filesystem::current_path()) {
      std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(previous); }
    std::filesystem::path previous;
  } inTmp(tmp_.path());

  // Run from the temporary folder, every one of these relative settings names an existing folder,
  // and every one is still passed over.
  for (const char* relative : {".", "appdata", "./appdata", "xdg/.."}) {
    SCOPED_TRACE(relative);
    {
      // The next setting that is absolute and exists is taken instead.
      ScopedEnv a("APPDATA", relative);
      ScopedEnv x("XDG_DATA_HOME", (tmp_ / "xdg").c_str());
      TConfig config;
      EXPECT_EQ(config.GetAppDataFolder(), tmp_ / "xdg");
    }
    {
      // Nothing else: no data folder, and the start-up ends with its message.
      ScopedEnv a("APPDATA", relative);
      ScopedEnv x("XDG_DATA_HOME", relative);
      testsupport::ScriptedMessageBoxes boxes;
      TConfig config;
      EXPECT_EQ(config.GetAppDataFolder(), "");
      EXPECT_FALSE(config.PrepareDataFolder());
      EXPECT_EQ(boxes.Count(), 1u);
      // A failed start-up creates nothing relative to the current folder.
      EXPECT_FALSE(FileExists(tmp_ / "Kelvane"));
      EXPECT_FALSE(FileExists(tmp_ / "appdata/Kelvane"));
    }
  }
}

TEST_F(ConfigTest, PrepareDataFolderCreatesKelvanesFolderPrivately) {
  ScopedEnv a("APPDATA", tmp_.path().c_str());
  TConfig config;
  ASSERT_TRUE(config.PrepareDataFolder());
  EXPECT_EQ(FileMode(tmp_ / "Kelvane"), 0700u);
  EXPECT_EQ(config.IdStoreFileName(), tmp_ / "Kelvane/Kelvane.PFX");
}

TEST_F(ConfigTest, SettingsFileIsReadAndWrittenBackOnlyWhenItsLineChanges) {
  ScopedEnv a("APPDATA", tmp_.path().c_str());
  const std::string ini = tmp_ / "Kelvane/Kelvane.INI";
  struct Case {
    std::string before;
    int index;
    std::string after;  // empty: the file is not rewritten
  };
  // The first row is already in the canonical form and is left alone. A hexadecimal value is read
  // as 2 but rewritten in decimal. A missing section is appended after a blank line. A value that
  // cannot be read becomes 0 and is rewritten.
  const Case cases[] = {
      {"[Kelvane]\r\nLngIndex=2\r\n\r\n", 2, ""},
      {"[Kelvane]\r\nLngIndex=0x2\r\n\r\n", 2, "[Kelvane]\r\nLngIndex=2\r\n\r\n"},
      {"[Other]\r\nx=1\r\n", 0, "[Other]\r\nx=1\r\n\r\n[Kelvane]\r\nLngIndex=0\r\n\r\n"},
      {"[Kelvane]\r\nLngIndex=abc\r\n", 0, "[Kelvane]\r\nLngIndex=0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    TConfig config;
    ASSERT_TRUE(config.PrepareDataFolder());
    WriteFile(ini, c.before);
    struct stat before {};
    ASSERT_EQ(::stat(ini.c_str(), &before), 0);
    ASSERT_TRUE(config.LoadSettings());
    EXPECT_EQ(config.LanguageIndex(), c.index) << c.before;
    struct stat after {};
    ASSERT_EQ(::stat(ini.c_str(), &after), 0);
    if (c.after.empty()) {
      // Checking the inode as well as the bytes shows that an unchanged file is not rewritten or
      // replaced.
      EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten: " << c.before;
      EXPECT_EQ(ReadFile(ini), c.before);
    } else {
      EXPECT_EQ(ReadFile(ini), c.after);
      // A rewritten settings file gets mode 0600.
      EXPECT_EQ(FileMode(ini), 0600u);
    }
  }
  // Never created when absent.
  ::unlink(ini.c_str());
  // Without a settings file the index is 0 and no file is created.
  TConfig config;
  ASSERT_TRUE(config.PrepareDataFolder());
  ASSERT_TRUE(config.LoadSettings());
  EXPECT_EQ(config.LanguageIndex(), 0);
  EXPECT_FALSE(FileExists(ini));
}

TEST_F(ConfigTest, LanguageOfTheSettingsIndexIsLoaded) {
  using namespace lngfile;
  ScopedEnv a("APPDATA", tmp_.path().c_str());
  const std::string lng = foundation::GetLanguageFileName();
  ASSERT_FALSE(FileExists(lng)) << lng;
  // The language file has blocks for ids 0 and 8, and the settings index 8 selects the messages of
  // block 8.
  WriteFile(lng, File({Block(0, Content({}, Messages({{1, "english"}}))),
                       Block(8, Content({}, Messages({{1, "Passwort nicht bestaetigt"}})))}));
  TConfig config;
  ASSERT_TRUE(config.PrepareDataFolder());
  WriteFile(tmp_ / "Kelvane/Kelvane.INI", "[Kelvane]\r\nLngIndex=8\r\n");
  ASSERT_TRUE(config.LoadSettings());
  ::unlink(lng.c_str());
  // The messages stay in memory after the language file is deleted, so they were loaded by
  // LoadSettings.
  EXPECT_EQ(foundation::MsgTextA(1), "Passwort nicht bestaetigt");
  EXPECT_EQ(foundation::CurrentLanguageId(), 8);
}

TEST_F(ConfigTest, SeedFileIsReadAtStartAndWrittenOnlyAfterUse) {
  ScopedEnv a("APPDATA", tmp_.path().c_str());
  const std::string seed = tmp_ / "Kelvane/Kelvane.RND";
  {
    TConfig config;
    ASSERT_TRUE(config.PrepareDataFolder());
    ASSERT_TRUE(config.InitRandomGenerator());
    EXPECT_EQ(config.SeedFileName(), seed);
    // A generator that produced no bytes leaves no seed file behind, and saving still succeeds.
    ASSERT_TRUE(config.SaveRandomSeed());  // the generator was never used
    EXPECT_FALSE(FileExists(seed));
  }
  std::string first;
  {
    TConfig config;
    ASSERT_TRUE(config.PrepareDataFolder());
    ASSERT_TRUE(config.InitRandomGenerator());
    unsigned char salt[20];
    ASSERT_TRUE(config.RandomGenerator()->RandomBytes(salt, sizeof salt));
    ASSERT_TRUE(config.SaveRandomSeed());
    first = ReadFile(seed);
    // After use, the seed file holds 1024 bytes and is created with mode 0600.
    EXPECT_EQ(first.size(), 1024u);
    EXPECT_EQ(FileMode(seed), 0600u);
  }
  // The next run mixes the seed file in and writes a different one.
  TConfig config;
  ASSERT_TRUE(config.PrepareDataFolder());
  ASSERT_TRUE(config.InitRandomGenerator());
  unsigned char key[8];
  ASSERT_TRUE(config.RandomGenerator()->RandomBytes(key, sizeof key));
  ASSERT_TRUE(config.SaveRandomSeed());
  // The next run mixes the old seed into the generator and then writes a different seed.
  EXPECT_NE(ReadFile(seed), first);
}

TEST_F(ConfigTest, StoreAtTheOldLocationStopsWithBothPaths) {
  ScopedEnv a("APPDATA", tmp_.path().c_str());
  TConfig config;
  ASSERT_TRUE(config.PrepareDataFolder());
  testsupport::ScriptedMessageBoxes boxes;
  EXPECT_FALSE(config.IsStoreAtOldLocation());
  // The old location is the executable's base name followed by "PFX". It is checked only when that
  // file exists.
  const std::string old = foundation::GetExeBaseName() + "PFX";
  ASSERT_FALSE(FileExists(old)) << old;
  WriteFile(old, "");
  const bool stopped = config.IsStoreAtOldLocation();
  ::unlink(old.c_str());
  // With a file at the old location, the call returns true and shows one error box that names both
  // paths.
  EXPECT_TRUE(stopped);
  EXPECT_EQ(boxes.OnlyText().toStdString(),
            "The configuration file is stored in the old location: " + old +
                "\r\n\r\nPlease move it to the new location: " + config.IdStoreFileName());
  EXPECT_EQ(boxes.Shown()[0].style & 0xF0, 0x10u);  // an error box
}

}  // namespace
