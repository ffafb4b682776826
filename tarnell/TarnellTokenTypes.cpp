/*
 * Ties the shared token layer's chooser and factory to one fixed table, so every Tarnell caller
 * probes and creates back-ends through the same list.
 */
#include "tarnell/TarnellTokenTypes.h"

#include "tarnell/AvtorTokenAPI.h"
#include "tarnell/TokenCrystal1.h"
#include "tokens/IKey1000TokenAPI.h"
#include "tokens/Pkcs11TokenAPI.h"

namespace tarnell {
namespace {

// Row order is the probe order; each row pairs a type id with its back-end's creator.
constexpr tokens::TTokenAPIFactoryEntry kTarnellTokenKinds[] = {
    {tokens::kTokenTypeCrystal1B, &NewCrystal1BTokenAPI},
    {tokens::kTokenTypeCrystal1D, &NewCrystal1DTokenAPI},
    {tokens::kTokenTypeAvtor, &NewAvtorTokenAPI},
    {tokens::kTokenTypePKCS11, &tokens::NewPKCS11TokenAPI},
    {tokens::kTokenTypeIKey1000, &tokens::NewIKey1000TokenAPI},
};

}  // namespace

std::span<const tokens::TTokenAPIFactoryEntry> TarnellTokenKinds() { return kTarnellTokenKinds; }

void ChooseTokenType(QWidget* owner, int& typeId) { tokens::ChooseTokenType(owner, typeId, kTarnellTokenKinds); }

bool CreateTokenAPI(int typeId) { return tokens::CreateTokenAPI(typeId, kTarnellTokenKinds); }

}  // namespace tarnell
