/*
 * Builds a profile through the descriptor's NewInstance and loads rawData into it; a null profile
 * skips Load.
 */
#include "lib/media/drivers/UMediaProfiles.h"

namespace sentrova::media {

std::unique_ptr<TMediaProfileVideo> TMediaProfileVideoClassInfo::Create(const TVideoProfileRawData& rawData) const {
  std::unique_ptr<TMediaProfileVideo> profile = Create();
  if (profile) profile->Load(rawData);
  return profile;
}

}  // namespace sentrova::media
