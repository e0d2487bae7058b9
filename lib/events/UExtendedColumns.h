#pragma once
// Registration results and extended columns: the extra, typed and captioned
// values that a list of objects shows beside each object's name, and the compact
// list of object descriptions (identifier, name, description, columns) with the
// message that carries it. The result codes and their message base are
// TRegistrationError and TCommCommandRegistrationResult (lib/base).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <boost/describe/enum.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/ULongEnums.h"
#include "lib/base/URegistrationResult.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::events {

using sentrova::base::TCommCommandRegistrationResult;
using sentrova::base::TRegistrationError;

// The column an extended value belongs to (one byte; identifiers as spelled,
// since the serialized forms carry them).
SENTROVA_LONG_ENUM(TRegistrationExtendedColumnType, std::uint8_t,
    (rcNone)(rcQUID)(rcName)(rcDescription)(rcModel)(rcFirmware)(rcChannel)(rcAddress)(rcPort)(rcHTTPPort)
    (rcTimeout)(rcGroup)(rcTransport)(rcVisualizationTimeout)(rcID)(rcUsername)(rcShortcut)(rcLatitude)
    (rcLongitude)(rcRecordingPath)(rcExtraPlaybackPaths)(rcActivated)(rcRecordingMediaPofile)
    (rcLiveViewMediaProfile)(rcMobileMediaProfile)(rcRecordingType)(rcRecordingDays)(rcRecordingPreBuffer)
    (rcRecordingPostBuffer)(rcRecordingSnapshotBuffer)(rcRecordingSelfHealing)(rcRecordingMetadataActive)
    (rcRecordingMetadataMetadataType)(rcRecordingMetadataSourceObject)(rcArchivingActive)(rcArchivingPath)
    (rcArchivingDays)(rcArchivingSyncDays)(rcEvent)(rcEventType)(rcEventName)(rcEventDescription)
    (rcEventCommunicationFailure)(rcEventCommunicationRestored)(rcEventRecordingError)
    (rcEventRecordingRestored)(rcEventMotionDetection)(rcEventAudioHigh)(rcEventAudioLow)(rcEventActions)
    (rcEventSuppressionTime)(rcPrivacyMask)(rcMotionDetectionType)(rcMotionUseIFrameOnly)
    (rcMotionCustomMediaProfile)(rcMotionAutoDisableOnPTZ)(rcMotionDetectionEndInterval)
    (rcMotionDetectionSensitivity)(rcRelay)(rcAlarmInputCount)(rcAlarmOutputCount)(rcContactName)(rcPhone)
    (rcCompanyName)(rcEmail)(rcStartDate)(rcSchedule)(rcType)(rcUserBlockOnInvalidAuthentication)
    (rcUserBlocked)(rcUserCanChangePassword)(rcUserForceChangePassword)(rcExpiration)
    (rcUserAuthenticationMethod)(rcUserOTPAuthentication)(rcUserInactivityLogout)(rcUserForceLanguage)
    (rcUserPolicyPTZPriority)(rcUserPolicyLimitSimultaneosCameraView)(rcUserPolicyRestrictMediaPlayback)
    (rcUserPolicyForceEncryptedExporting)(rcUserPolicyUserAccessLimit)(rcUserPolicyIgnoreGroupPolicy)
    (rcUserDaysSinceLastLogin)(rcCamera)(rcProcessing)(rcMediaProfile)(rcProcessNetwork)(rcUseSSL)(rcEngine)
    (rcActivationType)(rcOwner)(rcRemarks)(rcSensorType)(rcImageResize)(rcImageCrop)(rcRegionOfInterest)
    (rcCharMask)(rcCharMaskDiscard)(rcCharMin)(rcCharMax)(rcTriggerUnrecognizedPlates)
    (rcRetriggerSamePlateInterval)(rcRetriggerSimilarPlateInterval)(rcSimilarityRatio)(rcGroupClosingTime)
    (rcMaxGroupLifeTime)(rcPlatePositionMarginVertical)(rcPlatePositionMarginHorizontal)
    (rcLastRecognizedPlate)(rcURL)(rcRadius)(rcStatus)(rcFPS)(rcVideoCodec)(rcResolution)(rcWorking)
    (rcActiveTime)(rcInactiveTime)(rcLostFrames)(rcProcessedFrames)(rcProcessedFramesByEngine)(rcErrorFrames)
    (rcBufferSize)(rcCPUTime)(rcServer)(rcServerType)(rcServerAddress)(rcServerVersion)(rcServerPort)
    (rcServerPortSSL)(rcAPIServerPort)(rcAPIServerPortSSL)(rcWebServerPort)(rcWebServerPortSSL)
    (rcRTSPServerPort)(rcRTSPServerPortSSL)(rcUDPPortPool)(rcTCPPortPool)(rcProcessingServerAddress)
    (rcProcessingServerLostFrames)(rcProcessingServerLostFramesServer)(rcProcessingServerIgnoredFrames)
    (rcProcessingServerProcessedFrames)(rcProcessingServerErrorFrames)(rcRecording)(rcRecordedVideoFrames)
    (rcRecordedAudioFrames)(rcRecordedBytes)(rcConfiguredToRecord)(rcWrittingToDisk)(rcDeviceEventStatus)
    (rcSelfHealingEngineStatus)(rcSelfHealingMergerStatus)(rcRecordingDaysEstimated)(rcRecordingLimit)
    (rcUsedDiskSpace)(rcRecordingBuffer)(rcBitrate)(rcRecordingBitrate)(rcMemo)(rcAlwaysShowMemo)
    (rcOperationalMapIcon)(rcMetadataOffset)(rcTimestamp)(rcObject)(rcObjectName)(rcObjectDescription)
    (rcObjectType)(rcPushNotificationDeviceID)(rcAPIKey)(rcSessions)(rcSessionsInUse)(rcReload)(rcReloadType)
    (rcHoldoffTime)(rcObjectSync)(rcLinkedObject)(rcCPUAffinity)(rcColor)(rcRecordingFailover))

