/*
 * Exercises the event-action records and their containers through their serialized forms. Each
 * record type must round trip through Serialize and Deserialize. Blobs built by hand with Header,
 * Entry and Cat check how readers treat alternate parameter names, missing items and oversized
 * counts. Length-prefixed texts built by Section are parsed into TEventActions, which holds an
 * array of TEventActionRecord (type, data bytes and schedule) plus colour and receivers.
 * Placeholder replacement is traced down into the actions nested inside timer text, and the timer
 * and manual event parsers are checked for defaults, gaps, caps and packed (compressed Base64)
 * input.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <type_traits>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UPayloadLimits.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UEventActionRecords.h"
#include "lib/events/UEventActions.h"
#include "lib/events/USchedulingLibrary.h"
#include "lib/events/UTimerEvents.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace test;
using sentrova::base::TCommParams;
using enum TEventActionType;
using TKind = TEventActionVariableSystemObjects::TEventActionVariableSystemObjectType;

// Each record: defaults round trip, then every field changed round trips.
template <class X, class F>
void RoundTrip(F change) {
  X defaults;
  X back;
  back.SetDefaults();
  // Defaults must survive a trip: serializing a default X and reading it back must give the same
  // bytes.
  ASSERT_TRUE(back.Deserialize(defaults.Serialize()));
  EXPECT_EQ(back.Serialize(), defaults.Serialize());
  X changed;
  change(changed);
  // Guards the test itself: if change left every field at its default, the second round trip would
  // prove nothing.
  ASSERT_NE(changed.Serialize(), defaults.Serialize());
  ASSERT_TRUE(back.Deserialize(changed.Serialize()));
  EXPECT_EQ(back.Serialize(), changed.Serialize());
  // A blob without parameters reads as the defaults (requests: an empty blob
  // holds no request and fails).
  EXPECT_EQ(back.Deserialize(TCommParams().Serialize()), (!std::is_same_v<X, TEventActionHTTPRequestData>));
  // Even for the request record, whose read above returned false, back must now serialize exactly
  // as the defaults, so an empty or failed read drops the changed values read just before.
  EXPECT_EQ(back.Serialize(), defaults.Serialize());
}

// Each lambda moves at least one field away from its default; std::tie with std::tuple assigns
// several fields in one statement.
TEST(LibEventsActionRecords, EveryRecordRoundTrips) {
  RoundTrip<TEventActionSendEmailData>([](auto& r) {
    r.EmailGroup = "G";
    r.MessageText = "M";
    // Aggregate initialisation: the empty braces fill the base first, then the fields follow in
    // declaration order.
    r.AttachCameraImage = {{}, true, 3, "Cam1"};
    r.AttachEventImage = true;
    r.Playback.AddPlaybackLink = false;
    r.Playback.CustomServer.Port = 1;
    r.Playback.CustomServer.Password = "secret";
    r.SMSType = TEventActionSendEmailSMSType::smPersonalized;
  });
  // Nested records are also round tripped alone, so a failure points at the level that breaks.
  RoundTrip<TEventActionSendEmailAttachCameraImageDataPlaybackLink>([](auto& r) { r.CustomServer.Address = "a"; });
  RoundTrip<TEventActionSendEmailAttachCameraImageDataPlaybackLinkCustomServer>([](auto& r) {
    std::tie(r.UseCustomServer, r.Address, r.Port, r.AutoLogin, r.Username) = std::tuple(true, "h", 1, true, "u");
  });
  RoundTrip<TEventActionShowObjectsData>([](auto& r) { r.Objects = "Cam1"; });
  RoundTrip<TEventActionShowPlaybackLoopData>([](auto& r) {
    std::tie(r.Cameras, r.SecondsBefore, r.SecondsAfter, r.EdgePlayback) = std::tuple("C", 1, 2, true);
  });
  RoundTrip<TEventActionShowSnapshotsData>([](auto& r) {
    std::tie(r.Objects, r.NumberOfImages, r.IncludeEventSnapshot) = std::tuple("C", 4, false);
  });
  RoundTrip<TEventActionPlaySoundData>([](auto& r) {
    std::tie(r.Filename, r.RepeatType, r.PlayTime) = std::tuple("x.wav", TEventActionPlaySoundRepeatType::srLoop, 9);
  });
  RoundTrip<TEventActionSendMessageData>([](auto& r) { r.MessageText = "m"; });
  RoundTrip<TEventActionRequestAcknowledgeData>([](auto& r) { r.Mandatory = true; });
  RoundTrip<TEventActionSendPushNotificationData>([](auto& r) {
    std::tie(r.Group, r.CustomMessage, r.CustomObjects, r.Action) =
        std::tuple("g", "m", "o", TEventActionSendPushNotificationAction::naLive);
  });
  RoundTrip<TEventActionSendAudioClipData>([](auto& r) {
    std::tie(r.AudioFile, r.Devices, r.Loop, r.LoopTimes) = std::tuple("a", "d", true, 3);
  });
  // Presets are held as serialized bytes, so they go in through SetPresets; each record is {base,
  // camera, preset}.
  RoundTrip<TEventActionCallPresetData>([](auto& r) { r.SetPresets({TEventActionCallPresetRecord{{}, "Cam1", 4}}); });
  RoundTrip<TEventActionActivateOutputData>([](auto& r) {
    r.SetOutputs({TEventActionActivateOutputRecord{{}, "IO", TSystemObjectType::soIODevice, "1"}});
  });
  RoundTrip<TEventActionTriggerGlobalEventData>([](auto& r) { r.GlobalEvents = "E"; });
  // The comma operator assigns both fields in one expression statement.
  RoundTrip<TEventActionObjectActivationData>([](auto& r) { r.ActivateObjects = "a", r.DeactivateObjects = "b"; });
  RoundTrip<TEventActionHTTPRequestData>([](auto& r) {
    TEventActionHTTPRequestItem item;
    item.URL = "http://x";
    item.Password = "p";
    item.HTTPMethod = TEventActionHTTPRequestMethod::rqHTTPRenew;
    r.SetRequests({item});
  });
  RoundTrip<TEventActionCreateBookmarkData>([](auto& r) {
    std::tie(r.Cameras, r.StartTime, r.Title, r.Color, r.LockRecordings, r.LockExpiration, r.LockExpirationDays) =
        std::tuple("C", 5, "T", 7, true, true, 2);
  });
  RoundTrip<TEventActionDownloadMediaData>([](auto& r) { r.Seconds = 1, r.Cameras = "C"; });
  // "4-CO:0" is the text TimerEventsToText writes for an empty timer list.
  RoundTrip<TEventActionCreateTimerData>([](auto& r) { r.Timers = "4-CO:0"; });
  RoundTrip<TEventActionSendToVirtualMatrixData>([](auto& r) {
    TEventActionSendToVirtualMatrixRecord rec;
    rec.Monitors.Add("M1");
    rec.SystemObject = "Cam1";
    rec.ActionType = TEventActionSendToVirtualMatrixActionType::atView;
    r.SetRecords({rec});
  });
}

// Pins the names and the order of the eight top-level parameters of the email blob.
TEST(LibEventsActionRecords, EmailParameterNames) {
  TEventActionSendEmailData mail;
  mail.AttachCameraImage.NumberOfImages = 2;
  mail.AttachCameraImage.Cameras = "Cam1";
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(mail.Serialize()));
  const char* names[] = {"EmailGroup", "MessageText", "AttachCameraImage", "AttachCameraImageQuantity",
                         "AttachCameraImageCameras", "AttachEventImage", "Playback", "SMSType"};
  ASSERT_EQ(params.GetCount(), 8);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(params.GetParam(i)->Name(), names[i]);
  // NumberOfImages is stored under the name AttachCameraImageQuantity.
  EXPECT_EQ(params.ReadIntegerParam("AttachCameraImageQuantity"), 2);
  TCommParams playback;
  // Playback is a nested bytes blob, and CustomServer is nested again inside it; the default port
  // must come through both levels.
  ASSERT_TRUE(playback.Deserialize(params.ReadBytesParam("Playback")));
  TCommParams server;
  ASSERT_TRUE(server.Deserialize(playback.ReadBytesParam("CustomServer")));
  EXPECT_EQ(server.ReadIntegerParam("Port"), 8600);
}

// Header(n) followed by n entries forms a parameter blob, letting each reader be fed names it does
// not write itself.
TEST(LibEventsActionRecords, OlderReads) {
  TEventActionPlaySoundData sound;
  ASSERT_TRUE(sound.Deserialize(Cat({Header(2), Entry("SoundIndex", kInteger, IntData(3)),
                                     Entry("Filename", kString, TextData("x.wav"))})));
  // SoundIndex 3 wins over the Filename entry and becomes Alarm03.wav.
  EXPECT_EQ(sound.Filename, "Alarm03.wav");

  TEventActionActivateOutputRecord output;
  ASSERT_TRUE(output.Deserialize(Cat({Header(2), Entry("DeviceType", kInteger, IntData(1)),
                                      Entry("ObjectType", kInteger, IntData(1))})));
  // A DeviceType of 1 reads as soIODevice.
  EXPECT_EQ(output.DeviceType, TSystemObjectType::soIODevice);

  TEventActionHTTPRequestItem single;
  single.URL = "http://device/cgi";
  TEventActionHTTPRequestData request;
  // The array container accepts one serialized item as a one-element list, and that item gets its
  // default Name and Description.
  ASSERT_TRUE(request.Deserialize(single.Serialize()));
  TEventActionTEventActionHTTPRequestItemArray requests;
  ASSERT_TRUE(request.GetRequests(requests));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Name, "HTTP Action");
  EXPECT_EQ(requests[0].Description, "Action Description");
  EXPECT_TRUE(requests[0].IsValid());
  // An empty blob holds no request, so the read fails.
  EXPECT_FALSE(request.Deserialize({}));

  // "Count" 2 without "Item2": two elements, the second at its defaults.
  TEventActionCallPresetRecord first{{}, "Cam1", 3};
  TEventActionCallPresetData presets;
  presets.Presets = Cat({Header(2), Entry("Count", kInteger, IntData(2)), Entry("Item1", kBytes, first.Serialize())});
  TEventActionCallPresetRecordArray read;
  ASSERT_TRUE(presets.GetPresets(read));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].Camera, "Cam1");
  // The element whose "Item2" is missing keeps the record default, Preset -1.
  EXPECT_EQ(read[1].Preset, -1);
  // A count far beyond the items present sizes nothing beyond them.
  presets.Presets = Cat({Header(1), Entry("Count", kInteger, IntData(1000000000))});
  ASSERT_TRUE(presets.GetPresets(read));
  // EXPECT_LE rather than an exact count: the reader may give zero or one element but must not
  // size the array to the stated count.
  EXPECT_LE(read.size(), 1u);
}

TEST(LibEventsActionRecords, ActionRecord) {
  TEventActionRecord action;
  TEventActionShowObjectsData objects;
  objects.Objects = "Cam1";
  // Stores the data bytes, the record type and the schedule bytes {1, 2} together.
  action.SaveActionData(objects, {1, 2});
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(action.Serialize()));
  // The type is written as upper-case text.
  EXPECT_EQ(params.ReadStringParam("ActionType"), "SHOW_OBJECTS");

  TEventActionRecord back;
  // Lower-case type text is also accepted.
  ASSERT_TRUE(back.Deserialize(Cat({Header(1), Entry("ActionType", kString, TextData("show_objects"))})));
  EXPECT_EQ(back.ActionType, eaShowObjects);
  ASSERT_TRUE(back.Deserialize(action.Serialize()));
  TEventActionShowObjectsData read;
  ASSERT_TRUE(back.ReadActionData(read));
  EXPECT_EQ(read.Objects, "Cam1");
  EXPECT_EQ(back.Schedule, (TBytes{1, 2}));
  TEventActionPlaySoundData sound;
  sound.Filename = "keep";
  // Reading into a record of another type fails and leaves the target untouched.
  EXPECT_FALSE(back.ReadActionData(sound));
  EXPECT_EQ(sound.Filename, "keep");

  // A stored download action reads back as one.
  TEventActionDownloadMediaData download;
  // An empty schedule is allowed.
  action.SaveActionData(download, {});
  ASSERT_TRUE(back.Deserialize(action.Serialize()));
  EXPECT_EQ(back.ActionType, eaDownloadMedia);
  // Download media is stored and read back, but SupportedEventActionTypes does not list it.
  EXPECT_FALSE(SupportedEventActionTypes().Contains(eaDownloadMedia));
  EXPECT_FALSE(SupportedEventActionTypes().Contains(eaNone));
  EXPECT_TRUE(SupportedEventActionTypes().Contains(eaCreateTimer));
  TEventActionType type = eaSendEmail;
  // Unknown text sets eaNone rather than leaving the earlier value in place.
  StrToEventActionType(type, "unknown");
  EXPECT_EQ(type, eaNone);
}

TEST(LibEventsActionRecords, BookmarkFromAction) {
  TEventActionCreateBookmarkData data;
  data.StartTime = 30;
  data.Cameras = "Cam1,Cam2";
  data.Title = "T";
  const auto bookmark = data.ToBookmarkData();
  // Dates are in days, so multiplying by 86400 gives seconds: a StartTime of 30 spans 30 seconds.
  EXPECT_NEAR((bookmark.Bookmark.EndDate - bookmark.Bookmark.StartDate) * 86400.0, 30.0, 1e-3);
  EXPECT_EQ(bookmark.Bookmark.Title, "T");
  EXPECT_EQ(bookmark.Bookmark.Color, 255);
  // The comma-separated camera text is split into one item per camera.
  EXPECT_EQ(bookmark.Cameras.Items(), (sentrova::base::TStringArray{"Cam1", "Cam2"}));
}

TEST(LibEventsActions, ParamsAndColour) {
  const TBytes defaults = TEventActions{}.Serialize();
  // Pins the size of the default blob at 78 bytes; any change to default values or names shows up
  // here.
  EXPECT_EQ(defaults.size(), 78u);
  TCommParams check;
  ASSERT_TRUE(check.Deserialize(defaults));
  // The colour is written as text, and the default is "NONE".
  EXPECT_EQ(check.ReadStringParam("Color"), "NONE");

  TCommParams params;
  // With dotted names, each parameter is written as prefix, dot, then its own name.
  params.DottedParamNames = true;
  TEventActions actions;
  actions.Color = TEventColor::ecRed;
  actions.Receivers.Users = "bob";
  actions.SaveParams(params, "Events.Motion");
  for (const char* name : {"Events.Motion.Actions", "Events.Motion.ReceiversUserGroups",
                           "Events.Motion.ReceiversUsers", "Events.Motion.Color"})
    EXPECT_TRUE(params.ParamExists(name)) << name;
  TEventActions back;
  back.ReadParams(params, "Events.Motion");
  EXPECT_EQ(back, actions);
  // Reading from empty params resets every field to its default instead of keeping the values read
  // before.
  back.ReadParams(TCommParams(), "Events.Motion");
  EXPECT_EQ(back, TEventActions{});

  // Colour text is matched without regard to case; unknown text reads as ecNone and the read still
  // succeeds.
  for (const auto& [text, color] : {std::pair{"Purple", TEventColor::ecPurple}, {"Violet", TEventColor::ecNone}}) {
    ASSERT_TRUE(back.Deserialize(Cat({Header(1), Entry("Color", kString, TextData(text))})));
    EXPECT_EQ(back.Color, color) << text;
  }
  // Undecodable bytes still return true and leave the defaults.
  EXPECT_TRUE(back.Deserialize(TBytes{1, 2, 3}));
  EXPECT_EQ(back, TEventActions{});
}

// Builds a length-prefixed key:value text with AddParamItem and JoinParamString; values can be
// Section results, which gives the nesting.
std::string Section(std::initializer_list<std::pair<std::string, std::string>> items) {
  sentrova::base::TStringArray a;
  for (const auto& [k, v] : items) sentrova::base::AddParamItem(a, k, v);
  return sentrova::base::JoinParamString(a);
}

TEST(LibEventsActions, OlderTextForm) {
  // Each two-letter section holds one action, with "AT" as its active flag; "IM" is inactive, and
  // "AR" carries the receivers.
  const std::string text = Section({{"EM", Section({{"AT", "1"}, {"DGR", "Ops"}, {"ACIA", "1"}, {"SMS", "x"}})},
                                    {"IM", Section({{"AT", "0"}, {"DCA", "Cam1"}})},
                                    {"SM", Section({{"AT", "1"}, {"DID", "7"}, {"AG", "4-SB:x"}})},
                                    {"ME", Section({{"AT", "true"}, {"DME", "m"}})},
                                    {"AR", Section({{"UGR", "G"}, {"USR", "U"}})}});
  TEventActions actions;
  actions.Color = TEventColor::ecRed;
  ASSERT_TRUE(actions.Deserialize(text, false));
  // Red is replaced by ecNone because the text has no colour.
  EXPECT_EQ(actions.Color, TEventColor::ecNone);
  EXPECT_EQ(actions.Receivers.UserGroups, "G");
  EXPECT_EQ(actions.Receivers.Users, "U");
  TEventActionRecordArray list;
  ASSERT_TRUE(actions.GetActions(list));
  // Only two records come out, the email first and then the sound.
  ASSERT_EQ(list.size(), 2u);
  TEventActionSendEmailData mail;
  ASSERT_TRUE(list[0].ReadActionData(mail));
  EXPECT_EQ(mail.EmailGroup, "Ops");
  EXPECT_TRUE(mail.AttachCameraImage.AttachCameraImage);
  TEventActionPlaySoundData sound;
  ASSERT_TRUE(list[1].ReadActionData(sound));
  // DID 7 becomes Alarm07.wav, and the PlayTime the text does not give reads as 5.
  EXPECT_EQ(sound.Filename, "Alarm07.wav");
  EXPECT_EQ(sound.PlayTime, 5);
  // The "AG" item becomes the record's schedule through ConvertOldFormatSchedule, unpacked.
  EXPECT_EQ(list[1].Schedule, ConvertOldFormatSchedule("4-SB:x", false));
  // Each selected action's description is put in parentheses, and the entries are joined with ",
  // ".
  EXPECT_EQ(actions.GetSelectedActionDescriptions(),
            "(" + EventActionTypeDescription(eaSendEmail) + "), (" + EventActionTypeDescription(eaPlaySound) + ")");

  // Packed, and nothing active: still the array form, "Count" 0.
  ASSERT_TRUE(actions.Deserialize(sentrova::base::CompressStrToBase64(text), true));
  ASSERT_TRUE(actions.Deserialize(Section({{"IM", Section({{"AT", "0"}})}}), false));
  // The Actions bytes are not empty even when no action is present, because they hold the array
  // with its count.
  EXPECT_FALSE(actions.Actions.empty());
  ASSERT_TRUE(actions.GetActions(list));
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(actions.GetSelectedActionDescriptions(), "");
}

TEST(LibEventsActions, OlderPresetsOutputsAndRequests) {
  // "CO" gives the element count, and "REG0" to "REG2" give the elements.
  const std::string presets = Section({{"CO", "3"},
                                       {"REG0", Section({{"CAM", "Cam1"}, {"ID", "4"}})},
                                       {"REG1", Section({{"ID", "5"}})},
                                       {"REG2", Section({{"CAM", "Cam3"}, {"ID", "6"}})}});
  const std::string outputs = Section({{"CO", "2"},
                                       {"REG0", Section({{"CAM", "Cam1"}, {"ID", "1"}})},
                                       {"REG1", Section({{"NO", "Box"}, {"TP", "1"}, {"ID", "2"}})}});
  const std::string text = Section({{"PR", Section({{"AT", "1"}, {"DPR", presets}})},
                                    {"SA", Section({{"AT", "1"}, {"DSA", outputs}})},
                                    {"HR", Section({{"AT", "1"}, {"DUR", "http://x"}, {"DPW", "pw"}})}});
  TEventActions actions;
  ASSERT_TRUE(actions.Deserialize(text, false));
  TEventActionRecordArray list;
  ASSERT_TRUE(actions.GetActions(list));
  ASSERT_EQ(list.size(), 3u);
  TEventActionCallPresetData presetData;
  ASSERT_TRUE(list[0].ReadActionData(presetData));
  TEventActionCallPresetRecordArray presetArray;
  ASSERT_TRUE(presetData.GetPresets(presetArray));
  ASSERT_EQ(presetArray.size(), 3u);
  EXPECT_EQ(presetArray[0].Camera, "Cam1");
  EXPECT_EQ(presetArray[0].Preset, 4);
  for (int i : {1, 2}) {
    EXPECT_EQ(presetArray[i].Camera, "");
    EXPECT_EQ(presetArray[i].Preset, 0);
  }
  TEventActionActivateOutputData outputData;
  ASSERT_TRUE(list[1].ReadActionData(outputData));
  TEventActionActivateOutputRecordArray outputArray;
  ASSERT_TRUE(outputData.GetOutputs(outputArray));
  ASSERT_EQ(outputArray.size(), 2u);
  // An element without "TP" reads as a camera; "TP" 1 reads as an I/O device.
  EXPECT_EQ(outputArray[0].DeviceType, TSystemObjectType::soCamera);
  EXPECT_EQ(outputArray[1].DeviceType, TSystemObjectType::soIODevice);
  EXPECT_EQ(outputArray[1].Output, "2");
  TEventActionHTTPRequestData requestData;
  ASSERT_TRUE(list[2].ReadActionData(requestData));
  TEventActionTEventActionHTTPRequestItemArray requests;
  ASSERT_TRUE(requestData.GetRequests(requests));
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].URL, "http://x");
  // Password is read through AsString.
  EXPECT_EQ(requests[0].Password.AsString(), "pw");

  // An output's device type that is not a number: False, at the defaults.
  const std::string bad = Section({{"SA", Section({{"AT", "1"}, {"DSA", Section({{"CO", "1"},
                                                                                 {"REG0", Section({{"NO", "B"}, {"TP", "x"}, {"ID", "1"}})}})}})}});
  actions.Color = TEventColor::ecRed;
  EXPECT_FALSE(actions.Deserialize(bad, false));
  // The failed read resets the whole object, including the red colour set just before.
  EXPECT_EQ(actions, TEventActions{});
}

TEST(LibEventsActions, ReplacePlaceholders) {
  const TQUID camera = TEventActionVariableSystemObjects::VariableQUID(TKind::vsoAssignedCamera);
  TSystemObjectDataList placeholder;
  // Appends the assigned-camera placeholder, so SaveToString below writes the placeholder into the
  // action data.
  TEventActionVariableSystemObjects::AddVariableSystemObject(TKind::vsoAssignedCamera, TSystemObjectType::soCamera,
                                                             placeholder);
  // Maps the placeholder QUID to a real camera named Gate.
  const TEventActionVariableSystemObjectsReplaceDataArray variables = {
      {camera, TSystemObjectData::Create(TSystemObjectType::soCamera, TQUID{}, "Gate", "", TQUID{}, {})}};

  // Only a preset action names the placeholder: nothing changes.
  TEventActionCallPresetData presets;
  presets.SetPresets({TEventActionCallPresetRecord{{}, placeholder.SaveToString(), 1}});
  TEventActionRecord presetAction;
  presetAction.SaveActionData(presets, {});
  TEventActions actions;
  actions.SetActions({presetAction});
  const TBytes before = actions.Actions;
  // False means nothing was replaced, and the Actions bytes must stay identical.
  EXPECT_FALSE(actions.ReplaceVariableSystemObjects(variables));
  EXPECT_EQ(actions.Actions, before);

  // Show objects replaces, and so do the timers' own actions.
  TEventActionShowObjectsData show;
  show.Objects = placeholder.SaveToString();
  TEventActionRecord showAction;
  showAction.SaveActionData(show, {9});
  TEventActions inner;
  inner.SetActions({showAction});
  TListaEventosTimer timers;
  timers.Eventos.push_back(TEventoTimer{"T1", "", 10, inner, false, ""});
  TEventActionCreateTimerData timerData;
  // A timer's actions travel as text inside the CreateTimer data, so replacement must parse that
  // text, rewrite it and store it again.
  timerData.Timers = TimerEventsToText(timers, false);
  TEventActionRecord timerAction;
  timerAction.SaveActionData(timerData, {});
  actions.SetActions({presetAction, showAction, timerAction});
  // Returns true because at least one action changed.
  ASSERT_TRUE(actions.ReplaceVariableSystemObjects(variables));

  TEventActionRecordArray list;
  ASSERT_TRUE(actions.GetActions(list));
  ASSERT_TRUE(list[1].ReadActionData(show));
  // The replaced object list is written in its SaveToString form, "1;Gate".
  EXPECT_EQ(show.Objects, "1;Gate");
  // The schedule is kept through the rewrite.
  EXPECT_EQ(list[1].Schedule, TBytes{9});
  ASSERT_TRUE(list[2].ReadActionData(timerData));
  ASSERT_TRUE(ParseTimerEventArray(timerData.Timers, timers, false));
  TEventActionRecordArray timerActions;
  ASSERT_TRUE(timers.Eventos[0].EventActions.GetActions(timerActions));
  ASSERT_TRUE(timerActions[0].ReadActionData(show));
  EXPECT_EQ(show.Objects, "1;Gate");
}

TEST(LibEventsTimerTexts, WriteAndRead) {
  TListaEventosTimer list;
  // An empty list still writes its count.
  EXPECT_EQ(TimerEventsToText(list, false), "4-CO:0");
  list.Eventos.push_back(TEventoTimer{"T1", "D", 30, TEventActions{}, true, "E1"});
  list.Eventos[0].EventActions.Color = TEventColor::ecBlue;
  TListaEventosTimer back;
  const std::string text = TimerEventsToText(list, false);
  // CancelOnEvent true is written as COE:1.
  EXPECT_NE(text.find("5-COE:1"), std::string::npos);
  ASSERT_TRUE(ParseTimerEventArray(text, back, false));
  ASSERT_EQ(back.Eventos.size(), 1u);
  EXPECT_EQ(back.Eventos[0].Timer, 30);
  EXPECT_TRUE(back.Eventos[0].CancelOnEvent);
  EXPECT_EQ(back.Eventos[0].CancelOnEventEvents, "E1");
  // The nested actions, including their colour, come back equal.
  EXPECT_EQ(back.Eventos[0].EventActions, list.Eventos[0].EventActions);

  const std::string packed = TimerEventsToText(list, true);
  // Packed text must be read with packed=true.
  ASSERT_TRUE(ParseTimerEventArray(packed, back, true));
  EXPECT_EQ(back.Eventos.size(), 1u);
  ASSERT_TRUE(ParseTimerEventArray(packed, back, false));
  // Read as plain text, the packed form yields no events, yet the call still returns true.
  EXPECT_TRUE(back.Eventos.empty());
}

TEST(LibEventsTimerTexts, AListAsLongAsItsCapAllowsReadsEveryEvent) {
  // Events written out of order, and keys in other letter cases, are found.
  constexpr int kEvents = 45000;
  sentrova::base::TStringArray items{"CO:" + std::to_string(kEvents)};
  // Events are written in descending order, and the key alternates between "EV" and "ev".
  for (int i = kEvents; i >= 1; --i)
    items.push_back((i % 2 ? "EV" : "ev") + std::to_string(i) + ":" +
                    sentrova::base::JoinParamString({"NO:n" + std::to_string(i)}));
  const std::string text = sentrova::base::JoinParamString(items);
  // The text must fit kMaxManualEventsTextSize, or the test would measure the cap instead of the
  // parser.
  ASSERT_LE(text.size(), sentrova::base::kMaxManualEventsTextSize);
  TManualEventArray manual;
  ASSERT_TRUE(ParseManualEventArray(sentrova::base::CompressStrToBase64(text), manual, true));
  ASSERT_EQ(manual.size(), static_cast<std::size_t>(kEvents));
  // The result is ordered by event index, not by the order in the text.
  EXPECT_EQ(manual.front().Name, "n1");
  EXPECT_EQ(manual.back().Name, "n" + std::to_string(kEvents));
}

TEST(LibEventsTimerTexts, EdgeCases) {
  TListaEventosTimer timers;
  // No "TM": 5; "COE" "True": False; a blank name is a name.
  ASSERT_TRUE(ParseTimerEventArray("4-CO:1" + std::string("20-EV1:4-NO: 8-COE:True"), timers, false));
  // With no "TM" item, Timer defaults to 5.
  EXPECT_EQ(timers.Eventos[0].Timer, 5);
  EXPECT_FALSE(timers.Eventos[0].CancelOnEvent);
  // The second of three has no "EV" item.
  const std::string three = "4-CO:3" + std::string("11-EV1:4-NO:A") + "11-EV3:4-NO:C";
  // A missing item makes the call return false, but the list is still sized to the count.
  EXPECT_FALSE(ParseTimerEventArray(three, timers, false));
  ASSERT_EQ(timers.Eventos.size(), 3u);
  EXPECT_EQ(timers.Eventos[0].Nome, "A");
  EXPECT_EQ(timers.Eventos[2].Nome, "");
  // A huge count in a short text.
  EXPECT_FALSE(ParseTimerEventArray("13-CO:1000000000", timers, false));
  EXPECT_LE(timers.Eventos.size(), 1u);
  // A count that is not a number returns true with an empty list.
  EXPECT_TRUE(ParseTimerEventArray("4-CO:x", timers, false));
  EXPECT_TRUE(timers.Eventos.empty());

  TManualEventArray manual;
  // For manual events a name of only spaces fails, unlike the blank timer name above.
  EXPECT_FALSE(ParseManualEventArray("4-CO:1" + std::string("12-EV1:6-NO:   "), manual, false));
  ASSERT_TRUE(ParseManualEventArray("4-CO:1" + std::string("13-EV1:7-NO:Door"), manual, false));
  EXPECT_EQ(manual[0].Name, "Door");
}

}  // namespace
}  // namespace sentrova::events
