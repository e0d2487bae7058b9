#include "base/LocalTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets TZ for the test and puts the previous value back.
class TZoneScope {
 public:
  explicit TZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~TZoneScope() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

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
