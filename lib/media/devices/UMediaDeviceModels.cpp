#include "lib/media/devices/UMediaDeviceModels.h"

#include "lib/base/UFuncoes.h"
#include "lib/base/UProcRegistry.h"

namespace sentrova::media {

namespace {

std::unique_ptr<TMediaDeviceModelsManager> gMediaDeviceModels;

const sentrova::base::TUnitProcs kUnitProcs(&InitializeMediaDeviceModels, &FinalizeMediaDeviceModels);

}  // namespace

// ---------------------------------------------------------------------------
// Models

TFirmwareInfo* TMediaDeviceModel::AddFirmwareData(std::string_view version) {
  firmwares_.push_back(std::make_unique<TFirmwareInfo>(std::string(version)));
  return firmwares_.back().get();
}

TFirmwareInfo* TMediaDeviceModel::LocateFirmwareOrLatest(std::string_view firmware) const {
  for (const auto& entry : firmwares_)
    if (sentrova::base::TextEquals(entry->Version, firmware)) return entry.get();
  return firmwares_.empty() ? nullptr : firmwares_.back().get();
}

TFirmwareInfo* TMediaDeviceModel::GetFirmware(int index) const {
  if (index < 0 || index >= FirmwareCount()) return nullptr;
  return firmwares_[static_cast<std::size_t>(index)].get();
}

// ---------------------------------------------------------------------------
// The manager

TMediaDeviceModel* TMediaDeviceModelsManager::AddModelData(TMediaDeviceType deviceType, std::uint16_t manufacturer,
                                                           std::string_view name, std::string_view upnpModelName) {
  auto model =
      std::make_unique<TMediaDeviceModel>(deviceType, manufacturer, std::string(name), std::string(upnpModelName));
  TMediaDeviceModel* added = model.get();
  models_.Add(std::move(model));
  return added;
}

void TMediaDeviceModelsManager::SetReady() {
  modelIndex_.Clear();
  try {
    for (const auto& model : models_) modelIndex_.Add(model->Name, model.get());
  } catch (...) {
    modelIndex_.Clear();
    throw;
  }
  ready_.store(true, std::memory_order_release);
}

TMediaDeviceModel* TMediaDeviceModelsManager::LocateModel(std::string_view model) const {
  return Ready() ? modelIndex_.GetValue(model) : nullptr;
}

TFirmwareInfo* TMediaDeviceModelsManager::LocateFirmwareOrLatest(std::string_view model,
                                                                 std::string_view firmware) const {
  const TMediaDeviceModel* found = LocateModel(model);
  return found ? found->LocateFirmwareOrLatest(firmware) : nullptr;
}

TMediaDeviceModelsManager* MediaDeviceModels() { return gMediaDeviceModels.get(); }

void InitializeMediaDeviceModels() { gMediaDeviceModels = std::make_unique<TMediaDeviceModelsManager>(); }

void FinalizeMediaDeviceModels() { gMediaDeviceModels.reset(); }

bool LocateMediaDeviceModelFirmware(std::string_view model, std::string_view firmware, TMediaDeviceModel*& aModel,
                                    TFirmwareInfo*& aFirmware) {
  aModel = nullptr;
  aFirmware = nullptr;
  const TMediaDeviceModelsManager* catalogue = MediaDeviceModels();
  if (catalogue == nullptr) return false;
  aModel = catalogue->LocateModel(model);
  if (aModel == nullptr) return false;
  aFirmware = aModel->LocateFirmwareOrLatest(firmware);
  return aFirmware != nullptr;
}

}  // namespace sentrova::media