// The column header: "QUID" for rcQUID, empty for rcNone and for a value outside
// the enumeration, otherwise the translated caption.
std::string RegistrationExtendedColumnCaption(TRegistrationExtendedColumnType columnType);

enum class TRegistrationExtendedColumnValueType : std::uint8_t { evString, evInteger, evFloat };
BOOST_DESCRIBE_ENUM(TRegistrationExtendedColumnValueType, evString, evInteger, evFloat)

// The display text is always set; the number only for numeric columns. The
// caller sets the two independently.
struct TRegistrationExtendedColumnValue {
  TRegistrationExtendedColumnValueType ValueType = TRegistrationExtendedColumnValueType::evString;
  std::string Str;
  std::int64_t Int64 = 0;
  double Float = 0;

  void Clear() { *this = TRegistrationExtendedColumnValue{}; }
  void SetStr(std::string value);
  void SetInt64(std::string str, std::int64_t numeric);
  void SetFloat(std::string str, double numeric);
};
BOOST_DESCRIBE_STRUCT(TRegistrationExtendedColumnValue, (), (ValueType, Str, Int64, Float))

struct TRegistrationExtendedColumn {
  TRegistrationExtendedColumnType ColumnType = TRegistrationExtendedColumnType::rcNone;
  TRegistrationExtendedColumnValue Value;
  bool AutoShow = false;     // shown by default
  bool CanBeHidden = false;  // the viewer may hide it
  std::int32_t Width = 0;    // preferred width
};
BOOST_DESCRIBE_STRUCT(TRegistrationExtendedColumn, (), (ColumnType, Value, AutoShow, CanBeHidden, Width))

// The extended columns of one object, in insertion order.
class TRegistrationExtendedColumns : public sentrova::base::TSerializableSimpleDataList<TRegistrationExtendedColumn> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  using TSerializableSimpleDataList::Add;

  void Add(TRegistrationExtendedColumnType columnType, std::string value, bool autoShow, bool canBeHidden,
           std::int32_t width);
  void AddInteger(TRegistrationExtendedColumnType columnType, std::string value, std::int64_t numeric,
                  bool autoShow, bool canBeHidden, std::int32_t width);
  // The display text is the number in decimal.
  void AddInteger(TRegistrationExtendedColumnType columnType, std::int64_t numeric, bool autoShow,
                  bool canBeHidden, std::int32_t width);
  void AddFloat(TRegistrationExtendedColumnType columnType, std::string value, double numeric, bool autoShow,
                bool canBeHidden, std::int32_t width);
  // The display text is the number in the running locale's general format.
  void AddFloat(TRegistrationExtendedColumnType columnType, double numeric, bool autoShow, bool canBeHidden,
                std::int32_t width);

  // The first column of that type; -1 when none.
  int IndexOf(TRegistrationExtendedColumnType columnType) const;
  // The first column whose caption in the current language equals columnName
  // without regard to case; -1 when none.
  int IndexOf(std::string_view columnName) const;
  bool HasColumn(TRegistrationExtendedColumnType columnType) const { return IndexOf(columnType) >= 0; }
  bool HasColumn(std::string_view columnName) const { return IndexOf(columnName) >= 0; }

 private:
  void AddColumn(TRegistrationExtendedColumnType columnType, TRegistrationExtendedColumnValue value, bool autoShow,
                 bool canBeHidden, std::int32_t width);
};

// The display text to use for a column, from its type and its default text.
using TRegistrationExtededColumnsGetCustomValueMethod =
    std::function<std::string(TRegistrationExtendedColumnType columnType, const std::string& defaultText)>;
