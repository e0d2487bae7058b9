/*
 * Checks the LPR configuration records: their exact serialized forms, round trips, defaults, the
 * extended columns shown for configurations and status, the audit diff text, and conversion to and
 * from system objects. Golden byte sets are built with the shared Header, Entry and data helpers
 * and compared with Serialize. SampleConfiguration moves every section away from its defaults,
 * including engine settings serialized from a TLPRConfigurationEngineDataCarmen, and most tests
 * start from it. Column tests walk the columns in order and check type, text, integer value and
 * the layout flags, which depend on the column's position.
 */
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "base/Settings.h"
#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/ULibraryLoader.h"
#include "lib/events/USystemObjectLists.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/plates/ULPRLibrary.Carmen.h"
#include "lib/plates/ULPRLibrary.Configurations.h"
#include "lib/plates/ULPRLibrary.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::events::test;
using sentrova::base::AuditEventCaption;
using sentrova::base::BoolToLocalizedText;
using sentrova::base::TAuditEvent;
using sentrova::base::TCommParams;
using sentrova::events::TSystemObjectType;
using Column = sentrova::events::TRegistrationExtendedColumnType;
using ValueType = sentrova::events::TRegistrationExtendedColumnValueType;

// The column texts for true and false, taken from the same function the code uses so the
// expectations follow its wording.
const std::string kYes = BoolToLocalizedText(true);
const std::string kNo = BoolToLocalizedText(false);

TBytes Text(std::string_view text) { return TextData(text); }

// The serialized default event actions: no actions, empty user and group receivers, and color
// ecNone. Both communication events share this record.
TBytes EventActionsRecord() {
  return Cat({Header(3), Entry("Actions", kBytes, {}),
              Entry("Receivers", kBytes,
                    Cat({Header(2), Entry("UserGroups", kString, {}), Entry("Users", kString, {})})),
              Entry("Color", kString, Text("ecNone"))});
}

// A configuration at its defaults, named "Door", with the API key "k" and the
// edge password "pw".
TBytes ConfigurationGolden() {
  // Booleans travel as the strings True or False and enumerations by name. The activation nests
  // its preset record, whose default preset is -1.
  const TBytes server = Cat(
      {Header(6), Entry("MediaProfile", kString, {}), Entry("Network", kString, {}),
       Entry("UseSSL", kString, Text("False")), Entry("APIKey", kString, Text("k")),
       Entry("Engine", kString, Text("lprCarmen")),
       Entry("Activation", kBytes,
             Cat({Header(2), Entry("ActivationType", kString, Text("laContinuous")),
                  Entry("ActivationByPreset", kBytes, Cat({Header(1), Entry("Preset", kInteger, IntData(-1))}))}))});
  // The edge server block: port 80 by default, and the password written as a string entry with its
  // text.
  const TBytes edge =
      Cat({Header(8), Entry("ServerType", kString, {}), Entry("Version", kString, {}), Entry("Address", kString, {}),
           Entry("Port", kInteger, IntData(80)), Entry("UseSSL", kString, Text("False")), Entry("User", kString, {}),
           Entry("Password", kString, Text("pw")), Entry("CameraID", kString, {})});
  // The failure event's defaults: active, a 60-second failure time and retrigger on.
  const TBytes failure = Cat({Header(4), Entry("Activate", kString, Text("True")),
                              Entry("FailureTime", kInteger, IntData(60)), Entry("Retrigger", kString, Text("True")),
                              Entry("EventActions", kBytes, EventActionsRecord())});
  const TBytes restored =
      Cat({Header(3), Entry("Activate", kString, Text("True")), Entry("TriggerOnFailureOnly", kString, Text("True")),
           Entry("EventActions", kBytes, EventActionsRecord())});
  const TBytes events =
      Cat({Header(1), Entry("Communication", kBytes,
                            Cat({Header(2), Entry("Failure", kBytes, failure), Entry("Restored", kBytes, restored)}))});
  // Fourteen top-level entries in the record's fixed order. Engine data and schedule default to
  // empty Bytes, and the group is written as a QUID string.
  return Cat({Header(14), Entry("Active", kString, Text("True")), Entry("Name", kString, Text("Door")),
              Entry("Description", kString, {}),
              Entry("Group", kString, Text("00000000-0000-0000-0000-000000000000")), Entry("Camera", kString, {}),
              Entry("ProcessingType", kString, Text("lpServer")), Entry("ServerData", kBytes, server),
              Entry("EdgeServerData", kBytes, edge), Entry("EngineData", kBytes, {}),
              Entry("OperationSchedule", kBytes, {}), Entry("SurroundingCameras", kString, {}),
              Entry("UserRights", kString, {}), Entry("UserGroupRights", kString, {}),
              Entry("Events", kBytes, events)});
}

// Carmen settings at their defaults but resizing to 640 x 480, a character
// mask, a physical sensor that reports unrecognized plates and a motion
// sensitivity of 70.
TBytes SampleEngineData() {
  // Returned as serialized bytes, which is the form the configuration's EngineData field holds.
  TLPRConfigurationEngineDataCarmen engine;
  engine.SetDefaults();
  engine.Image.Resize.Activate = true;
  engine.Image.Resize.Width = 640;
  engine.Image.Resize.Height = 480;
  engine.PlateAttributes.UseCharMask = true;
  engine.PlateAttributes.CharMask = "LLLNNNN";
  engine.Sensor.SensorType = TLPRSensorType::lptrPhysical;
  engine.Options.TriggerUnrecognizedLicensePlates = true;
  engine.Options.Advanced.MotionSensitivity = 70;
  return engine.Serialize();
}

