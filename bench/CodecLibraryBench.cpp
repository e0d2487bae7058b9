// sentrova_codec_library_bench: our codec libraries against the libraries under them.
//
// At start a 1280x720 H.264 stream of 200 pictures (25 a second, an IDR every
// 50, no B pictures, about 4 Mbit/s) is encoded through libavcodec's libx264,
// and a 1920x1080 picture is made into a JPEG through TurboJPEG. Then, one
// thread each, every picture to 24-bit BGR:
//  * H264DecodeData: SNV64CodecH264's decoder, as its callers drive it;
//  * DecodeVideoPacket: SNV64Codecs' decoder with SNV64ImageUtils' ConvertYUV420ToBGR;
//  * LibavcodecSwscale: libavcodec's h264 decoder with swscale, directly, with
//    1 and 4 frame threads;
//  * VideoDecoderH264IPP: the H.264 library decoder class over SNV64CodecH264,
//    through DecodeVideoFrame into a bitmap;
//  * H264FFMPEG: the library's TVideoDecoderH264FFMPEG through DecodeVideoFrame
//    (SNV64Codecs and SNV64ImageUtils beside the program), 1 and 4 threads;
//  * JPEGReadDecode: SNV64CodecJPEG's JPEGRead and JPEGDecode;
//  * TurboJPEGDecompress: TurboJPEG's header read and decompression, directly;
//  * JPEGEncode, TurboJPEGCompress: the same picture encoded at quality 85.
// And eight 1280x720 pictures, encoded in turn (25 a second, a key picture
// every 50, quality 70):
//  * VideoEncoderH264IPP, VideoEncoderMPEG4IPP: the library encoder classes
//    over SNV64CodecH264 and SNV64CodecMPEG4, into a buffer;
//  * LibavcodecX264: libx264 with swscale, directly, with the H.264 library's
//    settings.
// Pictures per second is the items-per-second figure; with several threads the
// last pictures of each round stay in the decoder and are not counted.
#include <turbojpeg.h>

#include <cstdio>
#include <stdexcept>

#include "bench/CameraStream.h"
#include "lib/base/ULibraryLoader.h"
#include "lib/media/codecs/UIPPCodecLibrariesH264.h"
#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"
#include "lib/media/codecs/UVideoDecoderIPP.h"
#include "lib/media/codecs/UVideoEncoding.h"
#include "lib/media/codeclibs/UCodecLibraryAbi.h"
#include "lib/media/codecs/UVideoDecoderFFMPEG.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using namespace sentrova;
using namespace sentrova::bench;
using namespace sentrova::media::codeclib;

// These sizes and quality serve both for making the test JPEG and for the two JPEG encoders.
constexpr int JpegWidth = 1920, JpegHeight = 1080, JpegQuality = 85;

// A BGR row is 3 bytes per pixel rounded up to a multiple of 4: width 1280 gives 3840, width 1919
// gives 5757, rounded to 5760.
std::int32_t RowBytes(std::int32_t width) { return (width * 3 + 3) & ~3; }

// One of our libraries, loaded from the program folder.
class TLibrary {
 public:
  // A library that does not load throws, which stops the benchmark rather than timing nothing.
  explicit TLibrary(const char* fileName) : handle_(base::LoadLibraryFromAppDir(fileName, true)) {
    if (handle_ == nullptr) throw std::runtime_error(std::string(fileName) + " does not load");
  }
  // Copying is forbidden so that the handle is freed exactly once, by the destructor.
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;
  ~TLibrary() { base::FreeLibraryAndNil(handle_); }
  template <class F>
  F Proc(const char* name) const {
    // The export is looked up by name and cast to the function pointer type the caller names; a
    // missing export throws.
    auto proc = reinterpret_cast<F>(base::GetProcAddress(handle_, name));
    if (proc == nullptr) throw std::runtime_error(std::string(name) + " is missing");
    return proc;
  }

 private:
  base::HMODULE handle_;
};

struct TH264Data {
  TByteVector Stream;
  std::vector<std::pair<std::size_t, std::size_t>> Units;  // offset, length: one picture each
};

