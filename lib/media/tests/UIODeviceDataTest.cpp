/*
 * Tests the I/O device record and the messages that carry it: key order and round trips of its
 * parameter encoding, reads that stop part way, validation against the process-wide model
 * catalogue, name-derived identifiers, audit diff text, credential encryption, list columns and
 * status records. KeysOf turns serialized bytes back into parameter names so a test can check key
 * order. The catalogue fixture creates the global models manager before each of its tests and
 * frees it afterwards, because ValidateData looks models and firmwares up there. Tests without the
 * fixture avoid anything that needs the catalogue.
 */
#include "lib/media/devices/UIODeviceData.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/base/ULibrarySettings.h"
#include "lib/events/UEventActionRecords.h"
#include "lib/media/devices/UIODeviceModels.h"
#include "lib/media/tests/CameraFixtures.h"

namespace sentrova::media {
namespace {

using sentrova::base::TCommCommand;
using sentrova::base::TLibrarySettingsOverride;
using sentrova::base::TRegistrationError;
using sentrova::events::TRegistrationExtendedColumns;
using sentrova::events::TRegistrationExtendedColumnType;

// Decodes the bytes into a parameter list and returns the names in stored order; a failed decode
// is only a non-fatal expectation, so whatever was read is still returned.
std::vector<std::string> KeysOf(const TBytes& data) {
  TCommParams params;
  EXPECT_TRUE(params.Deserialize(data));
  std::vector<std::string> keys;
  for (int i = 0; i < params.GetCount(); ++i) keys.push_back(params.GetParam(i)->Name());
  return keys;
}

// The expected list fixes the write order of a default record: 31 keys, the same count the fixture
// loader reports.
TEST(LibMediaIODeviceData, DefaultsWriteTheKeysInOrderAndReadBack) {
  TIODeviceData data;
  const TBytes bytes = data.Serialize();
  EXPECT_EQ(KeysOf(bytes), (std::vector<std::string>{
                               "GNO", "GDE", "GFB", "GMD", "GFM", "GNE", "GNS", "GIP", "GPT", "GUS", "GSE",
                               "GSL", "GAT", "GLA", "GLO", "IOE", "IOP", "IOT", "IFS", "IOS",
                               "VPTDigitalPortCount", "VPTDigitalPortState", "VPTPersistent", "EFV", "EFFT",
                               "EFRT", "EFEA", "CRA", "CRTF", "CREV", "SEV"}));
  int count = 0;
  // FromFixture reports through count how many parameters it built; comparing whole byte strings
  // checks key order and every default value at once.
  EXPECT_EQ(bytes, sentrova::media::testing::FromFixture("io_devices/default.txt", count).Serialize());
  EXPECT_EQ(count, 31);
  TIODeviceData read;
  // The target is dirtied first so the test proves Deserialize overwrites fields: the model name
  // and the 2000 polling come from the bytes, not from leftovers.
  read.General.Model.clear();
  read.IO.InputPooling = 1;
  ASSERT_TRUE(read.Deserialize(bytes));
  EXPECT_EQ(read.Serialize(), bytes);
  EXPECT_EQ(read.General.Model, "Aviosys Power IP 9211 Delux");
  EXPECT_EQ(read.IO.InputPooling, 2000);

  // A filled record round-trips too.
  data.General.Name = "Porta 1";
  // A password, a negative port state, a float coordinate, a receiver list and schedule bytes
  // cover the non-plain field kinds in one round trip.
  data.General.ConnectionPass = TSafeString("p@ss");
  data.General.Latitude = -23.55052f;
  data.IO.VPorts.DigitalPortState = -1;
  data.IO.VPorts.DigitalPortCount = 4;
  data.Events.Communication.Restored.EventActions.Receivers.Users = "ana,bia";
  data.Schedulings.InputEvents = {1, 2, 3};
  TIODeviceData copy;
  // Comparing the re-serialized copy with the source checks every field together, since any field
  // lost while reading would change the bytes.
  ASSERT_TRUE(copy.Deserialize(data.Serialize()));
  EXPECT_EQ(copy.Serialize(), data.Serialize());
  EXPECT_EQ(copy.General.ConnectionPass.AsString(), "p@ss");
  EXPECT_EQ(copy.IO.VPorts.DigitalPortState, -1);
}

// Reading is sequential and needs each key in turn: GNE is left out, so Deserialize fails there
// but keeps the fields read before it.
TEST(LibMediaIODeviceData, ReadingStopsAtAMissingNumber) {
  TCommParams params;
  params.CreateStringParam("GNO", "Porta 1");
  params.CreateStringParam("GDE", "d");
  params.CreateStringParam("GFB", "Moxa");
  params.CreateStringParam("GMD", "Moxa M");
  params.CreateStringParam("GFM", "1.0");
  params.CreateIntegerParam("GNS", 3);
  TIODeviceData data;
  EXPECT_FALSE(data.Deserialize(params.Serialize()));
  EXPECT_EQ(data.General.Name, "Porta 1");
  EXPECT_EQ(data.General.Firmware, "1.0");
  // Fields from GNE onward keep their defaults even though a later key (GNS) is present.
  EXPECT_EQ(data.General.OutputPorts, 0);  // after GNE: not read

}

// The process's catalogue with the default model, ready.
class LibMediaIODeviceDataCatalogue : public ::testing::Test {
 protected:
  // Creates the global catalogue with one model that has firmware 2.50 and one with no firmware,
  // sorts it and only then marks it ready, the same order a loader follows.
  void SetUp() override {
    CreateIODeviceModelsManager();
    TIODeviceModelsManager& catalogue = *IODeviceModels();
    catalogue.AddModelData(TIODeviceManufacturerType::iodmAviosys, "Aviosys Power IP 9211 Delux")
        ->AddFirmwareData("2.50");
    catalogue.AddModelData(TIODeviceManufacturerType::iodmAviosys, "Aviosys Bare");
    catalogue.SortModels();
    catalogue.SetReady();
  }
  // Freeing here means each fixture test starts with no catalogue and leaves none behind.
  void TearDown() override { FreeIODeviceModelsManager(); }
};

// Each case starts from a record with a name and a lower-case maker, applies its change, checks
// the result of ValidateData and then, if given, the fields it clamped.
TEST_F(LibMediaIODeviceDataCatalogue, ValidateData) {
  struct Case {
    std::string label;
    void (*change)(TIODeviceData&);
    bool valid;
    void (*check)(const TIODeviceData&);
  };
  const std::vector<Case> cases = {
      {"defaults", [](TIODeviceData&) {}, true,
       [](const TIODeviceData& d) {
         EXPECT_EQ(d.IO.InputPooling, 2000);
         EXPECT_EQ(d.IO.InputTimeout, 10000);
       }},
      {"ranges",
       [](TIODeviceData& d) {
         d.IO.InputPooling = 5;
         d.IO.InputTimeout = 20;
         d.Events.Communication.Failure.FailureTime = 0;
         d.General.OutputPorts = -2;
         d.General.InputPorts = -1;
       },
       true,
       [](const TIODeviceData& d) {
         // Polling below the floor rises to 10, a timeout of 20 rises to 500, a failure time of 0
         // becomes 1 and negative port counts become 0.
         EXPECT_EQ(d.IO.InputPooling, 10);
         EXPECT_EQ(d.IO.InputTimeout, 500);
         EXPECT_EQ(d.Events.Communication.Failure.FailureTime, 1);
         EXPECT_EQ(d.General.OutputPorts, 0);
         EXPECT_EQ(d.General.InputPorts, 0);
       }},
      {"timeout three pollings",
       [](TIODeviceData& d) {
         // A 9000 timeout is shorter than three pollings of 4000, so it is raised to 3 × 4000 =
         // 12000.
         d.IO.InputPooling = 4000;
         d.IO.InputTimeout = 9000;
       },
       true, [](const TIODeviceData& d) { EXPECT_EQ(d.IO.InputTimeout, 12000); }},
      {"upper bounds",
       [](TIODeviceData& d) {
         d.IO.InputPooling = 50000;
         d.IO.InputTimeout = 700000;
       },
       true,
       [](const TIODeviceData& d) {
         // Polling is capped at 10000 and the timeout at 600000.
         EXPECT_EQ(d.IO.InputPooling, 10000);
         EXPECT_EQ(d.IO.InputTimeout, 600000);
       }},
      {"blank name", [](TIODeviceData& d) { d.General.Name = "  \t"; }, false, nullptr},
      {"unknown maker", [](TIODeviceData& d) { d.General.Manufacturer = "Acme"; }, false, nullptr},
      {"unknown model", [](TIODeviceData& d) { d.General.Model = "Aviosys X"; }, false, nullptr},
      {"model without firmware", [](TIODeviceData& d) { d.General.Model = "aviosys bare"; }, false, nullptr},
      {"unknown firmware: the latest", [](TIODeviceData& d) { d.General.Firmware = "9"; }, true, nullptr},
  };
  // The model-without-firmware case uses a lower-case name to show the lookup ignores case; it
  // fails only because that model has no firmware, while an unknown firmware passes because the
  // latest one is taken.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TIODeviceData data;
    data.General.Name = "Porta 1";
    data.General.Manufacturer = "aviosys";
    c.change(data);
    EXPECT_EQ(data.ValidateData(), c.valid);
    if (c.check) c.check(data);
  }
  // Failing steps leave the record alone.
  TIODeviceData blank;
  // A record with no name fails, and its out-of-range polling stays 5, so a failing record is not
  // clamped.
  blank.IO.InputPooling = 5;
  EXPECT_FALSE(blank.ValidateData());
  EXPECT_EQ(blank.IO.InputPooling, 5);

