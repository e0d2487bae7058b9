#pragma once
// Sets the process's time zone (TZ) for a test and puts the previous value back when
// the object goes.
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace dossiva::testing {

class TZoneScope {
 public:
  // Keeps the zone as it is until Use.
  TZoneScope() {
    if (const char* old = ::getenv("TZ")) old_ = old;
  }
  explicit TZoneScope(const char* zone) : TZoneScope() { Use(zone); }
  ~TZoneScope() {
    if (old_)
      ::setenv("TZ", old_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  TZoneScope(const TZoneScope&) = delete;
  TZoneScope& operator=(const TZoneScope&) = delete;

  // Another zone for the rest of the scope.
  static void Use(const char* zone) {
    ::setenv("TZ", zone, 1);
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

}  // namespace dossiva::testing
