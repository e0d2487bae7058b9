/*
 * Encodes a directory's find records as the cache file's bytes and decodes them back.
 * MakeFilesCacheData writes the version, the count, fixed-size entries and an MD5 digest of
 * everything before it. ReadFilesCacheData checks the version, the count against the length, and
 * the digest before it decodes any entry. It decodes into a local vector, so the caller's list
 * gets entries only when all of them are valid.
 */
#include "lib/base/UFilesCacheData.h"

#include <algorithm>
#include <bit>
#include <string_view>

#include "lib/base/UFuncoesCrypt.h"

namespace sentrova::base {
namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kHeaderSize = 5;
// An entry is 1 length byte, 64 name bytes, 4 for Attr, 8 for Size and 8 for Date: 85.
constexpr std::size_t kEntrySize = 85;
constexpr std::size_t kNameSize = 64;
constexpr std::size_t kDigestSize = 16;

// Moves the cut back over UTF-8 continuation bytes (10xxxxxx) until the byte at the cut starts a
// character. For example, a two-byte character at bytes 63 and 64 makes a 63-byte name.
std::string_view CutName(std::string_view name) {
  if (name.size() <= kNameSize) return name;
  std::size_t n = kNameSize;
  while (n > 0 && (static_cast<std::uint8_t>(name[n]) & 0xC0) == 0x80) --n;
  return name.substr(0, n);
}

bool IsBareName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void PutLE(TBytes& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads from the highest byte down, so p[0] ends as the lowest byte (little-endian, as PutLE
// writes).
std::uint64_t GetLE(const std::uint8_t* p, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

}  // namespace

TBytes MakeFilesCacheData(const std::vector<TFindRecord>& files) {
  TBytes out;
  out.reserve(kHeaderSize + kEntrySize * files.size() + kDigestSize);
  out.push_back(kVersion);
  PutLE(out, static_cast<std::uint32_t>(files.size()), 4);
  for (const auto& file : files) {
    const std::string_view name = CutName(file.Name);
    out.push_back(static_cast<std::uint8_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // Zero padding keeps every entry the same 85 bytes.
    out.insert(out.end(), kNameSize - name.size(), 0);
    PutLE(out, static_cast<std::uint32_t>(file.Attr), 4);
    PutLE(out, static_cast<std::uint64_t>(file.Size), 8);
    PutLE(out, std::bit_cast<std::uint64_t>(file.Date), 8);
  }
  const TBytes digest = TCrypt::HashBytes(out, TCryptHashAlgorithm::chMD5);
  out.insert(out.end(), digest.begin(), digest.end());
  return out;
}

bool ReadFilesCacheData(const TBytes& data, std::vector<TFindRecord>& files) {
  files.clear();
  const std::size_t size = data.size();
  if (size < kHeaderSize + kDigestSize || data[0] != kVersion) return false;
  const auto count = static_cast<std::int32_t>(GetLE(&data[1], 4));
  const std::size_t entries = size - kHeaderSize - kDigestSize;
  // For example, 106 bytes leave 85 entry bytes, so the count must be exactly 1.
  if (count < 0 || entries % kEntrySize != 0 || entries / kEntrySize != static_cast<std::size_t>(count)) return false;
  const std::size_t body = size - kDigestSize;
  const TBytes digest = TCrypt::HashBytes(data.data(), body, TCryptHashAlgorithm::chMD5);
  if (digest.size() != kDigestSize || !MemEqual(digest.data(), data.data() + body, kDigestSize)) return false;

  std::vector<TFindRecord> read;
  read.reserve(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
    const std::uint8_t* entry = data.data() + kHeaderSize + kEntrySize * i;
    TFindRecord record;
    // The length byte is clamped to 64, so a corrupt length never reads past the name field. Attr,
    // Size and Date then sit at fixed offsets 65, 69 and 77.
    record.Name.assign(reinterpret_cast<const char*>(entry + 1), std::min<std::size_t>(entry[0], kNameSize));
    record.Attr = static_cast<std::int32_t>(GetLE(entry + 65, 4));
    record.Size = static_cast<std::int64_t>(GetLE(entry + 69, 8));
    record.Date = std::bit_cast<TDateTime>(GetLE(entry + 77, 8));
    // Returning here discards the local vector, so files stays empty, as cleared above.
    if (!IsBareName(record.Name) || record.Size < 0) return false;
    read.push_back(std::move(record));
  }
  files = std::move(read);
  return true;
}

}  // namespace sentrova::base
