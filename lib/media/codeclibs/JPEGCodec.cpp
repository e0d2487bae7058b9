// The JPEG library over TurboJPEG. Decoding is two calls: JPEGRead reads the
// header and remembers its size; JPEGDecode then writes a top-down BGR picture
// with rows padded to 4 bytes, and only when the data's header matches the
// size the handle last reported, since the caller sized its memory from that.
// JPEGEncode takes the same picture layout.
#include <turbojpeg.h>

#include <cstring>
#include <memory>

#include "lib/media/codeclibs/CodecLibExport.h"

using namespace sentrova::media::codeclib;

namespace {

// Pictures with more pixels than this are refused (1 GiB of 24-bit rows would follow).
constexpr long long kMaxPixels = 67108864;

struct TJpegHandle {
  tjhandle Tj = nullptr;
  explicit TJpegHandle(tjhandle tj) : Tj(tj) {}
  TJpegHandle(const TJpegHandle&) = delete;
  TJpegHandle& operator=(const TJpegHandle&) = delete;
  ~TJpegHandle() {
    if (Tj != nullptr) tjDestroy(Tj);
  }
};

struct TJpegDecoder : TJpegHandle {
  using TJpegHandle::TJpegHandle;
  std::int32_t Width = 0;  // of the last header JPEGRead reported; 0 for none
  std::int32_t Height = 0;
};

struct TJpegEncoder : TJpegHandle {
  using TJpegHandle::TJpegHandle;
  // TurboJPEG's own buffer, reused between calls; Capacity never exceeds its real size.
  unsigned char* Buffer = nullptr;
  unsigned long Capacity = 0;
  ~TJpegEncoder() { tjFree(Buffer); }
};

std::int32_t RowBytes(std::int32_t width) { return (width * 3 + 3) & ~3; }

// The header's size, or false when it cannot be read or is out of range.
bool ReadHeader(tjhandle tj, const std::uint8_t* data, std::int32_t len, std::int32_t& width,
                std::int32_t& height) {
  if (data == nullptr || len <= 0) return false;
  int w = 0, h = 0, subsamp = 0, colorspace = 0;
  if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(len), &w, &h, &subsamp, &colorspace) != 0) {
    return false;
  }
  if (w <= 0 || h <= 0 || static_cast<long long>(w) * h > kMaxPixels) return false;
  width = w;
  height = h;
  return true;
}

}  // namespace

CODECLIB_EXPORT THandle JPEGCreateDecoder() {
  tjhandle tj = tjInitDecompress();
  if (tj == nullptr) return nullptr;
  return new TJpegDecoder(tj);
}

CODECLIB_EXPORT void JPEGFreeDecoder(THandle handle) { delete static_cast<TJpegDecoder*>(handle); }

CODECLIB_EXPORT bool JPEGRead(THandle handle, const std::uint8_t* data, std::int32_t len, std::int32_t* width,
                              std::int32_t* height) {
  if (handle == nullptr || width == nullptr || height == nullptr) return false;
  auto* dec = static_cast<TJpegDecoder*>(handle);
  dec->Width = 0;
  dec->Height = 0;
  std::int32_t w = 0, h = 0;
  if (!ReadHeader(dec->Tj, data, len, w, h)) return false;
  dec->Width = *width = w;
  dec->Height = *height = h;
  return true;
}

CODECLIB_EXPORT bool JPEGDecode(THandle handle, const std::uint8_t* data, std::int32_t len, std::uint8_t* pixels) {
  if (handle == nullptr || pixels == nullptr) return false;
  auto* dec = static_cast<TJpegDecoder*>(handle);
  std::int32_t w = 0, h = 0;
  if (dec->Width == 0 || !ReadHeader(dec->Tj, data, len, w, h) || w != dec->Width || h != dec->Height) {
    return false;
  }
  return tjDecompress2(dec->Tj, data, static_cast<unsigned long>(len), pixels, w, RowBytes(w), h, TJPF_BGR, 0) == 0;
}

CODECLIB_EXPORT THandle JPEGCreateEncoder() {
  tjhandle tj = tjInitCompress();
  if (tj == nullptr) return nullptr;
  return new TJpegEncoder(tj);
}

CODECLIB_EXPORT void JPEGFreeEncoder(THandle handle) { delete static_cast<TJpegEncoder*>(handle); }

// params: width, height, 1 (the only layout there is), quality 1..100.
CODECLIB_EXPORT bool JPEGEncode(THandle handle, const std::uint8_t* pixels, const std::int32_t* params,
                                std::uint8_t* dest, std::int32_t* size) {
  if (handle == nullptr || pixels == nullptr || params == nullptr || dest == nullptr || size == nullptr) {
    return false;
  }
  const std::int32_t width = params[0], height = params[1], layout = params[2];
  if (width <= 0 || height <= 0 || layout != 1 || static_cast<long long>(width) * height > kMaxPixels) {
    return false;
  }
  const int quality = params[3] < 1 ? 1 : (params[3] > 100 ? 100 : params[3]);
  auto* enc = static_cast<TJpegEncoder*>(handle);
  unsigned long jpegSize = enc->Capacity;
  const int rc = tjCompress2(enc->Tj, pixels, width, RowBytes(width), height, TJPF_BGR, &enc->Buffer, &jpegSize,
                             TJSAMP_420, quality, 0);
  if (rc != 0) {
    // The buffer's state after a failure is not defined: start afresh.
    tjFree(enc->Buffer);
    enc->Buffer = nullptr;
    enc->Capacity = 0;
    return false;
  }
  // A grown buffer holds at least jpegSize bytes, an unchanged one its old capacity.
  if (jpegSize > enc->Capacity) enc->Capacity = jpegSize;
  if (jpegSize > static_cast<unsigned long>(*size)) return false;
  std::memcpy(dest, enc->Buffer, jpegSize);
  *size = static_cast<std::int32_t>(jpegSize);
  return true;
}
