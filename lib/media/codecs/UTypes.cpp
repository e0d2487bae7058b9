#include "lib/media/codecs/UTypes.h"

#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include "lib/base/ULocalization.h"
#include "lib/base/UTraducao.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::media {

namespace {

struct TProfileNames {
  std::shared_mutex Lock;
  bool Taken = false;
  std::string Recording;
  std::string Viewing;
};

TProfileNames& ProfileNames() {
  static TProfileNames names;
  return names;
}

std::string ReadName(std::string TProfileNames::*name) {
  TProfileNames& names = ProfileNames();
  {
    std::shared_lock guard(names.Lock);
    if (names.Taken) return names.*name;
  }
  UpdateProfileNameTexts();
  std::shared_lock guard(names.Lock);
  return names.*name;
}

// The unit follows the active language from the moment the program loads.
struct TTypesUnit {
  TTypesUnit() {
    (void)ProfileNames();  // outlives the unit, which unsubscribes on the way out
    sentrova::base::LanguageNotifier().Subscribe(&UpdateProfileNameTexts, true);
  }
  ~TTypesUnit() { sentrova::base::LanguageNotifier().Unsubscribe(&UpdateProfileNameTexts); }
};
const TTypesUnit typesUnit;

}  // namespace

bool TryStrToInt32(std::string_view text, std::int32_t& value) {
  std::int64_t n = 0;
  if (!sentrova::events::ParseDecimal(text, n) || n < INT32_MIN || n > INT32_MAX) return false;
  value = static_cast<std::int32_t>(n);
  return true;
}

void UpdateProfileNameTexts() {
  std::string recording = sentrova::base::TranslateText("IDS_16000");
  std::string viewing = sentrova::base::TranslateText("IDS_16002");
  TProfileNames& names = ProfileNames();
  std::unique_lock guard(names.Lock);
  names.Recording = std::move(recording);
  names.Viewing = std::move(viewing);
  names.Taken = true;
}

std::string RecordingProfileName() { return ReadName(&TProfileNames::Recording); }

std::string ViewingProfileName() { return ReadName(&TProfileNames::Viewing); }

}  // namespace sentrova::media
