#pragma once
// Media profiles: a named way of receiving a camera's media (video compression,
// a driver-specific video profile text, audio on or off). A camera keeps all
// its profiles in one text, a parameter string of the library:
//   "CO:" n, then "AC" i ":" P(i) for i = 1 .. n, where P(i) is itself the
//   parameter string of "NO:" name, "DE:" description, "CV:" compression
//   ordinal, "PV:" video profile text and "AA:" "1" or "0".
// The whole text may be kept compressed (UTF-8, zlib, Base64); the caller says
// which form it holds.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/media/codecs/UTypes.h"

namespace sentrova::media {

enum class TFrameRateMetric : std::uint8_t { frmSecond, frmMinute, frmHour, frmDay };
BOOST_DESCRIBE_ENUM(TFrameRateMetric, frmSecond, frmMinute, frmHour, frmDay)

// A driver-specific video profile text.
using TVideoProfileRawData = std::string;

struct TMediaProfileVideoData {
  TVideoCompressionType Compression = TVideoCompressionType::vcNone;
  TVideoProfileRawData Profile;
  friend bool operator==(const TMediaProfileVideoData&, const TMediaProfileVideoData&) = default;
};
BOOST_DESCRIBE_STRUCT(TMediaProfileVideoData, (), (Compression, Profile))

struct TMediaProfileAudioData {
  bool Activate = false;
  friend bool operator==(const TMediaProfileAudioData&, const TMediaProfileAudioData&) = default;
};
BOOST_DESCRIBE_STRUCT(TMediaProfileAudioData, (), (Activate))

struct TMediaProfileData {
  std::string Name;
  std::string Description;
  TMediaProfileVideoData Video;
  TMediaProfileAudioData Audio;

  // Empty texts, vcNone, audio off.
  void SetDefaults() { *this = TMediaProfileData{}; }
  friend bool operator==(const TMediaProfileData&, const TMediaProfileData&) = default;
};
BOOST_DESCRIBE_STRUCT(TMediaProfileData, (), (Name, Description, Video, Audio))

struct TMediaProfilesList {
  std::vector<TMediaProfileData> Profiles;

  // Appends a copy.
  void Add(const TMediaProfileData& mediaProfileData) { Profiles.push_back(mediaProfileData); }
  // The first profile whose Name equals name without regard to case; -1 when none.
  int IndexOf(std::string_view name) const;
  int Count() const { return static_cast<int>(Profiles.size()); }
};

// The generic video profile text: the parameter string of "RES:" resolution,
// "TXQ:" frame rate and "TQM:" frame-rate metric ordinal, all in decimal.
TVideoProfileRawData MakeVideoProfileRawData(std::string_view resolution, std::int32_t frameRate,
                                             std::int32_t frameRateMetric);

std::string MediaProfilesToText(const TMediaProfilesList& list, bool compress);
// The decimal value of "CO"; 0 when it is missing or not a 32-bit number.
std::int32_t MediaProfilesCount(std::string_view text);
// Reads item "AC" + index (from 1) into profile; false, profile untouched, when
// the item is missing or empty. Keys are found without regard to case; a
// missing key reads as empty, "CV" that is not a compression ordinal as vcNone,
// "AA" as a number (0 False, others True) or "True"/"False" (any case), anything
// else False.
bool GetMediaProfileByIndex(std::string_view text, std::int32_t index, TMediaProfileData& profile);
// The first of the profiles 1 .. MediaProfilesCount whose name equals name
// without regard to case; false when none.
bool GetMediaProfileByName(std::string_view text, std::string_view name, TMediaProfileData& profile);
// Sets list to "CO" profiles read in order (zeroed entries after the first that
// cannot be read) and says whether all were read (true for none). A count beyond
// the items the text holds sizes no more entries than that. Compressed texts
// that do not unpack (or unpack beyond kMaxMediaProfilesTextSize) read as
// empty.
bool MediaProfilesFromText(std::string_view text, TMediaProfilesList& list, bool compressed);
// The uncompressed text of the two default profiles: RecordingProfileName with
// the text of "IDS_33001" at 4 frames per second, and ViewingProfileName with
// the text of "IDS_33003" at 7, both vcNone and without audio. Built on first
// use and kept for the life of the process (later language changes leave it).
std::string GetDefaultMediaProfilesText();

}  // namespace sentrova::media
