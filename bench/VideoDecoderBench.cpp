// sentrova_video_decoder_bench: the library's FFmpeg decoder against libavcodec
// with swscale.
//
// At start a 1280x720 H.264 stream of 200 pictures (25 a second, an IDR every
// 50, no B pictures, about 4 Mbit/s) is encoded through libavcodec's libx264.
// Then every picture to 24-bit BGR, with 1 and with 4 decoding threads:
//  * H264FFMPEG: TVideoDecoderH264FFMPEG through DecodeVideoFrame (the general
//    codec library and the image utilities beside the program);
//  * LibavcodecSwscale: libavcodec's h264 decoder with swscale, directly.
// Pictures per second is the items-per-second figure; with several threads the
// last pictures of each round stay in the decoder and are not counted.
#include <cstdio>

#include "bench/CameraStream.h"
#include "lib/media/codecs/UVideoDecoderFFMPEG.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

using namespace sentrova;
using namespace sentrova::bench;

struct TH264Stream {
  TByteVector Bytes;
  std::vector<std::pair<std::size_t, std::size_t>> Units;  // offset, length: one picture each
};

const TH264Stream& H264() {
  static const TH264Stream data = [] {
    TH264Stream d;
    const TEncoded encoded = EncodeCameraStream("libx264", {{"preset", "veryfast"}, {"tune", "zerolatency"}});
    d.Bytes = encoded.Bytes;
    d.Bytes.resize(d.Bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    std::size_t offset = 0;
    for (std::size_t size : encoded.PacketSizes) {
      d.Units.emplace_back(offset, size);
      offset += size;
    }
    std::fprintf(stderr, "H.264: %zu bytes, %zu pictures of %dx%d\n", offset, d.Units.size(), CameraWidth,
                 CameraHeight);
    return d;
  }();
  return data;
}

void H264FFMPEG(benchmark::State& state) {
  const TH264Stream& data = H264();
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
      frame.Data = data.Bytes.data() + offset;
      frame.Len = static_cast<std::int32_t>(len);
      frame.FrameType = media::vftH264P;
      const media::TDecodeResult result = decoder.DecodeVideoFrame(frame, &output);
      if (result == media::TDecodeResult::drOK) ++pictures;
      else if (result == media::TDecodeResult::drFailed) state.SkipWithError("DecodeVideoFrame failed");
    }
  }
  media::FFMPEGDecodingThreads = 1;
  state.SetItemsProcessed(pictures);
}

void LibavcodecSwscale(benchmark::State& state) {
  const TH264Stream& data = H264();
  const int threads = static_cast<int>(state.range(0));
  TByteVector picture(static_cast<std::size_t>((CameraWidth * 3 + 3) & ~3) * CameraHeight);
  std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, TFrameFree> frame(av_frame_alloc());
  SwsContext* sws = nullptr;
  std::int64_t pictures = 0;
  for (auto _ : state) {
    std::unique_ptr<AVCodecContext, TContextFree> dec(avcodec_alloc_context3(avcodec_find_decoder(AV_CODEC_ID_H264)));
    dec->thread_count = threads;
    if (threads > 1) dec->thread_type = FF_THREAD_FRAME;
    avcodec_open2(dec.get(), dec->codec, nullptr);
    for (const auto& [offset, len] : data.Units) {
      packet->data = const_cast<std::uint8_t*>(data.Bytes.data()) + offset;
      packet->size = static_cast<int>(len);
      if (avcodec_send_packet(dec.get(), packet.get()) < 0) state.SkipWithError("libavcodec failed");
      if (avcodec_receive_frame(dec.get(), frame.get()) < 0) continue;
      sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
      std::uint8_t* dst[4] = {picture.data(), nullptr, nullptr, nullptr};
      int dstStride[4] = {(frame->width * 3 + 3) & ~3, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
      av_frame_unref(frame.get());
      ++pictures;
    }
  }
  sws_freeContext(sws);
  state.SetItemsProcessed(pictures);
}

}  // namespace

BENCHMARK(H264FFMPEG)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LibavcodecSwscale)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
