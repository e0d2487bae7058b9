#pragma once
// Support for the tests of our codec libraries through their exported
// routines, on small committed fixtures: a 128x96 picture whose upper half is
// red and lower half blue.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "lib/base/ULibraryLoader.h"
#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media::codectest {

using namespace codeclib;
using TBytes = std::vector<std::uint8_t>;

inline TBytes ReadFixture(const std::string& name) {
  std::ifstream in(std::string(SENTROVA_MEDIA_FIXTURES) + "/codeclibs/" + name, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One of our libraries, loaded from the program folder for the test's lifetime.
class TLibrary {
 public:
  explicit TLibrary(const char* fileName) : handle_(base::LoadLibraryFromAppDir(fileName, true)) {}
  TLibrary(const TLibrary&) = delete;
  TLibrary& operator=(const TLibrary&) = delete;
  ~TLibrary() { base::FreeLibraryAndNil(handle_); }
  bool Loaded() const { return handle_ != nullptr; }
  template <class F>
  F Proc(const char* name) const {
    auto proc = reinterpret_cast<F>(base::GetProcAddress(handle_, name));
    EXPECT_NE(proc, nullptr) << name;
    return proc;
  }

 private:
  base::HMODULE handle_;
};

// The access units of an elementary stream, split by libavcodec's parser.
inline std::vector<TBytes> SplitStream(const TBytes& stream, AVCodecID codec) {
  std::unique_ptr<AVCodecParserContext, void (*)(AVCodecParserContext*)> parser(av_parser_init(codec),
                                                                                &av_parser_close);
  AVCodecContext* ctx = avcodec_alloc_context3(nullptr);
  TBytes padded(stream);
  padded.resize(stream.size() + AV_INPUT_BUFFER_PADDING_SIZE);
  std::vector<TBytes> units;
  for (std::size_t pos = 0;;) {
    std::uint8_t* out = nullptr;
    int outSize = 0;
    const int left = static_cast<int>(stream.size() - pos);
    const int used = av_parser_parse2(parser.get(), ctx, &out, &outSize, left > 0 ? padded.data() + pos : nullptr,
                                      left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    pos += static_cast<std::size_t>(used);
    if (outSize > 0) units.emplace_back(out, out + outSize);
    if (left == 0) break;
  }
  avcodec_free_context(&ctx);
  return units;
}

inline std::int32_t RowBytes(std::int32_t width) { return (width * 3 + 3) & ~3; }

enum class TColour { Red, Blue };

// True when the BGR pixel is within 16 of pure red or pure blue.
inline bool Near(const std::uint8_t* bgr, TColour colour) {
  const int b = bgr[0], g = bgr[1], r = bgr[2];
  return colour == TColour::Red ? (b <= 16 && g <= 16 && r >= 239) : (b >= 239 && g <= 16 && r <= 16);
}

// Checks the halves of a 128x96 BGR picture away from the boundary (top-down
// unless bottomUp), naming the first wrong pixel.
inline void ExpectHalves(const std::uint8_t* pixels, std::int32_t stride, bool bottomUp = false) {
  for (int row : {0, 20, 40, 56, 75, 95}) {
    const TColour colour = row < 48 ? TColour::Red : TColour::Blue;
    const std::uint8_t* line = pixels + std::ptrdiff_t{stride} * (bottomUp ? 95 - row : row);
    for (int x = 0; x < 128; ++x) {
      ASSERT_TRUE(Near(line + 3 * x, colour))
          << "row " << row << " column " << x << ": " << int(line[3 * x]) << "," << int(line[3 * x + 1]) << ","
          << int(line[3 * x + 2]);
    }
  }
}

}  // namespace sentrova::media::codectest
