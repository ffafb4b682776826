#include "tarnell/TokenCrystal1.h"

#include "foundation/Messages.h"
#include "foundation/SecureBuffer.h"
#include "foundation/Utils.h"
#include "foundation/gui/EnterPswDlg.h"
#include "foundation/gui/HandleException.h"
#include "foundation/gui/MsgBox.h"
#include "foundation/gui/QtText.h"
#include "tarnell/TarnellUtils.h"
#include "tarnell/gui/TokenEditCrystal.h"
#include "tarnell/gui/TokenSelCrystal.h"
#include "tokens/TokenMessages.h"
#include "tokens/gui/ChangeUserPin.h"

#include <QObject>
#include <QPushButton>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace tarnell {
namespace {

using foundation::MsgText;
using foundation::TShortString;

// Results of the library relied on.
constexpr int32_t kCodeOk = 0;
constexpr int32_t kCodeWrongLogOnState = 2;  // Format: log on first; LogOn: log off first
constexpr int32_t kCodeWrongPin = 3;

constexpr int32_t kNoHandle = -1;
// What LastErrorCode answers after a refusal: not zero, as after any failure. A library
// may answer this value too; the back-end's own state tells the two apart.
constexpr int32_t kRefusedCode = INT32_MIN;
using tokens::kMsgEnterUserPin;
constexpr int kPinLengthArgument = 255;
constexpr uint8_t kCapabilityPrivateKeys = 0x04;
constexpr int kCodePage1251 = 1251;

// Texts of the back-end's own boxes (Tarnell applies no language file).
constexpr char16_t kFormatComplete[] = u"Format complete";
constexpr char16_t kSelfTestPassed[] = u"Token self-test passed";
constexpr char16_t kFormatQuestion[] =
    u"Format the token S/N %s?\r\n\r\nEverything stored on the token will be erased.";
constexpr char16_t kNotSupported[] = u"This operation is not supported.";
constexpr char16_t kSerialShared[] =
    u"More than one inserted token has the S/N %s. Remove all of them but the one you mean "
    u"and try again.";

// A PIN travels to the library with its length in one byte: a short string never holds
// more than 255 bytes.
static_assert(TShortString::kMaxLength <= 255);
const uint8_t* PinBytes(const TShortString& pin) { return reinterpret_cast<const uint8_t*>(pin.Data()); }
uint8_t PinLength(const TShortString& pin) { return static_cast<uint8_t>(pin.Length()); }

// Message 218 with the serial number, or for a serial that several tokens report the
// text that says so.
WideString RefusalText(const AnsiString& serial, bool shared) {
  const WideString format =
      shared ? WideString(kSerialShared)
             : MsgText(tokens::TokenMessageNumber(tokens::TTokenMessage::Crystal1NotFound));
  return foundation::FormatMsgW(format, {foundation::AnsiToWide(serial)});
}

// Whether an answer of EnumDevices is a count (1 to kMaxCrystal1Devices) larger than
// the devices a walk opened. Other answers are no count.
bool CountsMore(int32_t enumAnswer, int32_t opened) {
  return enumAnswer >= 1 && enumAnswer <= kMaxCrystal1Devices && enumAnswer > opened;
}

// The serial number an open device tells; false when it does not answer.
bool QuerySerial(TCrystal1AbstractDllEntryPointsHandler& library, int32_t handle, AnsiString& serial) {
  char buffer[kCrystal1TextBuffer] = {};
  if (library.QuerySerialNumber(handle, buffer) == 0) return false;
  serial = Crystal1BufferText(buffer);
  return true;
}

}  // namespace

// ---- Texts and references -----------------------------------------------------------

void Crystal1ErrorText(int32_t code, WideString& text) {
  using tokens::TTokenMessage;
  if (code == -1) {
    text = MsgText(tokens::TokenMessageNumber(TTokenMessage::Crystal1CodeMinus1));
  } else if (code >= 0 && code <= 14) {
    text = MsgText(static_cast<uint8_t>(tokens::TokenMessageNumber(TTokenMessage::Crystal1Code0) + code));
  } else {
    const std::string digits = std::to_string(static_cast<uint32_t>(code));
    text = u"Crystal1 Error " + WideString(digits.begin(), digits.end());
  }
}

