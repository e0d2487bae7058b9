/*
 * Checks the analytics configuration records against hand-built parameter bytes and by behaviour.
 * It covers the exact bytes written at defaults, round-trips of a sample whose fields differ from
 * the defaults, SetDefaults and ValidateData, the registration columns with their captions, audit
 * diff texts, system-object conversion and the lists' name lookup. Golden bytes are built with
 * Cat, Header and Entry. Each Header's number equals the count of Entry items that follow it in
 * the same Cat, and nested records go in as bytes entries.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/Settings.h"
#include "lib/analytics/UAnalyticsLibrary.Configurations.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using sentrova::base::AuditEventCaption;
using sentrova::base::TAuditEvent;
using sentrova::events::TRegistrationExtendedColumns;
using sentrova::events::TSystemObjectType;
using Column = sentrova::events::TRegistrationExtendedColumnType;

// Strings go in as their TextData bytes; an empty string field is written as an entry with no
// bytes ({}).
TBytes Text(std::string_view text) { return TextData(text); }

// The default event-actions record, shared by the Failure and Restored goldens: no actions, empty
// receiver groups and users, and the colour ecNone.
TBytes EventActionsRecord() {
  return Cat({Header(3), Entry("Actions", kBytes, {}),
              Entry("Receivers", kBytes,
                    Cat({Header(2), Entry("UserGroups", kString, {}), Entry("Users", kString, {})})),
              Entry("Color", kString, Text("ecNone"))});
}

// A configuration at its defaults, named "Door", with the edge password "pw".
TBytes ConfigurationGolden() {
  // Server data at its defaults: SSL off, the atSentrova engine, and continuous activation with
  // preset -1, as the Defaults test also checks.
  const TBytes server = Cat(
      {Header(5), Entry("MediaProfile", kString, {}), Entry("Network", kString, {}),
       Entry("UseSSL", kString, Text("False")), Entry("Engine", kString, Text("atSentrova")),
       Entry("Activation", kBytes,
             Cat({Header(2), Entry("ActivationType", kString, Text("aaContinuous")),
                  Entry("ActivationByPreset", kBytes, Cat({Header(1), Entry("Preset", kInteger, IntData(-1))}))}))});
  // Edge server data: port 80 by default, and the password "pw" set by the Golden test appears as
  // a text entry.
  const TBytes edge =
      Cat({Header(8), Entry("ServerType", kString, {}), Entry("Version", kString, {}), Entry("Address", kString, {}),
           Entry("Port", kInteger, IntData(80)), Entry("UseSSL", kString, Text("False")), Entry("User", kString, {}),
           Entry("Password", kString, Text("pw")), Entry("CameraID", kString, {})});
  // Communication failure at its defaults: active, 60 seconds, retriggered.
  const TBytes failure = Cat({Header(4), Entry("Activate", kString, Text("True")),
                              Entry("FailureTime", kInteger, IntData(60)), Entry("Retrigger", kString, Text("True")),
                              Entry("EventActions", kBytes, EventActionsRecord())});
  // Restored at its defaults: active, and only after a failure.
  const TBytes restored =
      Cat({Header(3), Entry("Activate", kString, Text("True")), Entry("TriggerOnFailureOnly", kString, Text("True")),
           Entry("EventActions", kBytes, EventActionsRecord())});
  const TBytes events =
      Cat({Header(2),
           Entry("Communication", kBytes,
                 Cat({Header(2), Entry("Failure", kBytes, failure), Entry("Restored", kBytes, restored)})),
           Entry("Advanced", kBytes, Cat({Header(1), Entry("SuppressionTime", kInteger, IntData(0))}))});
  // The top record: fourteen fields in the order Serialize must write them. ConfigData and
  // OperationSchedule are empty, and Options holds only MetadataOffset 0.
  return Cat({Header(14), Entry("Active", kString, Text("True")), Entry("Name", kString, Text("Door")),
              Entry("Description", kString, {}),
              Entry("Group", kString, Text("00000000-0000-0000-0000-000000000000")), Entry("Camera", kString, {}),
              Entry("ProcessingType", kString, Text("apServer")), Entry("ServerData", kBytes, server),
              Entry("EdgeServerData", kBytes, edge), Entry("ConfigData", kBytes, {}),
              Entry("OperationSchedule", kBytes, {}), Entry("UserRights", kString, {}),
              Entry("UserGroupRights", kString, {}),
              Entry("Options", kBytes, Cat({Header(1), Entry("MetadataOffset", kInteger, IntData(0))})),
              Entry("Events", kBytes, events)});
}

// The fields set here all differ from their defaults (compare the Defaults test), so a field that
// the serializer, the comparison or SetDefaults leaves out shows up as a failure.
TAnalyticsConfigurationData SampleConfiguration() {
  TAnalyticsConfigurationData data;
  data.Active = false;
  data.Name = "Door";
  data.Description = "Main entrance";
  data.Group.FromString("0f8fad5b-d9cb-469f-a165-70867728950e");
  data.Camera = "Cam 1";
  data.ProcessingType = TAnalyticsProcessingType::apEdgeServer;
  // Server data in field order: media profile, network, SSL on, the VCA Core engine and activation
  // by preset 4.
  data.ServerData = {"Profile 2", "Net A", true, TAnalyticsEngineType::atVCACore,
                     {TAnalyticsActivationType::aaConditionalByPreset, {4}}};
  // Edge data in the golden's field order: server type, version, address, port 8443, SSL, user,
  // password and camera id.
  data.EdgeServerData = {"Edge", "2.1", "10.0.0.9", 8443, true, "admin", dossiva::base::TSafeString("s3cret"), "cam-7"};
  data.ConfigData = {1, 2, 3};
  data.OperationSchedule = {9};
  data.UserRights = "ana,bia";
  data.UserGroupRights = "ops";
  data.Options.MetadataOffset = 120;
  // Failure: inactive, 15 seconds, no retrigger, then actions, receivers and the red colour.
  // Restored has the same shape without the time.
  data.Events.Communication.Failure = {false, 15, false, {{7, 7}, {"g1", "u1"}, sentrova::events::TEventColor::ecRed}};
  data.Events.Communication.Restored = {false, false, {{5}, {"g2", "u2"}, sentrova::events::TEventColor::ecBlue}};
  data.Events.Advanced.SuppressionTime = 30;
  return data;
}

// Defaults plus the name and the edge password must serialize byte for byte to the golden.
TEST(LibAnalyticsConfigurations, Golden) {
  TAnalyticsConfigurationData data;
  data.Name = "Door";
  data.EdgeServerData.Password = dossiva::base::TSafeString("pw");
  EXPECT_EQ(data.Serialize(), ConfigurationGolden());

  // The snapshot set is the eight bytes of the set (bits 13 and 36), the
  // render items the two bytes of all twelve options.
  const TBytes options = Cat(
      {Header(3),
       Entry("Database", kBytes,
             Cat({Header(2), Entry("ActivateRecordCleaner", kString, Text("False")),
                  Entry("RecordCleanerDays", kInteger, IntData(30))})),
       Entry("Events", kBytes,
             Cat({Header(3), Entry("SaveSnapshotItems", kBytes, {0x00, 0x20, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}),
                  Entry("SaveMode", kString, Text("asmDatabase")), Entry("SaveLocation", kString, {})})),
       Entry("MetaRender", kBytes,
             Cat({Header(2), Entry("RenderItems", kBytes, {0xFF, 0x0F}),
                  Entry("TextFontSize", kInteger, IntData(10))}))});
  // Default options: record cleaner off at 30 days, snapshots saved to the database with no
  // location, and font size 10.
  EXPECT_EQ(TAnalyticsConfigurationOptions{}.Serialize(), options);

  TAnalyticsConfigurationStatusList statuses;
  TAnalyticsConfigurationStatus status;
  status.Name = "Door";
  status.ActiveTime = 125;
  status.Working = true;
  status.CurrentServer.ProcessedFrames = 7;
  statuses.Add(status);
  // A status record with all thirteen fields. The two times are 64-bit entries, and the current
  // server is a nested five-field record.
  const TBytes statusRecord = Cat(
      {Header(13), Entry("Name", kString, Text("Door")), Entry("Camera", kString, {}),
       Entry("Description", kString, {}), Entry("MediaProfile", kString, {}), Entry("FPS", kInteger, IntData(0)),
       Entry("ActiveTime", kInt64, Int64Data(125)), Entry("InactiveTime", kInt64, Int64Data(0)),
       Entry("Working", kString, Text("True")), Entry("Status", kString, {}), Entry("Address", kString, {}),
       Entry("ProcessingNetwork", kString, {}), Entry("LostFrames", kInteger, IntData(0)),
       Entry("CurrentServer", kBytes,
             Cat({Header(5), Entry("Address", kString, {}), Entry("LostFrames", kInteger, IntData(0)),
                  Entry("IgnoredFrames", kInteger, IntData(0)), Entry("ProcessedFrames", kInteger, IntData(7)),
                  Entry("ErrorFrames", kInteger, IntData(0))}))});
  // Lists are written as a count under "CO", followed by one "REC<i>" bytes entry per item (here
  // only REC0).
  EXPECT_EQ(statuses.Serialize(),
            Cat({Header(2), Entry("CO", kInteger, IntData(1)), Entry("REC0", kBytes, statusRecord)}));

  // Camera entries in field order: name, model, firmware, media profiles and presets; the last two
  // are comma-separated texts.
  TAnalyticsConfigurationCameraList cameras;
  cameras.Add({"Cam 1", "M", "F", "P1,P2", "1,2"});
  const TBytes cameraRecord =
      Cat({Header(5), Entry("Camera", kString, Text("Cam 1")), Entry("Model", kString, Text("M")),
           Entry("Firmware", kString, Text("F")), Entry("MediaProfiles", kString, Text("P1,P2")),
           Entry("Presets", kString, Text("1,2"))});
  EXPECT_EQ(cameras.Serialize(),
            Cat({Header(2), Entry("CO", kInteger, IntData(1)), Entry("REC0", kBytes, cameraRecord)}));
}

// Each round-trip requires Deserialize to report success and the result to compare equal to what
// was written.
TEST(LibAnalyticsConfigurations, RoundTrips) {
  const TAnalyticsConfigurationData sample = SampleConfiguration();
  TAnalyticsConfigurationData back;
  ASSERT_TRUE(back.Deserialize(sample.Serialize()));
  EXPECT_EQ(back, sample);

  // Copies of the sample that differ only by name must come back in the same order and be equal
  // item by item.
  TAnalyticsConfigurationDataList list;
  for (const char* name : {"Door", "Gate", "Yard"}) {
    TAnalyticsConfigurationData item = sample;
    item.Name = name;
    list.Add(item);
  }
  TAnalyticsConfigurationDataList listBack;
  ASSERT_TRUE(listBack.Deserialize(list.Serialize()));
  ASSERT_EQ(listBack.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(listBack[i], list[i]);

  TAnalyticsConfigurationOptions options;
  options.Database = {true, 7};
  // Options events in field order: a snapshot set with only fire, saving to disk, and the save
  // folder.
  options.Events = {{TAnalyticsEventType::aeFire}, TAnalyticsConfigurationOptionsEventsSaveMode::asmDisk, "/srv/a"};
  options.MetaRender.RenderItems = {TAnalyticsMetaRenderOptionType::mroLines};
  options.MetaRender.TextFontSize = 14;
  TAnalyticsConfigurationOptions optionsBack;
  ASSERT_TRUE(optionsBack.Deserialize(options.Serialize()));
  EXPECT_EQ(optionsBack, options);

  // A number the record needs is missing: the serializer's False.
  TAnalyticsConfigurationOptionsDatabase database;
  EXPECT_FALSE(database.Deserialize(Cat({Header(1), Entry("ActivateRecordCleaner", kString, Text("True"))})));
}

// SetDefaults on the fully changed sample must bring back each default the golden shows, including
// the empty group and the empty password.
TEST(LibAnalyticsConfigurations, Defaults) {
  TAnalyticsConfigurationData data = SampleConfiguration();
  data.SetDefaults();
  EXPECT_TRUE(data.Active);
  EXPECT_TRUE(data.Name.empty());
  EXPECT_TRUE(data.Group.IsEmpty());
  EXPECT_EQ(data.ProcessingType, TAnalyticsProcessingType::apServer);
  EXPECT_EQ(data.ServerData.Engine, TAnalyticsEngineType::atSentrova);
  EXPECT_FALSE(data.ServerData.UseSSL);
  EXPECT_EQ(data.ServerData.Activation.ActivationType, TAnalyticsActivationType::aaContinuous);
  EXPECT_EQ(data.ServerData.Activation.ActivationByPreset.Preset, -1);
  EXPECT_EQ(data.EdgeServerData.Port, 80);
  EXPECT_TRUE(data.EdgeServerData.Password.IsEmpty());
  const auto& failure = data.Events.Communication.Failure;
  EXPECT_TRUE(failure.Activate);
  EXPECT_EQ(failure.FailureTime, 60);
  EXPECT_TRUE(failure.Retrigger);
  EXPECT_EQ(failure.EventActions, sentrova::events::TEventActions{});
  EXPECT_TRUE(data.Events.Communication.Restored.Activate);
  EXPECT_TRUE(data.Events.Communication.Restored.TriggerOnFailureOnly);
  EXPECT_EQ(data.Options.MetadataOffset, 0);
  EXPECT_EQ(data.Events.Advanced.SuppressionTime, 0);
  EXPECT_TRUE(data.ConfigData.empty());

  // The options and the status are changed first so that SetDefaults has something to reset; the
  // status must then equal a freshly made one.
  TAnalyticsConfigurationOptions options;
  options.Database = {true, 1};
  options.Events.SaveMode = TAnalyticsConfigurationOptionsEventsSaveMode::asmDisk;
  options.MetaRender = {{}, 3};
  options.SetDefaults();
  EXPECT_FALSE(options.Database.ActivateRecordCleaner);
  EXPECT_EQ(options.Database.RecordCleanerDays, 30);
  EXPECT_EQ(options.Events.SaveMode, TAnalyticsConfigurationOptionsEventsSaveMode::asmDatabase);
  EXPECT_TRUE(options.Events.SaveSnapshotItems.Contains(TAnalyticsEventType::aeFaceDetection));
  EXPECT_TRUE(options.Events.SaveSnapshotItems.Contains(TAnalyticsEventType::aeFaceRecognition));
  EXPECT_EQ(options.MetaRender.RenderItems, AllAnalyticsMetaRenderOptions());
  EXPECT_EQ(options.MetaRender.TextFontSize, 10);
  // ToMetaRenderSettings carries the font size and the render set as they are, so an empty set
  // stays empty.
  const TAnalyticsMetaRenderSettings settings = TAnalyticsConfigurationOptionsMetaRender{{}, 12}.ToMetaRenderSettings();
  EXPECT_EQ(settings.TextFontSize, 12);
  EXPECT_TRUE(settings.RenderOptions.IsEmpty());

  TAnalyticsConfigurationStatus status;
  status.Camera = "Cam 1";
  status.CurrentServer.Address = "10.0.0.1";
  status.SetDefaults();
  EXPECT_EQ(status, TAnalyticsConfigurationStatus{});
}

// ValidateData clamps rather than rejects, and still answers true. MetadataOffset goes into
// 0..2000 (2500 gives 2000, -5 gives 0). FailureTime is raised to at least 1 (0 and -3 give 1).
// SuppressionTime is raised to at least 0 (-1 and -100 give 0). The last two rows sit on or inside
// the bounds and stay as they are.
TEST(LibAnalyticsConfigurations, ValidateData) {
  const struct {
    std::int32_t Offset, FailureTime, Suppression;
    std::int32_t WantOffset, WantFailureTime, WantSuppression;
  } cases[] = {
      {2500, 0, -1, 2000, 1, 0},
      {-5, -3, -100, 0, 1, 0},
      {2000, 1, 0, 2000, 1, 0},
      {1999, 60, 5, 1999, 60, 5},
  };
  for (const auto& c : cases) {
    TAnalyticsConfigurationData data;
    data.Options.MetadataOffset = c.Offset;
    data.Events.Communication.Failure.FailureTime = c.FailureTime;
    data.Events.Advanced.SuppressionTime = c.Suppression;
    EXPECT_TRUE(data.Options.ValidateData());
    EXPECT_TRUE(data.Events.ValidateData());
    EXPECT_EQ(data.Options.MetadataOffset, c.WantOffset) << c.Offset;
    EXPECT_EQ(data.Events.Communication.Failure.FailureTime, c.WantFailureTime) << c.FailureTime;
    EXPECT_EQ(data.Events.Advanced.SuppressionTime, c.WantSuppression) << c.Suppression;
  }
}

std::string ValueOf(const TRegistrationExtendedColumns& columns, Column type) {
  const int i = columns.IndexOf(type);
  return i < 0 ? "<none>" : columns[i].Value.Str;
}

// ExtendedColumns gives thirteen columns in a fixed order, with Portuguese captions for the enum
// and flag values. Only name and description show by default and cannot be hidden, and description
// is 300 wide.
TEST(LibAnalyticsConfigurations, ConfigurationColumns) {
  TAnalyticsConfigurationData data = SampleConfiguration();
  // With server processing and Active true, the processing, activated and SSL columns read the
  // server-side values.
  data.ProcessingType = TAnalyticsProcessingType::apServer;
  data.Active = true;
  TRegistrationExtendedColumns columns;
  ASSERT_TRUE(columns.Deserialize(data.ExtendedColumns()));
  const struct {
    Column Type;
    const char* Value;
    bool AutoShow, CanBeHidden;
    std::int32_t Width;
  } expected[] = {
      {Column::rcName, "Door", true, false, 150},
      {Column::rcDescription, "Main entrance", true, false, 300},
      {Column::rcGroup, "0f8fad5b-d9cb-469f-a165-70867728950e", false, true, 150},
      {Column::rcCamera, "Cam 1", false, true, 150},
      {Column::rcProcessing, "Processar o analítico em servidor", false, true, 150},
      {Column::rcMediaProfile, "Profile 2", false, true, 150},
      {Column::rcProcessNetwork, "Net A", false, true, 150},
      {Column::rcEngine, "Profissional", false, true, 150},
      {Column::rcActivationType, "Condicional por preset", false, true, 150},
      {Column::rcActivated, "Sim", false, true, 150},
      {Column::rcMetadataOffset, "120", false, true, 150},
      {Column::rcEventSuppressionTime, "30", false, true, 150},
      {Column::rcUseSSL, "Sim", false, true, 150},
  };
  ASSERT_EQ(columns.Count(), static_cast<int>(std::size(expected)));
  for (int i = 0; i < columns.Count(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(columns[i].ColumnType, e.Type) << i;
    EXPECT_EQ(columns[i].Value.Str, e.Value) << i;
    EXPECT_EQ(columns[i].AutoShow, e.AutoShow) << i;
    EXPECT_EQ(columns[i].CanBeHidden, e.CanBeHidden) << i;
    EXPECT_EQ(columns[i].Width, e.Width) << i;
  }
  // Number columns hold the value in Int64 as well as its text in Str.
  EXPECT_EQ(columns[10].Value.ValueType, sentrova::events::TRegistrationExtendedColumnValueType::evInteger);
  EXPECT_EQ(columns[10].Value.Int64, 120);
  EXPECT_EQ(columns[11].Value.Int64, 30);

  // The SSL column by processing type: none for type 0, always "no" for the
  // camera's own analytics, else the flag of the side that processes.
  const struct {
    TAnalyticsProcessingType Type;
    bool ServerSSL, EdgeSSL;
    const char* Want;
  } ssl[] = {
      {TAnalyticsProcessingType::apNone, true, true, "<none>"},
      {TAnalyticsProcessingType::apServer, true, false, "Sim"},
      {TAnalyticsProcessingType::apServer, false, true, "Não"},
      {TAnalyticsProcessingType::apEdge, true, true, "Não"},
      {TAnalyticsProcessingType::apEdgeServer, true, false, "Não"},
      {TAnalyticsProcessingType::apEdgeServer, false, true, "Sim"},
  };
  // apNone leaves out only the SSL column, so it yields twelve columns instead of thirteen.
  for (const auto& c : ssl) {
    data.ProcessingType = c.Type;
    data.ServerData.UseSSL = c.ServerSSL;
    data.EdgeServerData.UseSSL = c.EdgeSSL;
    TRegistrationExtendedColumns byType;
    data.GetExtendedColumnItems(byType);
    EXPECT_EQ(ValueOf(byType, Column::rcUseSSL), c.Want) << static_cast<int>(c.Type);
    EXPECT_EQ(byType.Count(), c.Type == TAnalyticsProcessingType::apNone ? 12 : 13);
  }
  // The columns built before the loop are unaffected by the loop's later changes to data.
  EXPECT_EQ(ValueOf(columns, Column::rcProcessing), "Processar o analítico em servidor");
}

// GetExtendedColumns replaces what the list held: the left-over model column is gone, and exactly
// the sixteen listed columns remain, in that order.
TEST(LibAnalyticsConfigurations, StatusColumns) {
  TAnalyticsConfigurationStatus status;
  status.Name = "Door";
  status.Status = "Running";
  status.Description = "Main";
  status.FPS = 12;
  status.ActiveTime = 125;
  status.InactiveTime = 3600;
  status.ProcessingNetwork = "Net A";
  status.LostFrames = 3;
  status.CurrentServer = {"10.0.0.1", 1, 2, 3, 4};
  TRegistrationExtendedColumns columns;
  columns.Add(Column::rcModel, "left over", true, true, 1);
  status.GetExtendedColumns(columns);
  const Column order[] = {Column::rcName,
                          Column::rcStatus,
                          Column::rcDescription,
                          Column::rcCamera,
                          Column::rcMediaProfile,
                          Column::rcFPS,
                          Column::rcActiveTime,
                          Column::rcInactiveTime,
                          Column::rcWorking,
                          Column::rcProcessNetwork,
                          Column::rcLostFrames,
                          Column::rcProcessingServerAddress,
                          Column::rcProcessingServerLostFrames,
                          Column::rcProcessingServerIgnoredFrames,
                          Column::rcProcessingServerProcessedFrames,
                          Column::rcProcessingServerErrorFrames};
  ASSERT_EQ(columns.Count(), static_cast<int>(std::size(order)));
  for (int i = 0; i < columns.Count(); ++i) {
    EXPECT_EQ(columns[i].ColumnType, order[i]) << i;
    // Only name, status and description show by default; name and status cannot be hidden; status
    // and description are 300 wide.
    EXPECT_EQ(columns[i].AutoShow, i < 3) << i;
    EXPECT_EQ(columns[i].CanBeHidden, i != 0 && i != 1) << i;
    EXPECT_EQ(columns[i].Width, i == 1 || i == 2 ? 300 : 150) << i;
  }
  const auto& active = columns[6].Value;
  // Durations are shown as hours, minutes and seconds, with the seconds kept in Int64: 125 s is 0
  // h 2 min 5 s, and 3600 s is 1 h 0 min 0 s.
  EXPECT_EQ(active.Str, "0 Hora(s), 2 Minuto(s) e 5 Segundo(s)");
  EXPECT_EQ(active.Int64, 125);
  EXPECT_EQ(columns[7].Value.Str, "1 Hora(s), 0 Minuto(s) e 0 Segundo(s)");
  EXPECT_EQ(columns[5].Value.Int64, 12);
  // Working was left false, which reads "Não".
  EXPECT_EQ(ValueOf(columns, Column::rcWorking), "Não");
  EXPECT_EQ(ValueOf(columns, Column::rcProcessingServerAddress), "10.0.0.1");
  // The last column is the current server's error frames, the fifth field of CurrentServer.
  EXPECT_EQ(columns[15].Value.Int64, 4);

  TRegistrationExtendedColumns fromBytes;
  // The bytes form gives the same sixteen columns.
  ASSERT_TRUE(fromBytes.Deserialize(status.GetExtendedColumns()));
  EXPECT_EQ(fromBytes.Count(), 16);
}

TEST(LibAnalyticsConfigurations, AuditText) {
  TAnalyticsConfigurationData before = SampleConfiguration();
  before.UserRights = "a,b";
  TAnalyticsConfigurationData after = before;
  after.UserRights = "b,c";
  after.EdgeServerData.Password = dossiva::base::TSafeString("n3wpass");
  std::string diff;
  // AnalyseDiff answers true on a change and writes one CR LF-ended line per changed field. The
  // password line names the field only, with neither value. The rights lists report added and
  // deleted items under the audit captions.
  ASSERT_TRUE(before.AnalyseDiff(after, diff));
  EXPECT_EQ(diff, "EdgeServerData.Password\r\nUserRights: " + AuditEventCaption(TAuditEvent::aeAdded) + " -> c; " +
                      AuditEventCaption(TAuditEvent::aeDeleted) + " -> a\r\n");
  EXPECT_EQ(diff.find("s3cret"), std::string::npos);
  EXPECT_EQ(diff.find("n3wpass"), std::string::npos);

  // With no change it answers false and empties the text left by the previous call.
  EXPECT_FALSE(before.AnalyseDiff(before, diff));
  EXPECT_TRUE(diff.empty());

  TAnalyticsConfigurationOptions options;
  TAnalyticsConfigurationOptions changed;
  changed.Database.RecordCleanerDays = 45;
  ASSERT_TRUE(options.AnalyseDiff(changed, diff));
  // A changed option reads "path: old -> new".
  EXPECT_EQ(diff, "Database.RecordCleanerDays: 30 -> 45\r\n");
  EXPECT_FALSE(options.AnalyseDiff(options, diff));
}

TEST(LibAnalyticsConfigurations, SystemObjectLocateAndSaveLocation) {
  const TAnalyticsConfigurationData sample = SampleConfiguration();
  // ToSystemObject with data carries the serialized record, and FromSystemObject restores it.
  // Without data, ObjectData is empty and FromSystemObject fails, leaving the target as it was.
  // ObjectQUID stays empty here.
  const auto object = sample.ToSystemObject(true);
  EXPECT_EQ(object.ObjectType, TSystemObjectType::soAnalyticsConfiguration);
  EXPECT_TRUE(object.ObjectQUID.IsEmpty());
  EXPECT_EQ(object.ObjectName, "Door");
  EXPECT_EQ(object.ObjectDescription, "Main entrance");
  EXPECT_EQ(object.ObjectGroup, sample.Group);
  TAnalyticsConfigurationData back;
  ASSERT_TRUE(back.FromSystemObject(object));
  EXPECT_EQ(back, sample);
  EXPECT_TRUE(sample.ToSystemObject(false).ObjectData.empty());
  TAnalyticsConfigurationData untouched;
  EXPECT_FALSE(untouched.FromSystemObject(sample.ToSystemObject(false)));
  EXPECT_EQ(untouched, TAnalyticsConfigurationData{});

  TAnalyticsConfigurationDataList list;
  list.Add(TAnalyticsConfigurationData{});
  list.Add(sample);
  // Locate matches names without regard to letter case, accented letters included, and answers -1
  // when no item matches.
  EXPECT_EQ(list.Locate("DOOR"), 1);
  EXPECT_EQ(list.Locate("Gate"), -1);
  TAnalyticsConfigurationStatusList statuses;
  TAnalyticsConfigurationStatus status;
  status.Name = "Door";
  statuses.Add(status);
  EXPECT_EQ(statuses.Locate("door"), 0);
  TAnalyticsConfigurationCameraList cameras;
  cameras.Add({"Door", "", "", "", ""});
  cameras.Add({"Câmera Sul", "", "", "", ""});
  EXPECT_EQ(cameras.Locate("CÂMERA SUL"), 1);
  EXPECT_EQ(cameras.Locate(""), -1);

  TAnalyticsConfigurationOptionsEvents events;
  events.SaveLocation = "   ";
  // A save location made only of spaces falls back to the AnalyticsImages folder under the program
  // folder; any other text is kept as it is, spaces included.
  EXPECT_EQ(events.GetValidSaveLocation(), dossiva::base::ProgramFolder().string() + "/AnalyticsImages");
  events.SaveLocation = " x ";
  EXPECT_EQ(events.GetValidSaveLocation(), " x ");
}

}  // namespace
}  // namespace sentrova::analytics
