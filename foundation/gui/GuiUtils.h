// Helpers of the password dialogs for their edits: the swap of a plain edit for the
// Unicode edit, and the way an entry travels between an edit and a 256-byte password
// buffer without leaving copies of the secret behind.
//
// A plain edit holds 8-bit text in the ANSI code page; a Unicode edit (TRichEdit)
// holds UTF-16, which a password buffer carries as UTF-16LE bytes.
//
// Also the small form-building steps that many forms share.
#pragma once

#include "foundation/SecureBuffer.h"
#include "foundation/Types.h"

#include <initializer_list>
#include <string_view>

class QLabel;
class QLineEdit;
class QPushButton;
class QString;
class QTreeWidget;
class QWidget;

namespace foundation {

// Replaces a plain edit of a form by a Unicode edit in the same place (parent,
// geometry, tab order, object name, labels that point at it) with the same state
// (password mode, read-only, frame, palette, font) and text; edit then refers to the
// new control. Nothing when edit is null. If a step fails, the new control is freed
// and the exception passes on.
void MakeUnicodeEdit(QLineEdit*& edit);

// True for a Unicode edit.
bool IsUnicodeEdit(const QLineEdit* edit);

// Limits an edit to the entries a password buffer can hold whole (255 bytes: 255
// single-byte characters of a plain edit, 127 UTF-16 units of a Unicode edit), and to
// maxLength characters when maxLength > 0. Typing stops at the limit.
void LimitEditEntry(QLineEdit* edit, int maxLength);

// Puts the bytes of a password buffer into the edit: UTF-16LE for a Unicode edit,
// 8-bit text for a plain one.
void LoadEditEntry(QLineEdit* edit, std::string_view bytes);

// Stores the edit's entry into a password buffer as those bytes. An entry longer than
// 255 bytes is cut after the last whole character that fits.
void StoreEditEntry(const QLineEdit* edit, TShortString& buffer);

// True when the two edits hold the same entry, byte for byte as it would be stored.
bool SameEditEntries(const QLineEdit* a, const QLineEdit* b);

// True when the edit's entry is stored as typed: always for a Unicode edit; for a plain
// edit when its text survives the round trip through the ANSI code page (a character
// the page cannot hold would be stored as "?").
bool EditEntryFitsCodePage(const QLineEdit* edit);

// Empties an edit that held a secret; the edit's text buffer is overwritten.
void ClearSecretEdit(QLineEdit* edit);

// Overwrites a QString's characters in place when it alone holds its buffer, then
// empties it.
void WipeQString(QString& s);

// Moves a form to the centre of its screen.
void CentreOnScreen(QWidget* form);

// Moves a shown form that reaches past its screen's right or left edge (it grew to
// the right) back onto the screen's available area; the left edge wins when the form
// is wider than that area.
void KeepOnScreen(QWidget* form);

// The title wrap of the password dialogs: when the label's text is wider than the
// label, the label grows to the height of its text wrapped at the label's width.
// Answers how much it grew (0 when the text fits on one line).
int GrowLabelToWrappedText(QLabel* label);

// A push button of parent with the given object name and caption (Latin-1 text, '&'
// marks the mnemonic). Buttons enter the tab order in the order they are made.
QPushButton* NamedButton(QWidget* parent, const char* objectName, const char* caption);

// Makes a tree widget a flat report list: no root decoration, read-only, one row
// selected at a time as a whole; the first sections get the given widths, in order,
// and the last section stretches. Call it after the header labels are set.
void SetUpReportList(QTreeWidget* list, std::initializer_list<int> sectionWidths);

}  // namespace foundation
