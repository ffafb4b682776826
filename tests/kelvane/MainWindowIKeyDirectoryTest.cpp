// Kelvane's main window over iKey directories that the listing and the operations must
// take exactly as the token holds them: key files written whole that hold no key of
// ours, an empty description, two directories that show one name, and a key file that
// cannot be read while Copy ID to Token looks at it.
#include "tests/kelvane/MainWindowIKeySupport.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>

namespace {

using namespace mainwindowtest;
using storefile::KeyBag;

const std::string kInvalidKeyData = "Invalid key data";

// A PKCS#8 private key of this kind made by OpenSSL ("ED25519", "X25519"): a whole DER
// tree, and a key this program does not use.
std::string OpenSslPkcs8(const char* kind) {
  EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, kind);
  EXPECT_NE(key, nullptr) << kind;
  if (key == nullptr) return {};
  PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
  unsigned char* der = nullptr;
  const int length = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : -1;
  std::string bytes = length > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<size_t>(length)) : "";
  OPENSSL_clear_free(der, length > 0 ? static_cast<size_t>(length) : 0);
  PKCS8_PRIV_KEY_INFO_free(info);
  EVP_PKEY_free(key);
  EXPECT_EQ(bytes.size(), 48u) << kind;
  return bytes;
}

class MainWindowIKeyDirectories : public MainWindowIKey {
 protected:
  // A directory of this label holding a description and a key file (readable after
  // the user PIN), as another program or simtoken writes them.
  void PutDirectory(const std::string& label, const std::string& description, const std::string& keyFile) {
    sim_.Mkdir(serial_, label, 160);
    sim_.Put(serial_, label, 0, description);
    sim_.Put(serial_, label, 1, keyFile, {"--access", "1"});
  }
  // The bytes of the key file of the directory of this label, read with the iKey
  // routines themselves from the browsed device.
  std::string KeyFileOf(const std::string& label) {
    foundation::TSecureBytes data;
    tokens::TIKeySerial from{};
    int32_t readCode = 0;
    WithUserPin(serial_, [&](const tokens::TIKeySerial& bytes, uint32_t& context, int32_t& status) {
      tokens::IKeyReadIdData(label, data, from, status, context, readCode, bytes);
    });
    return std::string(data.view());
  }
};

std::string Label(const std::string& name) { return tokens::MakeTokenObjectLabel(name); }

// Key files that begin with a whole tree were written whole, whatever they hold: an
// Ed25519 or X25519 key (made by OpenSSL), the store's key followed by four zero bytes,
// the store's key of indefinite length (BER) and a nest too deep to judge. Their IDs
// are listed, Copy ID to Token is not offered for their names, Copy ID to File stores
// nothing ("Invalid key data"), Delete ID leaves the one that merely begins with the
// store's key (with its warning), and every key file keeps its bytes.
TEST_F(MainWindowIKeyDirectories, KeyFilesWrittenWholeAreListedAndKeptWhateverTheyHold) {
  serial_ = sim_.Create({"--name", "Desk"});
  const std::string trailing = KeyData(kKeyBob) + std::string(4, '\0');
  const struct {
    std::string name, keyFile;
  } files[] = {
      {"edwards", OpenSslPkcs8("ED25519")},
      {"xavier", OpenSslPkcs8("X25519")},
      {"trailing", trailing},
      {"berkey", storefile::IndefiniteSeq(KeyData(kKeyBob).substr(2))},
      {"deep", storefile::DeepIndefiniteSeqs(36)},
  };
  for (const auto& f : files) PutDirectory(Label(f.name), Ia5(f.name), f.keyFile);
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "a") + KeyBag(kKeyAnn, "xavier", "x") + KeyBag(kKeyBob, "trailing", "t") +
                KeyBag(kKeyBob, "berkey", "b") + KeyBag(kKeyBob, "deep", "d")));
  AnsweredPasswordPrompt pin("1234");
  testsupport::ScriptedMessageBoxes boxes;
  BrowseTo(serial_);
  QStringList rows = Rows(TokenList());
  rows.sort();
  EXPECT_EQ(rows, QStringList({"berkey", "deep", "edwards", "trailing", "xavier"}));
  EXPECT_EQ(boxes.Count(), 0u);

  for (const char* name : {"xavier", "trailing", "berkey", "deep"}) {
    SCOPED_TRACE(name);
    Select(StoreList(), name);
    EXPECT_FALSE(Enabled("bCopyToIKey"));
  }
  Select(TokenList(), "xavier");
  EXPECT_FALSE(Enabled("bDeleteIdIKEY"));
  // "trailing" begins with the store's key: Delete ID is offered on the listing, and
  // the key file read at the deletion is not exactly that key.
  Select(TokenList(), "trailing");
  ASSERT_TRUE(Enabled("bDeleteIdIKEY"));
  Find<QPushButton>("bDeleteIdIKEY")->click();
  WaitForRefresh();
  EXPECT_EQ(boxes.OnlyText().toStdString(),
            "The ID \"trailing\" was left on the token: the key it holds now is not a key that the ID store "
            "holds for this name.");
  EXPECT_EQ(Rows(TokenList()).count("trailing"), 1);
  testsupport::ScriptedMessageBoxes more;
  Select(TokenList(), "edwards");
  ASSERT_TRUE(Enabled("bCopyIdToDisk"));
  Find<QPushButton>("bCopyIdToDisk")->click();
  EXPECT_EQ(more.OnlyText().toStdString(), kInvalidKeyData);
  EXPECT_EQ(store_.IdStoreList().size(), 5u);
  EXPECT_EQ(StorePlaintext().find("edwards"), std::string::npos);

  for (const auto& f : files) EXPECT_EQ(KeyFileOf(Label(f.name)), f.keyFile) << f.name;
}

