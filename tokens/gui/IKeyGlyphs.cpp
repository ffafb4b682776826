#include "tokens/gui/IKeyGlyphs.h"

#include "foundation/gui/Bitmap32ImageList.h"

#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

namespace tokens::gui {
namespace {

constexpr int kGlyphSize = 16;
// The ground of the glyph bitmaps, made transparent when they are added.
const QColor kTransparentColor(255, 0, 255);

// One glyph in a plain colour on the transparent colour's ground, drawn without
// anti-aliasing so that every ground pixel keeps that colour exactly.
QImage GlyphBitmap(TIKeyGlyph glyph) {
  QImage bitmap(kGlyphSize, kGlyphSize, QImage::Format_RGB32);
  bitmap.fill(kTransparentColor);
  QPainter p(&bitmap);
  p.setRenderHint(QPainter::Antialiasing, false);
  switch (glyph) {
    case TIKeyGlyph::OK:
      p.setPen(QPen(QColor(0, 128, 0), 2));
      p.drawPolyline(QPolygon({QPoint(3, 8), QPoint(6, 12), QPoint(13, 3)}));
      break;
    case TIKeyGlyph::Cancel:
      p.setPen(QPen(QColor(192, 0, 0), 2));
      p.drawLine(4, 4, 12, 12);
      p.drawLine(12, 4, 4, 12);
      break;
    case TIKeyGlyph::Help:
      p.setPen(QPen(QColor(0, 0, 160), 2));
      p.drawArc(QRect(4, 2, 8, 7), 0, 180 * 16);
      p.drawLine(12, 6, 8, 10);
      p.drawPoint(8, 13);
      break;
    case TIKeyGlyph::Refresh:
      p.setPen(QPen(QColor(0, 96, 160), 2));
      p.drawArc(QRect(3, 3, 10, 10), 30 * 16, 300 * 16);
      p.drawLine(12, 2, 12, 6);
      p.drawLine(12, 6, 8, 6);
      break;
  }
  return bitmap;
}

}  // namespace

void SetButtonGlyph(QPushButton* button, TIKeyGlyph glyph) {
  foundation::TBitmap32HolderImageList glyphs;
  const int index = glyphs.AddMasked(GlyphBitmap(glyph), kTransparentColor);
  QIcon icon;
  for (const bool enabled : {true, false}) {
    QImage image(glyphs.GetWidth(), glyphs.GetHeight(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    glyphs.Draw(image, 0, 0, index, enabled, 255);
    icon.addPixmap(QPixmap::fromImage(image), enabled ? QIcon::Normal : QIcon::Disabled);
  }
  button->setIcon(icon);
}

}  // namespace tokens::gui
