#pragma once
// Shared by our codec and image libraries: swscale contexts made for one kind
// of conversion (sizes, formats, flags and the input's range, all set before
// the context is initialised), and the conversion of a picture into 24-bit
// rows that keeps every write inside the rows it is given.
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace sentrova::media::codeclib {

// One kind of conversion. The colour matrix is BT.601; a full-range input is
// read as full range (0 to 255), a limited one as 16 to 235 (240 for chroma).
// A YUV output is limited range; RGB is always full.
struct TScalerKind {
  int SrcWidth = 0, SrcHeight = 0, SrcFormat = AV_PIX_FMT_NONE;
  int DstWidth = 0, DstHeight = 0, DstFormat = AV_PIX_FMT_NONE;
  int Flags = SWS_POINT;
  bool SrcFullRange = false;
  bool operator==(const TScalerKind&) const = default;
};

// A context with the kind it was made for.
struct TKindScaler {
  TScalerKind Kind;
  SwsContext* Scaler = nullptr;
};

// The layout of a JPEG (full-range) format, and whether it was one.
inline AVPixelFormat WithoutJpegRange(AVPixelFormat format, bool& fullRange) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
  }
}

// A new context for the kind, or nullptr when swscale cannot make it (a
// format it does not read or write, a size it refuses). The ranges are
// options of the context: swscale picks its fast paths when it is
// initialised, and a range changed afterwards is not honoured by all of them.
inline SwsContext* MakeScaler(const TScalerKind& kind) {
  const auto src = static_cast<AVPixelFormat>(kind.SrcFormat);
  const auto dst = static_cast<AVPixelFormat>(kind.DstFormat);
  if (sws_isSupportedInput(src) <= 0 || sws_isSupportedOutput(dst) <= 0) return nullptr;
  SwsContext* sws = sws_alloc_context();
  if (sws == nullptr) return nullptr;
  const bool set = av_opt_set_int(sws, "srcw", kind.SrcWidth, 0) >= 0 &&
                   av_opt_set_int(sws, "srch", kind.SrcHeight, 0) >= 0 &&
                   av_opt_set_int(sws, "src_format", kind.SrcFormat, 0) >= 0 &&
                   av_opt_set_int(sws, "dstw", kind.DstWidth, 0) >= 0 &&
                   av_opt_set_int(sws, "dsth", kind.DstHeight, 0) >= 0 &&
                   av_opt_set_int(sws, "dst_format", kind.DstFormat, 0) >= 0 &&
                   av_opt_set_int(sws, "sws_flags", kind.Flags, 0) >= 0 &&
                   av_opt_set_int(sws, "src_range", kind.SrcFullRange ? 1 : 0, 0) >= 0 &&
                   av_opt_set_int(sws, "dst_range", 0, 0) >= 0;
  if (!set || sws_init_context(sws, nullptr, nullptr) < 0) {
    sws_freeContext(sws);
    return nullptr;
  }
  return sws;
}

// A picture to convert: the planes of a width x height picture of format.
struct TSourcePicture {
  const std::uint8_t* Data[4] = {};
  int Stride[4] = {};
  AVPixelFormat Format = AV_PIX_FMT_NONE;
  bool FullRange = false;
  int Width = 0, Height = 0;
};

