// The image-utility library: resizing of 24-bit pictures, and YUV 4:2:0 to
// 24-bit conversion (BT.601, limited range) over swscale. The BGR routines write
// blue first, the RGB routines red first. The planar forms take three planes;
// the YCbCr forms a luma plane and one plane of interleaved Cb, Cr pairs.
// Every routine writes straight into the caller's rows and nothing past a
// row's picture bytes.
#include <algorithm>
#include <mutex>
#include <vector>

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/codeclibs/LibavScaler.h"

using namespace sentrova::media::codeclib;

namespace {

// The routines take no handle, so the contexts are shared: a call takes an
// idle context of its kind out of the pool (or makes one) and puts it back
// when done, so that calls on several threads never share one.
class TScalerPool {
 public:
  TScalerPool() = default;
  TScalerPool(const TScalerPool&) = delete;
  TScalerPool& operator=(const TScalerPool&) = delete;
  ~TScalerPool() {
    for (TKindScaler& entry : idle_) sws_freeContext(entry.Scaler);
  }

  SwsContext* Take(const TScalerKind& kind) {
    {
      const std::lock_guard lock(mutex_);
      const auto found =
          std::find_if(idle_.begin(), idle_.end(), [&](const TKindScaler& e) { return e.Kind == kind; });
      if (found != idle_.end()) {
        SwsContext* scaler = found->Scaler;
        idle_.erase(found);
        return scaler;
      }
    }
    return MakeScaler(kind);
  }

  // Keeps the context for the next call of its kind; the oldest idle one goes
  // when the pool is full.
  void Give(const TScalerKind& kind, SwsContext* scaler) {
    if (scaler == nullptr) return;
    SwsContext* dropped = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (idle_.size() == kIdle) {
        dropped = idle_.front().Scaler;
        idle_.erase(idle_.begin());
      }
      idle_.push_back({kind, scaler});
    }
    sws_freeContext(dropped);
  }

 private:
  static constexpr std::size_t kIdle = 32;
  std::mutex mutex_;
  std::vector<TKindScaler> idle_;
};

TScalerPool& Pool() {
  static TScalerPool pool;
  return pool;
}

// The contexts one call took, given back when the call ends.
class TLeases {
 public:
  TLeases() = default;
  TLeases(const TLeases&) = delete;
  TLeases& operator=(const TLeases&) = delete;
  ~TLeases() {
    for (const TKindScaler& entry : taken_) Pool().Give(entry.Kind, entry.Scaler);
  }
  SwsContext* operator()(const TScalerKind& kind) {
    SwsContext* scaler = Pool().Take(kind);
    if (scaler != nullptr) taken_.push_back({kind, scaler});
    return scaler;
  }

 private:
  std::vector<TKindScaler> taken_;
};

bool ValidPicture(const void* dst, std::int32_t width, std::int32_t height, std::int32_t dstStride) {
  return dst != nullptr && width > 0 && height > 0 && dstStride >= width * 3;
}

bool ConvertPlanar(const std::uint8_t* const planes[3], const std::int32_t strides[3], std::uint8_t* dst,
                   std::int32_t dstStride, std::int32_t width, std::int32_t height, AVPixelFormat dstFormat) {
  if (planes == nullptr || strides == nullptr || !ValidPicture(dst, width, height, dstStride)) return false;
  if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) return false;
  TSourcePicture src;
  src.Format = AV_PIX_FMT_YUV420P;
  src.Width = width;
  src.Height = height;
  for (int p = 0; p < 3; ++p) {
    src.Data[p] = planes[p];
    src.Stride[p] = strides[p];
  }
  TLeases leases;
  return ConvertTo24Bit(src, dst, dstStride, dstFormat, leases);
}

// The chroma pairs are parted into two planes first, so that both forms give
// the same pixels (swscale's semi-planar path rounds differently).
bool ConvertSemiPlanar(const std::uint8_t* luma, std::int32_t lumaStride, const std::uint8_t* chroma,
                       std::int32_t chromaStride, std::uint8_t* dst, std::int32_t dstStride, std::int32_t width,
                       std::int32_t height, AVPixelFormat dstFormat) {
  if (luma == nullptr || chroma == nullptr || !ValidPicture(dst, width, height, dstStride)) return false;
  const std::int32_t chromaWidth = (width + 1) / 2;
  const std::int32_t chromaHeight = (height + 1) / 2;
  std::vector<std::uint8_t> parted(static_cast<std::size_t>(chromaWidth) * chromaHeight * 2);
  std::uint8_t* u = parted.data();
  std::uint8_t* v = u + static_cast<std::ptrdiff_t>(chromaWidth) * chromaHeight;
  for (std::int32_t row = 0; row < chromaHeight; ++row) {
    const std::uint8_t* pairs = chroma + static_cast<std::ptrdiff_t>(row) * chromaStride;
    for (std::int32_t col = 0; col < chromaWidth; ++col) {
      *u++ = pairs[2 * col];
      *v++ = pairs[2 * col + 1];
    }
  }
  const std::uint8_t* const planes[3] = {luma, parted.data(),
                                         parted.data() + static_cast<std::ptrdiff_t>(chromaWidth) * chromaHeight};
  const std::int32_t strides[3] = {lumaStride, chromaWidth, chromaWidth};
  return ConvertPlanar(planes, strides, dst, dstStride, width, height, dstFormat);
}

