// The ID store: every encryption ID Kelvane keeps, in memory (IdStoreList) and in its
// file, a PKCS#12 PFX encrypted under the Master Password. The file holds exactly:
//   PFX { version 3, authSafe ContentInfo EncryptedData {
//     version 0, EncryptedContentInfo { data, pbeWithSHAAnd128BitRC2-CBC
//       { 20-byte salt, 2000 iterations }, [0] IMPLICIT ciphertext } } }   (no MacData)
// and the plaintext is the AuthenticatedSafe SEQUENCE { ContentInfo Data { the
// SafeContents of keyBags } } padded with n bytes of value n (1 to 8).
#pragma once

#include "foundation/Types.h"
#include "pki/SafeBags.h"

#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace kelvane {

class TConfig;

// The PBEParameter of every save.
constexpr int kStoreSaltLength = 20;
constexpr int kStoreIterations = 2000;
// Help contexts of the Master Password prompts.
constexpr int kEnterMasterPasswordHelp = 1001;
constexpr int kSetMasterPasswordHelp = 1003;
// The longest Master Password the Set Password dialog takes.
constexpr int kMasterPasswordMaxLength = 100;

using TIdStoreList = std::vector<std::unique_ptr<pki::T12PkeyBag>>;

class TIdStore {
 public:
  explicit TIdStore(TConfig& config) : config_(config) {}
  TIdStore(const TIdStore&) = delete;
  TIdStore& operator=(const TIdStore&) = delete;

  // Start-up step 8: opens the store file (a missing one is created and becomes a new
  // store at once, for which the user chooses the Master Password), asks the Master
  // Password once, decrypts and reads every keyBag into the list. False, after its
  // message (none when the user cancelled the prompt), when the start-up must stop.
  bool LoadIdStore();

  // Writes the whole list to the file, asking for a new Master Password first when
  // there is none yet. The file is replaced atomically: a failed save leaves the old
  // file as it was. False after a cancelled prompt (nothing written) or after the
  // error box of a failed save.
  bool SaveIdStore(QWidget* owner);

  // Adds an ID and saves the store. When the save fails or is cancelled the ID is
  // taken out again, so that the list never holds an ID that the file lacks.
  bool AddIdAndSave(std::unique_ptr<pki::T12PkeyBag> bag, QWidget* owner);

  const TIdStoreList& IdStoreList() const { return list_; }

 private:
  // Reads the file into bytes; false after ShowOpenError. A missing file is created
  // empty (mode 0600).
  bool ReadStoreFile(std::string& bytes);
  // Decodes the file's bytes into the list; false after the matching error box (or
  // silently after a cancelled prompt).
  bool DecodeStore(const std::string& bytes);
  // The store's encoding under the Master Password; empty when it cannot be made.
  pki::TDerBlob EncodeStore();

  void ShowOpenError(int error) const;
  void ShowDecryptError() const;
  void ShowInvalidError() const;
  void ShowSaveError(int error) const;

  TConfig& config_;
  TIdStoreList list_;
  bool promptCancelled_ = false;
};

}  // namespace kelvane
