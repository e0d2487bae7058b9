// The image-utility library through its exported routines: the YUV 4:2:0
// conversions against the BT.601 formula at every kind of size and row
// padding, and the resizes, each written inside the caller's rows only.
#include <algorithm>
#include <cmath>
#include <random>

#include "lib/media/tests/CodecLibraryTestSupport.h"

namespace sentrova::media {
namespace {

using namespace codeclib;
using namespace codectest;

constexpr std::uint8_t kUntouched = 0xAB;
constexpr std::size_t kGuard = 96;  // bytes after the last row

struct TImageUtilsLib {
  TLibrary Lib{"SNV64ImageUtils.dll"};
  TConvertYUV420 YUVToBGR = Lib.Proc<TConvertYUV420>("ConvertYUV420ToBGR");
  TConvertYUV420 YUVToRGB = Lib.Proc<TConvertYUV420>("ConvertYUV420ToRGB");
  TConvertYCbCr420 YCbCrToBGR = Lib.Proc<TConvertYCbCr420>("ConvertYCbCr420ToBGR");
  TConvertYCbCr420 YCbCrToRGB = Lib.Proc<TConvertYCbCr420>("ConvertYCbCr420ToRGB");
  TResizeRGB24 Nearest = Lib.Proc<TResizeRGB24>("ResizeRGB24Nearest");
  TResizeRGB24 Linear = Lib.Proc<TResizeRGB24>("ResizeRGB24Linear");
};

// Rows of stride bytes with the bytes between rows and after the last row
// marked, so that a write outside the picture shows.
struct TTarget {
  std::int32_t Width, Height, Stride;
  TBytes Bytes;
  TTarget(std::int32_t width, std::int32_t height, std::int32_t stride)
      : Width(width), Height(height), Stride(stride),
        Bytes(static_cast<std::size_t>(stride) * height + kGuard, kUntouched) {}
  std::uint8_t* Pixel(int x, int y) { return Bytes.data() + std::ptrdiff_t{Stride} * y + 3 * x; }
  // The first byte outside the picture that changed, or -1.
  std::ptrdiff_t Outside() const {
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
      const bool inside = i < static_cast<std::size_t>(Stride) * Height && static_cast<int>(i % Stride) < Width * 3;
      if (!inside && Bytes[i] != kUntouched) return static_cast<std::ptrdiff_t>(i);
    }
    return -1;
  }
};

std::uint8_t Level(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

TEST(LibMediaImageUtils, ConversionsFollowBT601AndStayInTheRows) {
  TImageUtilsLib lib;
  std::mt19937 random(59);
  struct TSize {
    std::int32_t Width, Height;
  };
  // Fast paths of the converter work in 16-pixel groups and row pairs: sizes
  // on both sides of those, with rows that are exact and rows that are padded.
  const TSize sizes[] = {{1, 1}, {2, 2}, {7, 5}, {8, 3}, {16, 2}, {24, 9}, {33, 7}, {37, 31}, {200, 3}, {1281, 3}};
  for (const TSize& size : sizes)
    for (const std::int32_t padding : {0, 5}) {
      SCOPED_TRACE(std::to_string(size.Width) + "x" + std::to_string(size.Height) + " padding " +
                   std::to_string(padding));
      const std::int32_t w = size.Width, h = size.Height, cw = (w + 1) / 2, ch = (h + 1) / 2;
      // Planes with their own padding (3 bytes a row), filled at random.
      const std::int32_t strides[3] = {w + 3, cw + 3, cw + 3};
      TBytes y(static_cast<std::size_t>(strides[0]) * h), u(static_cast<std::size_t>(strides[1]) * ch),
          v(static_cast<std::size_t>(strides[2]) * ch), uv(static_cast<std::size_t>(2 * cw + 3) * ch);
      for (TBytes* plane : {&y, &u, &v})
        for (std::uint8_t& b : *plane) b = static_cast<std::uint8_t>(random());
      for (int row = 0; row < ch; ++row)
        for (int col = 0; col < cw; ++col) {
          uv[std::size_t(row) * (2 * cw + 3) + 2 * col] = u[std::size_t(row) * strides[1] + col];
          uv[std::size_t(row) * (2 * cw + 3) + 2 * col + 1] = v[std::size_t(row) * strides[2] + col];
        }
      const std::uint8_t* planes[3] = {y.data(), u.data(), v.data()};
      const std::int32_t stride = w * 3 + padding;
      TTarget bgr(w, h, stride), rgb(w, h, stride), semiBgr(w, h, stride), semiRgb(w, h, stride);
      ASSERT_TRUE(lib.YUVToBGR(planes, strides, bgr.Bytes.data(), stride, w, h));
      ASSERT_TRUE(lib.YUVToRGB(planes, strides, rgb.Bytes.data(), stride, w, h));
      ASSERT_TRUE(lib.YCbCrToBGR(y.data(), strides[0], uv.data(), 2 * cw + 3, semiBgr.Bytes.data(), stride, w, h));
      ASSERT_TRUE(lib.YCbCrToRGB(y.data(), strides[0], uv.data(), 2 * cw + 3, semiRgb.Bytes.data(), stride, w, h));
      for (TTarget* target : {&bgr, &rgb, &semiBgr, &semiRgb}) EXPECT_EQ(target->Outside(), -1);
      EXPECT_EQ(semiBgr.Bytes, bgr.Bytes);
      EXPECT_EQ(semiRgb.Bytes, rgb.Bytes);
      // BT.601 at limited range, each chroma sample for its 2x2 block; within
      // the rounding of an integer converter.
      int worst = 0;
      for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
          const double l = 1.164383 * (y[std::size_t(row) * strides[0] + col] - 16);
          const double cb = u[std::size_t(row / 2) * strides[1] + col / 2] - 128.0;
          const double cr = v[std::size_t(row / 2) * strides[2] + col / 2] - 128.0;
          const std::uint8_t expected[3] = {Level(l + 2.017232 * cb), Level(l - 0.391762 * cb - 0.812968 * cr),
                                            Level(l + 1.596027 * cr)};
          for (int k = 0; k < 3; ++k) {
            worst = std::max(worst, std::abs(bgr.Pixel(col, row)[k] - expected[k]));
            worst = std::max(worst, std::abs(rgb.Pixel(col, row)[2 - k] - expected[k]));
          }
        }
      EXPECT_LE(worst, 3);
    }
  // Refused: a missing plane, rows shorter than the picture, an empty picture.
  TBytes any(64);
  const std::uint8_t* none[3] = {any.data(), nullptr, any.data()};
  const std::int32_t strides[3] = {4, 2, 2};
  EXPECT_FALSE(lib.YUVToBGR(none, strides, any.data(), 12, 4, 2));
  const std::uint8_t* all[3] = {any.data(), any.data(), any.data()};
  EXPECT_FALSE(lib.YUVToBGR(all, strides, any.data(), 11, 4, 2));
  EXPECT_FALSE(lib.YUVToBGR(all, strides, any.data(), 12, 0, 2));
  EXPECT_FALSE(lib.YCbCrToBGR(any.data(), 4, nullptr, 4, any.data(), 12, 4, 2));
}

// Source pixels that name their own place: blue 6 x column, green 6 x row.
TBytes PlacePicture(std::int32_t w, std::int32_t h, std::int32_t stride) {
  TBytes src(static_cast<std::size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &src[std::size_t(y) * stride + 3 * x];
      p[0] = static_cast<std::uint8_t>(6 * x);
      p[1] = static_cast<std::uint8_t>(6 * y);
      p[2] = 100;
    }
  return src;
}

TEST(LibMediaImageUtils, ResizesSampleTheirFootprintAndStayInTheRows) {
  TImageUtilsLib lib;
  struct TCase {
    std::int32_t SrcWidth, SrcHeight, DstWidth, DstHeight;
  };
  const TCase cases[] = {{2, 2, 4, 4},     {1, 1, 3, 2},      {5, 3, 2, 1},
                         {37, 29, 41, 35}, {40, 30, 13, 11}, {42, 40, 21, 20}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.SrcWidth) + "x" + std::to_string(c.SrcHeight) + " to " +
                 std::to_string(c.DstWidth) + "x" + std::to_string(c.DstHeight));
    const std::int32_t srcStride = c.SrcWidth * 3 + 2;
    const TBytes src = PlacePicture(c.SrcWidth, c.SrcHeight, srcStride);
    const std::int32_t stride = c.DstWidth * 3 + 1;
    TTarget nearest(c.DstWidth, c.DstHeight, stride), linear(c.DstWidth, c.DstHeight, stride);
    ASSERT_TRUE(lib.Nearest(src.data(), srcStride, c.SrcWidth, c.SrcHeight, nearest.Bytes.data(), stride, c.DstWidth,
                            c.DstHeight));
    ASSERT_TRUE(lib.Linear(src.data(), srcStride, c.SrcWidth, c.SrcHeight, linear.Bytes.data(), stride, c.DstWidth,
                           c.DstHeight));
    EXPECT_EQ(nearest.Outside(), -1);
    EXPECT_EQ(linear.Outside(), -1);
    // The source span a destination pixel covers, as positions in source pixels.
    auto span = [](int i, int s, int d) { return std::pair{double(i) * s / d, double(i + 1) * s / d}; };
    for (int y = 0; y < c.DstHeight; ++y)
      for (int x = 0; x < c.DstWidth; ++x) {
        const auto [x0, x1] = span(x, c.SrcWidth, c.DstWidth);
        const auto [y0, y1] = span(y, c.SrcHeight, c.DstHeight);
        // Nearest: one source pixel, inside the footprint (a step of rounding allowed).
        const std::uint8_t* n = nearest.Pixel(x, y);
        const double nx = n[0] / 6.0, ny = n[1] / 6.0;
        EXPECT_NEAR(nx, std::round(nx), 0.34) << x << "," << y;
        EXPECT_TRUE(nx >= std::floor(x0) - 0.2 && nx <= std::ceil(x1) - 1 + 0.2) << x << "," << y << ": " << nx;
        EXPECT_TRUE(ny >= std::floor(y0) - 0.2 && ny <= std::ceil(y1) - 1 + 0.2) << x << "," << y << ": " << ny;
        EXPECT_NEAR(n[2], 100, 1);
        // Linear: the picture is a plane in x and y, so any filter centred on
        // the footprint gives its centre's value (clamped at the borders).
        const std::uint8_t* l = linear.Pixel(x, y);
        const double cx = std::clamp((x0 + x1) / 2 - 0.5, 0.0, c.SrcWidth - 1.0);
        const double cy = std::clamp((y0 + y1) / 2 - 0.5, 0.0, c.SrcHeight - 1.0);
        EXPECT_NEAR(l[0], 6 * cx, 2.5) << x << "," << y;
        EXPECT_NEAR(l[1], 6 * cy, 2.5) << x << "," << y;
        EXPECT_NEAR(l[2], 100, 1);
      }
  }
  TBytes any(64);
  EXPECT_FALSE(lib.Linear(any.data(), 5, 2, 2, any.data(), 12, 4, 2));  // source rows too short
  EXPECT_FALSE(lib.Nearest(any.data(), 6, 2, 2, any.data(), 12, 4, 0));
}

}  // namespace
}  // namespace sentrova::media