// A directory whose description file is empty is passed over; the token's other IDs
// are listed and the token is ready.
TEST_F(MainWindowIKeyDirectories, AnEmptyDescriptionHidesOnlyItsOwnDirectory) {
  serial_ = sim_.Create({"--name", "Desk"});
  WriteIdOn(serial_, "ann_lee", KeyData(kKeyAnn), Ia5("a"));
  PutDirectory(Label("blank"), "", KeyData(kKeyBob));
  WriteIdOn(serial_, "zoe", KeyData(kKeyBob), Ia5("z"));
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "a")));
  AnsweredPasswordPrompt pin("1234");
  testsupport::ScriptedMessageBoxes boxes;
  BrowseTo(serial_);
  EXPECT_EQ(boxes.Count(), 0u);
  EXPECT_EQ(Find<QLineEdit>("eiKeyName")->text(), "Desk");
  EXPECT_EQ(Find<QLineEdit>("eiKeyName")->toolTip(), "");
  EXPECT_EQ(Rows(TokenList()), QStringList({"ann_lee", "zoe"}));
}

// Copy ID to File stores the key of the directory the selected row was read from: a
// directory whose label has another eighth character or lower-case hexadecimal
// digits, and of two directories that show one name, the second row's.
TEST_F(MainWindowIKeyDirectories, CopyIdToFileReadsTheSelectedRowsOwnDirectory) {
  serial_ = sim_.Create({"--name", "Desk"});
  const auto underscored = [](std::string label) {
    label[7] = '_';
    return label;
  };
  std::string lowered = Label("lower");
  std::transform(lowered.begin() + 3, lowered.begin() + 7, lowered.begin() + 3, ::tolower);
  ASSERT_NE(lowered, Label("lower"));
  PutDirectory(underscored(Label("solo")), Ia5("solo"), KeyData(kKeyBob));
  PutDirectory(lowered, Ia5("lower"), KeyData(kKeyBob));
  PutDirectory(Label("twin"), Ia5("first"), KeyData(kKeyAnn));
  PutDirectory(underscored(Label("twin")), Ia5("second"), KeyData(kKeyBob));
  Start(StoreOf(KeyBag(kKeyAnn, "ann_lee", "a")));
  AnsweredPasswordPrompt pin("1234");
  testsupport::ScriptedMessageBoxes boxes;
  BrowseTo(serial_);
  ASSERT_EQ(Rows(TokenList()), QStringList({"solo", "lower", "twin", "twin"}));

  const struct {
    const char* name;
    int nth;  // among the rows of that name
    const char* description;
  } copies[] = {{"solo", 0, "solo"}, {"lower", 0, "lower"}, {"twin", 1, "second"}};
  for (const auto& c : copies) {
    SCOPED_TRACE(c.name);
    Select(TokenList(), c.name, c.nth);
    ASSERT_TRUE(Enabled("bCopyIdToDisk"));
    Find<QPushButton>("bCopyIdToDisk")->click();
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_NE(StorePlaintext().find(KeyBag(kKeyBob, c.name, c.description, 0x16)), std::string::npos);
  }
  EXPECT_EQ(store_.IdStoreList().size(), 4u);
}

// A directory of the ID's label that the listing passes over (it has no description)
// while its key file holds a whole key: Copy ID to Token of that name must look at the
// key file before it removes anything, and a key file it cannot read (a failing open or
// read, a size no ID file has) is never taken for half-written: the box tells why, and
// the key stays.
TEST_F(MainWindowIKeyDirectories, CopyIdToTokenNeverReplacesAKeyFileItCannotRead) {
  serial_ = sim_.Create({"--name", "Desk"});
  const std::string label = Label("ghost");
  sim_.Mkdir(serial_, label, 160);
  sim_.Put(serial_, label, 1, KeyData(kKeyAnn), {"--access", "1"});
  Start(StoreOf(KeyBag(kKeyBob, "ghost", "g")));
  AnsweredPasswordPrompt pin("1234");
  BrowseTo(serial_);
  ASSERT_EQ(TokenList()->topLevelItemCount(), 0);
  const struct {
    const char* rule;
    std::string text;
  } cases[] = {
      {"fail ikey_Read 12", kHardwareError},
      {"fail ikey_OpenFile 12", kHardwareError},
      {"absurd-size 100000", "File or directory already exists."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule);
    testsupport::ScriptedMessageBoxes boxes;
    sim_.SetFaults(c.rule);
    Select(StoreList(), "ghost");
    ASSERT_TRUE(Enabled("bCopyToIKey"));
    Find<QPushButton>("bCopyToIKey")->click();
    sim_.SetFaults("");
    WaitForRefresh();
    EXPECT_EQ(boxes.OnlyText().toStdString(), c.text);
    EXPECT_EQ(KeyFileOf(label), KeyData(kKeyAnn));
  }
}

}  // namespace
