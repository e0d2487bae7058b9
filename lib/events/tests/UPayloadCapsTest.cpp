// Every compressed payload of the events library against the cap of its kind.
#include <gtest/gtest.h>

#include "lib/base/UPayloadLimits.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UAudit.h"
#include "lib/events/UEventActions.h"
#include "lib/events/UEventMessages.h"
#include "lib/events/USchedulingLibrary.h"
#include "lib/events/USystemObjectMessages.h"
#include "lib/events/UTimerEvents.h"
#include "lib/events/UUserMessages.h"
#include "lib/events/UUserRights.h"
#include "lib/events/tests/PayloadCaps.h"

namespace sentrova::events {
namespace {

using namespace sentrova::base;
using test::TPayloadCapCase;
using enum TSystemObjectType;

// Fixed QUID used as the request and object identifier in the messages below.
const TQUID kRequest = TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");

// Copies each character into a byte, giving the plain, unpacked form of the text.
TBytes TextBytes(std::string_view text) { return TBytes(text.begin(), text.end()); }

// A text kind: plain is the text as written, read(Base64 of the packed text).
TPayloadCapCase TextCase(std::string kind, std::size_t cap, std::string_view plain,
                         std::function<bool(const std::string& packedText)> read) {
  // The case's reader receives the packed bytes as Base64 text, the form the text parsers below
  // are given.
  return {std::move(kind), cap, TextBytes(plain),
          [read](const TBytes& packed) { return read(Base64EncodeBytes(packed)); }};
}

// Each case names a payload kind, its cap constant, a sample and a reader that must restore the
// sample; ExpectCapsHold runs all of them.
TEST(LibEventsPayloadCaps, EachPayloadKindUnpacksUpToItsOwnCap) {
  std::vector<TPayloadCapCase> cases;

  TEventData event;
  event.EventName = "Door opened";
  TCommCommandEventList events({event});
  // PackedMessageCase takes the message, the param that carries its packed list ("Events" here)
  // and a check on the message read back.
  cases.push_back(test::PackedMessageCase<TCommCommandEventList>(
      "event list", kMaxEventListSize, events, "Events",
      [](const auto& m) { return m.Events.size() == 1 && m.Events[0].EventName == "Door opened"; }));

  TCommCommandUserDataList users;
  TDadosUsuario user;
  user.Usuario = "bob";
  users.Users->Add(user);
  cases.push_back(test::PackedMessageCase<TCommCommandUserDataList>(
      "user list", kMaxUserListSize, users, "Users",
      [](const auto& m) { return m.Users->Count() == 1 && (*m.Users)[0].Usuario == "bob"; }));

  TCommCommandUserGroupDataList groups;
  TUserGroupData group;
  group.Group = "Guards";
  groups.Groups->Add(group);
  // User group lists share the user list cap.
  cases.push_back(test::PackedMessageCase<TCommCommandUserGroupDataList>(
      "user group list", kMaxUserListSize, groups, "Groups",
      [](const auto& m) { return m.Groups->Count() == 1 && (*m.Groups)[0].Group == "Guards"; }));

  TCommCommandSystemObjects objects(kRequest, TSystemObjectData::Create(soUser, TQUID{}, "bob", "", TQUID{}, {}));
  cases.push_back(test::PackedMessageCase<TCommCommandSystemObjects>(
      "system object list", kMaxSystemObjectListSize, objects, "Objects",
      [](const auto& m) { return m.Objects.Count() == 1 && m.Objects[0].ObjectName == "bob"; }));

  TCommCommandSystemObjectGroups objectGroups(soLPRZoneGroup);
  objectGroups.Groups.Add(TSystemObjectGroupData::Create(kRequest, "North", TQUID{}));
  // Object group lists share the system object list cap.
  cases.push_back(test::PackedMessageCase<TCommCommandSystemObjectGroups>(
      "system object group list", kMaxSystemObjectListSize, objectGroups, "Groups",
      [](const auto& m) { return m.Groups.Count() == 1 && m.Groups[0].Name == "North"; }));

  TAuditList audit;
  TAuditData record;
  record.User = "bob";
  audit.Add(record);
  // The audit answer carries its records in the "List" param, while the field read back is
  // RecordList.
  TCommCommandAuditSearchData auditAnswer("server", audit);
  cases.push_back(test::PackedMessageCase<TCommCommandAuditSearchData>(
      "audit list", kMaxAuditListSize, auditAnswer, "List",
      [](const auto& m) { return m.RecordList.Count() == 1 && m.RecordList[0].User == "bob"; }));

  TListaEventosTimer timers;
  timers.Eventos.resize(1);
  timers.Eventos[0].Nome = "Siren";
  // false writes the plain text; the reader passes true to parse the packed Base64 form it
  // receives.
  cases.push_back(TextCase("timer event text", kMaxTimerEventsTextSize, TimerEventsToText(timers, false),
                           [](const std::string& text) {
                             TListaEventosTimer back;
                             return ParseTimerEventArray(text, back, true) && back.Eventos.size() == 1;
                           }));

  // The manual event text is built by hand as a counted list of "EV" items, each holding a "NO"
  // name entry.
  cases.push_back(TextCase("manual event text", kMaxManualEventsTextSize,
                           JoinCountedParamList("EV", {JoinParamString({"NO:Open gate"})}),
                           [](const std::string& text) {
                             TManualEventArray back;
                             return ParseManualEventArray(text, back, true) && back.size() == 1 &&
                                    back[0].Name == "Open gate";
                           }));

  // The plain text gives the reference schedule bytes; the packed form must convert to the same
  // bytes.
  const TBytes saturday = ConvertOldFormatSchedule("4-SB:x", false);
  cases.push_back(TextCase("schedule text", kMaxScheduleTextSize, "4-SB:x", [saturday](const std::string& text) {
    return ConvertOldFormatSchedule(text, true) == saturday;
  }));

  TSystemObjectsRightsList rights;
  // One live-view right on a camera, given by QUID text and name.
  rights.Rights.push_back({TUserRightType::urCameraLiveView, kRequest.ToString(), "Gate"});
  cases.push_back(TextCase("rights text", kMaxRightsTextSize, SystemObjectsRightsToText(rights, false),
                           [](const std::string& text) {
                             TSystemObjectsRightsList back;
                             return SystemObjectsRightsFromText(text, back, true) && back.Rights.size() == 1;
                           }));

  // The actions text holds one "IM" entry containing "AT:1"; after reading, GetActions must return
  // exactly one action.
  cases.push_back(TextCase("event actions text", kMaxEventActionsTextSize,
                           JoinParamString({"IM:" + JoinParamString({"AT:1"})}), [](const std::string& text) {
                             TEventActions actions;
                             TEventActionRecordArray list;
                             return actions.Deserialize(text, true) && actions.GetActions(list) && list.size() == 1;
                           }));

  test::ExpectCapsHold(cases);
}

}  // namespace
}  // namespace sentrova::events
