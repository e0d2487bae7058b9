/*
 * Keeps an uncompressed picture as one byte buffer of rows padded to 4 bytes, plus a table of
 * pointers into that buffer that must be rebuilt whenever the buffer is replaced or resized. The
 * height keeps its sign, which RotateQuarter carries over as the row order, while AbsHeight gives
 * the row count. Free functions around the class copy rectangles, rotate by a quarter or half
 * turn, and resize by nearest neighbour or bilinear filtering. They move pixels row by row through
 * ScanLine, and the copying and resizing ones need both pictures to share one pixel size.
 */
#include "platform/bitmap/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace dossiva::platform::bitmap {

namespace {

// Copies count pixels of Size bytes from a walk through source (step bytes apart)
// to consecutive pixels of target.
template <int Size>
void CopyColumn(const std::uint8_t* source, std::ptrdiff_t step, std::uint8_t* target, int count) {
  // The fixed Size makes each memcpy a constant-length copy. step may be negative, so the walk can
  // run backwards along a row or up through rows.
  for (int i = 0; i < count; ++i, source += step, target += Size) std::memcpy(target, source, Size);
}

void CopyWalk(int bytesPerPixel, const std::uint8_t* source, std::ptrdiff_t step, std::uint8_t* target,
              int count) {
  switch (bytesPerPixel) {
    case 1: CopyColumn<1>(source, step, target, count); break;
    case 2: CopyColumn<2>(source, step, target, count); break;
    case 3: CopyColumn<3>(source, step, target, count); break;
    default: CopyColumn<4>(source, step, target, count); break;
  }
}

// Bytes from one displayed row to the next one down.
std::ptrdiff_t DisplayedStep(const TBitmap& bitmap) {
  // A picture that is not top-down holds each lower displayed row at a lower address, hence the
  // negated stride.
  return bitmap.IsTopDown() ? bitmap.Stride() : -static_cast<std::ptrdiff_t>(bitmap.Stride());
}

}  // namespace

TBitmap::TBitmap(int width, int height, int bitsPerPixel) { SetSize(width, height, bitsPerPixel); }

TBitmap::TBitmap(const TBitmap& other)
    : width_(other.width_),
      height_(other.height_),
      bitsPerPixel_(other.bitsPerPixel_),
      stride_(other.stride_),
      pixels_(other.pixels_) {
  // rows_ is rebuilt rather than copied, because the other picture's pointers point into its own
  // buffer, not into this copy.
  BuildRowTable();
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this != &other) {
    width_ = other.width_;
    height_ = other.height_;
    bitsPerPixel_ = other.bitsPerPixel_;
    stride_ = other.stride_;
    pixels_ = other.pixels_;
    // As in the copy constructor, the row table must point into this buffer once the pixels are
    // copied. The self-check skips a needless copy and rebuild.
    BuildRowTable();
  }
  return *this;
}

void TBitmap::SetSize(int width, int height, int bitsPerPixel) {
  // Only the width is checked for sign. The height may be negative, and only its magnitude sets
  // the buffer length.
  if (width < 0) throw std::invalid_argument("Bitmap width must not be negative");
  if (bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 && bitsPerPixel != 32)
    throw std::invalid_argument("Bitmap pixels must be 8, 16, 24 or 32 bits");
  width_ = width;
  height_ = height;
  bitsPerPixel_ = bitsPerPixel;
  // Each row is rounded up to whole 32-bit words, and the product is worked in 64 bits so width
  // times bits cannot overflow. For example, 5 pixels at 24 bits is 120 bits, (120 + 31) / 32 = 4
  // words, which gives a stride of 16 bytes.
  stride_ = static_cast<int>((static_cast<std::int64_t>(width) * bitsPerPixel + 31) / 32 * 4);
  pixels_.resize(static_cast<std::size_t>(stride_) * static_cast<std::size_t>(AbsHeight()));
  BuildRowTable();
}

void TBitmap::BuildRowTable() {
  rows_.resize(static_cast<std::size_t>(AbsHeight()));
  // rows_[i] points at the i-th row in memory order, so any change that may move pixels_'s storage
  // needs this table rebuilt.
  for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i] = pixels_.data() + i * static_cast<std::size_t>(stride_);
}

void TBitmap::Draw(TBitmap& target) const {
  if (&target == this) return;
  if (target.bitsPerPixel_ != bitsPerPixel_) throw std::invalid_argument("Bitmaps differ in pixel size");
  // Only the overlap of the two pictures is copied, row y to row y from the start of each row. A
  // picture drawn onto itself is left unchanged.
  const int rows = std::min(AbsHeight(), target.AbsHeight());
  const auto bytes = static_cast<std::size_t>(std::min(width_, target.width_) * BytesPerPixel());
  // A zero width on either side leaves nothing to copy.
  if (bytes == 0) return;
  for (int y = 0; y < rows; ++y) std::memcpy(target.ScanLine(y), ScanLine(y), bytes);
}

