#include "kelvane/IdStore.h"

#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/Utils.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/SetPasswordDlg.h"
#include "kelvane/Config.h"
#include "pki/ContentTypes.h"
#include "pki/DerReader.h"
#include "pki/DerWriter.h"
#include "pki/GenericEncoders.h"
#include "pki/PbeCipher.h"
#include "pki/Pfx.h"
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
constexpr int kStoreVersion = 3;

// Message numbers of the store's texts.
enum : uint8_t {
  kMsgCannotOpen = 53,
  kMsgCannotSave = 54,
  kMsgEnterMasterPassword = 55,
  kMsgCannotDecrypt = 56,
  kMsgInvalidStore = 57,
  kMsgNewPassword = 58,
  kMsgConfirmPassword = 59,
  kMsgMasterPasswordTitle = 60,
};

// The Master Password from a dialog's 8-bit buffer (ANSI code page); the 8-bit copy
// is wiped.
WideString PasswordFromBuffer(const TShortString& buffer) {
  AnsiString text(buffer.View());
  WideString password = foundation::AnsiToWide(text);
  foundation::WipeString(text);
  return password;
}

// The Master Password as the cipher takes it: UTF-16LE, no terminator.
TSecureBytes Utf16LeBytes(const WideString& text) {
  TSecureBytes bytes(text.size() * 2);
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return bytes;
}

// A message of the table formatted with the store's file name, then the system's text
// of an error number when there is one.
WideString FileMessage(uint8_t number, const AnsiString& fileName, int error) {
  WideString text = foundation::FormatMsgW(MsgText(number), {foundation::FileNameToWide(fileName)});
  if (error != 0)
    text += u"\r\n\r\n" + foundation::FileNameToWide(platform::SystemErrorText(error));
  return text;
}

}  // namespace

void TIdStore::ShowOpenError(int error) const {
  foundation::ErrorBoxW(FileMessage(kMsgCannotOpen, config_.IdStoreFileName(), error), nullptr);
}

void TIdStore::ShowDecryptError() const {
  // A cancelled prompt has said all there is to say.
  if (promptCancelled_) return;
  foundation::ErrorBoxW(FileMessage(kMsgCannotDecrypt, config_.IdStoreFileName(), 0), nullptr);
}

void TIdStore::ShowInvalidError() const {
  foundation::ErrorBoxW(FileMessage(kMsgInvalidStore, config_.IdStoreFileName(), 0), nullptr);
}

void TIdStore::ShowSaveError(int error) const {
  foundation::ErrorBoxW(FileMessage(kMsgCannotSave, config_.IdStoreFileName(), error), nullptr);
}

bool TIdStore::LoadIdStore() {
  list_.clear();
  promptCancelled_ = false;
  if (config_.IsStoreAtOldLocation()) return false;

  std::string bytes;
  if (!ReadStoreFile(bytes)) return false;
  // An empty file (also one just created) is a new store: the user chooses the
  // Master Password and the empty store is written at once.
  if (bytes.empty()) return SaveIdStore(nullptr);
  const bool ok = DecodeStore(bytes);
  foundation::WipeString(bytes);
  return ok;
}

bool TIdStore::ReadStoreFile(std::string& bytes) {
  const AnsiString& name = config_.IdStoreFileName();
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    // Missing: a new, empty store. A missing folder fails here with the same error.
    fd = ::open(name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, platform::kPrivateFileMode);
  }
  if (fd < 0) {
    ShowOpenError(errno);
    return false;
  }
  struct stat st {};
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EISDIR;
  } else if (st.st_size > INT32_MAX) {
    // Larger than any encoding the reader takes: not a store of ours.
    ::close(fd);
    ShowInvalidError();
    return false;
  }
  if (error == 0) {
    bytes.assign(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error = n < 0 ? errno : 0;
        break;
      }
      done += static_cast<size_t>(n);
    }
    if (done < bytes.size()) {
      foundation::WipeString(bytes);
      ::close(fd);
      ShowOpenError(error);  // a read error, or 0 for a file that came up short
      return false;
    }
  }
  ::close(fd);
  if (error != 0) {
    ShowOpenError(error);
    return false;
  }
  return true;
}

