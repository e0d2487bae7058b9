/*
 * Tests raster copies on 8-bit letter pictures, JPEG loading, rendering, saving and streaming, and
 * pen lines on a canvas. JPEGs come from fixture files or are made with TurboJPEG in the test, and
 * decoded pixels are compared with a tolerance of 16 per byte because compression shifts them;
 * canvas pixels are compared exactly. Two small stream types drive the two branches of
 * LoadFromStream.
 */
#include "platform/bitmap/Graphics.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace dossiva::platform;
using graphics::EInvalidGraphic;
using graphics::TJPEGImage;
using graphics::TJPEGPixelFormat;
using TBytes = std::vector<std::uint8_t>;

namespace {

// A missing file gives an empty vector, which LoadFromMemory refuses.
TBytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(JPEG_FIXTURES) + "/" + name, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture whose pixel at displayed (x, y) is 'a' + 3y + x, as text by rows.
bitmap::TBitmap Letters(int width, int height) {
  // Positive height, so bottom-up; a 3x3 picture reads abc|def|ghi from the top.
  bitmap::TBitmap b(width, height, 8);
  for (int y = 0; y < b.AbsHeight(); ++y)
    for (int x = 0; x < width; ++x) b.ScanLine(y)[x] = static_cast<std::uint8_t>('a' + 3 * y + x);
  return b;
}
std::string Text(const bitmap::TBitmap& b) {
  std::string text;
  for (int y = 0; y < b.AbsHeight(); ++y) {
    if (y) text += '|';
    // Bytes a copy did not reach stay zero and show as '.'.
    for (int x = 0; x < b.Width(); ++x) text += b.ScanLine(y)[x] ? static_cast<char>(b.ScanLine(y)[x]) : '.';
  }
  return text;
}

TEST(PlatformBitmapCopyRect, ClipsToBothPicturesInDisplayedRows) {
  struct TCase {
    int x, y, width, height, sourceX, sourceY;
    bool targetTopDown;
    const char* expected;
  };
  // Source (3x3, bottom-up): abc|def|ghi; target 3x3.
  const TCase cases[] = {
      {0, 0, 3, 3, 0, 0, false, "abc|def|ghi"},
      {0, 0, 3, 3, 0, 0, true, "abc|def|ghi"},
      {1, 1, 5, 5, 0, 0, false, "...|.ab|.de"},
      {-1, -1, 3, 3, 0, 0, true, "ef.|hi.|..."},
      {0, 0, 2, 1, 1, 2, false, "hi.|...|..."},
      {0, 0, 3, 3, 3, 0, false, "...|...|..."},
      {2, 0, 0, 3, 0, 0, false, "...|...|..."},
  };
  // Traced: at (1,1) the 5x5 rectangle is cut to 2x2 and takes ab and de; at (-1,-1) the
  // off-canvas row and column drop out and the source start moves to (1,1), giving ef and hi;
  // source start (1,2) with 2x1 takes hi; sourceX 3 and width 0 copy nothing yet still return
  // true.
  for (const TCase& c : cases) {
    const bitmap::TBitmap source = Letters(3, 3);
    bitmap::TBitmap target(3, c.targetTopDown ? -3 : 3, 8);
    EXPECT_TRUE(bitmap::CopyRect(target, c.x, c.y, c.width, c.height, source, c.sourceX, c.sourceY));
    EXPECT_EQ(Text(target), c.expected) << c.x << "," << c.y << " " << c.width << "x" << c.height;
  }
}

TEST(PlatformBitmapCopyRect, OverlapWithinOnePictureAndDifferentPixelSizes) {
  bitmap::TBitmap picture = Letters(3, 3);
  // Rows 0 and 1 are copied onto rows 1 and 2 of the same picture; abc|abc|def shows each source
  // row is read before it is overwritten.
  EXPECT_TRUE(bitmap::CopyRect(picture, 0, 1, 3, 2, picture, 0, 0));
  EXPECT_EQ(Text(picture), "abc|abc|def");
  bitmap::TBitmap wide(3, 3, 24);
  // An 8-bit source into a 24-bit target gives false, and the target's first byte stays zero.
  EXPECT_FALSE(bitmap::CopyRect(wide, 0, 0, 3, 3, picture, 0, 0));
  EXPECT_EQ(wide.Pixels()[0], 0);
}

// True when every pixel of the displayed row is within 16 of the BGR colour.
bool RowNear(const graphics::TBitmap& b, int row, int blue, int green, int red) {
  const std::uint8_t* p = b.ScanLine(row);
  // Steps three bytes a pixel, so this suits 24-bit bitmaps only.
  for (int x = 0; x < b.Width(); ++x, p += 3)
    if (std::abs(p[0] - blue) > 16 || std::abs(p[1] - green) > 16 || std::abs(p[2] - red) > 16) return false;
  return true;
}

TEST(PlatformGraphicsJPEGImage, RendersA24BitBottomUpPicture) {
  const TBytes jpeg = ReadFixture("halves33x17.jpg");
  TJPEGImage image;
  image.LoadFromMemory(jpeg.data(), jpeg.size());
  EXPECT_EQ(image.Width(), 33);
  EXPECT_EQ(image.Height(), 17);
  EXPECT_EQ(image.PixelFormat(), TJPEGPixelFormat::jf24Bit);
  graphics::TBitmap& b = image.Bitmap();
  ASSERT_EQ(b.DIB().BitsPerPixel(), 24);
  // LoadFromMemory read only the header; Bitmap() is what decodes.
  EXPECT_FALSE(b.DIB().IsTopDown());
  EXPECT_EQ(b.Width(), 33);
  EXPECT_EQ(b.Height(), 17);
  // Colours are given as blue, green, red: rows 0 and 6 must be red, rows 9 and 16 blue; the rows
  // between are not checked.
  for (int row : {0, 6}) EXPECT_TRUE(RowNear(b, row, 0, 0, 255)) << row;
  for (int row : {9, 16}) EXPECT_TRUE(RowNear(b, row, 255, 0, 0)) << row;

  // The new format drops the rendering, so the next Bitmap() decodes again at 8 bits.
  image.SetPixelFormat(TJPEGPixelFormat::jf8Bit);
  EXPECT_EQ(image.Bitmap().DIB().BitsPerPixel(), 8);
  EXPECT_EQ(image.Bitmap().Height(), 17);
}

TEST(PlatformGraphicsJPEGImage, GreyJpegRendersAt24Bits) {
  // A 16x8 grey JPEG, left half black, right half white.
  std::vector<std::uint8_t> grey(16 * 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) grey[y * 16 + x] = x < 8 ? 0 : 255;
  tjhandle tj = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // The stride equals the width for one-byte pixels; TJSAMP_GRAY makes a one-channel JPEG, which
  // Grayscale reports.
  ASSERT_EQ(tjCompress2(tj, grey.data(), 16, 16, 8, TJPF_GRAY, &out, &size, TJSAMP_GRAY, 95, 0), 0);
  const TBytes jpeg(out, out + size);
  tjFree(out);
  tjDestroy(tj);

  TJPEGImage image;
  image.LoadFromMemory(jpeg.data(), jpeg.size());
  EXPECT_TRUE(image.Grayscale());
  const graphics::TBitmap& b = image.Bitmap();
  ASSERT_EQ(b.DIB().BitsPerPixel(), 24);
  const std::uint8_t* row = b.ScanLine(3);
  // Index 2 of pixel 0 is its red byte, near black; the three bytes of pixel 15 are equal and near
  // white.
  EXPECT_LE(row[0 * 3 + 2], 16);
  EXPECT_GE(row[15 * 3], 239);
  EXPECT_EQ(row[15 * 3], row[15 * 3 + 1]);
  EXPECT_EQ(row[15 * 3 + 1], row[15 * 3 + 2]);
}

TEST(PlatformGraphicsJPEGImage, RefusesGarbageAndOversizedHeaders) {
  // After the FF C0 marker come a 2-byte length and a 1-byte precision, so bytes 5 to 8 are the
  // height and width, here set to their largest value, far above kMaxPixels.
  TBytes oversized = ReadFixture("halves420.jpg");
  // The SOF0 size fields set to 65535x65535.
  for (std::size_t i = 0; i + 8 < oversized.size(); ++i)
    if (oversized[i] == 0xFF && oversized[i + 1] == 0xC0) {
      std::memset(&oversized[i + 5], 0xFF, 4);
      break;
    }
  // A start-of-image marker followed by bytes that form no readable header.
  const TBytes garbage = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6};
  for (const TBytes* data : {static_cast<const TBytes*>(&oversized), &garbage}) {
    TJPEGImage image;
    EXPECT_THROW(image.LoadFromMemory(data->data(), data->size()), EInvalidGraphic);
    EXPECT_TRUE(image.Empty());
    EXPECT_EQ(image.Width(), 0);
  }
  TJPEGImage image;
  EXPECT_THROW(image.LoadFromMemory(nullptr, 0), EInvalidGraphic);
}

