#pragma once
// Pictures as a desktop class library knows them: a bitmap (24-bit unless told
// otherwise) with a canvas to draw on, and a JPEG image that loads, renders and
// saves through TurboJPEG. The pixels of both live in a device-independent
// bitmap (bitmap::TBitmap), which the canvas stands in for as a device.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/bitmap/Bitmap.h"

namespace dossiva::platform::graphics {

using TDIB = bitmap::TBitmap;

// What a picture class raises for data it cannot load or a picture it cannot make.
class EInvalidGraphic : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The pen lines are drawn with: a colour as $00BBGGRR (red is $0000FF) and a
// width in pixels.
struct TPen {
  std::uint32_t Color = 0;
  int Width = 1;
};

// Draws on one DIB. Lock and Unlock guard it between threads (a thread may lock
// it again while it holds it).
class TCanvas {
 public:
  explicit TCanvas(TDIB& handle) : handle_(handle) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // The device drawn on.
  TDIB& Handle() { return handle_; }
  const TDIB& Handle() const { return handle_; }
  void Lock() { mutex_.lock(); }
  bool TryLock() { return mutex_.try_lock(); }
  void Unlock() { mutex_.unlock(); }
  // For std::lock_guard.
  void lock() { Lock(); }
  void unlock() { Unlock(); }
  // Draws picture with its top-left corner at (x, y), clipped to the canvas.
  // Raises EInvalidGraphic when the two differ in pixel size.
  void Draw(int x, int y, const TDIB& picture);
  // Lines with Pen: MoveTo sets the pen position, LineTo draws from it to
  // (x, y), end points included, each point a Width-sided square, clipped to
  // the canvas, and moves the pen there. Raises EInvalidGraphic on a canvas
  // that is not 24- or 32-bit.
  void MoveTo(int x, int y);
  void LineTo(int x, int y);
  TPen Pen;

 private:
  void PenDot(int x, int y);

  TDIB& handle_;
  int penX_ = 0;
  int penY_ = 0;
  std::recursive_mutex mutex_;
};

enum class TPixelFormat : std::uint8_t { pf8bit, pf24bit };

// A bitmap with a canvas; bottom-up rows, 24-bit pixels unless PixelFormat says
// otherwise. Its pixel memory is zero-filled when it grows.
class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const { return dib_.Width(); }
  int Height() const { return dib_.AbsHeight(); }
  bool Empty() const { return dib_.IsEmpty(); }
  void SetSize(int width, int height);
  TPixelFormat PixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TPixelFormat pixelFormat);
  TCanvas& Canvas() { return canvas_; }
  // The pixels, bottom-up.
  TDIB& DIB() { return dib_; }
  const TDIB& DIB() const { return dib_; }
  std::uint8_t* ScanLine(int row) { return dib_.ScanLine(row); }
  const std::uint8_t* ScanLine(int row) const { return dib_.ScanLine(row); }

 private:
  int Bits() const { return pixelFormat_ == TPixelFormat::pf8bit ? 8 : 24; }

  TPixelFormat pixelFormat_ = TPixelFormat::pf24bit;
  TDIB dib_{0, 0, 24};
  TCanvas canvas_{dib_};
};

// The depth a JPEG image renders at: 24-bit BGR (grey pictures too), or 8-bit
// grey levels.
enum class TJPEGPixelFormat : std::uint8_t { jf24Bit, jf8Bit };
enum class TJPEGPerformance : std::uint8_t { jpBestQuality, jpBestSpeed };

class TJPEGImage {
 public:
  // Pictures with more pixels than this are refused when loaded or assigned,
  // before any pixel memory is taken.
  static constexpr std::int64_t kMaxPixels = 67108864;

  TJPEGImage() = default;
  TJPEGImage(const TJPEGImage&) = delete;
  TJPEGImage& operator=(const TJPEGImage&) = delete;

  // Takes a JPEG (a copy of its bytes) after reading its header; the picture is
  // decoded when first asked for. Raises EInvalidGraphic for data without a
  // readable header or a picture over kMaxPixels, leaving the image empty.
  void LoadFromMemory(const void* data, std::size_t len);
  // The rest of stream from its position. A stream over memory (with Memory())
  // is read in place.
  template <class Stream>
  void LoadFromStream(Stream& stream) {
    const std::int64_t position = stream.Position();
    const std::int64_t left = stream.Size() - position;
    if (left <= 0) throw EInvalidGraphic("JPEG error: no data");
    if constexpr (requires { stream.Memory(); }) {
      LoadFromMemory(static_cast<const std::uint8_t*>(stream.Memory()) + position, static_cast<std::size_t>(left));
      stream.SetPosition(stream.Size());
    } else {
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(left));
      if (stream.Read(bytes.data(), static_cast<std::int32_t>(left)) != left)
        throw EInvalidGraphic("JPEG error: short read");
      LoadFromMemory(bytes.data(), bytes.size());
    }
  }
  // Writes the JPEG bytes (compressing an assigned picture first).
  template <class Stream>
  void SaveToStream(Stream& stream) {
    const std::vector<std::uint8_t>& bytes = Data();
    if (!bytes.empty()) stream.Write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return data_.empty() && !picture_; }
  // True when the loaded JPEG has one channel.
  bool Grayscale() const { return grayscale_; }
  TJPEGPixelFormat PixelFormat() const { return pixelFormat_; }
  // A new format drops the rendered picture of a loaded JPEG.
  void SetPixelFormat(TJPEGPixelFormat pixelFormat);
  int CompressionQuality = 90;  // 1 to 100
  TJPEGPerformance Performance = TJPEGPerformance::jpBestQuality;

  // The picture, rendered at PixelFormat on first need. Raises EInvalidGraphic
  // when the data cannot be decoded.
  TBitmap& Bitmap();
  // Takes a copy of a 24-bit picture to compress; the JPEG bytes are made by
  // Compress or when saved.
  void Assign(const TBitmap& bitmap);
  // Makes the JPEG bytes of an assigned picture at CompressionQuality.
  void Compress();
  // The JPEG bytes (compressing an assigned picture first).
  const std::vector<std::uint8_t>& Data();

 private:
  void Render();

  std::vector<std::uint8_t> data_;
  int width_ = 0;
  int height_ = 0;
  bool grayscale_ = false;
  bool compressed_ = true;  // false while an assigned picture waits for Compress
  TJPEGPixelFormat pixelFormat_ = TJPEGPixelFormat::jf24Bit;
  std::unique_ptr<TBitmap> picture_;
};

}  // namespace dossiva::platform::graphics
