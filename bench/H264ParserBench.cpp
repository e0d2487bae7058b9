// sentrova_h264_bench: H.264 stream parsing throughput, ours against libavcodec's.
//
// At start a 1280x720 stream (25 pictures a second, an IDR every 50, no B
// pictures, about 4 Mbit/s: what a camera sends) is encoded through libavcodec's
// libx264 and repeated to 64 MiB. On those same bytes:
//  * AddH264Data: the stream parser fed in 1400-byte pieces (one network packet);
//  * AddH264Frame: the stream parser fed one access unit at a time;
//  * AvParserParse2: libavcodec's H.264 parser fed in the same 1400-byte pieces.
// Throughput is the bytes-per-second figure of each benchmark.
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/CameraStream.h"
#include "lib/media/codecs/UH264.h"

namespace {

using namespace sentrova::media;
using namespace sentrova::bench;

struct TData {
  TByteVector Stream;  // the encoded stream repeated up to StreamBytes
  std::vector<std::pair<std::size_t, std::size_t>> Units;  // access units: offset, length
  std::vector<std::uint8_t> UnitTypes;                       // 0 I, 1 P, 2 B
};

const TData& Data() {
  static const TData data = [] {
    TData d;
    const TByteVector once =
        EncodeCameraStream("libx264", {{"preset", "veryfast"}, {"tune", "zerolatency"}}).Bytes;
    d.Stream = Repeated(once);
    // The access units, cut once by the frame parser; they follow each other
    // from the stream's start.
    TH264Parser parser;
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

void AddH264Data(benchmark::State& state) {
  const TData& data = Data();
  ParserThroughput<TH264StreamParser>(state, data.Stream.size(), [&](TH264StreamParser& parser) {
    for (std::size_t pos = 0; pos < data.Stream.size(); pos += Piece)
      parser.AddH264Data(data.Stream.data() + pos, static_cast<std::int32_t>(std::min(Piece, data.Stream.size() - pos)),
                         1.0);
  });
}

void AddH264Frame(benchmark::State& state) {
  const TData& data = Data();
  std::size_t bytes = 0;
  for (const auto& unit : data.Units) bytes += unit.second;
  ParserThroughput<TH264StreamParser>(state, bytes, [&](TH264StreamParser& parser) {
    for (std::size_t i = 0; i < data.Units.size(); ++i)
      parser.AddH264Frame(data.Stream.data() + data.Units[i].first, static_cast<std::int32_t>(data.Units[i].second),
                          data.UnitTypes[i], 1.0);
  });
}

void AvParserParse2(benchmark::State& state) { AvParserThroughput(state, Data().Stream, AV_CODEC_ID_H264); }

BENCHMARK(AddH264Data)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AddH264Frame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AvParserParse2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
