#pragma once
// What the stream parser benchmarks share: a 1280x720 camera-like stream encoded
// at start through one of libavcodec's encoders and repeated to 64 MiB, and
// libavcodec's own parser run over it in network-packet pieces.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/media/codecs/UTypes.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace sentrova::bench {

using TByteVector = std::vector<std::uint8_t>;

constexpr int CameraWidth = 1280, CameraHeight = 720, CameraPictures = 200;
constexpr std::size_t StreamBytes = 64u << 20;
constexpr std::size_t Piece = 1400;  // one network packet

struct TContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TFrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct TPacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TParserFree {
  void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};

// The encoded stream and the size of each packet the encoder gave (one picture each).
struct TEncoded {
  TByteVector Bytes;
  std::vector<std::size_t> PacketSizes;
};

inline void Drain(AVCodecContext* encoder, AVPacket* packet, TEncoded& out) {
  while (avcodec_receive_packet(encoder, packet) == 0) {
    out.Bytes.insert(out.Bytes.end(), packet->data, packet->data + packet->size);
    out.PacketSizes.push_back(static_cast<std::size_t>(packet->size));
    av_packet_unref(packet);
  }
}

// 25 pictures a second, a key picture every 50, no B pictures, about 4 Mbit/s
// (what a camera sends), of a moving pattern with some noise so that pictures
// differ as a camera's do. options are the encoder's private options.
inline TEncoded EncodeCameraStream(const char* encoderName,
                                   const std::vector<std::pair<std::string, std::string>>& options) {
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
  if (!codec) throw std::runtime_error(std::string("libavcodec has no encoder ") + encoderName);
  std::unique_ptr<AVCodecContext, TContextFree> encoder(avcodec_alloc_context3(codec));
  encoder->width = CameraWidth;
  encoder->height = CameraHeight;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = {1, 25};
  encoder->framerate = {25, 1};
  encoder->gop_size = 50;
  encoder->max_b_frames = 0;
  encoder->bit_rate = 4'000'000;
  for (const auto& [name, value] : options) av_opt_set(encoder->priv_data, name.c_str(), value.c_str(), 0);
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0)
    throw std::runtime_error(std::string(encoderName) + " does not open");

  std::unique_ptr<AVFrame, TFrameFree> frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = CameraWidth;
  frame->height = CameraHeight;
  av_frame_get_buffer(frame.get(), 0);
  std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc());
  TEncoded stream;
  std::uint32_t noise = 12345;
  for (int i = 0; i < CameraPictures; ++i) {
    av_frame_make_writable(frame.get());
    for (int y = 0; y < CameraHeight; ++y)
      for (int x = 0; x < CameraWidth; ++x) {
        noise = noise * 1664525u + 1013904223u;
        frame->data[0][y * frame->linesize[0] + x] =
            static_cast<std::uint8_t>((x + 3 * i) ^ (y + i) ^ ((noise >> 24) & 0x0F));
      }
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < CameraHeight / 2; ++y)
        std::memset(frame->data[plane] + y * frame->linesize[plane], 128 + plane * i % 32, CameraWidth / 2);
    frame->pts = i;
    avcodec_send_frame(encoder.get(), frame.get());
    Drain(encoder.get(), packet.get(), stream);
  }
  avcodec_send_frame(encoder.get(), nullptr);
  Drain(encoder.get(), packet.get(), stream);
  return stream;
}

// The encoded stream repeated as often as it fits into StreamBytes.
inline TByteVector Repeated(const TByteVector& once) {
  TByteVector stream;
  while (stream.size() + once.size() <= StreamBytes) stream.insert(stream.end(), once.begin(), once.end());
  return stream;
}

// One of our stream parsers, created afresh each round and fed by feed(parser);
// bytes is what feed hands it.
template <class TParser, class TFeed>
void ParserThroughput(benchmark::State& state, std::size_t bytes, TFeed feed) {
  struct TCounter {
    std::int64_t Frames = 0;
    void Frame(TParser*, const sentrova::media::TVideoFrame* frame) { Frames += frame->Len > 0; }
  };
  std::int64_t frames = 0;
  for (auto _ : state) {
    TParser parser;
    TCounter counter;
    parser.OnFrame = TParser::TFrameEvent::template Of<&TCounter::Frame>(&counter);
    feed(parser);
    frames = counter.Frames;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["frames"] = static_cast<double>(frames);
}

// libavcodec's parser for codec over stream in Piece-byte pieces.
inline void AvParserThroughput(benchmark::State& state, const TByteVector& stream, AVCodecID codec) {
  TByteVector padded(stream);
  padded.resize(padded.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::unique_ptr<AVCodecParserContext, TParserFree> parser(av_parser_init(codec));
    std::unique_ptr<AVCodecContext, TContextFree> context(avcodec_alloc_context3(nullptr));
    frames = 0;
    for (std::size_t pos = 0; pos < stream.size(); pos += Piece) {
      const std::size_t n = std::min(Piece, stream.size() - pos);
      for (std::size_t used = 0; used < n;) {
        std::uint8_t* out = nullptr;
        int outSize = 0;
        used += static_cast<std::size_t>(av_parser_parse2(parser.get(), context.get(), &out, &outSize,
                                                          padded.data() + pos + used, static_cast<int>(n - used),
                                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0));
        frames += outSize > 0;
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
  state.counters["frames"] = static_cast<double>(frames);
}

}  // namespace sentrova::bench
