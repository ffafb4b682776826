// The 32-bit image list: the size rule, refused images and their ownership, masks,
// enabled and disabled drawing, index checks, and the leak report of the registry.
#include "foundation/gui/Bitmap32ImageList.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

using foundation::TBitmap32;
using foundation::TBitmap32HolderImageList;

// Returned as a unique_ptr because Add takes the pointer by reference and nulls it when it takes
// ownership.
std::unique_ptr<TBitmap32> Solid(int w, int h, QColor colour) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(colour);
  return std::make_unique<TBitmap32>(image, true);
}

// A fully transparent canvas, so any pixel that gets drawn changes it.
QImage Transparent(int w, int h) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

TEST(Bitmap32ImageList, TheFirstImageFixesTheSizeUntilClear) {
  TBitmap32HolderImageList list;
  EXPECT_EQ(list.Count(), 0);
  list.SetWidth(5);  // a clear list takes any size
  EXPECT_EQ(list.GetWidth(), 5);
  // With the width back at 0, the first Add fixes both dimensions from its image, 16 by 12.
  list.SetWidth(0);
  auto first = Solid(16, 12, Qt::red);
  EXPECT_EQ(list.Add(first), 0);
  EXPECT_EQ(first, nullptr);  // taken over
  EXPECT_EQ(list.GetWidth(), 16);
  EXPECT_EQ(list.GetHeight(), 12);
  try {
    list.SetWidth(20);
    ADD_FAILURE() << "no exception";
  } catch (const foundation::EImageListNotClear& e) {
    EXPECT_STREQ(e.what(), "The list is not clear");
  }
  // Once an image is in, both dimensions are locked. Clear empties the list and resets the size to
  // 0, so any width is accepted again.
  EXPECT_THROW(list.SetHeight(20), foundation::EImageListNotClear);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetWidth(), 0);
  list.SetWidth(20);
  EXPECT_EQ(list.GetWidth(), 20);
}

