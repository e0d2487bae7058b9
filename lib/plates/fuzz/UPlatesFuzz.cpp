// Feeds arbitrary bytes to the readers of the plate library: every registered
// message class loads them as its parameter set (the bridge and the
// plate-recognition server messages among them), and again as the payload of
// its Bytes parameters, plain and zlib-packed (so that the plate, list,
// category, configuration, event and zone messages reach their nested readers
// and the unpacking before them); the bridge's JSON reader reads them as text; and the metadata, readings and reading lists, the engine settings of
// every engine, the bridge descriptors and instance records, and the
// server's API-key and session lists, and the plate lists, registered plates,
// category groups, imported plates, plate events and the configurations with
// their statuses, cameras and options read them as their binary form. Nothing may raise or crash, and what loads must save again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/Convert.h"
#include "lib/base/UCommCommand.h"
#include "lib/base/fuzz/UFuzzCommands.h"
#include "lib/plates/ULPRBridgeLibrary.h"
#include "lib/plates/ULPRData.h"
#include "lib/plates/ULPRLibrary.ConfigurationCommands.h"
#include "lib/plates/ULPRLibrary.Configurations.h"
#include "lib/plates/ULPRLibrary.Lists.h"
#include "lib/plates/ULPRLibrary.h"
#include "lib/plates/ULPRLibrary.Readings.h"
#include "lib/plates/ULPRNetworkCommands.h"

using namespace sentrova::base;
using namespace sentrova::plates;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes bytes(data, data + size);

  FuzzEveryRegisteredCommand(bytes);
  for (const TBytes& payload : {bytes, CompressBytes(bytes)}) {
    TCommParams params;
    params.CreateIntegerParam("RegistrationError", 0);
    params.CreateIntegerParam("SubscribeResult", 0);
    params.CreateStringParam("ServerID", "");
    for (const char* name : {"Data", "List", "StatusList", "Cameras", "Networks", "PlateList", "Statistics",
                             "PlateData", "Lists", "SurroundingCameras", "LPRLists", "LicensePlates"})
      params.CreateBytesParam(name, payload);
    FuzzEveryRegisteredCommand(params);
  }

  TLPRLicensePlateMetadata metadata;
  if (metadata.Deserialize(bytes)) metadata.Serialize();
  // The bytes as the bridge's JSON text: its one reader that may raise, and
  // only a conversion error.
  metadata.LPRBridgeDataJSON.assign(bytes.begin(), bytes.end());
  try {
    metadata.LPRBridgeDataValues();
  } catch (const dossiva::base::EConvertError&) {
  }
  TLPRLicensePlateData reading;
  if (reading.Deserialize(bytes)) reading.Serialize();
  TLPRLicensePlateDataList readings;
  if (readings.Deserialize(bytes)) readings.Serialize();

  for (const auto engine : {TLPREngineType::lprNone, TLPREngineType::lprCarmen, TLPREngineType::lprNeuralLabs,
                            TLPREngineType::lprOpenALPR}) {
    const auto settings = TLPRConfigurationEngineData::Create(engine);
    if (settings->Deserialize(bytes)) settings->Serialize();
  }

  TCommParams params;
  params.Deserialize(bytes);
  TLPRBridgeServicesJSON services;
  if (services.LoadParams(params)) {
    TCommParams again;
    services.SaveParams(again);
  }
  TLPRBridgeConfigData instance;
  if (instance.Deserialize(bytes)) instance.Serialize();
  TLPRBridgeSettings settings;
  if (settings.Deserialize(bytes)) settings.Serialize();
  TLPRServerAPIKeyDataList keys;
  if (keys.Deserialize(bytes)) keys.Serialize();
  TLPRServerSessionStatusList sessions;
  if (sessions.Deserialize(bytes)) sessions.Serialize();

  // Plate lists, registered plates, categories, imports and plate events.
  TLPRListDataList lists;
  if (lists.Deserialize(bytes)) lists.Serialize(true);
  TLPRPlateDataList plates;
  if (plates.Deserialize(bytes)) plates.Serialize();
  TLPRPlateCategoryGroupData categories;
  if (categories.Deserialize(bytes)) categories.Serialize();
  TLPRPlateImportFromFileList imports;
  if (imports.Deserialize(bytes)) imports.Serialize();
  TLPREventData event;
  if (event.Deserialize(bytes)) event.Serialize();

  // Stored readings (with their plate crop), monitor records and zone lists.
  TLPRDBData stored;
  if (stored.Deserialize(bytes)) stored.Serialize();
  stored.LicensePlateMetadata = bytes;
  stored.MakePlateCropJPEG();
  TLPRRealtimeMonitorData monitor;
  if (monitor.Deserialize(bytes)) monitor.Serialize();
  TLPRZoneDBList zones;
  if (zones.Deserialize(bytes)) zones.Serialize();
  TLPRZoneStatistics statistics;
  if (statistics.Deserialize(bytes)) (void)(statistics + statistics).FreeSpaces();

  // Configurations (their columns and audit text read the engine settings
  // they carry), statuses, cameras and options.
  TLPRConfigurationDataList configurations;
  if (configurations.Deserialize(bytes)) configurations.Serialize();
  TLPRConfigurationData configuration;
  if (configuration.Deserialize(bytes)) configuration.Serialize();
  configuration.EngineData = bytes;
  configuration.ExtendedColumns();
  std::string diff;
  TLPRConfigurationData(configuration).AnalyseDiff(TLPRConfigurationData{}, diff);
  TLPRConfigurationStatusList statuses;
  if (statuses.Deserialize(bytes)) statuses.Serialize();
  TLPRConfigurationCameraList cameras;
  if (cameras.Deserialize(bytes)) cameras.Serialize();
  TLPRConfigurationOptions options;
  if (options.Deserialize(bytes)) options.Serialize();
  return 0;
}
