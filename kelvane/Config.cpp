#include "kelvane/Config.h"

#include "foundation/BigIni.h"
#include "foundation/ClassesUtils.h"
#include "foundation/Language.h"
#include "foundation/Utils.h"
#include "foundation/gui/MsgBox.h"
#include "platform/Paths.h"

#include <sys/stat.h>


namespace kelvane {
namespace {

bool IsRegularFile(const AnsiString& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The path when it is absolute and an existing directory, else empty.
AnsiString ExistingFolder(const AnsiString& path) {
  if (path.empty() || path.front() != '/') return {};
  return foundation::DirectoryState(path) == 1 ? path : AnsiString();
}

}  // namespace

AnsiString TConfig::GetAppDataFolder() {
  if (!dataFolder_.empty()) return dataFolder_;
  const std::vector<AnsiString> candidates = platform::ApplicationDataFolderCandidates();
  for (const AnsiString& candidate : candidates) {
    dataFolder_ = ExistingFolder(candidate);
    if (!dataFolder_.empty()) return dataFolder_;
  }
  // None exists yet (a fresh account): create the first one that is absolute.
  for (const AnsiString& candidate : candidates) {
    if (candidate.empty() || candidate.front() != '/') continue;
    if (foundation::CreateDirTree(candidate)) dataFolder_ = candidate;
    break;
  }
  return dataFolder_;
}

AnsiString TConfig::ProgramDataFolder() {
  const AnsiString folder = GetAppDataFolder();
  return folder.empty() ? AnsiString() : foundation::JoinPath(folder, kProgramFolder);
}

AnsiString TConfig::GetConfigBaseName() {
  const AnsiString folder = ProgramDataFolder();
  return folder.empty() ? AnsiString() : foundation::JoinPath(folder, "Kelvane.");
}

bool TConfig::PrepareDataFolder() {
  const AnsiString base = GetConfigBaseName();
  if (base.empty()) {
    foundation::ErrorBoxA(
        "Kelvane cannot find its data folder: none of APPDATA, XDG_DATA_HOME and HOME "
        "names an absolute folder that exists or can be created.",
        nullptr);
    return false;
  }
  idStoreFileName_ = base + "PFX";
  // A folder that cannot be created shows up later as an error of the ID store file.
  foundation::CreateDirTree(ProgramDataFolder());
  return true;
}

bool TConfig::LoadSettings() {
  const AnsiString settings = SettingsFileName();
  languageIndex_ = 0;
  if (!settings.empty() && IsRegularFile(settings)) {
    // Writing the value back normalises it (a hexadecimal or missing entry becomes
    // decimal); the file is replaced only when that changed its line.
    foundation::TBigIniFile ini(settings);
    languageIndex_ = ini.ReadInteger(kSettingsSection, kLanguageIndexKey, 0);
    ini.WriteInteger(kSettingsSection, kLanguageIndexKey, languageIndex_);
  }
  foundation::LoadLanguage(languageIndex_);
  return true;
}

bool TConfig::InitRandomGenerator() {
  randomGenerator_ = foundation::DefaultRandClass.Create();
  const AnsiString base = GetConfigBaseName();
  seedFileName_ = base.empty() ? AnsiString() : base + "RND";
  // A missing or unreadable seed file leaves the generator to its other sources.
  if (!seedFileName_.empty()) randomGenerator_->LoadSeedFile(seedFileName_, 0);
  return true;
}

bool TConfig::SaveRandomSeed() {
  if (randomGenerator_ != nullptr && !seedFileName_.empty())
    randomGenerator_->SaveSeedFile(seedFileName_);
  return true;
}

bool TConfig::IsStoreAtOldLocation() {
  const AnsiString base = foundation::GetExeBaseName();
  if (base.empty()) return false;
  const AnsiString oldName = base + "PFX";
  if (!IsRegularFile(oldName) || oldName == idStoreFileName_) return false;
  foundation::ErrorBoxW(u"The configuration file is stored in the old location: " +
                            foundation::FileNameToWide(oldName) +
                            u"\r\n\r\nPlease move it to the new location: " +
                            foundation::FileNameToWide(idStoreFileName_),
                        nullptr);
  return true;
}

}  // namespace kelvane
