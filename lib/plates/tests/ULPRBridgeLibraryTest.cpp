/*
 * Tests the plate bridge's types: the native JSON builder, the parameter form of the service
 * descriptors and their message, and the instance record's exact binary form. It also covers the
 * instance record's round trip and its refusal of missing or oversized counts, the instance and
 * status lists with their messages and columns, and the defaults and message of the bridge
 * settings. Field and Service build descriptors with fixed values, so each test sets only what it
 * checks. Most tests save through a message, load into a fresh one and compare, which checks the
 * writer and the reader of the same form together.
 */
#include <string>

#include <gtest/gtest.h>

#include "lib/base/ULibraryLoader.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/plates/ULPRBridgeLibrary.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::events::test;

// Every field gets the same type, the range -1..10 and the sensitive flag, so the round trip can
// check that the negative minimum and the flag survive; the type is saved as the integer 18.
TLPRBridgeServiceFieldJSON Field(std::string name, std::vector<std::string> options) {
  TLPRBridgeServiceFieldJSON f;
  f.FieldName = std::move(name);
  f.FieldType = TTypeKind::tkUString;
  f.FieldMinValue = -1;
  f.FieldMaxValue = 10;
  f.FieldOptions = std::move(options);
  f.FieldSensitive = true;
  return f;
}

TLPRBridgeServiceJSON Service(std::string type, std::string name, bool requireImage) {
  TLPRBridgeServiceJSON s;
  s.ServiceType = std::move(type);
  s.ServiceName = std::move(name);
  s.RequireImage = requireImage;
  return s;
}

TEST(LibPlatesBridge, NativeDataJSON) {
  TLPRBridgeNativeDataJSON data;
  // An empty builder writes an empty string, not an empty object.
  EXPECT_EQ(data.ToJSONstring(), "");
  const TLPRBridgeEventDataJSON items[] = {{"k1", "v1"}, {"k2", "v2"}};
  data.Add(items);
  // After Add, the items appear in their given order under "data" as key/value objects.
  EXPECT_EQ(data.ToJSONstring(), R"({"data":[{"key":"k1","value":"v1"},{"key":"k2","value":"v2"}]})");
}

TEST(LibPlatesBridge, DescriptorsParameterForm) {
  TLPRBridgeServicesJSON services;
  TLPRBridgeServiceJSON first = Service("webhook", "Hook", false);
  first.Fields = {Field("url", {"a", "b"})};
  first.Camera = {Field("cam", {}), Field("zone", {})};
  services.Items = {first, Service("WEBHOOK", "Other", true)};
  TCommParams params;
  ASSERT_TRUE(services.SaveParams(params));
  // Descriptors are flattened into one set by prefixing names with the item index and the list
  // name, so item 0's first field name sits under "0Fields0FieldName".
  EXPECT_EQ(params.ReadIntegerParam("Count"), 2);
  EXPECT_EQ(params.ReadStringParam("0ServiceType"), "webhook");
  EXPECT_EQ(params.ReadStringParam("0Fields0FieldName"), "url");
  // Options are joined by commas.
  EXPECT_EQ(params.ReadStringParam("0Fields0FieldOptions"), "a,b");
  EXPECT_EQ(params.ReadIntegerParam("0Fields0FieldType"), 18);
  // The Camera member is counted under "Cameras".
  EXPECT_EQ(params.ReadIntegerParam("0CamerasCount"), 2);

  TCommCommandLPRBridgeServices message(&services);
  TCommParams wire;
  ASSERT_TRUE(message.SaveParams(wire));
  // A second save into the cleared wire must still give a set that loads fully.
  wire.ClearParams();
  ASSERT_TRUE(message.SaveParams(wire));
  TCommCommandLPRBridgeServices loaded;
  ASSERT_TRUE(loaded.LoadParams(wire));
  ASSERT_EQ(loaded.Data.Items.size(), 2u);
  EXPECT_EQ(loaded.Data.Items[0].Camera.size(), 2u);
  EXPECT_EQ(loaded.Data.Items[0].Fields[0].FieldMinValue, -1);
  EXPECT_TRUE(loaded.Data.Items[0].Fields[0].FieldSensitive);

  // Lookups ignore case; a flag on any descriptor of the type counts.
  EXPECT_EQ(loaded.Data.Locate("WebHook"), &loaded.Data.Items[0]);
  // Items[1] has the same type in another case, so the name picks it.
  EXPECT_EQ(loaded.Data.Locate("webhook", "OTHER"), &loaded.Data.Items[1]);
  EXPECT_TRUE(loaded.Data.Exists("Webhook", "hook"));
  EXPECT_FALSE(loaded.Data.HasServiceType("mail"));
  // Items[0] lacks RequireImage, but Items[1], of the same type in upper case, has it, so the type
  // answers true.
  EXPECT_TRUE(loaded.Data.IsRequireImage("webhook"));
  EXPECT_FALSE(loaded.Data.IsMultipleInstances("webhook"));

  // Options with spaces around them come back trimmed.
  TCommParams spaced = params;
  spaced.ClearParams();
  TLPRBridgeServiceFieldJSON f;
  f.SaveParams("F", spaced);
  // Only keys under the prefix "F" are built by hand, so the options text can carry spaces around
  // each item.
  TCommParams withSpaces;
  withSpaces.CreateIntegerParam("FFieldType", 5);
  withSpaces.CreateIntegerParam("FFieldMinValue", 0);
  withSpaces.CreateIntegerParam("FFieldMaxValue", 0);
  withSpaces.CreateStringParam("FFieldOptions", " a , b ");
  f.LoadParams("F", withSpaces);
  EXPECT_EQ(f.FieldOptions, (std::vector<std::string>{"a", "b"}));
}

