#pragma once
// The media device catalogue: for every camera, video server, DVR or NVR model
// the library supports, its firmware versions (the last one added counts as
// the latest) and, per firmware, the driver classes that serve it (the video
// input driver of each compression, audio, I/O, events, settings, edge
// recording, analytics, plate recognition and PTZ), with the resolutions and
// stream counts the firmware offers. A fixed table of manufacturers names each
// model's maker.
//
// The catalogue holds only what a loader adds, usually on the catalogue's own
// thread (ThreadedLoad): AddModelData for each model, AddFirmwareData on the
// model for each firmware entry and the drivers, resolutions and streams of
// each, then SortModels, CheckConsistency and SetReady, which indexes the
// models by name. The loader alone writes before SetReady; afterwards every
// thread only reads.
//
// Lookups of the manager wait while a load runs and answer once it settled:
// from the catalogue when ready, nothing (nullptr, false, an empty text) when
// the load failed (an exception, a loader that ended without SetReady, two
// names equal at SetReady). A lookup that comes before any load has begun
// waits for one only until the manager's load-start grace (counted from its
// creation) has passed, so a process without a loader never hangs its readers.
//
// The process's catalogue (MediaDeviceModels) exists from the unit's start-up
// procedure to its shut-down procedure.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "lib/base/UObjectDictionary.h"
#include "lib/base/UReadiness.h"
#include "lib/base/USimpleObjectList.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UDeviceDriver.h"

namespace sentrova::media {

struct TMediaProfileVideoClassInfo;
using TMediaProfileVideoClass = const TMediaProfileVideoClassInfo*;

// ---------------------------------------------------------------------------
// Device kinds and manufacturers

// The kind of device a model is (8 bits); dtAny stands for any kind in a filter.
enum class TMediaDeviceType : std::uint8_t {
  dtMediaDevice = 0,
  dtIPCamera = 1,
  dtVideoServer = 2,
  dtDVR = 3,
  dtNVR = 4,
  dtAny = 255,
};

// "MEDIA_DEVICE", "IP_CAMERA", "VIDEO_SERVER", "DVR", "NVR"; empty for any other value.
std::string MediaDeviceTypeToText(TMediaDeviceType value);
// The kind whose text code equals text without regard to case; dtAny for none
// (an empty text included).
TMediaDeviceType TextToMediaDeviceType(std::string_view text);

struct TMediaManufacturer {
  std::uint16_t Code;
  std::string_view Name;
  std::string_view Company;  // carried as data
};

inline constexpr std::size_t kMediaManufacturerCount = 368;
// Every manufacturer, codes 1 to 368 each once (stored in code order).
extern const std::array<TMediaManufacturer, kMediaManufacturerCount> kMediaManufacturers;

// The Name of the manufacturer with that code; empty when none has it.
std::string GetMediaManufacturerName(std::uint16_t code);

// ---------------------------------------------------------------------------
// Drivers, resolutions and streams of a firmware

// The video input driver of one compression, with the video profile class its
// class declares (fixed when the link is added).
struct TDriverLink {
  TVideoCompressionType Compression = TVideoCompressionType::vcNone;
  TDeviceDriverClass Driver = nullptr;
  TMediaProfileVideoClass DriverVideoProfileCache = nullptr;
};
using PDriverLink = const TDriverLink*;

// At most one link per compression, in order of first addition. Pointers to
// links stay valid until the list changes.
class TMediaDriversList {
 public:
  // Looks the driver class's video profile class up first: a class that is no
  // video input driver, or declares no usable profile class, raises (see
  // GetVideoProfileClass) and the list is left as it was. Then the link of that
  // compression gets the driver, or a new link is appended.
  void Add(TVideoCompressionType compression, TDeviceDriverClass driver);
  void CopyFrom(const TMediaDriversList& from);
  // The link of that compression; nullptr when none.
  PDriverLink Locate(TVideoCompressionType compression) const;
  TDeviceDriverClass LocateDriver(TVideoCompressionType compression) const;
  TMediaProfileVideoClass LocateCachedDriverVideoProfileClass(TVideoCompressionType compression) const;
  void Clear() { links_.clear(); }
  int Count() const { return static_cast<int>(links_.size()); }
  // nullptr outside 0 .. Count - 1.
  PDriverLink GetItem(int index) const;
  // As many links, and the same driver class for each compression.
  bool CompareWith(const TMediaDriversList& list) const;
  // The ports (parameters) every linked driver class declares, in link order; a
  // port type (parameter name) already present, compared without regard to
  // case, is left out.
  TDeviceDriverExtraConnectionPortArray GetExtraConnectionPorts() const;
  TDeviceDriverExtraParametersArray GetExtraParameters() const;

