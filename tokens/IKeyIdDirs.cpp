#include "tokens/IKeyIdDirs.h"

#include "pki/DerReader.h"
#include "tokens/Crc16.h"
#include "tokens/IKeyAPI.h"
#include "tokens/IdOperations.h"

#include <array>
#include <cstring>

namespace tokens {
namespace {

// ikey_ChangeDir flags.
constexpr uint32_t kIKeyEnterSubdir = 0x110;  // a subdirectory by its entry id
constexpr uint32_t kIKeyParentDir = 0x20;
constexpr uint32_t kIKeyDirByName = 0x300;
// ikey_CreateDir and ikey_DeleteDir flags.
constexpr uint32_t kIKeyCreateDirFlags = 0x10000;
constexpr uint32_t kIKeyDeleteDirFlags = 0x10300;
// ikey_OpenFile flags.
constexpr uint32_t kIKeyOpenFileFlags = 0x10;
// Entry type of a directory in a listing record.
constexpr uint8_t kIKeyEntryDirectory = 1;
// The two files of an ID directory.
constexpr uint32_t kDescriptionFile = 0;
constexpr uint32_t kKeyFile = 1;
// Bytes a directory reserves beyond its two files' data.
constexpr uint64_t kIdDirOverhead = 8;

using TFileRecord = std::array<uint8_t, kIKeyFileRecordSize>;

uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t FileId(const TFileRecord& r) { return Get32(r.data()); }
uint32_t FileSize(const TFileRecord& r) { return Get32(r.data() + 8); }
uint8_t EntryType(const TFileRecord& r) { return r[12]; }
uint8_t ReadAccess(const TFileRecord& r) { return r[13]; }
bool FileReadable(const TFileRecord& r) { return (r[28] & 0x01) != 0; }

// The token's memory size: no file on it can be larger.
int32_t ReadMemorySize(uint32_t context, uint32_t& memory) {
  uint8_t bytes[4] = {};
  const int32_t code = ikey_GetProperty(context, kIKeyPropMemorySize, 0, bytes, sizeof bytes);
  memory = code == kIKeyOk ? Get32(bytes) : 0;
  return code;
}

// A size the token reported for a file: above 0, within its memory and no larger than
// any ID file. The last bound holds whatever memory size the module reports, so that a
// module that lies about both cannot make us allocate gigabytes for one file.
bool PlausibleSize(uint32_t size, uint32_t memory) {
  return size > 0 && size <= memory && size <= kMaxIKeyIdFileSize;
}

// Reads an open file of the given size whole into out; false when the read failed
// or the token gave fewer bytes.
template <class Buffer>
bool ReadWhole(uint32_t context, uint32_t size, Buffer& out, int32_t& code) {
  out.resize(size);
  uint32_t count = 0;
  code = ikey_Read(context, 0, 0, out.data(), size, &count);
  return code == kIKeyOk && count == size;
}

// What the key file of an ID directory holds.
enum class TKeyFile {
  // Bytes missing: no file (10), or one of size 0, of fewer bytes than its size, or of
  // bytes that do not begin with one whole DER or BER tree (zeros, a tree cut short:
  // IsHalfWrittenIdData). This is what a write cut short leaves (a kill or a pulled-out
  // token between the key file's creation and the end of its write), and nothing else
  // does: the ID is not there yet.
  HalfWritten,
  // It cannot be read: the open or the read fails (code), the file is not readable, or
  // the token reports a size no ID file has.
  Unreadable,
  // Written whole: bytes that begin with a whole tree (or nest too deeply to judge), in
  // data. Whether they are a key this program can use is the caller's matter (another
  // kind of key, or a key followed by more bytes, is such a file too).
  Written,
};

// Reads the key file of the ID directory the context is in. Its bytes go to data when
// the file was read whole, also when they show it half-written; a short read's bytes
// are never kept. code is the failing call's code when the file is unreadable, else 0.
TKeyFile ReadIdKeyFile(uint32_t context, uint32_t memory, foundation::TSecureBytes& data,
                       int32_t& code) {
  data.clear();
  TFileRecord record{};
  code = ikey_OpenFile(context, kIKeyOpenFileFlags, kKeyFile, record.data(), kIKeyFileRecordSize);
  if (code == kIKeyFileNotFound) {
    code = kIKeyOk;
    return TKeyFile::HalfWritten;
  }
  if (code != kIKeyOk) return TKeyFile::Unreadable;
  const uint32_t size = FileSize(record);
  // Unreadable unless the flags allow the read and the size is one an ID file has.
  TKeyFile result = TKeyFile::Unreadable;
  if (FileReadable(record) && size == 0) {
    result = TKeyFile::HalfWritten;
  } else if (FileReadable(record) && PlausibleSize(size, memory)) {
    if (ReadWhole(context, size, data, code)) {
      result = IsHalfWrittenIdData(data.data(), data.size()) ? TKeyFile::HalfWritten : TKeyFile::Written;
    } else {
      data.clear();
      if (code == kIKeyOk) result = TKeyFile::HalfWritten;  // fewer bytes than its size
    }
  }
  ikey_CloseFile(context);
  return result;
}

// One root directory the listing has entered, named name. An ID directory whose
// description reads whole and decodes and whose key file is not half-written is
// appended to ids and, when keys is given, its key to keys: the key file's bytes when
// it was written whole (whether or not they are a key this program can use), else (it
// cannot be read) an empty entry, so that the two lists stay parallel. A directory
// that is no ID or not yet one is passed over: no ID label, no description file, an
// empty description or one that holds fewer bytes than its size or is no DER string,
// a half-written key file. Answers 0 to go on; anything that would hide an ID ends the
// listing with a code: a failing call of the library, or a description size no ID file
// has (8).
int32_t ReadIdDirectory(uint32_t context, const AnsiString& name, uint32_t memory, TiKeyIdList& ids,
                        TMasterKeyList* keys) {
  AnsiString idName;
  if (ParseTokenObjectLabel(name, idName) != TLabelKind::Prefixed) return kIKeyOk;

  TFileRecord record{};
  int32_t code = ikey_OpenFile(context, kIKeyOpenFileFlags, kDescriptionFile, record.data(),
                               kIKeyFileRecordSize);
  if (code == kIKeyFileNotFound) return kIKeyOk;
  if (code != kIKeyOk) return code;
  const uint32_t size = FileSize(record);
  AnsiString description;
  bool read = false;
  // An empty description is a state a token can hold (a write cut short right after
  // the file was made): passed over, as one cut short is.
  if (FileReadable(record) && size > 0) {
    if (PlausibleSize(size, memory)) read = ReadWhole(context, size, description, code);
    else code = kIKeyBadResponse;
  }
  // A file the token cannot close ends the listing too: passing over it would show the
  // token as read with IDs missing. The first failure is the one reported.
  const int32_t closed = ikey_CloseFile(context);
  if (code != kIKeyOk) return code;
  if (closed != kIKeyOk) return closed;
  if (!read) return kIKeyOk;

  auto id = std::make_unique<TiKeyId>();
  id->Name = idName;
  id->Label = name;
  int32_t pos = 0;
  uint32_t tag = 0;
  if (!pki::DerReadAnyString(reinterpret_cast<const uint8_t*>(description.data()),
                             static_cast<int32_t>(description.size()), pos, id->Description, tag))
    return kIKeyOk;
  id->Tag = static_cast<int>(tag);
  foundation::TSecureBytes key;
  int32_t keyCode = kIKeyOk;
  // A key file that cannot be read leaves the ID listed without a key.
  if (ReadIdKeyFile(context, memory, key, keyCode) == TKeyFile::HalfWritten) return kIKeyOk;
  ids.push_back(std::move(id));
  if (keys != nullptr) keys->push_back(std::make_unique<TMasterKeyData>(std::move(key)));
  return kIKeyOk;
}

// The create (byte 4) or delete (byte 5) condition of the token's root: 260 for the
// user PIN, 261 for the SO PIN, 4 for anything else; or the failing read's code.
int32_t RootAccessNeed(uint32_t context, size_t byte) {
  uint8_t access[16] = {};
  const int32_t code = ikey_GetProperty(context, kIKeyPropRootAccess, 0, access, sizeof access);
  if (code != kIKeyOk) return code;
  if (access[byte] == 1) return kIKeyUserPinNeeded;
  if (access[byte] == 2) return kIKeySoPinNeeded;
  return kIKeyAccessDenied;
}

bool PinNeeded(int32_t code) { return code == kIKeyUserPinNeeded || code == kIKeySoPinNeeded; }

// A new context with the token of this serial number open in it.
int32_t OpenToken(const TIKeySerial& serial, uint32_t& context) {
  int32_t code = ikey_CreateContext(&context, kIKeyContextFlags, kIKeyApiVersion);
  if (code != kIKeyOk) {
    context = 0;
    return code;
  }
  code = ikey_OpenDevice(context, kIKeyOpenBySerial, serial.data());
  if (code != kIKeyOk) {
    ikey_DeleteContext(context);
    context = 0;
  }
  return code;
}

// OpenToken for an operation that changes the token: its security state is reset
// first, so that a PIN an earlier process verified and never reset (it was killed)
// does not let the change through without the prompt.
int32_t OpenTokenReset(const TIKeySerial& serial, uint32_t& context) {
  int32_t code = OpenToken(serial, context);
  if (code != kIKeyOk) return code;
  code = IKeyResetSecurity(context);
  if (code != kIKeyOk) IKeyEndContext(context);
  return code;
}

// Puts the context into the directory of this label. With a browsed token (a serial
// number other than zero) that token alone is asked: no other device is opened, so
// that no PIN typed for it is ever verified on another one. Without one, every device
// is walked from the first, and a kept context goes on from its device. Answers 0, or
// the failing code with readCode 264 (the browsed token is not inserted, or no
// inserted token holds the directory) or 263 (anything else).
int32_t EnterIdDirectory(uint32_t context, const AnsiString& label, const TIKeySerial& browsed,
                         bool kept, int32_t& readCode) {
  readCode = kIKeyIdNotReadable;
  int32_t code = kIKeyOk;
  if (browsed != TIKeySerial{}) {
    if (!kept) code = ikey_OpenDevice(context, kIKeyOpenBySerial, browsed.data());
    if (code == kIKeyNoDevice) readCode = kIKeyIdNotOnToken;
    if (code != kIKeyOk) return code;
    return ikey_ChangeDir(context, kIKeyDirByName, 0, label.c_str());
  }
  if (!kept) code = ikey_OpenDevice(context, kIKeyOpenFirst, nullptr);
  for (size_t devices = 0;;) {
    if (code == kIKeyNoDevice) {
      readCode = kIKeyIdNotOnToken;
      return code;
    }
    if (code != kIKeyOk) return code;
    code = ikey_ChangeDir(context, kIKeyDirByName, 0, label.c_str());
    if (code != kIKeyDirNotFound) return code;
    if (++devices >= kMaxIKeyDevices) return kIKeyAborted;
    code = ikey_OpenDevice(context, kIKeyOpenNext, nullptr);
  }
}

// The PIN that reading the key file of the ID directory the context is in needs, after
// its open was denied: 260 for the user PIN, 261 for the SO PIN, 4 for anything else;
// or the failing call's code.
int32_t KeyFileAccessNeed(uint32_t context) {
  TFileRecord info{};
  const int32_t code = ikey_GetFileInfo(context, 0, kKeyFile, 0, info.data(), kIKeyFileRecordSize);
  if (code != kIKeyOk) return code;
  if (ReadAccess(info) == 1) return kIKeyUserPinNeeded;
  if (ReadAccess(info) == 2) return kIKeySoPinNeeded;
  return kIKeyAccessDenied;
}

// Reads the key file of the directory of this label, the context in the root and back
// there afterwards: 0 with what the file holds, 260 or 261 when reading it needs a PIN,
// else the first failing call's code (a failed read, a pulled-out token say, is the
// cause of what fails after it).
int32_t ReadKeyFileOf(uint32_t context, const AnsiString& label, foundation::TSecureBytes& key,
                      TKeyFile& keyFile) {
  uint32_t memory = 0;
  int32_t code = ReadMemorySize(context, memory);
  if (code != kIKeyOk) return code;
  code = ikey_ChangeDir(context, kIKeyDirByName, 0, label.c_str());
  if (code != kIKeyOk) return code;
  int32_t keyCode = kIKeyOk;
  keyFile = ReadIdKeyFile(context, memory, key, keyCode);
  if (keyCode == kIKeyAccessDenied) keyCode = KeyFileAccessNeed(context);
  code = ikey_ChangeDir(context, kIKeyParentDir, 0, nullptr);
  if (keyCode != kIKeyOk && !PinNeeded(keyCode)) return keyCode;
  return code != kIKeyOk ? code : keyCode;
}

// On a token whose root holds a directory of this label (the context in the root): a
// directory whose key file is half-written is what a write cut short left, and is
// removed; answers 0 then. A key file written whole stays (15), whatever it holds, and
// so does one that cannot be read (the failing call's code, else 15): only what shows
// itself half-written is removed. Reading the key file needs the user PIN and removing
// the directory may need a PIN: 260 or 261 then, with the context back in the root.
// Every pass decides anew from what the token shows, so the PINs may be verified again
// between passes.
int32_t RemoveIncompleteIdDir(uint32_t context, const AnsiString& label) {
  foundation::TSecureBytes key;
  TKeyFile keyFile = TKeyFile::Unreadable;
  int32_t code = ReadKeyFileOf(context, label, key, keyFile);
  key.clear();
  if (code != kIKeyOk) return code;
  if (keyFile != TKeyFile::HalfWritten) return kIKeyExists;
  code = ikey_DeleteDir(context, kIKeyDeleteDirFlags, 0, label.c_str());
  if (code == kIKeyAccessDenied) return RootAccessNeed(context, 5);
  return code;
}

// The key file of the directory of this label, read for Delete ID (the context in the
// root, and back there afterwards): 0 when it reads whole and heldKey accepts its
// bytes; refused when it does not (bytes the caller does not hold, or a file that is
// missing, empty, short or cannot be read without a failing call). 260 or 261 when
// reading it needs a PIN; else the first failing call's code.
int32_t CheckIdKeyFile(uint32_t context, const AnsiString& label, const TKeyCheck& heldKey,
                       bool& refused) {
  foundation::TSecureBytes key;
  TKeyFile keyFile = TKeyFile::Unreadable;
  const int32_t code = ReadKeyFileOf(context, label, key, keyFile);
  refused = code == kIKeyOk &&
            (keyFile == TKeyFile::Unreadable || key.empty() || !heldKey || !heldKey(key));
  return code;
}

}  // namespace

int32_t IKeyListIds(const TIKeySerial& serial, AnsiString& tokenName, TiKeyIdList* ids,
                    TMasterKeyList* keys, std::string_view userPin) {
  tokenName.clear();
  uint32_t context = 0;
  int32_t code = OpenToken(serial, context);
  if (code != kIKeyOk) return code;
  auto end = [&](int32_t failing) {
    const int32_t closed = IKeyEndContext(context);
    return failing != kIKeyOk ? failing : closed;
  };

  code = IKeyReadTokenName(context, tokenName);
  if (code != kIKeyOk || ids == nullptr) return end(code);
  VerifyUserPin(userPin, context, code);
  if (code != kIKeyOk) return end(code);
  uint32_t memory = 0;
  code = ReadMemorySize(context, memory);
  if (code != kIKeyOk) return end(code);

  for (uint32_t index = 0;; ++index) {
    // A token whose directory does not end must not keep the caller forever.
    if (index >= kMaxIKeyDirEntries) return end(kIKeyAborted);
    TFileRecord record{};
    code = ikey_Directory(context, 0, index, record.data(), kIKeyFileRecordSize);
    if (code == kIKeyNoMoreEntries) break;
    if (code != kIKeyOk) return end(code);
    if (EntryType(record) != kIKeyEntryDirectory) continue;

    code = ikey_ChangeDir(context, kIKeyEnterSubdir, FileId(record), nullptr);
    if (code != kIKeyOk) return end(code);
    // A directory without a name (24) is not an ID: passed over. Any other failure
    // ends the listing, so that no ID goes missing in silence.
    AnsiString name;
    code = IKeyReadNameProperty(context, kIKeyPropDirName, name);
    if (code == kIKeyItemNotFound) code = kIKeyOk;
    else if (code == kIKeyOk) code = ReadIdDirectory(context, name, memory, *ids, keys);
    if (code != kIKeyOk) return end(code);
    code = ikey_ChangeDir(context, kIKeyParentDir, 0, nullptr);
    if (code != kIKeyOk) return end(code);
  }
  return end(kIKeyOk);
}

void IKeyReadIdData(const AnsiString& label, foundation::TSecureBytes& data,
                    TIKeySerial& serialOut, int32_t& status, uint32_t& context,
                    int32_t& readCode, const TIKeySerial& browsed, bool* notWhole) {
  data.clear();
  if (notWhole != nullptr) *notWhole = false;
  bool fileOpen = false;
  // Every failure: the data wiped, the file and the device closed, the context
  // deleted, the failing call's code as the status.
  auto fail = [&](int32_t failing, int32_t why) {
    data.clear();
    if (fileOpen) ikey_CloseFile(context);
    if (context != 0) IKeyEndContext(context);
    status = failing;
    readCode = why;
  };

  const bool kept = context != 0;
  int32_t code = kIKeyOk;
  if (!kept) {
    code = ikey_CreateContext(&context, kIKeyContextFlags, kIKeyApiVersion);
    if (code != kIKeyOk) {
      context = 0;
      return fail(code, kIKeyIdNotReadable);
    }
  }
  // What a write cut short leaves, or a removal since the caller's listing, on the
  // browsed token (inserted: its device opened): the directory or its key file gone,
  // or a key file with bytes missing.
  const bool onBrowsed = browsed != TIKeySerial{};
  const auto failNotWhole = [&](int32_t failing) {
    if (notWhole != nullptr && onBrowsed) *notWhole = true;
    fail(failing, kIKeyIdNotReadable);
  };
  int32_t why = kIKeyIdNotReadable;
  code = EnterIdDirectory(context, label, browsed, kept, why);
  if (code == kIKeyDirNotFound) return failNotWhole(code);
  if (code != kIKeyOk) return fail(code, why);
  // A PIN that some earlier process verified and never reset must not open the key
  // file: the token starts this read with a clean security state. (A kept context
  // carries the PIN the user just typed.)
  if (!kept) {
    code = IKeyResetSecurity(context);
    if (code != kIKeyOk) return fail(code, kIKeyIdNotReadable);
  }

  TFileRecord record{};
  code = ikey_OpenFile(context, kIKeyOpenFileFlags, kKeyFile, record.data(), kIKeyFileRecordSize);
  if (code == kIKeyAccessDenied) {
    const int32_t need = KeyFileAccessNeed(context);
    if (!PinNeeded(need)) return fail(need, kIKeyIdNotReadable);
    // The kept context goes back to the root: the next pass looks the directory up
    // from there.
    code = ikey_ChangeDir(context, kIKeyParentDir, 0, nullptr);
    if (code != kIKeyOk) return fail(code, kIKeyIdNotReadable);
    status = need;
    return;
  }
  if (code == kIKeyFileNotFound) return failNotWhole(code);
  if (code != kIKeyOk) return fail(code, kIKeyIdNotReadable);
  fileOpen = true;

  uint32_t memory = 0;
  code = ReadMemorySize(context, memory);
  if (code != kIKeyOk) return fail(code, kIKeyIdNotReadable);
  const uint32_t size = FileSize(record);
  if (size == 0) return failNotWhole(kIKeyIdNotReadable);
  if (!PlausibleSize(size, memory)) return fail(kIKeyIdNotReadable, kIKeyIdNotReadable);
  if (!ReadWhole(context, size, data, code)) {
    if (code == kIKeyOk) return failNotWhole(kIKeyIdNotReadable);  // fewer bytes than its size
    return fail(code, kIKeyIdNotReadable);
  }
  if (notWhole != nullptr && onBrowsed && IsHalfWrittenIdData(data.data(), data.size()))
    return failNotWhole(kIKeyIdNotReadable);
  code = ikey_CloseFile(context);
  fileOpen = false;
  if (code != kIKeyOk) return fail(code, kIKeyIdNotReadable);
  TIKeySerial serial{};
  code = ikey_GetProperty(context, kIKeyPropSerial, 0, serial.data(), serial.size());
  if (code != kIKeyOk) return fail(code, kIKeyIdNotReadable);
  code = IKeyEndContext(context);
  if (code != kIKeyOk) return fail(code, kIKeyIdNotReadable);
  serialOut = serial;
  status = kIKeyOk;
}

void IKeyWriteIdDir(const AnsiString& label, const uint8_t* key, int keyLength,
                    const uint8_t* description, int descriptionLength, const TIKeySerial& serial,
                    uint32_t& context, int32_t& status, bool* notReset) {
  if (notReset != nullptr) *notReset = false;
  bool created = false;
  bool fileOpen = false;
  // Every failure: what was created is removed again, the device closed and the
  // context deleted, the failing code as the status.
  auto end = [&](int32_t failing) {
    if (fileOpen) ikey_CloseFile(context);
    if (created) {
      // The directory is current: back to the root to remove it.
      if (ikey_ChangeDir(context, kIKeyParentDir, 0, nullptr) == kIKeyOk)
        ikey_DeleteDir(context, kIKeyDeleteDirFlags, 0, label.c_str());
    }
    if (context != 0) IKeyEndContext(context);
    status = failing;
  };

  const uint64_t reserve = uint64_t{static_cast<uint32_t>(descriptionLength)} +
                           static_cast<uint32_t>(keyLength) + kIdDirOverhead;
  if (keyLength <= 0 || descriptionLength < 0 || key == nullptr ||
      (descriptionLength > 0 && description == nullptr) || reserve > UINT32_MAX)
    return end(17);  // "Invalid parameter."
  // A file that the listing and the read would not take is never written.
  if (static_cast<uint32_t>(keyLength) > kMaxIKeyIdFileSize ||
      static_cast<uint32_t>(descriptionLength) > kMaxIKeyIdFileSize)
    return end(kIKeyDataTooLong);

  int32_t code = kIKeyOk;
  // A kept context carries the PIN the user just typed: it is not reset.
  if (context == 0) {
    code = OpenTokenReset(serial, context);
    if (code != kIKeyOk) return end(code);
  }

  uint8_t dirRecord[kIKeyDirRecordSize] = {};
  Put32(dirRecord + 8, static_cast<uint32_t>(reserve));
  Put32(dirRecord + 12, 2);
  code = ikey_CreateDir(context, kIKeyCreateDirFlags, label.c_str(), 0, dirRecord,
                        kIKeyDirRecordSize);
  if (code == kIKeyExists) {
    // A write cut short (a kill, a pulled token) can leave the directory without a
    // whole key file; it is replaced. A complete ID stays and the write fails with 15.
    code = RemoveIncompleteIdDir(context, label);
    if (PinNeeded(code)) {
      status = code;  // the context stays open for the PIN
      return;
    }
    if (code != kIKeyOk) return end(code);
    code = ikey_CreateDir(context, kIKeyCreateDirFlags, label.c_str(), 0, dirRecord,
                          kIKeyDirRecordSize);
  }
  if (code == kIKeyAccessDenied) {
    code = RootAccessNeed(context, 4);
    if (PinNeeded(code)) {
      status = code;  // the context stays open for the PIN
      return;
    }
    return end(code);
  }
  if (code != kIKeyOk) return end(code);
  created = true;

  auto writeFile = [&](uint32_t id, const uint8_t* bytes, int length, uint8_t access) {
    TFileRecord record{};
    Put32(record.data(), id);
    Put32(record.data() + 8, static_cast<uint32_t>(length));
    record[12] = 2;
    record[13] = access;
    record[14] = 2;
    record[15] = 7;
    int32_t result = ikey_CreateFile(context, 0, record.data(), kIKeyFileRecordSize);
    if (result != kIKeyOk) return result;
    fileOpen = true;
    uint32_t count = 0;
    result = ikey_Write(context, 0, 0, bytes, static_cast<uint32_t>(length), &count);
    if (result != kIKeyOk) return result;
    // A write the token took only in part leaves a damaged ID behind.
    if (count != static_cast<uint32_t>(length)) return kIKeyAborted;
    result = ikey_CloseFile(context);
    fileOpen = false;
    return result;
  };
  code = writeFile(kDescriptionFile, description, descriptionLength, 0);
  if (code == kIKeyOk) code = writeFile(kKeyFile, key, keyLength, 1);
  if (code != kIKeyOk) return end(code);

  created = false;  // complete: it stays, whatever ending the context answers
  status = IKeyEndContext(context, notReset);
}

void IKeyDeleteIdDir(const AnsiString& label, const TIKeySerial& serial, const TKeyCheck& heldKey,
                     uint32_t& context, int32_t& status, bool& refused, bool* notReset) {
  refused = false;
  if (notReset != nullptr) *notReset = false;
  auto end = [&](int32_t failing) {
    if (context != 0) IKeyEndContext(context);
    status = failing;
  };
  int32_t code = kIKeyOk;
  if (context == 0) {  // a kept context is not reset, as in the write
    code = OpenTokenReset(serial, context);
    if (code != kIKeyOk) return end(code);
  }
  // The key the directory holds now is the one that decides: another program may have
  // written it since the listing the caller checked.
  code = CheckIdKeyFile(context, label, heldKey, refused);
  if (PinNeeded(code)) {
    status = code;  // the context stays open, in the root, for the PIN
    return;
  }
  if (code != kIKeyOk) return end(code);
  if (refused) {
    status = IKeyEndContext(context);  // left on the token; the caller says why
    return;
  }
  code = ikey_DeleteDir(context, kIKeyDeleteDirFlags, 0, label.c_str());
  if (code == kIKeyAccessDenied) {
    code = RootAccessNeed(context, 5);
    if (PinNeeded(code)) {
      status = code;
      return;
    }
    return end(code);
  }
  if (code != kIKeyOk) return end(code);
  // Removed. The PINs the removal needed are not left to the library's clean-up to
  // forget: the security state is reset first.
  code = IKeyResetSecurity(context);
  if (code != kIKeyOk) {
    // It failed twice: the removal stands, a PIN may stay verified. The context is
    // closed and deleted, and the caller told.
    IKeyCloseContext(context);
    status = code;
    if (notReset != nullptr) *notReset = true;
    return;
  }
  code = ikey_Cleanup(context, 0);
  if (code != kIKeyOk) return end(code);  // the context is still ours to end
  context = 0;
  status = kIKeyOk;
}

}  // namespace tokens
