/*
 * Builds the translated captions of the registration extended columns, the typed column values,
 * the column-list add and lookup methods, helpers that add columns with fixed display settings,
 * and the parameter save and load of an object description list. A caption is found by indexing a
 * table of translation keys with the column's ordinal, and the build fails unless that table
 * matches the enum order one row per column. Lookup of a column by name compares against that
 * translated caption, so it follows the active language. Every column_helpers function ends in
 * TRegistrationExtendedColumns::Add or AddInteger, and all of them except AddNameColumns add
 * columns that are not shown by default and can be hidden.
 */
#include "lib/events/UExtendedColumns.h"

#include <array>

#include "base/Utf.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UTraducao.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

// One row of the caption table; lookups index the table by ordinal and never search the Column
// field, which exists for the compile-time order check.
struct TColumnCaption {
  TRegistrationExtendedColumnType Column;
  const char* Key;
};

using enum TRegistrationExtendedColumnType;

// The caption keys of every column from rcName on, in declaration order.
constexpr TColumnCaption kCaptionKeys[] = {
    {rcName, "IDS_35036"},
    {rcDescription, "IDS_35037"},
    {rcModel, "IDS_35038"},
    {rcFirmware, "IDS_35039"},
    {rcChannel, "IDS_35105"},
    {rcAddress, "IDS_35040"},
    {rcPort, "IDS_35041"},
    {rcHTTPPort, "IDS_35126"},
    {rcTimeout, "IDS_35114"},
    {rcGroup, "IDS_35124"},
    {rcTransport, "IDS_35122"},
    {rcVisualizationTimeout, "IDS_35115"},
    {rcID, "IDS_35195"},
    {rcUsername, "IDS_35042"},
    {rcShortcut, "IDS_35043"},
    {rcLatitude, "IDS_35106"},
    {rcLongitude, "IDS_35107"},
    {rcRecordingPath, "IDS_35044"},
    {rcExtraPlaybackPaths, "IDS_35226"},
    {rcActivated, "IDS_35045"},
    {rcRecordingMediaPofile, "IDS_35046"},
    {rcLiveViewMediaProfile, "IDS_35047"},
    {rcMobileMediaProfile, "IDS_35048"},
    {rcRecordingType, "IDS_35049"},
    {rcRecordingDays, "IDS_35050"},
    {rcRecordingPreBuffer, "IDS_35051"},
    {rcRecordingPostBuffer, "IDS_35052"},
    {rcRecordingSnapshotBuffer, "IDS_35094"},
    {rcRecordingSelfHealing, "IDS_35054"},
    {rcRecordingMetadataActive, "IDS_35110"},
    {rcRecordingMetadataMetadataType, "IDS_35111"},
    {rcRecordingMetadataSourceObject, "IDS_35112"},
    {rcArchivingActive, "IDS_35055"},
    {rcArchivingPath, "IDS_35056"},
    {rcArchivingDays, "IDS_35057"},
    {rcArchivingSyncDays, "IDS_35208"},
    {rcEvent, "IDS_35164"},
    {rcEventType, "IDS_35204"},
    {rcEventName, "IDS_35203"},
    {rcEventDescription, "IDS_35205"},
    {rcEventCommunicationFailure, "IDS_35058"},
    {rcEventCommunicationRestored, "IDS_35104"},
    {rcEventRecordingError, "IDS_35059"},
    {rcEventRecordingRestored, "IDS_35156"},
    {rcEventMotionDetection, "IDS_35060"},
    {rcEventAudioHigh, "IDS_35061"},
    {rcEventAudioLow, "IDS_35062"},
    {rcEventActions, "IDS_35155"},
    {rcEventSuppressionTime, "IDS_35219"},
    {rcPrivacyMask, "IDS_35063"},
    {rcMotionDetectionType, "IDS_35091"},
    {rcMotionUseIFrameOnly, "IDS_35119"},
    {rcMotionCustomMediaProfile, "IDS_35092"},
    {rcMotionAutoDisableOnPTZ, "IDS_35118"},
    {rcMotionDetectionEndInterval, "IDS_35093"},
    {rcMotionDetectionSensitivity, "IDS_35193"},
    {rcRelay, "IDS_35095"},
    {rcAlarmInputCount, "IDS_35064"},
    {rcAlarmOutputCount, "IDS_35065"},
    {rcContactName, "IDS_35066"},
    {rcPhone, "IDS_35067"},
    {rcCompanyName, "IDS_35068"},
    {rcEmail, "IDS_35069"},
    {rcStartDate, "IDS_35070"},
    {rcSchedule, "IDS_35071"},
    {rcType, "IDS_35072"},
    {rcUserBlockOnInvalidAuthentication, "IDS_35073"},
    {rcUserBlocked, "IDS_35074"},
    {rcUserCanChangePassword, "IDS_35075"},
    {rcUserForceChangePassword, "IDS_35200"},
    {rcExpiration, "IDS_35076"},
    {rcUserAuthenticationMethod, "IDS_35077"},
    {rcUserOTPAuthentication, "IDS_35153"},
    {rcUserInactivityLogout, "IDS_35154"},
    {rcUserForceLanguage, "IDS_35116"},
    {rcUserPolicyPTZPriority, "IDS_35078"},
    {rcUserPolicyLimitSimultaneosCameraView, "IDS_35079"},
    {rcUserPolicyRestrictMediaPlayback, "IDS_35080"},
    {rcUserPolicyForceEncryptedExporting, "IDS_35117"},
    {rcUserPolicyUserAccessLimit, "IDS_35081"},
    {rcUserPolicyIgnoreGroupPolicy, "IDS_35082"},
    {rcUserDaysSinceLastLogin, "IDS_35220"},
    {rcCamera, "IDS_35083"},
    {rcProcessing, "IDS_35084"},
    {rcMediaProfile, "IDS_35085"},
    {rcProcessNetwork, "IDS_35086"},
    {rcUseSSL, "IDS_35125"},
    {rcEngine, "IDS_35087"},
    {rcActivationType, "IDS_35088"},
    {rcOwner, "IDS_35089"},
    {rcRemarks, "IDS_35090"},
    {rcSensorType, "IDS_35096"},
    {rcImageResize, "IDS_35097"},
    {rcImageCrop, "IDS_35098"},
    {rcRegionOfInterest, "IDS_35185"},
    {rcCharMask, "IDS_35099"},
    {rcCharMaskDiscard, "IDS_35157"},
    {rcCharMin, "IDS_35100"},
    {rcCharMax, "IDS_35101"},
    {rcTriggerUnrecognizedPlates, "IDS_35194"},
    {rcRetriggerSamePlateInterval, "IDS_35186"},
    {rcRetriggerSimilarPlateInterval, "IDS_35187"},
    {rcSimilarityRatio, "IDS_35188"},
    {rcGroupClosingTime, "IDS_35189"},
    {rcMaxGroupLifeTime, "IDS_35190"},
    {rcPlatePositionMarginVertical, "IDS_35191"},
    {rcPlatePositionMarginHorizontal, "IDS_35192"},
    {rcLastRecognizedPlate, "IDS_35179"},
    {rcURL, "IDS_35113"},
    {rcRadius, "IDS_35127"},
    {rcStatus, "IDS_35128"},
    {rcFPS, "IDS_35129"},
    {rcVideoCodec, "IDS_35221"},
    {rcResolution, "IDS_35176"},
    {rcWorking, "IDS_35133"},
    {rcActiveTime, "IDS_35130"},
    {rcInactiveTime, "IDS_35131"},
    {rcLostFrames, "IDS_35132"},
    {rcProcessedFrames, "IDS_35177"},
    {rcProcessedFramesByEngine, "IDS_35184"},
    {rcErrorFrames, "IDS_35181"},
    {rcBufferSize, "IDS_35182"},
    {rcCPUTime, "IDS_35178"},
    {rcServer, "IDS_35163"},
    {rcServerType, "IDS_35196"},
    {rcServerAddress, "IDS_35197"},
    {rcServerVersion, "IDS_35198"},
    {rcServerPort, "IDS_35199"},
    {rcServerPortSSL, "IDS_35209"},
    {rcAPIServerPort, "IDS_35210"},
    {rcAPIServerPortSSL, "IDS_35211"},
    {rcWebServerPort, "IDS_35212"},
    {rcWebServerPortSSL, "IDS_35213"},
    {rcRTSPServerPort, "IDS_35214"},
    {rcRTSPServerPortSSL, "IDS_35215"},
    {rcUDPPortPool, "IDS_35216"},
    {rcTCPPortPool, "IDS_35217"},
    {rcProcessingServerAddress, "IDS_35134"},
    {rcProcessingServerLostFrames, "IDS_35135"},
    {rcProcessingServerLostFramesServer, "IDS_35170"},
    {rcProcessingServerIgnoredFrames, "IDS_35136"},
    {rcProcessingServerProcessedFrames, "IDS_35137"},
    {rcProcessingServerErrorFrames, "IDS_35138"},
    {rcRecording, "IDS_35139"},
    {rcRecordedVideoFrames, "IDS_35140"},
    {rcRecordedAudioFrames, "IDS_35141"},
    {rcRecordedBytes, "IDS_35142"},
    {rcConfiguredToRecord, "IDS_35159"},
    {rcWrittingToDisk, "IDS_35160"},
    {rcDeviceEventStatus, "IDS_35143"},
    {rcSelfHealingEngineStatus, "IDS_35144"},
    {rcSelfHealingMergerStatus, "IDS_35145"},
    {rcRecordingDaysEstimated, "IDS_35146"},
    {rcRecordingLimit, "IDS_35147"},
    {rcUsedDiskSpace, "IDS_35148"},
    {rcRecordingBuffer, "IDS_35149"},
    {rcBitrate, "IDS_35150"},
    {rcRecordingBitrate, "IDS_35151"},
    {rcMemo, "IDS_35152"},
    {rcAlwaysShowMemo, "IDS_35202"},
    {rcOperationalMapIcon, "IDS_35158"},
    {rcMetadataOffset, "IDS_35161"},
    {rcTimestamp, "IDS_35162"},
    {rcObject, "IDS_35165"},
    {rcObjectName, "IDS_35166"},
    {rcObjectDescription, "IDS_35167"},
    {rcObjectType, "IDS_35168"},
    {rcPushNotificationDeviceID, "IDS_35169"},
    {rcAPIKey, "IDS_35171"},
    {rcSessions, "IDS_35172"},
    {rcSessionsInUse, "IDS_35173"},
    {rcReload, "IDS_35174"},
    {rcReloadType, "IDS_35175"},
    {rcHoldoffTime, "IDS_35180"},
    {rcObjectSync, "IDS_35206"},
    {rcLinkedObject, "IDS_35207"},
    {rcCPUAffinity, "IDS_35218"},
    {rcColor, "IDS_35223"},
    {rcRecordingFailover, "IDS_35224"},
};
// Ordinal of rcName, the first column with a table row; the table index is the ordinal minus this,
// e.g. rcName gives 0 and rcDescription gives 1.
constexpr std::size_t kFirstTranslated = static_cast<std::size_t>(rcName);