AnsiString Crystal1BufferText(const char (&buffer)[kCrystal1TextBuffer]) {
  const void* zero = std::memchr(buffer, 0, kCrystal1TextBuffer);
  const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - buffer)
                                        : kCrystal1TextBuffer;
  return AnsiString(buffer, length);
}

bool ParseTokenReference(const AnsiString& reference, AnsiString& hash, char& location) {
  if (reference.find('&') == AnsiString::npos) {
    hash = reference;
    return true;
  }
  AnsiString rest = reference;
  AnsiString field;
  ExtractToken(rest, field, '&');  // the first field means nothing
  bool haveHash = false;
  // Every turn takes a field off the text, so the loop ends with it.
  for (;;) {
    ExtractToken(rest, field, '&');
    if (field.empty()) break;
    AnsiString name;
    AnsiString value;
    ExtractToken(field, name, '=');
    ExtractToken(field, value, '=');
    if (name == "hash") {
      hash = value;
      haveHash = !value.empty();
    } else if (name == "location") {
      if (value.empty()) return false;
      location = value[0];
    }
  }
  // A reference that names no serial number stands for no token.
  return haveHash;
}

// ---- An open device --------------------------------------------------------------------

// A device opened through the library: closed when the object goes, and logged off
// first when this object logged on to it.
class TCrystal1AbstractTokenAPI::TDevice {
 public:
  TDevice(TCrystal1AbstractDllEntryPointsHandler& library, int32_t handle)
      : library_(library), handle_(handle) {}
  ~TDevice() {
    if (loggedOn_) library_.LogOff(handle_);
    library_.CloseDevice(handle_);
  }
  TDevice(const TDevice&) = delete;
  TDevice& operator=(const TDevice&) = delete;

  int32_t Handle() const { return handle_; }
  TCrystal1AbstractDllEntryPointsHandler& Library() { return library_; }

  int32_t LogOn(const TShortString& pin) {
    const int32_t rc = library_.LogOn(handle_, PinBytes(pin), PinLength(pin));
    if (rc == kCodeOk) loggedOn_ = true;
    return rc;
  }
  void LogOff() {
    library_.LogOff(handle_);
    loggedOn_ = false;
  }

 private:
  TCrystal1AbstractDllEntryPointsHandler& library_;
  int32_t handle_;
  bool loggedOn_ = false;
};

// ---- The back-end -----------------------------------------------------------------------

TCrystal1AbstractTokenAPI::TCrystal1AbstractTokenAPI() = default;

TCrystal1AbstractTokenAPI::~TCrystal1AbstractTokenAPI() {
  handler_.reset();  // unloads the library
  libraryLoaded_ = false;
}

bool TCrystal1AbstractTokenAPI::LoadDriverLibraryWith(THandlerMaker makeHandler) {
  if (!libraryLoaded_) {
    // A binding that raises frees its handler, and the library with it, on the way out.
    std::unique_ptr<TCrystal1AbstractDllEntryPointsHandler> handler = makeHandler();
    handler->LoadEntryPoints(GetLibraryName());
    handler_ = std::move(handler);
    libraryLoaded_ = true;
  }
  return libraryLoaded_;
}

bool TCrystal1AbstractTokenAPI::SameSerial(const AnsiString& serialA, const AnsiString& serialB) const {
  AnsiString hash;
  char location = 0;
  if (serialB.find('&') != AnsiString::npos && ParseTokenReference(serialB, hash, location))
    return TAbstractTokenAPI::SameSerial(serialA, hash);
  return TAbstractTokenAPI::SameSerial(serialA, serialB);
}

bool TCrystal1AbstractTokenAPI::InitLibrary() { return libraryLoaded_ || LoadDriverLibrary(); }

