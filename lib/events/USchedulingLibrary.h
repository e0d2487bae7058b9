#pragma once
// The older weekday schedule text and the schedule parameter set event actions
// carry.
#include <string_view>

#include "lib/base/UFuncoes.h"

namespace sentrova::events {

// String parameters "Monday" to "Sunday" from the older items "SG", "TE", "QU",
// "QT", "SX", "SB", "DM" (empty when absent), as the set's binary form. A
// packed text that unpacks beyond the library's cap gives seven empty days.
sentrova::base::TBytes ConvertOldFormatSchedule(std::string_view text, bool decompress);

}  // namespace sentrova::events
