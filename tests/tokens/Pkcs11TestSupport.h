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

#include <QApplication>
#include <QLabel>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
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

// Delete ID of the objects of this name whose value is one of these keys, as the main
// window asks it for an ID whose keys the store holds.
inline bool Delete(tokens::TPKCS11TokenAPI& api, const std::string& serial, const std::string& name,
                   const std::vector<std::string>& held) {
  tokens::TiKeyId id;
  id.Name = name;
  return api.DeleteId(nullptr, id, serial, [&held](const foundation::TSecureBytes& value) {
    return std::find(held.begin(), held.end(), std::string(value.view())) != held.end();
  });
}

// How many data objects of this label pkcs11-tool lists on the token (user PIN 1234).
inline size_t ObjectsLabelled(TSoftHsm& hsm, const std::string& label) {
  const std::string listing = hsm.Tool("--login --pin 1234 --list-objects --type data");
  const std::string quoted = "'" + label + "'";
  size_t count = 0;
  for (size_t at = listing.find(quoted); at != std::string::npos; at = listing.find(quoted, at + 1)) ++count;
  return count;
}

inline std::string Text(const foundation::TMsgBoxRequest& box) {
  return foundation::WideToAnsi(box.text);
}

// The token selection answered by choosing the row of a serial number (the first row
// when none is set) and OK. SoftHSM2's uninitialised slot counts as a present token,
// so ReadId always asks which token to use. Installed while the object lives.
struct TChooseToken final : tokens::ITokenSelFormRunner {
  std::string serial;
  std::vector<QString> prompts;  // the prompt of each showing
  int Run(tokens::TTokenSelForm& form) override {
    form.show();  // the rows are listed when the dialog first shows
    QApplication::processEvents();
    prompts.push_back(form.findChild<QLabel*>("lDisplayString")->text());
    auto* list = form.findChild<QTreeWidget*>("ListView");
    for (int i = 0; list && i < list->topLevelItemCount(); ++i) {
      if (list->topLevelItem(i)->text(2).toStdString() == serial) list->setCurrentItem(list->topLevelItem(i));
    }
    form.hide();
    return tokens::kTokenSelOK;
  }
  tokens::ScopedTokenSelFormRunner scope{*this};
};

class Pkcs11Test : public ::testing::Test {
 protected:
  void SetUp() override { foundation::SetDefaultMessages(); }
  pswtest::ScriptedPrompts prompts;
  testsupport::ScriptedMessageBoxes boxes;
  TChooseToken chooser;
};

}  // namespace pkcs11test
