#include "lib/media/drivers/UMediaProfilesLibrary.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "lib/base/UFuncoes.h"
#include "lib/base/UStringArrays.h"
#include "lib/base/UTraducao.h"

namespace sentrova::media {

using sentrova::base::AddParamItem;
using sentrova::base::GetParamItemValue;
using sentrova::base::JoinParamString;
using sentrova::base::SplitParamString;
using sentrova::base::TextEquals;
using sentrova::base::TextEqualsAscii;
using sentrova::base::TStringArray;

namespace {

// The items of a list text, split once: the "CO" value and the first "AC" + i
// value of each i.
struct TProfilesText {
  explicit TProfilesText(std::string_view text) {
    const TStringArray items = SplitParamString(text);
    ItemCount = items.size();
    for (const std::string& item : items) {
      const std::size_t colon = item.find(':');
      if (colon == std::string::npos) continue;
      const std::string_view key = std::string_view(item).substr(0, colon);
      std::string value = item.substr(colon + 1);
      if (TextEqualsAscii(key, "CO")) {
        if (!Count) Count = std::move(value);
      } else if (key.size() > 2 && TextEqualsAscii(key.substr(0, 2), "AC")) {
        std::int32_t index = 0;
        // "AC" + the index in decimal, as written: "AC01" or "AC+1" is no profile item.
        if (key[2] >= '1' && key[2] <= '9' && TryStrToInt32(key.substr(2), index))
          Profiles.emplace(index, std::move(value));
      }
    }
  }

  std::int32_t CountValue() const {
    std::int32_t n = 0;
    return Count && TryStrToInt32(*Count, n) ? n : 0;
  }
  // The count, never beyond the items present.
  std::size_t BoundedCount() const {
    const std::int32_t n = CountValue();
    return n <= 0 ? 0 : std::min(static_cast<std::size_t>(n), ItemCount);
  }
  bool Read(std::int32_t index, TMediaProfileData& profile) const;

  std::size_t ItemCount = 0;
  std::optional<std::string> Count;
  std::unordered_map<std::int32_t, std::string> Profiles;  // first occurrence of each index
};

bool ReadAudioActivate(const std::string& text) {
  std::int32_t n = 0;
  if (TryStrToInt32(text, n)) return n != 0;
  return TextEquals(text, "True");
}

TVideoCompressionType ReadCompression(const std::string& text) {
  std::int32_t n = 0;
  if (!TryStrToInt32(text, n) || n < 0 || n > static_cast<std::int32_t>(TVideoCompressionType::vcMxPEG))
    return TVideoCompressionType::vcNone;
  return static_cast<TVideoCompressionType>(n);
}

bool TProfilesText::Read(std::int32_t index, TMediaProfileData& profile) const {
  const auto found = Profiles.find(index);
  if (found == Profiles.end() || found->second.empty()) return false;
  const TStringArray items = SplitParamString(found->second);
  profile.Name = GetParamItemValue(items, "NO");
  profile.Description = GetParamItemValue(items, "DE");
  profile.Video.Compression = ReadCompression(GetParamItemValue(items, "CV"));
  profile.Video.Profile = GetParamItemValue(items, "PV");
  profile.Audio.Activate = ReadAudioActivate(GetParamItemValue(items, "AA"));
  return true;
}

std::string PlainText(std::string_view text, bool compressed) {
  return compressed ? sentrova::base::DecompressStrFromBase64(text) : std::string(text);
}

}  // namespace

int TMediaProfilesList::IndexOf(std::string_view name) const {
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
  TStringArray items;
  AddParamItem(items, "CO", std::to_string(list.Profiles.size()));
  for (std::size_t i = 0; i < list.Profiles.size(); ++i) {
    const TMediaProfileData& p = list.Profiles[i];
    TStringArray own;
    AddParamItem(own, "NO", p.Name);
    AddParamItem(own, "DE", p.Description);
    AddParamItem(own, "CV", std::to_string(static_cast<int>(p.Video.Compression)));
    AddParamItem(own, "PV", p.Video.Profile);
    AddParamItem(own, "AA", p.Audio.Activate ? "1" : "0");
    AddParamItem(items, "AC" + std::to_string(i + 1), JoinParamString(own));
  }
  const std::string text = JoinParamString(items);
  return compress ? sentrova::base::CompressStrToBase64(text) : text;
}

std::int32_t MediaProfilesCount(std::string_view text) { return TProfilesText(text).CountValue(); }

bool GetMediaProfileByIndex(std::string_view text, std::int32_t index, TMediaProfileData& profile) {
  return TProfilesText(text).Read(index, profile);
}

bool GetMediaProfileByName(std::string_view text, std::string_view name, TMediaProfileData& profile) {
  const TProfilesText parsed(text);
  const std::size_t count = parsed.BoundedCount();
  for (std::size_t i = 1; i <= count; ++i) {
    TMediaProfileData candidate;
    if (parsed.Read(static_cast<std::int32_t>(i), candidate) && TextEquals(candidate.Name, name)) {
      profile = std::move(candidate);
      return true;
    }
  }
  return false;
}

bool MediaProfilesFromText(std::string_view text, TMediaProfilesList& list, bool compressed) {
  const TProfilesText parsed(PlainText(text, compressed));
  list.Profiles.assign(parsed.BoundedCount(), TMediaProfileData{});
  for (std::size_t i = 0; i < list.Profiles.size(); ++i)
    if (!parsed.Read(static_cast<std::int32_t>(i + 1), list.Profiles[i])) return false;
  return true;
}

std::string GetDefaultMediaProfilesText() {
  static std::once_flag once;
  static std::string text;
  std::call_once(once, [] {
    TMediaProfilesList list;
    TMediaProfileData recording;
    recording.Name = RecordingProfileName();
    recording.Description = sentrova::base::TranslateText("IDS_33001");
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
