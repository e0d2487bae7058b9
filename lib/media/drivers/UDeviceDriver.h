#pragma once
// TDeviceDriver: the root of every device driver. A driver keeps the device's
// last known position; its class answers, without an object, whether it
// follows positions and which extra ports and parameters its devices need (the
// device catalogue asks the driver classes of a firmware before any driver
// exists). Class-level operations are static members reached through the
// class reference (TDeviceDriverClass, see lib/base/UClassInfo.h); a derived
// class redeclares the ones it answers differently.
#include <functional>
#include <memory>
#include <string_view>
#include <type_traits>

#include "lib/base/UClassInfo.h"
#include "lib/base/ULatLng.h"
#include "lib/media/drivers/UDeviceDriver.Types.h"

namespace sentrova::media {

using sentrova::base::TLatLngValue;

class TDeviceDriver;

// The class reference of driver classes.
struct TDeviceDriverClassInfo : sentrova::base::TClassInfo {
  bool (*SupportsCoordinates)() = nullptr;
  TDeviceDriverExtraConnectionPortArray (*GetExtraConnectionPorts)() = nullptr;
  TDeviceDriverExtraParametersArray (*GetExtraParameters)() = nullptr;
  // A new driver of the class; nullptr for classes that need arguments to be made.
  std::unique_ptr<TDeviceDriver> (*NewInstance)() = nullptr;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TClassInfo::Fill<C>(name, parent);
    SupportsCoordinates = &C::SupportsCoordinates;
    GetExtraConnectionPorts = &C::GetExtraConnectionPorts;
    GetExtraParameters = &C::GetExtraParameters;
    if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
      NewInstance = []() -> std::unique_ptr<TDeviceDriver> { return std::make_unique<C>(); };
  }
};
using TDeviceDriverClass = const TDeviceDriverClassInfo*;

class TDeviceDriver {
 public:
  using TInfo = TDeviceDriverClassInfo;
  using TCoordinatesChangeEvent = std::function<void(TDeviceDriver& sender)>;

  TDeviceDriver() = default;
  TDeviceDriver(const TDeviceDriver&) = delete;
  TDeviceDriver& operator=(const TDeviceDriver&) = delete;
  virtual ~TDeviceDriver() = default;

  // Stores both values; raises OnCoordinatesChange (when set) only when either
  // differs from the stored one as a 32-bit float.
  virtual void SetCoordinates(TLatLngValue latitude, TLatLngValue longitude);
  virtual void StartCoordinatesMonitoring() {}
  virtual void StopCoordinatesMonitoring() {}

  // Class-level operations.
  static bool SupportsCoordinates() { return false; }
  static TDeviceDriverExtraConnectionPortArray GetExtraConnectionPorts() { return {}; }
  static TDeviceDriverExtraParametersArray GetExtraParameters() { return {}; }

  TLatLngValue Latitude;
  TLatLngValue Longitude;
  TCoordinatesChangeEvent OnCoordinatesChange;

  SENTROVA_ROOT_CLASS_INFO(TDeviceDriver)
};

}  // namespace sentrova::media