TCrystal1AbstractTokenAPI::TWalk TCrystal1AbstractTokenAPI::WalkCrystal1Devices(
    const std::function<void(std::unique_ptr<TDevice>)>& visit) {
  // The library promises no count: EnumDevices answering 0 says that no device can be
  // used, anything else only to go on. What ends the walk is the first index that opens
  // no device.
  TWalk walk;
  walk.enumAnswer = handler_->EnumDevices();
  if (walk.enumAnswer == 0) return walk;
  for (;;) {
    if (walk.opened == kMaxCrystal1Devices) {
      walk.end = TWalkEnd::Capped;
      return walk;
    }
    int32_t handle = kNoHandle;
    if (handler_->OpenDevice(walk.opened, &handle) == 0) {
      walk.end = TWalkEnd::Complete;
      return walk;
    }
    ++walk.opened;
    visit(std::make_unique<TDevice>(*handler_, handle));
  }
}

std::unique_ptr<TCrystal1AbstractTokenAPI::TDevice> TCrystal1AbstractTokenAPI::FindCrystal1Device(
    const AnsiString& serial, TFound& found) {
  found = TFound::None;
  if (serial.empty()) return nullptr;
  if (!libraryLoaded_) LoadDriverLibrary();
  // A device is the one meant only when no other present device reports its serial
  // number, which can be said only of a walk that read every device: each device must
  // tell its serial, the walk must end by itself (not at the bound), it must have read
  // at least as many devices as the library counts, and at its end each device read
  // must still tell the same serial and the library still count no more devices than
  // were read. Short of that a device the walk did not read may report the serial too,
  // and the lookup finds nothing, as for a token that is not inserted: nothing is done
  // to a device the user may not have chosen. Serial numbers are compared byte for
  // byte, so two that differ in letter case name two tokens.
  struct TRead {
    std::unique_ptr<TDevice> open;  // closed when the lookup ends, unless handed out
    AnsiString serial;
  };
  std::vector<TRead> read;
  bool everyDeviceTold = true;
  const TWalk walk = WalkCrystal1Devices([&](std::unique_ptr<TDevice> device) {
    AnsiString told;
    if (QuerySerial(*handler_, device->Handle(), told)) read.push_back(TRead{std::move(device), std::move(told)});
    else everyDeviceTold = false;  // closed here; the lookup refuses at the walk's end
  });
  // A walk cut at the bound may have met one device again and again (a library that
  // never ends its list): a serial read twice there names no twins.
  if (walk.end != TWalkEnd::Complete) return nullptr;
  const auto isSought = [&serial](const TRead& device) { return device.serial == serial; };
  const auto match = std::find_if(read.begin(), read.end(), isSought);
  if (match == read.end()) return nullptr;
  if (std::find_if(std::next(match), read.end(), isSought) != read.end()) {
    found = TFound::Several;
    return nullptr;  // every device read is closed on the way out
  }
  if (!everyDeviceTold) return nullptr;
  // Fewer devices than the library counts: the walk ended early, a device pulled out
  // during it among the causes.
  if (CountsMore(walk.enumAnswer, walk.opened)) return nullptr;
  // A device pulled out after it was read no longer answers, even when another put in
  // meanwhile keeps the count; one put in may raise the count.
  for (const TRead& device : read) {
    AnsiString again;
    if (!QuerySerial(*handler_, device.open->Handle(), again) || again != device.serial) return nullptr;
  }
  const int32_t enumAgain = handler_->EnumDevices();
  if (enumAgain == 0 || CountsMore(enumAgain, walk.opened)) return nullptr;
  found = TFound::One;
  return std::move(match->open);
}

void TCrystal1AbstractTokenAPI::ShowCrystal1NotFound(const AnsiString& serial, TFound found, QWidget* owner) {
  foundation::ErrorBoxW(RefusalText(serial, found == TFound::Several), owner);
}