TEST(Bitmap32ImageList, RefusedImagesStayTheCallersAndTheListUnchanged) {
  TBitmap32HolderImageList list;
  auto first = Solid(16, 16, Qt::red);
  list.Add(first);
  struct Case {
    int w, h;
    const char* text;
  };
  // A mismatch in either dimension is refused, and so is an empty TBitmap32. A null pointer throws
  // ECannotAddEmptyBitmap.
  const Case cases[] = {
      {16, 15, "Cannot add a bitmap of a different size"},
      {8, 16, "Cannot add a bitmap of a different size"},
      {0, 0, "Cannot add an empty TBitmap32 to the TBitmap32HolderImageList"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TBitmap32> other =
        c.w > 0 ? Solid(c.w, c.h, Qt::blue) : std::make_unique<TBitmap32>();
    // Kept to prove that a refused Add leaves the caller's pointer untouched.
    const TBitmap32* before = other.get();
    try {
      list.Add(other);
      ADD_FAILURE() << c.w << "x" << c.h << " was taken";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
    // Still the caller's, and only the caller's: freed once, when it goes.
    EXPECT_EQ(other.get(), before);
    EXPECT_EQ(list.Count(), 1);
  }
  std::unique_ptr<TBitmap32> none;
  EXPECT_THROW(list.Add(none), foundation::ECannotAddEmptyBitmap);
}

TEST(Bitmap32ImageList, MaskedPixelsAreTransparentAndAllMaskedDrawsNothing) {
  TBitmap32HolderImageList list;
  QImage bitmap(4, 4, QImage::Format_RGB32);
  bitmap.fill(QColor(255, 0, 255));
  bitmap.setPixelColor(1, 2, QColor(10, 20, 30));
  // Pixels of the mask colour get alpha 0 and the image is stored as premultiplied ARGB with
  // blending on, while other pixels keep their colour.
  EXPECT_EQ(list.AddMasked(bitmap, QColor(255, 0, 255)), 0);
  const QImage& stored = list.Image(0)->image;
  EXPECT_EQ(stored.format(), QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(qAlpha(stored.pixel(0, 0)), 0);
  EXPECT_EQ(stored.pixelColor(1, 2), QColor(10, 20, 30));
  EXPECT_TRUE(list.Image(0)->blend);

  QImage allMasked(4, 4, QImage::Format_RGB32);
  allMasked.fill(QColor(255, 0, 255));
  // An image that is entirely the mask colour is still added, and drawing it returns true but must
  // leave the canvas unchanged.
  const int index = list.AddMasked(allMasked, QColor(255, 0, 255));
  QImage canvas(8, 8, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(QColor(200, 200, 200));
  const QImage before = canvas.copy();
  {
    QPainter painter(&canvas);
    EXPECT_TRUE(list.Draw(painter, 2, 2, index, true, 255));
  }
  EXPECT_EQ(canvas, before);
}

TEST(Bitmap32ImageList, DisabledDrawingUsesAQuarterOfTheAlpha) {
  TBitmap32HolderImageList list;
  auto image = Solid(2, 2, QColor(0, 0, 255));
  list.Add(image);
  struct Case {
    bool enabled;
    int alpha;
    int master;
  };
  // Disabled drawing uses a quarter of the requested alpha, rounded down (255 / 4 = 63 and 128 / 4
  // = 32), while enabled drawing uses it as given.
  for (const Case c : {Case{true, 255, 255}, Case{false, 255, 63}, Case{true, 128, 128},
                       Case{false, 128, 32}}) {
    QImage dst = Transparent(2, 2);
    EXPECT_TRUE(list.Draw(dst, 0, 0, 0, c.enabled, c.alpha));
    EXPECT_EQ(list.Image(0)->masterAlpha, c.master);  // stays set on the stored image
    // The source is opaque blue, so the drawn pixel's alpha follows the master alpha to within 1
    // for rounding.
    EXPECT_NEAR(qAlpha(dst.pixel(1, 1)), c.master, 1) << c.enabled << " " << c.alpha;
  }
}

TEST(Bitmap32ImageList, AnIndexOutsideTheListDrawsNothing) {
  TBitmap32HolderImageList list;
  QImage dst = Transparent(4, 4);
  EXPECT_FALSE(list.Draw(dst, 0, 0, 0, true, 255));  // empty list
  auto image = Solid(4, 4, Qt::red);
  list.Add(image);
  // -1, one past the last index, and a far index are refused by both Draw overloads and by
  // GetBitmap, which leaves its output null.
  for (int index : {-1, 1, 1000}) {
    EXPECT_FALSE(list.Draw(dst, 0, 0, index, true, 255));
    QPainter painter(&dst);
    EXPECT_FALSE(list.Draw(painter, 0, 0, index, true, 255));
    QImage bitmap;
    EXPECT_FALSE(list.GetBitmap(index, bitmap));
    EXPECT_TRUE(bitmap.isNull());
  }
  // None of the refused draws touched dst.
  EXPECT_EQ(dst, Transparent(4, 4));
  QImage bitmap;
  ASSERT_TRUE(list.GetBitmap(0, bitmap));
  EXPECT_EQ(bitmap.size(), QSize(4, 4));
  EXPECT_EQ(bitmap.pixelColor(3, 3), QColor(Qt::red));
}

// The registry's report: one CR before every fifth address, each as two blanks and
// at least eight lower-case hexadecimal digits.
TEST(Bitmap32ImageListRegistry, TheLeakReportListsTheLiveListsAndNeverThrows) {
  // InitImageListRegistry has not run yet, so there is no registry and the check reports nothing.
  EXPECT_EQ(foundation::CheckImageListLeaks(), "");  // no registry: nothing
  for (int live : {0, 3, 6}) {
    foundation::InitImageListRegistry();
    std::vector<std::unique_ptr<TBitmap32HolderImageList>> lists;
    for (int i = 0; i < live; ++i) lists.push_back(std::make_unique<TBitmap32HolderImageList>());
    { TBitmap32HolderImageList freed; }  // gone before the check: not reported
    const std::string report = foundation::CheckImageListLeaks();
    if (live == 0) {
      EXPECT_EQ(report, "");
      continue;
    }
    const std::string head = "Resource leak: " + std::to_string(live) +
                             " instance(s) of TBitmap32HolderImageList left\rCaller addresses "
                             "listed below: ";
    ASSERT_EQ(report.substr(0, head.size()), head);
    const std::string addresses = report.substr(head.size());
    // A second CR comes before the sixth entry, so three lists give one CR and six lists give two.
    EXPECT_EQ(std::count(addresses.begin(), addresses.end(), '\r'), live > 5 ? 2 : 1);
    EXPECT_EQ(addresses[0], '\r');
    std::vector<size_t> starts;  // where each "  " entry begins
    // Each entry begins with two blanks, and the hex digits after them are counted and must number
    // at least eight.
    for (size_t at = addresses.find("  "); at != std::string::npos;
         at = addresses.find("  ", at + 2)) {
      starts.push_back(at);
      size_t digits = 0;
      while (at + 2 + digits < addresses.size() &&
             std::isxdigit(static_cast<unsigned char>(addresses[at + 2 + digits])))
        ++digits;
      EXPECT_GE(digits, 8u);
    }
    ASSERT_EQ(static_cast<int>(starts.size()), live);
    // The entry at index i follows a CR exactly when i is a multiple of five: 0, 5, and so on.
    for (size_t i = 0; i < starts.size(); ++i)
      EXPECT_EQ(starts[i] > 0 && addresses[starts[i] - 1] == '\r', i % 5 == 0) << i;
    // The check freed the registry: lists freed or made now are not recorded.
    lists.clear();
    // Made after the check has freed the registry, so it is not recorded and the next check
    // returns "".
    TBitmap32HolderImageList later;
    EXPECT_EQ(foundation::CheckImageListLeaks(), "");
  }
}

TEST(Bitmap32ImageListRegistry, TheCreatorIsTheCodeThatMadeTheList) {
  foundation::InitImageListRegistry();
  auto a = std::make_unique<TBitmap32HolderImageList>();
  TBitmap32HolderImageList b;
  EXPECT_NE(a->Creator(), nullptr);
  EXPECT_NE(b.Creator(), nullptr);
  // Lists made at different construction sites record different creators.
  EXPECT_NE(a->Creator(), b.Creator());
  a.reset();
  // a was freed before the check, so only b is reported.
  EXPECT_NE(foundation::CheckImageListLeaks().find("1 instance(s)"), std::string::npos);
}

}  // namespace
