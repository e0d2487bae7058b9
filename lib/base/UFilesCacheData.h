#pragma once
// The byte form of "FilesCache.qfc", the file in which a directory's listing is
// kept between runs. Integers are little-endian:
//
//   offset      size     field
//   0           1        version: 1
//   1           4        entry count N (signed)
//   5           85 x N   entries
//   5 + 85 N    16       MD5 of all the bytes before it
//
// An entry: the name length L (1 byte; 0 to 64, a larger value reads as 64), 64
// name bytes (the first L are the name in UTF-8, the rest zero), Attr (signed
// 32-bit), Size (signed 64-bit), Date (a TDateTime as an IEEE-754 double).
#include <cstdint>
#include <string>
#include <vector>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

struct TFindRecord {
  std::string Name;
  std::int32_t Attr = 0;
  std::int64_t Size = 0;
  TDateTime Date = 0;  // last modification, local time
};

// Names longer than 64 bytes are cut after their last whole UTF-8 character
// within the first 64 bytes.
TBytes MakeFilesCacheData(const std::vector<TFindRecord>& files);

// False, with files empty, unless data is such a file whole: version 1, N not
// negative, exactly 5 + 85 N + 16 bytes, the digest right, no negative size and
// every name bare (not empty, no "/", "\" or NUL, not "." or "..").
bool ReadFilesCacheData(const TBytes& data, std::vector<TFindRecord>& files);

}  // namespace sentrova::base
