// The ID store's codec on its own: files made by OpenSSL decode, what it encodes
// OpenSSL decrypts, under the empty Master Password as under any other; the password
// state after each outcome; the bounds it keeps.
#include "kelvane/StoreCodec.h"

#include "foundation/RandAbstract.h"
#include "tests/support/StoreFileBuilder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace storefile;
using foundation::TSecureWideString;
using kelvane::DecodeIdStore;
using kelvane::EncodeIdStore;
using kelvane::TIdStoreList;
using kelvane::TMasterPassword;
using kelvane::TStoreCodecResult;

const std::string kKey = "\x01\x23\x45\x67\x89\xAB\xCD\xEF";

// The password prompt: answers (text, or nullopt for a cancel) in order; counts calls.
struct Prompt {
  std::vector<std::optional<std::u16string>> answers;
  int calls = 0;
  kelvane::TAskMasterPassword Ask() {
    return [this](TSecureWideString& password) {
      if (static_cast<size_t>(calls) >= answers.size()) {
        ADD_FAILURE() << "unexpected password prompt";
        return false;
      }
      const auto& answer = answers[static_cast<size_t>(calls++)];
      if (!answer) return false;
      password = TSecureWideString(*answer);
      return true;
    };
  }
};

TStoreCodecResult Decode(const std::string& file, TMasterPassword& password, Prompt& prompt, TIdStoreList& ids) {
  return DecodeIdStore(reinterpret_cast<const uint8_t*>(file.data()), file.size(), password, prompt.Ask(), ids);
}

std::string Encode(const TIdStoreList& ids, const TMasterPassword& password) {
  auto random = foundation::DefaultRandClass.Create();
  pki::TDerBlob encoded;
  EXPECT_EQ(EncodeIdStore(ids, password, random.get(), encoded), TStoreCodecResult::Ok);
  return std::string(reinterpret_cast<const char*>(encoded.Data()), static_cast<size_t>(encoded.Len()));
}

std::string OneIdPlain() { return AuthenticatedSafe(Seq(KeyBag(kKey, "ann", "Sales"))); }

// The empty Master Password is a password like any other: zero bytes into the
// derivation (OpenSSL's PKCS12_key_gen_uni with no password bytes is the peer).
TEST(StoreCodec, TheEmptyMasterPasswordKeysTheCipherBothWays) {
  const std::string file = StoreFile(EncryptedData(OneIdPlain(), u"", std::string(20, '\x33')));
  TMasterPassword password;
  Prompt prompt{{u""}};
  TIdStoreList ids;
  ASSERT_EQ(Decode(file, password, prompt, ids), TStoreCodecResult::Ok);
  EXPECT_EQ(prompt.calls, 1);
  EXPECT_TRUE(password.IsSet());
  EXPECT_TRUE(password.Text().empty());
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0]->KeyInfo->PrivateKey.view(), kKey);

  // Written again under it: OpenSSL decrypts the file with the empty password to the
  // plaintext padded with n bytes of n; a one-character password does not open it.
  const std::string written = Encode(ids, password);
  const std::string plain = OneIdPlain();
  const size_t n = 8 - plain.size() % 8;
  EXPECT_EQ(testsupport::ToHex(DecryptStore(written, u"")),
            testsupport::ToHex(plain + std::string(n, static_cast<char>(n))));
  TMasterPassword other;
  other.Set(TSecureWideString(u"x"));
  Prompt none;
  TIdStoreList again;
  EXPECT_EQ(Decode(written, other, none, again), TStoreCodecResult::CannotDecrypt);

  // A set password, empty or not, is never asked for again.
  Prompt silent;
  ASSERT_EQ(Decode(written, password, silent, again), TStoreCodecResult::Ok);
  EXPECT_EQ(silent.calls, 0);
  EXPECT_EQ(again.size(), 1u);
}