// The stream is encoded once, on first use, and shared by every H.264 benchmark, so encoding time
// is never part of a measurement.
const TH264Data& H264() {
  static const TH264Data data = [] {
    TH264Data d;
    const TEncoded encoded = EncodeCameraStream("libx264", {{"preset", "veryfast"}, {"tune", "zerolatency"}});
    d.Stream = encoded.Bytes;
    std::size_t offset = 0;
    // The packets lie back to back in Stream, so offsets are running sums: sizes 30000 and 8000
    // give units (0, 30000) and (30000, 8000).
    for (std::size_t size : encoded.PacketSizes) {
      d.Units.emplace_back(offset, size);
      offset += size;
    }
    // Printed to stderr so the benchmark's own report stays unchanged.
    std::fprintf(stderr, "H.264: %zu bytes, %zu pictures of %dx%d\n", d.Stream.size(), d.Units.size(), CameraWidth,
                 CameraHeight);
    return d;
  }();
  return data;
}

// Drives the H.264 library's exports directly; a new decoder each round makes every round start
// from the first IDR picture.
void H264DecodeData(benchmark::State& state) {
  const TH264Data& data = H264();
  TLibrary lib("SNV64CodecH264.dll");
  auto create = lib.Proc<TCreateCodec>("H264CreateDecoder");
  auto free = lib.Proc<TFreeCodec>("H264FreeDecoder");
  auto decode = lib.Proc<TDecodeData>("H264DecodeData");
  auto params = lib.Proc<TGetVideoParameters>("H264GetVideoParameters");
  // The picture buffer starts empty and is sized only once the decoder has reported the stream's
  // dimensions.
  TByteVector picture;
  std::int64_t pictures = 0;
  for (auto _ : state) {
    THandle dec = create();
    TVideoDecoderParameters p;
    for (const auto& [offset, len] : data.Units) {
      const std::uint8_t* unit = data.Stream.data() + offset;
      // When decode returns 2 and the parameters can be read, the buffer is sized to the stream
      // and the same unit is decoded again; any other nonzero result counts as a failure.
      std::int32_t rc = decode(dec, unit, static_cast<std::int32_t>(len), picture.data(), p.Fourth);
      if (rc == 2 && params(dec, &p)) {
        // For 1280×720 this is 3840 × 720 = 2,764,800 bytes.
        picture.resize(static_cast<std::size_t>(RowBytes(p.Width)) * p.Height);
        rc = decode(dec, unit, static_cast<std::int32_t>(len), picture.data(), p.Fourth);
      }
      if (rc != 0) state.SkipWithError("H264DecodeData failed");
      ++pictures;
    }
    free(dec);
  }
  // Every unit is counted as one picture.
  state.SetItemsProcessed(pictures);
}

void DecodeVideoPacket(benchmark::State& state) {
  const TH264Data& data = H264();
  TLibrary codecs("SNV64Codecs.dll");
  TLibrary imageUtils("SNV64ImageUtils.dll");
  auto create = codecs.Proc<TCreateVideoDecoder>("CreateVideoDecoder");
  auto decode = codecs.Proc<TDecodeVideoPacket>("DecodeVideoPacket");
  auto frameData = codecs.Proc<TGetAVFrameData>("GetAVFrameData");
  auto freeFrame = codecs.Proc<TFreeHandle>("FreeAVFrame");
  auto freeCodec = codecs.Proc<TFreeHandle>("FreeAVCodec");
  auto convert = imageUtils.Proc<TConvertYUV420>("ConvertYUV420ToBGR");
  // The output buffer is sized once for the camera stream's dimensions.
  TByteVector picture(static_cast<std::size_t>(RowBytes(CameraWidth)) * CameraHeight);
  std::int64_t pictures = 0;
  for (auto _ : state) {
    const TCodecVideoDecoderParams params;
    THandle ctx = create(0, &params);
    for (const auto& [offset, len] : data.Units) {
      std::int32_t w = 0, h = 0, status = 0;
      bool ready = false;
      THandle frame = decode(ctx, data.Stream.data() + offset, static_cast<std::int32_t>(len), &w, &h, &ready, &status);
      // A unit that yields no frame is skipped without a conversion and without a frame to free.
      if (frame == nullptr) {
        state.SkipWithError("DecodeVideoPacket failed");
        continue;
      }
      std::uint8_t* planes[3];
      std::int32_t strides[3];
      // The three plane pointers and strides are fetched and passed as const to the YUV 4:2:0 to
      // BGR conversion.
      for (int i = 0; i < 3; ++i) frameData(frame, i, &planes[i], &strides[i]);
      const std::uint8_t* const in[3] = {planes[0], planes[1], planes[2]};
      // The destination stride follows the decoded width, rounded as for any BGR row.
      if (!convert(in, strides, picture.data(), RowBytes(w), w, h)) state.SkipWithError("conversion failed");
      freeFrame(frame);
      ++pictures;
    }
    freeCodec(ctx);
  }
  state.SetItemsProcessed(pictures);
}