// Row i must hold the column whose ordinal is kFirstTranslated + i. A column inserted into the
// enum without a matching row, or a row out of place, makes this false and stops the build.
constexpr bool CaptionKeysInOrder() {
  for (std::size_t i = 0; i < std::size(kCaptionKeys); ++i)
    if (static_cast<std::size_t>(kCaptionKeys[i].Column) != kFirstTranslated + i) return false;
  return true;
}
// With the order check, the total of 181 ties the last row to ordinal 180; adding a column means
// adding its row here and raising this number.
static_assert(CaptionKeysInOrder() && kFirstTranslated + std::size(kCaptionKeys) == 181,
              "one caption key per column, in declaration order");

}  // namespace

// rcQUID gets the fixed, untranslated text "QUID"; an ordinal outside the table gets an empty
// string; any other column gets TranslateText of its row's key.
std::string RegistrationExtendedColumnCaption(TRegistrationExtendedColumnType columnType) {
  if (columnType == rcQUID) return "QUID";
  const auto ordinal = static_cast<std::size_t>(columnType);
  // Both bounds are checked, so a value cast from an unlisted ordinal returns empty instead of
  // indexing past the table.
  if (ordinal < kFirstTranslated || ordinal >= kFirstTranslated + std::size(kCaptionKeys)) return {};
  return TranslateText(kCaptionKeys[ordinal - kFirstTranslated].Key);
}