 private:
  std::vector<TDriverLink> links_;
};

struct TVideoResolution {
  TVideoCompressionTypes VideoCompressions;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::string Data;  // what the firmware's driver attaches to the resolution
};
using PVideoResolution = const TVideoResolution*;

// Kept in ascending order of area (Width x Height). Resolutions are named by
// the text "<width>x<height>" (the x in either case).
class TVideoResolutionsList {
 public:
  // Goes in before an entry of equal area that the binary search meets.
  void Add(TVideoCompressionTypes videoCompressions, std::int32_t width, std::int32_t height, std::string_view data);
  void CopyFrom(const TVideoResolutionsList& from);
  // The first entry of that size; nullptr when none has it or the text does
  // not read as a resolution.
  PVideoResolution Locate(std::string_view resolution) const;
  // As many entries, each found in list by its text with the same
  // compressions, size and (exactly) the same Data.
  bool CompareWith(const TVideoResolutionsList& list) const;
  // "<w>x<h>" and CR LF for every entry that holds the compression, in order.
  std::string GetResolutionsList(TVideoCompressionType videoCompression) const;
  // The Data of Locate(resolution); else the first entry's; empty for an empty list.
  std::string GetResolutionData(std::string_view resolution) const;
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  int FindInsertIndex(std::int32_t width, std::int32_t height) const;
  static std::string FormatResolution(std::int32_t width, std::int32_t height);
  static bool ParseResolution(std::string_view text, std::int32_t& width, std::int32_t& height);

  std::vector<TVideoResolution> entries_;
};

struct TVideoStreamInfo {
  TVideoCompressionTypes VideoCompressions;
  std::int32_t Streams = 0;  // how many streams the firmware delivers for those
};
using PVideoStreamInfo = const TVideoStreamInfo*;

// In order of addition.
class TVideoStreamsList {
 public:
  void Add(TVideoCompressionTypes videoCompressions, std::int32_t streams);
  void CopyFrom(const TVideoStreamsList& from) { entries_ = from.entries_; }
  // The first entry whose set holds the compression; nullptr when none.
  PVideoStreamInfo Locate(TVideoCompressionType videoCompression) const;
  void Clear() { entries_.clear(); }
  int Count() const { return static_cast<int>(entries_.size()); }
  // Streams of Locate(videoCompression); -1 when none.
  std::int32_t GetSupportedStreams(TVideoCompressionType videoCompression) const;

 private:
  std::vector<TVideoStreamInfo> entries_;
};

// ---------------------------------------------------------------------------
// Firmware entries and models

// The kind codes of extra parameters per driver (TDeviceDriverExtraParameterDriver::DriverType).
enum class TMediaDeviceDriverKind : std::uint8_t {
  mdkMediaDrivers = 1,
  mdkAudioInput = 2,
  mdkAudioOutput = 3,
  mdkIO = 4,
  mdkEvents = 5,
  mdkSettings = 6,
  mdkEdgeRecording = 7,
  mdkAnalytics = 8,
  mdkLPR = 9,
};

// How a firmware delivers audio input: its own audio input driver, the generic
// one a video driver names, or none.
enum class TAudioInputType : std::uint8_t { aitNone = 0, aitOwnDriver = 1, aitGeneric = 2 };

// What a firmware entry holds besides its version: the driver classes that
// serve it (nullptr where it has none), its resolutions and streams.
struct TFirmwareDrivers {
  TMediaDriversList MediaDrivers;  // the video input driver of each compression
  TDeviceDriverClass AudioInputDriver = nullptr;
  TDeviceDriverClass AudioOutputDriver = nullptr;
  TDeviceDriverClass IODriver = nullptr;
  std::int32_t IOInputCount = 0;
  std::int32_t IOOutputCount = 0;
  TDeviceDriverClass EventsDriver = nullptr;
  TDeviceDriverClass SettingsDriver = nullptr;
  TDeviceDriverClass EdgeRecordingDriver = nullptr;
  TDeviceDriverClass AnalyticsDriver = nullptr;
  std::uint8_t Reserved1 = 3;  // kept for loaders and copied, read by nothing here
  TDeviceDriverClass LPRDriver = nullptr;
  TVideoResolutionsList Resolutions;
  TVideoStreamsList Streams;
  std::uint8_t Reserved2 = 0;
  TDeviceDriverClass PTZDriver = nullptr;
  std::uint8_t Reserved3 = 0;
};

class TFirmwareInfo : public TFirmwareDrivers {
 public:
  explicit TFirmwareInfo(std::string version) : Version(std::move(version)) {}
  TFirmwareInfo(std::string version, const TFirmwareInfo& copyOf);
  TFirmwareInfo(const TFirmwareInfo&) = delete;
  TFirmwareInfo& operator=(const TFirmwareInfo&) = delete;