TEST(LibPlatesBridge, DescriptorsBadCounts) {
  TLPRBridgeServicesJSON services;
  services.Items = {Service("a", "b", false)};
  TCommParams noCount;
  noCount.CreateStringParam("0ServiceType", "a");
  // A set without "Count" fails to load.
  EXPECT_FALSE(services.LoadParams(noCount));
  // The items held before the failed load are gone afterwards.
  EXPECT_TRUE(services.Items.empty());

  TLPRBridgeServicesJSON one;
  TLPRBridgeServiceJSON s = Service("a", "b", false);
  s.Fields = {Field("x", {})};
  one.Items = {s};
  TCommParams params;
  ASSERT_TRUE(one.SaveParams(params));
  TCommParams huge;
  for (int i = 0; i < params.GetCount(); ++i) {
    const auto* p = params.GetParam(i);
    // The saved set is copied entry by entry according to each type, replacing only item 0's field
    // count with the largest int32; the load must then return false.
    if (p->Name() == "0FieldsCount") huge.CreateIntegerParam("0FieldsCount", 2147483647);
    else if (p->GetParamType() == sentrova::base::TCommParamType::ptInteger) huge.CreateIntegerParam(p->Name(), params.ReadIntegerParam(p->Name()));
    else if (p->GetParamType() == sentrova::base::TCommParamType::ptBoolean) huge.CreateBooleanParam(p->Name(), params.ReadBooleanParam(p->Name()));
    else huge.CreateStringParam(p->Name(), params.ReadStringParam(p->Name()));
  }
  EXPECT_FALSE(one.LoadParams(huge));
}

TEST(LibPlatesBridge, GoldenClearedInstance) {
  TLPRBridgeConfigData data;
  data.Clear();
  // Pins the exact bytes of a cleared instance: a header for six entries, a 16-byte id, two empty
  // strings, two zero counts and a false flag.
  const TBytes expected = Cat({Header(6), Entry("ServiceQUID", kBytes, TBytes(16, 0)),
                               Entry("ServiceType", kString, {}), Entry("ServiceName", kString, {}),
                               Entry("FieldsCount", kInteger, IntData(0)), Entry("LPRConfigsCount", kInteger, IntData(0)),
                               Entry("Activated", kBoolean, BoolData(false))});
  // Checks the size of the built expectation before the comparison.
  ASSERT_EQ(expected.size(), 134u);
  EXPECT_EQ(data.Serialize(), expected);
}

