/*
 * Converts TEventActions between named parameters, a blob of its own and the older sectioned text
 * form. The older path splits the text into keyed sections, turns each active section into one
 * action record, keeps at most one record per action type and stores the result as the serialised
 * action array. Placeholder substitution walks every action and, for timer actions, the actions
 * nested in each timer.
 */
#include "lib/events/UEventActions.h"

#include <algorithm>
#include <stdexcept>

#include "lib/base/UParamRecords.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UEventsHelpers.h"
#include "lib/events/USchedulingLibrary.h"
#include "lib/events/UTimerEvents.h"

namespace sentrova::events {

using sentrova::base::GetParamItemValue;
using sentrova::base::SplitParamString;
using sentrova::base::TCommParams;

void TEventActions::SaveParams(TCommParams& params, std::string prefix) const {
  // The prefix is adjusted before the names below are built from it.
  params.DottedParamPrefix(prefix);
  params.CreateBytesParam(prefix + "Actions", Actions);
  params.CreateStringParam(prefix + "ReceiversUserGroups", Receivers.UserGroups);
  params.CreateStringParam(prefix + "ReceiversUsers", Receivers.Users);
  params.CreateStringParam(prefix + "Color", EventColorToStr(Color));
}

void TEventActions::ReadParams(const TCommParams& params, std::string prefix) {
  params.DottedParamPrefix(prefix);
  // Resetting first means any parameter missing from params leaves its field at the default, which
  // is also passed in as the fallback.
  SetDefaults();
  Actions = params.ReadBytesParam(prefix + "Actions", true, Actions);
  Receivers.UserGroups = params.ReadStringParam(prefix + "ReceiversUserGroups", true, Receivers.UserGroups);
  Receivers.Users = params.ReadStringParam(prefix + "ReceiversUsers", true, Receivers.Users);
  // The fallback is the default colour's own code, so a missing colour keeps ecNone.
  StrToEventColor(Color, params.ReadStringParam(prefix + "Color", true, EventColorToStr(Color)));
}

TBytes TEventActions::Serialize() const { return sentrova::base::SerializeSavedParams(*this); }

bool TEventActions::Deserialize(const TBytes& data) { return sentrova::base::DeserializeReadParams(*this, data); }

namespace {

// A number of the older text; fallback when it is not one.
std::int32_t OldNumber(std::string_view text, std::int32_t fallback) {
  std::int64_t value = 0;
  // Parses into 64 bits so an out-of-range value falls back instead of wrapping: "3000000000"
  // gives fallback.
  if (!ParseDecimal(text, value) || value < INT32_MIN || value > INT32_MAX) return fallback;
  return static_cast<std::int32_t>(value);
}

// The entries "REG0", "REG1", ... of an older list, sized by its "CO" but
// never beyond the items present.
std::size_t OldListCount(const sentrova::base::TStringArray& items) {
  // For example, "CO" of 5 with three items gives 3, and a negative or non-numeric "CO" gives 0.
  return static_cast<std::size_t>(std::clamp<std::int64_t>(OldNumber(GetParamItemValue(items, "CO"), 0), 0,
                                                           static_cast<std::int64_t>(items.size())));
}

TBytes OldPresets(std::string_view text) {
  const auto items = SplitParamString(text);
  // Entries are pre-filled, so those after a missing or invalid entry keep an empty camera and
  // preset 0.
  TEventActionCallPresetRecordArray presets(OldListCount(items), TEventActionCallPresetRecord{{}, "", 0});
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const std::string entryText = GetParamItemValue(items, "REG" + std::to_string(i));
    if (entryText.empty()) break;
    const auto entry = SplitParamString(entryText);
    presets[i].Camera = GetParamItemValue(entry, "CAM");
    std::int64_t id = 0;
    // A missing camera or non-numeric "ID" ends the loop; the camera just read stays in this
    // entry.
    if (presets[i].Camera.empty() || !ParseDecimal(GetParamItemValue(entry, "ID"), id)) break;
    presets[i].Preset = static_cast<std::int32_t>(id);
  }
  TEventActionCallPresetData data;
  data.SetPresets(presets);
  return data.Serialize();
}

// Raises when an entry's device type is not a number.
TBytes OldOutputs(std::string_view text) {
  const auto items = SplitParamString(text);
  TEventActionActivateOutputRecordArray outputs(OldListCount(items));
  for (auto& output : outputs) {
    // The entry's index is taken from its position in the vector, so entry i reads "REG" followed
    // by i.
    const std::string entryText = GetParamItemValue(items, "REG" + std::to_string(&output - outputs.data()));
    if (entryText.empty()) break;
    const auto entry = SplitParamString(entryText);
    const std::string camera = GetParamItemValue(entry, "CAM");
    // An entry naming a camera is a camera output; otherwise "NO" names the device and "TP" gives
    // its older type code.
    if (!camera.empty()) {
      output.DeviceName = camera;
      output.DeviceType = TSystemObjectType::soCamera;
    } else {
      output.DeviceName = GetParamItemValue(entry, "NO");
      std::int64_t type = 0;
      if (!ParseDecimal(GetParamItemValue(entry, "TP"), type))
        throw std::invalid_argument("Device type of an older output entry is not a number");
      output.DeviceType = OldObjectTypeToSystemObjectType(type);
    }
    output.Output = GetParamItemValue(entry, "ID");
    // The entry that ends the loop keeps the values already assigned to it.
    if (output.DeviceName.empty() || output.Output.empty()) break;
  }
  TEventActionActivateOutputData data;
  data.SetOutputs(outputs);
  return data.Serialize();
}

// The action of one older section, or eaNone.
TEventActionRecord OldSectionAction(std::string_view key, const sentrova::base::TStringArray& s) {
  TEventActionRecord action;
  // Each section's schedule comes from its own "AG" value.
  const TBytes schedule = ConvertOldFormatSchedule(GetParamItemValue(s, "AG"), false);
  const auto value = [&](std::string_view k) { return GetParamItemValue(s, k); };
  if (key == "EM") {
    TEventActionSendEmailData d;
    d.EmailGroup = value("DGR");
    d.MessageText = value("DME");
    d.AttachCameraImage.AttachCameraImage = value("ACIA") == "1";
    d.AttachCameraImage.Cameras = value("ACIC");
    // The current SMSType's ordinal is the fallback, so a non-numeric value keeps the default.
    const std::int32_t sms = OldNumber(value("SMS"), static_cast<std::int32_t>(d.SMSType));
    OrdinalToEnum(sms, d.SMSType);
    action.SaveActionData(d, schedule);
  } else if (key == "IM") {
    TEventActionShowObjectsData d;
    d.Objects = value("DCA");
    action.SaveActionData(d, schedule);
  } else if (key == "SM") {
    TEventActionPlaySoundData d;
    d.Filename = AlarmSoundFilename(OldNumber(value("DID"), 1));
    d.PlayTime = OldNumber(value("DDR"), d.PlayTime);
    action.SaveActionData(d, schedule);
  } else if (key == "ME") {
    TEventActionSendMessageData d;
    d.MessageText = value("DME");
    action.SaveActionData(d, schedule);
  } else if (key == "SC") {
    TEventActionRequestAcknowledgeData d;
    d.Mandatory = value("DSO") == "1";
    action.SaveActionData(d, schedule);
  } else if (key == "PR") {
    // These branches fill the record's fields directly rather than through SaveActionData.
    action.ActionType = TEventActionType::eaCallPreset;
    action.ActionData = OldPresets(value("DPR"));
    action.Schedule = schedule;
  } else if (key == "SA") {
    action.ActionType = TEventActionType::eaActivateOutput;
    action.ActionData = OldOutputs(value("DSA"));
    action.Schedule = schedule;
  } else if (key == "HR") {
    TEventActionHTTPRequestItem item;
    OrdinalToEnum(OldNumber(value("DMT"), 0), item.HTTPMethod);
    item.URL = value("DUR");
    item.Username = value("DUS");
    item.Password = value("DPW");
    item.Data = value("DDT");
    // The older single-request form, which the request record still reads.
    action.ActionType = TEventActionType::eaHTTPRequest;
    action.ActionData = item.Serialize();
    action.Schedule = schedule;
  } else if (key == "TI") {
    TEventActionCreateTimerData d;
    d.Timers = value("DTI");
    action.SaveActionData(d, schedule);
  }
  // An unmatched key leaves the record at its defaults.
  return action;
}

}  // namespace

