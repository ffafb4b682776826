// What the PKCS#11 back-end tests share: a back-end over a SoftHSM2 of the test's own,
// scripted PIN prompts and message boxes, an ID listing in one call, and the key data
// of an ID as Kelvane writes it.
#pragma once

#include "foundation/Messages.h"
#include "foundation/Utils.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/PasswordDlgTestSupport.h"
#include "tests/tokens/SoftHsm.h"
#include "tokens/Pkcs11TokenAPI.h"
#include "tokens/gui/TokenSel.h"

#include <QTreeWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pkcs11test {

// The DER of a PrivateKeyInfo of RC2-CBC with an 8-byte key, as an ID's key data.
inline std::string PrivateKeyInfo(const std::string& key8, uint8_t ivByte = 0x11) {
  static const char kHead[] =
      "\x30\x28\x02\x01\x00\x30\x19\x06\x08\x2A\x86\x48\x86\xF7\x0D\x03\x02"
      "\x30\x0D\x02\x01\x78\x04\x08";
  std::string der(kHead, sizeof kHead - 1);
  der += std::string(8, static_cast<char>(ivByte));
  der += std::string("\x04\x08", 2) + key8;
  return der;
}

// One listing's result.
struct TListing {
  bool result = false;
  bool ready = false;
  std::u16string tokenName, errorText;
  std::vector<std::string> names;
  std::map<std::string, std::vector<std::string>> keys;  // name -> values, in listing order
};

inline TListing List(tokens::TPKCS11TokenAPI& api, const std::string& serial) {
  TListing l;
  bool x = true, y = true, z = true;
  std::vector<std::unique_ptr<tokens::TiKeyId>> ids;
  std::vector<std::unique_ptr<tokens::TMasterKeyData>> keys;
  l.result = api.EnumerateIds(nullptr, nullptr, 0, serial, l.tokenName, l.errorText, l.ready, x, y, z, ids, keys);
  EXPECT_EQ(ids.size(), keys.size()) << "the ID and key lists must stay parallel";
  EXPECT_EQ(x, l.ready);
  EXPECT_FALSE(y);
  EXPECT_FALSE(z);
  for (size_t i = 0; i < ids.size() && i < keys.size(); ++i) {
    EXPECT_EQ(ids[i]->Name, ids[i]->Description);
    EXPECT_EQ(ids[i]->Tag, 22);
    l.names.push_back(ids[i]->Name);
    l.keys[ids[i]->Name].emplace_back(keys[i]->Bytes().view());
  }
  return l;
}

inline bool Write(tokens::TPKCS11TokenAPI& api, const std::string& serial, const std::string& name,
                  const std::string& key) {
  return api.WriteId(nullptr, name, serial, reinterpret_cast<const uint8_t*>(key.data()),
                     static_cast<int>(key.size()), nullptr, 0);
}

inline std::string Text(const foundation::TMsgBoxRequest& box) {
  return foundation::WideToAnsi(box.text);
}

// Answers the token selection dialog (ReadId asks which token when several are
// present, and SoftHSM2 always adds a free slot): the first initialised token.
class TChooseFirstInitialisedToken final : public tokens::ITokenSelFormRunner {
 public:
  int Run(tokens::TTokenSelForm& form) override {
    ++shown;
    auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView"));
    for (int i = 0; list && i < form.Count(); ++i) {
      if (form.Row(i).tokenInfo.flags & CKF_TOKEN_INITIALIZED) {
        list->topLevelItem(i)->setSelected(true);
        return tokens::kTokenSelOK;
      }
    }
    return tokens::kTokenSelCancel;
  }
  int shown = 0;

 private:
  tokens::ScopedTokenSelFormRunner scope_{*this};
};

class Pkcs11Test : public ::testing::Test {
 protected:
  void SetUp() override { foundation::SetDefaultMessages(); }
  pswtest::ScriptedPrompts prompts;
  testsupport::ScriptedMessageBoxes boxes;
  TChooseFirstInitialisedToken selection;
};

}  // namespace pkcs11test