bool TIdStore::DecodeStore(const std::string& bytes) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto len = static_cast<int32_t>(bytes.size());
  // The readers cut every length to the bytes that are left; a file cut short must
  // not pass for a whole one, so the PFX's own length has to match the file's.
  int32_t cls = 0, length = 0;
  uint32_t tag = 0;
  uint8_t constructed = 0;
  const int32_t header = pki::DerReadHeader(data, len, 0, cls, tag, length, constructed);
  pki::TsmPFX pfx;
  int32_t pos = 0;
  if (header < 1 || length < 0 || static_cast<int64_t>(header) + length != len || !pfx.Decode(data, len, pos) ||
      pos != len || pfx.AuthSafe == nullptr) {
    ShowInvalidError();
    return false;
  }

  // From the authSafe inwards until the Data: every level of encryption is opened with
  // the one Master Password, which is asked at most once.
  pki::TctPrimitive* content = pfx.AuthSafe.get();
  while (content->Kind() != pki::ckData) {
    if (config_.MasterPassword().empty() && !promptCancelled_) {
      TShortString buffer;
      if (foundation::ExecEnterPasswordDlg(kPromptCaption, MsgText(kMsgEnterMasterPassword), buffer, 255,
                                           {}, nullptr, nullptr, kEnterMasterPasswordHelp, 0))
        config_.SetMasterPassword(PasswordFromBuffer(buffer));
      else
        promptCancelled_ = true;
    }
    if (pki::TsmAlgorithm* algorithm = content->Algorithm();
        algorithm != nullptr && !config_.MasterPassword().empty()) {
      const TSecureBytes key = Utf16LeBytes(config_.MasterPassword());
      algorithm->SelectMode(pki::amDecrypt);
      algorithm->SetKey(key.data(), static_cast<int32_t>(key.size()));
    }
    if (!content->Open() || content->Inner == nullptr) {
      ShowDecryptError();
      return false;
    }
    content = content->Inner.get();
  }

  // The AuthenticatedSafe inside, then the SafeContents of every Data in it.
  const auto& safe = static_cast<const pki::TctData&>(*content).Data;
  pki::TContentList contents;
  pos = 0;
  if (!pki::ReadAuthenticatedSafe(safe.data(), static_cast<int32_t>(safe.size()), pos, contents) ||
      pos != static_cast<int32_t>(safe.size())) {
    ShowDecryptError();
    return false;
  }
  // A store holds Data contents of keyBags only. Anything else is not one of ours: it
  // is refused whole, so that no later save can write a store without it.
  TIdStoreList ids;
  for (const auto& info : contents) {
    if (info->Kind() != pki::ckData) {
      ShowInvalidError();
      return false;
    }
    const auto& bagBytes = static_cast<const pki::TctData&>(*info).Data;
    pki::TBagList bags;
    int32_t bagPos = 0;
    if (!pki::ReadSafeContents(bagBytes.data(), static_cast<int32_t>(bagBytes.size()), bagPos, bags) ||
        bagPos != static_cast<int32_t>(bagBytes.size())) {
      ShowInvalidError();
      return false;
    }
    for (auto& bag : bags) {
      if (bag->Kind() != pki::bkKeyBag) {
        ShowInvalidError();
        return false;
      }
      ids.emplace_back(static_cast<pki::T12PkeyBag*>(bag.release()));
    }
  }
  list_ = std::move(ids);
  return true;
}

pki::TDerBlob TIdStore::EncodeStore() {
  pki::TDerBlob safeContents = pki::EncodeSafeContents(list_);
  if (safeContents.Empty()) return {};

  // The AuthenticatedSafe: one Data ContentInfo holding the SafeContents.
  pki::TctData data;
  data.Data = TSecureBytes(safeContents.Data(), static_cast<size_t>(safeContents.Len()));
  pki::FreeDerBlob(safeContents);
  pki::TDerBlob plain = pki::DerEncodeSequence(pki::EncodeContentInfo(data));

  // Padded with n bytes of value n to a whole number of cipher blocks (1 to 8 bytes).
  auto cipher = std::make_unique<pki::Ta12p128RC2>();
  const auto block = static_cast<size_t>(pki::Ta12p128RC2::Class.BlockSize());
  const size_t padding = block - static_cast<size_t>(plain.Len()) % block;
  TSecureBytes padded(plain.Data(), static_cast<size_t>(plain.Len()));
  pki::FreeDerBlob(plain);
  padded.resize(padded.size() + padding);
  for (size_t i = padded.size() - padding; i < padded.size(); ++i) padded[i] = static_cast<uint8_t>(padding);

  uint8_t salt[kStoreSaltLength] = {};  // the generator mixes in what the buffer holds
  if (config_.RandomGenerator() == nullptr || !config_.RandomGenerator()->RandomBytes(salt, sizeof salt))
    return {};
  cipher->Salt = TSecureBytes(salt, sizeof salt);
  cipher->Iterations = kStoreIterations;
  const TSecureBytes key = Utf16LeBytes(config_.MasterPassword());
  TSecureBytes encrypted;
  if (!cipher->SelectMode(pki::amEncrypt) || !cipher->SetKey(key.data(), static_cast<int32_t>(key.size())) ||
      !cipher->Process(padded.data(), static_cast<int32_t>(padded.size()), encrypted))
    return {};
  cipher->ClearKey();

  auto encryptedData = std::make_unique<pki::TctEncryptedData>();
  encryptedData->Version = 0;
  encryptedData->ContentType = pki::TctData::Class.OidIndex();
  encryptedData->ContentEncryptionAlgorithm = std::move(cipher);
  encryptedData->EncryptedContent = std::move(encrypted);

  pki::TsmPFX pfx;
  pfx.Version = kStoreVersion;
  pfx.AuthSafe = std::move(encryptedData);
  return pfx.Encode();
}

bool TIdStore::SaveIdStore(QWidget* owner) {
  if (config_.MasterPassword().empty()) {
    TShortString buffer;
    if (!foundation::ExecSetPasswordDlg(kPromptCaption, MsgText(kMsgNewPassword), MsgText(kMsgConfirmPassword),
                                        {}, buffer, kMasterPasswordMaxLength, MsgText(kMsgMasterPasswordTitle),
                                        owner, kSetMasterPasswordHelp, 0))
      return false;
    config_.SetMasterPassword(PasswordFromBuffer(buffer));
  }
  pki::TDerBlob encoded = EncodeStore();
  if (encoded.Empty()) {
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
