// The image routines: the crop record and its byte form, the geometry (crops,
// fitting, resampling and resizing through both resize paths), JPEG snapshots
// with the encoder that suits their size, and frame decoding into bitmaps.
#include "lib/media/codecs/UImageUtils.h"

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "lib/base/UCommParams.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/media/codecs/UVideoDecoderIPP.h"
#include "lib/media/tests/CodecLibraryTestSupport.h"
#include "lib/media/tests/ImageTestSupport.h"

namespace sentrova::media {
namespace {

using namespace imagetest;

namespace graphics = dossiva::platform::graphics;
using sentrova::base::TCommParams;

// Passes the buffer's pointer and length to imagetest::JpegSize and returns the dimensions it
// reports.
TJpegSize JpegSize(const TBytes& jpeg) { return imagetest::JpegSize(jpeg.data(), jpeg.size()); }

// Reads two hex digits at a time and skips single spaces between pairs. The loop needs i + 1 <
// size, so a lone trailing character is never read. Text that is not hex makes std::stoi throw.
TBytes Hex(const std::string& text) {
  TBytes bytes;
  for (std::size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

// A picture whose pixels all differ (pixel (x, y): 10x, 10y, x + y).
TFastDIB Checker(int width, int height, bool topDown) {
  // A negative height asks for a top-down DIB. The pixel bytes wrap at 256, so pixels stay
  // distinct only for small pictures such as the 8x8 and 2x2 used in the geometry tests.
  TFastDIB dib(width, topDown ? -height : height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = dib.ScanLine(y) + x * 3;
      p[0] = static_cast<std::uint8_t>(x * 10);
      p[1] = static_cast<std::uint8_t>(y * 10);
      p[2] = static_cast<std::uint8_t>(x + y);
    }
  return dib;
}

// Compares the three bytes of one 24-bit pixel in each picture.
bool SamePixel(const TFastDIB& a, int ax, int ay, const TFastDIB& b, int bx, int by) {
  return std::equal(a.ScanLine(ay) + ax * 3, a.ScanLine(ay) + ax * 3 + 3, b.ScanLine(by) + bx * 3);
}

// ---------------------------------------------------------------------------
// The crop record

// TImageCrop.Create((100, 50, 300, 150), 400, 200).Serialize().
const char* const kGoldenCrop =
    "01 03 00 00 00 03 52 57 49 01 04 00 00 00 90 01 00 00 03 52 48 45 01 04 "
    "00 00 00 c8 00 00 00 03 52 43 54 09 93 00 00 00 01 06 00 00 00 04 4c 65 "
    "66 74 01 04 00 00 00 64 00 00 00 03 54 6f 70 01 04 00 00 00 32 00 00 00 "
    "05 52 69 67 68 74 01 04 00 00 00 2c 01 00 00 06 42 6f 74 74 6f 6d 01 04 "
    "00 00 00 96 00 00 00 07 54 6f 70 4c 65 66 74 09 1b 00 00 00 01 02 00 00 "
    "00 01 58 01 04 00 00 00 64 00 00 00 01 59 01 04 00 00 00 32 00 00 00 0b "
    "42 6f 74 74 6f 6d 52 69 67 68 74 09 1b 00 00 00 01 02 00 00 00 01 58 01 "
    "04 00 00 00 2c 01 00 00 01 59 01 04 00 00 00 96 00 00 00 ";

// Serialize must match the stored bytes exactly. The size and the first 18 bytes are checked
// first, so a layout change fails on a short message before the full comparison.
TEST(LibMediaImageCrop, GoldenBytesAndRoundTrip) {
  const TImageCrop crop = TImageCrop::Create({100, 50, 300, 150}, 400, 200);
  const TBytes bytes = crop.Serialize();
  ASSERT_EQ(bytes.size(), 187u);
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 18), Hex("01 03 00 00 00 03 52 57 49 01 04 00 00 00 90 01 00 00"));
  EXPECT_EQ(bytes, Hex(kGoldenCrop));

  TImageCrop back;
  ASSERT_TRUE(back.Deserialize(bytes));
  EXPECT_EQ(back, crop);
  EXPECT_TRUE(back.IsValidData());
  // Clear must bring the crop back to Empty, which no longer counts as valid data.
  back.Clear();
  EXPECT_EQ(back, TImageCrop::Empty());
  EXPECT_FALSE(back.IsValidData());
}

TEST(LibMediaImageCrop, ReadsBlobsWithoutRectangleAndRefusesGarbage) {
  TCommParams params;
  params.CreateIntegerParam("RWI", 640);
  params.CreateIntegerParam("RHE", 480);
  TImageCrop crop = TImageCrop::Create({1, 2, 3, 4}, 9, 9);
  // A blob holding only the two integer parameters is accepted. It replaces the earlier rectangle
  // with an empty one and keeps 640x480 as the reference.
  EXPECT_TRUE(crop.Deserialize(params.Serialize()));
  EXPECT_EQ(crop, TImageCrop::Create({}, 640, 480));

  TCommParams mistyped;
  mistyped.CreateStringParam("RWI", "640");
  mistyped.CreateBytesParam("RCT", Hex("01 00 00 00 00"));  // an empty set: no "Left"
  // A wrongly typed parameter and a nested set that lacks its fields make Deserialize fail.
  // RefWidth 0 afterwards shows that the earlier crop was reset, not kept.
  EXPECT_FALSE(crop.Deserialize(mistyped.Serialize()));
  EXPECT_EQ(crop.RefWidth, 0);

  EXPECT_FALSE(crop.Deserialize(Hex("de ad be ef")));
  EXPECT_FALSE(crop.Deserialize({}));
}

// ---------------------------------------------------------------------------
// Geometry

TEST(LibMediaImageGeometry, ProportionalRectAndFitRect) {
  struct TCase {
    const char* Name;
    TRect Result;
    TRect Expected;
  };
  const TImageCrop crop = TImageCrop::Create({100, 50, 300, 150}, 400, 200);
  // ProportionalRect scales by target over reference: 800/400 doubles {100, 50, 300, 150} to {200,
  // 100, 600, 300}, and a zero reference gives an empty rect. 40000 times 60000 exceeds the 32-bit
  // range, so an exact 60000 shows the scaling does not overflow. FitRect keeps the aspect and
  // centres the result: 1920x1080 becomes 320x180 with (240 - 180)/2 = 30 above it, and 1080x1920
  // becomes 135 wide at 92. A box of the same aspect gives its size at the origin, and an empty
  // source or box gives an empty rect.
  const TCase cases[] = {
      {"crop on 800x400", crop.ProportionalRect(800, 400), {200, 100, 600, 300}},
      {"crop without reference", TImageCrop::Create({100, 50, 300, 150}, 0, 200).ProportionalRect(800, 400), {}},
      {"crop with a large reference", TImageCrop::Create({0, 0, 40000, 40000}, 40000, 40000).ProportionalRect(60000, 60000),
       {0, 0, 60000, 60000}},
      {"fit 1920x1080 into 320x240", FitRect({0, 0, 1920, 1080}, {0, 0, 320, 240}), {0, 30, 320, 210}},
      {"fit 1080x1920 into 320x240", FitRect({0, 0, 1080, 1920}, {0, 0, 320, 240}), {92, 0, 227, 240}},
      {"fit a box of the same aspect", FitRect({0, 0, 640, 480}, {10, 10, 330, 250}), {0, 0, 320, 240}},
      {"fit an empty source", FitRect({0, 0, 0, 100}, {0, 0, 320, 240}), {}},
      {"fit into an empty box", FitRect({0, 0, 100, 100}, {0, 0, 320, 0}), {}},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Result, c.Expected) << c.Name;
  }
}

TEST(LibMediaImageGeometry, CropOperations) {
  // This one crop is cut three ways on pictures of both row orders.
  const TImageCrop crop = TImageCrop::Create({2, 2, 6, 4}, 8, 8);  // 4x2 at (2, 2) on 8x8
  for (const bool topDown : {true, false}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    const TFastDIB original = Checker(8, 8, topDown);

    TFastDIB stretched = original;
    // Stretch mode keeps the 8x8 size and spreads the 4x2 region over it, so corner (7, 7) shows
    // source pixel (5, 3).
    CropDIB(stretched, crop, kResampleNearest, kCropStretch);
    EXPECT_EQ(stretched.Width(), 8);
    EXPECT_EQ(stretched.Height(), original.Height());
    EXPECT_TRUE(SamePixel(stretched, 0, 0, original, 2, 2));
    EXPECT_TRUE(SamePixel(stretched, 7, 7, original, 5, 3));

    TFastDIB resized = original;
    // Resize mode shrinks the picture to the region itself and keeps its row order.
    CropDIB(resized, crop, kResampleNearest, kCropResize);
    EXPECT_EQ(resized.Width(), 4);
    EXPECT_EQ(resized.AbsHeight(), 2);
    EXPECT_EQ(resized.IsTopDown(), topDown);
    EXPECT_TRUE(SamePixel(resized, 0, 0, original, 2, 2));
    EXPECT_TRUE(SamePixel(resized, 3, 1, original, 5, 3));

    TFastDIB untouched = original;
    // Mode 2 is neither of the two modes, so the pixels stay byte-identical.
    CropDIB(untouched, crop, kResampleNearest, 2);
    EXPECT_EQ(untouched.Height(), original.Height());
    EXPECT_TRUE(std::equal(untouched.Pixels(), untouched.Pixels() + untouched.SizeInBytes(), original.Pixels()));

    // Half outside: what lies inside is cut, nothing outside is read.
    TFastDIB clipped = original;
    // The part above the picture is clipped, leaving {6, 0, 8, 4}: 2 columns and 4 rows starting
    // at source (6, 0).
    CropDIB(clipped, TImageCrop::Create({6, -4, 12, 4}, 8, 8), kResampleNearest, kCropResize);
    EXPECT_EQ(clipped.Width(), 2);
    EXPECT_EQ(clipped.AbsHeight(), 4);
    EXPECT_TRUE(SamePixel(clipped, 0, 0, original, 6, 0));

    TFastDIB empty = original;
    // A zero reference width yields an empty region. Resize mode then empties the picture, while
    // stretch mode leaves it at its width.
    CropDIB(empty, TImageCrop::Create({6, 0, 12, 4}, 0, 8), kResampleNearest, kCropResize);
    EXPECT_TRUE(empty.IsEmpty());
    TFastDIB unchanged = original;
    CropDIB(unchanged, TImageCrop::Create({6, 0, 12, 4}, 0, 8), kResampleNearest, kCropStretch);
    EXPECT_EQ(unchanged.Width(), 8);
  }
}

TEST(LibMediaImageGeometry, ResampleAndResizeThroughBothPaths) {
  ASSERT_TRUE(ImageUtilsLibraryLoaded());
  for (const bool library : {true, false}) {
    SCOPED_TRACE(library ? "image-utility library" : "own resize");
    std::optional<TImageUtilsUnbound> unbound;
    // TImageUtilsUnbound is constructed only for the own-resize pass and destroyed at the end of
    // that iteration, so the library pass runs without it.
    if (!library) unbound.emplace();
    for (const bool topDown : {true, false}) {
      const TFastDIB small = Checker(2, 2, topDown);
      TFastDIB big(4, topDown ? -4 : 4, 24);
      // Doubling by nearest turns each source pixel into a 2x2 block, so big(x, y) equals
      // small(x/2, y/2).
      ASSERT_TRUE(ResampleDIB(small, big, kResampleNearest));
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_TRUE(SamePixel(big, x, y, small, x / 2, y / 2)) << x << "," << y;

      // Linear: a flat picture stays flat, and the corners keep their colours.
      TFastDIB linear(4, topDown ? -4 : 4, 24);
      ASSERT_TRUE(ResampleDIB(small, linear, kResampleLinear));
      EXPECT_TRUE(SamePixel(linear, 0, 0, small, 0, 0));
      EXPECT_TRUE(SamePixel(linear, 3, 3, small, 1, 1));

      TFastDIB copy(2, topDown ? 2 : -2, 24);  // same size, other row order: a copy
      // At equal size the result is a copy, and the destination takes the source's row order, as
      // the height sign shows.
      ASSERT_TRUE(ResampleDIB(small, copy, kResampleLinear));
      EXPECT_EQ(copy.Height(), small.Height());
      EXPECT_TRUE(SamePixel(copy, 1, 0, small, 1, 0));

      TFastDIB resized = small;
      // Doubling keeps the row order, and pixel (3, 2) falls in the block of source pixel (1, 1).
      ResizeDIB(resized, 4, 4, false);
      EXPECT_EQ(resized.Width(), 4);
      EXPECT_EQ(resized.IsTopDown(), topDown);
      EXPECT_TRUE(SamePixel(resized, 3, 2, small, 1, 1));
      // A zero width leaves the picture as it was, even with the true flag.
      ResizeDIB(resized, 0, 100, true);
      EXPECT_EQ(resized.Width(), 4) << "0 x 100 changes nothing";
      EXPECT_EQ(resized.AbsHeight(), 4);
    }
    // Across row orders the picture stays upright.
    const TFastDIB upright = Checker(2, 2, true);
    TFastDIB flipped(4, 4, 24);
    // Here the sizes differ, and a top-down source resampled into a bottom-up target keeps its
    // rows in picture order.
    ASSERT_TRUE(ResampleDIB(upright, flipped, kResampleNearest));
    EXPECT_TRUE(SamePixel(flipped, 0, 0, upright, 0, 0));
    EXPECT_TRUE(SamePixel(flipped, 0, 3, upright, 0, 1));
  }
  TFastDIB empty(0, 0, 24), dest(4, 4, 24);
  EXPECT_FALSE(ResampleDIB(empty, dest, kResampleLinear));
  EXPECT_FALSE(ResampleDIB(dest, empty, kResampleLinear));
  // An empty source, an empty destination or an unknown resample mode (2) each make ResampleDIB
  // return false.
  EXPECT_FALSE(ResampleDIB(Checker(2, 2, true), dest, 2));
}

// ---------------------------------------------------------------------------
// JPEG snapshots and frame decoding

TEST(LibMediaImageRoutines, JpegSnapshotsTakeTheEncoderThatSuitsTheirSize) {
  ASSERT_TRUE(CodecJPEGLibraryLoaded());
  TBytes jpeg;
  // A 1280 limit with -1 does not enlarge the 640x480 source. Fitting into 320x320 at the call
  // below keeps the 4:3 aspect, giving 320x240, and limits of 0 and 0 keep the source size.
  ASSERT_TRUE(EncodeDIBToJPEG(Checker(640, 480, false), jpeg, 1280, -1, false, 70));
  EXPECT_EQ(JpegSize(jpeg), (TJpegSize{640, 480})) << "never larger than the source";
  ASSERT_TRUE(EncodeDIBToJPEG(Checker(640, 480, true), jpeg, 320, 320, true, 70));
  EXPECT_EQ(JpegSize(jpeg), (TJpegSize{320, 240}));

  graphics::TBitmap bitmap;
  bitmap.SetSize(64, 48);
  ASSERT_TRUE(EncodeBitmapToJPEG(bitmap, jpeg, 0, 0, false, 90));
  EXPECT_EQ(JpegSize(jpeg), (TJpegSize{64, 48}));

  // While this object lives, the JPEG library is unavailable: the 10x10 picture still encodes, but
  // 640x480 fails and the output keeps its earlier bytes.
  const TJPEGLibraryUnbound unbound;
  TBytes small;
  ASSERT_TRUE(EncodeDIBToJPEG(Checker(10, 10, false), small, 0, 0, false, 70)) << "the built-in encoder";
  EXPECT_EQ(JpegSize(small), (TJpegSize{10, 10}));
  TBytes kept = {1, 2, 3};
  EXPECT_FALSE(EncodeDIBToJPEG(Checker(640, 480, false), kept, 0, 0, false, 70)) << "needs the library";
  EXPECT_EQ(kept, (TBytes{1, 2, 3}));
}

TEST(LibMediaImageRoutines, DecodeFramesIntoBitmaps) {
  // The registry is scoped to this test.
  base::testing::TTestRegistry registry;
  // The JPEG decoder classes are registered by their unit as the program loads.
  ASSERT_EQ(GetVideoDecoderClass(TVideoDecoderType::vdJPEGIPP), TVideoDecoderJPEGIPP::StaticClass());
  // The checks expect the fixture to be red in its top row and blue in its bottom row. Both
  // decoder kinds must produce a 24-bit bitmap of the size the JPEG reports.
  const TBytes jpeg = codectest::ReadFixture("halves420.jpg");
  const TJpegSize size = JpegSize(jpeg);
  for (const TVideoDecoderType kind : {TVideoDecoderType::vdJPEGIPP, TVideoDecoderType::vdJPEGNative}) {
    SCOPED_TRACE(static_cast<int>(kind));
    graphics::TBitmap bitmap;
    ASSERT_TRUE(DecodeFrameToBitmap(jpeg, bitmap, kind));
    EXPECT_EQ(bitmap.Width(), size.Width);
    EXPECT_EQ(bitmap.Height(), size.Height);
    EXPECT_EQ(bitmap.PixelFormat(), dossiva::platform::graphics::TPixelFormat::pf24bit);
    EXPECT_TRUE(codectest::Near(bitmap.ScanLine(0), codectest::TColour::Red));
    EXPECT_TRUE(codectest::Near(bitmap.ScanLine(size.Height - 1), codectest::TColour::Blue));

    TFastDIB dib(3, 3, 24);
    // Six bytes that form no complete picture make decoding fail, and the DIB keeps its 3x3 size.
    EXPECT_FALSE(DecodeFrameToDIB(TBytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2}, dib, kind));
    EXPECT_EQ(dib.Width(), 3) << "untouched on failure";
  }
  TFastDIB dib(3, 3, 24);
  // vdNone names no decoder, so decoding fails and leaves the DIB unchanged.
  EXPECT_FALSE(DecodeFrameToDIB(jpeg, dib, TVideoDecoderType::vdNone));
  EXPECT_EQ(dib.Width(), 3);
}

}  // namespace
}  // namespace sentrova::media
