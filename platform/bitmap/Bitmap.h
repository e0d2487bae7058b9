#pragma once
// A device-independent bitmap in memory: width, a signed height (negative for
// rows stored top-down, positive for bottom-up), byte-sized pixels (8, 16, 24 or
// 32 bits), rows padded to 4 bytes, and a table of row addresses in memory order.
// Decoders fill it and post-processing reorders and turns it.
//
// "Memory rows" count in the order rows lie in memory; "displayed rows" count
// from the top of the picture as it is shown. For a top-down bitmap the two are
// the same; for a bottom-up one memory row 0 is the bottom displayed row.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace dossiva::platform::bitmap {

class TBitmap {
 public:
  TBitmap() = default;
  // SetSize(width, height, bitsPerPixel).
  TBitmap(int width, int height, int bitsPerPixel);
  // The pixel memory is owned; row addresses point into it, so a copy builds
  // its own table.
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  TBitmap(TBitmap&&) noexcept = default;
  TBitmap& operator=(TBitmap&&) noexcept = default;

  // Resizes to width x |height| at bitsPerPixel (8, 16, 24 or 32), rows top-down
  // when height is negative. Pixel memory is kept when the byte size stays the
  // same and zero-filled when it is new. Raises std::invalid_argument for a
  // negative width or another pixel size.
  void SetSize(int width, int height, int bitsPerPixel);

  int Width() const { return width_; }
  int Height() const { return height_; }  // signed
  int AbsHeight() const { return height_ < 0 ? -height_ : height_; }
  bool IsTopDown() const { return height_ < 0; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }
  int BitsPerPixel() const { return bitsPerPixel_; }
  int BytesPerPixel() const { return bitsPerPixel_ / 8; }
  // Bytes from one row to the next, padding included.
  int Stride() const { return stride_; }
  // Padding bytes at the end of each row.
  int Gap() const { return stride_ - width_ * BytesPerPixel(); }
  std::size_t SizeInBytes() const { return pixels_.size(); }

  std::uint8_t* Pixels() { return pixels_.data(); }
  const std::uint8_t* Pixels() const { return pixels_.data(); }
  // Row addresses in memory order.
  const std::vector<std::uint8_t*>& Rows() const { return rows_; }
  std::uint8_t* Row(int memoryRow) { return rows_[static_cast<std::size_t>(memoryRow)]; }
  const std::uint8_t* Row(int memoryRow) const { return rows_[static_cast<std::size_t>(memoryRow)]; }
  // The row shown at displayedRow from the top.
  std::uint8_t* ScanLine(int displayedRow) { return Row(MemoryRow(displayedRow)); }
  const std::uint8_t* ScanLine(int displayedRow) const { return Row(MemoryRow(displayedRow)); }
  int MemoryRow(int displayedRow) const { return IsTopDown() ? displayedRow : AbsHeight() - 1 - displayedRow; }

  // Draws this picture onto target at its top-left corner, as it is displayed,
  // clipped to the smaller of the two. Both must have the same pixel size
  // (std::invalid_argument otherwise).
  void Draw(TBitmap& target) const;

 private:
  void BuildRowTable();

  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 24;
  int stride_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t*> rows_;
};

// Copies the width x height rectangle of source whose top-left displayed pixel
// is (sourceX, sourceY) to (x, y) of target, row by row as the pictures are
// displayed, clipped to both pictures (a raster copy). False, copying nothing,
// when the two differ in pixel size; True otherwise, also when nothing of the
// rectangle lies inside both.
bool CopyRect(TBitmap& target, int x, int y, int width, int height, const TBitmap& source, int sourceX,
              int sourceY);

// Turns source's displayed picture a quarter turn (clockwise or counter-clockwise)
// into target: target becomes |height| wide and width high, with source's pixel
// size and row order.
void RotateQuarter(const TBitmap& source, TBitmap& target, bool clockwise);
// Turns source's picture half a turn into target, which takes source's size and
// format.
void RotateHalf(const TBitmap& source, TBitmap& target);

// Fill target, at its own size, with source's displayed picture scaled to it:
// nearest neighbour (target pixel (x, y) takes source pixel (x * sw / dw,
// y * sh / dh)) or bilinear (pixel centres mapped onto the source, weights in
// 1/256, each byte of a pixel on its own; 16-bit pixels are taken nearest).
// Works for any row orders. False, touching nothing, when either is empty or
// the two differ in pixel size.
bool ResizeNearest(const TBitmap& source, TBitmap& target);
bool ResizeBilinear(const TBitmap& source, TBitmap& target);

}  // namespace dossiva::platform::bitmap