  // Every field but Version; the lists entry by entry.
  void CopyFrom(const TFirmwareInfo& firmware);
  // Stores the three. Under a debugger, a driver class with neither an input
  // nor an output raises "I/O driver set but no input or output port was set"
  // and stores nothing.
  void SetIODriver(TDeviceDriverClass ioDriver, std::int32_t ioInputCount, std::int32_t ioOutputCount);
  // Stores the two. Under a debugger, the very drivers already set raise
  // "Why are you setting the same audio drivers as previous firmware? ..." and
  // store nothing.
  void SetAudioDrivers(TDeviceDriverClass audioInputDriver, TDeviceDriverClass audioOutputDriver);

  // The compressions of the MediaDrivers links.
  TVideoCompressionTypes GetCompressions() const;
  bool IsValidCompression(TVideoCompressionType compression) const;
  // The audio driver class the video input driver of that compression serves
  // generically; nullptr when it names none or there is no such driver.
  TDeviceDriverClass GetGenericAudioInputDriver(TVideoCompressionType compression) const;
  bool HasGenericAudioInputDriver(TVideoCompressionType compression) const;
  // Some link's driver names one.
  bool HasGenericAudioInputDriver() const;
  TAudioInputType GetAudioInputType() const;
  bool HasAudioOutputDriver() const { return AudioOutputDriver != nullptr; }
  bool HasEventsDriver() const { return EventsDriver != nullptr; }
  bool HasSettingsDriver() const { return SettingsDriver != nullptr; }
  bool HasEdgeRecordingDriver() const { return EdgeRecordingDriver != nullptr; }
  bool HasAnalyticsDriver() const { return AnalyticsDriver != nullptr; }
  bool HasLPRDriver() const { return LPRDriver != nullptr; }
  // The events driver class supports that event type (an event type code);
  // false without an events driver.
  bool EventSupport(std::int16_t eventType) const;

  // The ports every driver of the firmware declares: the video input drivers,
  // the own audio input driver, audio output, I/O (when it has ports), events,
  // settings, edge recording, analytics and plate recognition, a port type
  // already present left out. The PTZ driver adds none.
  TDeviceDriverExtraConnectionPortArray GetExtraConnectionPorts() const;
  // The parameters of the same drivers under the same conditions, one item per
  // driver kind (TMediaDeviceDriverKind) that has any.
  TDeviceDriverExtraParameterDriverArray GetExtraParameters() const;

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

  // Appends a new firmware entry (with copyOf's drivers, resolutions and
  // streams) and returns it.
  TFirmwareInfo* AddFirmwareData(std::string_view version);
  TFirmwareInfo* AddFirmwareData(std::string_view version, const TFirmwareInfo& copyOf);
  // Every Version followed by CR LF, in list order / from the last to the first.
  std::string GetFirmwaresList() const;
  std::string GetFirmwaresListDescending() const;
  // The first entry whose Version equals firmware without regard to case, else
  // the latest (last) entry; nullptr for a model without firmware.
  TFirmwareInfo* LocateFirmwareOrLatest(std::string_view firmware) const;
  int FirmwareCount() const { return static_cast<int>(firmwares_.size()); }
  // nullptr outside 0 .. FirmwareCount - 1.
  TFirmwareInfo* GetFirmware(int index) const;
  bool IsMultiChannelDevice() const { return VideoInputs > 1; }
  std::string ManufacturerName() const { return GetMediaManufacturerName(Manufacturer); }

  const TMediaDeviceType DeviceType;
  const std::uint16_t Manufacturer;  // code of the manufacturers table
  const std::string Name;            // the catalogue key: the manufacturer's name, a blank, the model
  const std::string UPnPModelName;   // the name under which the device reports itself
  std::int32_t VideoInputs = 0;      // video input ports; more than 1 for a multi-channel device

 private:
  std::vector<std::unique_ptr<TFirmwareInfo>> firmwares_;
};

// Owns the catalogue's models; sorted by Name with TextCompare.
class TMediaDeviceModelList : public sentrova::base::TSimpleObjectOwnerList<TMediaDeviceModel> {
 public:
  // Binary search of the sorted list: the index of the model named model
  // (TextCompare), -1 when none.
  int Locate(std::string_view model) const;

 protected:
  int Compare(const TItem& left, const TItem& right) const override;
};

// Model name to model, not owning; names compare with A to Z folded.
class TMediaDeviceModelDic : public sentrova::base::TStringIndexedObjectDictionary<TMediaDeviceModel> {
 public:
  TMediaDeviceModelDic() : TStringIndexedObjectDictionary(false) {}
};

class TMediaDeviceModelFilter {
 public:
  // deviceType dtAny passes every kind; channelFilter 1 keeps single-channel
  // models, 2 multi-channel ones, anything else every model.
  static bool ValidateFilters(const TMediaDeviceModel& model, TMediaDeviceType deviceType,
                              std::uint8_t channelFilter);
};

// ---------------------------------------------------------------------------
// The catalogue

class TMediaDeviceModelsManager {
 public:
  static constexpr std::chrono::milliseconds kDefaultLoadStartGrace = sentrova::base::kDefaultLoadStartGrace;

