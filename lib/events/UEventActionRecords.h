/*
 * Declares the action kinds, one parameter record per kind and the configured action that holds a
 * kind, an encoded record and a schedule. Each parameter record inherits defaults and byte
 * conversion from TEventActionDataRecord by naming itself as the template argument. The helpers
 * work from the fields listed in each BOOST_DESCRIBE_STRUCT. ParamNamesOf overloads give a field a
 * parameter name different from its own, or mark a nested record to be written inline.
 * kActionTypeOf ties each top-level record type to its kind, so SaveActionData stamps the right
 * ActionType and ReadActionData refuses a record of another kind. Records that hold arrays keep
 * them as nested byte blobs behind Get and Set members.
 */
#pragma once
// Event action records: the kinds of action an event can set off, the
// parameter record of each kind with its binary form, one configured action
// (type, parameter record, weekly schedule) and the array form of actions.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/base/UBookmarks.h"
#include "lib/base/UParamRecords.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UEventActionVariables.h"

namespace sentrova::events {

using dossiva::base::TSafeString;
using sentrova::base::TParamFieldName;
using TVariables = TEventActionVariableSystemObjectsReplaceDataArray;

// Each value is also the row of its code in the table in UEventActionRecords.cpp, where
// eaCreateTimer is row 18. A new kind needs a matching row there at the same position, an entry in
// BOOST_DESCRIBE_ENUM and a kActionTypeOf specialization.
enum class TEventActionType : std::uint8_t {
  eaNone,
  eaSendEmail,
  eaShowObjects,
  eaShowPlaybackLoop,
  eaShowSnapshots,
  eaPlaySound,
  eaSendMessage,
  eaRequestAck,
  eaSendToVirtualMatrix,
  eaSendPushNotification,
  eaSendAudioClip,
  eaCallPreset,
  eaActivateOutput,
  eaTriggerGlobalEvent,
  eaObjectActivation,
  eaHTTPRequest,
  eaCreateBookmark,
  eaDownloadMedia,
  eaCreateTimer,
};
// Lists all 19 values, so name-based conversion covers every kind.
BOOST_DESCRIBE_ENUM(TEventActionType, eaNone, eaSendEmail, eaShowObjects, eaShowPlaybackLoop, eaShowSnapshots,
                    eaPlaySound, eaSendMessage, eaRequestAck, eaSendToVirtualMatrix, eaSendPushNotification,
                    eaSendAudioClip, eaCallPreset, eaActivateOutput, eaTriggerGlobalEvent, eaObjectActivation,
                    eaHTTPRequest, eaCreateBookmark, eaDownloadMedia, eaCreateTimer)
using TEventActionTypes = sentrova::base::TSet<TEventActionType, 4>;

// The option enums below are stored inside the parameter blobs. Their describe lists give their
// names, and reordering values changes what existing blobs mean.
enum class TEventActionSendEmailSMSType : std::uint8_t { smDefault, smPersonalized };
enum class TEventActionPlaySoundRepeatType : std::uint8_t { srTime, srLoop };
enum class TEventActionSendPushNotificationAction : std::uint8_t { naPlayback, naLive };
enum class TEventActionHTTPRequestMethod : std::uint8_t {
  rqHTTPGet, rqHTTPPost, rqHTTPPut, rqHTTPPatch, rqHTTPDelete, rqHTTPSubscribe, rqHTTPUnsubscribe, rqHTTPRenew,
};
enum class TEventActionSendToVirtualMatrixActionType : std::uint8_t { atSingleObject, atView };
BOOST_DESCRIBE_ENUM(TEventActionSendEmailSMSType, smDefault, smPersonalized)
BOOST_DESCRIBE_ENUM(TEventActionPlaySoundRepeatType, srTime, srLoop)
BOOST_DESCRIBE_ENUM(TEventActionSendPushNotificationAction, naPlayback, naLive)
BOOST_DESCRIBE_ENUM(TEventActionHTTPRequestMethod, rqHTTPGet, rqHTTPPost, rqHTTPPut, rqHTTPPatch, rqHTTPDelete,
                    rqHTTPSubscribe, rqHTTPUnsubscribe, rqHTTPRenew)
BOOST_DESCRIBE_ENUM(TEventActionSendToVirtualMatrixActionType, atSingleObject, atView)

// The code ("SEND_EMAIL", ...); empty for eaNone.
std::string EventActionTypeToStr(TEventActionType actionType);
// Every written code is recognised (any case), download actions included, so
// that a stored action reads back; an unknown text gives eaNone.
void StrToEventActionType(TEventActionType& actionType, std::string_view text);
// The translated description; empty for eaNone.
std::string EventActionTypeDescription(TEventActionType actionType);
// The kinds a configuration may offer: every kind but eaNone and eaDownloadMedia.
TEventActionTypes SupportedEventActionTypes();

// What every action parameter record shares: defaults, the parameter form of
// the record walker, and reading over the defaults.
template <class D>
struct TEventActionDataRecord {
  // Assigning a value-initialized D restores every field to its in-class default, for example Port
  // 8600 and Filename "Alarm01.wav".
  void SetDefaults() { static_cast<D&>(*this) = D{}; }
  // The cast hands the concrete record type to the helpers, which need its described fields and
  // any ParamNamesOf overload.
  TBytes Serialize() const { return sentrova::base::SerializeParamRecord(static_cast<const D&>(*this)); }
  // Never raises; an empty or foreign blob reads as the defaults.
  bool Deserialize(const TBytes& data) {
    return sentrova::base::DeserializeParamRecord(static_cast<D&>(*this), data);
  }
};

// Options for attaching camera images to an email. Cameras is the object-list text that the
// email's ReplaceVariableSystemObjects rewrites.
struct TEventActionSendEmailAttachCameraImageData
    : TEventActionDataRecord<TEventActionSendEmailAttachCameraImageData> {
  bool AttachCameraImage = false;
  std::int32_t NumberOfImages = 1;
  std::string Cameras;  // object list text
};
BOOST_DESCRIBE_STRUCT(TEventActionSendEmailAttachCameraImageData, (), (AttachCameraImage, NumberOfImages, Cameras))
inline constexpr TParamFieldName kAttachCameraImageNames[] = {{"NumberOfImages", "AttachCameraImageQuantity"},
                                                              {"Cameras", "AttachCameraImageCameras"}};
// Chosen by overload on a pointer of the record's type. In the parameter form NumberOfImages is
// named "AttachCameraImageQuantity" and Cameras is named "AttachCameraImageCameras".
inline std::span<const TParamFieldName> ParamNamesOf(const TEventActionSendEmailAttachCameraImageData*) {
  return kAttachCameraImageNames;
}

// Server details used in place of the default one for the playback link when UseCustomServer is
// set.
struct TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer
    : TEventActionDataRecord<TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer> {
  bool UseCustomServer = false;
  std::string Address;
  // Port used for the custom server; defaults to 8600.
  std::int32_t Port = 8600;
  bool AutoLogin = false;
  std::string Username;
  TSafeString Password;  // plain inside the blob; never logged or shown
};
BOOST_DESCRIBE_STRUCT(TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer, (),
                      (UseCustomServer, Address, Port, AutoLogin, Username, Password))

struct TEventActionSendEmailAttachCameraImageDataPlaybackLink
    : TEventActionDataRecord<TEventActionSendEmailAttachCameraImageDataPlaybackLink> {
  bool AddPlaybackLink = true;
  // Nested record with no ParamNamesOf entry, so it keeps its own field names.
  TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer CustomServer;
};
BOOST_DESCRIBE_STRUCT(TEventActionSendEmailAttachCameraImageDataPlaybackLink, (), (AddPlaybackLink, CustomServer))

struct TEventActionSendEmailData : TEventActionDataRecord<TEventActionSendEmailData> {
  // Name of the recipient group the email goes to.
  std::string EmailGroup;
  std::string MessageText;
  TEventActionSendEmailAttachCameraImageData AttachCameraImage;  // written in place
  bool AttachEventImage = false;
  TEventActionSendEmailAttachCameraImageDataPlaybackLink Playback;
  // Selects default or personalized SMS text.
  TEventActionSendEmailSMSType SMSType = TEventActionSendEmailSMSType::smDefault;
  bool ReplaceVariableSystemObjects(const TVariables& variables);
};
BOOST_DESCRIBE_STRUCT(TEventActionSendEmailData, (),
                      (EmailGroup, MessageText, AttachCameraImage, AttachEventImage, Playback, SMSType))
inline constexpr TParamFieldName kSendEmailNames[] = {{"AttachCameraImage", sentrova::base::kInlineRecord}};
inline std::span<const TParamFieldName> ParamNamesOf(const TEventActionSendEmailData*) { return kSendEmailNames; }

struct TEventActionShowObjectsData : TEventActionDataRecord<TEventActionShowObjectsData> {
  // Object-list text, rewritten by ReplaceVariableSystemObjects.
  std::string Objects;
  bool ReplaceVariableSystemObjects(const TVariables& variables);
};
BOOST_DESCRIBE_STRUCT(TEventActionShowObjectsData, (), (Objects))

struct TEventActionShowPlaybackLoopData : TEventActionDataRecord<TEventActionShowPlaybackLoopData> {
  // Object-list text of the cameras, rewritten by ReplaceVariableSystemObjects.
  std::string Cameras;
  // Length of the loop before the event, in seconds.
  std::int32_t SecondsBefore = 10;
  std::int32_t SecondsAfter = 10;
  bool EdgePlayback = false;
  bool ReplaceVariableSystemObjects(const TVariables& variables);
};
BOOST_DESCRIBE_STRUCT(TEventActionShowPlaybackLoopData, (), (Cameras, SecondsBefore, SecondsAfter, EdgePlayback))

struct TEventActionShowSnapshotsData : TEventActionDataRecord<TEventActionShowSnapshotsData> {
  // Object-list text of the sources, rewritten by ReplaceVariableSystemObjects.
  std::string Objects;
  std::int32_t NumberOfImages = 1;
  bool IncludeEventSnapshot = true;
  bool ReplaceVariableSystemObjects(const TVariables& variables);
};
BOOST_DESCRIBE_STRUCT(TEventActionShowSnapshotsData, (), (Objects, NumberOfImages, IncludeEventSnapshot))

struct TEventActionPlaySoundData : TEventActionDataRecord<TEventActionPlaySoundData> {
  // Matches AlarmSoundFilename(1), the sound a legacy blob gets when it names index 1.
  std::string Filename = "Alarm01.wav";
  // Chooses whether the sound plays for PlayTime or loops.
  TEventActionPlaySoundRepeatType RepeatType = TEventActionPlaySoundRepeatType::srTime;
  std::int32_t PlayTime = 5;
  // Older blobs name the sound by "SoundIndex".
  void ReadOlderParams(const sentrova::base::TCommParams& params);
};
BOOST_DESCRIBE_STRUCT(TEventActionPlaySoundData, (), (Filename, RepeatType, PlayTime))

// "Alarm%.2d.wav" of a sound number.
std::string AlarmSoundFilename(std::int64_t index);

struct TEventActionSendMessageData : TEventActionDataRecord<TEventActionSendMessageData> {
  std::string MessageText;
};
BOOST_DESCRIBE_STRUCT(TEventActionSendMessageData, (), (MessageText))

struct TEventActionRequestAcknowledgeData : TEventActionDataRecord<TEventActionRequestAcknowledgeData> {
  bool Mandatory = false;
};
BOOST_DESCRIBE_STRUCT(TEventActionRequestAcknowledgeData, (), (Mandatory))

struct TEventActionSendPushNotificationData : TEventActionDataRecord<TEventActionSendPushNotificationData> {
  std::string Group;
  std::string CustomMessage;
  // The only field of this record that ReplaceVariableSystemObjects rewrites.
  std::string CustomObjects;
  TEventActionSendPushNotificationAction Action = TEventActionSendPushNotificationAction::naPlayback;
  bool ReplaceVariableSystemObjects(const TVariables& variables);
};
BOOST_DESCRIBE_STRUCT(TEventActionSendPushNotificationData, (), (Group, CustomMessage, CustomObjects, Action))

struct TEventActionSendAudioClipData : TEventActionDataRecord<TEventActionSendAudioClipData> {
  std::string AudioFile;
  // The device list, rewritten by ReplaceVariableSystemObjects; AudioFile is left alone.
  std::string Devices;
  bool Loop = false;
  std::int32_t LoopTimes = 0;
  bool ReplaceVariableSystemObjects(const TVariables& variables);
};
BOOST_DESCRIBE_STRUCT(TEventActionSendAudioClipData, (), (AudioFile, Devices, Loop, LoopTimes))

struct TEventActionCallPresetRecord : TEventActionDataRecord<TEventActionCallPresetRecord> {
  std::string Camera;
  std::int32_t Preset = -1;
  // Clear is SetDefaults under another name.
  void Clear() { SetDefaults(); }
};
BOOST_DESCRIBE_STRUCT(TEventActionCallPresetRecord, (), (Camera, Preset))
using TEventActionCallPresetRecordArray = std::vector<TEventActionCallPresetRecord>;

struct TEventActionCallPresetData : TEventActionDataRecord<TEventActionCallPresetData> {
  TBytes Presets;  // array form of TEventActionCallPresetRecordArray
  // Decodes Presets on every call; false when the blob does not decode.
  bool GetPresets(TEventActionCallPresetRecordArray& presets) const;
  // Replaces the whole blob; there is no per-item update.
  void SetPresets(const TEventActionCallPresetRecordArray& presets);
};
BOOST_DESCRIBE_STRUCT(TEventActionCallPresetData, (), (Presets))

struct TEventActionActivateOutputRecord : TEventActionDataRecord<TEventActionActivateOutputRecord> {
  std::string DeviceName;
  // Legacy blobs carry a number that ReadOlderParams converts; newer ones use the name in
  // kActivateOutputNames.
  TSystemObjectType DeviceType = TSystemObjectType::soUnknown;
  std::string Output;
  void Clear() { SetDefaults(); }
  // Older blobs carry the legacy numbering under "DeviceType".
  void ReadOlderParams(const sentrova::base::TCommParams& params);
};
BOOST_DESCRIBE_STRUCT(TEventActionActivateOutputRecord, (), (DeviceName, DeviceType, Output))
inline constexpr TParamFieldName kActivateOutputNames[] = {{"DeviceType", "ObjectType"}};
// DeviceType is named "ObjectType" in the parameter form. The old key "DeviceType" is left to
// ReadOlderParams, so the two forms do not collide.
inline std::span<const TParamFieldName> ParamNamesOf(const TEventActionActivateOutputRecord*) {
  return kActivateOutputNames;
}
using TEventActionActivateOutputRecordArray = std::vector<TEventActionActivateOutputRecord>;

struct TEventActionActivateOutputData : TEventActionDataRecord<TEventActionActivateOutputData> {
  // Array form of TEventActionActivateOutputRecordArray, converted by GetOutputs and SetOutputs.
  TBytes Outputs;
  bool GetOutputs(TEventActionActivateOutputRecordArray& outputs) const;
  void SetOutputs(const TEventActionActivateOutputRecordArray& outputs);
};
BOOST_DESCRIBE_STRUCT(TEventActionActivateOutputData, (), (Outputs))

struct TEventActionObjectActivationData : TEventActionDataRecord<TEventActionObjectActivationData> {
  // Both lists are rewritten independently; the result is true when either changed.
  std::string ActivateObjects;
  std::string DeactivateObjects;
  bool ReplaceVariableSystemObjects(const TVariables& variables);
};
BOOST_DESCRIBE_STRUCT(TEventActionObjectActivationData, (), (ActivateObjects, DeactivateObjects))

struct TEventActionHTTPRequestItem : TEventActionDataRecord<TEventActionHTTPRequestItem> {
  TEventActionHTTPRequestMethod HTTPMethod = TEventActionHTTPRequestMethod::rqHTTPGet;
  std::string Name;
  std::string Description;
  std::string URL;
  std::string Username;
  TSafeString Password;  // plain inside the blob; never logged or shown
  std::string Data;
  std::string ExtraHeaders;
  // The URL, blanks trimmed, is not empty.
  bool IsValid() const;
};
BOOST_DESCRIBE_STRUCT(TEventActionHTTPRequestItem, (),
                      (HTTPMethod, Name, Description, URL, Username, Password, Data, ExtraHeaders))
using TEventActionTEventActionHTTPRequestItemArray = std::vector<TEventActionHTTPRequestItem>;

struct TEventActionHTTPRequestData : TEventActionDataRecord<TEventActionHTTPRequestData> {
  // Array form of TEventActionTEventActionHTTPRequestItemArray. After reading an older
  // single-request blob it holds a one-item array.
  TBytes HTTPRequests;
  // False for an empty blob. Without "HTTPRequests" the blob is one request
  // of the older single-request form, named "HTTP Action".
  bool Deserialize(const TBytes& data);
  // Decodes HTTPRequests on every call; false when the blob does not decode.
  bool GetRequests(TEventActionTEventActionHTTPRequestItemArray& requests) const;
  void SetRequests(const TEventActionTEventActionHTTPRequestItemArray& requests);
};
BOOST_DESCRIBE_STRUCT(TEventActionHTTPRequestData, (), (HTTPRequests))

struct TEventActionCreateBookmarkData : TEventActionDataRecord<TEventActionCreateBookmarkData> {
  std::string Cameras;
  std::int32_t StartTime = 0;  // seconds before now
  std::string Title;
  std::int32_t Color = 255;    // 0x00BBGGRR
  bool LockRecordings = false;
  bool LockExpiration = false;
  // Added as whole days to the current time by ToBookmarkData.
  std::int32_t LockExpirationDays = 30;
  bool ReplaceVariableSystemObjects(const TVariables& variables);
  // A bookmark ending now and starting StartTime seconds before.
  sentrova::base::TBookmarkData ToBookmarkData() const;
};
BOOST_DESCRIBE_STRUCT(TEventActionCreateBookmarkData, (),
                      (Cameras, StartTime, Title, Color, LockRecordings, LockExpiration, LockExpirationDays))

struct TEventActionDownloadMediaData : TEventActionDataRecord<TEventActionDownloadMediaData> {
  // Length of media to download, in seconds; this kind is left out of SupportedEventActionTypes.
  std::int32_t Seconds = 3600;
  // Object-list text, rewritten by ReplaceVariableSystemObjects.
  std::string Cameras;
  bool ReplaceVariableSystemObjects(const TVariables& variables);
};
BOOST_DESCRIBE_STRUCT(TEventActionDownloadMediaData, (), (Seconds, Cameras))

struct TEventActionCreateTimerData : TEventActionDataRecord<TEventActionCreateTimerData> {
  std::string Timers;  // text form of a timer-event list
  // Replaces inside the timers' own event actions.
  bool ReplaceVariableSystemObjects(const TVariables& variables);
};
BOOST_DESCRIBE_STRUCT(TEventActionCreateTimerData, (), (Timers))

struct TEventActionTriggerGlobalEventData : TEventActionDataRecord<TEventActionTriggerGlobalEventData> {
  // Stored as given; this kind has no object-list replacement.
  std::string GlobalEvents;
};
BOOST_DESCRIBE_STRUCT(TEventActionTriggerGlobalEventData, (), (GlobalEvents))

struct TEventActionSendToVirtualMatrixRecord : TEventActionDataRecord<TEventActionSendToVirtualMatrixRecord> {
  std::string Name;
  std::string Description;
  std::string SystemObject;
  // Monitors the object or view is sent to.
  sentrova::base::TSerializableStringArray Monitors;
  // Chooses between sending SystemObject alone and sending a view, which ScreenStyleID presumably
  // selects.
  TEventActionSendToVirtualMatrixActionType ActionType = TEventActionSendToVirtualMatrixActionType::atSingleObject;
  std::int32_t ScreenStyleID = -1;
  std::int32_t SpotSelected = 1;
};
BOOST_DESCRIBE_STRUCT(TEventActionSendToVirtualMatrixRecord, (),
                      (Name, Description, SystemObject, Monitors, ActionType, ScreenStyleID, SpotSelected))
inline constexpr TParamFieldName kVirtualMatrixNames[] = {{"SystemObject", "Objects"}};
inline std::span<const TParamFieldName> ParamNamesOf(const TEventActionSendToVirtualMatrixRecord*) {
  return kVirtualMatrixNames;
}
using TEventActionSendToVirtualMatrixRecordArray = std::vector<TEventActionSendToVirtualMatrixRecord>;

struct TEventActionSendToVirtualMatrixData : TEventActionDataRecord<TEventActionSendToVirtualMatrixData> {
  // Array form of TEventActionSendToVirtualMatrixRecordArray, converted by GetRecords and
  // SetRecords.
  TBytes Records;
  bool GetRecords(TEventActionSendToVirtualMatrixRecordArray& records) const;
  void SetRecords(const TEventActionSendToVirtualMatrixRecordArray& records);
};
BOOST_DESCRIBE_STRUCT(TEventActionSendToVirtualMatrixData, (), (Records))

// The action kind of each parameter record.
template <class X> inline constexpr TEventActionType kActionTypeOf = TEventActionType::eaNone;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionSendEmailData> = TEventActionType::eaSendEmail;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionShowObjectsData> = TEventActionType::eaShowObjects;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionShowPlaybackLoopData> = TEventActionType::eaShowPlaybackLoop;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionShowSnapshotsData> = TEventActionType::eaShowSnapshots;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionPlaySoundData> = TEventActionType::eaPlaySound;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionSendMessageData> = TEventActionType::eaSendMessage;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionRequestAcknowledgeData> = TEventActionType::eaRequestAck;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionSendToVirtualMatrixData> = TEventActionType::eaSendToVirtualMatrix;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionSendPushNotificationData> = TEventActionType::eaSendPushNotification;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionSendAudioClipData> = TEventActionType::eaSendAudioClip;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionCallPresetData> = TEventActionType::eaCallPreset;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionActivateOutputData> = TEventActionType::eaActivateOutput;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionTriggerGlobalEventData> = TEventActionType::eaTriggerGlobalEvent;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionObjectActivationData> = TEventActionType::eaObjectActivation;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionHTTPRequestData> = TEventActionType::eaHTTPRequest;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionCreateBookmarkData> = TEventActionType::eaCreateBookmark;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionDownloadMediaData> = TEventActionType::eaDownloadMedia;
template <> inline constexpr TEventActionType kActionTypeOf<TEventActionCreateTimerData> = TEventActionType::eaCreateTimer;

// One configured action.
struct TEventActionRecord {
  // Decides which record type ActionData decodes as.
  TEventActionType ActionType = TEventActionType::eaNone;
  // Encoded parameter record of the ActionType kind.
  TBytes ActionData;
  TBytes Schedule;  // the weekly schedule, kept as it is