// The argument is the decoder's thread count; libavcodec is driven with no wrapper, for
// comparison.
void LibavcodecSwscale(benchmark::State& state) {
  const TH264Data& data = H264();
  const int threads = static_cast<int>(state.range(0));
  TByteVector padded(data.Stream);
  // libavcodec requires AV_INPUT_BUFFER_PADDING_SIZE spare bytes after input data, since its
  // readers may look past the end.
  padded.resize(data.Stream.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  TByteVector picture(static_cast<std::size_t>(RowBytes(CameraWidth)) * CameraHeight);
  std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, TFrameFree> frame(av_frame_alloc());
  SwsContext* sws = nullptr;
  std::int64_t pictures = 0;
  for (auto _ : state) {
    // A new decoder each round, so every round starts from the first IDR picture.
    std::unique_ptr<AVCodecContext, TContextFree> dec(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264)));
    dec->thread_count = threads;
    // Frame threading is turned on only with more than one thread.
    if (threads > 1) dec->thread_type = FF_THREAD_FRAME;
    avcodec_open2(dec.get(), dec->codec, nullptr);
    for (const auto& [offset, len] : data.Units) {
      packet->data = padded.data() + offset;
      packet->size = static_cast<int>(len);
      if (avcodec_send_packet(dec.get(), packet.get()) < 0) state.SkipWithError("libavcodec failed");
      // With several threads the first pictures come later.
      if (avcodec_receive_frame(dec.get(), frame.get()) < 0) continue;
      // The cached context is reused while size and format stay the same; only the pixel format
      // changes, so point sampling does no scaling.
      sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
      std::uint8_t* dst[4] = {picture.data(), nullptr, nullptr, nullptr};
      int dstStride[4] = {RowBytes(frame->width), 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
      // Unreferencing lets the same frame receive the next picture.
      av_frame_unref(frame.get());
      ++pictures;
    }
  }
  // The scaler context lives across all rounds and is freed once here.
  sws_freeContext(sws);
  state.SetItemsProcessed(pictures);
}

void VideoDecoderH264IPP(benchmark::State& state) {
  const TH264Data& data = H264();
  // The H.264 libraries are selected before any decoder is constructed.
  media::SelectH264Libraries();
  media::TBitmap output;
  std::int64_t pictures = 0;
  for (auto _ : state) {
    media::TVideoDecoderH264IPP decoder;
    if (!decoder.IsDecoderReady()) {
      state.SkipWithError("no H.264 library");
      break;
    }
    for (const auto& [offset, len] : data.Units) {
      media::TVideoFrame frame;
      frame.Data = data.Stream.data() + offset;
      frame.Len = static_cast<std::int32_t>(len);
      frame.FrameType = 300;
      if (decoder.DecodeVideoFrame(frame, &output) != media::TDecodeResult::drOK)
        state.SkipWithError("DecodeVideoFrame failed");
      ++pictures;
    }
  }
  state.SetItemsProcessed(pictures);
}

void H264FFMPEG(benchmark::State& state) {
  const TH264Data& data = H264();
  // The global thread count is set from the argument for this run and set back to 1 afterwards, so
  // later benchmarks use one thread.
  media::FFMPEGDecodingThreads = static_cast<std::int32_t>(state.range(0));
  media::TBitmap output;
  std::int64_t pictures = 0;
  for (auto _ : state) {
    media::TVideoDecoderH264FFMPEG decoder;
    if (!decoder.IsDecoderReady()) {
      state.SkipWithError("the general codec library is not bound");
      break;
    }
    for (const auto& [offset, len] : data.Units) {
      media::TVideoFrame frame;
      frame.Data = data.Stream.data() + offset;
      frame.Len = static_cast<std::int32_t>(len);
      frame.FrameType = media::vftH264P;
      const media::TDecodeResult result = decoder.DecodeVideoFrame(frame, &output);
      // Only pictures actually delivered are counted; results other than drOK and drFailed are
      // neither counted nor errors.
      if (result == media::TDecodeResult::drOK) ++pictures;
      if (result == media::TDecodeResult::drFailed) state.SkipWithError("DecodeVideoFrame failed");
    }
  }
  media::FFMPEGDecodingThreads = 1;
  state.SetItemsProcessed(pictures);
}

