/*
 * Converts between TMediaProfilesList and the counted parameter text described in the header, and
 * reads single profiles straight from such text. Writing builds one parameter string per profile
 * and joins them under the "AC" key with a count. Reading parses the text once into a
 * TCountedParamList and pulls each indexed item through ReadProfile, the one place the item keys
 * are decoded. Only MediaProfilesFromText unpacks compressed input, through PlainText; the
 * by-index and by-name readers take plain text. The default text is built once and cached under a
 * once_flag.
 */
#include "lib/media/drivers/UMediaProfilesLibrary.h"

#include <mutex>

#include "lib/base/UFuncoes.h"
#include "lib/base/UPayloadLimits.h"
#include "lib/base/UStringArrays.h"
#include "lib/base/UTraducao.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::media {

using sentrova::base::AddParamItem;
using sentrova::base::GetParamItemValue;
using sentrova::base::JoinCountedParamList;
using sentrova::base::JoinParamString;
using sentrova::base::SplitParamString;
using sentrova::base::TextEquals;
using sentrova::base::TCountedParamList;
using sentrova::base::TryStrToInt32;
using sentrova::base::TStringArray;

namespace {

// Item prefix shared by the writer and every reader, so the item keys they use always match.
constexpr std::string_view kProfileKey = "AC";

// A number decides first, so "0" is off and "2" is on. Otherwise only "True" (compared by
// TextEquals) is on, and "False", empty or other text reads as off.
bool ReadAudioActivate(const std::string& text) {
  std::int32_t n = 0;
  if (TryStrToInt32(text, n)) return n != 0;
  return TextEquals(text, "True");
}

TVideoCompressionType ReadCompression(const std::string& text) {
  std::int32_t n = 0;
  // Non-numbers and ordinals below 0 or beyond vcMxPEG, such as -1, fall back to vcNone instead of
  // being cast to a value the enum does not name.
  if (!TryStrToInt32(text, n) || n < 0 || n > static_cast<std::int32_t>(TVideoCompressionType::vcMxPEG))
    return TVideoCompressionType::vcNone;
  return static_cast<TVideoCompressionType>(n);
}

// The profile "AC" + index of a list text; false when the item is missing or empty.
bool ReadProfile(const TCountedParamList& list, std::int32_t index, TMediaProfileData& profile) {
  // Item gives nullptr for an index the list does not hold. Returning before any assignment leaves
  // the caller's profile as it was.
  const std::string* text = list.Item(index);
  if (text == nullptr || text->empty()) return false;
  // Each field is looked up on its own, so an item missing some keys still fills a profile, with
  // those fields empty.
  const TStringArray items = SplitParamString(*text);
  profile.Name = GetParamItemValue(items, "NO");
  profile.Description = GetParamItemValue(items, "DE");
  profile.Video.Compression = ReadCompression(GetParamItemValue(items, "CV"));
  profile.Video.Profile = GetParamItemValue(items, "PV");
  profile.Audio.Activate = ReadAudioActivate(GetParamItemValue(items, "AA"));
  return true;
}

// Compressed input that fails to unpack leaves plain empty, which the caller then parses as a text
// without profiles.
std::string PlainText(std::string_view text, bool compressed) {
  if (!compressed) return std::string(text);
  std::string plain;
  sentrova::events::UnpackBase64Text(text, plain, sentrova::base::kMaxMediaProfilesTextSize);
  return plain;
}

}  // namespace

int TMediaProfilesList::IndexOf(std::string_view name) const {
  // A linear scan, so with duplicate names the lowest index wins.
  for (std::size_t i = 0; i < Profiles.size(); ++i)
    if (TextEquals(Profiles[i].Name, name)) return static_cast<int>(i);
  return -1;
}