TCrystal1AbstractTokenAPI::TLogOn TCrystal1AbstractTokenAPI::Crystal1LogOnLoop(TDevice& device,
                                                                              int helpContext,
                                                                              uint8_t captionMessage,
                                                                              QWidget* owner) {
  TShortString pin;  // wiped however the loop ends
  for (;;) {
    pin.Clear();
    if (!foundation::ExecEnterPasswordDlg(MsgText(captionMessage), MsgText(kMsgEnterUserPin), pin,
                                          kPinLengthArgument, {}, nullptr, owner, helpContext, 0))
      return TLogOn::Cancelled;
    int32_t rc = device.LogOn(pin);
    if (rc == kCodeWrongLogOnState) {
      device.LogOff();
      rc = device.LogOn(pin);
    }
    if (rc == kCodeOk) return TLogOn::Done;
    if (rc == kCodeWrongPin) continue;
    StoreLibraryCode(rc);
    return TLogOn::Failed;
  }
}

void TCrystal1AbstractTokenAPI::Crystal1Format(QWidget* owner, const AnsiString& serial) {
  TFound found = TFound::None;
  std::unique_ptr<TDevice> device = FindCrystal1Device(serial, found);
  if (device == nullptr) {
    ShowCrystal1NotFound(serial, found, owner);
    return;
  }
  const WideString question = foundation::FormatMsgW(kFormatQuestion, {foundation::AnsiToWide(serial)});
  if (foundation::MsgBoxW(question, foundation::MB_YESNO | foundation::MB_ICONQUESTION | foundation::MB_DEFBUTTON2,
                          owner) != foundation::IDYES)
    return;
  bool loggedOn = false;
  for (;;) {
    const int32_t rc = device->Library().Format(device->Handle());
    if (rc == kCodeOk) {
      foundation::InformationBoxW(kFormatComplete, owner);
      return;
    }
    // Asks for the PIN once: a library that still wants a log-on after one gets its
    // code shown instead of another prompt.
    if (rc == kCodeWrongLogOnState && !loggedOn) {
      const TLogOn logOn = Crystal1LogOnLoop(*device, 0, 0, owner);
      if (logOn == TLogOn::Cancelled) return;
      if (logOn == TLogOn::Failed) {
        WideString text;
        Crystal1ErrorText(lastError_, text);
        foundation::ErrorBoxW(text, owner);
        return;
      }
      loggedOn = true;
      continue;
    }
    WideString text;
    Crystal1ErrorText(rc, text);  // the library's code, whatever its value
    foundation::ErrorBoxW(text, owner);
    return;
  }
}

void TCrystal1AbstractTokenAPI::Crystal1SelfTest(QWidget* owner, const AnsiString& serial) {
  TFound found = TFound::None;
  std::unique_ptr<TDevice> device = FindCrystal1Device(serial, found);
  if (device == nullptr) {
    ShowCrystal1NotFound(serial, found, owner);
    return;
  }
  const int32_t rc = device->Library().SelfTest(device->Handle());
  if (rc == kCodeOk) {
    foundation::InformationBoxW(kSelfTestPassed, owner);
    return;
  }
  WideString text;
  Crystal1ErrorText(rc, text);  // the library's code, whatever its value
  foundation::ErrorBoxW(text, owner);
}

bool TCrystal1AbstractTokenAPI::ChangeUserPin(QWidget* owner, const AnsiString& serial,
                                              const TShortString& oldPin, const TShortString& newPin,
                                              bool& wrongPin) {
  wrongPin = false;
  TFound found = TFound::None;
  std::unique_ptr<TDevice> device = FindCrystal1Device(serial, found);
  if (device == nullptr) {
    // The caller's one box tells it, with the serial (ErrorText of LastErrorCode).
    StoreRefusal(serial, found);
    return false;
  }
  device->LogOff();
  int32_t rc = device->LogOn(oldPin);
  if (rc == kCodeWrongLogOnState) {
    device->LogOff();
    rc = device->LogOn(oldPin);
  }
  if (rc != kCodeOk) {
    StoreLibraryCode(rc);
    wrongPin = rc == kCodeWrongPin;
    return false;
  }
  rc = device->Library().ChangePassword(device->Handle(), PinBytes(newPin), PinLength(newPin));
  if (rc != kCodeOk) {
    StoreLibraryCode(rc);
    return false;
  }
  return true;
}