bool ValidResize(const std::uint8_t* src, std::int32_t srcStride, std::int32_t sw, std::int32_t sh,
                 const std::uint8_t* dst, std::int32_t dstStride, std::int32_t dw, std::int32_t dh) {
  return src != nullptr && sw > 0 && sh > 0 && srcStride >= sw * 3 && ValidPicture(dst, dw, dh, dstStride);
}

}  // namespace

CODECLIB_EXPORT bool ConvertYUV420ToBGR(const std::uint8_t* const planes[3], const std::int32_t strides[3],
                                        std::uint8_t* dst, std::int32_t dstStride, std::int32_t width,
                                        std::int32_t height) {
  return ConvertPlanar(planes, strides, dst, dstStride, width, height, AV_PIX_FMT_BGR24);
}
CODECLIB_EXPORT bool ConvertYUV420ToRGB(const std::uint8_t* const planes[3], const std::int32_t strides[3],
                                        std::uint8_t* dst, std::int32_t dstStride, std::int32_t width,
                                        std::int32_t height) {
  return ConvertPlanar(planes, strides, dst, dstStride, width, height, AV_PIX_FMT_RGB24);
}
CODECLIB_EXPORT bool ConvertYCbCr420ToBGR(const std::uint8_t* luma, std::int32_t lumaStride,
                                          const std::uint8_t* chroma, std::int32_t chromaStride, std::uint8_t* dst,
                                          std::int32_t dstStride, std::int32_t width, std::int32_t height) {
  return ConvertSemiPlanar(luma, lumaStride, chroma, chromaStride, dst, dstStride, width, height, AV_PIX_FMT_BGR24);
}
CODECLIB_EXPORT bool ConvertYCbCr420ToRGB(const std::uint8_t* luma, std::int32_t lumaStride,
                                          const std::uint8_t* chroma, std::int32_t chromaStride, std::uint8_t* dst,
                                          std::int32_t dstStride, std::int32_t width, std::int32_t height) {
  return ConvertSemiPlanar(luma, lumaStride, chroma, chromaStride, dst, dstStride, width, height, AV_PIX_FMT_RGB24);
}

// The resizes stay plain loops: swscale filters a shrinking picture over the
// whole span a pixel covers and works on 24-bit pictures through YUV, so it
// neither gives these pictures nor is faster at them.
CODECLIB_EXPORT bool ResizeRGB24Nearest(const std::uint8_t* src, std::int32_t srcStride, std::int32_t sw,
                                        std::int32_t sh, std::uint8_t* dst, std::int32_t dstStride,
                                        std::int32_t dw, std::int32_t dh) {
  if (!ValidResize(src, srcStride, sw, sh, dst, dstStride, dw, dh)) return false;
  for (std::int32_t row = 0; row < dh; ++row) {
    const std::int64_t sy = static_cast<std::int64_t>(row) * sh / dh;
    const std::uint8_t* in = src + sy * srcStride;
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(row) * dstStride;
    for (std::int32_t col = 0; col < dw; ++col) {
      const std::int64_t sx = static_cast<std::int64_t>(col) * sw / dw;
      std::copy_n(in + sx * 3, 3, out + col * 3);
    }
  }
  return true;
}

CODECLIB_EXPORT bool ResizeRGB24Linear(const std::uint8_t* src, std::int32_t srcStride, std::int32_t sw,
                                       std::int32_t sh, std::uint8_t* dst, std::int32_t dstStride,
                                       std::int32_t dw, std::int32_t dh) {
  if (!ValidResize(src, srcStride, sw, sh, dst, dstStride, dw, dh)) return false;
  // Pixel centres mapped onto the source, weights in 1/256.
  auto map = [](std::int32_t i, std::int32_t s, std::int32_t d, std::int32_t& i0, std::int32_t& w) {
    std::int64_t pos = ((2 * static_cast<std::int64_t>(i) + 1) * s * 256) / (2 * d) - 128;
    if (pos < 0) pos = 0;
    i0 = static_cast<std::int32_t>(pos >> 8);
    w = static_cast<std::int32_t>(pos & 255);
    if (i0 >= s - 1) {
      i0 = s - 1;
      w = 0;
    }
  };
  for (std::int32_t row = 0; row < dh; ++row) {
    std::int32_t y0 = 0, wy = 0;
    map(row, sh, dh, y0, wy);
    const std::int32_t y1 = std::min(y0 + 1, sh - 1);
    const std::uint8_t* r0 = src + static_cast<std::ptrdiff_t>(y0) * srcStride;
    const std::uint8_t* r1 = src + static_cast<std::ptrdiff_t>(y1) * srcStride;
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(row) * dstStride;
    for (std::int32_t col = 0; col < dw; ++col) {
      std::int32_t x0 = 0, wx = 0;
      map(col, sw, dw, x0, wx);
      const std::int32_t x1 = std::min(x0 + 1, sw - 1);
      for (int k = 0; k < 3; ++k) {
        const int top = r0[x0 * 3 + k] * (256 - wx) + r0[x1 * 3 + k] * wx;
        const int bottom = r1[x0 * 3 + k] * (256 - wx) + r1[x1 * 3 + k] * wx;
        out[col * 3 + k] = static_cast<std::uint8_t>((top * (256 - wy) + bottom * wy + 32768) >> 16);
      }
    }
  }
  return true;
}