bool TEventActions::Deserialize(std::string_view oldFormat, bool decompress) {
  // Resetting first means every false return leaves the record at its defaults.
  SetDefaults();
  std::string text(oldFormat);
  if (decompress && !UnpackBase64Text(oldFormat, text, sentrova::base::kMaxEventActionsTextSize)) return false;
  try {
    const auto sections = SplitParamString(text);
    TEventActionRecordArray working;
    // Sections are read in this fixed order; only those whose "AT" is "1" become actions.
    for (const std::string_view key : {"EM", "IM", "SM", "ME", "SC", "PR", "SA", "HR", "TI"}) {
      const auto section = SplitParamString(GetParamItemValue(sections, key));
      if (GetParamItemValue(section, "AT") != "1") continue;
      TEventActionRecord action = OldSectionAction(key, section);
      const auto same = std::find_if(working.begin(), working.end(),
                                     [&](const TEventActionRecord& a) { return a.ActionType == action.ActionType; });
      // A later section with the same action type replaces the earlier record in place, keeping
      // its position.
      if (same != working.end()) *same = std::move(action);
      else working.push_back(std::move(action));
    }
    // A fresh record is filled and moved in only on success, so Color is ecNone after any
    // older-form read.
    TEventActions result;
    result.SetActions(working);
    const auto receivers = SplitParamString(GetParamItemValue(sections, "AR"));
    result.Receivers.UserGroups = GetParamItemValue(receivers, "UGR");
    result.Receivers.Users = GetParamItemValue(receivers, "USR");
    *this = std::move(result);
    return true;
  } catch (const std::exception&) {
    SetDefaults();
    return false;
  }
}