// Converts the picture at its own size into 24-bit rows (dstFormat BGR24 or
// RGB24) at dst, row y at dst + y * dstStride (dstStride may be negative).
// swscale's fast paths for 4:2:0 and 4:2:2 work on whole groups of 16 pixels
// and pairs of rows: past a row's end they read and write a whole group, and
// a last odd row they leave out. So the body of the picture (width down to a
// multiple of 16, height down to whole row pairs) goes straight into the
// rows, and the strip on the right and a last odd row go through small
// scratch copies of their input and output, from which only the picture's
// bytes are copied. scaler(kind) gives a context for a kind (nullptr: none);
// False when a context is missing or the format is not a picture swscale reads.
template <class TGetScaler>
bool ConvertTo24Bit(const TSourcePicture& src, std::uint8_t* dst, std::ptrdiff_t dstStride, AVPixelFormat dstFormat,
                    TGetScaler&& scaler) {
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(src.Format);
  if (desc == nullptr || dst == nullptr || src.Width <= 0 || src.Height <= 0) return false;
  if ((desc->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)) != 0) return false;
  const int alignX = 16 > (1 << desc->log2_chroma_w) ? 16 : 1 << desc->log2_chroma_w;
  const int alignY = 2 > (1 << desc->log2_chroma_h) ? 2 : 1 << desc->log2_chroma_h;
  const int bodyW = src.Width / alignX * alignX;
  const int bodyH = src.Height / alignY * alignY;
  const int planes = av_pix_fmt_count_planes(src.Format);
  if (planes <= 0 || planes > 4) return false;
  // The byte offset of picture column x and row y in plane p (x and y on chroma boundaries).
  auto offset = [&](int p, int x, int y) -> std::ptrdiff_t {
    const bool chroma = (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0 && (p == 1 || p == 2);
    int step = 0;
    for (int c = 0; c < desc->nb_components && step == 0; ++c)
      if (desc->comp[c].plane == p) step = desc->comp[c].step;
    return std::ptrdiff_t{chroma ? x >> desc->log2_chroma_w : x} * step +
           std::ptrdiff_t{chroma ? y >> desc->log2_chroma_h : y} * src.Stride[p];
  };
  auto run = [&](const std::uint8_t* const* in, const int* strides, int w, int h, std::uint8_t* out,
                 int outStride) {
    const TScalerKind kind{w, h, src.Format, w, h, dstFormat, SWS_POINT, src.FullRange};
    SwsContext* sws = scaler(kind);
    if (sws == nullptr) return false;
    std::uint8_t* outPlanes[4] = {out, nullptr, nullptr, nullptr};
    const int outStrides[4] = {outStride, 0, 0, 0};
    return sws_scale(sws, in, strides, 0, h, outPlanes, outStrides) == h;
  };
  // The planes from picture column x and row y on.
  auto from = [&](int x, int y, const std::uint8_t** in) {
    for (int p = 0; p < planes; ++p) in[p] = src.Data[p] + offset(p, x, y);
  };
  const std::uint8_t* in[4] = {};
  from(0, 0, in);
  if (bodyW > 0 && bodyH > 0 && !run(in, src.Stride, bodyW, bodyH, dst, static_cast<int>(dstStride))) return false;
  // The rest goes through scratch copies: of the input (so that a fast path
  // reads no byte past the caller's planes either) and of the output. Every
  // scratch row has room for one more group of 16 pixels, and there is one
  // more output row.
  std::vector<std::uint8_t> input, output;
  // Converts the w x h area at (x, y) into the scratch output; with oneRow,
  // an area of h copies of row y.
  auto convertArea = [&](int x, int y, int w, int h, bool oneRow) {
    const std::uint8_t* copies[4] = {};
    int copyStrides[4] = {};
    std::size_t sizes[4] = {};
    std::size_t total = 0;
    for (int p = 0; p < planes; ++p) {
      const int bytes = av_image_get_linesize(src.Format, w, p);
      if (bytes <= 0) return false;
      copyStrides[p] = bytes + 64;
      sizes[p] = static_cast<std::size_t>(copyStrides[p]) * (h + 1);
      total += sizes[p];
    }
    input.assign(total, 0);
    from(x, y, in);
    std::uint8_t* at = input.data();
    for (int p = 0; p < planes; ++p) {
      copies[p] = at;
      const bool chroma = (desc->flags & AV_PIX_FMT_FLAG_RGB) == 0 && (p == 1 || p == 2);
      const int rows = chroma ? AV_CEIL_RSHIFT(h, desc->log2_chroma_h) : h;
      for (int r = 0; r < rows; ++r)
        std::memcpy(at + std::ptrdiff_t{copyStrides[p]} * r, in[p] + (oneRow ? 0 : std::ptrdiff_t{src.Stride[p]} * r),
                    static_cast<std::size_t>(copyStrides[p] - 64));
      at += sizes[p];
    }
    const int stride = (w + 16) * 3;
    output.assign(static_cast<std::size_t>(stride) * (h + 1), 0);
    return run(copies, copyStrides, w, h, output.data(), stride);
  };
  if (bodyW < src.Width && bodyH > 0) {
    const int w = src.Width - bodyW;
    if (!convertArea(bodyW, 0, w, bodyH, false)) return false;
    for (int y = 0; y < bodyH; ++y)
      std::memcpy(dst + y * dstStride + bodyW * 3, output.data() + std::ptrdiff_t{(w + 16) * 3} * y,
                  static_cast<std::size_t>(w) * 3);
  }
  // Each remaining row alone, as a picture of alignY copies of it, of which
  // the first output row is taken.
  for (int y = bodyH; y < src.Height; ++y) {
    if (!convertArea(0, y, src.Width, alignY, true)) return false;
    std::memcpy(dst + y * dstStride, output.data(), static_cast<std::size_t>(src.Width) * 3);
  }
  return true;
}

}  // namespace sentrova::media::codeclib