void TCrystal1AbstractTokenAPI::GetTokenLabel(const AnsiString& serial, WideString& label) {
  ReadTokenLabel(serial, label);
}

TCrystal1AbstractTokenAPI::TFound TCrystal1AbstractTokenAPI::ReadTokenLabel(const AnsiString& serial,
                                                                           WideString& label) {
  label.clear();
  TFound found = TFound::None;
  std::unique_ptr<TDevice> device = FindCrystal1Device(serial, found);
  if (device == nullptr) return found;  // no label, and no box: the label is for display
  char buffer[kCrystal1TextBuffer] = {};
  if (device->Library().QueryName(device->Handle(), buffer) != 0)
    label = foundation::CodePageToWide(Crystal1BufferText(buffer), kCodePage1251);
  return found;
}

bool TCrystal1AbstractTokenAPI::SelectToken(QWidget* owner, const WideString& caption,
                                            const WideString& prompt) {
  if (!libraryLoaded_) LoadDriverLibrary();
  for (;;) {
    TTokenSelCrystalForm form(owner);
    const QString display = foundation::AnsiToQString(GetDisplayName());
    const QString title = caption.empty() ? form.windowTitle() : foundation::ToQString(caption);
    form.setWindowTitle(title + QLatin1Char(' ') + display);
    if (!prompt.empty()) form.SetPrompt(prompt);
    // With no device the list stays empty, as the other kinds show it: the user sees
    // that no token was found and can insert one and refresh.
    const bool everyDevice = FillTokenSelCrystalForm(form);
    const int result = ShowTokenSelCrystalForm(form);
    if (result == kTokenSelCrystalCancel) return false;
    // Refresh (and any other result) shows the dialog again, read anew.
    if (result != kTokenSelCrystalOK && result != kTokenSelCrystalEdit) continue;
    if (form.SelectedRow() < 0) continue;
    const AnsiString serial = form.SelectedSerial();
    // Every later operation finds the token by its serial number. A list cut at the
    // bound may lack devices (and a library that never ends its list repeats them): no
    // row there is surely the only one with its serial, and no lookup could find it.
    if (!everyDevice) {
      ShowCrystal1NotFound(serial, TFound::None, owner);
      continue;
    }
    // A row whose serial another row shows too cannot be told from it.
    if (form.RowsWithSerial(serial) > 1) {
      ShowCrystal1NotFound(serial, TFound::Several, owner);
      continue;
    }
    if (result == kTokenSelCrystalOK) {
      chosenSerial_ = serial;
      return true;
    }
    std::unique_ptr<QObject> none;
    OpenTokenEditor(owner, serial, none);
  }
}

bool TCrystal1AbstractTokenAPI::FillTokenSelCrystalForm(TTokenSelCrystalForm& form) {
  const TWalk walk = WalkCrystal1Devices([&](std::unique_ptr<TDevice> device) {
    // Closed on return, before the next index is opened.
    char serial[kCrystal1TextBuffer] = {};
    char name[kCrystal1TextBuffer] = {};
    // A device that does not answer is left out; the devices after it are listed.
    if (handler_->QuerySerialNumber(device->Handle(), serial) == 0 ||
        handler_->QueryName(device->Handle(), name) == 0)
      return;
    form.AddRow(foundation::CodePageToWide(Crystal1BufferText(name), kCodePage1251),
                Crystal1BufferText(serial));
  });
  return walk.end != TWalkEnd::Capped;
}

