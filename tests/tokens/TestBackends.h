// Back-ends for the tests of the token layer: the smallest classes that supply every
// abstract operation, so that the interface's defaults, the factory and the
// main-thread marshalling can be driven without a vendor library.
#pragma once

#include "tokens/IdOperations.h"
#include "tokens/TokenAPI.h"
#include "tokens/TokenTypes.h"

#include <memory>

namespace tokenstest {

// Counts the live back-ends; the factory tests read it.
inline int gLiveBackends = 0;

class TTestTokenAPI : public tokens::TAbstractTokenAPI {
 public:
  explicit TTestTokenAPI(int type) : type_(type) { ++gLiveBackends; }
  ~TTestTokenAPI() override { --gLiveBackends; }

  int GetTokenType() const override { return type_; }
  bool SelectToken(QWidget*, const WideString&, const WideString&) override { return false; }
  bool IsDriverPresent() override { return false; }
  void GetSerialNumber(AnsiString& serial) override { serial.clear(); }
  void GetTokenLabel(const AnsiString&, WideString& label) override { label.clear(); }
  bool ResetSecurityState() override { return false; }

 private:
  int type_;
};

// A back-end with Kelvane's ID operations.
class TTestIdTokenAPI final : public TTestTokenAPI, public tokens::TIdOperations {
 public:
  TTestIdTokenAPI() : TTestTokenAPI(tokens::kTokenTypePKCS11) {}
  using TTestTokenAPI::EnumerateIds;
  bool WriteId(QWidget*, const AnsiString&, const AnsiString&, const uint8_t*, int, const uint8_t*,
               int) override {
    return false;
  }
  bool DeleteId(QWidget*, const tokens::TiKeyId&, const AnsiString&, const tokens::TKeyCheck&) override {
    return false;
  }
  tokens::TListedIdRead ReadListedId(QWidget*, const tokens::TiKeyId&, foundation::TSecureBytes&,
                                     AnsiString&) override {
    return tokens::TListedIdRead::NotRead;
  }
  bool EnumerateIds(QWidget*, const void*, int, const AnsiString&, WideString&, WideString&, bool&,
                    bool&, bool&, bool&, std::vector<std::unique_ptr<tokens::TiKeyId>>&,
                    std::vector<std::unique_ptr<tokens::TMasterKeyData>>&) override {
    return false;
  }
};

template <int Type>
std::unique_ptr<tokens::TAbstractTokenAPI> NewTestTokenAPI() {
  return std::make_unique<TTestTokenAPI>(Type);
}

}  // namespace tokenstest