// Moves every section away from its defaults so round trips, columns and diffs can tell read
// values from defaults. The rights list is what the diff test later changes by one name.
TLPRConfigurationData SampleConfiguration() {
  TLPRConfigurationData data;
  data.Name = "Gate";
  data.Description = "North gate";
  data.Group.FromString("0f8fad5b-d9cb-469f-a165-70867728950e");
  data.Camera = "Cam 1";
  data.ServerData.MediaProfile = "Profile 2";
  data.ServerData.Network = "Net A";
  data.ServerData.UseSSL = true;
  data.ServerData.APIKey = "abcdefgh1234";
  data.ServerData.Activation = {TLPRActivationType::laConditionalByPreset, {4}};
  // The password is a TSafeString. The diff test checks that its text never appears in the output.
  data.EdgeServerData = {"Edge", "2.1", "10.0.0.9", 8443, true, "admin", TSafeString("s3cret"), "cam-7"};
  data.EngineData = SampleEngineData();
  data.OperationSchedule = {9};
  data.SurroundingCameras = "Cam 2,Cam 3";
  data.UserRights = "ana,bia,caio";
  data.UserGroupRights = "ops";
  data.Events.Communication.Failure.FailureTime = 15;
  data.Events.Communication.Restored.TriggerOnFailureOnly = false;
  return data;
}

TEST(LibPlatesConfigurations, Golden) {
  TLPRConfigurationData data;
  data.Name = "Door";
  data.ServerData.APIKey = "k";
  data.EdgeServerData.Password = "pw";
  // Only the name and two secrets differ from defaults, so this pins the full default layout.
  EXPECT_EQ(data.Serialize(), ConfigurationGolden());

  const TBytes options =
      Cat({Header(11), Entry("SaveMode", kString, Text("lsmDatabase")), Entry("SaveLocation", kString, {}),
           Entry("SaveSurroundingCameraImages", kString, Text("False")),
           Entry("ActivateRecordCleaner", kString, Text("False")), Entry("RecordCleanerDays", kInteger, IntData(30)),
           Entry("ResizeImages", kString, Text("True")), Entry("ResizeImagesWidth", kInteger, IntData(320)),
           Entry("ResizeImagesHeight", kInteger, IntData(240)), Entry("ImageBuffer", kInteger, IntData(2)),
           Entry("SpeedMetric", kString, Text("smKMh")),
           Entry("SurroudingCamerasMetadata", kString, Text("False"))});
  // Default options: database save mode, a 30-day cleaner, resizing to 320x240, a buffer of 2 and
  // km/h.
  EXPECT_EQ(TLPRConfigurationOptions{}.Serialize(), options);

  TLPRConfigurationCameraList cameras;
  TLPRConfigurationCamera camera{"Cam 1", "M", "F", {}, "P1,P2", "1,2"};
  camera.Group.FromString("0f8fad5b-d9cb-469f-a165-70867728950e");
  cameras.Add(camera);
  const TBytes cameraRecord =
      Cat({Header(6), Entry("Camera", kString, Text("Cam 1")), Entry("Model", kString, Text("M")),
           Entry("Firmware", kString, Text("F")),
           Entry("Group", kString, Text("0f8fad5b-d9cb-469f-a165-70867728950e")),
           Entry("MediaProfiles", kString, Text("P1,P2")), Entry("Presets", kString, Text("1,2"))});
  // A list writes its count as CO, then each record as a Bytes entry named REC plus its index.
  // Here one camera gives CO 1 and REC0.
  EXPECT_EQ(cameras.Serialize(),
            Cat({Header(2), Entry("CO", kInteger, IntData(1)), Entry("REC0", kBytes, cameraRecord)}));

  TLPRConfigurationStatusList statuses;
  TLPRConfigurationStatus status;
  status.Name = "Door";
  status.ActiveTime = 125;
  status.Working = true;
  status.CurrentServer.LostFramesServer = 7;
  statuses.Add(status);
  // ActiveTime and InactiveTime are the only Int64 entries; the other counters are Integer.
  const TBytes statusRecord = Cat(
      {Header(13), Entry("Name", kString, Text("Door")), Entry("Description", kString, {}),
       Entry("Camera", kString, {}), Entry("MediaProfile", kString, {}), Entry("FPS", kInteger, IntData(0)),
       Entry("ActiveTime", kInt64, Int64Data(125)), Entry("InactiveTime", kInt64, Int64Data(0)),
       Entry("Working", kString, Text("True")), Entry("Status", kString, {}), Entry("Address", kString, {}),
       Entry("ProcessingNetwork", kString, {}), Entry("LostFrames", kInteger, IntData(0)),
       Entry("CurrentServer", kBytes,
             Cat({Header(6), Entry("Address", kString, {}), Entry("LostFramesLocal", kInteger, IntData(0)),
                  Entry("LostFramesServer", kInteger, IntData(7)), Entry("IgnoredFrames", kInteger, IntData(0)),
                  Entry("ProcessedFrames", kInteger, IntData(0)), Entry("ErrorFrames", kInteger, IntData(0))}))});
  EXPECT_EQ(statuses.Serialize(),
            Cat({Header(2), Entry("CO", kInteger, IntData(1)), Entry("REC0", kBytes, statusRecord)}));
}