// The default: the default text unchanged.
std::string DefaultExtendedColumnCustomValue(TRegistrationExtendedColumnType columnType,
                                             const std::string& defaultText);

struct TSerializableObjectDescriptionListRecord {
  TQUID QUID;
  std::string Name;
  std::string Description;
  TBytes ExtendedColumns;  // a TRegistrationExtendedColumns in binary form; empty for none

  static TSerializableObjectDescriptionListRecord Create(const TQUID& quid, std::string name,
                                                         std::string description, TBytes extendedColumns) {
    return {quid, std::move(name), std::move(description), std::move(extendedColumns)};
  }
  TSerializableObjectDescriptionListRecord& SetData(const TQUID& quid, std::string name, std::string description,
                                                    TBytes extendedColumns) {
    *this = Create(quid, std::move(name), std::move(description), std::move(extendedColumns));
    return *this;
  }
};
BOOST_DESCRIBE_STRUCT(TSerializableObjectDescriptionListRecord, (), (QUID, Name, Description, ExtendedColumns))

class TSerializableObjectDescriptionList
    : public sentrova::base::TSerializableSimpleDataList<TSerializableObjectDescriptionListRecord> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  using TSerializableSimpleDataList::Add;
  // Appends one record; its index.
  int Add(const TQUID& quid, std::string name, std::string description, TBytes extendedColumns);
};

// Base of the answers that list the objects of one kind.
class TCommCommandObjectDescriptionList : public sentrova::base::TCommCommand {
 public:
  TSerializableObjectDescriptionList List;

  // Bytes "List" = List's binary form (not compressed).
  bool SaveParams(sentrova::base::TCommParams& params) override;
  // Bytes "List" (none: no bytes) through List's Deserialize.
  bool LoadParams(sentrova::base::TCommParams& params) override;

  SENTROVA_CLASS(TCommCommandObjectDescriptionList, (sentrova::base::TCommCommand), (List))
};

// The shapes of column most configuration records add.
namespace column_helpers {
inline constexpr std::int32_t kColumnWidth = 150;
inline constexpr std::int32_t kDescriptionWidth = 300;
inline constexpr std::size_t kMemoColumnLength = 1024;  // UTF-16 code units
// A column beside the name and the description: hidden by default, hideable.
void AddText(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, std::string text);
// The localized yes/no text.
void AddYesNo(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, bool value);
// The number when active, else the "no" text and 0.
void AddNumberOrNo(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, bool active,
                   std::int32_t number);
// rcName and rcDescription: shown, not hideable.
void AddNameColumns(TRegistrationExtendedColumns& columns, const std::string& name, const std::string& description);
// A hidden, hideable integer column: the number, or a duration in seconds shown
// as FormatDuration style 0 text.
void AddNumber(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, std::int64_t number);
void AddDuration(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, std::int64_t seconds);
// The columns the run-time status of a processing configuration (analytics,
// plate recognition) starts with, from the status record's fields of the same
// names: rcName and rcStatus shown and fixed, rcDescription shown, then camera,
// media profile, FPS, active and inactive time, working, processing network,
// lost frames and the processing server's address. The caller adds its server's
// frame counters after them.
template <class S>
void AddProcessingStatusColumns(TRegistrationExtendedColumns& columns, const S& status) {
  using enum TRegistrationExtendedColumnType;
  columns.Add(rcName, status.Name, true, false, kColumnWidth);
  columns.Add(rcStatus, status.Status, true, false, kDescriptionWidth);
  columns.Add(rcDescription, status.Description, true, true, kDescriptionWidth);
  AddText(columns, rcCamera, status.Camera);
  AddText(columns, rcMediaProfile, status.MediaProfile);
  AddNumber(columns, rcFPS, status.FPS);
  AddDuration(columns, rcActiveTime, status.ActiveTime);
  AddDuration(columns, rcInactiveTime, status.InactiveTime);
  AddYesNo(columns, rcWorking, status.Working);
  AddText(columns, rcProcessNetwork, status.ProcessingNetwork);
  AddNumber(columns, rcLostFrames, status.LostFrames);
  AddText(columns, rcProcessingServerAddress, status.CurrentServer.Address);
}
// rcMemo: the first 1024 code units, never ending inside a surrogate pair, each
// line break a blank.
void AddMemo(TRegistrationExtendedColumns& columns, const std::string& memo);
// The serialized columns a record's GetExtendedColumnItems gives on a fresh list.
template <class T>
TBytes ColumnsOf(const T& record) {
  TRegistrationExtendedColumns columns;
  record.GetExtendedColumnItems(columns);
  return columns.Serialize();
}
}  // namespace column_helpers

}  // namespace sentrova::events
