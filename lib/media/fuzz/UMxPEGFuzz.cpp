// Feeds arbitrary bytes to the MxPEG frame parser; whatever it reports must lie
// inside the input and is read to its last byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lib/media/codecs/UMxPEG.h"

using namespace sentrova::media;

namespace {

std::uint32_t Sum(const std::uint8_t* part, std::int32_t len, const std::uint8_t* data, std::size_t size) {
  if (len == 0) return 0;
  if (part == nullptr || len < 0 || part < data || part + len > data + size) std::abort();
  std::uint32_t sum = 0;
  for (std::int32_t i = 0; i < len; ++i) sum = sum * 31 + part[i];
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 20) return 0;
  TMxPEGSimpleFrameData parsed;
  const bool found = TMxPEGSimpleFrameParser::ParseFrame(data, static_cast<std::int32_t>(size), parsed);
  if (found && (parsed.FrameType == 0 || parsed.FrameLen < 4)) std::abort();
  volatile std::uint32_t sink =
      Sum(parsed.FrameData, parsed.FrameLen, data, size) + Sum(parsed.AudioData, parsed.AudioLen, data, size);
  (void)sink;
  return 0;
}
