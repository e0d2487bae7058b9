// Damaged frames through every software decoder kind, over our codec libraries
// (loaded from the program folder; the IJL 1.5 kind has no library of ours and
// is left out). The first input byte picks the kind (and,
// in its top bit, whether the damaged frames go in as key frames); a new decoder
// of that kind first gets a valid start of a stream of its codec (parameter sets
// and a key picture, from the media fixtures), then the input's frames, then
// the valid start again. The input after the first byte is a run of frames,
// each a two-byte little-endian length and its bytes (the last one takes what
// is left). Nothing may crash, and a picture a decoder reports must fit the
// bitmap it is in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "lib/media/codecs/UIPPCodecLibrariesH263.h"
#include "lib/media/codecs/UIPPCodecLibrariesH264.h"
#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"
#include "lib/media/codecs/UVideoDecoding.h"

using namespace sentrova::media;
using TBytes = std::vector<std::uint8_t>;

namespace {

TBytes ReadFixture(const char* name) {
  std::ifstream in(std::string(SENTROVA_MEDIA_FIXTURES) + "/codeclibs/" + name, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The first access unit of an elementary stream, as libavcodec's parser cuts it.
TBytes FirstUnit(const TBytes& stream, AVCodecID codec) {
  AVCodecParserContext* parser = av_parser_init(codec);
  AVCodecContext* context = avcodec_alloc_context3(nullptr);
  TBytes padded(stream);
  padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  TBytes unit;
  for (std::size_t pos = 0; unit.empty();) {
    std::uint8_t* out = nullptr;
    int outSize = 0;
    const int left = static_cast<int>(stream.size() - pos);
    pos += static_cast<std::size_t>(av_parser_parse2(parser, context, &out, &outSize,
                                                     left > 0 ? padded.data() + pos : nullptr, left,
                                                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0));
    if (outSize > 0) unit.assign(out, out + outSize);
    if (left == 0) break;
  }
  avcodec_free_context(&context);
  av_parser_close(parser);
  return unit;
}

struct TKind {
  TVideoDecoderType Kind;
  std::uint16_t KeyType, OtherType;
  TBytes Start;
};

std::vector<TKind> MakeKinds() {
  using enum TVideoDecoderType;
  const TBytes jpeg = ReadFixture("halves420.jpg");
  // MxPEG pictures carry their signature comment after SOI.
  TBytes mxpeg = jpeg;
  const TBytes signature = {0xFF, 0xFE, 0x00, 0x09, '#', ':', 'M', '1', 'I', 'M', 'G'};
  if (mxpeg.size() > 2) mxpeg.insert(mxpeg.begin() + 2, signature.begin(), signature.end());
  const TBytes h263 = FirstUnit(ReadFixture("halves.h263"), AV_CODEC_ID_H263);
  const TBytes h264 = FirstUnit(ReadFixture("halves.h264"), AV_CODEC_ID_H264);
  const TBytes h265 = FirstUnit(ReadFixture("halves.h265"), AV_CODEC_ID_HEVC);
  const TBytes mpeg4 = FirstUnit(ReadFixture("halves.m4v"), AV_CODEC_ID_MPEG4);
  return {
      {vdJPEGIPP, vftJPEG, vftJPEG, jpeg},          {vdJPEGNative, vftJPEG, vftJPEG, jpeg},
      {vdH263IPP, vftH263Key, vftH263_201, h263},
      {vdH263FFMPEG, vftH263Key, vftH263_201, h263}, {vdH264IPP, vftH264I, vftH264P, h264},
      {vdH264FFMPEG, vftH264I, vftH264P, h264},     {vdH265FFMPEG, vftH265I, vftH265P, h265},
      {vdMPEG4IPP, vftMPEG4Key, vftMPEG4_101, mpeg4}, {vdMPEG4FFMPEG, vftMPEG4Key, vftMPEG4_101, mpeg4},
      {vdMxPEG, vftMxPEGKey, vftMxPEG_501, mxpeg},
  };
}

const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> kinds = [] {
    // The codec-library decoders use the libraries the start-up choice binds.
    SelectH263DecoderLibrary();
    SelectH264Libraries();
    SelectMPEG4Libraries();
    return MakeKinds();
  }();
  return kinds;
}

void Decode(TVideoDecoder& decoder, const std::uint8_t* data, std::size_t size, std::uint16_t frameType) {
  TVideoFrame frame;
  frame.Data = data;
  frame.Len = static_cast<std::int32_t>(size);
  frame.FrameType = frameType;
  TBitmap output;
  if (decoder.DecodeVideoFrame(frame, &output) != TDecodeResult::drOK || output.IsEmpty()) return;
  if (output.SizeInBytes() < static_cast<std::size_t>(output.AbsHeight()) * output.Stride() ||
      output.Stride() < output.Width() * output.BytesPerPixel())
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const auto& kinds = Kinds();
  const TKind& kind = kinds[(data[0] & 0x7F) % kinds.size()];
  const std::uint16_t damagedType = (data[0] & 0x80) ? kind.KeyType : kind.OtherType;
  const auto decoder = CreateVideoDecoderOfType(kind.Kind);
  if (!decoder || !decoder->IsDecoderReady()) std::abort();  // every software kind must be there
  Decode(*decoder, kind.Start.data(), kind.Start.size(), kind.KeyType);
  std::size_t pos = 1;
  while (pos < size) {
    std::size_t len = size - pos;
    if (len > 2) {
      const std::size_t given = data[pos] | (std::size_t{data[pos + 1]} << 8);
      pos += 2;
      len = std::min(given, size - pos);
    }
    Decode(*decoder, data + pos, len, damagedType);
    pos += len;
    if (len == 0) break;
  }
  Decode(*decoder, kind.Start.data(), kind.Start.size(), kind.KeyType);
  return 0;
}
