// Feeds arbitrary bytes to everything that reads camera bytes here: the H.264
// parameter-set and slice parses, the access-unit core, both stream entries
// (whole and in pieces), ready access units, and the frame metadata block.
// Every frame handed out is read to its last byte, so that a frame reaching
// outside its buffer shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lib/media/codecs/UH264.h"
#include "lib/media/drivers/UVideoFrameMetadata.h"

using namespace sentrova::media;

namespace {

// Reads every frame whole and keeps a fingerprint of each (length, code, sum).
struct TReader {
  std::vector<std::uint64_t> Frames;
  void Frame(TH264StreamParser* sender, const TVideoFrame* frame) {
    if (frame->Len <= 0 || !frame->Data) std::abort();
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < frame->Len; ++i) sum = sum * 31 + frame->Data[i];
    if (frame->FrameType != 0 && (frame->FrameType < vftH264I || frame->FrameType > vftH264B)) std::abort();
    Frames.push_back(static_cast<std::uint64_t>(frame->Len) << 32 ^ sum ^ frame->FrameType);
  }
};

void Attach(TH264StreamParser& parser, TReader& reader) {
  parser.OnFrame = TH264StreamParser::TFrameEvent::Of<&TReader::Frame>(&reader);
  parser.Clock = [] { return 45000.0; };
}

void Core(const std::uint8_t* data, std::int32_t len) {
  TH264ParsingCore core;
  for (std::uint8_t flags = 0; flags < 4; ++flags) {
    core.ParseSps(data, len, nullptr, flags);
    core.ParsePps(data, len, nullptr, flags);
    core.ParseSh(data, len, flags);
  }
  for (const bool flush : {false, true}) {
    TH264MediaData window;
    window.SetBufferPointer(data, len);
    window.SetDataSize(len);
    // Every round moves on or ends: a bound far above what any input needs.
    for (std::int64_t round = 0; round < 4 * static_cast<std::int64_t>(len) + 16; ++round) {
      const auto result = core.Construct(window, flush);
      if (result == pcErrNeedSync && core.Sync(window, flush) == pcErrNeedData) break;
      if (result == pcErrNeedData || result == pcErrInvalid) break;
      if (window.GetDataOffset() + window.GetDataSize() != len) std::abort();
    }
  }
  core.GetWidth();
  core.GetHeight();
}

void Streams(const std::uint8_t* data, std::int32_t len) {
  TReader reader;
  TH264StreamParser whole;
  Attach(whole, reader);
  whole.AddH264Data(data, len, 1.0);
  whole.AddH264Frame(data, len, len > 0 ? data[0] % 4 : 0, 0);

  // Pieces whose sizes come from the bytes themselves, through both entries.
  // The essential entry filters the same way however the bytes are cut, so it
  // must give the same frames whole and in pieces.
  TReader essentialWhole, essentialPieces;
  TH264StreamParser pieces, essential, essentialOnce;
  Attach(pieces, reader);
  Attach(essential, essentialPieces);
  Attach(essentialOnce, essentialWhole);
  essential.ParameterSets.assign(data, data + std::min<std::int32_t>(len, 64));
  essentialOnce.ParameterSets = essential.ParameterSets;
  essentialOnce.ParseH264StreamEssentialNALs(data, len, 0);
  for (std::int32_t pos = 0, i = 0; pos < len; ++i) {
    const std::int32_t piece = std::min(len - pos, 1 + data[i % len] % 97);
    pieces.AddH264Data(data + pos, piece, 2.0 + i);
    essential.ParseH264StreamEssentialNALs(data + pos, piece, 0);
    pos += piece;
  }
  if (essentialPieces.Frames != essentialWhole.Frames) std::abort();
  pieces.Reset();
  pieces.AddH264Data(data, len, 3.0);
}

void Metadata(const std::uint8_t* data, std::int32_t len) {
  TVideoFrameMetadataList list;
  const std::int32_t block = ReadVideoFrameMetadataBlock(data, len, &list);
  if (block > len || (block <= 0 && list.Count() != 0)) std::abort();
  if (block > 0) {
    const TBytes again = BuildVideoFrameMetadataBlock(&list);
    TVideoFrameMetadataList back;
    if (ReadVideoFrameMetadataBlock(again.data(), static_cast<std::int32_t>(again.size()), &back) !=
            static_cast<std::int32_t>(again.size()) ||
        back.Count() != list.Count())
      std::abort();
  }
  TVideoFrame frame;
  frame.Data = data;
  frame.Len = len;
  TBytes buffer;
  TVideoFrameMetadataImageFiltersData filters;
  filters.Rotation = TVideoFrameMetadataImageFilterRotationType::ifr90Clockwise;
  const TVideoFrame added = AddImageFiltersMetadataToFrame(frame, filters, buffer);
  if (added.Len <= 0 || added.Data != buffer.data()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > (1u << 20)) return 0;
  const auto len = static_cast<std::int32_t>(size);
  Core(data, len);
  Streams(data, len);
  Metadata(data, len);
  return 0;
}
