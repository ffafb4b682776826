// A PKCS#11 module for tests: it forwards every call to a real module (SoftHSM2) and
// misbehaves on request, so that tests can show how the back-end copes with modules
// that fail, lie about counts and lengths, lose tokens and sessions.
//
// The real module is the file named by ORVISTO_PT_TARGET. The faults are read from
// the file named by ORVISTO_PT_CONTROL whenever its contents change (the call counts
// start again from zero then); one fault a line:
//   rv <Function> <hex value> [<calls passed first> [<calls failed, 0 = all>]]
//       the function answers the value instead of calling the module
//   slot_count_delta <n>       a slot count asked without a buffer is off by n
//   find_count_extra <n>       C_FindObjects reports n more handles than it found
//   attr_len <hex type> <n>    C_GetAttributeValue reports length n for that type
//   mech_count <n>             C_GetMechanismList reports n mechanisms
//   token_gone_after <n>       after n more C_GetAttributeValue calls the token is
//                              gone: every call answers CKR_DEVICE_REMOVED or shows
//                              no token present
//   token_absent               the token is gone from the start
//   token_flags_clear <hex>    C_GetTokenInfo reports these flags cleared
//   slot_absent <hex slot id>  the token of that slot alone is gone: its slot shows
//                              no token present, and C_GetTokenInfo, C_OpenSession,
//                              C_GetMechanismList and C_InitToken on the slot answer
//                              CKR_TOKEN_NOT_PRESENT (sessions opened before stay)
//   value_sensitive <n>        the CKA_VALUE of an object whose value is n bytes long
//                              cannot be read: C_GetAttributeValue answers
//                              CKR_ATTRIBUTE_SENSITIVE
// Every call is appended, by name, to the file named by ORVISTO_PT_LOG when it is set.
#include <p11-kit/pkcs11.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

namespace {

struct TRvFault {
  CK_RV rv = CKR_OK;
  unsigned long pass = 0;   // calls that go through first
  unsigned long times = 0;  // calls that fail then (0: every later call)
};

struct TControl {
  std::string text;
  std::multimap<std::string, TRvFault> rvFaults;
  std::map<std::string, unsigned long> calls;
  long slotCountDelta = 0;
  unsigned long findCountExtra = 0;
  std::map<CK_ATTRIBUTE_TYPE, CK_ULONG> attrLen;
  long mechCount = -1;
  long tokenGoneAfter = -1;  // -1: never
  bool tokenGone = false;
  CK_FLAGS tokenFlagsClear = 0;
  std::set<CK_SLOT_ID> absentSlots;
  long sensitiveLength = -1;  // -1: every value can be read
};

std::mutex g_mutex;
TControl g_control;
CK_FUNCTION_LIST_PTR g_real = nullptr;
CK_FUNCTION_LIST g_list;
void* g_module = nullptr;

std::string ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void Reload() {
  const char* path = std::getenv("ORVISTO_PT_CONTROL");
  std::string text = path ? ReadAll(path) : std::string();
  if (text == g_control.text) return;
  g_control = TControl{};
  g_control.text = text;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "rv") {
      std::string function;
      TRvFault fault;
      in >> function >> std::hex >> fault.rv >> std::dec;
      in >> fault.pass >> fault.times;
      g_control.rvFaults.emplace(function, fault);
    } else if (word == "slot_count_delta") {
      in >> g_control.slotCountDelta;
    } else if (word == "find_count_extra") {
      in >> g_control.findCountExtra;
    } else if (word == "attr_len") {
      CK_ATTRIBUTE_TYPE type = 0;
      CK_ULONG length = 0;
      in >> std::hex >> type >> std::dec >> length;
      g_control.attrLen[type] = length;
    } else if (word == "mech_count") {
      in >> g_control.mechCount;
    } else if (word == "token_gone_after") {
      in >> g_control.tokenGoneAfter;
    } else if (word == "token_absent") {
      g_control.tokenGone = true;
    } else if (word == "token_flags_clear") {
      in >> std::hex >> g_control.tokenFlagsClear >> std::dec;
    } else if (word == "value_sensitive") {
      in >> g_control.sensitiveLength;
    } else if (word == "slot_absent") {
      CK_SLOT_ID slot = 0;
      if (in >> std::hex >> slot) g_control.absentSlots.insert(slot);
    }
  }
}

void Log(const char* function) {
  const char* path = std::getenv("ORVISTO_PT_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", function);
    std::fclose(f);
  }
}

// Counts the call and answers whether a fault replaces it (with its value in rv).
bool Enter(const char* function, CK_RV& rv) {
  std::lock_guard lock(g_mutex);
  Reload();
  Log(function);
  const unsigned long n = g_control.calls[function]++;
  auto range = g_control.rvFaults.equal_range(function);
  for (auto it = range.first; it != range.second; ++it) {
    const TRvFault& f = it->second;
    if (n >= f.pass && (f.times == 0 || n < f.pass + f.times)) {
      rv = f.rv;
      return true;
    }
  }
  if (g_control.tokenGone && std::strcmp(function, "C_Initialize") != 0 &&
      std::strcmp(function, "C_GetSlotList") != 0 &&
      std::strcmp(function, "C_GetSlotInfo") != 0 && std::strcmp(function, "C_Finalize") != 0 &&
      std::strcmp(function, "C_CloseSession") != 0) {
    rv = CKR_DEVICE_REMOVED;
    return true;
  }
  return false;
}

