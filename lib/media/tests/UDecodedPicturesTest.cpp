// Decoded pictures in every pixel format and range: streams encoded here
// through libavcodec (libx264, libx265) in several pixel formats, decoded by
// every software decoder kind that takes the codec, against libavcodec's own
// decoding of the same bytes converted by swscale.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <boost/describe/enum_to_string.hpp>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "lib/base/tests/TestFolders.h"
#include "lib/media/codeclibs/LibavDecoder.h"
#include "lib/media/codecs/UIPPCodecLibrariesH264.h"
#include "lib/media/codecs/UVideoDecoderFFMPEG.h"
#include "lib/media/codecs/UVideoDecoderIPP.h"
#include "lib/media/tests/CodecLibraryTestSupport.h"

namespace sentrova::media {
namespace {

using enum TDecodeResult;
using enum TVideoDecoderType;
using codectest::TBytes;

struct TContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using TCodecContext = std::unique_ptr<AVCodecContext, TContextFree>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameFree>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketFree>;

// The library decoder kind is made through the factory only; this links its unit in.
[[maybe_unused]] const bool ippKindsLinked = TVideoDecoderH264IPP::StaticClass() != nullptr;

// One coded picture and whether it starts a segment (a key picture).
struct TUnit {
  TBytes Bytes;
  bool Key = false;
};

struct TSegment {
  int Width, Height, Pictures;
};

// A smooth moving picture with some fine luma detail, as a camera sees a scene.
int Sample(int plane, int x, int y, int t, int maxValue) {
  double v = 0;
  if (plane == 0) {
    // Luma stays between 0.2 and 0.875 (0.5 ± 0.3, plus at most 15/200 of detail), so the scaled
    // value never leaves 0..maxValue. At maxValue 255 the top is 223.
    v = 0.5 + 0.3 * std::sin((x + 3 * t) / 11.0) * std::cos((y - 2 * t) / 9.0) + ((x * 7 + y * 3) % 16) / 200.0;
  } else {
    // Chroma stays between 0.25 and 0.75. Plane 1 varies along x and plane 2 along y, and t shifts
    // the phase so that each picture moves.
    v = 0.5 + 0.25 * std::sin((plane == 1 ? x : y) / 23.0 + t / 4.0 + plane);
  }
  return static_cast<int>(v * maxValue + 0.5);
}

// The stream of the segments through encoder in format; fullRange marks it full range.
std::vector<TUnit> Encode(const char* encoderName, AVPixelFormat format, bool fullRange,
                          const std::vector<TSegment>& segments) {
  std::vector<TUnit> units;
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  // An encoder missing from this libavcodec build gives no units, which the test's ASSERT_FALSE
  // then reports.
  if (codec == nullptr) return units;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  // The luma depth picks the sample size below. Above 8 bits each sample is a 16-bit word, and
  // maxValue becomes 1023 for the 10-bit format.
  const int depth = desc->comp[0].depth;
  for (const TSegment& segment : segments) {
    // A fresh context for each segment restarts the stream at the segment's size. The size-change
    // case relies on this.
    TCodecContext encoder(avcodec_alloc_context3(codec));
    encoder->width = segment.Width;
    encoder->height = segment.Height;
    encoder->pix_fmt = format;
    encoder->time_base = {1, 25};
    encoder->framerate = {25, 1};
    encoder->gop_size = segment.Pictures;
    // With no B pictures, packets come out in picture order, one per picture. The test's
    // reference.size() == units.size() check and its in-order matching rely on this.
    encoder->max_b_frames = 0;
    encoder->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
    // The quality of a camera's main stream.
    av_opt_set(encoder->priv_data, "crf", "16", 0);
    // libx265 takes its own options through x265-params. There bframes=0 repeats max_b_frames, and
    // log-level=error quiets the encoder's console output.
    if (std::string(encoderName) == "libx265") {
      av_opt_set(encoder->priv_data, "x265-params", "log-level=error:bframes=0", 0);
    } else {
      av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
    }
    // This is EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning
    // void.
    EXPECT_EQ(avcodec_open2(encoder.get(), codec, nullptr), 0) << encoderName << " " << desc->name;
    TFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = segment.Width;
    frame->height = segment.Height;
    frame->color_range = encoder->color_range;
    // av_frame_get_buffer may pad rows, so the rows below are addressed through linesize, not
    // width.
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    TPacketPtr packet(av_packet_alloc());
    auto drain = [&] {
      while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
        // The bytes are copied because av_packet_unref releases the packet's data before the next
        // receive.
        units.push_back({TBytes(packet->data, packet->data + packet->size), (packet->flags & AV_PKT_FLAG_KEY) != 0});
        av_packet_unref(packet.get());
      }
    };
    for (int t = 0; t < segment.Pictures; ++t) {
      // The encoder may still hold a reference to the last picture's buffers. Making the frame
      // writable gives new buffers rather than overwriting a picture it has queued.
      av_frame_make_writable(frame.get());
      for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
        const bool chroma = p > 0;
        // Chroma sizes round up: a 202-wide 4:2:0 picture has 101-wide chroma. 4:2:2 keeps full
        // height because its log2_chroma_h is 0.
        const int w = chroma ? AV_CEIL_RSHIFT(segment.Width, desc->log2_chroma_w) : segment.Width;
        const int h = chroma ? AV_CEIL_RSHIFT(segment.Height, desc->log2_chroma_h) : segment.Height;
        // sx and sy map chroma coordinates back to luma positions, so every plane samples the same
        // scene point.
        const int sx = chroma ? 1 << desc->log2_chroma_w : 1;
        const int sy = chroma ? 1 << desc->log2_chroma_h : 1;
        for (int y = 0; y < h; ++y) {
          std::uint8_t* row = frame->data[p] + std::ptrdiff_t{frame->linesize[p]} * y;
          for (int x = 0; x < w; ++x) {
            const int value = Sample(p, x * sx, y * sy, t, (1 << depth) - 1);
            if (depth > 8) {
              reinterpret_cast<std::uint16_t*>(row)[x] = static_cast<std::uint16_t>(value);
            } else {
              row[x] = static_cast<std::uint8_t>(value);
            }
          }
        }
      }
      frame->pts = t;
      EXPECT_GE(avcodec_send_frame(encoder.get(), frame.get()), 0);
      drain();
    }
    // A null frame flushes the encoder, and the second drain collects the pictures it held back.
    avcodec_send_frame(encoder.get(), nullptr);
    drain();
  }
  return units;
}

