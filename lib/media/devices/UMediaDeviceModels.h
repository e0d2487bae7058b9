#pragma once
// The media device catalogue: for every camera, video server, DVR or NVR model
// the library supports, its firmware versions (the last one added counts as
// the latest) and the number of video inputs.
//
// The catalogue holds only what a loader adds: AddModelData for each model,
// AddFirmwareData on the model for each firmware entry, then SetReady, which
// indexes the models by name. Until then the catalogue answers every lookup
// with nothing. The loader alone writes before SetReady; afterwards every
// thread only reads.
//
// The process's catalogue (MediaDeviceModels) exists from the unit's start-up
// procedure to its shut-down procedure.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/base/UObjectDictionary.h"
#include "lib/base/USimpleObjectList.h"

namespace sentrova::media {

// The kind of device a model is (8 bits); dtAny stands for any kind in a filter.
enum class TMediaDeviceType : std::uint8_t {
  dtMediaDevice = 0,
  dtIPCamera = 1,
  dtVideoServer = 2,
  dtDVR = 3,
  dtNVR = 4,
  dtAny = 255,
};

// One firmware entry of a catalogue model.
class TFirmwareInfo {
 public:
  explicit TFirmwareInfo(std::string version) : Version(std::move(version)) {}
  TFirmwareInfo(const TFirmwareInfo&) = delete;
  TFirmwareInfo& operator=(const TFirmwareInfo&) = delete;

  const std::string Version;
};

class TMediaDeviceModel {
 public:
  TMediaDeviceModel(TMediaDeviceType deviceType, std::uint16_t manufacturer, std::string name,
                    std::string upnpModelName)
      : DeviceType(deviceType),
        Manufacturer(manufacturer),
        Name(std::move(name)),
        UPnPModelName(std::move(upnpModelName)) {}
  TMediaDeviceModel(const TMediaDeviceModel&) = delete;
  TMediaDeviceModel& operator=(const TMediaDeviceModel&) = delete;

  // Appends a new firmware entry and returns it.
  TFirmwareInfo* AddFirmwareData(std::string_view version);
  // The first entry whose Version equals firmware without regard to case, else
  // the latest (last) entry; nullptr for a model without firmware.
  TFirmwareInfo* LocateFirmwareOrLatest(std::string_view firmware) const;
  int FirmwareCount() const { return static_cast<int>(firmwares_.size()); }
  // nullptr outside 0 .. FirmwareCount - 1.
  TFirmwareInfo* GetFirmware(int index) const;
  bool IsMultiChannelDevice() const { return VideoInputs > 1; }

  const TMediaDeviceType DeviceType;
  const std::uint16_t Manufacturer;  // code of the manufacturers table
  const std::string Name;            // the catalogue key: the manufacturer's name, a blank, the model
  const std::string UPnPModelName;   // the name under which the device reports itself
  std::int32_t VideoInputs = 0;      // video input ports; more than 1 for a multi-channel device

 private:
  std::vector<std::unique_ptr<TFirmwareInfo>> firmwares_;
};

// Owns the catalogue's models.
class TMediaDeviceModelList : public sentrova::base::TSimpleObjectOwnerList<TMediaDeviceModel> {};

// Model name to model, not owning; names compare with A to Z folded.
class TMediaDeviceModelDic : public sentrova::base::TStringIndexedObjectDictionary<TMediaDeviceModel> {
 public:
  TMediaDeviceModelDic() : TStringIndexedObjectDictionary(false) {}
};

class TMediaDeviceModelsManager {
 public:
  TMediaDeviceModelsManager() = default;
  TMediaDeviceModelsManager(const TMediaDeviceModelsManager&) = delete;
  TMediaDeviceModelsManager& operator=(const TMediaDeviceModelsManager&) = delete;

  // Building, by the loader before SetReady. Creates a model with these
  // fields, appends it and returns it (the caller then sets VideoInputs and
  // adds firmware).
  TMediaDeviceModel* AddModelData(TMediaDeviceType deviceType, std::uint16_t manufacturer, std::string_view name,
                                  std::string_view upnpModelName);
  // Indexes every model by its name and makes the catalogue ready. Raises the
  // dictionary's duplicate-key error for two names equal with A to Z folded;
  // the catalogue then stays not ready.
  void SetReady();
  bool Ready() const { return ready_.load(std::memory_order_acquire); }

  // Lookups: nothing before SetReady, and nothing for an unknown name.
  TMediaDeviceModel* LocateModel(std::string_view model) const;
  TFirmwareInfo* LocateFirmwareOrLatest(std::string_view model, std::string_view firmware) const;

 private:
  TMediaDeviceModelList models_;
  TMediaDeviceModelDic modelIndex_;
  std::atomic<bool> ready_{false};
};

// The process's catalogue; nullptr outside the unit's start-up and shut-down.
TMediaDeviceModelsManager* MediaDeviceModels();
// The unit's start-up procedure (creates an empty, not ready catalogue) and
// shut-down procedure (frees it); hosts run them through the procedure registry.
void InitializeMediaDeviceModels();
void FinalizeMediaDeviceModels();

// Sets both results to nullptr, then finds the model in the process's catalogue
// and in it the named firmware or the latest. False, aModel set, for a model
// without firmware; False with both nullptr for an unknown model, a catalogue
// not ready or none at all.
bool LocateMediaDeviceModelFirmware(std::string_view model, std::string_view firmware, TMediaDeviceModel*& aModel,
                                    TFirmwareInfo*& aFirmware);

}  // namespace sentrova::media