// A 1920x1080 BGR picture of gradients and noise, and its JPEG.
struct TJpegData {
  TByteVector Picture;
  TByteVector Jpeg;
};

// Like the H.264 stream, the picture and its JPEG are made once and shared by all JPEG benchmarks.
const TJpegData& Jpeg() {
  static const TJpegData data = [] {
    TJpegData d;
    const std::int32_t stride = RowBytes(JpegWidth);
    d.Picture.resize(static_cast<std::size_t>(stride) * JpegHeight);
    std::uint32_t noise = 12345;
    for (int y = 0; y < JpegHeight; ++y)
      for (int x = 0; x < JpegWidth; ++x) {
        // A linear congruential step; its top bits feed the noise.
        noise = noise * 1664525u + 1013904223u;
        std::uint8_t* p = &d.Picture[std::size_t(y) * stride + 3 * std::size_t(x)];
        // Blue is a horizontal gradient plus noise from 0 to 7, green a vertical gradient, red the
        // top four bits of x ^ y.
        p[0] = static_cast<std::uint8_t>(x / 8 + ((noise >> 24) & 7));
        p[1] = static_cast<std::uint8_t>(y / 5);
        p[2] = static_cast<std::uint8_t>((x ^ y) & 0xF0);
      }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With out null and no flags, TurboJPEG allocates the output, which tjFree releases after it
    // is copied.
    tjCompress2(tj, d.Picture.data(), JpegWidth, stride, JpegHeight, TJPF_BGR, &out, &size, TJSAMP_420, JpegQuality, 0);
    d.Jpeg.assign(out, out + size);
    tjFree(out);
    tjDestroy(tj);
    std::fprintf(stderr, "JPEG: %zu bytes, %dx%d 4:2:0\n", d.Jpeg.size(), JpegWidth, JpegHeight);
    return d;
  }();
  return data;
}

void JPEGReadDecode(benchmark::State& state) {
  const TJpegData& data = Jpeg();
  TLibrary lib("SNV64CodecJPEG.dll");
  auto create = lib.Proc<THandle (*)()>("JPEGCreateDecoder");
  auto free = lib.Proc<void (*)(THandle)>("JPEGFreeDecoder");
  auto read = lib.Proc<bool (*)(THandle, const std::uint8_t*, std::int32_t, std::int32_t*, std::int32_t*)>("JPEGRead");
  auto decode = lib.Proc<bool (*)(THandle, const std::uint8_t*, std::int32_t, std::uint8_t*)>("JPEGDecode");
  // One decoder is created before the loop and reused for every picture.
  THandle dec = create();
  // The output is as large as the source picture: 5760 × 1080 = 6,220,800 bytes.
  TByteVector picture(data.Picture.size());
  const auto len = static_cast<std::int32_t>(data.Jpeg.size());
  for (auto _ : state) {
    std::int32_t w = 0, h = 0;
    if (!read(dec, data.Jpeg.data(), len, &w, &h) || !decode(dec, data.Jpeg.data(), len, picture.data()))
      state.SkipWithError("JPEG decoding failed");
  }
  free(dec);
  state.SetItemsProcessed(state.iterations());
}

void TurboJPEGDecompress(benchmark::State& state) {
  const TJpegData& data = Jpeg();
  tjhandle tj = tjInitDecompress();
  TByteVector picture(data.Picture.size());
  for (auto _ : state) {
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    // The width read from the header sets the row size for decompression, so the rows match
    // RowBytes.
    if (tjDecompressHeader3(tj, data.Jpeg.data(), data.Jpeg.size(), &w, &h, &subsamp, &colorspace) != 0 ||
        tjDecompress2(tj, data.Jpeg.data(), data.Jpeg.size(), picture.data(), w, RowBytes(w), h, TJPF_BGR, 0) != 0)
      state.SkipWithError("TurboJPEG failed");
  }
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations());
}

