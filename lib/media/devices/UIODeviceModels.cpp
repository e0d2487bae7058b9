/*
 * Builds the I/O device catalogue: a manufacturer table that maps type values to short names,
 * firmware entries grouped under models, and a manager that owns the models and answers lookups. A
 * loader adds models and firmwares, then sorts and checks the model list, either directly or
 * inside ThreadedLoad, which marks the catalogue ready or failed by the load's outcome. Every
 * lookup first calls CheckReady, so readers block on readiness_ while a load runs and get nothing
 * once it failed. The process-wide instance lives in gIODeviceModels, created and freed by the two
 * procedures kUnitProcs pairs.
 */
#include "lib/media/devices/UIODeviceModels.h"

#include <exception>
#include <stdexcept>

#include "lib/base/UDebugger.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UProcRegistry.h"

namespace sentrova::media {

using sentrova::base::DebuggerPresent;
using sentrova::base::TextCompare;
using sentrova::base::TextEquals;
using enum TIODeviceManufacturerType;

// IODeviceManufacturerName indexes this table by the type value minus one, so rows must stay in
// enum order; iodmAxis (4) reads row 3.
const TIODeviceManufacturerInfo kIODeviceManufacturers[26] = {
    {iodmAdvantech, "Advantech", "Advantech"},
    {iodmAlphasec, "Alphasec", "Alphasec Security"},
    {iodmAviosys, "Aviosys", "Aviosys International Inc."},
    {iodmAxis, "Axis", "Axis Communications AB"},
    {iodmBosch, "Bosch", "Bosch Security Systems"},
    {iodmCodBox, "CodBox", "CodBox"},
    {iodmComm5, "Comm5", "Comm5 Tecnologia"},
    {iodmCommbox, "Commbox", "Commbox Tecnologia Ltda"},
    {iodmCommVerge, "CommVerge", "Commverge Tecnologia Ltda."},
    {iodmFiberSecurity, "Fiber Security", "Fiber Security Ltd"},
    {iodmFiberSensys, "Fiber SenSys", "Fiber SenSys"},
    {iodmFlexmedia, "Flexmedia", "Flemedia"},
    {iodmGeneric, "Generic", "Generic"},
    {iodmHelper, "Helper", "Helper Tecnologia"},
    {iodmIPExtreme, "IP Extreme", "IP Extreme"},
    {iodmISSO, "ISSO", "ISSO Telecom"},
    {iodmMoxa, "Moxa", "Moxa Inc."},
    {iodmMTW, "MTW", "MTW Inc"},
    {iodmNanoRadar, "Nano Radar", "Nanoradar-Leading Millimeter Wave Radar Sensor Provider for Security"},
    {iodmNSE, "NSE", "NSE Mobile Control"},
    {iodmOptex, "Optex", "Optex CO"},
    {iodmPenta, "Penta", "Penta Technologies"},
    {iodmPIDSPRO, "PIDSPRO", "PIDSPRO"},
    {iodmSouthwest, "Southwest", "Southwest Microwave"},
    {iodmSTElectronics, "ST Electronics", "ST Electronics (Satcom & Sensor Systems) Pte Ltd"},
    {iodmWarpTec, "WarpTec", "WarpTec"},
};

namespace {

// Null before CreateIODeviceModelsManager and after FreeIODeviceModelsManager.
std::unique_ptr<TIODeviceModelsManager> gIODeviceModels;

// Pairs the create and free functions as this unit's start-up and shut-down procedures when static
// objects are initialised.
const sentrova::base::TUnitProcs kUnitProcs(&CreateIODeviceModelsManager, &FreeIODeviceModelsManager);

// Every occurrence of what, found without regard to case, taken out of text.
std::string RemoveAllText(std::string_view text, std::string_view what) {
  // An empty needle is found at every position without advancing from, so the loop below would
  // never end.
  if (what.empty()) return std::string(text);
  const std::string lowerText = sentrova::base::LowerCase(text);
  const std::string lowerWhat = sentrova::base::LowerCase(what);
  // Case folding keeps lengths for the Latin letters names use; otherwise
  // fall back to an exact search.
  const bool folded = lowerText.size() == text.size() && lowerWhat.size() == what.size();
  // Match offsets from the folded copy cut the original text, which only lines up when both
  // lengths are unchanged.
  const std::string_view haystack = folded ? std::string_view(lowerText) : text;
  const std::string_view needle = folded ? std::string_view(lowerWhat) : what;
  std::string out;
  std::size_t from = 0;
  // With text "Axis Axis P8221" and what "axis", matches at 0 and 5 keep "", " " and " P8221",
  // giving "  P8221".
  for (std::size_t at = haystack.find(needle); at != std::string_view::npos; at = haystack.find(needle, from)) {
    out.append(text.substr(from, at - from));
    // Searching resumes after the whole match, so matches never overlap: removing "aa" from "aaa"
    // leaves "a".
    from = at + needle.size();
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace

std::string IODeviceManufacturerName(TIODeviceManufacturerType type) {
  const auto index = static_cast<std::size_t>(type);
  // Zero is iodmNone, which has no row; a cast value above 26 would read past the table.
  if (index == 0 || index > std::size(kIODeviceManufacturers)) return {};
  return std::string(kIODeviceManufacturers[index - 1].ShortName);
}

TIODeviceManufacturerType IODeviceManufacturerFromName(std::string_view name) {
  // A linear scan in table order.
  for (const TIODeviceManufacturerInfo& row : kIODeviceManufacturers)
    if (TextEquals(row.ShortName, name)) return row.Type;
  return iodmNone;
}

// ---------------------------------------------------------------------------
// Firmware entries and models

TIODeviceFirmwareInfo::TIODeviceFirmwareInfo(std::string version, const TIODeviceFirmwareInfo& copyOf)
    : TIODeviceFirmwareInfo(std::move(version)) {
  // The delegated constructor has already set Version; CopyFrom takes only driver and counts, so
  // the new entry keeps its own version.
  CopyFrom(copyOf);
}

void TIODeviceFirmwareInfo::CopyFrom(const TIODeviceFirmwareInfo& from) {
  IODriver = from.IODriver;
  IOInputCount = from.IOInputCount;
  IOOutputCount = from.IOOutputCount;
}

void TIODeviceFirmwareInfo::SetIODriver(TDeviceDriverClass ioDriver, std::int32_t ioInputCount,
                                        std::int32_t ioOutputCount) {
  // Without a debugger nothing is raised and a driver with zero inputs and outputs is stored as
  // given.
  if (ioDriver != nullptr && ioInputCount <= 0 && ioOutputCount <= 0 && DebuggerPresent())
    throw std::logic_error("I/O driver set but no input or output port was set");
  IODriver = ioDriver;
  IOInputCount = ioInputCount;
  IOOutputCount = ioOutputCount;
}

// Linear; with duplicate versions the earliest added wins.
TIODeviceFirmwareInfo* TIODeviceFirmwareInfoList::Locate(std::string_view version) const {
  for (const auto& entry : *this)
    if (TextEquals(entry->Version, version)) return entry.get();
  return nullptr;
}

TIODeviceFirmwareInfo* TIODeviceModel::AddFirmwareData(std::string_view version) {
  // The entry lives on the heap through its unique_ptr, so the returned pointer stays valid while
  // the list grows.
  const int index = Firmwares.Add(std::make_unique<TIODeviceFirmwareInfo>(std::string(version)));
  return Firmwares[index].get();
}

TIODeviceFirmwareInfo* TIODeviceModel::AddFirmwareData(std::string_view version, const TIODeviceFirmwareInfo& copyOf) {
  const int index = Firmwares.Add(std::make_unique<TIODeviceFirmwareInfo>(std::string(version), copyOf));
  return Firmwares[index].get();
}

std::string TIODeviceModel::GetFirmwareList() const {
  std::string out;
  // The last version also gets CR LF; a model without firmwares yields an empty text.
  for (const auto& entry : Firmwares) out += entry->Version + "\r\n";
  return out;
}

TIODeviceFirmwareInfo* TIODeviceModel::LocateFirmwareOrLatest(std::string_view firmware) const {
  if (TIODeviceFirmwareInfo* found = Firmwares.Locate(firmware)) return found;
  // An unknown or empty version falls back to the most recently appended entry.
  return Firmwares.Count() > 0 ? Firmwares[Firmwares.Count() - 1].get() : nullptr;
}

int TIODeviceModelList::Locate(std::string_view model) const {
  // Uses the same TextCompare as Compare, so the search agrees with the order SortModels leaves.
  return TSimpleObjectOwnerList::Locate(
      model, [](const TItem& item, std::string_view name) { return TextCompare(item->ModelName, name); }, 0);
}

int TIODeviceModelList::Compare(const TItem& left, const TItem& right) const {
  return TextCompare(left->ModelName, right->ModelName);
}

// ---------------------------------------------------------------------------
// The manager

TIODeviceModelsManager::~TIODeviceModelsManager() {
  // Joining first lets the load thread finish touching models_ and readiness_; destroying a
  // joinable std::thread would call std::terminate.
  JoinLoadThread();
  readiness_.Destroy();
}

void TIODeviceModelsManager::JoinLoadThread() {
  // Harmless to call again after a join or with no thread ever started.
  if (loadThread_.joinable()) loadThread_.join();
}

TIODeviceModel* TIODeviceModelsManager::AddModelData(TIODeviceManufacturerType manufacturer,
                                                     std::string_view modelName) {
  // Duplicates are not refused here; only CheckConsistency reports them.
  const int index = models_.Add(std::make_unique<TIODeviceModel>(manufacturer, std::string(modelName)));
  return models_[index].get();
}

void TIODeviceModelsManager::SortModels() { models_.Sort(); }

void TIODeviceModelsManager::CheckConsistency() const {
  if (!DebuggerPresent()) return;
  // Only neighbours are compared, so duplicates are caught only after SortModels.
  for (int i = 1; i < models_.Count(); ++i)
    if (TextEquals(models_[i - 1]->ModelName, models_[i]->ModelName))
      throw std::logic_error("Duplicated I/O device model: " + models_[i - 1]->ModelName);
  for (const auto& model : models_) {
    // A model of iodmAxis must start with "Axis "; "AxisP7" fails.
    const std::string prefix = model->ManufacturerName() + " ";
    if (model->ModelName.compare(0, prefix.size(), prefix) != 0)
      throw std::logic_error("I/O device model " + model->ModelName + " does not match the manufacturer name " +
                             model->ManufacturerName());
  }
  for (const auto& model : models_) {
    if (model->ModelName.find("  ") != std::string::npos)
      throw std::logic_error("I/O device model " + model->ModelName + " has double spaces on the name");
    if (sentrova::base::Trim(model->ModelName) != model->ModelName)
      throw std::logic_error("I/O device model " + model->ModelName +
                             " has an invalid space at the end or beginning of the name");
  }
}

std::string TIODeviceModelsManager::LoadError() const {
  // loadError_ is written by the load thread, so the copy is taken under the same lock.
  std::lock_guard guard(errorLock_);
  return loadError_;
}

void TIODeviceModelsManager::ThreadedLoad(std::function<void()> method) {
  // One load thread at a time; assigning over a joinable thread would terminate the process.
  JoinLoadThread();
  // Marks loading before the thread exists, so the thread's SetReady or SetFailed always comes
  // after it.
  readiness_.BeginLoad();
  loadThread_ = std::thread([this, method = std::move(method)] {
    try {
      method();
      readiness_.SetReady();
    } catch (const std::exception& e) {
      {
        // The message is stored before SetFailed, so a reader woken by the failure already finds
        // it in LoadError.
        std::lock_guard guard(errorLock_);
        loadError_ = e.what();
      }
      readiness_.SetFailed();
    } catch (...) {
      {
        std::lock_guard guard(errorLock_);
        loadError_ = "unknown exception";
      }
      readiness_.SetFailed();
    }
  });
}

std::string TIODeviceModelsManager::GetModelsList(TIODeviceManufacturerType manufacturer, bool shortNames) const {
  // Empty both when the load failed and when no load began within the grace.
  if (!CheckReady()) return {};
  // iodmNone yields an empty maker, so RemoveAllText leaves names whole.
  const std::string maker = IODeviceManufacturerName(manufacturer);
  std::string out;
  for (const auto& model : models_) {
    if (model->Manufacturer != manufacturer) continue;
    // For "Axis P8221" under Axis, removal gives " P8221" and Trim gives "P8221".
    out += shortNames ? sentrova::base::Trim(RemoveAllText(model->ModelName, maker)) : model->ModelName;
    out += "\r\n";
  }
  return out;
}

std::string TIODeviceModelsManager::GetModelsList(std::string_view manufacturer, bool shortNames) const {
  // An unknown name becomes iodmNone, so only models filed under iodmNone are listed.
  return GetModelsList(IODeviceManufacturerFromName(manufacturer), shortNames);
}

TIODeviceModel* TIODeviceModelsManager::LocateModel(std::string_view model) const {
  if (!CheckReady()) return nullptr;
  // Locate gives -1 when no name matches.
  const int index = models_.Locate(model);
  return index >= 0 ? models_[index].get() : nullptr;
}

TIODeviceFirmwareInfo* TIODeviceModelsManager::LocateFirmwareOrLatest(std::string_view model,
                                                                      std::string_view firmware) const {
  // LocateModel does the readiness wait, so nullptr means either a failed catalogue or an unknown
  // model.
  const TIODeviceModel* found = LocateModel(model);
  return found ? found->LocateFirmwareOrLatest(firmware) : nullptr;
}

TIODeviceModelsManager* IODeviceModels() { return gIODeviceModels.get(); }

// A previous instance is destroyed, joining its load thread first.
void CreateIODeviceModelsManager() { gIODeviceModels = std::make_unique<TIODeviceModelsManager>(); }

void FreeIODeviceModelsManager() { gIODeviceModels.reset(); }

}  // namespace sentrova::media
