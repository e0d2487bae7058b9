// Feeds arbitrary device text to the settings model: the raw lines are loaded
// (sorted and in order), each line is added under every value kind with itself
// and with a fixed friendly path, and the tree is listed, looked up and copied.
// Nothing may crash, and every value listed must be found again by its path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/media/devices/UDeviceSettings.h"

using namespace sentrova::media;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TDeviceSettingsRawValuesList sorted;
  sorted.LoadList(text);
  TDeviceSettingsRawValuesList lines;
  lines.SetSorted(false);
  lines.LoadList(text);

  TDeviceSettingsGroup root("");
  for (const std::string& line : lines) {
    for (std::string_view friendly : {std::string_view(), std::string_view("A.b.")}) {
      root.AddStringValue(line, friendly);
      root.AddIntegerValue(line, friendly, 0, 10);
      root.AddBooleanValue(line, friendly, "on", "off");
      root.AddEnumerationValue(line, friendly, {"x:1", "y"});
    }
    (void)sorted.IndexOf(line);
  }
  TDeviceSettingsRawValuesList listed;
  listed.SetSorted(false);
  root.GetRawValues(listed, false);
  for (const std::string& line : listed)
    if (root.GetValueByName(TDeviceSettingsFormat::ExtractPath(line)) == nullptr) std::abort();
  TDeviceSettingsGroup copy("");
  copy.Assign(root);
  return 0;
}
