#pragma once
// Local calendar time to a moment, as std::mktime with tm_isdst = -1 answers it, but
// without mktime's cost: glibc's mktime looks at the time-zone file again (a stat) on
// every call, which shows when every row of a result carries local date-times.
#include <ctime>

namespace dossiva::base {

// The moment whose local calendar fields are `local` (normalised as mktime does).
// Times within twelve hours of an offset change are left to mktime itself.
std::time_t LocalTimeToUtc(const std::tm& local);

}  // namespace dossiva::base
