/*
 * Binds the iKey library lazily: the library is opened once, at the first symbol lookup of any
 * entry, and kept for the run. Each ikey_ wrapper forwards to a TEntry that looks its symbol up on
 * first use and caches the address. A wrapper answers kIKeyApiMissing when the library or the
 * symbol is absent. The rest formats version numbers and maps status codes to message texts, with
 * a generic failure text for codes the table lacks.
 */
#include "tokens/IKeyAPI.h"

#include "foundation/Messages.h"
#include "platform/DynLibrary.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace tokens {
namespace {

// The library, loaded by the first call of any entry and kept for the run.
std::once_flag gLoadOnce;
// Stays null for the whole run when the open fails, since call_once never repeats it.
std::unique_ptr<platform::TDynLibrary> gLibrary;

// One bound entry: its name and its address once found.
template <class Fn>
struct TEntry {
  const char* name;
  // Atomic, so concurrent first calls can read and store it without a data race. Two of them may
  // both look the symbol up and store the same address.
  std::atomic<Fn> address{nullptr};
};

// Arguments are taken by value and passed on unchanged.
template <class Fn, class... Args>
int32_t CallEntry(TEntry<Fn>& entry, Args... args) {
  Fn fn = entry.address.load();
  // A missing symbol is not remembered: address stays null and each call looks it up again.
  if (!fn) {
    fn = reinterpret_cast<Fn>(IKeyApiProc(entry.name));
    entry.address.store(fn);
  }
  if (!fn) return kIKeyApiMissing;
  return fn(args...);
}

// decltype(&tokens::entry) takes the pointer type from the wrapper's own declaration, so the
// library entry is called with exactly the wrapper's parameter and return types. For example,
// g_ikey_Read holds the name "ikey_Read".
#define IKEY_ENTRY(entry) TEntry<decltype(&tokens::entry)> g_##entry{#entry};
IKEY_ENTRY(ikey_CreateContext)
IKEY_ENTRY(ikey_DeleteContext)
IKEY_ENTRY(ikey_OpenDevice)
IKEY_ENTRY(ikey_CloseDevice)
IKEY_ENTRY(ikey_ChangeDir)
IKEY_ENTRY(ikey_OpenFile)
IKEY_ENTRY(ikey_CloseFile)
IKEY_ENTRY(ikey_Directory)
IKEY_ENTRY(ikey_GetFileInfo)
IKEY_ENTRY(ikey_Read)
IKEY_ENTRY(ikey_Write)
IKEY_ENTRY(ikey_CreateDir)
IKEY_ENTRY(ikey_DeleteDir)
IKEY_ENTRY(ikey_CreateFile)
IKEY_ENTRY(ikey_Verify)
IKEY_ENTRY(ikey_ChangeCode)
IKEY_ENTRY(ikey_ResetSecurityState)
IKEY_ENTRY(ikey_Cleanup)
IKEY_ENTRY(ikey_GetProperty)
IKEY_ENTRY(ikey_SetProperty)
IKEY_ENTRY(ikey_GetLibVersion)
IKEY_ENTRY(ikey_GetDriverVersion)
#undef IKEY_ENTRY

struct TCodeMessage {
  // Status code as the library returns it, negative values included.
  int32_t code;
  // Message number passed to MsgText; 0 never appears in the table.
  uint8_t message;
};

// iKey status code -> message number.
constexpr TCodeMessage kCodeTable[] = {
    {1, 2},    {2, 3},    {3, 4},    {4, 5},    {5, 6},    {6, 7},    {7, 8},
    {8, 9},    {9, 10},   {10, 11},  {11, 12},  {12, 13},  {13, 14},  {14, 15},
    {15, 16},  {16, 17},  {17, 18},  {18, 19},  {19, 20},  {20, 21},  {21, 22},
    {22, 23},  {23, 24},  {24, 25},  {25, 26},  {255, 27}, {-1, 28},  {257, 31},
    {258, 32}, {259, 51}, {260, 29}, {261, 30}, {263, 90}, {264, 91},
};

}  // namespace

// Every caller waits for the one open. Afterwards lookups go straight to the loaded library, or
// give null when it could not be opened.
void* IKeyApiProc(const char* name) {
  std::call_once(gLoadOnce, [] { gLibrary = platform::TDynLibrary::Open(kIKeyLibraryName); });
  return gLibrary ? gLibrary->Symbol(name) : nullptr;
}