// ---------------------------------------------------------------------------
// Values and columns

void TRegistrationExtendedColumnValue::SetStr(std::string value) {
  *this = {TRegistrationExtendedColumnValueType::evString, std::move(value), 0, 0};
}

// Keeps the display text and the number apart, so the text need not be the number's own text; the
// float slot is zeroed, just as SetStr zeroes both numbers.
void TRegistrationExtendedColumnValue::SetInt64(std::string str, std::int64_t numeric) {
  *this = {TRegistrationExtendedColumnValueType::evInteger, std::move(str), numeric, 0};
}

// Same as SetInt64 but for the float slot; the integer slot is zeroed.
void TRegistrationExtendedColumnValue::SetFloat(std::string str, double numeric) {
  *this = {TRegistrationExtendedColumnValueType::evFloat, std::move(str), 0, numeric};
}

// The single place where the typed Add overloads build a column record, in the field order type,
// value, autoShow, canBeHidden, width.
void TRegistrationExtendedColumns::AddColumn(TRegistrationExtendedColumnType columnType,
                                             TRegistrationExtendedColumnValue value, bool autoShow, bool canBeHidden,
                                             std::int32_t width) {
  Add(TRegistrationExtendedColumn{columnType, std::move(value), autoShow, canBeHidden, width});
}

