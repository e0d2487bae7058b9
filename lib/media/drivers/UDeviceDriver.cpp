/*
 * Implements the position setter; the change test runs before the assignment, so the event sees
 * both new values already stored.
 */
#include "lib/media/drivers/UDeviceDriver.h"

namespace sentrova::media {

void TDeviceDriver::SetCoordinates(TLatLngValue latitude, TLatLngValue longitude) {
  const bool changed = latitude.Value != Latitude.Value || longitude.Value != Longitude.Value;
  Latitude = latitude;
  Longitude = longitude;
  if (changed && OnCoordinatesChange) OnCoordinatesChange(*this);
}

}  // namespace sentrova::media