// A stream over memory, and one that can only be read.
struct TMemoryStream {
  TBytes Bytes;
  std::int64_t Pos = 0;
  // Having Memory() sends LoadFromStream down its in-place branch.
  const void* Memory() const { return Bytes.data(); }
  std::int64_t Size() const { return static_cast<std::int64_t>(Bytes.size()); }
  std::int64_t Position() const { return Pos; }
  void SetPosition(std::int64_t p) { Pos = p; }
  std::int32_t Write(const void* data, std::int32_t n) {
    Bytes.insert(Bytes.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n);
    Pos += n;
    return n;
  }
};
// Without Memory(), LoadFromStream reads a copy through Read, asking for exactly the bytes left.
struct TReadStream {
  TBytes Bytes;
  std::int64_t Pos = 0;
  std::int64_t Size() const { return static_cast<std::int64_t>(Bytes.size()); }
  std::int64_t Position() const { return Pos; }
  std::int32_t Read(void* out, std::int32_t n) {
    std::memcpy(out, Bytes.data() + Pos, static_cast<std::size_t>(n));
    Pos += n;
    return n;
  }
};

TEST(PlatformGraphicsJPEGImage, AssignedPictureSavesAndLoadsBackThroughStreams) {
  graphics::TBitmap picture;
  // 24-bit and zero-filled, so everything the red strip misses stays black.
  picture.SetSize(32, 16);
  graphics::TCanvas& canvas = picture.Canvas();
  bitmap::TBitmap red(32, 8, 24);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 32; ++x) red.ScanLine(y)[3 * x + 2] = 255;
  // The 32x8 strip at (0,0) covers the top 8 displayed rows.
  canvas.Draw(0, 0, red);
  TJPEGImage image;
  image.CompressionQuality = 95;
  // Assign only stores the picture; SaveToStream compresses it through Data.
  image.Assign(picture);
  TMemoryStream saved;
  image.SaveToStream(saved);
  ASSERT_GT(saved.Bytes.size(), 4u);
  // FF D8 is the JPEG start-of-image marker.
  EXPECT_EQ(saved.Bytes[0], 0xFF);
  EXPECT_EQ(saved.Bytes[1], 0xD8);

  // Write left Pos at the end; reset so the load sees every byte.
  saved.Pos = 0;
  TJPEGImage fromMemory;
  fromMemory.LoadFromStream(saved);
  EXPECT_EQ(saved.Pos, saved.Size());
  TReadStream reader{saved.Bytes};
  TJPEGImage fromReader;
  fromReader.LoadFromStream(reader);
  for (TJPEGImage* loaded : {&fromMemory, &fromReader}) {
    ASSERT_EQ(loaded->Width(), 32);
    // Row 2 lies in the red half, row 13 in the black one.
    EXPECT_TRUE(RowNear(loaded->Bitmap(), 2, 0, 0, 255));
    EXPECT_TRUE(RowNear(loaded->Bitmap(), 13, 0, 0, 0));
  }
}

}  // namespace