  // Empty, no load begun.
  explicit TMediaDeviceModelsManager(std::chrono::milliseconds loadStartGrace = kDefaultLoadStartGrace);
  // Waits for the load thread; a reader still waiting then gets nothing.
  ~TMediaDeviceModelsManager();
  TMediaDeviceModelsManager(const TMediaDeviceModelsManager&) = delete;
  TMediaDeviceModelsManager& operator=(const TMediaDeviceModelsManager&) = delete;

  // Building, by the loader before SetReady. Creates a model with these
  // fields, appends it and returns it (the caller then sets VideoInputs and
  // adds firmware).
  TMediaDeviceModel* AddModelData(TMediaDeviceType deviceType, std::uint16_t manufacturer, std::string_view name,
                                  std::string_view upnpModelName);
  void SortModels() { models_.Sort(); }
  // Under a debugger only (see UDebugger.h): raises an exception naming the
  // first fault of the sorted models (a duplicated name, a name that does not
  // begin with its manufacturer's name and a blank, double or outer blanks, no
  // video input, a driver class not of its kind). Otherwise nothing.
  void CheckConsistency() const;
  // Indexes every model by its name and makes the catalogue ready. Raises the
  // dictionary's duplicate-key error for two names equal with A to Z folded;
  // the catalogue has then failed.
  void SetReady();
  // Runs method on a new thread of the catalogue, after waiting for the one
  // before. method adds the models and ends with SetReady; one that raises or
  // returns without it fails the catalogue (its message kept in LoadError).
  // Once the catalogue is ready or failed, a new load would change what readers
  // read: after waiting for the thread before, that raises std::logic_error.
  void ThreadedLoad(std::function<void()> method);

  // Waits while a load runs (and, before any load has begun, until the
  // load-start grace has passed); true once ready. On the load thread itself it
  // does not wait.
  bool CheckReady() const;
  sentrova::base::TReadinessState State() const { return readiness_.State(); }
  bool Ready() const { return State() == sentrova::base::TReadinessState::rsReady; }
  // The message of the exception that failed the last load; empty when none did.
  std::string LoadError() const;

  // Lookups (each first CheckReady; nothing once failed).
  // One line (followed by CR LF) per model of that manufacturer passing the
  // filters, in catalogue order: its Name, or with removeManufacturer the Name
  // without the manufacturer's name, trimmed.
  std::string GetModelsList(std::uint16_t manufacturer, TMediaDeviceType deviceType, std::uint8_t channelFilter,
                            bool removeManufacturer) const;
  TMediaDeviceModel* LocateModel(std::string_view model) const;
  // The model a device announced over UPnP (all texts without regard to case),
  // comparing the device's model name and number with each model's UPnP name
  // and its name without the manufacturer's: first for equal texts (an empty
  // device text only when both are empty), then for texts containing one
  // another. Among the candidates the first of the device's manufacturer, else
  // the first; nullptr when none.
  TMediaDeviceModel* LocateUPnPModel(std::string_view deviceManufacturer, std::string_view deviceModelNumber,
                                     std::string_view deviceModelName) const;
  TFirmwareInfo* LocateFirmwareOrLatest(std::string_view model, std::string_view firmware) const;

  // For the loader and for readers after CheckReady.
  const TMediaDeviceModelList& Models() const { return models_; }

 private:
  class TLoadThread;

  void JoinLoadThread();
  void Fail(std::string message);

  TMediaDeviceModelList models_;
  TMediaDeviceModelDic modelIndex_;
  sentrova::base::TReadiness readiness_;
  std::unique_ptr<TLoadThread> loadThread_;
  std::atomic<std::thread::id> loaderThreadId_{};
  mutable std::mutex loadLock_;  // loadError_
  std::string loadError_;
};

// The process's catalogue; nullptr outside the unit's start-up and shut-down.
TMediaDeviceModelsManager* MediaDeviceModels();
// The unit's start-up procedure (creates an empty catalogue) and shut-down
// procedure (frees it); hosts run them through the procedure registry.
void InitializeMediaDeviceModels();
void FinalizeMediaDeviceModels();

// Sets both results to nullptr, then finds the model in the process's catalogue
// and in it the named firmware or the latest. False, aModel set, for a model
// without firmware; false with both nullptr for an unknown model, a failed
// catalogue or none at all.
bool LocateMediaDeviceModelFirmware(std::string_view model, std::string_view firmware, TMediaDeviceModel*& aModel,
                                    TFirmwareInfo*& aFirmware);

}  // namespace sentrova::media
