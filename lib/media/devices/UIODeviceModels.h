#pragma once
// The I/O device catalogue: the input/output device models the library can
// drive (alarm boxes, relay boards and the like), each with its manufacturer,
// and per firmware version the driver class and the number of inputs and
// outputs. The last firmware added counts as the latest.
//
// A loader fills the catalogue (AddModelData, AddFirmwareData, SortModels,
// CheckConsistency), usually on the catalogue's own thread (ThreadedLoad), and
// makes it ready. Readers on other threads wait while it loads; once it is
// ready the catalogue is read-only. A load that fails (an exception, or a
// consistency check under a debugger) leaves it failed: readers then get
// nothing at once (nullptr, an empty text) instead of waiting for ever.
//
// The process's catalogue (IODeviceModels) exists from the unit's start-up
// procedure to its shut-down procedure.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include <boost/describe/enum.hpp>

#include "lib/base/UReadiness.h"
#include "lib/base/USimpleObjectList.h"
#include "lib/media/drivers/UDeviceDriver.h"

namespace sentrova::media {

enum class TIODeviceManufacturerType : std::uint8_t {
  iodmNone,
  iodmAdvantech,
  iodmAlphasec,
  iodmAviosys,
  iodmAxis,
  iodmBosch,
  iodmCodBox,
  iodmComm5,
  iodmCommbox,
  iodmCommVerge,
  iodmFiberSecurity,
  iodmFiberSensys,
  iodmFlexmedia,
  iodmGeneric,
  iodmHelper,
  iodmIPExtreme,
  iodmISSO,
  iodmMoxa,
  iodmMTW,
  iodmNanoRadar,
  iodmNSE,
  iodmOptex,
  iodmPenta,
  iodmPIDSPRO,
  iodmSouthwest,
  iodmSTElectronics,
  iodmWarpTec,
};
BOOST_DESCRIBE_ENUM(TIODeviceManufacturerType, iodmNone, iodmAdvantech, iodmAlphasec, iodmAviosys, iodmAxis,
                    iodmBosch, iodmCodBox, iodmComm5, iodmCommbox, iodmCommVerge, iodmFiberSecurity,
                    iodmFiberSensys, iodmFlexmedia, iodmGeneric, iodmHelper, iodmIPExtreme, iodmISSO, iodmMoxa,
                    iodmMTW, iodmNanoRadar, iodmNSE, iodmOptex, iodmPenta, iodmPIDSPRO, iodmSouthwest,
                    iodmSTElectronics, iodmWarpTec)

struct TIODeviceManufacturerInfo {
  TIODeviceManufacturerType Type;
  std::string_view ShortName;
  std::string_view FullName;
};

// The manufacturers, in the order of their type values (iodmNone has no row).
extern const TIODeviceManufacturerInfo kIODeviceManufacturers[26];

// The short name; empty for iodmNone or a value outside the table.
std::string IODeviceManufacturerName(TIODeviceManufacturerType type);
// The type of the first row whose short name equals name without regard to
// case; iodmNone when none does.
TIODeviceManufacturerType IODeviceManufacturerFromName(std::string_view name);

// One firmware version of a model.
class TIODeviceFirmwareInfo {
 public:
  explicit TIODeviceFirmwareInfo(std::string version) : Version(std::move(version)) {}
  TIODeviceFirmwareInfo(std::string version, const TIODeviceFirmwareInfo& copyOf);
  TIODeviceFirmwareInfo(const TIODeviceFirmwareInfo&) = delete;
  TIODeviceFirmwareInfo& operator=(const TIODeviceFirmwareInfo&) = delete;

  // The driver class and port counts of from (not its version).
  void CopyFrom(const TIODeviceFirmwareInfo& from);
  // Stores the three. Under a debugger, a driver class with neither an input
  // nor an output raises "I/O driver set but no input or output port was set"
  // and stores nothing.
  void SetIODriver(TDeviceDriverClass ioDriver, std::int32_t ioInputCount, std::int32_t ioOutputCount);

  std::string Version;
  TDeviceDriverClass IODriver = nullptr;  // in practice an I/O driver class
  std::int32_t IOInputCount = 0;
  std::int32_t IOOutputCount = 0;
};

// Firmware entries in insertion order, owned.
class TIODeviceFirmwareInfoList : public sentrova::base::TSimpleObjectOwnerList<TIODeviceFirmwareInfo> {
 public:
  // The first entry whose Version equals version without regard to case.
  TIODeviceFirmwareInfo* Locate(std::string_view version) const;
};

class TIODeviceModel {
 public:
  TIODeviceModel(TIODeviceManufacturerType manufacturer, std::string modelName)
      : Manufacturer(manufacturer), ModelName(std::move(modelName)) {}
  TIODeviceModel(const TIODeviceModel&) = delete;
  TIODeviceModel& operator=(const TIODeviceModel&) = delete;

