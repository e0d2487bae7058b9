#include "base/LocalTime.h"

#include <gtest/gtest.h>

#include "testing/ZoneScope.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using dossiva::testing::TZoneScope;

std::time_t WithMktime(std::tm tm) {
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Every quarter hour of two years, in zones with and without summer time, answers as
// mktime does, offset changes included.
TEST(LocalTime, AnswersAsMktimeDoes) {
  for (const char* zone : {"America/Sao_Paulo", "Europe/Berlin", "UTC", "Asia/Kolkata"}) {
    TZoneScope scope(zone);
    std::tm start{};
    start.tm_year = 2017 - 1900;
    start.tm_mday = 1;
    for (int quarter = 0; quarter < 2 * 366 * 96; ++quarter) {
      std::tm tm = start;
      tm.tm_min = quarter * 15 + 7;  // normalised by both
      tm.tm_sec = 30;
      ASSERT_EQ(dossiva::base::LocalTimeToUtc(tm), WithMktime(tm)) << zone << " quarter " << quarter;
    }
  }
}

}  // namespace
