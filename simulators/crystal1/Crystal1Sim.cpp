// The simulated Crystal-1 libraries: one source, built once as the Crystal-1B library
// (entries "C1...", rows 1 to 27) and once, with C1SIM_KIND_D, as the Crystal-1D
// library (entries "C1D...", rows 1 to 40). The devices live in files of the state
// folder ($ORVISTO_SIM_DIR/crystal1b or crystal1d). Each call takes the folder's lock,
// reads the devices and the fault rules, does its work, writes back what it changed
// and appends a line to the call trace (a PIN only as its length).
//
// A build given C1SIM_WITHOUT_<Name> (for example C1SIM_WITHOUT_EraseUserData) does
// not export that entry, for tests of a library that lacks one.
#include "simulators/crystal1/Crystal1Store.h"
#include "tarnell/Crystal1EntryList.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

namespace crystal1sim {
namespace {

#ifdef C1SIM_KIND_D
constexpr TKind kKind = TKind::D;
constexpr const char* kPrefix = "C1D";
#else
constexpr TKind kKind = TKind::B;
constexpr const char* kPrefix = "C1";
#endif

constexpr size_t kTextBuffer = 256;  // the callers' name and serial buffers

// Handles of this process; every process numbers its own.
std::atomic<int32_t> gNextHandle{0x1001};

// One library call: the folder locked, its devices and rules read, the call counted.
class TCall {
 public:
  explicit TCall(const char* operation)
      : entry_(std::string(kPrefix) + operation), folder_(StateFolder(kKind)), lock_(folder_) {
    if (folder_.empty() || !lock_.Held()) return;
    faults_ = LoadFaults(kKind, folder_);
    count_ = CountCall(folder_, faults_, entry_);
    devices_ = LoadDevices(folder_);
    for (const auto& [serial, n] : faults_.removals) {
      if (count_.all <= n) continue;  // pulled out after the n-th call
      for (TDevice& d : devices_) {
        if (d.serial == serial && d.present) {
          d.present = false;
          SaveDevice(folder_, d);
        }
      }
    }
  }

  bool Usable() const { return !folder_.empty() && lock_.Held(); }
  const std::string& Entry() const { return entry_; }
  const TFaults& Faults() const { return faults_; }

  // The code a "fail" rule makes this call answer, if any.
  bool InjectedCode(int32_t& code) const {
    for (const TFaults::TFail& f : faults_.fails) {
      if (f.entry == entry_ && (f.nth == 0 || f.nth == count_.entry)) {
        code = f.code;
        return true;
      }
    }
    return false;
  }

  // Ends the call early, with its trace line, when the state folder cannot be used
  // (answering failure) or a "fail" rule matches (answering its code); result is the
  // answer then.
  bool EndsEarly(const std::string& args, int32_t failure, int32_t& result) const {
    if (!Usable()) {
      result = Done(args, failure);
      return true;
    }
    if (int32_t code; InjectedCode(code)) {
      result = Done(args.empty() ? "(injected)" : args + " (injected)", code);
      return true;
    }
    return false;
  }

  bool Unterminated() const {
    return std::find(faults_.unterminated.begin(), faults_.unterminated.end(), entry_) !=
           faults_.unterminated.end();
  }

  // The present devices in walk order.
  std::vector<TDevice*> Present() {
    std::vector<TDevice*> present;
    for (TDevice& d : devices_)
      if (d.present) present.push_back(&d);
    return present;
  }

  // The device this process holds the handle of (present or not).
  TDevice* ByHandle(int32_t handle) {
    const int pid = ::getpid();
    for (TDevice& d : devices_)
      for (const TOpenHandle& h : d.handles)
        if (h.pid == pid && h.handle == handle) return &d;
    return nullptr;
  }

  void Save(const TDevice& d) { SaveDevice(folder_, d); }

  // Appends the call's line and answers its result.
  int32_t Done(const std::string& arguments, int32_t result) const {
    if (!folder_.empty())
      Trace(folder_, entry_ + (arguments.empty() ? "" : " " + arguments) + " -> " +
                         std::to_string(result));
    return result;
  }

