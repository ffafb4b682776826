#include "kelvane/IdStore.h"

#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/Utils.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "kelvane/Config.h"
#include "kelvane/KelvaneMessages.h"
#include "platform/AtomicFile.h"
#include "platform/SystemError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace kelvane {
namespace {

using foundation::MsgText;
using foundation::TSecureBytes;
using foundation::TShortString;

constexpr const char16_t* kPromptCaption = u"Orvisto Kelvane";

// Why something in place of the store file is not one: the file type named.
WideString NotARegularFileReason(mode_t mode) {
  if (S_ISDIR(mode)) return foundation::FileNameToWide(platform::SystemErrorText(EISDIR));
  if (S_ISFIFO(mode)) return u"Is a named pipe (FIFO), not a regular file";
  if (S_ISCHR(mode)) return u"Is a character device, not a regular file";
  if (S_ISBLK(mode)) return u"Is a block device, not a regular file";
  if (S_ISSOCK(mode)) return u"Is a socket, not a regular file";
  return u"Is not a regular file";
}

// A message of the table formatted with the store's file name, then the reason: the
// given text, else the system's text of an error number when there is one.
WideString FileMessage(uint8_t number, const AnsiString& fileName, int error, const WideString& reason = {}) {
  WideString text = foundation::FormatMsgW(MsgText(number), {foundation::FileNameToWide(fileName)});
  if (!reason.empty())
    text += u"\r\n\r\n" + reason;
  else if (error != 0)
    text += u"\r\n\r\n" + foundation::FileNameToWide(platform::SystemErrorText(error));
  return text;
}

}  // namespace

void TIdStore::ShowOpenError(int error, const WideString& reason) const {
  foundation::ErrorBoxW(FileMessage(kMsgCannotOpen, config_.IdStoreFileName(), error, reason), nullptr);
}

void TIdStore::ShowDecryptError() const {
  foundation::ErrorBoxW(FileMessage(kMsgCannotDecrypt, config_.IdStoreFileName(), 0), nullptr);
}

void TIdStore::ShowInvalidError() const {
  foundation::ErrorBoxW(FileMessage(kMsgInvalidStore, config_.IdStoreFileName(), 0), nullptr);
}

void TIdStore::ShowSaveError(int error) const {
  foundation::ErrorBoxW(FileMessage(kMsgCannotSave, config_.IdStoreFileName(), error), nullptr);
}

bool TIdStore::AskMasterPassword(foundation::TSecureWideString& password) const {
  TShortString buffer;
  if (!foundation::ExecEnterPasswordDlg(kPromptCaption, MsgText(kMsgEnterMasterPassword), buffer, 255, {},
                                        nullptr, nullptr, kEnterMasterPasswordHelp, 0))
    return false;
  foundation::AnsiToSecureWide(buffer.View(), password);
  return true;
}

bool TIdStore::LoadIdStore() {
  list_.clear();
  if (config_.IsStoreAtOldLocation()) return false;

  TSecureBytes bytes;
  if (!ReadStoreFile(bytes)) return false;
  // An empty file (also one just created) is a new store: the user chooses the
  // Master Password and the empty store is written at once.
  if (bytes.empty()) return SaveIdStore(nullptr);

  TIdStoreList ids;
  const TStoreCodecResult result = DecodeIdStore(
      std::move(bytes), masterPassword_,
      [this](foundation::TSecureWideString& password) { return AskMasterPassword(password); }, ids);
  switch (result) {
    case TStoreCodecResult::Ok:
      list_ = std::move(ids);
      return true;
    case TStoreCodecResult::Cancelled:
      return false;  // a cancelled prompt has said all there is to say
    case TStoreCodecResult::CannotDecrypt:
      ShowDecryptError();
      return false;
    case TStoreCodecResult::Invalid:
    case TStoreCodecResult::CannotEncode:
      break;
  }
  ShowInvalidError();
  return false;
}

bool TIdStore::ReadStoreFile(TSecureBytes& bytes) {
  const AnsiString& name = config_.IdStoreFileName();
  // O_NONBLOCK: a FIFO in the file's place must not block the open (it is refused
  // below); it changes nothing for a regular file.
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT) {
    // Missing: a new, empty store. A missing folder fails here with the same error.
    // No O_EXCL: a link whose target does not exist yet (a store kept in another
    // folder) gets its target created, not an "exists" error; a file that another
    // process made in the meantime is simply read.
    fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, platform::kPrivateFileMode);
  }
  if (fd < 0) {
    ShowOpenError(errno);
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    ShowOpenError(error);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    ShowOpenError(0, NotARegularFileReason(st.st_mode));
    return false;
  }
  if (st.st_size > INT32_MAX) {
    // Larger than any encoding the reader takes: not a store of ours.
    ::close(fd);
    ShowInvalidError();
    return false;
  }
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t done = 0;
  int error = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (done < bytes.size()) {
    bytes.clear();
    ShowOpenError(error);  // a read error, or 0 for a file that came up short
    return false;
  }
  return true;
}

bool TIdStore::SaveIdStore(QWidget* owner) {
  if (!masterPassword_.IsSet()) {
    TShortString buffer;
    if (!foundation::ExecSetPasswordDlg(kPromptCaption, MsgText(kMsgNewPassword), MsgText(kMsgConfirmPassword),
                                        {}, buffer, kMasterPasswordMaxLength, MsgText(kMsgMasterPasswordTitle),
                                        owner, kSetMasterPasswordHelp, 0))
      return false;
    foundation::TSecureWideString chosen;
    foundation::AnsiToSecureWide(buffer.View(), chosen);
    masterPassword_.Set(std::move(chosen));
  }
  pki::TDerBlob encoded;
  if (EncodeIdStore(list_, masterPassword_, config_.RandomGenerator(), encoded) != TStoreCodecResult::Ok) {
    ShowSaveError(0);
    return false;
  }
  const int error = platform::ReplaceFileAtomically(config_.IdStoreFileName(), encoded.Data(),
                                                    static_cast<size_t>(encoded.Len()));
  if (error != 0) {
    ShowSaveError(error);
    return false;
  }
  return true;
}

bool TIdStore::AddIdAndSave(std::unique_ptr<pki::T12PkeyBag> bag, QWidget* owner) {
  list_.push_back(std::move(bag));
  if (SaveIdStore(owner)) return true;
  list_.pop_back();
  return false;
}

}  // namespace kelvane
