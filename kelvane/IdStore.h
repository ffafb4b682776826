// The ID store: every encryption ID Kelvane keeps, in memory (IdStoreList) and in its
// file, a PKCS#12 PFX encrypted under the Master Password (layout and codec:
// StoreCodec.h). This part reads and writes the file, asks for the Master Password
// and shows the error boxes; the codec does the rest.
#pragma once

#include "foundation/Types.h"
#include "kelvane/StoreCodec.h"
#include "pki/SafeBags.h"

#include <memory>
#include <string>

class QWidget;

namespace kelvane {

class TConfig;

// Help contexts of the Master Password prompts.
constexpr int kEnterMasterPasswordHelp = 1001;
constexpr int kSetMasterPasswordHelp = 1003;
// The longest Master Password the Set Password dialog takes.
constexpr int kMasterPasswordMaxLength = 100;

class TIdStore {
 public:
  explicit TIdStore(TConfig& config) : config_(config) {}
  TIdStore(const TIdStore&) = delete;
  TIdStore& operator=(const TIdStore&) = delete;

  // Entry points of the start-up and of the main window's slots. A bad file, a failed
  // save or a cancelled prompt ends in the Boolean after its own box (or none); none
  // of them is thrown.
  //
  // Start-up, the ID store (the last step before the main window): opens the store
  // file (a missing one is created and becomes a new store at once, for which the user
  // chooses the Master Password), asks the Master Password once, decrypts and reads
  // every keyBag into the list. Anything in place of the file that is not a regular
  // file (a folder, a FIFO, a device) is refused without blocking. False, after its
  // message (none when the user cancelled the prompt), when the start-up must stop.
  bool LoadIdStore();

  // Writes the whole list to the file, asking for a new Master Password first when
  // none has been chosen or entered yet (an empty one once chosen is not asked
  // again). The file is replaced atomically: a failed save leaves the old file as it
  // was. False after a cancelled prompt (nothing written) or after the error box of a
  // failed save. Owner: the window that owns the Set Password dialog.
  bool SaveIdStore(QWidget* owner);

  // Adds an ID and saves the store. When the save fails or is cancelled the ID is
  // taken out again, so that the list never holds an ID that the file lacks.
  bool AddIdAndSave(std::unique_ptr<pki::T12PkeyBag> bag, QWidget* owner);

  // The IDs in file order.
  const TIdStoreList& IdStoreList() const { return list_; }

  // The Master Password of the run: set once chosen or entered.
  const TMasterPassword& MasterPassword() const { return masterPassword_; }

 private:
  // Reads the file into bytes; false after ShowOpenError. A missing file is created
  // empty (mode 0600).
  bool ReadStoreFile(foundation::TSecureBytes& bytes);
  // Asks for the Master Password at the load (the Enter Password dialog).
  bool AskMasterPassword(foundation::TSecureWideString& password) const;

  void ShowOpenError(int error, const WideString& reason = {}) const;
  void ShowDecryptError() const;
  void ShowInvalidError() const;
  void ShowSaveError(int error) const;

  TConfig& config_;
  TIdStoreList list_;
  // Lives in the store, its one user, for the whole run; wiped when the store goes.
  TMasterPassword masterPassword_;
};

}  // namespace kelvane
