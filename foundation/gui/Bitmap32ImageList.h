// A list of equal-sized 32-bit images with per-pixel alpha (QImage, premultiplied
// ARGB), for the glyphs of the dialogs' buttons: a dialog fills one with its glyphs
// (from bitmaps with a transparent colour) and draws glyph i enabled, or disabled at
// a quarter of the alpha, onto an image or a painter.
//
// Every holder list registers itself, with the address of the code that created it,
// in a process-wide registry; at exit CheckImageListLeaks reports the lists still
// alive. The registry has its own lock: lists may be made and freed on any thread.
#pragma once

#include "foundation/Types.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;

namespace foundation {

// An image with the two settings drawing uses: its master alpha (0 to 255, applied on
// top of the pixels' own) and whether it blends onto what lies below or replaces it.
struct TBitmap32 {
  QImage image;  // Format_ARGB32_Premultiplied
  int masterAlpha = 255;
  bool blend = false;

  TBitmap32() = default;
  explicit TBitmap32(QImage source, bool blendMode = false)
      : image(std::move(source).convertToFormat(QImage::Format_ARGB32_Premultiplied)),
        blend(blendMode) {}
  int Width() const { return image.width(); }
  int Height() const { return image.height(); }
};

class ECannotAddEmptyBitmap : public std::runtime_error {
 public:
  ECannotAddEmptyBitmap()
      : std::runtime_error("Cannot add an empty TBitmap32 to the TBitmap32HolderImageList") {}
};
class ECannotAddDifSizedBitmap : public std::runtime_error {
 public:
  ECannotAddDifSizedBitmap() : std::runtime_error("Cannot add a bitmap of a different size") {}
};
// A size change of a list that holds images.
class EImageListNotClear : public std::runtime_error {
 public:
  EImageListNotClear() : std::runtime_error("The list is not clear") {}
};

class TBitmap32AbstractImageList {
 public:
  virtual ~TBitmap32AbstractImageList() = default;

  virtual void SetWidth(int value) = 0;
  virtual void SetHeight(int value) = 0;
  virtual int GetWidth() const = 0;
  virtual int GetHeight() const = 0;
  virtual void Clear() = 0;
  // Draws image index at (x, y) with master alpha alpha when enabled, alpha / 4 when
  // not. False (nothing drawn) for an index outside the list.
  virtual bool Draw(QImage& dst, int x, int y, int index, bool enabled, int alpha) = 0;
  virtual bool Draw(QPainter& canvas, int x, int y, int index, bool enabled, int alpha) = 0;
  virtual int Count() const = 0;
  // Makes bitmap the list's size with image index drawn enabled at full alpha on a
  // transparent ground; false (bitmap untouched) for an index outside the list.
  virtual bool GetBitmap(int index, QImage& bitmap) = 0;
};

class TBitmap32HolderImageList final : public TBitmap32AbstractImageList {
 public:
  // Records the creating code's address and enters the registry.
  __attribute__((noinline)) TBitmap32HolderImageList();
  ~TBitmap32HolderImageList() override;  // leaves the registry
  TBitmap32HolderImageList(const TBitmap32HolderImageList&) = delete;
  TBitmap32HolderImageList& operator=(const TBitmap32HolderImageList&) = delete;

  // Adds a copy of bitmap whose pixels of the transparent colour become fully
  // transparent; the copy blends when drawn. Answers its index.
  int AddMasked(const QImage& bitmap, QColor transparentColor);
  // Takes the image over and answers its index; bitmap is empty afterwards. An empty
  // image or one whose size differs from the list's raises, and the caller keeps it.
  int Add(std::unique_ptr<TBitmap32>& bitmap);

  // The size can change only while the list is clear (EImageListNotClear).
  void SetWidth(int value) override;
  void SetHeight(int value) override;
  int GetWidth() const override { return width_; }
  int GetHeight() const override { return height_; }
  void Clear() override;
  bool Draw(QImage& dst, int x, int y, int index, bool enabled, int alpha) override;
  bool Draw(QPainter& canvas, int x, int y, int index, bool enabled, int alpha) override;
  int Count() const override { return static_cast<int>(bitmaps_.size()); }
  bool GetBitmap(int index, QImage& bitmap) override;

  // Image index, or nullptr outside the list.
  const TBitmap32* Image(int index) const;
  const void* Creator() const { return creator_; }

 private:
  // The image to draw with its master alpha set, or nullptr for a bad index.
  TBitmap32* Prepare(int index, bool enabled, int alpha);

  const void* creator_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::unique_ptr<TBitmap32>> bitmaps_;
};

// Creates the registry of holder lists; the program's start-up calls it before any
// form exists. Lists made while there is no registry are not recorded.
void InitImageListRegistry();

// The exit-time check, after all forms are gone: the leak report of the lists still
// alive (empty when there are none), and the registry is freed. Never throws.
AnsiString CheckImageListLeaks() noexcept;

}  // namespace foundation
