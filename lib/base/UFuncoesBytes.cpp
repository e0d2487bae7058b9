// General helpers of the class library: hexadecimal texts, byte arrays and byte order,
// Base64 and zlib compression.
#include "lib/base/UFuncoes.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/Encoding.h"
#include "base/Utf.h"

namespace sentrova::base {

using dossiva::base::Utf16ToUtf8;
using dossiva::base::Utf8ToUtf16;

// ---------------------------------------------------------------------------
// Hexadecimal

std::string BytesToHexStr(const void* data, std::size_t size) {
  // Each byte becomes two upper-case digits, high nibble first: byte 171 gives "AB", and {1, 255}
  // gives "01FF".
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::string out;
  out.reserve(size * 2);
  for (std::size_t i = 0; i < size; ++i) {
    out.push_back(kDigits[p[i] >> 4]);
    out.push_back(kDigits[p[i] & 15]);
  }
  return out;
}

std::string BytesToHexStr(const TBytes& data) { return BytesToHexStr(data.data(), data.size()); }

TBytes HexStrToBytes(std::string_view text) {
  // An odd length or any character that is not a hex digit gives an empty result rather than a
  // partial one; an empty text also gives an empty result.
  if (text.size() % 2 != 0) return {};
  TBytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = dossiva::base::HexDigitValue(text[i]);
    const int lo = dossiva::base::HexDigitValue(text[i + 1]);
    if (hi < 0 || lo < 0) return {};
    // The high digit counts sixteen times: "7F" gives 7 * 16 + 15 = 127.
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Bytes

bool BytesEqual(const TBytes& a, const TBytes& b) { return a == b; }

bool MemEqual(const void* a, const void* b, std::size_t count) {
  // A count of 0 returns true before memcmp runs, so null pointers may be passed with an empty
  // range; memcmp itself requires valid pointers even for zero bytes.
  return count == 0 || std::memcmp(a, b, count) == 0;
}

void MoveBytes(void* dest, const void* source, std::size_t count) {
  // Same zero-count guard as MemEqual, for memmove; overlapping ranges are allowed.
  if (count > 0) std::memmove(dest, source, count);
}

void FillBytes(void* dest, std::size_t count, std::uint8_t value) {
  // Same zero-count guard, for memset.
  if (count > 0) std::memset(dest, value, count);
}

void ZeroBytes(void* dest, std::size_t count) { FillBytes(dest, count, 0); }

// The first pass sums the sizes so the output is allocated once; the parts are then appended in
// order.
TBytes ConcatBytes(const std::vector<TBytes>& parts) {
  std::size_t total = 0;
  for (const auto& p : parts) total += p.size();
  TBytes out;
  out.reserve(total);
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TBytes ConcatBytes(std::initializer_list<TBytes> parts) {
  return ConcatBytes(std::vector<TBytes>(parts));
}

TBytes BufferToBytes(const void* source, std::size_t count) {
  // A null source or a zero count gives an empty array.
  if (count == 0 || source == nullptr) return {};
  const auto* p = static_cast<const std::uint8_t*>(source);
  return TBytes(p, p + count);
}

TBytes AnsiToBytes(std::string_view ansi) { return TBytes(ansi.begin(), ansi.end()); }

std::string BytesToString(const TBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::uint16_t ReverseBytes16A(std::uint16_t value) {
  // Swaps the two bytes: 0x1234 becomes 0x3412.
  return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::int16_t ReverseBytes16B(std::int16_t value) {
  return static_cast<std::int16_t>(ReverseBytes16A(static_cast<std::uint16_t>(value)));
}

// __builtin_bswap32 is a GCC/Clang builtin that reverses all four bytes: 0x11223344 becomes
// 0x44332211.
std::uint32_t ReverseBytes32A(std::uint32_t value) { return __builtin_bswap32(value); }

std::int32_t ReverseBytes32B(std::int32_t value) {
  return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(value)));
}

float ReverseBytes32C(float value) {
  std::uint32_t bits;
  // The bits are moved with memcpy rather than a pointer cast, which keeps the reinterpretation
  // within the aliasing rules.
  std::memcpy(&bits, &value, 4);
  bits = __builtin_bswap32(bits);
  float out;
  std::memcpy(&out, &bits, 4);
  return out;
}

// ---------------------------------------------------------------------------
// Base64

std::string Base64EncodeBytes(const void* data, std::size_t size) {
  return dossiva::base::Base64Encode(std::string_view(static_cast<const char*>(data), size));
}

std::string Base64EncodeBytes(const TBytes& data) {
  return Base64EncodeBytes(data.data(), data.size());
}
std::string Base64EncodeAnsi(std::string_view bytes) { return dossiva::base::Base64Encode(bytes); }
std::string Base64EncodeRaw(std::string_view bytes) { return Base64EncodeAnsi(bytes); }
// The text goes through Utf8ToAnsi first, so characters Windows-1252 cannot hold are encoded as
// '?'.
std::string Base64EncodeStr(std::string_view text) { return Base64EncodeAnsi(Utf8ToAnsi(text)); }

TBytes Base64DecodeBytes(std::string_view text) {
  const auto bytes = dossiva::base::Base64Decode(text, dossiva::base::TBase64Input::SkipInvalid);
  return TBytes(bytes->begin(), bytes->end());  // this rule never fails
}

std::string Base64DecodeToUTF8(std::string_view text) {
  // The decoded bytes are returned as they stand; nothing checks that they form valid UTF-8.
  return BytesToString(Base64DecodeBytes(text));
}

// ---------------------------------------------------------------------------
// zlib

TBytes CompressBuffer(const void* buffer, int count) {
  if (buffer == nullptr || count <= 0) return {};
  // compressBound gives the worst-case output size, so compress2 always has room. compress2 then
  // writes the real length into size, and resize trims the buffer to it.
  uLongf size = compressBound(static_cast<uLong>(count));
  TBytes out(size);
  // A zlib failure returns empty, the same as null or empty input.
  if (compress2(out.data(), &size, static_cast<const Bytef*>(buffer), static_cast<uLong>(count),
                Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

TBytes CompressBytes(const TBytes& data) {
  return CompressBuffer(data.data(), static_cast<int>(data.size()));
}

TDecompressResult DecompressBytes(std::span<const std::uint8_t> data, std::size_t limit) {
  TDecompressResult result;
  // Status defaults to dsUndecodable, so empty input reports that.
  if (data.empty()) return result;
  z_stream zs{};
  // 15 window bits, +32: a zlib or a gzip header, whichever the stream has.
  if (inflateInit2(&zs, 15 + 32) != Z_OK) return result;
  // The guard runs inflateEnd on every return path below, including the early ones.
  struct TEnd {
    z_stream& Stream;
    ~TEnd() { inflateEnd(&Stream); }
  } end{zs};
  // Only used to decide whether a further gzip member may follow the end of a stream.
  const bool gzip = data.size() >= 2 && data[0] == 0x1f && data[1] == 0x8b;
  std::size_t fed = 0;  // input handed to zlib so far (avail_in is 32 bits)
  auto feed = [&] {
    // avail_in is 32 bits, so input goes in pieces of at most 1 GiB: a 3 GiB buffer is fed in
    // three pieces.
    const std::size_t piece = std::min<std::size_t>(data.size() - fed, 1u << 30);
    zs.next_in = const_cast<Bytef*>(data.data() + fed);
    zs.avail_in = static_cast<uInt>(piece);
    fed += piece;
  };
  feed();
  TBytes out;
  std::array<Bytef, 65536> chunk{};
  for (;;) {
    if (zs.avail_in == 0 && fed < data.size()) feed();
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    const int rc = inflate(&zs, Z_NO_FLUSH);
    // Z_BUF_ERROR only means no progress this round and is let through; the cut-short check below
    // then ends the loop. Any other error gives dsUndecodable.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return result;
    const std::size_t produced = chunk.size() - zs.avail_out;
    // out never grows past limit, so the subtraction cannot wrap. With limit 100, 90 bytes held
    // and 20 produced, the result is dsOverLimit and the partial output is dropped.
    if (produced > limit - out.size()) {
      result.Status = TDecompressStatus::dsOverLimit;
      return result;
    }
    out.insert(out.end(), chunk.data(), chunk.data() + produced);
    // Counts input still waiting in zlib as well as input not yet fed.
    const bool inputLeft = zs.avail_in > 0 || fed < data.size();
    if (rc == Z_STREAM_END) {
      // A gzip file may hold several members; anything else after the end is ignored.
      if (gzip && inputLeft && zs.avail_in >= 2 && zs.next_in[0] == 0x1f && zs.next_in[1] == 0x8b &&
          inflateReset(&zs) == Z_OK)
        continue;
      result.Status = TDecompressStatus::dsOk;
      result.Data = std::move(out);
      return result;
    }
    // Output room left and no input to fill it: the stream is cut short.
    if (!inputLeft && zs.avail_out != 0) return result;
  }
}

std::string CompressStrToBase64(std::string_view text) {
  // Empty text and a compression failure both give an empty string.
  if (text.empty()) return {};
  const TBytes packed = CompressBuffer(text.data(), static_cast<int>(text.size()));
  if (packed.empty()) return {};
  return Base64EncodeBytes(packed);
}

std::string DecompressStrFromBase64(std::string_view base64) {
  // Texts carried this way are small; 64 MiB is far above any of them.
  constexpr std::size_t kLimit = 64u << 20;
  const TBytes packed = Base64DecodeBytes(base64);
  // An undecodable stream and one over the limit both leave Data empty, so either gives an empty
  // string below.
  const TBytes plain = DecompressBytes(packed, kLimit).Data;
  if (plain.empty()) return {};
  // Malformed UTF-8 becomes U+FFFD, as a UTF-8 reader would give it.
  return Utf16ToUtf8(Utf8ToUtf16(BytesToString(plain)));
}

}  // namespace sentrova::base