// Plain text column: the value is wrapped as an evString with both numbers zero.
void TRegistrationExtendedColumns::Add(TRegistrationExtendedColumnType columnType, std::string value, bool autoShow,
                                       bool canBeHidden, std::int32_t width) {
  TRegistrationExtendedColumnValue v;
  v.SetStr(std::move(value));
  AddColumn(columnType, std::move(v), autoShow, canBeHidden, width);
}

// Text and number are passed separately; AddNumberOrNo relies on this to store a localized "no"
// with the number 0.
void TRegistrationExtendedColumns::AddInteger(TRegistrationExtendedColumnType columnType, std::string value,
                                              std::int64_t numeric, bool autoShow, bool canBeHidden,
                                              std::int32_t width) {
  TRegistrationExtendedColumnValue v;
  v.SetInt64(std::move(value), numeric);
  AddColumn(columnType, std::move(v), autoShow, canBeHidden, width);
}

// The display text is the decimal form, e.g. 42 becomes "42".
void TRegistrationExtendedColumns::AddInteger(TRegistrationExtendedColumnType columnType, std::int64_t numeric,
                                              bool autoShow, bool canBeHidden, std::int32_t width) {
  AddInteger(columnType, std::to_string(numeric), numeric, autoShow, canBeHidden, width);
}

void TRegistrationExtendedColumns::AddFloat(TRegistrationExtendedColumnType columnType, std::string value,
                                            double numeric, bool autoShow, bool canBeHidden, std::int32_t width) {
  TRegistrationExtendedColumnValue v;
  v.SetFloat(std::move(value), numeric);
  AddColumn(columnType, std::move(v), autoShow, canBeHidden, width);
}

// The display text comes from FloatToStr of the same number.
void TRegistrationExtendedColumns::AddFloat(TRegistrationExtendedColumnType columnType, double numeric,
                                            bool autoShow, bool canBeHidden, std::int32_t width) {
  AddFloat(columnType, FloatToStr(numeric), numeric, autoShow, canBeHidden, width);
}

// Index that FindIndex reports for a column whose type matches columnType.
int TRegistrationExtendedColumns::IndexOf(TRegistrationExtendedColumnType columnType) const {
  return FindIndex(columnType, [](const TRegistrationExtendedColumn& column, TRegistrationExtendedColumnType type) {
    return column.ColumnType == type;
  });
}

// Compares the name with each column's current caption, so the result depends on the active
// translation; rcQUID compares as "QUID" in every language, and a column outside the caption table
// has an empty caption.
int TRegistrationExtendedColumns::IndexOf(std::string_view columnName) const {
  return FindIndex(columnName, [](const TRegistrationExtendedColumn& column, std::string_view name) {
    return TextEquals(RegistrationExtendedColumnCaption(column.ColumnType), name);
  });
}

