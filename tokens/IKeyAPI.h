// The binding of the iKey 1000 library IKEYAPI.dll and the iKey status codes.
//
// The library is never linked: the first call of any entry loads it by name (once per
// run; a failed load is final) and each entry is bound by name on its own first call
// (a failed lookup is tried again on the entry's next call). An entry that cannot be
// reached answers kIKeyApiMissing (-1) without calling anything; every other answer
// is the library's own, handed back unchanged. The library stays loaded until the
// process ends. Main thread only.
#pragma once

#include "foundation/Types.h"

#include <cstdint>

namespace tokens {

// ---- Status codes ------------------------------------------------------------------
// 0 success; 1 to 25 and 255 from the library; -1 made by this binding; 257 and up
// made by the iKey routines themselves.
constexpr int32_t kIKeyOk = 0;
constexpr int32_t kIKeyAccessDenied = 4;  // a PIN or the SO PIN is needed; a wrong PIN
constexpr int32_t kIKeyNoDevice = 6;      // no such device, or no further device
constexpr int32_t kIKeyDisconnected = 7;  // the device was pulled out
constexpr int32_t kIKeyBadResponse = 8;   // an invalid response received from the token
constexpr int32_t kIKeyDirNotFound = 9;
constexpr int32_t kIKeyNoMoreEntries = 10;  // no directory entry with that index
constexpr int32_t kIKeyFileNotFound = 10;   // no file with that id
constexpr int32_t kIKeyPinBlocked = 14;     // the user PIN's retries are used up
constexpr int32_t kIKeyExists = 15;         // the file or directory exists
constexpr int32_t kIKeyDataTooLong = 19;    // input data longer than expected
constexpr int32_t kIKeyDeviceInUse = 21;    // opened by another application
constexpr int32_t kIKeyItemNotFound = 24;
constexpr int32_t kIKeyAborted = 25;        // the operation aborted before completion
constexpr int32_t kIKeyApiMissing = -1;     // the library or the entry is not available
constexpr int32_t kIKeyPinNotDigits = 257;  // a user PIN holds a non-digit
constexpr int32_t kIKeyPinLength = 258;     // a user PIN is not 1 to 8 digits long
constexpr int32_t kIKeySoPinBlanks = 259;   // a new SO PIN has leading or trailing blanks
constexpr int32_t kIKeyUserPinNeeded = 260;
constexpr int32_t kIKeySoPinNeeded = 261;
constexpr int32_t kIKeyIdNotReadable = 263;  // a format with %s for the ID name
constexpr int32_t kIKeyIdNotOnToken = 264;   // a format with %s for the ID name

// The library's name as the programs show it.
constexpr char kIKeyLibraryName[] = "IKEYAPI.dll";

// Sizes of the records the entries fill or read.
constexpr uint32_t kIKeyFileRecordSize = 44;
constexpr uint32_t kIKeyDirRecordSize = 48;
// Arguments of ikey_CreateContext.
constexpr uint32_t kIKeyContextFlags = 0;
constexpr uint32_t kIKeyApiVersion = 512;
// Modes of ikey_OpenDevice.
constexpr uint32_t kIKeyOpenNext = 0;
constexpr uint32_t kIKeyOpenFirst = 1;
constexpr uint32_t kIKeyOpenBySerial = 3;
// Kinds of ikey_Verify and ikey_ChangeCode.
constexpr uint32_t kIKeyUserPin = 0;
constexpr uint32_t kIKeySoPin = 1;           // ikey_Verify: the SO PIN
constexpr uint32_t kIKeyUnblockUserPin = 1;  // ikey_ChangeCode: unblock with the SO PIN
constexpr uint32_t kIKeyChangeSoPin = 2;     // ikey_ChangeCode: the SO PIN
// Property ids.
constexpr uint32_t kIKeyPropCapabilities = 0;  // 4 bytes
constexpr uint32_t kIKeyPropMemorySize = 1;    // 4 bytes
constexpr uint32_t kIKeyPropRootAccess = 3;    // 16 bytes
constexpr uint32_t kIKeyPropDirName = 4;       // 33 bytes asked
constexpr uint32_t kIKeyPropProductInfo = 6;   // 8 bytes
constexpr uint32_t kIKeyPropSerial = 7;        // 8 bytes
constexpr uint32_t kIKeyPropTokenName = 11;    // 32 bytes
constexpr uint32_t kIKeyPropFileSystem = 12;   // 32 bytes

// ---- The entries ---------------------------------------------------------------------
// One wrapper per entry, named like it, with its arguments in its order.
int32_t ikey_CreateContext(uint32_t* context, uint32_t flags, uint32_t apiVersion);
int32_t ikey_DeleteContext(uint32_t context);
int32_t ikey_OpenDevice(uint32_t context, uint32_t mode, const void* data);
int32_t ikey_CloseDevice(uint32_t context);
int32_t ikey_ChangeDir(uint32_t context, uint32_t flags, uint32_t dirId, const char* name);
int32_t ikey_OpenFile(uint32_t context, uint32_t flags, uint32_t fileId, void* info,
                      uint32_t infoSize);
int32_t ikey_CloseFile(uint32_t context);
int32_t ikey_Directory(uint32_t context, uint32_t flags, uint32_t index, void* info,
                       uint32_t infoSize);
int32_t ikey_GetFileInfo(uint32_t context, uint32_t flags, uint32_t fileId, uint32_t reserved,
                         void* info, uint32_t infoSize);
int32_t ikey_Read(uint32_t context, uint32_t flags, uint32_t reserved, void* buffer,
                  uint32_t length, uint32_t* count);
int32_t ikey_Write(uint32_t context, uint32_t flags, uint32_t reserved, const void* buffer,
                   uint32_t length, uint32_t* count);
int32_t ikey_CreateDir(uint32_t context, uint32_t flags, const char* name, uint32_t dirId,
                       void* dirInfo, uint32_t dirInfoSize);
int32_t ikey_DeleteDir(uint32_t context, uint32_t flags, uint32_t dirId, const char* name);
int32_t ikey_CreateFile(uint32_t context, uint32_t flags, void* info, uint32_t infoSize);
int32_t ikey_Verify(uint32_t context, uint32_t kind, const void* code, uint32_t length);
int32_t ikey_ChangeCode(uint32_t context, uint32_t kind, const void* oldCode, uint32_t oldLength,
                        const void* newCode, uint32_t newLength);
int32_t ikey_ResetSecurityState(uint32_t context, uint32_t flags);
int32_t ikey_Cleanup(uint32_t context, uint32_t flags);
int32_t ikey_GetProperty(uint32_t context, uint32_t id, uint32_t flags, void* buffer,
                         uint32_t size);
int32_t ikey_SetProperty(uint32_t context, uint32_t id, uint32_t flags, const void* buffer,
                         uint32_t size);
// The versions as 32-bit values; -1 when the entry cannot be reached.
int32_t ikey_GetLibVersion();
int32_t ikey_GetDriverVersion();

// The address of an entry of the loaded library, loading it on the first call;
// nullptr when the library or the entry is missing.
void* IKeyApiProc(const char* name);

// ---- Versions ------------------------------------------------------------------------

// True when neither version query answers -1.
bool IKeyIsDriverPresent();
// "a.b.c": bits 24 to 31, 16 to 23 and 0 to 15 of the library version.
AnsiString IKeyLibVersionText(int32_t version);
// "a.b.c.d": the four bytes of the driver version, most significant first.
AnsiString IKeyDriverVersionText(int32_t version);

// ---- Code table ------------------------------------------------------------------------

// The message number of an iKey status code; 0 for 0 and for every code not in the table.
uint8_t IKeyErrorMessage(int32_t code);
// The message's text; for a code without one, the general failure text with the code
// (foundation::FailureText), never an empty text. The texts of 263 and 264 are formats
// with one %s for the ID name.
void IKeyErrorText(int32_t code, WideString& text);
WideString IKeyErrorText(int32_t code);

}  // namespace tokens