 private:
  std::string entry_;
  std::string folder_;
  TStateLock lock_;
  TFaults faults_;
  TCallCount count_;
  std::vector<TDevice> devices_;
};

std::string Handle(int32_t h) { return "h=" + std::to_string(h); }

// The device of an open handle for an operation on the token: the result code of a
// missing (invalid handle) or removed (disconnected) device, or kOk.
int32_t TokenOf(TCall& call, int32_t handle, TDevice*& device) {
  device = call.ByHandle(handle);
  if (device == nullptr) return kInvalidHandle;
  if (!device->present) return kDisconnected;
  return kOk;
}

// QueryName and QuerySerialNumber: the text and a zero in the 256-byte buffer, or, with
// the unterminated rule, 256 bytes of text and no zero.
int32_t QueryText(const char* operation, int32_t handle, char* buffer,
                  std::string TDevice::*field) {
  TCall call(operation);
  const std::string args = Handle(handle);
  if (!call.Usable() || buffer == nullptr) return call.Done(args, 0);
  if (int32_t code; call.InjectedCode(code)) return call.Done(args + " (injected)", code);
  TDevice* d = nullptr;
  if (TokenOf(call, handle, d) != kOk) return call.Done(args, 0);
  const std::string& text = d->*field;
  if (call.Unterminated()) {
    for (size_t i = 0; i < kTextBuffer; ++i)
      buffer[i] = text.empty() ? 'X' : text[i % text.size()];
    return call.Done(args + " (unterminated)", 1);
  }
  const size_t n = std::min(text.size(), kTextBuffer - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return call.Done(args, 1);
}

}  // namespace
}  // namespace crystal1sim

using namespace crystal1sim;

// Whether C1SIM_WITHOUT_<Name> is defined (as 1): 1 or 0, usable for token pasting.
#define C1SIM_PLACEHOLDER_1 0,
#define C1SIM_SECOND(ignored, value, ...) value
#define C1SIM_DEFINED3(argOrJunk) C1SIM_SECOND(argOrJunk 1, 0)
#define C1SIM_DEFINED2(value) C1SIM_DEFINED3(C1SIM_PLACEHOLDER_##value)
#define C1SIM_DEFINED(macro) C1SIM_DEFINED2(macro)
#define C1SIM_CAT2(a, b) a##b
#define C1SIM_CAT(a, b) C1SIM_CAT2(a, b)
// An entry is exported unless the build leaves it out (hidden symbols are not found).
#define C1SIM_VISIBILITY_0 __attribute__((visibility("default")))
#define C1SIM_VISIBILITY_1
#define C1SIM_EXPORT(Name) C1SIM_CAT(C1SIM_VISIBILITY_, C1SIM_DEFINED(C1SIM_WITHOUT_##Name))

#ifdef C1SIM_KIND_D
#define C1SIM_ENTRY(Name) C1D##Name
#else
#define C1SIM_ENTRY(Name) C1##Name
#endif

extern "C" {

C1SIM_EXPORT(EnumDevices) int32_t C1SIM_ENTRY(EnumDevices)() {
  TCall call("EnumDevices");
  if (int32_t rc; call.EndsEarly("", 0, rc)) return rc;
  return call.Done("", static_cast<int32_t>(call.Present().size()));
}

C1SIM_EXPORT(OpenDevice) int32_t C1SIM_ENTRY(OpenDevice)(int32_t index, int32_t* handle) {
  TCall call("OpenDevice");
  const std::string args = "index=" + std::to_string(index);
  if (!call.Usable() || handle == nullptr || index < 0) return call.Done(args, 0);
  if (int32_t code; call.InjectedCode(code)) return call.Done(args + " (injected)", code);
  std::vector<TDevice*> present = call.Present();
  size_t i = static_cast<size_t>(index);
  if (call.Faults().endlessDevices && !present.empty()) i %= present.size();
  if (i >= present.size()) return call.Done(args, 0);
  const int32_t h = gNextHandle++;
  present[i]->handles.push_back({::getpid(), h});
  call.Save(*present[i]);
  *handle = h;
  return call.Done(args + " " + Handle(h), 1);
}

C1SIM_EXPORT(CloseDevice) int32_t C1SIM_ENTRY(CloseDevice)(int32_t handle) {
  TCall call("CloseDevice");
  const std::string args = Handle(handle);
  if (int32_t rc; call.EndsEarly(args, kGeneralError, rc)) return rc;
  TDevice* d = call.ByHandle(handle);
  if (d == nullptr) return call.Done(args, kInvalidHandle);
  const int pid = ::getpid();
  std::erase_if(d->handles, [&](const TOpenHandle& h) { return h.pid == pid && h.handle == handle; });
  call.Save(*d);
  return call.Done(args, kOk);
}

C1SIM_EXPORT(QueryName) int32_t C1SIM_ENTRY(QueryName)(int32_t handle, char* buffer) {
  return QueryText("QueryName", handle, buffer, &TDevice::name);
}

C1SIM_EXPORT(QuerySerialNumber) int32_t C1SIM_ENTRY(QuerySerialNumber)(int32_t handle, char* buffer) {
  return QueryText("QuerySerialNumber", handle, buffer, &TDevice::serial);
}

C1SIM_EXPORT(SelfTest) int32_t C1SIM_ENTRY(SelfTest)(int32_t handle) {
  TCall call("SelfTest");
  const std::string args = Handle(handle);
  if (int32_t rc; call.EndsEarly(args, kGeneralError, rc)) return rc;
  TDevice* d = nullptr;
  if (const int32_t rc = TokenOf(call, handle, d); rc != kOk) return call.Done(args, rc);
  return call.Done(args, d->selfTest);
}

C1SIM_EXPORT(Format) int32_t C1SIM_ENTRY(Format)(int32_t handle) {
  TCall call("Format");
  const std::string args = Handle(handle);
  if (int32_t rc; call.EndsEarly(args, kGeneralError, rc)) return rc;
  TDevice* d = nullptr;
  if (const int32_t rc = TokenOf(call, handle, d); rc != kOk) return call.Done(args, rc);
  if (!d->loggedOn) return call.Done(args, kWrongLogOnState);
  d->formatted = true;
  ++d->formatCount;
  call.Save(*d);
  return call.Done(args, kOk);
}

C1SIM_EXPORT(LogOn) int32_t C1SIM_ENTRY(LogOn)(int32_t handle, const uint8_t* pin, uint8_t length) {
  TCall call("LogOn");
  const std::string args = Handle(handle) + " pin-length=" + std::to_string(length);
  if (int32_t rc; call.EndsEarly(args, kGeneralError, rc)) return rc;
  if (pin == nullptr && length != 0) return call.Done(args, kInvalidParameter);
  TDevice* d = nullptr;
  if (const int32_t rc = TokenOf(call, handle, d); rc != kOk) return call.Done(args, rc);
  if (d->loggedOn) return call.Done(args, kWrongLogOnState);
  const std::string given(reinterpret_cast<const char*>(pin), length);
  if (given != d->pin) return call.Done(args, kWrongPin);
  d->loggedOn = true;
  call.Save(*d);
  return call.Done(args, kOk);
}

C1SIM_EXPORT(LogOff) int32_t C1SIM_ENTRY(LogOff)(int32_t handle) {
  TCall call("LogOff");
  const std::string args = Handle(handle);
  if (int32_t rc; call.EndsEarly(args, kGeneralError, rc)) return rc;
  TDevice* d = nullptr;
  if (const int32_t rc = TokenOf(call, handle, d); rc != kOk) return call.Done(args, rc);
  if (d->loggedOn) {
    d->loggedOn = false;
    call.Save(*d);
  }
  return call.Done(args, kOk);
}

C1SIM_EXPORT(ChangePassword)
int32_t C1SIM_ENTRY(ChangePassword)(int32_t handle, const uint8_t* pin, uint8_t length) {
  TCall call("ChangePassword");
  const std::string args = Handle(handle) + " pin-length=" + std::to_string(length);
  if (int32_t rc; call.EndsEarly(args, kGeneralError, rc)) return rc;
  if (pin == nullptr && length != 0) return call.Done(args, kInvalidParameter);
  TDevice* d = nullptr;
  if (const int32_t rc = TokenOf(call, handle, d); rc != kOk) return call.Done(args, rc);
  if (!d->loggedOn) return call.Done(args, kWrongLogOnState);
  d->pin.assign(reinterpret_cast<const char*>(pin), length);
  call.Save(*d);
  return call.Done(args, kOk);
}

// The entries no caller of the system uses: they exist, are traced and answer "not
// supported" (or an injected code).
#define C1SIM_UNUSED_ENTRY(row, Name, params, args)                                 \
  C1SIM_EXPORT(Name) int32_t C1SIM_ENTRY(Name) params {                             \
    TCall call(#Name);                                                              \
    if (int32_t code; call.Usable() && call.InjectedCode(code))                     \
      return call.Done("(injected)", code);                                         \
    return call.Done("", kNotSupported);                                            \
  }
CRYSTAL1_UNCALLED_COMMON_ENTRIES(C1SIM_UNUSED_ENTRY)
#ifdef C1SIM_KIND_D
CRYSTAL1_D_ONLY_ENTRIES(C1SIM_UNUSED_ENTRY)
#endif

}  // extern "C"