TEST(LibPlatesConfigurations, RoundTrips) {
  const TLPRConfigurationData sample = SampleConfiguration();
  TLPRConfigurationData back;
  ASSERT_TRUE(back.Deserialize(sample.Serialize()));
  EXPECT_EQ(back, sample);
  // The API key reads back as its text through AsString.
  EXPECT_EQ(back.ServerData.APIKey.AsString(), "abcdefgh1234");

  TLPRConfigurationDataList list;
  for (const char* name : {"Door", "Gate", "Yard"}) {
    TLPRConfigurationData item = sample;
    item.Name = name;
    list.Add(item);
  }
  TLPRConfigurationDataList listBack;
  // A list of three records round-trips with order and contents kept.
  ASSERT_TRUE(listBack.Deserialize(list.Serialize()));
  ASSERT_EQ(listBack.Count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(listBack[i], list[i]);

  TLPRConfigurationOptions options;
  options.SaveMode = TLPRConfigurationOptionSaveMode::lsmDisk;
  options.SaveLocation = "/srv/plates";
  options.ResizeImages = false;
  options.ImageBuffer = 5;
  options.SpeedMetric = TLPRSpeedMetric::smMPh;
  options.SurroudingCamerasMetadata = true;
  TLPRConfigurationOptions optionsBack;
  ASSERT_TRUE(optionsBack.Deserialize(options.Serialize()));
  EXPECT_EQ(optionsBack, options);

  // Bytes that are no parameter set fail.
  EXPECT_FALSE(back.Deserialize({1, 2, 3}));
  EXPECT_FALSE(optionsBack.Deserialize({1, 2, 3}));
}

TEST(LibPlatesConfigurations, Defaults) {
  TLPRConfigurationData data = SampleConfiguration();
  data.Active = false;
  data.ProcessingType = TLPRProcessingType::lpEdge;
  data.ServerData.Engine = TLPREngineType::lprOpenALPR;
  // Switches the failure event off with a 5-second time, so the reset below has something to undo.
  data.Events.Communication.Failure = {false, 5, false, {}};
  // SetDefaults resets every section, including the name and group, not only the fields with
  // non-zero defaults.
  data.SetDefaults();
  EXPECT_TRUE(data.Active);
  EXPECT_TRUE(data.Name.empty());
  EXPECT_TRUE(data.Group.IsEmpty());
  EXPECT_EQ(data.ProcessingType, TLPRProcessingType::lpServer);
  EXPECT_EQ(data.ServerData.Engine, TLPREngineType::lprCarmen);
  EXPECT_FALSE(data.ServerData.UseSSL);
  EXPECT_TRUE(data.ServerData.APIKey.IsEmpty());
  EXPECT_EQ(data.ServerData.Activation.ActivationType, TLPRActivationType::laContinuous);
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
  EXPECT_TRUE(data.EngineData.empty());
  EXPECT_TRUE(data.SurroundingCameras.empty());

  TLPRConfigurationServerDataActivation activation{TLPRActivationType::laNone, {3}};
  // The activation resets to the default-constructed value, whose preset is -1.
  activation.SetDefault();
  EXPECT_EQ(activation, TLPRConfigurationServerDataActivation{});
  EXPECT_EQ(activation.ActivationByPreset.Preset, -1);

  TLPRConfigurationOptions options;
  options.SaveMode = TLPRConfigurationOptionSaveMode::lsmDisk;
  options.RecordCleanerDays = 1;
  options.ResizeImages = false;
  options.SpeedMetric = TLPRSpeedMetric::smMPh;
  options.SetDefaults();
  EXPECT_EQ(options.SaveMode, TLPRConfigurationOptionSaveMode::lsmDatabase);
  EXPECT_TRUE(options.SaveLocation.empty());
  EXPECT_FALSE(options.SaveSurroundingCameraImages);
  EXPECT_FALSE(options.ActivateRecordCleaner);
  EXPECT_EQ(options.RecordCleanerDays, 30);
  EXPECT_TRUE(options.ResizeImages);
  EXPECT_EQ(options.ResizeImagesWidth, 320);
  EXPECT_EQ(options.ResizeImagesHeight, 240);
  EXPECT_EQ(options.ImageBuffer, 2);
  EXPECT_EQ(options.SpeedMetric, TLPRSpeedMetric::smKMh);
  EXPECT_FALSE(options.SurroudingCamerasMetadata);

  TLPRConfigurationStatus status;
  status.Camera = "Cam 1";
  status.Working = true;
  status.CurrentServer.Address = "10.0.0.1";
  status.SetDefaults();
  // Status defaults equal a default-constructed record, and the nested server data is cleared too.
  EXPECT_EQ(status, TLPRConfigurationStatus{});
}

TEST(LibPlatesConfigurations, ValidateDataRaisesTheFailureTimeToOne) {
  const struct {
    std::int32_t FailureTime, Want;
  } cases[] = {{0, 1}, {-7, 1}, {1, 1}, {45, 45}};
  for (const auto& c : cases) {
    TLPRConfigurationData data;
    data.Events.Communication.Failure.FailureTime = c.FailureTime;
    EXPECT_TRUE(data.Events.ValidateData());
    EXPECT_EQ(data.Events.Communication.Failure.FailureTime, c.Want) << c.FailureTime;
  }
}

TEST(LibPlatesConfigurations, EngineConfigurationData) {
  TLPRConfigurationData data = SampleConfiguration();

  // Another processing type: the base class, the bytes not read.
  data.ProcessingType = TLPRProcessingType::lpEdgeServer;
  // Any processing type other than lpServer gives the base class and ignores the bytes, so the
  // width stays 0 despite the sample's 640.
  auto engine = data.GetEngineConfigurationData(data.EngineData);
  EXPECT_EQ(typeid(*engine), typeid(TLPRConfigurationEngineData));
  EXPECT_FALSE(engine->Image.Resize.Activate);
  EXPECT_EQ(engine->Image.Resize.Width, 0);

  // On a server: the engine's class, with the bytes read.
  data.ProcessingType = TLPRProcessingType::lpServer;
  // With lpServer, the engine named in ServerData chooses the class and the bytes fill it, giving
  // width 640 and sensitivity 70.
  engine = data.GetEngineConfigurationData(data.EngineData);
  EXPECT_EQ(typeid(*engine), typeid(TLPRConfigurationEngineDataCarmen));
  EXPECT_EQ(engine->Image.Resize.Width, 640);
  EXPECT_EQ(engine->Options.Advanced.MotionSensitivity, 70);

  // Empty bytes leave the new object zero-filled, not at its defaults.
  engine = data.GetEngineConfigurationData({});
  EXPECT_EQ(typeid(*engine), typeid(TLPRConfigurationEngineDataCarmen));
  EXPECT_EQ(engine->Image.Resize.Width, 0);
  EXPECT_EQ(engine->Options.Advanced.MotionSensitivity, 0);
}

// ---------------------------------------------------------------------------
// Columns

struct TExpectedColumn {
  // Number and Integer matter only for integer columns. Text columns leave them at 0 and false.
  Column Type;
  std::string Value;
  std::int64_t Number = 0;
  bool Integer = false;
};

void ExpectConfigurationColumns(const sentrova::events::TRegistrationExtendedColumns& columns,
                                const std::vector<TExpectedColumn>& expected) {
  // The columns must match in both count and order.
  ASSERT_EQ(columns.Count(), static_cast<int>(expected.size()));
  for (int i = 0; i < columns.Count(); ++i) {
    const auto& column = columns[i];
    const auto& e = expected[i];
    EXPECT_EQ(column.ColumnType, e.Type) << i;
    EXPECT_EQ(column.Value.Str, e.Value) << i;
    EXPECT_EQ(column.Value.ValueType, e.Integer ? ValueType::evInteger : ValueType::evString) << i;
    if (e.Integer) {
      EXPECT_EQ(column.Value.Int64, e.Number) << i;
    }
    // Layout follows position. The first two columns are shown and cannot be hidden, every later
    // one is hidden but hideable, and only the second is 300 wide while the rest are 150.
    EXPECT_EQ(column.AutoShow, i < 2) << i;
    EXPECT_EQ(column.CanBeHidden, i >= 2) << i;
    EXPECT_EQ(column.Width, i == 1 ? 300 : 150) << i;
  }
}

// The first eight columns of SampleConfiguration() processed as type.
std::vector<TExpectedColumn> LeadingColumns(TLPRProcessingType type, const std::string& ssl) {
  // The processing column is the only integer one among these, holding the type's numeric value
  // beside its text.
  return {{Column::rcName, "Gate"},
          {Column::rcDescription, "North gate"},
          {Column::rcCamera, "Cam 1"},
          {Column::rcProcessing, LPRProcessingTypeToText(type), static_cast<std::int64_t>(type), true},
          {Column::rcActivated, kYes},
          {Column::rcGroup, "0f8fad5b-d9cb-469f-a165-70867728950e"},
          {Column::rcUseSSL, ssl},
          {Column::rcActivationType, LPRActivationTypeToText(TLPRActivationType::laConditionalByPreset)}};
}

std::vector<TExpectedColumn> EmptyEdgeColumns() {
  // Edge columns with no values: the text columns are empty, and the port is an integer 0 with
  // empty text.
  return {{Column::rcServerType, ""}, {Column::rcServerVersion, ""}, {Column::rcServerAddress, ""},
          {Column::rcServerPort, "", 0, true}, {Column::rcUsername, ""}, {Column::rcID, ""}};
}

std::vector<TExpectedColumn> EmptyEngineColumns() {
  // Twenty-one blank engine columns: ten text, the two character counts as integers, the
  // unrecognized-plates flag as text, then eight integer intervals, ratios and margins.
  std::vector<TExpectedColumn> columns;
  for (const Column type : {Column::rcMediaProfile, Column::rcProcessNetwork, Column::rcAPIKey, Column::rcEngine,
                            Column::rcSensorType, Column::rcImageResize, Column::rcImageCrop,
                            Column::rcRegionOfInterest, Column::rcCharMask, Column::rcCharMaskDiscard})
    columns.push_back({type, ""});
  columns.push_back({Column::rcCharMin, "", 0, true});
  columns.push_back({Column::rcCharMax, "", 0, true});
  columns.push_back({Column::rcTriggerUnrecognizedPlates, ""});
  for (const Column type : {Column::rcRetriggerSamePlateInterval, Column::rcRetriggerSimilarPlateInterval,
                            Column::rcMotionDetectionSensitivity, Column::rcSimilarityRatio,
                            Column::rcGroupClosingTime, Column::rcMaxGroupLifeTime,
                            Column::rcPlatePositionMarginVertical, Column::rcPlatePositionMarginHorizontal})
    columns.push_back({type, "", 0, true});
  return columns;
}

// Concatenates the groups in the given order, matching the order the columns are produced in.
std::vector<TExpectedColumn> Join(std::initializer_list<std::vector<TExpectedColumn>> parts) {
  std::vector<TExpectedColumn> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(LibPlatesConfigurations, ServerConfigurationColumns) {
  const TLPRConfigurationData data = SampleConfiguration();
  sentrova::events::TRegistrationExtendedColumns columns;
  // ExtendedColumns returns the columns already serialized, and they must deserialize.
  ASSERT_TRUE(columns.Deserialize(data.ExtendedColumns()));
  // The API key shows only its last four characters. Percent settings add %, intervals are plain
  // numbers, and unused character counts show the no text while still typed as integer 0.
  const std::vector<TExpectedColumn> engine = {
      {Column::rcMediaProfile, "Profile 2"},
      {Column::rcProcessNetwork, "Net A"},
      {Column::rcAPIKey, "********1234"},
      {Column::rcEngine, "Carmen"},
      {Column::rcSensorType, LPRSensorTypeToText(TLPRSensorType::lptrPhysical)},
      {Column::rcImageResize, "640x480"},
      {Column::rcImageCrop, kNo},
      {Column::rcRegionOfInterest, kNo},
      {Column::rcCharMask, "LLLNNNN"},
      {Column::rcCharMaskDiscard, kNo},
      {Column::rcCharMin, kNo, 0, true},
      {Column::rcCharMax, kNo, 0, true},
      {Column::rcTriggerUnrecognizedPlates, kYes},
      {Column::rcRetriggerSamePlateInterval, "60", 60, true},
      {Column::rcRetriggerSimilarPlateInterval, "15", 15, true},
      {Column::rcMotionDetectionSensitivity, "70%", 70, true},
      {Column::rcSimilarityRatio, "50%", 50, true},
      {Column::rcGroupClosingTime, "1000", 1000, true},
      {Column::rcMaxGroupLifeTime, "1500", 1500, true},
      {Column::rcPlatePositionMarginVertical, "5%", 5, true},
      {Column::rcPlatePositionMarginHorizontal, "5%", 5, true},
  };
  ExpectConfigurationColumns(
      columns, Join({LeadingColumns(TLPRProcessingType::lpServer, kYes), EmptyEdgeColumns(), engine}));
  // 8 leading, 6 edge and 21 engine columns make 35 in all.
  EXPECT_EQ(columns.Count(), 35);
  // The returned bytes match the length of the parsed columns serialized again.
  EXPECT_EQ(data.ExtendedColumns().size(), columns.Serialize().size());

  // Switched-off settings: the "no" texts; a virtual sensor never reports
  // unrecognized plates; the character counts when used.
  TLPRConfigurationEngineDataCarmen settings;
  settings.Deserialize(data.EngineData);
  settings.Image.Resize.Activate = false;
  settings.PlateAttributes.UseCharMask = false;
  settings.PlateAttributes.UseCharCount = true;
  settings.PlateAttributes.CharCountMin = 5;
  settings.PlateAttributes.CharCountMax = 8;
  // A virtual sensor overrides the unrecognized-plates option, which is still true, so its column
  // shows no.
  settings.Sensor.SensorType = TLPRSensorType::lptrVirtual;
  TLPRConfigurationData plain = data;
  plain.EngineData = settings.Serialize();
  sentrova::events::TRegistrationExtendedColumns plainColumns;
  // GetExtendedColumnItems fills a column list directly and returns whether it could.
  ASSERT_TRUE(plain.GetExtendedColumnItems(plainColumns));
  const auto value = [&](Column type) { return plainColumns[plainColumns.IndexOf(type)].Value; };
  EXPECT_EQ(value(Column::rcImageResize).Str, kNo);
  EXPECT_EQ(value(Column::rcCharMask).Str, kNo);
  // Character counts that are in use show their numbers: text 5 and integer 8.
  EXPECT_EQ(value(Column::rcCharMin).Str, "5");
  EXPECT_EQ(value(Column::rcCharMax).Int64, 8);
  EXPECT_EQ(value(Column::rcTriggerUnrecognizedPlates).Str, kNo);
}

TEST(LibPlatesConfigurations, ConfigurationColumnsWithoutEngine) {
  TLPRConfigurationData data = SampleConfiguration();
  // An edge server fills the edge columns from EdgeServerData. The engine columns stay present but
  // blank.
  data.ProcessingType = TLPRProcessingType::lpEdgeServer;
  sentrova::events::TRegistrationExtendedColumns columns;
  ASSERT_TRUE(columns.Deserialize(data.ExtendedColumns()));
  const std::vector<TExpectedColumn> edge = {
      {Column::rcServerType, "Edge"},  {Column::rcServerVersion, "2.1"}, {Column::rcServerAddress, "10.0.0.9"},
      {Column::rcServerPort, "8443", 8443, true}, {Column::rcUsername, "admin"}, {Column::rcID, "cam-7"}};
  ExpectConfigurationColumns(
      columns, Join({LeadingColumns(TLPRProcessingType::lpEdgeServer, kYes), edge, EmptyEngineColumns()}));

  // The camera's own processing and no processing: no SSL text, no edge or
  // engine values; a server configuration without engine: no engine values.
  const struct {
    TLPRProcessingType Type;
    TLPREngineType Engine;
    std::string SSL;
  } cases[] = {{TLPRProcessingType::lpEdge, TLPREngineType::lprCarmen, ""},
               {TLPRProcessingType::lpNone, TLPREngineType::lprCarmen, ""},
               {TLPRProcessingType::lpServer, TLPREngineType::lprNone, kYes}};
  // The same 35 columns appear in every case and only their values go blank. The SSL text appears
  // only with server processing.
  for (const auto& c : cases) {
    data.ProcessingType = c.Type;
    data.ServerData.Engine = c.Engine;
    sentrova::events::TRegistrationExtendedColumns byType;
    ASSERT_TRUE(data.GetExtendedColumnItems(byType));
    ExpectConfigurationColumns(byType, Join({LeadingColumns(c.Type, c.SSL), EmptyEdgeColumns(), EmptyEngineColumns()}));
  }
}

TEST(LibPlatesConfigurations, UnreadableEngineDataGivesNoColumns) {
  // Carmen's own record without its category mode.
  TCommParams carmen;
  // A record holding only EnableMMR, missing the category mode its read needs, wrapped as
  // CarmenData.
  carmen.CreateBooleanParam("EnableMMR", true);
  TCommParams broken;
  broken.CreateBytesParam("CarmenData", carmen.Serialize());
  TLPRConfigurationData data = SampleConfiguration();
  data.EngineData = broken.Serialize();
  // On a server configuration, an unreadable engine block yields no columns at all rather than a
  // partial set.
  EXPECT_TRUE(data.ExtendedColumns().empty());
  sentrova::events::TRegistrationExtendedColumns columns;
  columns.Add(Column::rcModel, "kept", true, true, 1);
  // The call fails and leaves the caller's list as it was, with its one column.
  EXPECT_FALSE(data.GetExtendedColumnItems(columns));
  EXPECT_EQ(columns.Count(), 1);

  // The engine settings are read only where they give columns.
  data.ProcessingType = TLPRProcessingType::lpEdgeServer;
  // An edge server never reads the engine block, so the same data still yields columns.
  EXPECT_FALSE(data.ExtendedColumns().empty());
}

TEST(LibPlatesConfigurations, APIKeyColumnShowsOnlyTheLastFourCharacters) {
  const struct {
    const char* Key;
    const char* Want;
  } cases[] = {
      {"abcdefgh1234", "********1234"},
      {"12345", "*2345"},
      {"1234", "****"},  // never a whole key
      {"ab", "**"},
      {"", ""},
      {"çãoé1234", "****1234"},  // characters, not bytes
      {"x€€€€", "*€€€€"},
  };
  // Keys longer than four characters keep their last four and star the rest, while keys of four or
  // fewer are all stars, one per character. Length counts UTF-8 characters, so "çãoé1234" has
  // eight and gets four stars before 1234.
  TLPRConfigurationData data = SampleConfiguration();
  for (const auto& c : cases) {
    data.ServerData.APIKey = c.Key;
    sentrova::events::TRegistrationExtendedColumns columns;
    ASSERT_TRUE(data.GetExtendedColumnItems(columns));
    EXPECT_EQ(columns[columns.IndexOf(Column::rcAPIKey)].Value.Str, c.Want) << c.Key;
  }
}

TEST(LibPlatesConfigurations, StatusColumns) {
  TLPRConfigurationStatus status;
  status.Name = "Gate";
  status.Status = "Running";
  status.Description = "North";
  status.Camera = "Cam 1";
  status.MediaProfile = "Profile 2";
  status.FPS = 12;
  status.ActiveTime = 125;
  status.InactiveTime = 3600;
  status.Working = true;
  status.ProcessingNetwork = "Net A";
  status.LostFrames = 3;
  status.CurrentServer = {"10.0.0.1", 1, 2, 3, 4, 5};
  sentrova::events::TRegistrationExtendedColumns columns;
  // A leftover column shows that GetExtendedColumns replaces the list's content: the count below
  // is 17, not 18.
  columns.Add(Column::rcModel, "left over", true, true, 1);
  status.GetExtendedColumns(columns);
  const struct {
    Column Type;
    std::string Value;
    std::int64_t Number;  // -1: a text column
  } expected[] = {
      {Column::rcName, "Gate", -1},
      {Column::rcStatus, "Running", -1},
      {Column::rcDescription, "North", -1},
      {Column::rcCamera, "Cam 1", -1},
      {Column::rcMediaProfile, "Profile 2", -1},
      {Column::rcFPS, "12", 12},
      {Column::rcActiveTime, sentrova::base::FormatDuration(125, 0), 125},
      {Column::rcInactiveTime, sentrova::base::FormatDuration(3600, 0), 3600},
      {Column::rcWorking, kYes, -1},
      {Column::rcProcessNetwork, "Net A", -1},
      {Column::rcLostFrames, "3", 3},
      {Column::rcProcessingServerAddress, "10.0.0.1", -1},
      {Column::rcProcessingServerLostFrames, "1", 1},
      {Column::rcProcessingServerLostFramesServer, "2", 2},
      {Column::rcProcessingServerIgnoredFrames, "3", 3},
      {Column::rcProcessingServerProcessedFrames, "4", 4},
      {Column::rcProcessingServerErrorFrames, "5", 5},
  };
  ASSERT_EQ(columns.Count(), 17);
  for (int i = 0; i < columns.Count(); ++i) {
    const auto& e = expected[i];
    EXPECT_EQ(columns[i].ColumnType, e.Type) << i;
    EXPECT_EQ(columns[i].Value.Str, e.Value) << i;
    EXPECT_EQ(columns[i].Value.ValueType, e.Number < 0 ? ValueType::evString : ValueType::evInteger) << i;
    if (e.Number >= 0) {
      EXPECT_EQ(columns[i].Value.Int64, e.Number) << i;
    }
    // The status layout differs: the first three columns are shown, columns from the third on are
    // hideable, and the second and third are 300 wide.
    EXPECT_EQ(columns[i].AutoShow, i < 3) << i;
    EXPECT_EQ(columns[i].CanBeHidden, i >= 2) << i;
    EXPECT_EQ(columns[i].Width, i == 1 || i == 2 ? 300 : 150) << i;
  }
  // 125 seconds formats as 0 hours, 2 minutes and 5 seconds.
  EXPECT_EQ(columns[6].Value.Str, "0 Hora(s), 2 Minuto(s) e 5 Segundo(s)");

  sentrova::events::TRegistrationExtendedColumns fromBytes;
  // The overload without an argument returns the same columns serialized.
  ASSERT_TRUE(fromBytes.Deserialize(status.GetExtendedColumns()));
  EXPECT_EQ(fromBytes.Count(), 17);
}

// ---------------------------------------------------------------------------
// Audit text

TEST(LibPlatesConfigurations, DiffOfEqualEngineBlocksHeldApart) {
  const TLPRConfigurationData before = SampleConfiguration();
  TLPRConfigurationData after = before;
  // A copy with its own buffer, so the diff must compare engine bytes by content, not by address.
  after.EngineData = TBytes(before.EngineData);  // a block of its own, same bytes
  ASSERT_NE(after.EngineData.data(), before.EngineData.data());
  std::string diff;
  // With nothing different, AnalyseDiff returns false and writes nothing.
  EXPECT_FALSE(before.AnalyseDiff(after, diff));
  EXPECT_TRUE(diff.empty());
}

TEST(LibPlatesConfigurations, DiffReducesRightsToTheDifferingItems) {
  const TLPRConfigurationData before = SampleConfiguration();  // "ana,bia,caio"
  TLPRConfigurationData after = before;
  after.UserRights = "ana,bia,davi";
  std::string diff = "earlier\r\n";
  // AnalyseDiff appends to the text it is given. Rights lists are compared item by item, so
  // replacing one name lists only the added and the deleted name, each under its audit caption.
  ASSERT_TRUE(before.AnalyseDiff(after, diff));
  EXPECT_EQ(diff, "earlier\r\nUserRights: " + AuditEventCaption(TAuditEvent::aeAdded) + " -> davi; " +
                      AuditEventCaption(TAuditEvent::aeDeleted) + " -> caio\r\n");
}

TEST(LibPlatesConfigurations, DiffNamesTheEngineSettingsAndHidesSecrets) {
  const TLPRConfigurationData before = SampleConfiguration();
  TLPRConfigurationData after = before;
  TLPRConfigurationEngineDataCarmen settings;
  settings.Deserialize(before.EngineData);
  settings.Options.Advanced.MotionSensitivity = 90;
  after.EngineData = settings.Serialize();
  after.ServerData.APIKey = "zyxwvuts9876";
  after.EdgeServerData.Password = "n3wpass";
  std::string diff;
  ASSERT_TRUE(before.AnalyseDiff(after, diff));
  // The engine block is expanded into named settings instead of being reported as EngineData.
  EXPECT_EQ(diff.find("EngineData"), std::string::npos);
  EXPECT_NE(diff.find("MotionSensitivity: 70 -> 90\r\n"), std::string::npos) << diff;
  // Secret fields appear by name only, with neither the old nor the new value.
  EXPECT_NE(diff.find("ServerData.APIKey\r\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("EdgeServerData.Password\r\n"), std::string::npos) << diff;
  for (const char* secret : {"abcdefgh1234", "zyxwvuts9876", "s3cret", "n3wpass"})
    EXPECT_EQ(diff.find(secret), std::string::npos) << secret;

  // Only the engine data differs: the engine lines alone.
  after = before;
  after.EngineData = settings.Serialize();
  std::string engineOnly;
  // With only the engine block changed, the full diff is exactly the engine diff's own text.
  ASSERT_TRUE(before.AnalyseDiff(after, engineOnly));
  std::string direct;
  before.AnalyseDiffEngineData(after, direct);
  EXPECT_EQ(engineOnly, direct);
  EXPECT_FALSE(direct.empty());
}

TEST(LibPlatesConfigurations, OptionsDiff) {
  const TLPRConfigurationOptions options;
  TLPRConfigurationOptions changed;
  changed.RecordCleanerDays = 45;
  changed.SpeedMetric = TLPRSpeedMetric::smMPh;
  std::string diff;
  ASSERT_TRUE(options.AnalyseDiff(changed, diff));
  // One line per changed field in field order, as "Name: old -> new" ending in CRLF, with
  // enumerations by name.
  EXPECT_EQ(diff, "RecordCleanerDays: 30 -> 45\r\nSpeedMetric: smKMh -> smMPh\r\n");
  diff.clear();
  // Comparing with itself returns false and leaves the text empty.
  EXPECT_FALSE(options.AnalyseDiff(options, diff));
  EXPECT_TRUE(diff.empty());
}

// ---------------------------------------------------------------------------
// System objects, lists, save location

TEST(LibPlatesConfigurations, SystemObjects) {
  const TLPRConfigurationData sample = SampleConfiguration();
  // With data requested, the object carries the serialized record. Its QUID is left empty.
  const TSystemObjectData object = sample.ToSystemObject(true);
  EXPECT_EQ(object.ObjectType, TSystemObjectType::soLPRConfiguration);
  EXPECT_TRUE(object.ObjectQUID.IsEmpty());
  EXPECT_EQ(object.ObjectName, "Gate");
  EXPECT_EQ(object.ObjectDescription, "North gate");
  EXPECT_EQ(object.ObjectGroup, sample.Group);
  TLPRConfigurationData back;
  ASSERT_TRUE(back.FromSystemObject(object));
  EXPECT_EQ(back, sample);
  EXPECT_TRUE(sample.ToSystemObject(false).ObjectData.empty());
  TLPRConfigurationData untouched;
  // An object without data fails to load and leaves the target at its defaults.
  EXPECT_FALSE(untouched.FromSystemObject(sample.ToSystemObject(false)));
  EXPECT_EQ(untouched, TLPRConfigurationData{});

  // Loading skips an object without data and one whose data does not read.
  TSystemObjectDataList objects;
  objects.Add(object);
  objects.Add(sample.ToSystemObject(false));
  TSystemObjectData broken = object;
  broken.ObjectName = "Broken";
  broken.ObjectData = {1, 2, 3};
  objects.Add(broken);
  TLPRConfigurationData yard = sample;
  yard.Name = "Yard";
  objects.Add(yard.ToSystemObject(true));
  TLPRConfigurationDataList list;
  list.Add(TLPRConfigurationData{});
  // The default entry added first is dropped, because the list is replaced. Objects with no data
  // or unreadable data are skipped, leaving the sample and Yard.
  list.LoadFromSystemObjectList(objects);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], sample);
  EXPECT_EQ(list[1], yard);

  TSystemObjectDataList saved;
  saved.Add(broken);
  // Saving replaces the target's contents, here the broken object, with one object per
  // configuration.
  list.SaveToSystemObjectList(saved);
  ASSERT_EQ(saved.Count(), 2);
  EXPECT_EQ(saved[1].ObjectName, "Yard");
  EXPECT_EQ(saved[1].ObjectData, yard.Serialize());

  // The list's own object list: the same one on every call, refreshed.
  TSystemObjectDataList& own = list.SaveToSystemObjectList();
  EXPECT_EQ(own.Count(), 2);
  list.Delete(0);
  TSystemObjectDataList& again = list.SaveToSystemObjectList();
  EXPECT_EQ(&again, &own);
  ASSERT_EQ(again.Count(), 1);
  EXPECT_EQ(again[0].ObjectName, "Yard");
}

TEST(LibPlatesConfigurations, LocateCamerasAndSaveLocation) {
  TLPRConfigurationDataList list;
  list.Add(TLPRConfigurationData{});
  list.Add(SampleConfiguration());
  // Locate matches names ignoring case and returns the index, or -1 when there is no match.
  EXPECT_EQ(list.Locate("GATE"), 1);
  EXPECT_EQ(list.Locate("Door"), -1);
  TLPRConfigurationStatusList statuses;
  TLPRConfigurationStatus status;
  status.Name = "Gate";
  statuses.Add(status);
  EXPECT_EQ(statuses.Locate("gate"), 0);
  EXPECT_EQ(statuses.Locate("Yard"), -1);

  TLPRConfigurationCameraList cameras;
  // An empty list gives empty text. Otherwise every name is followed by a comma, the last one
  // included.
  EXPECT_EQ(cameras.GetCameras(), "");
  for (const char* name : {"A", "Câmera B"}) {
    TLPRConfigurationCamera camera;
    camera.Camera = name;
    cameras.Add(camera);
  }
  EXPECT_EQ(cameras.GetCameras(), "A,Câmera B,");
  // Case folding also covers non-ASCII letters, and an empty name matches nothing.
  EXPECT_EQ(cameras.Locate("CÂMERA B"), 1);
  EXPECT_EQ(cameras.Locate(""), -1);

  TLPRConfigurationOptions options;
  options.SaveLocation = "   ";
  // A blank location falls back to LPRImages under the module directory, and both ways of naming
  // that folder must agree.
  EXPECT_EQ(options.GetValidSaveLocation(), sentrova::base::GetModuleDir() + "LPRImages");
  EXPECT_EQ(options.GetValidSaveLocation(), dossiva::base::ProgramFolder().string() + "/LPRImages");
  options.SaveLocation = " /srv/x ";
  // A location with text is returned as given, with its surrounding spaces kept.
  EXPECT_EQ(options.GetValidSaveLocation(), " /srv/x ");
}

}  // namespace
}  // namespace sentrova::plates