  // Resets all three fields, leaving eaNone and empty blobs.
  void Clear() { *this = TEventActionRecord{}; }
  // String "ActionType" (the code), Bytes "ActionData", Bytes "Schedule".
  TBytes Serialize() const;
  // False on any exception; missing "ActionType" reads as eaNone.
  bool Deserialize(const TBytes& data);

  // The record becomes an action of xData's kind.
  template <class X>
    requires(kActionTypeOf<X> != TEventActionType::eaNone)
  void SaveActionData(const X& xData, const TBytes& scheduleData) {
    // Kind and data are set together, so they cannot disagree after this call.
    ActionType = kActionTypeOf<X>;
    ActionData = xData.Serialize();
    Schedule = scheduleData;
  }
  // False (xData untouched) when the action is of another kind.
  template <class X>
    requires(kActionTypeOf<X> != TEventActionType::eaNone)
  bool ReadActionData(X& xData) const {
    // The && stops before decoding when the kind differs. When the kind matches, a failed decode
    // may still leave xData changed.
    return ActionType == kActionTypeOf<X> && xData.Deserialize(ActionData);
  }
  // Replaces the placeholders of the kinds whose parameters name objects;
  // true only when the stored parameters changed.
  bool ReplaceVariableSystemObjects(const TVariables& variables);
  // Empty for eaNone, like EventActionTypeDescription.
  std::string Description() const { return EventActionTypeDescription(ActionType); }
};
BOOST_DESCRIBE_STRUCT(TEventActionRecord, (), (ActionType, ActionData, Schedule))
using TEventActionRecordArray = std::vector<TEventActionRecord>;

// "Count", then "Item1", "Item2", ...
TBytes SerializeEventActionRecordArray(const TEventActionRecordArray& actions);
// Array counterpart of TEventActionRecord::Deserialize, through the same generic helper as
// Serialize.
bool DeserializeEventActionRecordArray(TEventActionRecordArray& actions, const TBytes& data);

}  // namespace sentrova::events