TEST(LibPlatesBridge, InstanceRoundTripAndCounts) {
  TLPRBridgeConfigData data;
  data.ServiceQUID = TQUID::CreateNew();
  data.ServiceType = "webhook";
  data.ServiceName = "Hook";
  data.Fields = {TLPRBridgeConfigDataField::Create("url", "https://x", false),
                 TLPRBridgeConfigDataField::Create("token", "s3cret", true)};
  TLPRBridgeConfigDataLPRConfig config;
  config.LPRConfig = "Gate";
  config.Fields = {TLPRBridgeConfigDataField::Create("lane", "2", false)};
  data.LPRConfigs = {config};
  data.Activated = true;

  const TBytes bytes = data.Serialize();
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(bytes));
  EXPECT_EQ(params.ReadBytesParam("ServiceQUID"), data.ServiceQUID.ToBytes());
  // Counts of a nested list are keyed by list name, index and inner list name.
  EXPECT_EQ(params.ReadIntegerParam("LPRConfigs0FieldsCount"), 1);
  TCommParams field;
  // Each top-level field is a nested parameter set under "Fields" plus its index, and its boolean
  // reads back as the text "True".
  ASSERT_TRUE(field.Deserialize(params.ReadBytesParam("Fields1")));
  EXPECT_EQ(field.ReadStringParam("Value"), "s3cret");
  EXPECT_EQ(field.ReadStringParam("Sensitive"), "True");

  TCommCommandLPRBridgeSetConfigData message(data);
  TCommParams wire;
  ASSERT_TRUE(message.SaveParams(wire));
  TCommCommandLPRBridgeSetConfigData loaded;
  ASSERT_TRUE(loaded.LoadParams(wire));
  EXPECT_EQ(loaded.Data.ServiceQUID, data.ServiceQUID);
  ASSERT_EQ(loaded.Data.Fields.size(), 2u);
  EXPECT_EQ(loaded.Data.Fields[1].Value.AsString(), "s3cret");
  ASSERT_EQ(loaded.Data.LPRConfigs.size(), 1u);
  EXPECT_EQ(loaded.Data.LPRConfigs[0].Fields[0].Key, "lane");
  EXPECT_TRUE(loaded.Data.Activated);

  // A missing count ends the read with false, the values before it kept.
  TCommParams noCount;
  // The 3-byte id leaves ServiceQUID empty, as checked below, while ServiceType, read before the
  // missing count, is kept.
  noCount.CreateBytesParam("ServiceQUID", TBytes{1, 2, 3});
  noCount.CreateStringParam("ServiceType", "t");
  TLPRBridgeConfigData partial;
  EXPECT_FALSE(partial.Deserialize(noCount.Serialize()));
  EXPECT_EQ(partial.ServiceType, "t");
  EXPECT_TRUE(partial.ServiceQUID.IsEmpty());

  TCommParams huge;
  huge.CreateIntegerParam("FieldsCount", 2147483647);
  // A count of the largest int32 with no entries behind it must make the read fail.
  EXPECT_FALSE(partial.Deserialize(huge.Serialize()));
}

