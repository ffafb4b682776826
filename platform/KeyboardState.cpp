/*
 * Answers keyboard questions from the X11 server's XKB extension. A test override takes
 * precedence, and a fixed one-layout, Caps-Lock-off answer is the fallback. KeyboardState picks
 * the implementation on every call, and each X11 query fetches fresh data from the server. The
 * active layout's language comes from parsing the symbols name into per-group layouts, then
 * mapping the current group's layout to a language code.
 */
#include "platform/KeyboardState.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

// Xlib's macros (None, Bool, Status, KeyPress...) collide with Qt's names: included last.
#include <X11/XKBlib.h>

namespace platform {
namespace {

// No keyboard state to ask: one layout and Caps Lock off.
class NoKeyboardState final : public IKeyboardState {
 public:
  int LayoutCount() override { return 1; }
  std::string ActiveLayoutLanguage() override { return {}; }
  bool CapsLockOn() override { return false; }
};

// The keyboard of an X11 display, read through its keyboard extension.
class X11KeyboardState final : public IKeyboardState {
 public:
  // Uses display when it has the keyboard extension; false otherwise.
  bool Attach(Display* display) {
    // The extension is queried only when the display differs from the last one attached, so
    // repeated calls on the same display reuse hasXkb_.
    if (display != display_) {
      display_ = display;
      int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
      hasXkb_ = XkbQueryExtension(display, &opcode, &event, &error, &major, &minor) != 0;
    }
    return hasXkb_;
  }

  int LayoutCount() override {
    XkbDescPtr desc = XkbAllocKeyboard();
    if (desc == nullptr) return 1;
    int groups = 1;
    // A reported num_groups of 0 is raised to 1, which keeps the promise of at least one layout. A
    // failed allocation or fetch also gives 1.
    if (XkbGetControls(display_, XkbAllControlsMask, desc) == Success && desc->ctrls != nullptr)
      groups = std::max<int>(1, desc->ctrls->num_groups);
    XkbFreeKeyboard(desc, 0, True);
    return groups;
  }

  std::string ActiveLayoutLanguage() override {
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return {};
    const std::vector<std::string> layouts = XkbSymbolsLayouts(SymbolsName());
    // state.group counts from 0 and element i of the layouts holds group i + 1, so it indexes
    // directly. A group past the end gives "", and so does an empty slot, through
    // XkbLayoutLanguage.
    const size_t group = state.group;
    return group < layouts.size() ? XkbLayoutLanguage(layouts[group]) : std::string();
  }

  bool CapsLockOn() override {
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success) return false;
    // Only the locked modifiers are read, so a toggled Caps Lock counts and a merely held
    // Shift-style lock does not.
    return (state.locked_mods & LockMask) != 0;
  }

 private:
  // The name of the keyboard's symbols, "pc+us+ru:2+inet(evdev)" for example.
  std::string SymbolsName() {
    XkbDescPtr desc = XkbAllocKeyboard();
    if (desc == nullptr) return {};
    std::string result;
    if (XkbGetNames(display_, XkbSymbolsNameMask, desc) == Success && desc->names != nullptr &&
        desc->names->symbols != 0) {
      // XGetAtomName returns a buffer that the caller must release with XFree.
      if (char* name = XGetAtomName(display_, desc->names->symbols)) {
        result = name;
        XFree(name);
      }
    }
    XkbFreeKeyboard(desc, 0, True);
    return result;
  }

  Display* display_ = nullptr;
  bool hasXkb_ = false;
};

// The X11 display of the application when it runs on the xcb platform.
Display* ApplicationDisplay() {
#if QT_CONFIG(xcb)
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->display() : nullptr;
#else
  return nullptr;
#endif
}

TSeam<IKeyboardState> gOverride;

// Symbols files that hold options rather than a layout.
bool IsOptionSymbols(std::string_view name) {
  static constexpr std::string_view kOptions[] = {
      "altwin", "capslock", "compose", "ctrl",   "empty", "eurosign", "group",  "inet",
      "keypad", "kpdl",     "latin",   "level2", "level3", "level5",  "nbsp",   "parens",
      "pc",     "rupeesign", "shift",  "srvr_ctrl", "terminate", "typo"};
  return std::find(std::begin(kOptions), std::end(kOptions), name) != std::end(kOptions);
}

}  // namespace

