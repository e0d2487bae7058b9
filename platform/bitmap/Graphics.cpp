/*
 * Turns pictures into pixels and back: a canvas draws pictures and pen lines onto the DIB it
 * wraps, a graphics bitmap keeps its DIB bottom-up at 8 or 24 bits, and a JPEG image holds
 * compressed bytes and decodes them into a bitmap only when one is asked for. Each TurboJPEG
 * handle is owned by a unique_ptr, so it is destroyed on every way out, also when an error is
 * raised. A loaded JPEG renders lazily from data_, while an assigned bitmap waits with compressed_
 * false until Compress, Data or a save makes its bytes.
 */
#include "platform/bitmap/Graphics.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

namespace dossiva::platform::graphics {

namespace {

// Deleter for the handle wrapper, run when the TTjHandle leaves scope.
struct TTjFree {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TTjHandle = std::unique_ptr<void, TTjFree>;

// A null handle from tjInit* means TurboJPEG could not allocate one, so it is reported as out of
// memory instead of being wrapped.
TTjHandle MakeHandle(tjhandle handle) {
  if (handle == nullptr) throw EInvalidGraphic("JPEG error: out of memory");
  return TTjHandle(handle);
}

// Takes the message from the handle, so the handle must still be alive when this is called.
[[noreturn]] void RaiseJpegError(tjhandle handle) {
  throw EInvalidGraphic(std::string("JPEG error: ") + tjGetErrorStr2(handle));
}

}  // namespace

// CopyRect returns false only for a pixel-size mismatch; a picture lying wholly off the canvas
// copies nothing and raises nothing.
void TCanvas::Draw(int x, int y, const TDIB& picture) {
  const std::lock_guard lock(mutex_);
  if (!bitmap::CopyRect(handle_, x, y, picture.Width(), picture.AbsHeight(), picture, 0, 0))
    throw EInvalidGraphic("Pictures differ in pixel size");
}

void TCanvas::MoveTo(int x, int y) {
  const std::lock_guard lock(mutex_);
  penX_ = x;
  penY_ = y;
}

// Called only from LineTo, which holds the lock. Fills a Width-sided square around (x, y): for
// width 3 at x = 1 the columns are 0 to 2, for width 2 at x = 5 they are 5 and 6, each end clamped
// to the canvas.
void TCanvas::PenDot(int x, int y) {
  const int width = std::max(Pen.Width, 1);
  const int left = std::max(x - (width - 1) / 2, 0);
  const int top = std::max(y - (width - 1) / 2, 0);
  const int right = std::min(x + width / 2, handle_.Width() - 1);
  const int bottom = std::min(y + width / 2, handle_.AbsHeight() - 1);
  const int bytes = handle_.BytesPerPixel();
  for (int row = top; row <= bottom; ++row) {
    std::uint8_t* line = handle_.ScanLine(row);
    for (int column = left; column <= right; ++column) {
      std::uint8_t* pixel = line + static_cast<std::ptrdiff_t>(column) * bytes;
      // Pen.Color is $00BBGGRR, so its high byte goes first to match the BGR byte order; on a
      // 32-bit canvas the fourth byte is left as it was.
      pixel[0] = static_cast<std::uint8_t>(Pen.Color >> 16);  // blue
      pixel[1] = static_cast<std::uint8_t>(Pen.Color >> 8);   // green
      pixel[2] = static_cast<std::uint8_t>(Pen.Color);        // red
    }
  }
}

void TCanvas::LineTo(int x, int y) {
  const std::lock_guard lock(mutex_);
  if (handle_.BitsPerPixel() != 24 && handle_.BitsPerPixel() != 32)
    throw EInvalidGraphic("Lines need a 24- or 32-bit canvas");
  // The pen moves to the requested end point, not the clamped one, so it is saved before x and y
  // are overwritten.
  const int targetX = x, targetY = y;
  // Level and upright lines are clamped to just beyond the canvas, so far-off
  // end points cost nothing; other lines step over 64-bit values.
  std::int64_t cx = penX_, cy = penY_;
  // Keeps a coordinate within one pen width outside the canvas, so squares near the edge still
  // reach it; a line from x = 3 to 2147483647 on an 8-wide canvas with width 1 ends at x = 9.
  const auto clampTo = [&](std::int64_t value, int size) {
    return std::clamp<std::int64_t>(value, -std::max(Pen.Width, 1), static_cast<std::int64_t>(size) + std::max(Pen.Width, 1));
  };
  if (cy == y) {
    cx = clampTo(cx, handle_.Width());
    x = static_cast<int>(clampTo(x, handle_.Width()));
  } else if (cx == x) {
    cy = clampTo(cy, handle_.AbsHeight());
    y = static_cast<int>(clampTo(y, handle_.AbsHeight()));
  }
  // Bresenham's stepping with dx positive and dy negative; error, starting at dx + dy, decides at
  // each point whether to step in x, in y or in both.
  const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x) - cx);
  const std::int64_t dy = -std::llabs(static_cast<std::int64_t>(y) - cy);
  const int sx = cx < x ? 1 : -1;
  const int sy = cy < y ? 1 : -1;
  std::int64_t error = dx + dy;
  for (;;) {
    // Points whose square cannot touch the canvas are walked over but not drawn.
    if (cx > -Pen.Width && cy > -Pen.Width && cx < handle_.Width() + Pen.Width &&
        cy < handle_.AbsHeight() + Pen.Width)
      PenDot(static_cast<int>(cx), static_cast<int>(cy));
    if (cx == x && cy == y) break;
    const std::int64_t doubled = 2 * error;
    if (doubled >= dy) {
      error += dy;
      cx += sx;
    }
    if (doubled <= dx) {
      error += dx;
      cy += sy;
    }
  }
  penX_ = targetX;
  penY_ = targetY;
}