void JPEGEncode(benchmark::State& state) {
  const TJpegData& data = Jpeg();
  TLibrary lib("SNV64CodecJPEG.dll");
  auto create = lib.Proc<THandle (*)()>("JPEGCreateEncoder");
  auto free = lib.Proc<void (*)(THandle)>("JPEGFreeEncoder");
  auto encode = lib.Proc<bool (*)(THandle, const std::uint8_t*, const std::int32_t*, std::uint8_t*, std::int32_t*)>(
      "JPEGEncode");
  // One encoder is reused for every picture.
  THandle enc = create();
  TByteVector out(data.Picture.size());
  const std::int32_t params[4] = {JpegWidth, JpegHeight, 1, JpegQuality};
  for (auto _ : state) {
    // The size is reset to the full capacity before each call because encode receives it by
    // pointer and may change it.
    std::int32_t size = static_cast<std::int32_t>(out.size());
    if (!encode(enc, data.Picture.data(), params, out.data(), &size)) state.SkipWithError("JPEGEncode failed");
  }
  free(enc);
  state.SetItemsProcessed(state.iterations());
}

void TurboJPEGCompress(benchmark::State& state) {
  const TJpegData& data = Jpeg();
  tjhandle tj = tjInitCompress();
  // tjBufSize gives the largest possible JPEG for these dimensions, so with TJFLAG_NOREALLOC
  // TurboJPEG writes into this buffer without allocating.
  TByteVector out(tjBufSize(JpegWidth, JpegHeight, TJSAMP_420));
  for (auto _ : state) {
    // Both are reset each round because tjCompress2 updates them.
    unsigned char* dst = out.data();
    unsigned long size = out.size();
    if (tjCompress2(tj, data.Picture.data(), JpegWidth, RowBytes(JpegWidth), JpegHeight, TJPF_BGR, &dst, &size,
                    TJSAMP_420, JpegQuality, TJFLAG_NOREALLOC) != 0)
      state.SkipWithError("TurboJPEG failed");
  }
  tjDestroy(tj);
  state.SetItemsProcessed(state.iterations());
}

// Eight 1280x720 BGR pictures of a bar moving over gradients and noise,
// encoded in turn.
struct TMovingPictures {
  static constexpr int Count = 8;
  std::vector<media::TFastDIB> Pictures;
};

const TMovingPictures& Moving() {
  // Made once on first use, like the other test data.
  static const TMovingPictures data = [] {
    TMovingPictures d;
    std::uint32_t noise = 12345;
    for (int i = 0; i < TMovingPictures::Count; ++i) {
      media::TFastDIB& picture = d.Pictures.emplace_back(CameraWidth, -CameraHeight, 24);
      for (int y = 0; y < CameraHeight; ++y) {
        std::uint8_t* line = picture.ScanLine(y);
        for (int x = 0; x < CameraWidth; ++x) {
          noise = noise * 1664525u + 1013904223u;
          // The bar is 100 pixels wide and moves 16 pixels per picture: picture 0 covers x
          // 100–199, picture 7 covers 212–311.
          const bool bar = x >= 100 + 16 * i && x < 200 + 16 * i;
          // Blue is 250 inside the bar, elsewhere a gradient plus noise from 0 to 3.
          line[3 * x] = static_cast<std::uint8_t>(bar ? 250 : x / 6 + ((noise >> 24) & 3));
          line[3 * x + 1] = static_cast<std::uint8_t>(y / 3);
          line[3 * x + 2] = static_cast<std::uint8_t>((x ^ y) & 0xF0);
        }
      }
    }
    return d;
  }();
  return data;
}

// The library encoders' settings: 25 a second, a key picture every 50, quality 70.
media::TVideoEncodingParameters EncoderParameters() {
  media::TVideoEncodingParameters parameters;
  parameters.Width = CameraWidth;
  parameters.Height = CameraHeight;
  parameters.FrameRate = 25;
  parameters.IDistance = 50;
  return parameters;
}

// One encoder persists across rounds and the eight pictures are fed in turn, so key pictures fall
// where the encoder's settings place them.
template <class TEncoder>
void VideoEncoderIPP(benchmark::State& state) {
  const TMovingPictures& data = Moving();
  // Both library selections are made so that either encoder class can be instantiated.
  media::SelectH264Libraries();
  media::SelectMPEG4Libraries();
  TEncoder encoder(EncoderParameters());
  base::TBuffer buffer;
  std::int64_t pictures = 0, bytes = 0;
  for (auto _ : state) {
    std::uint16_t frameType = 0;
    // pictures % 8 cycles through the eight pictures.
    if (encoder.Encode(data.Pictures[pictures % TMovingPictures::Count], buffer, frameType) !=
        media::TEncodeResult::erOK) {
      state.SkipWithError("Encode failed");
      break;
    }
    bytes += buffer.GetSize();
    ++pictures;
  }
  state.SetItemsProcessed(pictures);
  // A run that encoded nothing reports 0 instead of dividing by zero.
  state.counters["bytes_per_picture"] = pictures > 0 ? double(bytes) / double(pictures) : 0.0;
}