// Ignores the column type and returns defaultText unchanged.
std::string DefaultExtendedColumnCustomValue(TRegistrationExtendedColumnType, const std::string& defaultText) {
  return defaultText;
}

// ---------------------------------------------------------------------------
// Object descriptions

int TSerializableObjectDescriptionList::Add(const TQUID& quid, std::string name, std::string description,
                                            TBytes extendedColumns) {
  // Builds the record through Create, moving the strings and bytes in, and returns what the record
  // overload of Add returns.
  return Add(TSerializableObjectDescriptionListRecord::Create(quid, std::move(name), std::move(description),
                                                              std::move(extendedColumns)));
}

// Stores the serialized list as the Bytes parameter "List"; any exception from serializing or
// creating the parameter is caught and reported as false.
bool TCommCommandObjectDescriptionList::SaveParams(TCommParams& params) {
  try {
    params.CreateBytesParam("List", List.Serialize());
    return true;
  } catch (...) {
    return false;
  }
}

// Reads "List" with true as the second argument and returns Deserialize's result; any exception
// while reading or deserializing becomes false.
bool TCommCommandObjectDescriptionList::LoadParams(TCommParams& params) {
  try {
    return List.Deserialize(params.ReadBytesParam("List", true));
  } catch (...) {
    return false;
  }
}

namespace column_helpers {

// Standard column settings: hidden until chosen, can be hidden, kColumnWidth wide.
void AddText(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, std::string text) {
  columns.Add(type, std::move(text), false, true, kColumnWidth);
}

// Shown as the localized text of the boolean.
void AddYesNo(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, bool value) {
  AddText(columns, type, BoolToLocalizedText(value));
}

// An active setting shows its number; an inactive one shows the localized false text with the
// number 0, so both cases keep an integer value.
void AddNumberOrNo(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, bool active,
                   std::int32_t number) {
  if (active) columns.AddInteger(type, number, false, true, kColumnWidth);
  else columns.AddInteger(type, BoolToLocalizedText(false), 0, false, true, kColumnWidth);
}

// Name and description are the only helper columns shown by default that cannot be hidden; the
// description gets kDescriptionWidth instead of the standard width.
void AddNameColumns(TRegistrationExtendedColumns& columns, const std::string& name, const std::string& description) {
  columns.Add(TRegistrationExtendedColumnType::rcName, name, true, false, kColumnWidth);
  columns.Add(TRegistrationExtendedColumnType::rcDescription, description, true, false, kDescriptionWidth);
}

void AddNumber(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, std::int64_t number) {
  columns.AddInteger(type, number, false, true, kColumnWidth);
}

// Display text from FormatDuration with 0 as its second argument, while the number keeps the raw
// seconds.
void AddDuration(TRegistrationExtendedColumns& columns, TRegistrationExtendedColumnType type, std::int64_t seconds) {
  columns.AddInteger(type, FormatDuration(seconds, 0), seconds, false, true, kColumnWidth);
}

// Truncates the memo to kMemoColumnLength UTF-16 units and then turns its line breaks into the
// replacement ReplaceLineBreaks makes, so a memo of any length fits one cell.
void AddMemo(TRegistrationExtendedColumns& columns, const std::string& memo) {
  std::u16string units = dossiva::base::Utf8ToUtf16(memo);
  if (units.size() > kMemoColumnLength) {
    std::size_t length = kMemoColumnLength;
    // If the last kept unit is a high surrogate (0xD800 to 0xDBFF), its low half would be cut off,
    // so one more unit is dropped. E.g. with a limit of 100 and a high surrogate at index 99, 99
    // units remain and the converted text holds no half pair.
    if (units[length - 1] >= 0xD800 && units[length - 1] <= 0xDBFF) --length;
    units.resize(length);
  }
  AddText(columns, TRegistrationExtendedColumnType::rcMemo, ReplaceLineBreaks(dossiva::base::Utf16ToUtf8(units)));
}

}  // namespace column_helpers

}  // namespace sentrova::events
