#pragma once
// The one form the hand-written messages of the server units share: an object
// carried as one Bytes parameter holding its own binary form.
#include <exception>
#include <string_view>

#include "lib/base/UCommParams.h"

namespace sentrova::media::detail {

// Bytes name = object.Serialize(); false when that raises.
template <class T>
bool SaveBytesParam(sentrova::base::TCommParams& params, std::string_view name, T& object) {
  try {
    params.CreateBytesParam(name, object.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// object.Deserialize of the Bytes parameter name (no bytes when it is missing);
// false when that raises.
template <class T>
bool LoadBytesParam(const sentrova::base::TCommParams& params, std::string_view name, T& object) {
  try {
    return object.Deserialize(params.ReadBytesParam(name, true));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace sentrova::media::detail