// Negative heights are refused, so a graphics bitmap always stays bottom-up.
void TBitmap::SetSize(int width, int height) {
  if (width < 0 || height < 0) throw EInvalidGraphic("Invalid picture size");
  dib_.SetSize(width, height, Bits());
}

void TBitmap::SetPixelFormat(TPixelFormat pixelFormat) {
  if (pixelFormat == pixelFormat_) return;
  pixelFormat_ = pixelFormat;
  // Same size at the new depth; the DIB keeps its memory when the byte size is unchanged and
  // zero-fills new memory.
  dib_.SetSize(dib_.Width(), dib_.AbsHeight(), Bits());
}

void TJPEGImage::LoadFromMemory(const void* data, std::size_t len) {
  // Everything is cleared before any check, so an exception leaves the image empty with zero size.
  data_.clear();
  picture_.reset();
  width_ = height_ = 0;
  grayscale_ = false;
  compressed_ = true;
  // TurboJPEG takes lengths as unsigned long, so a longer buffer is refused instead of being cut
  // short.
  if (data == nullptr || len == 0 || len > static_cast<std::size_t>(std::numeric_limits<unsigned long>::max()))
    throw EInvalidGraphic("JPEG error: no data");
  const TTjHandle tj = MakeHandle(tjInitDecompress());
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.get(), static_cast<const unsigned char*>(data), static_cast<unsigned long>(len),
                          &width, &height, &subsampling, &colourspace) != 0)
    RaiseJpegError(tj.get());
  // The product is taken in 64 bits, so two large sides cannot overflow before the kMaxPixels
  // check.
  if (width <= 0 || height <= 0 || std::int64_t{width} * height > kMaxPixels)
    throw EInvalidGraphic("JPEG error: picture too large");
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  // Bytes are copied only after the header has been read, so a failed load keeps nothing.
  data_.assign(bytes, bytes + len);
  width_ = width;
  height_ = height;
  grayscale_ = colourspace == TJCS_GRAY;
}

void TJPEGImage::SetPixelFormat(TJPEGPixelFormat pixelFormat) {
  if (pixelFormat == pixelFormat_) return;
  pixelFormat_ = pixelFormat;
  // Only a rendering made from data_ is dropped; an assigned picture waiting for Compress has no
  // bytes to render from again, so it is kept.
  if (compressed_) picture_.reset();
}

