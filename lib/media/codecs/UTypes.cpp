#include "lib/media/codecs/UTypes.h"

#include <mutex>
#include <shared_mutex>

#include "lib/base/ULocalization.h"
#include "lib/base/UTraducao.h"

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