bool TCrystal1AbstractTokenAPI::OpenTokenEditor(QWidget* owner, const AnsiString& serial,
                                                std::unique_ptr<QObject>& object) {
  TAbstractTokenAPI::OpenTokenEditor(owner, serial, object);  // frees the object passed
  WideString label;
  // No editor for a serial that several tokens report: its actions (Format among them)
  // could not tell which token they work on. One inserted while the editor is open is
  // refused by each action.
  if (ReadTokenLabel(serial, label) == TFound::Several) {
    ShowCrystal1NotFound(serial, TFound::Several, owner);
    return false;
  }
  for (;;) {
    TTokenEditCrystalForm form(owner);
    if ((GetCapabilities() & kCapabilityPrivateKeys) == 0) {
      for (const char* name : {"bImportPvtKey", "bExportPvtKey", "bDeleteSoftPrivateKeys"})
        if (auto* button = form.findChild<QPushButton*>(QLatin1String(name))) button->hide();
    }
    form.SetSerialText(u"S/N: " + foundation::AnsiToWide(serial));
    form.SetNameText(label);
    if (ShowTokenEditCrystalForm(form) != kTokenEditCrystalAction) break;
    RunEditorAction(owner, serial, form.ClickedTag());
    ReadTokenLabel(serial, label);  // for the next editor
  }
  return true;
}

void TCrystal1AbstractTokenAPI::RunEditorAction(QWidget* owner, const AnsiString& serial, int tag) {
  // One action's failure is shown and ends that action only; what it held (an open
  // device, a PIN) is released on the way out.
  foundation::RunGuarded(owner, [&] {
    switch (tag) {
      case kTagChangeUserPin:
        tokens::ChangeUserPinDialog(owner, serial);
        break;
      case kTagSelfTest:
        Crystal1SelfTest(owner, serial);
        break;
      case kTagFormat:
        Crystal1Format(owner, serial);
        break;
      case kTagDeleteSoftPrivateKeys:
      case kTagDeleteHardPrivateKeys:
      case kTagImportPvtKey:
      case kTagExportPvtKey:
      case kTagFindPrivateKeys:
      case kTagGenerateKeyPair:
      case kTagEditSboxes:
        foundation::InformationBoxW(kNotSupported, owner);
        break;
      default:
        break;
    }
  });
}

void TCrystal1AbstractTokenAPI::StoreLibraryCode(int32_t code) {
  lastError_ = code;
  lastErrorRefused_ = false;
}

void TCrystal1AbstractTokenAPI::StoreRefusal(const AnsiString& serial, TFound found) {
  lastError_ = kRefusedCode;
  lastErrorRefused_ = true;
  refusal_ = found;
  refusedSerial_ = serial;
}

void TCrystal1AbstractTokenAPI::ErrorText(int code, WideString& text) const {
  // The refusal's text only while a refusal is the last error and for the code that
  // LastErrorCode gives then; a library's code stored since clears the refusal.
  if (lastErrorRefused_ && code == lastError_) {
    text = RefusalText(refusedSerial_, refusal_ == TFound::Several);
    return;
  }
  Crystal1ErrorText(code, text);
}

// ---- The two kinds ----------------------------------------------------------------------

bool TCrystal1BTokenAPI::LoadDriverLibrary() {
  return LoadDriverLibraryWith([]() -> std::unique_ptr<TCrystal1AbstractDllEntryPointsHandler> {
    return std::make_unique<TCrystal1BDllEntryPointsHandler>();
  });
}

bool TCrystal1DTokenAPI::LoadDriverLibrary() {
  return LoadDriverLibraryWith([]() -> std::unique_ptr<TCrystal1AbstractDllEntryPointsHandler> {
    return std::make_unique<TCrystal1DDllEntryPointsHandler>();
  });
}

std::unique_ptr<tokens::TAbstractTokenAPI> NewCrystal1BTokenAPI() {
  return std::make_unique<TCrystal1BTokenAPI>();
}

std::unique_ptr<tokens::TAbstractTokenAPI> NewCrystal1DTokenAPI() {
  return std::make_unique<TCrystal1DTokenAPI>();
}

}  // namespace tarnell
