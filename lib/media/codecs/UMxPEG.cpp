#include "lib/media/codecs/UMxPEG.h"

#include <cstring>

#include "lib/media/codecs/UTypes.h"

namespace sentrova::media {

namespace {

constexpr std::uint8_t kSOF0 = 0xC0;
constexpr std::uint8_t kDHT = 0xC4;
constexpr std::uint8_t kSOI = 0xD8;
constexpr std::uint8_t kEOI = 0xD9;
constexpr std::uint8_t kSOS = 0xDA;
constexpr std::uint8_t kDQT = 0xDB;
constexpr std::uint8_t kDRI = 0xDD;
constexpr std::uint8_t kAPP0 = 0xE0;
constexpr std::uint8_t kAPP13 = 0xED;
constexpr std::uint8_t kCOM = 0xFE;

// A comment long enough to hold a signature: marker, length field and 7 bytes.
constexpr std::int32_t kSignatureSegment = 11;

class TSegmentWalk {
 public:
  TSegmentWalk(const std::uint8_t* data, std::int32_t len) : data_(data), len_(len) {}

  // The first 0xFF from pos that has a byte after it; -1 when there is none.
  std::int32_t NextMarker(std::int32_t pos) const {
    for (std::int32_t i = pos; i < len_ - 1; ++i)
      if (data_[i] == 0xFF) return i;
    return -1;
  }
  // The first FF code from pos; -1 when there is none.
  std::int32_t FindMarker(std::int32_t pos, std::uint8_t code) const {
    for (std::int32_t i = pos; i < len_ - 1; ++i)
      if (data_[i] == 0xFF && data_[i + 1] == code) return i;
    return -1;
  }
  // The length field of the segment at pos (2 or more, within the buffer); -1
  // when the segment is not whole.
  std::int32_t SegmentLength(std::int32_t pos) const {
    const std::int32_t left = len_ - pos;
    if (left < 4 || data_[pos] != 0xFF) return -1;
    const std::int32_t length = (data_[pos + 2] << 8) | data_[pos + 3];
    if (length < 2 || left - 2 < length) return -1;
    return length;
  }

 private:
  const std::uint8_t* data_;
  std::int32_t len_;
};

bool StartsWith(const std::uint8_t* bytes, const char* text) {
  return std::memcmp(bytes, text, std::strlen(text)) == 0;
}

}  // namespace

bool TMxPEGSimpleFrameParser::ParseFrame(const std::uint8_t* data, std::int32_t len, TMxPEGSimpleFrameData& parsed) {
  if (data == nullptr || len < 2) return false;
  parsed.Clear();
  const TSegmentWalk walk(data, len);
  bool result = false;
  std::int32_t pos = 0;
  std::int32_t soi = -1;
  while (pos < len) {
    pos = walk.NextMarker(pos);
    if (pos < 0) break;
    const std::uint8_t code = data[pos + 1];
    if (code == kSOI) {
      soi = pos;
      pos += 2;
      continue;
    }
    if (code != kSOF0 && code != kDHT && code != kDQT && code != kDRI && code != kAPP0 && code != kCOM &&
        code != kAPP13 && code != kSOS) {
      return false;
    }
    const std::int32_t length = walk.SegmentLength(pos);
    if (length < 0) break;
    if (code == kCOM && len - pos >= kSignatureSegment) {
      const std::uint8_t* text = data + pos + 4;
      if (StartsWith(text, "#:M1IMG"))
        parsed.FrameType = vftMxPEGKey;
      else if (StartsWith(text, "MXM"))
        parsed.FrameType = vftMxPEG_501;
    } else if (code == kAPP13) {
      parsed.AudioData = data + pos + 4;
      parsed.AudioLen = length - 2;
    }
    pos += length + 2;
    if (code != kSOS) continue;
    const std::int32_t eoi = walk.FindMarker(pos, kEOI);
    if (eoi < 0) break;
    pos = eoi + 2;
    if (soi < 0 || parsed.FrameType == 0) break;
    parsed.FrameData = data + soi;
    parsed.FrameLen = pos - soi;
    result = true;
  }
  return result;
}

}  // namespace sentrova::media
