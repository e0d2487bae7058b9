#pragma once
// The committed fixtures and libavcodec's own parser, the oracle our stream parsers
// are checked against on the same bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace sentrova::media::oracle {

using TByteVector = std::vector<std::uint8_t>;

inline TByteVector ReadFixture(const std::string& name) {
  std::ifstream in(std::string(SENTROVA_MEDIA_FIXTURES) + "/" + name, std::ios::binary);
  return TByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TAvUnit {
  std::size_t Size;
  int PictType;  // AV_PICTURE_TYPE_*
};

struct TAvParsed {
  std::vector<TAvUnit> Units;
  int Width = 0, Height = 0;
};

// libavcodec's parser over the bytes, without the final flush, so that the last
// unit stays held as in ours.
inline TAvParsed AvParse(const TByteVector& bytes, AVCodecID codec) {
  struct TParserFree {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
  };
  struct TContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
  };
  std::unique_ptr<AVCodecParserContext, TParserFree> parser(av_parser_init(codec));
  std::unique_ptr<AVCodecContext, TContextFree> context(avcodec_alloc_context3(nullptr));
  TByteVector padded(bytes);
  padded.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  TAvParsed parsed;
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::uint8_t* out = nullptr;
    int outSize = 0;
    const int used = av_parser_parse2(parser.get(), context.get(), &out, &outSize, padded.data() + pos,
                                      static_cast<int>(bytes.size() - pos), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    pos += static_cast<std::size_t>(used);
    if (outSize > 0) parsed.Units.push_back({static_cast<std::size_t>(outSize), parser->pict_type});
  }
  parsed.Width = parser->width;
  parsed.Height = parser->height;
  return parsed;
}

}  // namespace sentrova::media::oracle