bool CopyRect(TBitmap& target, int x, int y, int width, int height, const TBitmap& source, int sourceX,
              int sourceY) {
  // A pixel size mismatch is the only false result, and a rectangle that is clipped away entirely
  // still returns true.
  if (target.BitsPerPixel() != source.BitsPerPixel()) return false;
  // Clip against the left and top edges of both pictures, then the right and bottom.
  const auto clipLow = [&](int& a, int& b, int& extent) {
    // Both coordinates move by the larger overshoot, and the extent shrinks by the same amount: x
    // = -3, sourceX = 1, width = 10 becomes x = 0, sourceX = 4, width = 7.
    const int shift = std::max({0, -a, -b});
    a += shift;
    b += shift;
    extent -= shift;
  };
  clipLow(x, sourceX, width);
  clipLow(y, sourceY, height);
  width = std::min({width, target.Width() - x, source.Width() - sourceX});
  height = std::min({height, target.AbsHeight() - y, source.AbsHeight() - sourceY});
  if (width <= 0 || height <= 0) return true;
  const int pixel = source.BytesPerPixel();
  const auto bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(pixel);
  // memmove rather than memcpy covers a sideways shift within the same row, where sourceY equals y
  // and the two spans overlap.
  if (&target == &source && sourceY < y) {
    // Overlapping copy downwards within one picture: walk from the bottom.
    for (int row = height - 1; row >= 0; --row)
      std::memmove(target.ScanLine(y + row) + x * pixel, source.ScanLine(sourceY + row) + sourceX * pixel, bytes);
  } else {
    for (int row = 0; row < height; ++row)
      std::memmove(target.ScanLine(y + row) + x * pixel, source.ScanLine(sourceY + row) + sourceX * pixel, bytes);
  }
  return true;
}

void RotateQuarter(const TBitmap& source, TBitmap& target, bool clockwise) {
  if (&source == &target) {
    // Rotating a picture into itself works from a copy, because SetSize on target would otherwise
    // change the source before it is read.
    const TBitmap copy(source);
    RotateQuarter(copy, target, clockwise);
    return;
  }
  const int width = source.Width(), height = source.AbsHeight();
  const int pixel = source.BytesPerPixel();
  // The target's width is the source height, and its height is the source width, signed to match
  // the source row order.
  target.SetSize(height, source.IsTopDown() ? -width : width, source.BitsPerPixel());
  // An empty source still leaves the target sized to the rotated dimensions, with no pixels to
  // copy.
  if (source.IsEmpty()) return;
  // down lets CopyWalk step from one displayed row to the next by pointer arithmetic, so a whole
  // column is read without a ScanLine call per pixel.
  const std::ptrdiff_t down = DisplayedStep(source);
  for (int row = 0; row < width; ++row) {
    // Clockwise, target row r is source column r read bottom to top; counter-
    // clockwise, source column width - 1 - r read top to bottom.
    if (clockwise)
      CopyWalk(pixel, source.ScanLine(height - 1) + row * pixel, -down, target.ScanLine(row), height);
    else
      CopyWalk(pixel, source.ScanLine(0) + (width - 1 - row) * pixel, down, target.ScanLine(row), height);
  }
}

void RotateHalf(const TBitmap& source, TBitmap& target) {
  if (&source == &target) {
    const TBitmap copy(source);
    RotateHalf(copy, target);
    return;
  }
  const int width = source.Width(), height = source.AbsHeight();
  const int pixel = source.BytesPerPixel();
  // source.Height() keeps the sign, so the target gets the same size and row order. Target row r
  // is source row height - 1 - r read right to left, starting at its last pixel and stepping back
  // one pixel at a time.
  target.SetSize(width, source.Height(), source.BitsPerPixel());
  if (source.IsEmpty()) return;
  for (int row = 0; row < height; ++row)
    CopyWalk(pixel, source.ScanLine(height - 1 - row) + (width - 1) * pixel, -pixel, target.ScanLine(row), width);
}

