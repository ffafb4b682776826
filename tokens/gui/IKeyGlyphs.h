// The glyphs of the iKey dialogs' buttons, drawn from a 32-bit image list: each
// button shows its glyph enabled, and at a quarter of its alpha while it is disabled.
#pragma once

class QPushButton;

namespace tokens::gui {

enum class TIKeyGlyph { OK, Cancel, Help, Refresh };

// Gives the button the glyph's enabled and disabled images.
void SetButtonGlyph(QPushButton* button, TIKeyGlyph glyph);

}  // namespace tokens::gui