TBitmap& TJPEGImage::Bitmap() {
  if (!picture_) Render();
  return *picture_;
}

void TJPEGImage::Render() {
  auto picture = std::make_unique<TBitmap>();
  if (data_.empty()) {
    picture_ = std::move(picture);
    return;
  }
  // jf8Bit renders grey levels; otherwise BGR at 24 bits, even for a one-channel JPEG.
  const bool grey = pixelFormat_ == TJPEGPixelFormat::jf8Bit;
  picture->SetPixelFormat(grey ? TPixelFormat::pf8bit : TPixelFormat::pf24bit);
  // A positive height makes the DIB bottom-up, which TJFLAG_BOTTOMUP in the decode call matches.
  picture->SetSize(width_, height_);
  TDIB& dib = picture->DIB();
  const TTjHandle tj = MakeHandle(tjInitDecompress());
  // The DIB is bottom-up: TurboJPEG writes the last row first.
  if (tjDecompress2(tj.get(), data_.data(), static_cast<unsigned long>(data_.size()), dib.Pixels(), width_,
                    dib.Stride(), height_, grey ? TJPF_GRAY : TJPF_BGR, TJFLAG_BOTTOMUP) != 0 &&
      tjGetErrorCode(tj.get()) == TJERR_FATAL)
    RaiseJpegError(tj.get());
  // Only fatal errors raise; after a warning the decoded picture is kept. A raised error leaves
  // picture_ unset, so the next Bitmap call tries again.
  picture_ = std::move(picture);
}

void TJPEGImage::Assign(const TBitmap& bitmap) {
  if (bitmap.PixelFormat() != TPixelFormat::pf24bit) throw EInvalidGraphic("Only 24-bit pictures can be assigned");
  if (std::int64_t{bitmap.Width()} * bitmap.Height() > kMaxPixels)
    throw EInvalidGraphic("JPEG error: picture too large");
  auto picture = std::make_unique<TBitmap>();
  picture->SetSize(bitmap.Width(), bitmap.Height());
  // The DIB copy builds its own row table, so the stored picture shares no rows with bitmap.
  picture->DIB() = bitmap.DIB();
  data_.clear();
  width_ = bitmap.Width();
  height_ = bitmap.Height();
  grayscale_ = false;
  picture_ = std::move(picture);
  // Cleared last; Compress, Data and SaveToStream then make the bytes from picture_.
  compressed_ = false;
}

void TJPEGImage::Compress() {
  // Nothing to do for loaded JPEG bytes or for an image without a picture.
  if (compressed_ || !picture_) return;
  if (picture_->Empty()) throw EInvalidGraphic("JPEG error: empty picture");
  const TTjHandle tj = MakeHandle(tjInitCompress());
  const TDIB& dib = picture_->DIB();
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  int flags = TJFLAG_BOTTOMUP;
  if (Performance == TJPEGPerformance::jpBestSpeed) flags |= TJFLAG_FASTDCT;
  // The public field may hold anything; 0 becomes 1 and 150 becomes 100.
  const int quality = std::clamp(CompressionQuality, 1, 100);
  const int result = tjCompress2(tj.get(), dib.Pixels(), width_, dib.Stride(), height_, TJPF_BGR, &buffer, &size,
                                 TJSAMP_420, quality, flags);
  // TurboJPEG allocates the output buffer; owning it right after the call frees it both after
  // success and when the error below is raised.
  const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(buffer, [](unsigned char* p) { tjFree(p); });
  if (result != 0) RaiseJpegError(tj.get());
  data_.assign(buffer, buffer + size);
  compressed_ = true;
}

const std::vector<std::uint8_t>& TJPEGImage::Data() {
  // Compressing first makes an assigned picture return its JPEG bytes; an image never loaded
  // returns an empty vector.
  Compress();
  return data_;
}

}  // namespace dossiva::platform::graphics