TVideoProfileRawData MakeVideoProfileRawData(std::string_view resolution, std::int32_t frameRate,
                                             std::int32_t frameRateMetric) {
  TStringArray items;
  AddParamItem(items, "RES", resolution);
  AddParamItem(items, "TXQ", std::to_string(frameRate));
  AddParamItem(items, "TQM", std::to_string(frameRateMetric));
  return JoinParamString(items);
}

std::string MediaProfilesToText(const TMediaProfilesList& list, bool compress) {
  TStringArray profiles;
  for (const TMediaProfileData& p : list.Profiles) {
    TStringArray own;
    AddParamItem(own, "NO", p.Name);
    AddParamItem(own, "DE", p.Description);
    // CV is written as the enum's ordinal and AA as "1" or "0", the forms ReadCompression and
    // ReadAudioActivate accept, so a round trip keeps every field.
    AddParamItem(own, "CV", std::to_string(static_cast<int>(p.Video.Compression)));
    AddParamItem(own, "PV", p.Video.Profile);
    AddParamItem(own, "AA", p.Audio.Activate ? "1" : "0");
    profiles.push_back(JoinParamString(own));
  }
  const std::string text = JoinCountedParamList(kProfileKey, profiles);
  return compress ? sentrova::base::CompressStrToBase64(text) : text;
}

std::int32_t MediaProfilesCount(std::string_view text) { return TCountedParamList(text, kProfileKey).Count(); }

bool GetMediaProfileByIndex(std::string_view text, std::int32_t index, TMediaProfileData& profile) {
  return ReadProfile(TCountedParamList(text, kProfileKey), index, profile);
}

bool GetMediaProfileByName(std::string_view text, std::string_view name, TMediaProfileData& profile) {
  const TCountedParamList parsed(text, kProfileKey);
  // BoundedCount, as in MediaProfilesFromText, keeps the loop to the items the text holds even
  // when "CO" claims more.
  const std::size_t count = parsed.BoundedCount();
  for (std::size_t i = 1; i <= count; ++i) {
    TMediaProfileData candidate;
    // An empty or missing item is skipped rather than ending the search. Each candidate starts
    // fresh, so fields of one profile never carry into the next.
    if (ReadProfile(parsed, static_cast<std::int32_t>(i), candidate) && TextEquals(candidate.Name, name)) {
      profile = std::move(candidate);
      return true;
    }
  }
  return false;
}

bool MediaProfilesFromText(std::string_view text, TMediaProfilesList& list, bool compressed) {
  const TCountedParamList parsed(PlainText(text, compressed), kProfileKey);
  // Entries are pre-sized and zeroed. When ReadProfile fails at entry k, the list holds k read
  // entries followed by default ones. Example: count 3 with item AC2 empty gives entry 0 read,
  // entries 1 and 2 default, and false.
  list.Profiles.assign(parsed.BoundedCount(), TMediaProfileData{});
  for (std::size_t i = 0; i < list.Profiles.size(); ++i)
    if (!ReadProfile(parsed, static_cast<std::int32_t>(i + 1), list.Profiles[i])) return false;
  return true;
}

std::string GetDefaultMediaProfilesText() {
  // Concurrent first callers wait for the single build, and every call returns its own copy of the
  // cached text.
  static std::once_flag once;
  static std::string text;
  std::call_once(once, [] {
    TMediaProfilesList list;
    TMediaProfileData recording;
    recording.Name = RecordingProfileName();
    recording.Description = sentrova::base::TranslateText("IDS_33001");
    // Empty resolution, frame rate 4 and metric 0 (frmSecond) give the generic video profile text;
    // the viewing profile uses 7.
    recording.Video.Profile = MakeVideoProfileRawData("", 4, 0);
    list.Add(recording);
    TMediaProfileData viewing;
    viewing.Name = ViewingProfileName();
    viewing.Description = sentrova::base::TranslateText("IDS_33003");
    viewing.Video.Profile = MakeVideoProfileRawData("", 7, 0);
    list.Add(viewing);
    text = MediaProfilesToText(list, false);
  });
  return text;
}

}  // namespace sentrova::media