  // A new entry appended to Firmwares (with copyOf's driver and counts).
  TIODeviceFirmwareInfo* AddFirmwareData(std::string_view version);
  TIODeviceFirmwareInfo* AddFirmwareData(std::string_view version, const TIODeviceFirmwareInfo& copyOf);
  // Every version in order, each followed by CR LF.
  std::string GetFirmwareList() const;
  // The matching entry, else the last one; nullptr for a model without any.
  TIODeviceFirmwareInfo* LocateFirmwareOrLatest(std::string_view firmware) const;
  std::string ManufacturerName() const { return IODeviceManufacturerName(Manufacturer); }

  const TIODeviceManufacturerType Manufacturer;
  const std::string ModelName;
  TIODeviceFirmwareInfoList Firmwares;
  // Set to 24 when made; kept for callers, the catalogue does not read it.
  std::int32_t Tag = 24;
};

// The models, owned, in TextCompare order of ModelName once sorted.
class TIODeviceModelList : public sentrova::base::TSimpleObjectOwnerList<TIODeviceModel> {
 public:
  // The index of the model named model (case ignored) in the sorted list; -1.
  int Locate(std::string_view model) const;

 protected:
  int Compare(const TItem& left, const TItem& right) const override;
};

class TIODeviceModelsManager {
 public:
  // Empty, loading. Lookups wait for a loader to begin (ThreadedLoad,
  // SetReady or SetFailed) no longer than loadStartGrace from now; after that,
  // with none begun, they answer with nothing at once.
  explicit TIODeviceModelsManager(
      std::chrono::milliseconds loadStartGrace = sentrova::base::kDefaultLoadStartGrace)
      : readiness_(loadStartGrace) {}
  // Waits for the load thread, then frees every waiter (the catalogue counts as
  // failed to them if it was still loading).
  ~TIODeviceModelsManager();
  TIODeviceModelsManager(const TIODeviceModelsManager&) = delete;
  TIODeviceModelsManager& operator=(const TIODeviceModelsManager&) = delete;

  // Building, by the loader before the catalogue is ready.
  TIODeviceModel* AddModelData(TIODeviceManufacturerType manufacturer, std::string_view modelName);
  // Sorts Models by name; lookups need it.
  void SortModels();
  // Under a debugger only: duplicated names, names that do not begin with the
  // manufacturer's short name and a blank, names with double or outer blanks
  // raise an exception naming the model (the first mistake found). Otherwise
  // nothing.
  void CheckConsistency() const;
  void SetReady() { readiness_.SetReady(); }
  void SetFailed() { readiness_.SetFailed(); }
  // Waits while the catalogue loads (before any load has begun, until the
  // load-start grace has passed); true once it is ready, false once failed.
  bool CheckReady() const { return readiness_.WaitReady(); }
  sentrova::base::TReadinessState State() const { return readiness_.State(); }
  // The message of the exception that failed the last threaded load; empty
  // when none did.
  std::string LoadError() const;

  // Runs method on a new thread of the catalogue (after waiting for the one
  // before). When method returns the catalogue is ready; when it raises, failed.
  void ThreadedLoad(std::function<void()> method);

  // Lookups: they wait while loading, and give nothing once failed.
  // The names of the manufacturer's models, each followed by CR LF; with
  // shortNames without the manufacturer's name.
  std::string GetModelsList(TIODeviceManufacturerType manufacturer, bool shortNames) const;
  std::string GetModelsList(std::string_view manufacturer, bool shortNames) const;
  TIODeviceModel* LocateModel(std::string_view model) const;
  TIODeviceFirmwareInfo* LocateFirmwareOrLatest(std::string_view model, std::string_view firmware) const;

  const TIODeviceModelList& Models() const { return models_; }

 private:
  void JoinLoadThread();

  TIODeviceModelList models_;
  sentrova::base::TReadiness readiness_;
  std::thread loadThread_;
  mutable std::mutex errorLock_;
  std::string loadError_;
};

// The process's catalogue; nullptr outside the unit's start-up and shut-down.
TIODeviceModelsManager* IODeviceModels();
// The unit's start-up procedure (an empty catalogue, loading) and shut-down
// procedure (frees it); hosts run them through the procedure registry.
void CreateIODeviceModelsManager();
void FreeIODeviceModelsManager();

}  // namespace sentrova::media
