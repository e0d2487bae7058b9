#pragma once
// The preset record of PTZ drivers.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

namespace sentrova::media {

struct TPreset {
  std::int32_t ID = 0;
  std::string Description;

  static TPreset Create(std::int32_t id, std::string_view description) { return {id, std::string(description)}; }
};
BOOST_DESCRIBE_STRUCT(TPreset, (), (ID, Description))

}  // namespace sentrova::media
