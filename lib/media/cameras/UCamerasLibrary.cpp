/*
 * Keeps the two translated camera bookmark descriptions and gives the custom wire form of three
 * camera messages. The descriptions sit in one immutable record behind an atomic shared pointer.
 * Each change of language stores a whole new record, and readers copy their string out of
 * whichever record stands. Static objects queue the command registration and subscribe to the
 * language notifier when the library loads. The save and load methods turn any std::exception into
 * a false result.
 */
#include "lib/media/cameras/UCamerasLibrary.h"

#include <atomic>
#include <exception>

#include "lib/base/ULocalization.h"
#include "lib/base/UPayloadLimits.h"
#include "lib/base/UTraducao.h"

namespace sentrova::media {

using namespace sentrova::base;

namespace {

// The two default bookmark descriptions, replaced together by a new value on
// every change of language; readers take the value that stands.
struct TCameraTexts {
  std::string ProfileChangeBookmark;
  std::string SelfHealingBookmark;
};

// A function-local static is built on first use, so it exists before any static initializer
// touches it, whatever the order across files. The atomic shared pointer lets a reader load while
// another thread stores.
std::atomic<std::shared_ptr<const TCameraTexts>>& CameraTexts() {
  static std::atomic<std::shared_ptr<const TCameraTexts>> texts;
  return texts;
}

// If nothing has been stored yet, it translates once and loads again. Two first callers at the
// same moment may both translate; each store replaces the whole record.
std::shared_ptr<const TCameraTexts> CurrentCameraTexts() {
  std::shared_ptr<const TCameraTexts> texts = CameraTexts().load();
  if (texts) return texts;
  TranslateCameraTexts();
  return CameraTexts().load();
}

// The comma expression lets a namespace-scope initializer queue RegisterCameraCommands while the
// library loads.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterCameraCommands), true);

// The unit follows the active language from the moment the program loads.
struct TCamerasUnit {
  TCamerasUnit() {
    (void)CameraTexts();  // outlives the unit, which unsubscribes on the way out
    LanguageNotifier().Subscribe(&TranslateCameraTexts, true);
  }
  ~TCamerasUnit() { LanguageNotifier().Unsubscribe(&TranslateCameraTexts); }
};
const TCamerasUnit camerasUnit;

}  // namespace

void TranslateCameraTexts() {
  // Both texts go into one new record stored in one step, so a reader never gets one description
  // in the old language and the other in the new one.
  CameraTexts().store(std::make_shared<const TCameraTexts>(
      TCameraTexts{TranslateText("IDS_201001"), TranslateText("IDS_201000")}));
}

// It returns a copy; the loaded pointer keeps the record alive while the string is copied, even if
// a language change swaps it at that moment.
std::string ProfileChangeBookmarkDefaultDescription() { return CurrentCameraTexts()->ProfileChangeBookmark; }

std::string SelfHealingBookmarkDefaultDescription() { return CurrentCameraTexts()->SelfHealingBookmark; }

// ---------------------------------------------------------------------------
// Messages with their own parameters

bool TCommCommandCameraData::SaveParams(TCommParams& params) {
  try {
    // Data is serialized in this object's Mode before the registration result is written.
    params.CreateBytesParam("Data", Data.Serialize(Mode));
    return SaveRegistrationResult(params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandCameraData::LoadParams(TCommParams& params) {
  try {
    // The && short-circuits: when the registration result fails, "Data" is not read at all.
    return LoadRegistrationResult(params) && Data.Deserialize(params.ReadBytesParam("Data", true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetCameras::SaveParams(TCommParams& params) {
  try {
    // The list is compressed here, and LoadParams inflates it under a size cap.
    params.CreateBytesParam("Cameras", CompressBytes(Cameras->Serialize()));
    params.CreateStringParam("CustomAuditMsg", CustomAuditMsg);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetCameras::LoadParams(TCommParams& params) {
  try {
    TDecompressResult inflated =
        DecompressBytes(params.ReadBytesParam("Cameras", true), sentrova::base::kMaxCameraListSize);
    // The result is held so that "CustomAuditMsg" is still read when the list does not
    // deserialize.
    const bool result = Cameras->Deserialize(inflated.Data);  // empty unless it inflated
    CustomAuditMsg = params.ReadStringParam("CustomAuditMsg", true, "");
    return result;
  } catch (const std::exception&) {
    return false;
  }
}

namespace {

// The status totals in their order on the wire.
constexpr std::int32_t TCommCommandCamerasStatus::*kStatusTotals[] = {
    &TCommCommandCamerasStatus::TotalActivated,          &TCommCommandCamerasStatus::TotalDeactivated,
    &TCommCommandCamerasStatus::TotalWorking,            &TCommCommandCamerasStatus::TotalConfiguredToRecord,
    &TCommCommandCamerasStatus::TotalWrittingToDisk,     &TCommCommandCamerasStatus::TotalFPS,
    &TCommCommandCamerasStatus::TotalFPSRecording,       &TCommCommandCamerasStatus::HighestRecordingBuffer,
    &TCommCommandCamerasStatus::ReceivedBPS,             &TCommCommandCamerasStatus::RecordedBPS};
// Entry i names the member at kStatusTotals[i]. The static_assert checks only the counts, so the
// order must be kept by hand.
constexpr const char* kStatusTotalNames[] = {"TotalActivated",      "TotalDeactivated",       "TotalWorking",
                                             "TotalConfiguredToRecord", "TotalWrittingToDisk", "TotalFPS",
                                             "TotalFPSRecording",   "HighestRecordingBuffer", "ReceivedBPS",
                                             "RecordedBPS"};
static_assert(std::size(kStatusTotals) == std::size(kStatusTotalNames));

}  // namespace

bool TCommCommandCamerasStatus::SaveParams(TCommParams& params) {
  try {
    // Each pass writes one total under its name; for example, i = 5 writes TotalFPS as "TotalFPS".
    for (std::size_t i = 0; i < std::size(kStatusTotals); ++i)
      params.CreateIntegerParam(kStatusTotalNames[i], this->*kStatusTotals[i]);
    params.CreateBytesParam("DiskRateInfo", DiskRateInfo);
    params.CreateBytesParam("Cameras", Cameras->Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandCamerasStatus::LoadParams(TCommParams& params) {
  try {
    for (std::size_t i = 0; i < std::size(kStatusTotals); ++i)
      this->*kStatusTotals[i] = params.ReadIntegerParam(kStatusTotalNames[i]);
    DiskRateInfo = params.ReadBytesParam("DiskRateInfo", true);
    // Unlike TCommCommandSetCameras, this list travels uncompressed.
    return Cameras->Deserialize(params.ReadBytesParam("Cameras", true));
  } catch (const std::exception&) {
    return false;
  }
}

// This is called through the proc queued by kCommandsQueued. A new camera message needs its own
// line here.
void RegisterCameraCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandGetCameraData>());
  RegisterCommandClass(CommandClassOf<TCommCommandCameraData>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetCameras>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelCameras>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelCamerasResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetCamerasStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandCamerasStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetCameraSnapshot>());
  RegisterCommandClass(CommandClassOf<TCommCommandCameraSnapshot>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetCameraPrivacyModeState>());
  RegisterCommandClass(CommandClassOf<TCommCommandCameraPrivacyModeState>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetCameraPrivacyModeState>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetCameraPreset>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetCameraPresetResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandNotifyCameraPTZUsage>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetCameraPTZUsage>());
  RegisterCommandClass(CommandClassOf<TCommCommandCameraPTZUsage>());
  RegisterCommandClass(CommandClassOf<TCommCommandCameraPTZOutOfSchedule>());
}

}  // namespace sentrova::media
