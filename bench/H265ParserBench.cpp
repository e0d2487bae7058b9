// sentrova_h265_bench: H.265 stream parsing throughput, ours against libavcodec's.
//
// At start a 1280x720 stream (25 pictures a second, an IDR every 50 with the
// parameter sets before it, no B pictures, about 4 Mbit/s: what a camera sends)
// is encoded through libavcodec's libx265 and repeated to 64 MiB. On those same
// bytes:
//  * AddH265Data: the parser fed in 1400-byte pieces (one network packet);
//  * AddH265Frame: the parser fed one picture at a time, as the encoder gave them;
//  * AvParserParse2: libavcodec's HEVC parser fed in the same 1400-byte pieces.
// Throughput is the bytes-per-second figure of each benchmark.
#include <cstdio>
#include <vector>

#include "bench/CameraStream.h"
#include "lib/media/codecs/UH265.h"

namespace {

using namespace sentrova::media;
using namespace sentrova::bench;

struct TData {
  TByteVector Stream;  // the encoded stream repeated up to StreamBytes
  std::vector<std::pair<std::size_t, std::size_t>> Pictures;  // offset, length
};

const TData& Data() {
  static const TData data = [] {
    TData d;
    const TEncoded once = EncodeCameraStream(
        "libx265", {{"preset", "veryfast"}, {"tune", "zerolatency"}, {"x265-params", "log-level=error:repeat-headers=1"}});
    d.Stream = Repeated(once.Bytes);
    for (std::size_t offset = 0; offset < d.Stream.size();)
      for (const std::size_t size : once.PacketSizes) {
        d.Pictures.emplace_back(offset, size);
        offset += size;
      }
    std::fprintf(stderr, "stream: %zu bytes encoded, %zu bytes in all, %zu pictures\n", once.Bytes.size(),
                 d.Stream.size(), d.Pictures.size());
    return d;
  }();
  return data;
}

void AddH265Data(benchmark::State& state) {
  const TData& data = Data();
  ParserThroughput<TH265Parser>(state, data.Stream.size(), [&](TH265Parser& parser) {
    for (std::size_t pos = 0; pos < data.Stream.size(); pos += Piece)
      parser.AddH265Data(data.Stream.data() + pos, static_cast<std::int32_t>(std::min(Piece, data.Stream.size() - pos)),
                         1.0, true);
  });
}

void AddH265Frame(benchmark::State& state) {
  const TData& data = Data();
  ParserThroughput<TH265Parser>(state, data.Stream.size(), [&](TH265Parser& parser) {
    for (const auto& [offset, size] : data.Pictures)
      parser.AddH265Frame(data.Stream.data() + offset, static_cast<std::int32_t>(size), 1.0);
  });
}

void AvParserParse2(benchmark::State& state) { AvParserThroughput(state, Data().Stream, AV_CODEC_ID_HEVC); }

BENCHMARK(AddH265Data)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AddH265Frame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(AvParserParse2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