// Whether slot_absent took the token of this slot away.
bool SlotAbsent(CK_SLOT_ID slot) {
  std::lock_guard lock(g_mutex);
  return g_control.absentSlots.count(slot) != 0;
}

#define PT_ENTER(name)           \
  do {                           \
    CK_RV injected_ = CKR_OK;    \
    if (Enter(#name, injected_)) \
      return injected_;          \
  } while (0)

CK_RV PT_Initialize(CK_VOID_PTR args) {
  PT_ENTER(C_Initialize);
  return g_real->C_Initialize(args);
}

CK_RV PT_Finalize(CK_VOID_PTR reserved) {
  PT_ENTER(C_Finalize);
  return g_real->C_Finalize(reserved);
}

CK_RV PT_GetSlotList(CK_BBOOL present, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
  PT_ENTER(C_GetSlotList);
  const CK_RV rv = g_real->C_GetSlotList(present, list, count);
  std::lock_guard lock(g_mutex);
  if (rv == CKR_OK && !list) {
    const long adjusted = static_cast<long>(*count) + g_control.slotCountDelta;
    *count = adjusted < 0 ? 0 : static_cast<CK_ULONG>(adjusted);
  }
  return rv;
}

CK_RV PT_GetSlotInfo(CK_SLOT_ID slot, CK_SLOT_INFO_PTR info) {
  PT_ENTER(C_GetSlotInfo);
  const CK_RV rv = g_real->C_GetSlotInfo(slot, info);
  std::lock_guard lock(g_mutex);
  if (rv == CKR_OK && (g_control.tokenGone || g_control.absentSlots.count(slot) != 0))
    info->flags &= ~CKF_TOKEN_PRESENT;
  return rv;
}

CK_RV PT_GetTokenInfo(CK_SLOT_ID slot, CK_TOKEN_INFO_PTR info) {
  PT_ENTER(C_GetTokenInfo);
  if (SlotAbsent(slot)) return CKR_TOKEN_NOT_PRESENT;
  const CK_RV rv = g_real->C_GetTokenInfo(slot, info);
  std::lock_guard lock(g_mutex);
  if (rv == CKR_OK) info->flags &= ~g_control.tokenFlagsClear;
  return rv;
}

CK_RV PT_GetMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE_PTR list, CK_ULONG_PTR count) {
  PT_ENTER(C_GetMechanismList);
  if (SlotAbsent(slot)) return CKR_TOKEN_NOT_PRESENT;
  const CK_RV rv = g_real->C_GetMechanismList(slot, list, count);
  std::lock_guard lock(g_mutex);
  if (g_control.mechCount >= 0) *count = static_cast<CK_ULONG>(g_control.mechCount);
  return rv;
}

CK_RV PT_InitToken(CK_SLOT_ID slot, CK_UTF8CHAR_PTR pin, CK_ULONG len, CK_UTF8CHAR_PTR label) {
  PT_ENTER(C_InitToken);
  if (SlotAbsent(slot)) return CKR_TOKEN_NOT_PRESENT;
  return g_real->C_InitToken(slot, pin, len, label);
}

CK_RV PT_InitPIN(CK_SESSION_HANDLE s, CK_UTF8CHAR_PTR pin, CK_ULONG len) {
  PT_ENTER(C_InitPIN);
  return g_real->C_InitPIN(s, pin, len);
}

CK_RV PT_SetPIN(CK_SESSION_HANDLE s, CK_UTF8CHAR_PTR oldPin, CK_ULONG oldLen, CK_UTF8CHAR_PTR newPin,
                CK_ULONG newLen) {
  PT_ENTER(C_SetPIN);
  return g_real->C_SetPIN(s, oldPin, oldLen, newPin, newLen);
}

CK_RV PT_OpenSession(CK_SLOT_ID slot, CK_FLAGS flags, CK_VOID_PTR app, CK_NOTIFY notify,
                     CK_SESSION_HANDLE_PTR session) {
  PT_ENTER(C_OpenSession);
  if (SlotAbsent(slot)) return CKR_TOKEN_NOT_PRESENT;
  return g_real->C_OpenSession(slot, flags, app, notify, session);
}

CK_RV PT_CloseSession(CK_SESSION_HANDLE s) {
  PT_ENTER(C_CloseSession);
  return g_real->C_CloseSession(s);
}

CK_RV PT_GetSessionInfo(CK_SESSION_HANDLE s, CK_SESSION_INFO_PTR info) {
  PT_ENTER(C_GetSessionInfo);
  return g_real->C_GetSessionInfo(s, info);
}

CK_RV PT_Login(CK_SESSION_HANDLE s, CK_USER_TYPE user, CK_UTF8CHAR_PTR pin, CK_ULONG len) {
  PT_ENTER(C_Login);
  return g_real->C_Login(s, user, pin, len);
}

CK_RV PT_Logout(CK_SESSION_HANDLE s) {
  PT_ENTER(C_Logout);
  return g_real->C_Logout(s);
}

CK_RV PT_CreateObject(CK_SESSION_HANDLE s, CK_ATTRIBUTE_PTR templ, CK_ULONG count, CK_OBJECT_HANDLE_PTR object) {
  PT_ENTER(C_CreateObject);
  return g_real->C_CreateObject(s, templ, count, object);
}

CK_RV PT_DestroyObject(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object) {
  PT_ENTER(C_DestroyObject);
  return g_real->C_DestroyObject(s, object);
}

// Whether value_sensitive keeps the template's CKA_VALUE of this object back (its
// length is asked of the module first).
bool ValueSensitive(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ, CK_ULONG count) {
  long length = -1;
  {
    std::lock_guard lock(g_mutex);
    length = g_control.sensitiveLength;
  }
  if (length < 0) return false;
  for (CK_ULONG i = 0; i < count; ++i) {
    if (templ[i].type != CKA_VALUE) continue;
    CK_ATTRIBUTE probe{CKA_VALUE, nullptr, 0};
    if (g_real->C_GetAttributeValue(s, object, &probe, 1) == CKR_OK &&
        probe.ulValueLen == static_cast<CK_ULONG>(length)) {
      templ[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
      return true;
    }
  }
  return false;
}

CK_RV PT_GetAttributeValue(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_PTR templ, CK_ULONG count) {
  PT_ENTER(C_GetAttributeValue);
  if (ValueSensitive(s, object, templ, count)) return CKR_ATTRIBUTE_SENSITIVE;
  const CK_RV rv = g_real->C_GetAttributeValue(s, object, templ, count);
  std::lock_guard lock(g_mutex);
  if (g_control.tokenGoneAfter >= 0 && g_control.tokenGoneAfter-- == 0) g_control.tokenGone = true;
  for (CK_ULONG i = 0; i < count; ++i) {
    auto it = g_control.attrLen.find(templ[i].type);
    if (it != g_control.attrLen.end()) templ[i].ulValueLen = it->second;
  }
  return rv;
}

CK_RV PT_FindObjectsInit(CK_SESSION_HANDLE s, CK_ATTRIBUTE_PTR templ, CK_ULONG count) {
  PT_ENTER(C_FindObjectsInit);
  return g_real->C_FindObjectsInit(s, templ, count);
}

CK_RV PT_FindObjects(CK_SESSION_HANDLE s, CK_OBJECT_HANDLE_PTR objects, CK_ULONG max, CK_ULONG_PTR count) {
  PT_ENTER(C_FindObjects);
  const CK_RV rv = g_real->C_FindObjects(s, objects, max, count);
  std::lock_guard lock(g_mutex);
  if (rv == CKR_OK && *count > 0) *count += g_control.findCountExtra;
  return rv;
}

CK_RV PT_FindObjectsFinal(CK_SESSION_HANDLE s) {
  PT_ENTER(C_FindObjectsFinal);
  return g_real->C_FindObjectsFinal(s);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) CK_RV C_GetFunctionList(CK_FUNCTION_LIST_PTR_PTR list) {
  std::lock_guard lock(g_mutex);
  if (!g_real) {
    const char* target = std::getenv("ORVISTO_PT_TARGET");
    if (!target) return CKR_GENERAL_ERROR;
    g_module = dlopen(target, RTLD_NOW | RTLD_LOCAL);
    if (!g_module) return CKR_GENERAL_ERROR;
    auto entry = reinterpret_cast<CK_C_GetFunctionList>(dlsym(g_module, "C_GetFunctionList"));
    if (!entry || entry(&g_real) != CKR_OK || !g_real) return CKR_GENERAL_ERROR;
    g_list = *g_real;
    g_list.C_Initialize = PT_Initialize;
    g_list.C_Finalize = PT_Finalize;
    g_list.C_GetSlotList = PT_GetSlotList;
    g_list.C_GetSlotInfo = PT_GetSlotInfo;
    g_list.C_GetTokenInfo = PT_GetTokenInfo;
    g_list.C_GetMechanismList = PT_GetMechanismList;
    g_list.C_InitToken = PT_InitToken;
    g_list.C_InitPIN = PT_InitPIN;
    g_list.C_SetPIN = PT_SetPIN;
    g_list.C_OpenSession = PT_OpenSession;
    g_list.C_CloseSession = PT_CloseSession;
    g_list.C_GetSessionInfo = PT_GetSessionInfo;
    g_list.C_Login = PT_Login;
    g_list.C_Logout = PT_Logout;
    g_list.C_CreateObject = PT_CreateObject;
    g_list.C_DestroyObject = PT_DestroyObject;
    g_list.C_GetAttributeValue = PT_GetAttributeValue;
    g_list.C_FindObjectsInit = PT_FindObjectsInit;
    g_list.C_FindObjects = PT_FindObjects;
    g_list.C_FindObjectsFinal = PT_FindObjectsFinal;
  }
  *list = &g_list;
  return CKR_OK;
}
