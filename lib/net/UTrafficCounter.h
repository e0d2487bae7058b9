#pragma once
// One byte total, with the tick it started counting at.
#include <cstdint>

namespace sentrova::net {

class TTrafficCounter {
 public:
  TTrafficCounter();

  void AddTraffic(std::uint32_t amount) { Total += amount; }

  std::int64_t Total = 0;
  std::uint32_t StartTick;
};

}  // namespace sentrova::net
