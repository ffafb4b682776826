// Where Kelvane keeps its files, and the program-wide state that lives for the whole
// run: the data folder and the file names made from it, the settings file with its
// language index, and the random generator with its seed file. (The Master Password
// lives in the ID store, its one user.)
#pragma once

#include "foundation/RandAbstract.h"
#include "foundation/Types.h"

#include <memory>

namespace kelvane {

// The folder below the user's application-data folder, and the base name of the
// three data files.
constexpr const char* kProgramFolder = "Kelvane";
constexpr const char* kSettingsSection = "Kelvane";
constexpr const char* kLanguageIndexKey = "LngIndex";

class TConfig {
 public:
  TConfig() = default;
  TConfig(const TConfig&) = delete;
  TConfig& operator=(const TConfig&) = delete;

  // The user's application-data folder: the first of $APPDATA, $XDG_DATA_HOME and
  // $HOME/.local/share that names an existing folder by an absolute path; when none
  // exists, the first absolute one, created (mode 0700). Computed once it is found;
  // empty (and tried again on the next call) when there is none.
  AnsiString GetAppDataFolder();

  // The base name of the data files, "<data folder>/Kelvane/Kelvane." (the files add
  // PFX, RND and INI); empty when there is no data folder.
  AnsiString GetConfigBaseName();

  // Kelvane's folder below the data folder ("<data folder>/Kelvane"); empty when there
  // is no data folder.
  AnsiString ProgramDataFolder();

  // Start-up, the data folder: creates Kelvane's folder below the data folder. False,
  // after an error box, when no absolute data folder can be had: the files would
  // otherwise land relative to whatever folder Kelvane was started in.
  bool PrepareDataFolder();

  // Start-up, settings and language: the language index from the settings file (read
  // and written back when the file exists; never created), then the language file for
  // that index. Always true.
  bool LoadSettings();

  // Start-up, the random generator: seeded from the seed file when it can be read.
  // Always true.
  bool InitRandomGenerator();

  // After a normal end of the message loop: the seed file is written anew when the
  // generator produced random bytes during the run. Always true.
  bool SaveRandomSeed();

  // Puts another generator in place of the one InitRandomGenerator made (tests give
  // a generator of known state).
  void SetRandomGenerator(std::unique_ptr<foundation::TRandAbstract> generator) {
    randomGenerator_ = std::move(generator);
  }

  // Shutdown: frees the generator without saving its seed.
  void FreeRandomGenerator() { randomGenerator_.reset(); }

  // The ID store at the old location (the program's path with the extension PFX)
  // stops the start-up while it differs from the data folder's store: true when such a
  // file exists, after an error box naming both paths.
  bool IsStoreAtOldLocation();

  foundation::TRandAbstract* RandomGenerator() const { return randomGenerator_.get(); }
  const AnsiString& IdStoreFileName() const { return idStoreFileName_; }
  const AnsiString& SeedFileName() const { return seedFileName_; }
  AnsiString SettingsFileName() { return GetConfigBaseName() + "INI"; }
  int LanguageIndex() const { return languageIndex_; }

 private:
  AnsiString dataFolder_;
  AnsiString idStoreFileName_;
  AnsiString seedFileName_;
  int languageIndex_ = 0;
  std::unique_ptr<foundation::TRandAbstract> randomGenerator_;
};

}  // namespace kelvane
