/*
 * Converts the older weekday schedule text, which may be packed, into a parameter set holding one
 * string parameter for each weekday name.
 */
#include "lib/events/USchedulingLibrary.h"

#include <array>
#include <string>
#include <utility>

#include "lib/base/UCommParams.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

sentrova::base::TBytes ConvertOldFormatSchedule(std::string_view text, bool decompress) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kDays = {{{"SG", "Monday"},
                                                                                          {"TE", "Tuesday"},
                                                                                          {"QU", "Wednesday"},
                                                                                          {"QT", "Thursday"},
                                                                                          {"SX", "Friday"},
                                                                                          {"SB", "Saturday"},
                                                                                          {"DM", "Sunday"}}};
  std::string plain(text);
  // Without decompress, the text is read as it is. With decompress, UnpackBase64Text replaces
  // plain with the unpacked text, bounded by kMaxScheduleTextSize.
  if (decompress) UnpackBase64Text(text, plain, sentrova::base::kMaxScheduleTextSize);
  const auto items = sentrova::base::SplitParamString(plain);
  sentrova::base::TCommParams params;
  // All seven days are written, Monday to Sunday. A day missing from the text still gets a
  // parameter, holding whatever GetParamItemValue gives for an absent key.
  for (const auto& [key, day] : kDays) params.CreateStringParam(day, sentrova::base::GetParamItemValue(items, key));
  return params.Serialize();
}

}  // namespace sentrova::events
