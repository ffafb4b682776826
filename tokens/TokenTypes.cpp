#include "tokens/TokenTypes.h"

#include "foundation/Utils.h"
#include "platform/DynLibrary.h"
#include "tokens/IKey1000TokenAPI.h"
#include "tokens/Pkcs11TokenAPI.h"
#include "tokens/gui/TokenTypeChoice.h"

namespace tokens {
namespace {

// Indexed by type id - 1.
constexpr TTokenTypeInfo kTokenTypes[kLastTokenType] = {
    {"", ""},
    {"etpkcs11.dll", "Aladdin eToken Pro"},
    {"IKEYAPI.dll", "Rainbow iKey1000"},
    {"", ""},
    {"cryptokidll.dll", "Avtor Passive Token"},
    {"", ""},
    {"EKeyCr1.dll", "Crystal-1B Token"},
    {"EKeyC1D.dll", "Crystal-1D Token"},
};

// Kelvane's kinds, in probe order. Each back-end puts its creator here when it is
// built; until then its kind counts as not installed.
constexpr TTokenAPIFactoryEntry kKelvaneTokenKinds[] = {
    {kTokenTypePKCS11, NewPKCS11TokenAPI},
    {kTokenTypeIKey1000, NewIKey1000TokenAPI},
};

// The live back-end. The holder is never destroyed: the back-end is not freed at
// program exit, so no vendor library is finalised from a static destructor.
std::unique_ptr<TAbstractTokenAPI>& CurrentSlot() {
  static auto* slot = new std::unique_ptr<TAbstractTokenAPI>();
  return *slot;
}

class TStandardChooser final : public ITokenTypeChooser {
 public:
  bool Choose(QWidget* owner, const TInstalledTokenTypes& types, int& typeId) override {
    return gui::RunTokenTypeChoice(owner, types, typeId);
  }
};

TStandardChooser gStandardChooser;
platform::TSeam<ITokenTypeChooser> gChooser(&gStandardChooser);

}  // namespace

const TTokenTypeInfo* TokenTypeInfo(int typeId) {
  if (typeId < kFirstTokenType || typeId > kLastTokenType) return nullptr;
  return &kTokenTypes[typeId - kFirstTokenType];
}

AnsiString TokenLibraryName(int typeId) {
  const TTokenTypeInfo* info = TokenTypeInfo(typeId);
  return info != nullptr ? info->libraryName : "";
}

AnsiString TokenDisplayName(int typeId) {
  const TTokenTypeInfo* info = TokenTypeInfo(typeId);
  return info != nullptr ? info->displayName : "";
}

std::span<const TTokenAPIFactoryEntry> KelvaneTokenKinds() { return kKelvaneTokenKinds; }

TAbstractTokenAPI* CurrentTokenAPI() { return CurrentSlot().get(); }

bool CreateTokenAPI(int typeId, std::span<const TTokenAPIFactoryEntry> kinds) {
  std::unique_ptr<TAbstractTokenAPI>& current = CurrentSlot();
  current.reset();  // the old back-end goes first, also when no new one comes
  for (const TTokenAPIFactoryEntry& kind : kinds) {
    if (kind.typeId == typeId && kind.create != nullptr) {
      current = kind.create();
      break;
    }
  }
  return current != nullptr;
}

bool CreateTokenAPI(int typeId) { return CreateTokenAPI(typeId, KelvaneTokenKinds()); }

void AddInstalledTokenType(TInstalledTokenTypes& list, int typeId) {
  const AnsiString library = TokenLibraryName(typeId);
  if (library.empty()) return;
  if (platform::TDynLibrary::Open(library) == nullptr) return;  // unloaded at once
  list.push_back({TokenDisplayName(typeId), typeId});
}

ScopedTokenTypeChooser::ScopedTokenTypeChooser(ITokenTypeChooser& chooser)
    : TScopedReplacement(gChooser, chooser) {}

void ChooseTokenType(QWidget* owner, int& typeId, std::span<const TTokenAPIFactoryEntry> kinds) {
  TInstalledTokenTypes installed;
  for (const TTokenAPIFactoryEntry& kind : kinds)
    if (kind.create != nullptr) AddInstalledTokenType(installed, kind.typeId);
  if (installed.empty()) throw foundation::TUnicodeException(u"Please install the token drivers.");
  if (installed.size() == 1) {
    typeId = installed.front().typeId;
    return;
  }
  int chosen = typeId;
  if (!gChooser.Get()->Choose(owner, installed, chosen)) throw foundation::EAbort();
  typeId = chosen;
}

void ChooseTokenType(QWidget* owner, int& typeId) {
  ChooseTokenType(owner, typeId, KelvaneTokenKinds());
}

}  // namespace tokens
