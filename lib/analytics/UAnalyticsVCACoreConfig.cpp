/*
 * Implements the VCA Core configuration records. Each record's key table drives the shared
 * record_walker code that reads and writes it, and the explicit instantiations here give the rest
 * of the program those template bodies. Zone lookup and conversion reuse the vca_zones helpers
 * that the VCA engine also uses. MakeList rescales every zone to the first zone's frame. Default
 * object classes come from a fixed list per tracking engine, extended from "VCACore.ini", whose
 * folder setting is guarded by a mutex. GetZoneName follows observable inputs recursively until it
 * reaches a zone.
 */
#include "lib/analytics/UAnalyticsVCACoreConfig.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>

#include "lib/analytics/UAnalyticsRecordWalker.h"
#include "lib/analytics/UAnalyticsVCACoreImport.h"
#include "lib/base/UConfig.h"
#include "lib/base/ULibraryLoader.h"
#include "lib/base/UStringArrays.h"

namespace sentrova::analytics {

using namespace record_walker;
using sentrova::base::TextEquals;

// The keys of each record, in writing order.
static TKeys RecordKeysOf(const TAnalyticsConfigurationDataVCACore*) {
  static constexpr TRecordKey keys[] = {{"Zones", "ZNS"},       {"Counters", "CNT"},     {"Observables", "OBS"},
                                        {"Tamper", "TMP"},      {"Calibration", "CCL"},  {"ClassObjects", "CSO"},
                                        {"Advanced", "ADV"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACoreZone*) {
  // "Points" appears twice: the count-only entry writes "CO" right after the colour, and the
  // items-only entry writes the "PTX<i>"/"PTY<i>" pairs last, after "YHR".
  static constexpr TRecordKey keys[] = {
      {"ID", "ID"},        {"Name", "NAM"},      {"Color", "CLR"},     {"Points", "CO", kCountOnly},
      {"ZoneType", "ZTP"}, {"ZoneStyle", "ZSL"}, {"XWidthRef", "XWR"}, {"YHeightRef", "YHR"},
      {"Points", "CO", kItemsOnly}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACoreZones*) {
  static constexpr TRecordKey keys[] = {{"Zones", "CO", 0, "ZN"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACoreCounter*) {
  // "POS" is lenient, so a bad rectangle does not fail the counter. Each of the four lists is a
  // nested strict value whose items use the "SUB" prefix.
  static constexpr TRecordKey keys[] = {
      {"ID", "ID"},
      {"Description", "DES"},
      {"Color", "CLR"},
      {"Position", "POS", kLenient},
      {"XWidthRef", "RFW"},
      {"YHeightRef", "RFH"},
      {"SubCountersIncrement", "SCI", kNested | kStrict, "SUB"},
      {"SubCountersDecrement", "SCD", kNested | kStrict, "SUB"},
      {"SubCountersOccupancy", "SCO", kNested | kStrict, "SUB"},
      {"SubCountersReset", "SCR", kNested | kStrict, "SUB"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACoreCounters*) {
  static constexpr TRecordKey keys[] = {{"Counters", "CO", 0, "CT"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACoreCalibration*) {
  static constexpr TRecordKey keys[] = {{"Activate", "ACT"}, {"Data", "CLB"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACoreTracker*) {
  // "STT" is also a key in the scene change table below; the two tables belong to different
  // records, so they do not collide.
  static constexpr TRecordKey keys[] = {
      {"StationaryTime", "STT"},         {"StationaryHoldOnTime", "SHT"}, {"MinimumObjectSize", "MOS"},
      {"MaximumObjectSize", "MAX"},      {"RequireInitialMovement", "RIM"}, {"DetectionPoint", "DPT"},
      {"SensitivityThreshold", "STH"},   {"DeepLearningClassifier", "DLC"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACoreSceneChange*) {
  static constexpr TRecordKey keys[] = {
      {"DetectionType", "SDT"}, {"TimeThreshold", "STT"}, {"AreaThreshold", "SAT"}};
  return keys;
}
static TKeys RecordKeysOf(const TAnalyticsVCACoreAdvanced*) {
  static constexpr TRecordKey keys[] = {{"TrackingEngine", "TEG"}, {"Tracker", "TRK"}, {"Events", "EVT"},
                                        {"SceneChange", "SCH"},    {"CalibrationFiltering", "CBF"}};
  return keys;
}

// The explicit instantiations below pair with the header's extern declarations, so other units use
// these instead of instantiating the templates themselves.
SENTROVA_KEYED_RECORD_MEMBERS

template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreZone>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreZones>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreCounter>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreCounters>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreCalibration>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreTracker>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreSceneChange>;
template struct TAnalyticsKeyedRecord<TAnalyticsVCACoreAdvanced>;
template struct TAnalyticsKeyedRecord<TAnalyticsConfigurationDataVCACore>;

TAnalyticsZone* TAnalyticsVCACoreZone::SaveToAnalyticsZone(TAnalyticsZone* zone) const {
  return vca_zones::SaveToAnalyticsZone(*this, zone);
}

// The first match wins, so of two zones whose names differ only in case, the lower index is
// returned.
int TAnalyticsVCACoreZones::Locate(std::string_view name) const {
  return vca_zones::IndexWhere(Zones, [&](const auto& z) { return TextEquals(z.Name, name); });
}

int TAnalyticsVCACoreZones::Locate(std::int32_t id) const {
  return vca_zones::IndexWhere(Zones, [&](const auto& z) { return z.ID == id; });
}

namespace {

// value * size / reference in 64 bits, truncated toward zero; unscaled for a
// reference of 0.
int ScaleAxis(int value, std::int32_t size, std::int32_t reference) {
  // A zero reference would divide by zero, so the value passes through unchanged. The 64-bit
  // product keeps large frames from overflowing, and the division truncates: 5 * 3 / 2 gives 7.
  if (reference == 0) return value;
  return static_cast<int>(static_cast<std::int64_t>(value) * size / reference);
}

}  // namespace

// Example: the first zone has reference 352x288 and the second 704x576. A point (704, 576) of the
// second zone becomes (352, 288), and the first zone's own points keep their values.
void TAnalyticsVCACoreZones::MakeList(TAnalyticsZoneList& list) const {
  list.Clear();
  if (Zones.empty()) return;
  list.Width = Zones.front().XWidthRef;
  list.Height = Zones.front().YHeightRef;
  for (const auto& zone : Zones) {
    // The list takes ownership of each zone through the move in list.Add.
    auto common = std::make_unique<TAnalyticsZone>();
    zone.SaveToAnalyticsZone(common.get());
    for (auto& point : common->Area) {
      point.X = ScaleAxis(point.X, list.Width, zone.XWidthRef);
      point.Y = ScaleAxis(point.Y, list.Height, zone.YHeightRef);
    }
    list.Add(std::move(common));
  }
}

namespace {

// Function-local statics are created on first use, with thread-safe initialisation, so the lock
// exists before any caller touches the folder.
std::mutex& IniFolderLock() {
  static std::mutex lock;
  return lock;
}
std::string& IniFolderSetting() {
  static std::string folder;
  return folder;
}

}  // namespace

// The folder is copied while the lock is held. The module folder is looked up after the lock is
// released.
std::string VCACoreIniFolder() {
  {
    std::lock_guard guard(IniFolderLock());
    if (!IniFolderSetting().empty()) return IniFolderSetting();
  }
  return sentrova::base::GetModuleDir();
}

void SetVCACoreIniFolder(std::string folder) {
  std::lock_guard guard(IniFolderLock());
  IniFolderSetting() = std::move(folder);
}

void AddIniClassObjects(TAnalyticsVCAClassObjects& classes, std::string_view key) {
  sentrova::base::TConfig config(sentrova::base::ctIniFile);
  const std::string path = (std::filesystem::path(VCACoreIniFolder()) / "VCACore.ini").string();
  // If the file or the section cannot be opened, classes is returned unchanged.
  if (!config.Open(path, false) || !config.OpenSection("ObjectClasses", false)) return;
  sentrova::base::TStringArray items;
  sentrova::base::TStringArrayHelper::Split(items, config.ReadString(key, ""), ',');
  // Duplicate names are not filtered, so an ini item equal to a built-in name gives a second
  // entry.
  for (const std::string& item : items) {
    TAnalyticsVCAClassObject object;
    // Clear disables the object, so Enable must be set again afterwards.
    object.Clear();
    object.Enable = true;
    object.Name = item;
    classes.ClassObjects.push_back(object);
  }
}

TAnalyticsVCAClassObjects TAnalyticsConfigurationDataVCACore::GetDefaultClassObjects() const {
  using enum TAnalyticsVCACoreTrackingEngine;
  auto listed = [](std::initializer_list<const char*> names, std::string_view key) {
    // A fresh TAnalyticsVCAClassObjects starts with the three built-in classes, so the list is
    // emptied first to keep only the engine's names.
    TAnalyticsVCAClassObjects classes;
    classes.ClassObjects.clear();
    for (const char* name : names) {
      TAnalyticsVCAClassObject object;
      object.Clear();
      object.Enable = true;
      object.Name = name;
      classes.ClassObjects.push_back(object);
    }
    AddIniClassObjects(classes, key);
    return classes;
  };
  switch (Advanced.TrackingEngine) {
    case teObjectTracker:
      // Without the classifier the stored ClassObjects are returned as they are, and the ini file
      // is not read.
      if (!Advanced.Tracker.DeepLearningClassifier) return ClassObjects;
      return listed({"Person", "Vehicle"}, "DLClassifier");
    case teDeepLearningPeopleTracker: return listed({"Person"}, "DLPeopleTracker");
    case teDeepLearningObjectTracker:
      return listed({"Bag", "Bicycle", "Boat", "Bus", "Car", "Forklift", "Motorcycle", "Person", "Truck", "Van"},
                    "DLObjectTracker");
    case teDeepLearningSkeletonTracker: return listed({"Person"}, "DLSkeletonTracker");
    case teHandObjectTracker: return listed({"Hand", "Object"}, "HandObjectTracker");
  }
  // An engine number outside the enum reaches this line and gets a default-constructed record,
  // which holds the three built-in classes.
  return TAnalyticsVCAClassObjects{};
}

namespace {

// The zone name behind an observable; visited holds the observables already
// followed, so that a cycle ends with an empty name.
std::string ZoneNameOf(const TAnalyticsConfigurationDataVCACore& data, TAnalyticsEventType eventType,
                       std::string_view eventName, std::set<std::size_t>& visited) {
  // Observables whose general data fail to read, or whose name differs, are skipped. If a matching
  // zone observable's input names no zone, the scan goes on to later observables.
  const auto& nodes = data.Observables.Observables;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    TVCACoreObservableData general;
    if (!nodes[i].ReadGeneralData(general) || !TextEquals(general.Name, eventName)) continue;
    const auto type = nodes[i].ObservableType;
    const auto kind = ObservableInputKind(type);
    if (kind == oikZone && ObservableEventType(type) == eventType) {
      const int zone = data.Zones.Locate(general.Input);
      if (zone >= 0) return data.Zones.Zones[static_cast<std::size_t>(zone)].Name;
    } else if (kind == oikObservable && !IsLogicalObservable(type)) {
      const int input = data.Observables.IndexOf(general.Input);
      if (input >= 0) {
        // Example cycle A→B→A: starting from A records B, the step from B records A, and the next
        // step from A finds B already recorded, so the result is empty.
        if (!visited.insert(static_cast<std::size_t>(input)).second) return {};
        const auto& source = nodes[static_cast<std::size_t>(input)];
        return ZoneNameOf(data, ObservableEventType(source.ObservableType), source.GetName(), visited);
      }
    }
  }
  return {};
}

}  // namespace

std::string TAnalyticsConfigurationDataVCACore::GetZoneName(TAnalyticsEventType eventType,
                                                             std::string_view eventName) const {
  // A fresh set per call means that earlier lookups never cut a later walk short.
  std::set<std::size_t> visited;
  return ZoneNameOf(*this, eventType, eventName, visited);
}

void TAnalyticsConfigurationDataVCACore::ImportFromVCA(const TAnalyticsConfigurationDataVCA& vca) {
  // The importer works on this record, and the whole conversion is done there.
  TAnalyticsConfigurationDataVCACoreDataImporter importer(this);
  importer.ImportFromVCA(vca);
}

}  // namespace sentrova::analytics