// Each wrapper only forwards its arguments; the result is the library's status or kIKeyApiMissing.
int32_t ikey_CreateContext(uint32_t* context, uint32_t flags, uint32_t apiVersion) {
  return CallEntry(g_ikey_CreateContext, context, flags, apiVersion);
}
int32_t ikey_DeleteContext(uint32_t context) { return CallEntry(g_ikey_DeleteContext, context); }
int32_t ikey_OpenDevice(uint32_t context, uint32_t mode, const void* data) {
  return CallEntry(g_ikey_OpenDevice, context, mode, data);
}
int32_t ikey_CloseDevice(uint32_t context) { return CallEntry(g_ikey_CloseDevice, context); }
int32_t ikey_ChangeDir(uint32_t context, uint32_t flags, uint32_t dirId, const char* name) {
  return CallEntry(g_ikey_ChangeDir, context, flags, dirId, name);
}
int32_t ikey_OpenFile(uint32_t context, uint32_t flags, uint32_t fileId, void* info,
                      uint32_t infoSize) {
  return CallEntry(g_ikey_OpenFile, context, flags, fileId, info, infoSize);
}
int32_t ikey_CloseFile(uint32_t context) { return CallEntry(g_ikey_CloseFile, context); }
int32_t ikey_Directory(uint32_t context, uint32_t flags, uint32_t index, void* info,
                       uint32_t infoSize) {
  return CallEntry(g_ikey_Directory, context, flags, index, info, infoSize);
}
int32_t ikey_GetFileInfo(uint32_t context, uint32_t flags, uint32_t fileId, uint32_t reserved,
                         void* info, uint32_t infoSize) {
  return CallEntry(g_ikey_GetFileInfo, context, flags, fileId, reserved, info, infoSize);
}
int32_t ikey_Read(uint32_t context, uint32_t flags, uint32_t reserved, void* buffer,
                  uint32_t length, uint32_t* count) {
  return CallEntry(g_ikey_Read, context, flags, reserved, buffer, length, count);
}
int32_t ikey_Write(uint32_t context, uint32_t flags, uint32_t reserved, const void* buffer,
                   uint32_t length, uint32_t* count) {
  return CallEntry(g_ikey_Write, context, flags, reserved, buffer, length, count);
}
int32_t ikey_CreateDir(uint32_t context, uint32_t flags, const char* name, uint32_t dirId,
                       void* dirInfo, uint32_t dirInfoSize) {
  return CallEntry(g_ikey_CreateDir, context, flags, name, dirId, dirInfo, dirInfoSize);
}
int32_t ikey_DeleteDir(uint32_t context, uint32_t flags, uint32_t dirId, const char* name) {
  return CallEntry(g_ikey_DeleteDir, context, flags, dirId, name);
}
int32_t ikey_CreateFile(uint32_t context, uint32_t flags, void* info, uint32_t infoSize) {
  return CallEntry(g_ikey_CreateFile, context, flags, info, infoSize);
}
int32_t ikey_Verify(uint32_t context, uint32_t kind, const void* code, uint32_t length) {
  return CallEntry(g_ikey_Verify, context, kind, code, length);
}
int32_t ikey_ChangeCode(uint32_t context, uint32_t kind, const void* oldCode, uint32_t oldLength,
                        const void* newCode, uint32_t newLength) {
  return CallEntry(g_ikey_ChangeCode, context, kind, oldCode, oldLength, newCode, newLength);
}
int32_t ikey_ResetSecurityState(uint32_t context, uint32_t flags) {
  return CallEntry(g_ikey_ResetSecurityState, context, flags);
}
int32_t ikey_Cleanup(uint32_t context, uint32_t flags) {
  return CallEntry(g_ikey_Cleanup, context, flags);
}
int32_t ikey_GetProperty(uint32_t context, uint32_t id, uint32_t flags, void* buffer,
                         uint32_t size) {
  return CallEntry(g_ikey_GetProperty, context, id, flags, buffer, size);
}
int32_t ikey_SetProperty(uint32_t context, uint32_t id, uint32_t flags, const void* buffer,
                         uint32_t size) {
  return CallEntry(g_ikey_SetProperty, context, id, flags, buffer, size);
}
int32_t ikey_GetLibVersion() { return CallEntry(g_ikey_GetLibVersion); }
int32_t ikey_GetDriverVersion() { return CallEntry(g_ikey_GetDriverVersion); }

bool IKeyIsDriverPresent() {
  // Both version entries must resolve for the driver to count as present.
  return ikey_GetLibVersion() != kIKeyApiMissing && ikey_GetDriverVersion() != kIKeyApiMissing;
}

// Top byte, next byte, low 16 bits: 0x0401002A gives "4.1.42". The unsigned copy keeps a set top
// bit from sign-extending, so 0xFF000000 starts with 255.
AnsiString IKeyLibVersionText(int32_t version) {
  const auto v = static_cast<uint32_t>(version);
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
         std::to_string(v & 0xFFFF);
}

AnsiString IKeyDriverVersionText(int32_t version) {
  const auto v = static_cast<uint32_t>(version);
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
         std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

// Linear search over the table: the first matching row wins, and an unknown code gives 0, meaning
// no message.
uint8_t IKeyErrorMessage(int32_t code) {
  for (const auto& entry : kCodeTable)
    if (entry.code == code) return entry.message;
  return 0;
}

void IKeyErrorText(int32_t code, WideString& text) {
  const uint8_t message = IKeyErrorMessage(code);
  text = message == 0 ? WideString() : foundation::MsgText(message);
  // A code the table does not know (or a message without a text) still reads as a failure.
  if (text.empty()) text = foundation::FailureText(code);
}

WideString IKeyErrorText(int32_t code) {
  WideString text;
  IKeyErrorText(code, text);
  return text;
}

}  // namespace tokens
