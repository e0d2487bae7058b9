// Feeds arbitrary bytes to the readers of driver records, media profile texts
// and image-area texts: the extra port, parameter and parameter-driver forms,
// the profile list (plain and compressed), the area selection with its
// scaling and hit test, rectangle-list texts and the min/max pair. Nothing may crash, and what loads must save again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UDeviceDriver.Types.h"
#include "lib/media/drivers/UMediaProfilesLibrary.h"
#include "lib/media/playback/UTImageAreasSelection.h"

using namespace sentrova::media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes bytes(data, data + size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  TDeviceDriverExtraConnectionPortArray ports;
  if (ExtraConnectionPortsFromBytes(ports, bytes)) (void)ExtraConnectionPortsToBytes(ports);
  TDeviceDriverExtraParameterDriverArray drivers;
  if (ExtraParameterDriversFromBytes(drivers, bytes)) (void)ExtraParameterDriversToBytes(drivers);
  TDeviceDriverExtraParameterDriver driver;
  if (driver.Load(bytes)) (void)driver.Save();

  TMediaProfilesList profiles;
  for (bool compressed : {false, true})
    if (MediaProfilesFromText(text, profiles, compressed)) (void)MediaProfilesToText(profiles, false);
  TMediaProfileData profile;
  (void)GetMediaProfileByName(text, "Gravacao", profile);

  TImageAreasSelection areas;
  areas.LoadAreas(text);
  areas.ImageWidth = 1920;
  areas.ImageHeight = 1080;
  for (std::int32_t i = 0; i < areas.Count(); ++i) (void)areas.Areas(i);
  (void)areas.PtInArea(100, 100);
  TImageAreasSelection again;
  again.LoadAreas(areas.SaveAreas());
  if (again.ReferenceWidth != areas.ReferenceWidth) std::abort();

  TRectList rects;
  const int count = AreasTextToRectList(text, 1080, -1920, rects);
  int listed = 0;
  for (const TRectListItem* item = rects.get(); item; item = item->Next.get()) ++listed;
  if (count != 0 && count != listed) std::abort();
  FreeRectList(rects);
  TScale scale;
  if (!scale.Deserialize(bytes)) std::abort();
  return 0;
}
