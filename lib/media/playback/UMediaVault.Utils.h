#pragma once
// Where a media vault (a recording store on disk) keeps each kind of media
// under one of its root folders:
//   video     R/             R/Indices/            R/Dados/
//   audio     R/Audio/       R/Audio/Indices/      R/Audio/Dados/
//   metadata  R/Metadata/    R/Metadata/Indices/   R/Metadata/Dados/
// Roots are texts as stored in configurations ("D:\Vault", "/srv/vault"); the
// folders are joined with the delimiter the root ends in once normalised ("\"
// for a root written with backslashes only, "/" otherwise), and a blank root
// gives paths relative to the current folder ("Audio/").
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "lib/base/UFuncoes.h"
#include "lib/base/UMediaKinds.h"

namespace sentrova::media {

using sentrova::base::TDateTime;
using sentrova::base::TMediaKind;
using sentrova::base::TStringArray;

class TMediaVaultPathUtils {
 public:
  // The media folder of the kind under rootPath, with its final delimiter; an
  // empty text for a value outside the enumeration.
  static std::string GetPath(TMediaKind mediaKind, std::string_view rootPath);
  // GetPath of every root, in the same order.
  static TStringArray GetPaths(TMediaKind mediaKind, const TStringArray& rootPaths);
  // GetPath followed by "Indices" and the delimiter.
  static std::string GetIndexPath(TMediaKind mediaKind, std::string_view rootPath);
  // GetPath followed by "Dados" and the delimiter.
  static std::string GetDataPath(TMediaKind mediaKind, std::string_view rootPath);
};

// The 48 half-hour times of a day as times (fractions of a day): entry i is
// i * 30 minutes, 00:00 to 23:30.
inline constexpr std::array<TDateTime, 48> HalfHourTimes = [] {
  std::array<TDateTime, 48> times{};
  for (std::size_t i = 0; i < times.size(); ++i) times[i] = static_cast<TDateTime>(i) / 48.0;
  return times;
}();

}  // namespace sentrova::media
