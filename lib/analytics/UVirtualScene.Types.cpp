/*
 * Clamps a virtual camera's five placement values into their ranges: Height 120 becomes 100 and
 * TiltAngle -30 becomes -20.
 */
#include "lib/analytics/UVirtualScene.Types.h"

#include <algorithm>

namespace sentrova::analytics {

void TVirtualSceneParamsCamera::Validate() {
  Height = std::clamp(Height, 0.0f, 100.0f);
  TiltAngle = std::clamp(TiltAngle, -20.0f, 90.0f);
  FOV = std::clamp(FOV, 5.0f, 150.0f);
  Pan = std::clamp(Pan, -90.0f, 90.0f);
  Roll = std::clamp(Roll, -45.0f, 45.0f);
}

}  // namespace sentrova::analytics
