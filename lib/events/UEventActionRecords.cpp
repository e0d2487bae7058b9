/*
 * Maps each action kind to its text code and translation key through one table indexed by the enum
 * value. It also implements the members of the parameter records that rewrite object lists,
 * convert nested arrays and read legacy keys, plus the byte form of one configured action.
 * TEventActionRecord::ReplaceVariableSystemObjects picks the record type by ActionType and hands
 * it to ReplaceIn. ReplaceIn decodes ActionData into that type, lets it rewrite its lists and
 * re-encodes it with the unchanged schedule. Array-valued fields stay as byte blobs and are
 * converted by the param-record array helpers on every Get or Set call.
 */
#include "lib/events/UEventActionRecords.h"

#include <array>
#include <cstdio>

#include "lib/base/UCommParams.h"
#include "lib/base/UTraducao.h"
#include "lib/events/UEventsLibrary.h"

namespace sentrova::events {

using sentrova::base::TCommParams;

namespace {

// One table row: the code written into a serialized action and the key passed to TranslateText.
struct TActionTypeText {
  std::string_view Code;
  std::string_view DescriptionKey;
};

// Row n belongs to enum value n, so the order must match TEventActionType exactly. Row 0 is eaNone
// with empty strings, and the 19 rows run from eaNone to eaCreateTimer.
constexpr std::array<TActionTypeText, 19> kActionTypes = {{
    {"", ""},
    {"SEND_EMAIL", "IDS_200010"},
    {"SHOW_OBJECTS", "IDS_200011"},
    {"SHOW_PLAYBACK_LOOP", "IDS_200040"},
    {"SHOW_SNAPSHOTS", "IDS_200034"},
    {"PLAY_SOUND", "IDS_200012"},
    {"SEND_MESSAGE", "IDS_200013"},
    {"REQUEST_ACK", "IDS_200014"},
    {"SEND_TO_VIRTUAL_MATRIX", "IDS_200051"},
    {"SEND_PUSH_NOTIFICATION", "IDS_200042"},
    {"SEND_AUDIO_CLIP", "IDS_200037"},
    {"CALL_PRESET", "IDS_200015"},
    {"ACTIVATE_OUTPUT", "IDS_200016"},
    {"TRIGGER_GLOBAL_EVENT", "IDS_200050"},
    {"OBJECT_ACTIVATION", "IDS_200020"},
    {"HTTP_REQUEST", "IDS_200017"},
    {"CREATE_BOOKMARK", "IDS_200019"},
    {"DOWNLOAD_MEDIA", "IDS_200018"},
    {"CREATE_TIMER", "IDS_200009"},
}};

// A value past the table falls back to row 0. For example, a value cast from 200 gives an empty
// code and no description instead of reading past the array.
const TActionTypeText& TextOf(TEventActionType type) {
  const auto n = static_cast<std::size_t>(type);
  return kActionTypes[n < kActionTypes.size() ? n : 0];
}

// Every list is replaced with soCamera as the object type, whether the field holds cameras,
// objects or devices.
bool ReplaceList(const TVariables& variables, std::string& list) {
  return TEventActionVariableSystemObjects::ReplaceVariableSystemObjects(variables, list,
                                                                         TSystemObjectType::soCamera);
}

// Reads the action's record, lets it replace its lists and stores it back
// when anything changed.
template <class X>
bool ReplaceIn(TEventActionRecord& action, const TVariables& variables) {
  X data;
  // Gives false for another kind, an unreadable blob or no replacement. In each of these cases
  // ActionData is left as it was.
  if (!action.ReadActionData(data) || !data.ReplaceVariableSystemObjects(variables)) return false;
  // The record's own Schedule is passed back in, so only ActionData changes.
  action.SaveActionData(data, action.Schedule);
  return true;
}

}  // namespace

std::string EventActionTypeToStr(TEventActionType actionType) { return std::string(TextOf(actionType).Code); }

void StrToEventActionType(TEventActionType& actionType, std::string_view text) {
  actionType = TEventActionType::eaNone;
  // Starting at 1 keeps an empty text from matching row 0's empty code. A text with no match
  // leaves the eaNone set just above.
  for (std::size_t n = 1; n < kActionTypes.size(); ++n) {
    if (sentrova::base::TextEquals(kActionTypes[n].Code, text)) {
      actionType = static_cast<TEventActionType>(n);
      return;
    }
  }
}

std::string EventActionTypeDescription(TEventActionType actionType) {
  const auto key = TextOf(actionType).DescriptionKey;
  // An empty key (eaNone or an out-of-range value) skips the translation call.
  return key.empty() ? std::string() : sentrova::base::TranslateText(key);
}

TEventActionTypes SupportedEventActionTypes() {
  TEventActionTypes types;
  // Every table row from 1 is included and then download is removed, so a new row becomes
  // supported unless it is excluded here too.
  for (std::size_t n = 1; n < kActionTypes.size(); ++n) types.Include(static_cast<TEventActionType>(n));
  types.Exclude(TEventActionType::eaDownloadMedia);
  return types;
}

std::string AlarmSoundFilename(std::int64_t index) {
  char buffer[40];
  // Precision 2 pads to at least two digits: 1 gives "Alarm01.wav", 123 gives "Alarm123.wav", -1
  // gives "Alarm-01.wav". Forty bytes hold any 64-bit value.
  std::snprintf(buffer, sizeof buffer, "Alarm%.2lld.wav", static_cast<long long>(index));
  return buffer;
}

bool TEventActionSendEmailData::ReplaceVariableSystemObjects(const TVariables& variables) {
  // Only the attached-image camera list is rewritten; the playback link and message text stay as
  // they are.
  return ReplaceList(variables, AttachCameraImage.Cameras);
}

bool TEventActionShowObjectsData::ReplaceVariableSystemObjects(const TVariables& variables) {
  return ReplaceList(variables, Objects);
}

bool TEventActionShowPlaybackLoopData::ReplaceVariableSystemObjects(const TVariables& variables) {
  return ReplaceList(variables, Cameras);
}

bool TEventActionShowSnapshotsData::ReplaceVariableSystemObjects(const TVariables& variables) {
  return ReplaceList(variables, Objects);
}

void TEventActionPlaySoundData::ReadOlderParams(const TCommParams& params) {
  // Runs only when the legacy key is present, so a newer blob keeps its Filename.
  if (params.ParamExists("SoundIndex")) Filename = AlarmSoundFilename(params.ReadIntegerParam("SoundIndex", true, 1));
}

bool TEventActionSendPushNotificationData::ReplaceVariableSystemObjects(const TVariables& variables) {
  return ReplaceList(variables, CustomObjects);
}

bool TEventActionSendAudioClipData::ReplaceVariableSystemObjects(const TVariables& variables) {
  return ReplaceList(variables, Devices);
}

bool TEventActionCallPresetData::GetPresets(TEventActionCallPresetRecordArray& presets) const {
  return sentrova::base::DeserializeParamRecordArray(presets, Presets);
}

void TEventActionCallPresetData::SetPresets(const TEventActionCallPresetRecordArray& presets) {
  Presets = sentrova::base::SerializeParamRecordArray(presets);
}

void TEventActionActivateOutputRecord::ReadOlderParams(const TCommParams& params) {
  // Maps the legacy numbering through OldObjectTypeToSystemObjectType only when the old key
  // exists.
  if (params.ParamExists("DeviceType"))
    DeviceType = OldObjectTypeToSystemObjectType(params.ReadIntegerParam("DeviceType", true, -1));
}

bool TEventActionActivateOutputData::GetOutputs(TEventActionActivateOutputRecordArray& outputs) const {
  return sentrova::base::DeserializeParamRecordArray(outputs, Outputs);
}

void TEventActionActivateOutputData::SetOutputs(const TEventActionActivateOutputRecordArray& outputs) {
  Outputs = sentrova::base::SerializeParamRecordArray(outputs);
}

bool TEventActionObjectActivationData::ReplaceVariableSystemObjects(const TVariables& variables) {
  // Two separate statements make both lists get replaced; a single || expression would skip the
  // second list once the first changed.
  const bool activate = ReplaceList(variables, ActivateObjects);
  const bool deactivate = ReplaceList(variables, DeactivateObjects);
  return activate || deactivate;
}

bool TEventActionHTTPRequestItem::IsValid() const { return !sentrova::base::Trim(URL).empty(); }

bool TEventActionHTTPRequestData::Deserialize(const TBytes& data) {
  try {
    // Resetting first means a failed or partial read leaves defaults, not earlier contents.
    SetDefaults();
    TCommParams params;
    params.Deserialize(data);
    // Empty or unreadable data yields no parameters and is rejected here.
    if (params.GetCount() == 0) return false;
    if (params.ParamExists("HTTPRequests")) {
      HTTPRequests = params.ReadBytesParam("HTTPRequests", true);
      return true;
    }
    // In the older form the whole blob is one request. Its Name and Description are overwritten
    // afterwards, and the request is stored even when its read reported false.
    TEventActionHTTPRequestItem item;
    const bool ok = item.Deserialize(data);
    item.Name = "HTTP Action";
    item.Description = "Action Description";
    SetRequests({item});
    return ok;
  } catch (const std::exception&) {
    return false;
  }
}

bool TEventActionHTTPRequestData::GetRequests(TEventActionTEventActionHTTPRequestItemArray& requests) const {
  return sentrova::base::DeserializeParamRecordArray(requests, HTTPRequests);
}

void TEventActionHTTPRequestData::SetRequests(const TEventActionTEventActionHTTPRequestItemArray& requests) {
  HTTPRequests = sentrova::base::SerializeParamRecordArray(requests);
}

bool TEventActionCreateBookmarkData::ReplaceVariableSystemObjects(const TVariables& variables) {
  return ReplaceList(variables, Cameras);
}

sentrova::base::TBookmarkData TEventActionCreateBookmarkData::ToBookmarkData() const {
  sentrova::base::TBookmarkData bookmark;
  bookmark.SetDefaults();
  const TDateTime now = sentrova::base::NowDateTime();
  bookmark.Bookmark.Title = Title;
  bookmark.Bookmark.Color = Color;
  // The date counts days, so seconds are divided by 86400: a StartTime of 3600 starts the bookmark
  // about 0.0417 day before now.
  bookmark.Bookmark.StartDate = now - StartTime / 86400.0;
  bookmark.Bookmark.EndDate = now;
  TSystemObjectDataList cameras;
  cameras.LoadFromString(Cameras, TSystemObjectType::soCamera);
  // The comma-joined identifiers or names become the bookmark's camera list.
  bookmark.Cameras = sentrova::base::SplitDelimited(cameras.GetQUIDsOrNames(TSystemObjectType::soCamera), ',');
  bookmark.LockRecording = LockRecordings;
  bookmark.LockRecordingExpirationEnabled = LockExpiration;
  // Days are added directly, so 30 gives a month after the current time; this is filled in even
  // when LockExpiration is false.
  bookmark.LockRecordingExpiration = sentrova::base::NowDateTime() + LockExpirationDays;
  return bookmark;
}

bool TEventActionDownloadMediaData::ReplaceVariableSystemObjects(const TVariables& variables) {
  return ReplaceList(variables, Cameras);
}

bool TEventActionSendToVirtualMatrixData::GetRecords(TEventActionSendToVirtualMatrixRecordArray& records) const {
  return sentrova::base::DeserializeParamRecordArray(records, Records);
}

void TEventActionSendToVirtualMatrixData::SetRecords(const TEventActionSendToVirtualMatrixRecordArray& records) {
  Records = sentrova::base::SerializeParamRecordArray(records);
}

TBytes TEventActionRecord::Serialize() const {
  TCommParams params;
  params.CreateStringParam("ActionType", EventActionTypeToStr(ActionType));
  params.CreateBytesParam("ActionData", ActionData);
  params.CreateBytesParam("Schedule", Schedule);
  return params.Serialize();
}

bool TEventActionRecord::Deserialize(const TBytes& data) {
  try {
    // Clearing first makes the fallback below eaNone's empty code, so a blob without "ActionType"
    // reads as eaNone.
    Clear();
    TCommParams params;
    params.Deserialize(data);
    StrToEventActionType(ActionType, params.ReadStringParam("ActionType", true, EventActionTypeToStr(ActionType)));
    ActionData = params.ReadBytesParam("ActionData", true);
    Schedule = params.ReadBytesParam("Schedule", true);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Kinds whose parameters name no object list (sound, message, acknowledge, virtual matrix, preset,
// output, global event, HTTP) fall to default and report no change.
bool TEventActionRecord::ReplaceVariableSystemObjects(const TVariables& variables) {
  using enum TEventActionType;
  switch (ActionType) {
    case eaSendEmail: return ReplaceIn<TEventActionSendEmailData>(*this, variables);
    case eaShowObjects: return ReplaceIn<TEventActionShowObjectsData>(*this, variables);
    case eaShowPlaybackLoop: return ReplaceIn<TEventActionShowPlaybackLoopData>(*this, variables);
    case eaShowSnapshots: return ReplaceIn<TEventActionShowSnapshotsData>(*this, variables);
    case eaSendPushNotification: return ReplaceIn<TEventActionSendPushNotificationData>(*this, variables);
    case eaSendAudioClip: return ReplaceIn<TEventActionSendAudioClipData>(*this, variables);
    case eaObjectActivation: return ReplaceIn<TEventActionObjectActivationData>(*this, variables);
    case eaCreateBookmark: return ReplaceIn<TEventActionCreateBookmarkData>(*this, variables);
    case eaDownloadMedia: return ReplaceIn<TEventActionDownloadMediaData>(*this, variables);
    case eaCreateTimer: return ReplaceIn<TEventActionCreateTimerData>(*this, variables);
    default: return false;
  }
}

// Thin wrappers so callers of this library need not name the generic array helpers.
TBytes SerializeEventActionRecordArray(const TEventActionRecordArray& actions) {
  return sentrova::base::SerializeParamRecordArray(actions);
}

bool DeserializeEventActionRecordArray(TEventActionRecordArray& actions, const TBytes& data) {
  return sentrova::base::DeserializeParamRecordArray(actions, data);
}

}  // namespace sentrova::events
