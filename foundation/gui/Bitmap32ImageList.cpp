/*
 * Holds a list of equally sized 32-bit images and draws one at a chosen alpha onto a QImage or a
 * QPainter. Every list constructed after InitImageListRegistry records its creator's address in a
 * shared registry and leaves it on destruction. CheckImageListLeaks takes the registry away and
 * reports the lists still alive; after that, new lists are no longer tracked. The first image
 * added fixes the list's width and height, and later images must match them.
 */
#include "foundation/gui/Bitmap32ImageList.h"

#include "foundation/Messages.h"

#include <QPainter>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <mutex>

namespace foundation {
namespace {

// The registry: the live holder lists in creation order, or none.
struct TRegistry {
  std::mutex lock;
  // Null before InitImageListRegistry and after CheckImageListLeaks; lists made during those times
  // are not tracked.
  std::unique_ptr<std::vector<const TBitmap32HolderImageList*>> lists;
};
TRegistry& Registry() {
  static auto* registry = new TRegistry;  // never destroyed: lists may outlive statics
  return *registry;
}

// A disabled image draws at a quarter of the requested alpha, so 255 becomes 63.
int DisabledAlpha(int alpha) { return alpha / 4; }

}  // namespace

void InitImageListRegistry() {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Calling it again leaves an existing list, and the lists already recorded in it, untouched.
  if (!r.lists) r.lists = std::make_unique<std::vector<const TBitmap32HolderImageList*>>();
}

AnsiString CheckImageListLeaks() noexcept {
  AnsiString report;
  try {
    TRegistry& r = Registry();
    std::unique_ptr<std::vector<const TBitmap32HolderImageList*>> lists;
    {
      std::lock_guard<std::mutex> guard(r.lock);
      lists = std::move(r.lists);  // the registry is gone from here on
    }
    if (!lists || lists->empty()) return report;
    AnsiString addresses;
    for (size_t i = 0; i < lists->size(); ++i) {
      // A '\r' goes before every fifth address, the first included, so the report shows five
      // addresses per line.
      if (i % 5 == 0) addresses += '\r';
      char entry[32];
      std::snprintf(entry, sizeof entry, "  %08" PRIxPTR,
                    reinterpret_cast<uintptr_t>((*lists)[i]->Creator()));
      addresses += entry;
    }
    report = FormatMsg(
        "Resource leak: %d instance(s) of TBitmap32HolderImageList left\rCaller addresses listed "
        "below: %s",
        {static_cast<uint64_t>(lists->size()), addresses});
  } catch (...) {
    // At exit a report that cannot be built is no reason to end any other way.
  }
  return report;
}

TBitmap32HolderImageList::TBitmap32HolderImageList()
    : creator_(__builtin_extract_return_addr(__builtin_return_address(0))) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.lists) r.lists->push_back(this);
}

TBitmap32HolderImageList::~TBitmap32HolderImageList() {
  {
    TRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The list leaves the registry first, and only then are its images freed.
    if (r.lists) std::erase(*r.lists, this);
  }
  Clear();
}

int TBitmap32HolderImageList::AddMasked(const QImage& bitmap, QColor transparentColor) {
  QImage copy = bitmap.convertToFormat(QImage::Format_ARGB32);
  // Alpha is ignored: every pixel whose red, green and blue equal the colour's becomes 0, fully
  // transparent.
  const QRgb key = transparentColor.rgb() & RGB_MASK;
  for (int y = 0; y < copy.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x)
      if ((line[x] & RGB_MASK) == key) line[x] = 0;
  }
  auto image = std::make_unique<TBitmap32>(std::move(copy), true);
  return Add(image);
}

int TBitmap32HolderImageList::Add(std::unique_ptr<TBitmap32>& bitmap) {
  if (!bitmap || bitmap->Width() <= 0 || bitmap->Height() <= 0) throw ECannotAddEmptyBitmap();
  // Checked before anything changes: a refused image stays the caller's alone.
  const bool first = width_ == 0 && height_ == 0;
  if (!first && (bitmap->Width() != width_ || bitmap->Height() != height_))
    throw ECannotAddDifSizedBitmap();
  bitmaps_.push_back(std::move(bitmap));
  if (first) {
    width_ = bitmaps_.back()->Width();
    height_ = bitmaps_.back()->Height();
  }
  // The new image's index, counted from 0.
  return Count() - 1;
}

void TBitmap32HolderImageList::SetWidth(int value) {
  // The size can only change while the list is empty.
  if (!bitmaps_.empty()) throw EImageListNotClear();
  width_ = value;
}

void TBitmap32HolderImageList::SetHeight(int value) {
  if (!bitmaps_.empty()) throw EImageListNotClear();
  height_ = value;
}

void TBitmap32HolderImageList::Clear() {
  bitmaps_.clear();
  width_ = height_ = 0;
}

const TBitmap32* TBitmap32HolderImageList::Image(int index) const {
  return index >= 0 && index < Count() ? bitmaps_[static_cast<size_t>(index)].get() : nullptr;
}

TBitmap32* TBitmap32HolderImageList::Prepare(int index, bool enabled, int alpha) {
  if (index < 0 || index >= Count()) return nullptr;
  TBitmap32& image = *bitmaps_[static_cast<size_t>(index)];
  // Clamped to 0..255; the value stays on the image until the next Prepare.
  image.masterAlpha = std::clamp(enabled ? alpha : DisabledAlpha(alpha), 0, 255);
  return &image;
}

bool TBitmap32HolderImageList::Draw(QImage& dst, int x, int y, int index, bool enabled, int alpha) {
  TBitmap32* image = Prepare(index, enabled, alpha);
  if (image == nullptr || dst.isNull()) return false;
  // The painter ends with this scope, so the image is complete when Draw returns.
  QPainter painter(&dst);
  return Draw(painter, x, y, index, enabled, alpha);
}

bool TBitmap32HolderImageList::Draw(QPainter& canvas, int x, int y, int index, bool enabled,
                                    int alpha) {
  TBitmap32* image = Prepare(index, enabled, alpha);
  if (image == nullptr) return false;
  canvas.save();
  if (image->blend) {
    // Blended over what lies below, at the master alpha.
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    canvas.setOpacity(image->masterAlpha / 255.0);
  } else {
    // Source copies the pixels, alpha included, and does not apply the master alpha.
    canvas.setCompositionMode(QPainter::CompositionMode_Source);
  }
  canvas.drawImage(x, y, image->image);
  // Restoring leaves the caller's painter with the composition mode and opacity it had before.
  canvas.restore();
  return true;
}

bool TBitmap32HolderImageList::GetBitmap(int index, QImage& bitmap) {
  if (index < 0 || index >= Count()) return false;
  // The image is drawn enabled at full alpha onto a transparent canvas of the list's size.
  bitmap = QImage(width_, height_, QImage::Format_ARGB32_Premultiplied);
  bitmap.fill(Qt::transparent);
  return Draw(bitmap, 0, 0, index, true, 255);
}

}  // namespace foundation
