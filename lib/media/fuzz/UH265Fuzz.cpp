// Feeds arbitrary bytes to everything that reads H.265 camera bytes here: each
// parameter set's Parse (a VPS, an SPS and a PPS taken from the input first, so
// that the later parses meet filled tables), the stream entry whole and in
// pieces, and whole frames. Every frame handed out is read to its last byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "lib/media/codecs/UH265.h"
#include "lib/media/codecs/UTBitstreamReader.h"

using namespace sentrova::media;

namespace {

struct TReader {
  std::uint32_t Sum = 0;
  void Frame(TH265Parser*, const TVideoFrame* frame) {
    if (frame->Len <= 0 || !frame->Data) std::abort();
    if (frame->FrameType < vftH265I || frame->FrameType > vftH265B) std::abort();
    for (std::int32_t i = 0; i < frame->Len; ++i) Sum = Sum * 31 + frame->Data[i];
  }
};

template <class F>
void Guarded(F parse) {
  try {
    parse();
  } catch (const EBitstreamNotEnoughData&) {
  }
}

void Records(const std::uint8_t* data, std::int32_t len) {
  auto vps = std::make_unique<TH265VPSArray>();
  auto sps = std::make_unique<TH265SPSArray>();
  TH265VPS v;
  Guarded([&] {
    if (v.Parse(data, len)) (*vps)[v.VPSId] = v;
  });
  auto s = std::make_unique<TH265SPS>();
  Guarded([&] {
    if (s->Parse(data, len, *vps, true)) (*sps)[s->SPSId] = *s;
  });
  Guarded([&] { s->Parse(data, len, *vps, false); });
  TH265PPS p;
  Guarded([&] {
    if (p.Parse(data, len, *sps)) p.Setup(&(*sps)[p.SPSId]);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  const auto len = static_cast<std::int32_t>(size);
  Records(data, len);

  TReader reader;
  {
    TH265Parser parser;
    parser.OnFrame = TH265Parser::TFrameEvent::Of<&TReader::Frame>(&reader);
    parser.AddH265Data(data, len, 0, true);
    parser.ParameterSetsReady();
  }
  {
    // In pieces whose sizes come from the bytes themselves.
    TH265Parser parser;
    parser.OnFrame = TH265Parser::TFrameEvent::Of<&TReader::Frame>(&reader);
    for (std::int32_t pos = 0; pos < len;) {
      const std::int32_t piece = std::min<std::int32_t>(1 + data[pos] % 97, len - pos);
      parser.AddH265Data(data + pos, piece, 1.0, true);
      pos += piece;
    }
    parser.AddH265Frame(data, len, 0);
    parser.Reset();
    parser.AddH265Frame(data, len / 2, 0);
  }
  return 0;
}
