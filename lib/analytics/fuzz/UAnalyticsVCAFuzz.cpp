// Feeds arbitrary bytes to the readers of the VCA and VCA Core configurations
// (and, through them, every nested record, the observable list and each
// observable kind). Nothing may raise or crash, and what loads must save and
// answer its questions again.
#include <cstddef>
#include <cstdint>

#include "lib/analytics/UAnalyticsVCAConfig.h"
#include "lib/analytics/UAnalyticsVCACoreConfig.h"

using namespace sentrova::base;
using namespace sentrova::analytics;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes bytes(data, data + size);

  TAnalyticsConfigurationDataVCA vca;
  if (vca.Deserialize(bytes)) {
    vca.Serialize();
    vca.Validate();
  }

  TAnalyticsConfigurationDataVCACore core;
  if (core.Deserialize(bytes)) core.Serialize();
  core.GetZoneName(TAnalyticsEventType::aePresence, "");
  TAnalyticsZoneList zones;
  core.Zones.MakeList(zones);
  for (auto& node : core.Observables.Observables) {
    TVCACoreObservableData general;
    if (node.ReadGeneralData(general)) node.SetGeneralData(general);
  }
  // Each observable kind over the same bytes.
  for (int type = 0; type <= 29; ++type) {
    TAnalyticsVCACoreObservable node(static_cast<TAnalyticsVCACoreObservableType>(type), bytes);
    node.GetID();
    node.SetEventActions({});
  }
  core.ImportFromVCA(vca);
  return 0;
}