TEST(LibPlatesBridge, ListsStatusAndMessages) {
  TLPRBridgeConfigDataList list;
  TLPRBridgeConfigData a, b;
  a.ServiceQUID = TQUID::CreateNew();
  a.ServiceType = "Mail";
  a.ServiceName = "b";
  b.ServiceQUID = TQUID::CreateNew();
  b.ServiceType = "Hook";
  b.ServiceName = "a";
  list.Add(a);
  list.Add(b);
  // IndexOf matches by ServiceQUID and gives -1 for an id not in the list.
  EXPECT_EQ(list.IndexOf(b.ServiceQUID), 1);
  EXPECT_EQ(list.IndexOf(TQUID::CreateNew()), -1);
  // HasServiceType ignores case, so "hook" finds "Hook".
  EXPECT_TRUE(list.HasServiceType("hook"));
  TCommCommandLPRBridgeConfigDataList message(list);
  TCommParams wire;
  ASSERT_TRUE(message.SaveParams(wire));
  TCommCommandLPRBridgeConfigDataList loaded;
  ASSERT_TRUE(loaded.LoadParams(wire));
  ASSERT_EQ(loaded.Data.Count(), 2);
  // Before sorting, items keep their insertion order.
  EXPECT_EQ(loaded.Data[0].ServiceQUID, a.ServiceQUID);
  loaded.Data.SetSorted(true);
  // After sorting, b, whose name is "a", comes first, so sorting goes by ServiceName.
  EXPECT_EQ(loaded.Data[0].ServiceName, "a");

  // Status items travel in the generic form: the id as its text.
  TLPRBridgeBrokerStatusDataList statuses;
  const auto status = TLPRBridgeBrokerStatusData::Create(a.ServiceQUID, "Mail", "b", "Running");
  statuses.Add(status);
  TCommParams items;
  statuses.SaveParams(items);
  TCommParams item;
  // Each status item is a nested parameter set under "REC" plus its index.
  ASSERT_TRUE(item.Deserialize(items.ReadBytesParam("REC0")));
  EXPECT_EQ(item.ReadStringParam("ServiceQUID"), a.ServiceQUID.ToString());
  TCommCommandLPRBridgeStatus statusMessage(statuses);
  TCommParams statusWire;
  ASSERT_TRUE(statusMessage.SaveParams(statusWire));
  TCommCommandLPRBridgeStatus statusBack;
  ASSERT_TRUE(statusBack.LoadParams(statusWire));
  EXPECT_EQ(statusBack.StatusList.IndexOf(a.ServiceQUID), 0);

  sentrova::events::TRegistrationExtendedColumns columns;
  status.GetExtendedColumns(columns);
  // The status columns are name, status text and id text; the last has AutoShow off, CanBeHidden
  // on and width 200.
  ASSERT_EQ(columns.Count(), 3);
  EXPECT_EQ(columns[0].ColumnType, sentrova::events::TRegistrationExtendedColumnType::rcName);
  EXPECT_EQ(columns[1].Value.Str, "Running");
  EXPECT_EQ(columns[2].Value.Str, a.ServiceQUID.ToString());
  EXPECT_FALSE(columns[2].AutoShow);
  EXPECT_TRUE(columns[2].CanBeHidden);
  EXPECT_EQ(columns[2].Width, 200);
  // The byte overload must equal the serialized columns.
  EXPECT_EQ(status.GetExtendedColumns(), columns.Serialize());

  TCommCommandLPRBridgeDelConfigData del(a.ServiceQUID);
  TCommParams delWire;
  ASSERT_TRUE(del.SaveParams(delWire));
  EXPECT_EQ(delWire.ParamType("ServiceQUID"), sentrova::base::TCommParamType::ptString);
  // The delete message carries the id as a 36-character string, not as bytes.
  EXPECT_EQ(delWire.ReadStringParam("ServiceQUID").size(), 36u);
}

TEST(LibPlatesBridge, SettingsDefaultsAndForm) {
  TLPRBridgeSettings settings;
  settings.SetDefaults();
  EXPECT_EQ(settings.Port, 8432);
  EXPECT_TRUE(settings.UseSSL);
  EXPECT_FALSE(settings.Active);
  EXPECT_EQ(settings.Options.RequestsBuffer.MaxRequestTime, 60);
  EXPECT_FALSE(settings.Logs.Active);
  EXPECT_EQ(settings.Logs.LogsDays, 0);
  // Path defaults to the module directory and ends with '/'.
  EXPECT_EQ(settings.Path, sentrova::base::GetModuleDir());
  EXPECT_EQ(settings.Path.back(), '/');

  settings.Host = "broker.local";
  TCommCommandLPRBridgeSettings message(settings);
  TCommParams wire;
  ASSERT_TRUE(message.SaveParams(wire));
  TCommParams data;
  // The settings travel as one nested set under "Data", with their booleans as text.
  ASSERT_TRUE(data.Deserialize(wire.ReadBytesParam("Data")));
  EXPECT_EQ(data.ReadStringParam("UseSSL"), "True");
  TCommCommandLPRBridgeSettings back;
  ASSERT_TRUE(back.LoadParams(wire));
  EXPECT_EQ(back.Data.Host, "broker.local");
  // A value left at its default by SetDefaults survives the round trip unchanged.
  EXPECT_EQ(back.Data.Options.RequestsBuffer.MaxRequestTime, 60);
}

}  // namespace
}  // namespace sentrova::plates