namespace {

bool IsRed(const graphics::TBitmap& bitmap, int x, int y) {
  const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
  return p[0] == 0 && p[1] == 0 && p[2] == 255;
}

TEST(PlatformGraphicsCanvas, LinesWithAWidePenClipToTheCanvas) {
  graphics::TBitmap bitmap;
  bitmap.SetSize(8, 6);
  auto& canvas = bitmap.Canvas();
  canvas.Pen.Color = 0x0000FF;
  canvas.Pen.Width = 3;
  canvas.MoveTo(1, 1);
  // With width 3 each dot covers x - 1 to x + 1 and rows 0 to 2, so points 1 to 5 fill columns 0
  // to 6 of rows 0 to 2.
  canvas.LineTo(5, 1);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(IsRed(bitmap, x, y), y <= 2 && x <= 6) << x << "," << y;

  // One pixel wide, diagonal, from the pen position on; far-off end points are clipped.
  bitmap.SetSize(8, 7);
  // Cleared so the checks below see only the new lines.
  std::memset(bitmap.DIB().Pixels(), 0, bitmap.DIB().SizeInBytes());
  canvas.Pen.Width = 1;
  canvas.MoveTo(0, 3);
  canvas.LineTo(3, 6);
  // Equal steps in x and y make every step diagonal, so (1,3) is never drawn.
  for (int k = 0; k <= 3; ++k) EXPECT_TRUE(IsRed(bitmap, k, 3 + k)) << k;
  EXPECT_FALSE(IsRed(bitmap, 1, 3));
  // Level line from (3,6); its far end is clamped to x = 9, so only a few steps run and (7,6) is
  // reached.
  canvas.LineTo(2147483647, 6);
  EXPECT_TRUE(IsRed(bitmap, 7, 6));
  // Upright line from the smallest to the largest int; both ends are clamped to -1 and 8 for
  // height 7, so it crosses row 0.
  canvas.MoveTo(5, -2147483647 - 1);
  canvas.LineTo(5, 2147483647);
  EXPECT_TRUE(IsRed(bitmap, 5, 0));

  graphics::TBitmap grey;
  grey.SetPixelFormat(graphics::TPixelFormat::pf8bit);
  grey.SetSize(4, 4);
  EXPECT_THROW(grey.Canvas().LineTo(3, 3), EInvalidGraphic);
}

}  // namespace
