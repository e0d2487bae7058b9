// sentrova_h264_bench: H.264 stream parsing throughput, ours against libavcodec's.
//
// At start a 1280x720 stream (25 pictures a second, an IDR every 50, no B
// pictures, about 4 Mbit/s: what a camera sends) is encoded through libavcodec's
// libx264 and repeated to 64 MiB. On those same bytes:
//  * AddH264Data: the stream parser fed in 1400-byte pieces (one network packet);
//  * AddH264Frame: the stream parser fed one access unit at a time;
//  * AvParserParse2: libavcodec's H.264 parser fed in the same 1400-byte pieces.
// Throughput is the bytes-per-second figure of each benchmark.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "lib/media/codecs/UH264.h"

namespace {

using namespace sentrova::media;
using TByteVector = std::vector<std::uint8_t>;

// Pictures is 200 at 25 a second, so eight seconds of video with four IDR groups of gop_size 50.
// Piece leaves the last piece of the stream shorter when the size is not a multiple of 1400.
constexpr int Width = 1280, Height = 720, Pictures = 200;
// The encoded stream is appended whole only while it still fits, so the total is a whole multiple
// of the encoded length, at most 64 MiB.
constexpr std::size_t StreamBytes = 64u << 20;
constexpr std::size_t Piece = 1400;

// The deleters let unique_ptr free libavcodec objects. The free functions take a pointer to the
// pointer, so each passes the address of its own copy.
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

// Appends every packet the encoder has ready, in order, and stops at the first nonzero return (no
// packet yet, or end of stream). Unref lets the same packet be reused for the next receive.
void Drain(AVCodecContext* encoder, AVPacket* packet, TByteVector& out) {
  while (avcodec_receive_packet(encoder, packet) == 0) {
    out.insert(out.end(), packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
}

// A moving pattern with some noise, so that pictures differ as a camera's do.
TByteVector EncodeCameraStream() {
  // Keeps libx264 and libavcodec from printing anything below error level while the stream is
  // encoded.
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) throw std::runtime_error("libavcodec has no libx264 encoder");
  std::unique_ptr<AVCodecContext, TContextFree> encoder(avcodec_alloc_context3(codec));
  encoder->width = Width;
  encoder->height = Height;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = {1, 25};
  encoder->framerate = {25, 1};
  encoder->gop_size = 50;
  encoder->max_b_frames = 0;
  encoder->bit_rate = 4'000'000;
  // These are libx264 private options, so they go on priv_data; zerolatency means no lookahead
  // delay, so the Drain after each frame usually gets its packet.
  av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
  av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
  if (avcodec_open2(encoder.get(), codec, nullptr) < 0) throw std::runtime_error("libx264 does not open");

  std::unique_ptr<AVFrame, TFrameFree> frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = Width;
  frame->height = Height;
  // Alignment 0 lets libavutil choose it, so a row may be longer than Width; that is why pixels
  // are indexed through linesize.
  av_frame_get_buffer(frame.get(), 0);
  std::unique_ptr<AVPacket, TPacketFree> packet(av_packet_alloc());
  TByteVector stream;
  std::uint32_t noise = 12345;
  for (int i = 0; i < Pictures; ++i) {
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame
    // its own buffer before it is overwritten.
    av_frame_make_writable(frame.get());
    for (int y = 0; y < Height; ++y)
      for (int x = 0; x < Width; ++x) {
        // The luma is a pattern shifted by the picture index, XORed with 4 bits of noise; for
        // example x 10, y 0, i 1 gives 13 ^ 1 ^ noise.
        noise = noise * 1664525u + 1013904223u;
        frame->data[0][y * frame->linesize[0] + x] =
            static_cast<std::uint8_t>((x + 3 * i) ^ (y + i) ^ ((noise >> 24) & 0x0F));
      }
    // Each chroma plane is flat, at 128 + (plane * i) % 32; for plane 2 and picture 20 that is 128
    // + 40 % 32 = 136.
    for (int plane = 1; plane < 3; ++plane)
      for (int y = 0; y < Height / 2; ++y)
        std::memset(frame->data[plane] + y * frame->linesize[plane], 128 + plane * i % 32, Width / 2);
    frame->pts = i;
    avcodec_send_frame(encoder.get(), frame.get());
    Drain(encoder.get(), packet.get(), stream);
  }
  // A null frame puts the encoder into draining, and this last Drain collects the packets it was
  // still holding.
  avcodec_send_frame(encoder.get(), nullptr);
  Drain(encoder.get(), packet.get(), stream);
  return stream;
}

struct TData {
  TByteVector Stream;  // the encoded stream repeated up to StreamBytes
  std::vector<std::pair<std::size_t, std::size_t>> Units;  // access units: offset, length
  std::vector<std::uint8_t> UnitTypes;                       // 0 I, 1 P, 2 B
};

const TData& Data() {
  // The static is built once, on the first call. Each benchmark calls Data before its timing loop,
  // so encoding is never timed.
  static const TData data = [] {
    TData d;
    const TByteVector once = EncodeCameraStream();
    while (d.Stream.size() + once.size() <= StreamBytes) d.Stream.insert(d.Stream.end(), once.begin(), once.end());
    // The access units, cut once by the frame parser; they follow each other
    // from the stream's start.
    TH264Parser parser;
    // The stream goes to the frame parser in the same 1400-byte pieces. After each piece, GetFrame
    // pulls every unit that is now complete, and DeleteParsedData drops the bytes already taken.
    for (std::size_t pos = 0; pos < d.Stream.size(); pos += Piece) {
      const std::size_t n = std::min(Piece, d.Stream.size() - pos);
      parser.AppendData(d.Stream.data() + pos, static_cast<std::int32_t>(n), 1.0);
      TH264ParsedFrame frame;
      while (parser.GetFrame(frame)) {
        d.UnitTypes.push_back(frame.FrameType);
        d.Units.emplace_back(0, static_cast<std::size_t>(frame.Len));
      }
      parser.DeleteParsedData();
    }
    // Offsets are the running sum of lengths; lengths 5000 and 1200 give offsets 0 and 5000, and
    // the next unit starts at 6200.
    std::size_t offset = 0;
    for (auto& unit : d.Units) {
      unit.first = offset;
      offset += unit.second;
    }
    std::fprintf(stderr, "stream: %zu bytes encoded, %zu bytes in all, %zu access units\n", once.size(),
                 d.Stream.size(), d.Units.size());
    return d;
  }();
  return data;
}

struct TCounter {
  std::int64_t Frames = 0;
  // Counts only the frames the parser reports with a positive length.
  void Frame(TH264StreamParser*, const TVideoFrame* frame) { Frames += frame->Len > 0; }
};

void AddH264Data(benchmark::State& state) {
  const TData& data = Data();
  std::int64_t frames = 0;
  for (auto _ : state) {
    // A new parser each iteration keeps state from the previous pass out, so its construction is
    // part of the timed cost.
    TH264StreamParser parser;
    TCounter counter;
    parser.OnFrame = TH264StreamParser::TFrameEvent::Of<&TCounter::Frame>(&counter);
    for (std::size_t pos = 0; pos < data.Stream.size(); pos += Piece)
      parser.AddH264Data(data.Stream.data() + pos, static_cast<std::int32_t>(std::min(Piece, data.Stream.size() - pos)),
                         1.0);
    // Only the last iteration's count is reported.
    frames = counter.Frames;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.Stream.size()));
  state.counters["frames"] = static_cast<double>(frames);
}

void AddH264Frame(benchmark::State& state) {
  const TData& data = Data();
  std::int64_t frames = 0;
  std::size_t bytes = 0;
  // Throughput counts only the bytes inside cut units, which can be fewer than the whole stream.
  for (const auto& unit : data.Units) bytes += unit.second;
  for (auto _ : state) {
    TH264StreamParser parser;
    TCounter counter;
    parser.OnFrame = TH264StreamParser::TFrameEvent::Of<&TCounter::Frame>(&counter);
    for (std::size_t i = 0; i < data.Units.size(); ++i)
      parser.AddH264Frame(data.Stream.data() + data.Units[i].first, static_cast<std::int32_t>(data.Units[i].second),
                          data.UnitTypes[i], 1.0);
    frames = counter.Frames;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
  state.counters["frames"] = static_cast<double>(frames);
}

void AvParserParse2(benchmark::State& state) {
  const TData& data = Data();
  // libavcodec parsers may read past the end of their input, so the copy gets
  // AV_INPUT_BUFFER_PADDING_SIZE zero bytes added after it.
  TByteVector padded(data.Stream);
  padded.resize(padded.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  std::int64_t frames = 0;
  for (auto _ : state) {
    std::unique_ptr<AVCodecParserContext, TParserFree> parser(av_parser_init(AV_CODEC_ID_H264));
    std::unique_ptr<AVCodecContext, TContextFree> context(avcodec_alloc_context3(nullptr));
    frames = 0;
    for (std::size_t pos = 0; pos < data.Stream.size(); pos += Piece) {
      const std::size_t n = std::min(Piece, data.Stream.size() - pos);
      // av_parser_parse2 returns how many bytes it consumed, so each piece is fed again until all
      // of it is used; a nonzero outSize counts as one complete frame.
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
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.Stream.size()));
  state.counters["frames"] = static_cast<double>(frames);
}

// Each iteration parses 64 MiB, so MinTime of two seconds is needed to get more than a few
// iterations.
BENCHMARK(AddH264Data)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AddH264Frame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AvParserParse2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
