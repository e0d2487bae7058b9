// The image-utility library: resizing of 24-bit pictures and YUV 4:2:0 to
// 24-bit conversion (BT.601, limited range). The BGR routines write blue first,
// the RGB routines red first. The planar forms take three planes; the YCbCr
// forms a luma plane and one plane of interleaved Cb, Cr pairs.
#include <algorithm>

#include "lib/media/codeclibs/CodecLibExport.h"

using namespace sentrova::media::codeclib;

namespace {

inline std::uint8_t Clip(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// One pixel from Y, Cb, Cr; redFirst picks the byte order.
inline void PutPixel(std::uint8_t* p, int y, int cb, int cr, bool redFirst) {
  const int c = 298 * (y - 16) + 128;
  const int d = cb - 128;
  const int e = cr - 128;
  const std::uint8_t r = Clip((c + 409 * e) >> 8);
  const std::uint8_t g = Clip((c - 100 * d - 208 * e) >> 8);
  const std::uint8_t b = Clip((c + 516 * d) >> 8);
  p[0] = redFirst ? r : b;
  p[1] = g;
  p[2] = redFirst ? b : r;
}

bool ValidPicture(const void* dst, std::int32_t width, std::int32_t height, std::int32_t dstStride) {
  return dst != nullptr && width > 0 && height > 0 && dstStride >= width * 3;
}

bool ConvertPlanar(const std::uint8_t* const planes[3], const std::int32_t strides[3], std::uint8_t* dst,
                   std::int32_t dstStride, std::int32_t width, std::int32_t height, bool redFirst) {
  if (planes == nullptr || strides == nullptr || !ValidPicture(dst, width, height, dstStride)) return false;
  if (planes[0] == nullptr || planes[1] == nullptr || planes[2] == nullptr) return false;
  for (std::int32_t row = 0; row < height; ++row) {
    const std::uint8_t* y = planes[0] + static_cast<std::ptrdiff_t>(row) * strides[0];
    const std::uint8_t* u = planes[1] + static_cast<std::ptrdiff_t>(row / 2) * strides[1];
    const std::uint8_t* v = planes[2] + static_cast<std::ptrdiff_t>(row / 2) * strides[2];
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(row) * dstStride;
    for (std::int32_t col = 0; col < width; ++col) PutPixel(out + col * 3, y[col], u[col / 2], v[col / 2], redFirst);
  }
  return true;
}

bool ConvertSemiPlanar(const std::uint8_t* luma, std::int32_t lumaStride, const std::uint8_t* chroma,
                       std::int32_t chromaStride, std::uint8_t* dst, std::int32_t dstStride, std::int32_t width,
                       std::int32_t height, bool redFirst) {
  if (luma == nullptr || chroma == nullptr || !ValidPicture(dst, width, height, dstStride)) return false;
  for (std::int32_t row = 0; row < height; ++row) {
    const std::uint8_t* y = luma + static_cast<std::ptrdiff_t>(row) * lumaStride;
    const std::uint8_t* c = chroma + static_cast<std::ptrdiff_t>(row / 2) * chromaStride;
    std::uint8_t* out = dst + static_cast<std::ptrdiff_t>(row) * dstStride;
    for (std::int32_t col = 0; col < width; ++col) {
      PutPixel(out + col * 3, y[col], c[(col / 2) * 2], c[(col / 2) * 2 + 1], redFirst);
    }
  }
  return true;
}

bool ValidResize(const std::uint8_t* src, std::int32_t srcStride, std::int32_t sw, std::int32_t sh,
                 const std::uint8_t* dst, std::int32_t dstStride, std::int32_t dw, std::int32_t dh) {
  return src != nullptr && sw > 0 && sh > 0 && srcStride >= sw * 3 && ValidPicture(dst, dw, dh, dstStride);
}

}  // namespace

CODECLIB_EXPORT bool ConvertYUV420ToBGR(const std::uint8_t* const planes[3], const std::int32_t strides[3],
                                        std::uint8_t* dst, std::int32_t dstStride, std::int32_t width,
                                        std::int32_t height) {
  return ConvertPlanar(planes, strides, dst, dstStride, width, height, false);
}
CODECLIB_EXPORT bool ConvertYUV420ToRGB(const std::uint8_t* const planes[3], const std::int32_t strides[3],
                                        std::uint8_t* dst, std::int32_t dstStride, std::int32_t width,
                                        std::int32_t height) {
  return ConvertPlanar(planes, strides, dst, dstStride, width, height, true);
}
CODECLIB_EXPORT bool ConvertYCbCr420ToBGR(const std::uint8_t* luma, std::int32_t lumaStride,
                                          const std::uint8_t* chroma, std::int32_t chromaStride, std::uint8_t* dst,
                                          std::int32_t dstStride, std::int32_t width, std::int32_t height) {
  return ConvertSemiPlanar(luma, lumaStride, chroma, chromaStride, dst, dstStride, width, height, false);
}
CODECLIB_EXPORT bool ConvertYCbCr420ToRGB(const std::uint8_t* luma, std::int32_t lumaStride,
                                          const std::uint8_t* chroma, std::int32_t chromaStride, std::uint8_t* dst,
                                          std::int32_t dstStride, std::int32_t width, std::int32_t height) {
  return ConvertSemiPlanar(luma, lumaStride, chroma, chromaStride, dst, dstStride, width, height, true);
}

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
