// Form localisation: every form calls ApplyLanguage from its constructor, after its
// components exist, to take the captions, texts, hints and position changes of the
// loaded language (foundation/Language.h).
#pragma once

class QWidget;

namespace foundation {

// The property that keeps a component's hint from the language file, also when the
// hint is not shown as its tooltip ("nograb" or empty).
inline constexpr char kHintProperty[] = "hint";

// Applies the first form entry whose prefix begins the form's objectName (letter case
// ignored; an empty prefix matches every form): the form's title, then each component
// entry on the component of that objectName (letter case ignored), then the same for
// the forms that are children of this one (their errors ignored). The entry's 8-bit
// texts are decoded through the code page of the form font charset.
//
// Component kinds and the Qt components they address (a component of another type
// takes only the hint, or nothing where marked):
//   0  menu item: QAction text or QMenu title := s0 (others: nothing)
//   1  label only (others: nothing): hint := s0; text := s1 with geometry suffix
//   2, 3, 9  any control: hint := s0; caption or text := s1 with geometry suffix
//   5, 15    any control: hint := s0; caption or text := s1 as it stands
//   7, 11    tab bar, tab widget or tool box: hint := s0; tab i-1 := s(i)
//   8  combo box or item view: hint := s0; item i-1 (first column) := s(i)
//   12 tree or table view: hint := s0; column header i-1 := s(i)
//   13 list widget only (others: nothing): hint := s0; item i-1 := s(i)
//   20 action (others: nothing): hint := s0; text := s1
//   other kinds: nothing.
// A caption is a label's or button's text, a group box's or menu's title, a line or
// text edit's text, an editable combo box's text, or a window's title. The geometry
// suffix "|" + four lower-case hexadecimal pairs adds signed bytes to the component's
// x, y, width and height. A label whose new caption is wider than the label grows to
// show it (after the suffix's change): a right-aligned one to the left, keeping its
// right edge, a centred one to both sides, others to the right, never past the form's
// edges; word-wrapped labels are left alone. A hint is shown as the tooltip exactly when it is neither
// empty nor "nograb".
//
// An entry without the strings its kind needs raises TUnicodeException ("Invalid
// string parameters of the language entry ..."), any other failure "Invalid language
// entry ..."; the error leaves the form's constructor, and whoever creates the form
// catches it (it must never cross the event loop). Main thread only.
void ApplyLanguage(QWidget* form);

}  // namespace foundation