IKeyboardState& KeyboardState() {
  // The X11 object is reattached on every call, so a display without XKB, or no display, falls
  // back to the fixed state.
  if (IKeyboardState* state = gOverride.Get()) return *state;
  static NoKeyboardState none;
  static X11KeyboardState x11;
  if (Display* display = ApplicationDisplay(); display != nullptr && x11.Attach(display))
    return x11;
  return none;
}

std::vector<std::string> XkbSymbolsLayouts(const std::string& symbols) {
  std::vector<std::string> layouts;
  bool first = true;
  size_t start = 0;
  // "<=" lets the token after the last "+" be read, or the whole string when there is none. An
  // empty string yields one empty token, which is skipped.
  while (start <= symbols.size()) {
    size_t end = symbols.find('+', start);
    if (end == std::string::npos) end = symbols.size();
    std::string_view token(symbols.data() + start, end - start);
    start = end + 1;

    // name(variant):group, the name possibly under a vendor folder ("nec_vndr/jp").
    size_t group = 0;
    if (size_t colon = token.rfind(':'); colon != std::string_view::npos) {
      std::string_view digits = token.substr(colon + 1);
      // Only a single digit 1 to 4 is accepted as a group; any other suffix drops the whole token.
      if (digits.empty() || digits.size() > 1 || digits[0] < '1' || digits[0] > '4') continue;
      group = static_cast<size_t>(digits[0] - '0');
      token = token.substr(0, colon);
    }
    std::string_view name = token.substr(0, token.find('('));
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
      name = name.substr(slash + 1);
    // For "pc+us+ru:2+inet(evdev)": pc and inet are option files, us has no group and becomes
    // group 1, ru goes to group 2, giving {"us", "ru"}.
    if (name.empty() || IsOptionSymbols(name)) continue;
    // The first layout stands without a group number; later ones carry theirs.
    if (group == 0) {
      // Only the first layout may omit its group; later tokens without one are ignored.
      if (!first) continue;
      group = 1;
    }
    first = false;
    if (layouts.size() < group) layouts.resize(group);
    std::string& slot = layouts[group - 1];
    // When two tokens name the same group, the first one keeps the slot.
    if (slot.empty()) slot.assign(token);
  }
  return layouts;
}

std::string XkbLayoutLanguage(const std::string& layout) {
  // Layouts named after a country whose code is not the language's.
  static constexpr std::pair<std::string_view, std::string_view> kCountries[] = {
      {"af", "fa"}, {"al", "sq"}, {"am", "hy"}, {"ara", "ar"}, {"at", "de"}, {"au", "en"},
      {"ba", "bs"}, {"bd", "bn"}, {"be", "fr"}, {"br", "pt"}, {"bt", "dz"}, {"by", "be"},
      {"ca", "fr"}, {"ch", "de"}, {"cn", "zh"}, {"cz", "cs"}, {"dk", "da"}, {"dz", "ar"},
      {"ee", "et"}, {"eg", "ar"}, {"epo", "eo"}, {"et", "am"}, {"gb", "en"}, {"ge", "ka"},
      {"gh", "en"}, {"gr", "el"}, {"ie", "en"}, {"il", "he"}, {"in", "hi"}, {"iq", "ar"},
      {"ir", "fa"}, {"jp", "ja"}, {"ke", "sw"}, {"kg", "ky"}, {"kh", "km"}, {"kr", "ko"},
      {"kz", "kk"}, {"la", "lo"}, {"latam", "es"}, {"lk", "si"}, {"ma", "ar"}, {"mao", "mi"},
      {"md", "ro"}, {"me", "sr"}, {"mm", "my"}, {"mv", "dv"}, {"my", "ms"}, {"ng", "en"},
      {"np", "ne"}, {"ph", "tl"}, {"pk", "ur"}, {"rs", "sr"}, {"se", "sv"}, {"si", "sl"},
      {"sy", "ar"}, {"tj", "tg"}, {"tm", "tk"}, {"tw", "zh"}, {"tz", "sw"}, {"ua", "uk"},
      {"us", "en"}, {"vn", "vi"}, {"za", "en"}};
  // The variant and any vendor folder are stripped and the name is lower-cased. "de(nodeadkeys)"
  // becomes "de", which is not in the table and is returned as is; "ua" becomes "uk".
  std::string name = layout.substr(0, layout.find('('));
  if (size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [country, language] : kCountries)
    if (name == country) return std::string(language);
  return name;
}

ScopedKeyboardState::ScopedKeyboardState(IKeyboardState& state) : TScopedReplacement(gOverride, state) {}

}  // namespace platform