bool TEventActions::Deserialize(const TBytes& newFormat, std::string_view oldFormat, bool decompressOldFormat) {
  // An empty blob selects the older text.
  return newFormat.empty() ? Deserialize(oldFormat, decompressOldFormat) : Deserialize(newFormat);
}

bool TEventActions::GetActions(TEventActionRecordArray& actionArray) const {
  return DeserializeEventActionRecordArray(actionArray, Actions);
}

void TEventActions::SetActions(const TEventActionRecordArray& actionArray) {
  Actions = SerializeEventActionRecordArray(actionArray);
}

std::string TEventActions::GetSelectedActionDescriptions() const {
  TEventActionRecordArray actions;
  if (!GetActions(actions)) return {};
  std::string result;
  for (const auto& action : actions) result += "(" + action.Description() + "), ";
  // Drops the trailing ", "; with no actions the result stays empty.
  if (result.size() >= 2) result.resize(result.size() - 2);
  return result;
}

bool TEventActions::ReplaceVariableSystemObjects(const TVariables& variables) {
  TEventActionRecordArray actions;
  GetActions(actions);
  bool changed = false;
  for (auto& action : actions)
    if (action.ReplaceVariableSystemObjects(variables)) changed = true;
  // Actions is reserialised only when some action reported a replacement.
  if (changed) SetActions(actions);
  return changed;
}

bool TEventActionCreateTimerData::ReplaceVariableSystemObjects(const TVariables& variables) {
  TListaEventosTimer list;
  // The timers' text is parsed so that each timer's own actions can be substituted.
  ParseTimerEventArray(Timers, list, false);
  bool changed = false;
  for (auto& timer : list.Eventos)
    if (timer.EventActions.ReplaceVariableSystemObjects(variables)) changed = true;
  // The timer text is regenerated only when a nested action changed.
  if (changed) Timers = TimerEventsToText(list, false);
  return changed;
}

}  // namespace sentrova::events