  // Without a catalogue, or with one that failed to load: false.
  TIODeviceData named;
  named.General.Name = "Porta 1";
  // The first check runs with no catalogue at all; the second with a re-created one marked failed,
  // which TearDown then frees.
  IODeviceModels()->SetFailed();
  FreeIODeviceModelsManager();
  EXPECT_FALSE(named.ValidateData());
  CreateIODeviceModelsManager();
  IODeviceModels()->SetFailed();
  EXPECT_FALSE(named.ValidateData());
}

// The QUID is derived from Name and depends on letter case: changing only the first letter gives a
// different id.
TEST(LibMediaIODeviceData, QUIDFromTheName) {
  TIODeviceDataGeneral general;
  general.Name = "Porta 1";
  EXPECT_EQ(general.QUID().ToString(), "5696142c-d6ac-21b3-eb7d-5724e82954e9");
  general.Name = "porta 1";
  EXPECT_EQ(general.QUID().ToString(), "1935fbb7-a361-6850-665a-e29296a5ffb1");

  TIODeviceData data;
  data.General.Name = "Porta 1";
  data.General.Description = "Portão";
  // With true, the record is serialized into ObjectData and ObjectQUID is left empty; with false,
  // ObjectData is empty and FromSystemObject refuses it.
  const sentrova::events::TSystemObjectData object = data.ToSystemObject(true);
  EXPECT_EQ(object.ObjectType, sentrova::events::TSystemObjectType::soIODevice);
  EXPECT_TRUE(object.ObjectQUID.IsEmpty());
  EXPECT_EQ(object.ObjectName, "Porta 1");
  EXPECT_EQ(object.ObjectDescription, "Portão");
  TIODeviceData back;
  ASSERT_TRUE(back.FromSystemObject(object));
  EXPECT_EQ(back.General.Description, "Portão");
  EXPECT_TRUE(data.ToSystemObject(false).ObjectData.empty());
  EXPECT_FALSE(back.FromSystemObject(data.ToSystemObject(false)));
}

TEST(LibMediaIODeviceData, AuditText) {
  // Equal records give false, and the output string is cleared rather than left holding "old".
  const TIODeviceData before;
  std::string diff = "old";
  EXPECT_FALSE(before.AnalyseDiff(before, diff));
  EXPECT_EQ(diff, "");

  struct Case {
    std::string label;
    void (*change)(TIODeviceData&);
    std::string text;
  };
  // Password, event, action and schedule fields are reported by path only, plain fields as "path:
  // old -> new", the port state through its display text, and coordinates not at all; every line
  // ends in CRLF.
  const std::vector<Case> cases = {
      {"password", [](TIODeviceData& d) { d.General.ConnectionPass = TSafeString("new"); },
       "General.ConnectionPass\r\n"},
      {"name", [](TIODeviceData& d) { d.General.Name = "B"; }, "General.Name:  -> B\r\n"},
      {"input events", [](TIODeviceData& d) { d.IO.InputEvents = "x"; }, "IO.InputEvents\r\n"},
      {"output actions", [](TIODeviceData& d) { d.IO.OutputActions = "y"; }, "IO.OutputActions\r\n"},
      {"port state", [](TIODeviceData& d) { d.IO.VPorts.DigitalPortState = -1; },
       "IO.VPorts.DigitalPortState: Aberto -> Desconhecido\r\n"},
      {"schedule", [](TIODeviceData& d) { d.Schedulings.InputEvents = {1}; }, "Schedulings.InputEvents\r\n"},
      {"coordinates are not compared", [](TIODeviceData& d) { d.General.Latitude = 1.5f; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TIODeviceData after;
    c.change(after);
    // The return value is true exactly when some text was produced.
    EXPECT_EQ(before.AnalyseDiff(after, diff), !c.text.empty());
    EXPECT_EQ(diff, c.text);
  }

  TIODeviceData unknown;
  unknown.IO.VPorts.DigitalPortState = -1;
  TIODeviceData open;
  open.IO.VPorts.DigitalPortState = 1;
  // Receiver lists are compared item by item: "ana" is on both sides and is left out, so only the
  // added "bia" shows up.
  open.Events.Communication.Failure.EventActions.Receivers.Users = "ana,bia";
  unknown.Events.Communication.Failure.EventActions.Receivers.Users = "ana";
  ASSERT_TRUE(unknown.AnalyseDiff(open, diff));
  EXPECT_NE(diff.find("IO.VPorts.DigitalPortState: Desconhecido -> Aberto\r\n"), std::string::npos) << diff;
  EXPECT_NE(diff.find("Events.Communication.Failure.EventActions.Receivers.Users: "), std::string::npos) << diff;
  EXPECT_NE(diff.find("bia"), std::string::npos) << diff;
  EXPECT_EQ(diff.find("ana"), std::string::npos) << diff;  // only what changed
}

TEST(LibMediaIODeviceData, CredentialsRoundTripOnlyUnderTheSameNameAndSetting) {
  // Builds a named record with a user and password and encrypts both in place.
  const auto encrypted = [](std::string_view name) {
    TIODeviceData data;
    data.General.Name = std::string(name);
    data.General.ConnectionUser = "admin";
    data.General.ConnectionPass = TSafeString("s3cr3t");
    data.SensitiveDataCrypt(TIODeviceDataCryptMode::adEncrypt);
    return data;
  };
  {
    TIODeviceData data = encrypted("Porta 1");
    EXPECT_NE(data.General.ConnectionUser, "admin");
    EXPECT_NE(data.General.ConnectionPass.AsString(), "s3cr3t");
    EXPECT_FALSE(data.General.ConnectionUser.empty());
    data.SensitiveDataCrypt(TIODeviceDataCryptMode::adDecrypt);
    EXPECT_EQ(data.General.ConnectionUser, "admin");
    EXPECT_EQ(data.General.ConnectionPass.AsString(), "s3cr3t");

    // The key comes from the record name: renaming between encrypt and decrypt leaves both fields
    // scrambled.
    TIODeviceData renamed = encrypted("Porta 1");
    renamed.General.Name = "Porta 2";
    renamed.SensitiveDataCrypt(TIODeviceDataCryptMode::adDecrypt);
    EXPECT_NE(renamed.General.ConnectionUser, "admin");
    EXPECT_NE(renamed.General.ConnectionPass.AsString(), "s3cr3t");
  }
  // The key depends on the name and on a library setting; with the default setting it is 32
  // characters long.
  const std::string defaultKey = IODeviceUsernameKey("Porta 1").AsString();
  EXPECT_EQ(defaultKey.size(), 32u);
  TIODeviceData underDefault = encrypted("Porta 1");
  {
    // Inside this scope the setting changes the key: data encrypted under the default no longer
    // decrypts, new ciphertext differs, and a round trip under the new key still gives the
    // password back.
    TLibrarySettingsOverride settings("io_device_credential_key = 0123456789abcdef\n");
    EXPECT_NE(IODeviceUsernameKey("Porta 1").AsString(), defaultKey);
    TIODeviceData other = underDefault;
    other.SensitiveDataCrypt(TIODeviceDataCryptMode::adDecrypt);
    EXPECT_NE(other.General.ConnectionUser, "admin");
    TIODeviceData same = encrypted("Porta 1");
    EXPECT_NE(same.General.ConnectionUser, underDefault.General.ConnectionUser);
    same.SensitiveDataCrypt(TIODeviceDataCryptMode::adDecrypt);
    EXPECT_EQ(same.General.ConnectionPass.AsString(), "s3cr3t");
  }
}

// ExtendedColumns returns twelve serialized columns in a fixed order; the first two are shown by
// default and cannot be hidden, the description is 300 wide and the rest are 150.
TEST(LibMediaIODeviceData, ListColumns) {
  TIODeviceData data;
  data.General.Name = "Porta 1";
  data.General.ConnectionPort = 8080;
  data.General.InputPorts = 4;
  data.General.Latitude = -23.55052f;
  data.General.Longitude = 0;
  TRegistrationExtendedColumns columns;
  ASSERT_TRUE(columns.Deserialize(data.ExtendedColumns()));
  ASSERT_EQ(columns.Count(), 12);
  using enum TRegistrationExtendedColumnType;
  const std::vector<TRegistrationExtendedColumnType> order{rcName,    rcDescription,     rcModel,
                                                           rcFirmware, rcAddress,         rcPort,
                                                           rcUsername, rcAlarmInputCount, rcAlarmOutputCount,
                                                           rcActivated, rcLatitude,       rcLongitude};
  for (int i = 0; i < columns.Count(); ++i) {
    EXPECT_EQ(columns[i].ColumnType, order[static_cast<std::size_t>(i)]);
    EXPECT_EQ(columns[i].AutoShow, i < 2);
    EXPECT_EQ(columns[i].CanBeHidden, i >= 2);
    EXPECT_EQ(columns[i].Width, i == 1 ? 300 : 150);
  }
  // The port is given as text and as an integer, and the activated column holds the "Sim" text.
  EXPECT_EQ(columns[5].Value.Str, "8080");
  EXPECT_EQ(columns[5].Value.Int64, 8080);
  EXPECT_EQ(columns[7].Value.Int64, 4);
  EXPECT_EQ(columns[9].Value.Str, "Sim");
  // The latitude text uses a comma and the float widened to double, so -23.55052f prints as
  // -23,5505199432373; a zero longitude prints as "0".
  EXPECT_EQ(columns[10].Value.Str, "-23,5505199432373");
  EXPECT_FLOAT_EQ(static_cast<float>(columns[10].Value.Float), -23.55052f);
  EXPECT_EQ(columns[11].Value.Str, "0");
}

TEST(LibMediaIODeviceData, StatusRecordAndColumns) {
  TIODeviceStatusData status;
  status.Name = "Porta 1";
  status.Working = true;
  status.IPAddress = "10.0.0.5";
  status.ActiveTime = 65000;
  status.InactivityTime = 3723000;
  // Each port state becomes its own key, IOPort0 to IOPort2 here, placed between InactivityTime
  // and SchedulingState.
  status.IOPortStates = {"a", "b", "c"};
  status.SchedulingState = 2;
  EXPECT_EQ(KeysOf(status.Serialize()),
            (std::vector<std::string>{"Name", "Description", "Model", "Working", "IPAddress", "ActiveTime",
                                      "InactivityTime", "IOPort0", "IOPort1", "IOPort2", "SchedulingState"}));
  TIODeviceStatusDataList list;
  list.Add(status);
  // A default entry is added as well, so the list round trip also covers an empty record.
  list.Add(TIODeviceStatusData{});
  TIODeviceStatusDataList read;
  ASSERT_TRUE(read.Deserialize(list.Serialize()));
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read[0].IOPortStates[2], "c");
  EXPECT_EQ(read[0].InactivityTime, 3723000);
  EXPECT_EQ(read[0].Serialize(), status.Serialize());

  // Every key is required.
  TCommParams params;
  params.CreateStringParam("Name", "x");
  TIODeviceStatusData partial;
  // With only Name present, Deserialize fails but keeps the Name it read.
  EXPECT_FALSE(partial.Deserialize(params.Serialize()));
  EXPECT_EQ(partial.Name, "x");

  TRegistrationExtendedColumns columns;
  // The leftover column shows GetExtendedColumns clears the list first: the result has 7 columns
  // and starts with rcName.
  columns.Add(TRegistrationExtendedColumnType::rcQUID, "left over", true, true, 1);
  status.GetExtendedColumns(columns);
  ASSERT_EQ(columns.Count(), 7);
  using enum TRegistrationExtendedColumnType;
  EXPECT_EQ(columns[0].ColumnType, rcName);
  EXPECT_EQ(columns[1].Value.Str, "Sim");
  EXPECT_EQ(columns[2].Value.Str, "10.0.0.5");
  EXPECT_TRUE(columns[3].CanBeHidden);
  EXPECT_EQ(columns[3].Width, 300);
  EXPECT_EQ(columns[5].ColumnType, rcActiveTime);
  // Durations are in milliseconds: 65000 gives 0 h 1 min 5 s and 3723000 gives 1 h 2 min 3 s,
  // while Int64 keeps the raw value.
  EXPECT_EQ(columns[5].Value.Str, "0 Hora(s), 1 Minuto(s) e 5 Segundo(s)");
  EXPECT_EQ(columns[5].Value.Int64, 65000);
  EXPECT_EQ(columns[6].Value.Str, "1 Hora(s), 2 Minuto(s) e 3 Segundo(s)");
  TRegistrationExtendedColumns fromBytes;
  // The overload without arguments returns the same 7 columns as bytes.
  ASSERT_TRUE(fromBytes.Deserialize(status.GetExtendedColumns()));
  EXPECT_EQ(fromBytes.Count(), 7);
}

// Saves into a fresh list and loads from it; && skips the load when saving fails, so the result is
// true only when both steps succeed.
template <class C>
bool RoundTrip(C& from, C& to) {
  TCommParams params;
  return from.SaveParams(params) && to.LoadParams(params);
}

TEST(LibMediaIODeviceData, MessagesCarryTheRecordAndTheRegistrationResult) {
  TIODeviceData data;
  data.General.Name = "Porta 1";
  TCommCommandSetIODeviceData set(data);
  set.RegistrationError = TRegistrationError::reNoRights;
  TCommCommandSetIODeviceData got;
  ASSERT_TRUE(RoundTrip(set, got));
  EXPECT_EQ(got.Data.General.Name, "Porta 1");
  EXPECT_EQ(got.RegistrationError, TRegistrationError::reNoRights);

  // A peer that sends only "Data": success as before.
  TCommParams peer;
  // A peer that sends only Data loads fine, and RegistrationError is reset to reNone instead of
  // keeping the earlier reObjectNotFound.
  peer.CreateBytesParam("Data", data.Serialize());
  TCommCommandIODeviceData answer;
  answer.RegistrationError = TRegistrationError::reObjectNotFound;
  ASSERT_TRUE(answer.LoadParams(peer));
  EXPECT_EQ(answer.RegistrationError, TRegistrationError::reNone);
  // A RegistrationError of 99 makes the load fail, and so does Data that cannot be decoded as a
  // record.
  peer.CreateIntegerParam("RegistrationError", 99);
  EXPECT_FALSE(answer.LoadParams(peer));
  TCommParams broken;
  broken.CreateBytesParam("Data", {1, 2, 3});
  EXPECT_FALSE(answer.LoadParams(broken));

  TCommCommandIODevicesStatus status;
  TIODeviceStatusData one;
  one.Name = "Porta 1";
  status.Status.Add(one);
  TCommCommandIODevicesStatus statusGot;
  ASSERT_TRUE(RoundTrip(status, statusGot));
  ASSERT_EQ(statusGot.Status.Count(), 1);
  EXPECT_EQ(statusGot.Status[0].Name, "Porta 1");

  TCommCommandSetIODevicesCommunicationEvent event;
  event.Devices = "Porta 1,Porta 2";
  event.EventData.Failure.FailureTime = 30;
  event.EventData.Restored.EventActions.Receivers.UserGroups = "ops";
  TCommCommandSetIODevicesCommunicationEvent eventGot;
  ASSERT_TRUE(RoundTrip(event, eventGot));
  EXPECT_EQ(eventGot.Devices, "Porta 1,Porta 2");
  EXPECT_EQ(eventGot.EventData.Failure.FailureTime, 30);
  EXPECT_EQ(eventGot.EventData.Restored.EventActions.Receivers.UserGroups, "ops");

  // The schedule bytes travel unchanged: {9, 8} comes back as {9, 8}.
  TCommCommandSetIODevicesEventScheduling scheduling("Porta 1", {9, 8});
  TCommCommandSetIODevicesEventScheduling schedulingGot;
  ASSERT_TRUE(RoundTrip(scheduling, schedulingGot));
  EXPECT_EQ(schedulingGot.Scheduling, (TBytes{9, 8}));

  // The unit queues its registration; the registry then makes every class by name.
  const auto& procs = sentrova::base::CommandRegistrationProcs();
  // RegisterIODeviceCommands must be in the queued procedure list; calling it makes each of the
  // twelve command classes findable by name, and each created instance reports that same name.
  ASSERT_NE(std::find(procs.begin(), procs.end(), &RegisterIODeviceCommands), procs.end());
  RegisterIODeviceCommands();
  for (const char* name :
       {"TCommCommandGetIODevicesList", "TCommCommandIODevicesList", "TCommCommandGetIODeviceData",
        "TCommCommandIODeviceData", "TCommCommandSetIODeviceData", "TCommCommandDelIODevices",
        "TCommCommandIODeviceOK", "TCommCommandSetIODevicesActive", "TCommCommandSetIODevicesEventScheduling",
        "TCommCommandSetIODevicesCommunicationEvent", "TCommCommandGetIODevicesStatus",
        "TCommCommandIODevicesStatus"}) {
    const sentrova::base::TCommCommandClass cls = sentrova::base::LocateCommandClass(name);
    ASSERT_NE(cls, nullptr) << name;
    EXPECT_EQ(cls->Create()->CommandName(), name);
  }
}

}  // namespace
}  // namespace sentrova::media
