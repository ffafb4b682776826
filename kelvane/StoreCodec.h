// The ID store's codec: the store file's bytes to the list of IDs and back, under the
// Master Password. It shows nothing and asks nothing itself: the password prompt is a
// callback of the caller, and the outcome is a result that the caller reports.
//
// The file holds exactly one DER encoding:
//   PFX { version 3, authSafe ContentInfo EncryptedData {
//     version 0, EncryptedContentInfo { data, pbeWithSHAAnd128BitRC2-CBC
//       { 20-byte salt, 2000 iterations }, [0] IMPLICIT ciphertext } } }   (no MacData)
// and the plaintext is the AuthenticatedSafe SEQUENCE { ContentInfo Data { the
// SafeContents of keyBags } } padded with n bytes of value n (1 to 8).
#pragma once

#include "foundation/RandAbstract.h"
#include "foundation/SecureBuffer.h"
#include "pki/DerBlob.h"
#include "pki/SafeBags.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kelvane {

// The PBEParameter of every save, and the PFX version written.
constexpr int kStoreSaltLength = 20;
constexpr int kStoreIterations = 2000;
constexpr int kStoreVersion = 3;
// Encrypted levels nested inside one another that a load opens at most: each level is
// decrypted whole and kept until the load ends, so crafted nesting must not make the
// work and the memory grow with the square of the file's size.
constexpr int kStoreMaxEncryptionLevels = 16;

using TIdStoreList = std::vector<std::unique_ptr<pki::T12PkeyBag>>;

// The Master Password of a run. Being set (chosen at the first save or entered at the
// load) is a state of its own: the empty text is a valid Master Password once chosen,
// and keys the cipher with zero bytes. The text is wiped when it is forgotten or freed.
class TMasterPassword {
 public:
  TMasterPassword() = default;
  TMasterPassword(const TMasterPassword&) = delete;
  TMasterPassword& operator=(const TMasterPassword&) = delete;

  bool IsSet() const { return set_; }
  const foundation::TSecureWideString& Text() const { return text_; }
  void Set(foundation::TSecureWideString text) {
    text_ = std::move(text);
    set_ = true;
  }
  // Wipes the text; the password is then not set.
  void Forget() {
    text_.clear();
    set_ = false;
  }
  // The password as the cipher takes it: UTF-16LE, no terminator (none for the empty
  // text).
  foundation::TSecureBytes CipherKey() const { return foundation::SecureWideToUtf16Le(text_); }

 private:
  foundation::TSecureWideString text_;
  bool set_ = false;
};

enum class TStoreCodecResult : uint8_t {
  Ok,
  // The password prompt was cancelled: nothing more to report.
  Cancelled,
  // Not a store of ours: not exactly one PFX, an authSafe that is neither Data nor
  // EncryptedData, too many encrypted levels, or decrypted content other than Data
  // contents of keyBags.
  Invalid,
  // An encrypted level did not open under the password, or its plaintext is not an
  // AuthenticatedSafe (both what a wrong password gives).
  CannotDecrypt,
  // The save's encoding could not be made (no random bytes for the salt, a bag that
  // does not encode, the cipher refused).
  CannotEncode,
};

// Asks for the Master Password: true with the entered text (which may be empty) in
// Password, false when the user cancelled.
using TAskMasterPassword = std::function<bool(foundation::TSecureWideString& Password)>;

// Decodes a whole store file into Ids. Every encrypted level is opened with Password;
// when it is not set, Ask is called once (at the first encrypted level) and what it
// answers becomes the Master Password. Ids is filled only on Ok. After any other
// result a password entered during this call is forgotten (wiped): a wrong password
// does not stay in memory. A store that is not encrypted opens without Ask.
TStoreCodecResult DecodeIdStore(const uint8_t* Data, size_t Len, TMasterPassword& Password,
                                const TAskMasterPassword& Ask, TIdStoreList& Ids);
// The same over the file's bytes, which are wiped and freed as soon as the PFX has been
// read from them (empty afterwards, whatever the result): a large store is then not
// held in memory once more while its IDs are made.
TStoreCodecResult DecodeIdStore(foundation::TSecureBytes&& File, TMasterPassword& Password,
                                const TAskMasterPassword& Ask, TIdStoreList& Ids);

// Encodes Ids as a store file under Password (which must be set) with a fresh salt
// from Random. Encoded is filled only on Ok.
TStoreCodecResult EncodeIdStore(const TIdStoreList& Ids, const TMasterPassword& Password,
                                foundation::TRandAbstract* Random, pki::TDerBlob& Encoded);

// The plaintext padded to whole blocks: n bytes of value n, 1 to Block of them.
foundation::TSecureBytes PadToBlocks(const uint8_t* Data, size_t Len, size_t Block);

}  // namespace kelvane