namespace {

bool CanResize(const TBitmap& source, const TBitmap& target) {
  // The resize functions draw into the target at the size it already has, so the caller must set
  // that size first. An empty picture on either side, or differing pixel sizes, refuse the work.
  return !source.IsEmpty() && !target.IsEmpty() && source.BitsPerPixel() == target.BitsPerPixel();
}

// Source index of each target index, nearest neighbour.
std::vector<int> NearestIndexes(int sourceLength, int targetLength) {
  std::vector<int> indexes(static_cast<std::size_t>(targetLength));
  for (int i = 0; i < targetLength; ++i)
    indexes[static_cast<std::size_t>(i)] = static_cast<int>(static_cast<std::int64_t>(i) * sourceLength / targetLength);
  return indexes;
}

// A target index mapped onto the source: the first of two neighbours and the
// second one's weight in 1/256.
struct TTap {
  int First = 0;
  int Second = 0;
  int Weight = 0;
};

std::vector<TTap> LinearTaps(int sourceLength, int targetLength) {
  std::vector<TTap> taps(static_cast<std::size_t>(targetLength));
  for (int i = 0; i < targetLength; ++i) {
    // pos is the centre of target pixel i in source pixels times 256, moved back half a pixel so
    // the weight falls between two source centres. For example, 4 source to 2 target gives 128 and
    // 640, which is pixel 0 and pixel 2, each mixed half and half with the next pixel.
    std::int64_t pos = ((2 * static_cast<std::int64_t>(i) + 1) * sourceLength * 256) / (2 * targetLength) - 128;
    // When upscaling, the first centres fall before source pixel 0 and are clamped to it: 2 to 4
    // gives -64 for i = 0.
    if (pos < 0) pos = 0;
    TTap& tap = taps[static_cast<std::size_t>(i)];
    tap.First = static_cast<int>(pos >> 8);
    tap.Weight = static_cast<int>(pos & 255);
    // Positions at or past the last source pixel use that pixel alone, so Second never reads past
    // the row: 2 to 4 gives 320 for i = 3, which is clamped to pixel 1 with weight 0.
    if (tap.First >= sourceLength - 1) {
      tap.First = sourceLength - 1;
      tap.Weight = 0;
    }
    tap.Second = std::min(tap.First + 1, sourceLength - 1);
  }
  return taps;
}

}  // namespace

bool ResizeNearest(const TBitmap& source, TBitmap& target) {
  if (!CanResize(source, target)) return false;
  const int bpp = source.BytesPerPixel();
  const std::vector<int> columns = NearestIndexes(source.Width(), target.Width());
  const std::vector<int> rows = NearestIndexes(source.AbsHeight(), target.AbsHeight());
  for (int y = 0; y < target.AbsHeight(); ++y) {
    const std::uint8_t* in = source.ScanLine(rows[static_cast<std::size_t>(y)]);
    std::uint8_t* out = target.ScanLine(y);
    for (int x = 0; x < target.Width(); ++x)
      std::memcpy(out + x * bpp, in + columns[static_cast<std::size_t>(x)] * bpp, static_cast<std::size_t>(bpp));
  }
  return true;
}

bool ResizeBilinear(const TBitmap& source, TBitmap& target) {
  if (!CanResize(source, target)) return false;
  // 16-bit pixels are taken by nearest neighbour rather than blended byte by byte.
  if (source.BitsPerPixel() == 16) return ResizeNearest(source, target);
  const int bpp = source.BytesPerPixel();
  const std::vector<TTap> columns = LinearTaps(source.Width(), target.Width());
  const std::vector<TTap> rows = LinearTaps(source.AbsHeight(), target.AbsHeight());
  for (int y = 0; y < target.AbsHeight(); ++y) {
    const TTap& row = rows[static_cast<std::size_t>(y)];
    const std::uint8_t* r0 = source.ScanLine(row.First);
    const std::uint8_t* r1 = source.ScanLine(row.Second);
    const int wy = row.Weight;
    std::uint8_t* out = target.ScanLine(y);
    for (int x = 0; x < target.Width(); ++x) {
      const TTap& column = columns[static_cast<std::size_t>(x)];
      const std::uint8_t* a = r0 + column.First * bpp;
      const std::uint8_t* b = r0 + column.Second * bpp;
      const std::uint8_t* c = r1 + column.First * bpp;
      const std::uint8_t* d = r1 + column.Second * bpp;
      const int wx = column.Weight;
      for (int k = 0; k < bpp; ++k) {
        const int top = a[k] * (256 - wx) + b[k] * wx;
        const int bottom = c[k] * (256 - wx) + d[k] * wx;
        // Each axis's weight pair sums to 256, so the product is scaled by 65536, and adding 32768
        // rounds the result before the shift. Halfway between 0 and 255 across gives (32640 * 256
        // + 32768) >> 16 = 128.
        out[x * bpp + k] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
      }
    }
  }
  return true;
}

}  // namespace dossiva::platform::bitmap
