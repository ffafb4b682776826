// The keyboard-state stand-in: how many keyboard layouts the user switches between,
// the language of the active one and whether Caps Lock is on. On X11 it asks the
// server's keyboard extension (XKB); elsewhere there is one layout and Caps Lock is off.
#pragma once

#include "platform/Seam.h"

#include <string>
#include <vector>

namespace platform {

class IKeyboardState {
 public:
  virtual ~IKeyboardState() = default;
  // The number of keyboard layouts installed for the user (at least 1).
  virtual int LayoutCount() = 0;
  // The ISO 639 code of the active layout's language in lower case ("en", "ru");
  // empty when it is not known.
  virtual std::string ActiveLayoutLanguage() = 0;
  // True when Caps Lock is toggled on.
  virtual bool CapsLockOn() = 0;
};

// The keyboard state in use: the one a test installed, else the X11 one when the
// application runs on X11 with the keyboard extension, else one layout and Caps Lock
// off. Main thread only.
IKeyboardState& KeyboardState();

// The language code of an XKB layout name such as "us", "ru" or "de(nodeadkeys)":
// the layout's language for the names that are countries, the name itself otherwise.
std::string XkbLayoutLanguage(const std::string& layout);

// The layouts of an XKB symbols name such as "pc+us+ru:2+inet(evdev)", by group:
// element i is the layout of group i + 1 (empty for a group that has none).
std::vector<std::string> XkbSymbolsLayouts(const std::string& symbols);

// Replaces the keyboard state while the object lives (tests).
class ScopedKeyboardState : public platform::TScopedReplacement<IKeyboardState> {
 public:
  explicit ScopedKeyboardState(IKeyboardState& state);
};

}  // namespace platform
