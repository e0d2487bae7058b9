// sentrova_image_utils_bench: the image routines against the libraries under them.
//
// At start a 1920x1080 24-bit picture of gradients and noise is made, and its
// JPEG (quality 70, 4:2:0) through TurboJPEG. Then, one thread each:
//  * ResampleDIBImageUtils: ResampleDIB to 640x360, linear, with the
//    image-utility library bound (its ResizeRGB24Linear);
//  * ResampleDIBOwnResize: the same with the library unbound (the platform's
//    bilinear resize);
//  * SwsScaleBilinear: swscale's bilinear BGR24 to BGR24, directly;
//  * EncodeDIBToJPEG: a whole snapshot at quality 70 through the JPEG library
//    (encoder made, the top-down picture encoded, encoder freed) against
//  * TurboJPEGCompress: tjCompress2 of the same picture at quality 70;
//  * DecodeFrameToDIB: the JPEG through the library decoder kind (decoder made,
//    decoded, freed) against
//  * TurboJPEGDecompress: tjDecompressHeader3 and tjDecompress2, directly.
// Pictures per second is the items-per-second figure.
#include <turbojpeg.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "lib/media/codecs/UImageUtils.h"
#include "lib/media/codecs/USNVImageUtils.h"
#include "lib/media/codecs/UVideoDecoderIPP.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using namespace sentrova::media;

constexpr int SourceWidth = 1920, SourceHeight = 1080, TargetWidth = 640, TargetHeight = 360, Quality = 70;

struct TPictures {
  TFastDIB Picture{SourceWidth, -SourceHeight, 24};
  TBytes Jpeg;
};

const TPictures& Pictures() {
  static const TPictures pictures = [] {
    TPictures p;
    std::uint32_t noise = 12345;
    for (int y = 0; y < SourceHeight; ++y)
      for (int x = 0; x < SourceWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        std::uint8_t* px = p.Picture.ScanLine(y) + 3 * x;
        px[0] = static_cast<std::uint8_t>(x / 8 + ((noise >> 24) & 7));
        px[1] = static_cast<std::uint8_t>(y / 5);
        px[2] = static_cast<std::uint8_t>((x ^ y) & 0xF0);
      }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(tj, p.Picture.Pixels(), SourceWidth, p.Picture.Stride(), SourceHeight, TJPF_BGR, &out, &size,
                TJSAMP_420, Quality, 0);
    p.Jpeg.assign(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    std::fprintf(stderr, "picture %dx%d, JPEG %zu bytes\n", SourceWidth, SourceHeight, p.Jpeg.size());
    return p;
  }();
  return pictures;
}

void Resample(benchmark::State& state, bool library) {
  const TPictures& p = Pictures();
  if (library && !LoadImageUtilsLibrary()) {
    state.SkipWithError("no image-utility library");
    return;
  }
  if (!library) UnloadImageUtilsLibrary();
  TFastDIB target(TargetWidth, -TargetHeight, 24);
  for (auto _ : state)
    if (!ResampleDIB(p.Picture, target, kResampleLinear)) state.SkipWithError("ResampleDIB failed");
  LoadImageUtilsLibrary();
  state.SetItemsProcessed(state.iterations());
}

void ResampleDIBImageUtils(benchmark::State& state) { Resample(state, true); }
void ResampleDIBOwnResize(benchmark::State& state) { Resample(state, false); }

void SwsScaleBilinear(benchmark::State& state) {
  const TPictures& p = Pictures();
  SwsContext* sws = sws_getContext(SourceWidth, SourceHeight, AV_PIX_FMT_BGR24, TargetWidth, TargetHeight,
                                   AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  TFastDIB target(TargetWidth, -TargetHeight, 24);
  const std::uint8_t* src[4] = {p.Picture.Pixels(), nullptr, nullptr, nullptr};
  const int srcStride[4] = {p.Picture.Stride(), 0, 0, 0};
  std::uint8_t* dst[4] = {target.Pixels(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {target.Stride(), 0, 0, 0};
  for (auto _ : state) sws_scale(sws, src, srcStride, 0, SourceHeight, dst, dstStride);
  sws_freeContext(sws);
  state.SetItemsProcessed(state.iterations());
}

void EncodeDIBToJPEGBench(benchmark::State& state) {
  const TPictures& p = Pictures();
  TBytes jpeg;
  for (auto _ : state)
    if (!EncodeDIBToJPEG(p.Picture, jpeg, -1, -1, false, Quality)) state.SkipWithError("EncodeDIBToJPEG failed");
  state.SetItemsProcessed(state.iterations());
}

void TurboJPEGCompress(benchmark::State& state) {
  const TPictures& p = Pictures();
  tjhandle tj = tjInitCompress();
  std::vector<std::uint8_t> out(tjBufSize(SourceWidth, SourceHeight, TJSAMP_420));
  for (auto _ : state) {
    unsigned char* dst = out.data();
    unsigned long size = out.size();
    if (tjCompress2(tj, p.Picture.Pixels(), SourceWidth, p.Picture.Stride(), SourceHeight, TJPF_BGR, &dst, &size,
                    TJSAMP_420, Quality, TJFLAG_NOREALLOC) != 0)
      state.SkipWithError("TurboJPEG failed");
  }
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations());
}

void DecodeFrameToDIBBench(benchmark::State& state) {
  const TPictures& p = Pictures();
  // The decoder unit registers its classes as the program loads; named here so
  // that the linker keeps it.
  if (GetVideoDecoderClass(TVideoDecoderType::vdJPEGIPP) != TVideoDecoderJPEGIPP::StaticClass()) {
    state.SkipWithError("no JPEG library decoder class");
    return;
  }
  TFastDIB dib(0, 0, 24);
  for (auto _ : state)
    if (!DecodeFrameToDIB(p.Jpeg, dib, TVideoDecoderType::vdJPEGIPP)) state.SkipWithError("DecodeFrameToDIB failed");
  state.SetItemsProcessed(state.iterations());
}

void TurboJPEGDecompress(benchmark::State& state) {
  const TPictures& p = Pictures();
  tjhandle tj = tjInitDecompress();
  TFastDIB dib(SourceWidth, -SourceHeight, 24);
  for (auto _ : state) {
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    if (tjDecompressHeader3(tj, p.Jpeg.data(), p.Jpeg.size(), &w, &h, &subsamp, &colorspace) != 0 ||
        tjDecompress2(tj, p.Jpeg.data(), p.Jpeg.size(), dib.Pixels(), w, dib.Stride(), h, TJPF_BGR, 0) != 0)
      state.SkipWithError("TurboJPEG failed");
  }
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(ResampleDIBImageUtils)->Unit(benchmark::kMillisecond);
BENCHMARK(ResampleDIBOwnResize)->Unit(benchmark::kMillisecond);
BENCHMARK(SwsScaleBilinear)->Unit(benchmark::kMillisecond);
BENCHMARK(EncodeDIBToJPEGBench)->Name("EncodeDIBToJPEG")->Unit(benchmark::kMillisecond);
BENCHMARK(TurboJPEGCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeFrameToDIBBench)->Name("DecodeFrameToDIB")->Unit(benchmark::kMillisecond);
BENCHMARK(TurboJPEGDecompress)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