// A 24-bit BGR picture, rows of Width * 3 bytes.
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Bgr;
};

// libavcodec's pictures of the units, converted by swscale as the stream says
// (BT.601, full range for JPEG formats and color_range pc), with swscale's
// bilinear scaler as a caller of libavcodec would use it.
std::vector<TPicture> Reference(const std::vector<TUnit>& units, AVCodecID codecId) {
  std::vector<TPicture> pictures;
  TCodecContext decoder(avcodec_alloc_context3(avcodec_find_decoder(codecId)));
  // One thread, so the reference does not depend on libavcodec's own threading.
  decoder->thread_count = 1;
  if (avcodec_open2(decoder.get(), decoder->codec, nullptr) != 0) return pictures;
  TPacketPtr packet(av_packet_alloc());
  TFramePtr frame(av_frame_alloc());
  auto receive = [&] {
    while (avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      // Each picture takes its frame's size, so the size-change stream yields pictures of
      // differing sizes.
      TPicture picture{frame->width, frame->height, {}};
      // swscale's fast 4:2:0 path writes whole groups of 16 pixels: room for one more row.
      picture.Bgr.resize(static_cast<std::size_t>(frame->width) * 3 * (frame->height + 1) + 64);
      const auto format = static_cast<AVPixelFormat>(frame->format);
      // A new context is made for each picture because format and size can change between
      // pictures. Source and target sizes match, so swscale only converts.
      SwsContext* sws = sws_getContext(frame->width, frame->height, format, frame->width, frame->height,
                                       AV_PIX_FMT_BGR24,
                                       SWS_BILINEAR, nullptr, nullptr,
                                       nullptr);
      // The YUVJ formats imply full range even when color_range is left unset.
      const bool fullRange = frame->color_range == AVCOL_RANGE_JPEG || format == AV_PIX_FMT_YUVJ420P ||
                             format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P;
      const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
      // The BGR side is full range. Brightness 0, and contrast and saturation of 1<<16 (1.0 in
      // swscale's 16.16 fixed point), leave the picture otherwise as decoded.
      sws_setColorspaceDetails(sws, bt601, fullRange ? 1 : 0, bt601, 1, 0, 1 << 16, 1 << 16);
      std::uint8_t* dst[4] = {picture.Bgr.data(), nullptr, nullptr, nullptr};
      // Rows are packed at width*3 bytes, which is how Psnr reads them.
      const int dstStride[4] = {frame->width * 3, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
      sws_freeContext(sws);
      pictures.push_back(std::move(picture));
      av_frame_unref(frame.get());
    }
  };
  for (const TUnit& unit : units) {
    TBytes padded(unit.Bytes);
    // libavcodec needs AV_INPUT_BUFFER_PADDING_SIZE readable bytes past the data. size still
    // counts only the unit's own bytes.
    padded.resize(unit.Bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    packet->data = padded.data();
    packet->size = static_cast<int>(unit.Bytes.size());
    // The packet carries no buffer reference, so libavcodec copies its data, and padded may be
    // freed on the next pass.
    avcodec_send_packet(decoder.get(), packet.get());
    receive();
  }
  avcodec_send_packet(decoder.get(), nullptr);
  receive();
  return pictures;
}

// Takes the mean squared error over every byte of the reference and gives 10·log10(255²/mse). 40
// dB corresponds to an mse of about 6.5 per byte. Equal pictures give 99 in place of infinity.
double Psnr(const TPicture& reference, const TBitmap& output) {
  double squares = 0;
  for (int y = 0; y < reference.Height; ++y) {
    // Assumes 24-bit rows at least reference.Width*3 bytes long, which the test asserts before
    // calling.
    const std::uint8_t* ours = output.ScanLine(y);
    const std::uint8_t* theirs = reference.Bgr.data() + std::ptrdiff_t{reference.Width} * 3 * y;
    for (int i = 0; i < reference.Width * 3; ++i) {
      const double d = double(ours[i]) - theirs[i];
      squares += d * d;
    }
  }
  const double mse = squares / (double(reference.Width) * reference.Height * 3);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::string KindName(TVideoDecoderType kind) { return boost::describe::enum_to_string(kind, "?"); }

struct TStreamCase {
  const char* Name;
  const char* Encoder;
  AVCodecID Codec;
  AVPixelFormat Format;
  bool FullRange;
  std::vector<TSegment> Segments;
};

// Threads is the value put into FFMPEGDecodingThreads while this kind is created.
struct TDecoderCase {
  TVideoDecoderType Kind;
  std::int32_t Threads;
};

// Each picture a decoder answers drOK for is the stream's picture (at least
// 40 dB against the reference); none is refused. The lowest figure of each
// stream and decoder is printed.
TEST(LibMediaDecodedPictures, EveryPixelFormatAndRangeThroughEverySoftwareKind) {
  base::testing::TTestRegistry registry;
  SelectH264Libraries();
  // 200x120 with six pictures: one segment, and with gop_size 6 one group of pictures.
  const std::vector<TSegment> one = {{200, 120, 6}};
  const TStreamCase streams[] = {
      {"H.264 4:2:0", "libx264", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, false, one},
      {"H.264 4:2:2", "libx264", AV_CODEC_ID_H264, AV_PIX_FMT_YUV422P, false, one},
      {"H.264 4:4:4", "libx264", AV_CODEC_ID_H264, AV_PIX_FMT_YUV444P, false, one},
      {"H.264 4:2:0 full range", "libx264", AV_CODEC_ID_H264, AV_PIX_FMT_YUVJ420P, true, one},
      {"H.264 4:2:0 size change", "libx264", AV_CODEC_ID_H264, AV_PIX_FMT_YUV420P, false,
       {{176, 144, 4}, {202, 118, 4}, {176, 144, 3}}},
      {"H.265 4:2:0 8-bit", "libx265", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P, false, one},
      {"H.265 4:2:0 Main10", "libx265", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P10LE, false, one},
      {"H.265 4:2:0 full range", "libx265", AV_CODEC_ID_HEVC, AV_PIX_FMT_YUV420P, true, one},
  };
  for (const TStreamCase& stream : streams) {
    const std::vector<TUnit> units = Encode(stream.Encoder, stream.Format, stream.FullRange, stream.Segments);
    const std::vector<TPicture> reference = Reference(units, stream.Codec);
    ASSERT_FALSE(units.empty()) << stream.Name;
    // Every unit must yield exactly one reference picture, so reference can be indexed by the
    // count of pictures output below.
    ASSERT_EQ(reference.size(), units.size()) << stream.Name;
    const bool h264 = stream.Codec == AV_CODEC_ID_H264;
    // Each FFMPEG kind runs with one and with four threads. The IPP kind takes only H.264 and runs
    // with one.
    std::vector<TDecoderCase> decoders = {{h264 ? vdH264FFMPEG : vdH265FFMPEG, 1},
                                          {h264 ? vdH264FFMPEG : vdH265FFMPEG, 4}};
    if (h264) decoders.push_back({vdH264IPP, 1});
    for (const TDecoderCase& d : decoders) {
      const std::string label = std::string(stream.Name) + " / " + KindName(d.Kind) + " / " +
                                std::to_string(d.Threads) + " thread(s)";
      SCOPED_TRACE(label);
      // The thread count is set only around the creation call and put back to 1 right after, so no
      // later case inherits it.
      FFMPEGDecodingThreads = d.Threads;
      const auto decoder = CreateVideoDecoderOfType(d.Kind);
      FFMPEGDecodingThreads = 1;
      ASSERT_NE(decoder, nullptr);
      ASSERT_TRUE(decoder->IsDecoderReady());
      std::size_t pictures = 0;
      double lowest = 99;
      for (std::size_t i = 0; i < units.size(); ++i) {
        TVideoFrame frame;
        frame.Data = units[i].Bytes.data();
        frame.Len = static_cast<std::int32_t>(units[i].Bytes.size());
        frame.FrameType = units[i].Key ? (h264 ? vftH264I : vftH265I) : (h264 ? vftH264P : vftH265P);
        TBitmap output;
        const TDecodeResult result = decoder->DecodeVideoFrame(frame, &output);
        // With one thread every unit must give drOK. With more, the result is compared with
        // itself, so only drFailed is refused (next line), and a threaded decoder may answer late.
        ASSERT_EQ(result, d.Threads == 1 ? drOK : result) << "picture " << i;
        ASSERT_NE(result, drFailed) << "picture " << i;
        // Units without a picture are skipped. Because reference is indexed by pictures out rather
        // than by unit, delayed threaded output still meets its reference in order.
        if (result != drOK) continue;
        const TPicture& expected = reference[pictures++];
        ASSERT_EQ(output.Width(), expected.Width);
        ASSERT_EQ(output.AbsHeight(), expected.Height);
        ASSERT_EQ(output.BitsPerPixel(), 24);
        const double psnr = Psnr(expected, output);
        EXPECT_GE(psnr, 40.0) << "picture " << i;
        lowest = std::min(lowest, psnr);
      }
      // One thread must give a picture for each unit; more threads need give only one.
      EXPECT_GE(pictures, d.Threads == 1 ? units.size() : 1u);
      std::printf("[ PSNR     ] %-28s %-14s %d thread(s): %zu pictures, lowest %.1f dB\n", stream.Name,
                  KindName(d.Kind).c_str(), d.Threads, pictures, lowest);
    }
  }
}

// What the general library does with a picture before handing it out: one in
// its layout stays as it is, others are converted, and one swscale cannot
// read (a picture left on a GPU) is refused and left alone.
TEST(LibMediaDecodedPictures, PicturesAreBroughtIntoTheLibraryLayoutOrRefused) {
  // Bring answers 0 when the picture ends in YUV420P limited range, and a negative value when it
  // refuses the picture.
  codeclib::TPictureLayout layout(AV_PIX_FMT_YUV420P);
  auto picture = [](AVPixelFormat format, AVColorRange range) {
    TFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = 34;
    frame->height = 19;
    frame->color_range = range;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
  };
  TFramePtr kept = picture(AV_PIX_FMT_YUV420P, AVCOL_RANGE_MPEG);
  const std::uint8_t* before = kept->data[0];
  // The picture is already in the layout: the plane pointer stays the same, so nothing is
  // converted or copied.
  EXPECT_EQ(layout.Bring(*kept), 0);
  EXPECT_EQ(kept->data[0], before);
  // Another chroma layout, full range in both its forms, 10-bit and semi-planar pictures all come
  // out as YUV420P limited range at the same 34x19 size.
  for (const auto& [format, range] : {std::pair{AV_PIX_FMT_YUV444P, AVCOL_RANGE_MPEG},
                                      std::pair{AV_PIX_FMT_YUVJ420P, AVCOL_RANGE_JPEG},
                                      std::pair{AV_PIX_FMT_YUV420P, AVCOL_RANGE_JPEG},
                                      std::pair{AV_PIX_FMT_P010LE, AVCOL_RANGE_MPEG},
                                      std::pair{AV_PIX_FMT_NV12, AVCOL_RANGE_MPEG}}) {
    SCOPED_TRACE(av_get_pix_fmt_name(format));
    TFramePtr frame = picture(format, range);
    EXPECT_EQ(layout.Bring(*frame), 0);
    EXPECT_EQ(frame->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(frame->color_range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(frame->width, 34);
    EXPECT_EQ(frame->height, 19);
  }
  // A hardware-surface format with no buffers. Bring refuses it and leaves the format as it was.
  TFramePtr gpu(av_frame_alloc());
  gpu->format = AV_PIX_FMT_CUDA;
  gpu->width = 34;
  gpu->height = 19;
  EXPECT_LT(layout.Bring(*gpu), 0);
  EXPECT_EQ(gpu->format, AV_PIX_FMT_CUDA);
}

}  // namespace
}  // namespace sentrova::media
