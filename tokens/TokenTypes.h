// Token types: the table of token kinds (vendor library and display name per type
// id), the probe that finds which kinds are installed, the type chooser, and the
// factory that makes the one live back-end, CurrentTokenAPI.
//
// A program describes the kinds it supports with a constant table of
// TTokenAPIFactoryEntry, in probe order; the same table creates the back-ends.
// Kelvane's table is KelvaneTokenKinds(); Tarnell passes its own wider table to the
// same routines.
#pragma once

#include "foundation/Types.h"
#include "platform/Seam.h"
#include "tokens/TokenAPI.h"

#include <memory>
#include <span>
#include <vector>

class QWidget;

namespace tokens {

// ---- Token type table --------------------------------------------------------------

constexpr int kFirstTokenType = 1;
constexpr int kLastTokenType = 8;

struct TTokenTypeInfo {
  const char* libraryName;  // the vendor library's file name ("" for an unused id)
  const char* displayName;
};

// The record of a type id; nullptr outside 1 to 8.
const TTokenTypeInfo* TokenTypeInfo(int typeId);
// Its library file name and display name; empty outside the table.
AnsiString TokenLibraryName(int typeId);
AnsiString TokenDisplayName(int typeId);

// ---- Factory -----------------------------------------------------------------------

// Makes a new back-end object.
using TTokenAPICreator = std::unique_ptr<TAbstractTokenAPI> (*)();

// One token kind of a program: its type id and the creator of its back-end; nullptr
// while the back-end is not built (the kind then counts as not installed).
struct TTokenAPIFactoryEntry {
  int typeId;
  TTokenAPICreator create;
};

// Kelvane's kinds in probe order: PKCS#11 (2), then iKey 1000 (3).
std::span<const TTokenAPIFactoryEntry> KelvaneTokenKinds();

// The program's live back-end; nullptr until the factory first made one. Only the
// factory changes it.
TAbstractTokenAPI* CurrentTokenAPI();

// Frees the current back-end (when there is one), then creates the back-end of this
// type from the kinds' table; true when a back-end exists afterwards. An id without a
// built back-end in the table (-1 among them) leaves none. Main thread only.
bool CreateTokenAPI(int typeId, std::span<const TTokenAPIFactoryEntry> kinds);
// The same with Kelvane's kinds.
bool CreateTokenAPI(int typeId);

// ---- Probe and chooser -------------------------------------------------------------

// One installed kind as the chooser lists it.
struct TInstalledTokenType {
  AnsiString displayName;
  int typeId;
};
using TInstalledTokenTypes = std::vector<TInstalledTokenType>;

// Probes one type: when the type's vendor library loads (platform/DynLibrary.h), it is
// unloaded at once and the type is appended to the list. No message either way.
void AddInstalledTokenType(TInstalledTokenTypes& list, int typeId);

// Who lets the user pick one of several installed kinds: the TTokenTypeChoice dialog
// unless a test installs its own. Answers true with typeId set when the user chose
// one, false when the user cancelled or closed it (typeId untouched).
class ITokenTypeChooser {
 public:
  virtual ~ITokenTypeChooser() = default;
  virtual bool Choose(QWidget* owner, const TInstalledTokenTypes& types, int& typeId) = 0;
};

class ScopedTokenTypeChooser : public platform::TScopedReplacement<ITokenTypeChooser> {
 public:
  explicit ScopedTokenTypeChooser(ITokenTypeChooser& chooser);
};

// Finds the installed kinds among the table's built ones, in table order: none
// raises foundation::TUnicodeException "Please install the token drivers."; one sets
// typeId without asking; several go to the chooser, where cancelling raises
// foundation::EAbort (typeId left as it was). Main thread only.
void ChooseTokenType(QWidget* owner, int& typeId, std::span<const TTokenAPIFactoryEntry> kinds);
// The same with Kelvane's kinds.
void ChooseTokenType(QWidget* owner, int& typeId);

}  // namespace tokens