TEST(StoreCodec, APasswordEnteredForAFailedLoadIsForgotten) {
  const std::string file = StoreFile(EncryptedData(OneIdPlain(), u"right", std::string(20, '\x44')));
  struct Case {
    const char* what;
    std::optional<std::u16string> answer;
    TStoreCodecResult result;
  } const cases[] = {
      {"wrong password", u"wrong", TStoreCodecResult::CannotDecrypt},
      {"cancelled prompt", std::nullopt, TStoreCodecResult::Cancelled},
      {"empty password for a store that has one", u"", TStoreCodecResult::CannotDecrypt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMasterPassword password;
    Prompt prompt{{c.answer}};
    TIdStoreList ids;
    EXPECT_EQ(Decode(file, password, prompt, ids), c.result);
    EXPECT_EQ(prompt.calls, 1);
    EXPECT_FALSE(password.IsSet());
    EXPECT_TRUE(password.Text().empty());
    EXPECT_TRUE(ids.empty());
  }
  // The right one stays for the saves of the run.
  TMasterPassword password;
  Prompt prompt{{u"right"}};
  TIdStoreList ids;
  ASSERT_EQ(Decode(file, password, prompt, ids), TStoreCodecResult::Ok);
  EXPECT_TRUE(password.Text() == u"right");
}

TEST(StoreCodec, RefusesWhatIsNotOneStoreOfOurs) {
  const std::string salt(20, '\x55');
  const std::string store = StoreFile(EncryptedData(OneIdPlain(), u"pw", salt));
  // Encrypted levels nested as deep as the bound allows, and one deeper (one
  // iteration each, so that building them is quick).
  std::string nested = EncryptedData(OneIdPlain(), u"pw", salt, 1);
  for (int level = 1; level <= kelvane::kStoreMaxEncryptionLevels; ++level)
    nested = EncryptedData(nested, u"pw", salt, 1, nullptr, kOidEncryptedData);
  std::string deepest = EncryptedData(OneIdPlain(), u"pw", salt, 1);
  for (int level = 1; level < kelvane::kStoreMaxEncryptionLevels; ++level)
    deepest = EncryptedData(deepest, u"pw", salt, 1, nullptr, kOidEncryptedData);
  // A PFX whose declared length runs past the file: the readers would cut it to the
  // bytes there are.
  std::string longer = store;
  longer[2] = static_cast<char>(static_cast<uint8_t>(longer[2]) + 1);
  // A decrypted AuthenticatedSafe followed by a stray byte before the padding.
  const std::string strayByte = StoreFile(EncryptedData(OneIdPlain() + "x", u"pw", salt));
  struct Case {
    const char* what;
    std::string file;
    TStoreCodecResult result;
  } const cases[] = {
      {"the whole store", store, TStoreCodecResult::Ok},
      {"declared length past the data", longer, TStoreCodecResult::Invalid},
      {"cut short", store.substr(0, store.size() - 1), TStoreCodecResult::Invalid},
      {"a byte after the PFX", store + '\0', TStoreCodecResult::Invalid},
      {"the deepest nesting allowed", StoreFile(deepest), TStoreCodecResult::Ok},
      {"nested one level too deep", StoreFile(nested), TStoreCodecResult::Invalid},
      {"a stray byte after the decrypted content", strayByte, TStoreCodecResult::CannotDecrypt},
      {"nothing", "", TStoreCodecResult::Invalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMasterPassword password;
    password.Set(TSecureWideString(u"pw"));
    Prompt none;
    TIdStoreList ids;
    EXPECT_EQ(Decode(c.file, password, none, ids), c.result);
    EXPECT_EQ(ids.size(), c.result == TStoreCodecResult::Ok ? 1u : 0u);

    // The same through the buffer the load read the file into: it is given up (wiped
    // and emptied) whatever the outcome, and the outcome is the same.
    foundation::TSecureBytes file(c.file);
    TIdStoreList fromBuffer;
    EXPECT_EQ(DecodeIdStore(std::move(file), password, none.Ask(), fromBuffer), c.result);
    EXPECT_TRUE(file.empty());  // NOLINT(bugprone-use-after-move): the decoder empties it
    EXPECT_EQ(fromBuffer.size(), ids.size());
  }
}

// A PFX whose authSafe is a DigestedData (which reads, as its own content type) is no
// store: only Data or EncryptedData stand there. No password is asked or kept.
TEST(StoreCodec, AnAuthSafeOfAnotherContentTypeIsRefusedWithoutAPrompt) {
  const std::string file = testsupport::FromHex(
      "304A020103304506092A864886F70D010705A0383036020100300906052B0E03021A0500301006092A864886F70D010701A0030401"
      "78041411F6AD8EC52A2984ABAAFD7C3B516503785C2072");
  TMasterPassword password;
  Prompt prompt{{u"typed"}};
  TIdStoreList ids;
  EXPECT_EQ(Decode(file, password, prompt, ids), TStoreCodecResult::Invalid);
  EXPECT_EQ(prompt.calls, 0);
  EXPECT_FALSE(password.IsSet());
  EXPECT_TRUE(ids.empty());
}

TEST(StoreCodec, EncodingNeedsAPasswordAndRandomBytes) {
  TIdStoreList ids;
  TMasterPassword unset;
  auto random = foundation::DefaultRandClass.Create();
  pki::TDerBlob encoded;
  EXPECT_EQ(EncodeIdStore(ids, unset, random.get(), encoded), TStoreCodecResult::CannotEncode);
  TMasterPassword set;
  set.Set(TSecureWideString(u"pw"));
  EXPECT_EQ(EncodeIdStore(ids, set, nullptr, encoded), TStoreCodecResult::CannotEncode);
  EXPECT_TRUE(encoded.Empty());
}

TEST(StoreCodec, PaddingIsOneToEightBytesOfItsOwnCount) {
  for (const size_t len : {0u, 1u, 7u, 8u, 9u, 16u}) {
    SCOPED_TRACE(len);
    const std::string plain(len, 'p');
    const foundation::TSecureBytes padded =
        kelvane::PadToBlocks(reinterpret_cast<const uint8_t*>(plain.data()), len, 8);
    const size_t n = 8 - len % 8;
    EXPECT_EQ(padded.view(), plain + std::string(n, static_cast<char>(n)));
  }
}

}  // namespace