// libx264 through libavcodec with swscale, directly, with the H.264 library's settings.
void LibavcodecX264(benchmark::State& state) {
  const TMovingPictures& data = Moving();
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  std::unique_ptr<AVCodecContext, TContextFree> enc(avcodec_alloc_context3(codec));
  enc->width = CameraWidth;
  enc->height = CameraHeight;
  enc->pix_fmt = AV_PIX_FMT_YUV420P;
  enc->time_base = {1, 25};
  enc->framerate = {25, 1};
  // gop_size and keyint_min are both 50, and scenecut=0 below, so key pictures come only every 50
  // pictures.
  enc->gop_size = enc->keyint_min = 50;
  enc->max_b_frames = 0;
  // One thread, so the comparison with the single-call library encoders is like for like.
  enc->thread_count = 1;
  av_opt_set(enc->priv_data, "preset", "veryfast", 0);
  av_opt_set(enc->priv_data, "tune", "zerolatency", 0);
  av_opt_set(enc->priv_data, "x264-params", "scenecut=0", 0);
  // Maps quality 70 to a CRF: 10 + 30 × 0.41 = 22.3.
  av_opt_set_double(enc->priv_data, "crf", 10 + (100 - 70) * 0.41, 0);
  if (avcodec_open2(enc.get(), codec, nullptr) < 0) {
    state.SkipWithError("libx264 does not open");
    return;
  }
  std::unique_ptr<AVFrame, TFrameFree> frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = CameraWidth;
  frame->height = CameraHeight;
  av_frame_get_buffer(frame.get(), 0);
  std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc());
  // One context converts the BGR pictures to YUV 4:2:0 at the same size.
  SwsContext* sws = sws_getContext(CameraWidth, CameraHeight, AV_PIX_FMT_BGR24, CameraWidth, CameraHeight,
                                   AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
  std::int64_t pictures = 0, bytes = 0;
  for (auto _ : state) {
    const media::TFastDIB& picture = data.Pictures[pictures % TMovingPictures::Count];
    // The frame is made writable before being overwritten, since the encoder may still hold a
    // reference to it.
    av_frame_make_writable(frame.get());
    const std::uint8_t* src[4] = {picture.Pixels(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {picture.Stride(), 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, CameraHeight, frame->data, frame->linesize);
    frame->pts = pictures;
    // Each sent picture must yield a packet at once; any failure, including a packet not yet
    // ready, ends the benchmark.
    if (avcodec_send_frame(enc.get(), frame.get()) < 0 || avcodec_receive_packet(enc.get(), packet.get()) < 0) {
      state.SkipWithError("libx264 failed");
      break;
    }
    bytes += packet->size;
    av_packet_unref(packet.get());
    ++pictures;
  }
  sws_freeContext(sws);
  state.SetItemsProcessed(pictures);
  state.counters["bytes_per_picture"] = pictures > 0 ? double(bytes) / double(pictures) : 0.0;
}

BENCHMARK(H264DecodeData)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeVideoPacket)->Unit(benchmark::kMillisecond);
// Real time is measured because decoder threads run outside the benchmark's thread and its CPU
// time would leave their work out.
BENCHMARK(LibavcodecSwscale)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(VideoDecoderH264IPP)->Unit(benchmark::kMillisecond);
BENCHMARK(H264FFMPEG)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(JPEGReadDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(TurboJPEGDecompress)->Unit(benchmark::kMillisecond);
BENCHMARK(JPEGEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(TurboJPEGCompress)->Unit(benchmark::kMillisecond);
// Name gives the template instance a readable name in the report.
BENCHMARK(VideoEncoderIPP<media::TVideoEncoderH264IPP>)->Name("VideoEncoderH264IPP")->Unit(benchmark::kMillisecond);
BENCHMARK(LibavcodecX264)->Unit(benchmark::kMillisecond);
BENCHMARK(VideoEncoderIPP<media::TVideoEncoderMPEG4IPP>)->Name("VideoEncoderMPEG4IPP")->Unit(benchmark::kMillisecond);

}  // namespace

// Google Benchmark's main runs every benchmark registered above.
BENCHMARK_MAIN();
