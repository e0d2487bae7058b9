/*
 * Checks the wire form of the analytics configuration commands. It covers exact byte images, round
 * trips through a simulated receiver, loads that must be refused, the limits on the compressed
 * lists, and registration through the library's start-up procedures. Receive plays the receiver:
 * it serializes the sender's parameters, parses them into a fresh set, creates a default object
 * from the class entry and loads it. Most expectations compare the received object field by field
 * with what was sent. The registration test expects none of its names to be mapped when it starts,
 * and empties the mapping again when it ends.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/analytics/UAnalyticsLibrary.Commands.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using namespace sentrova::base;

// The message as a receiver gets it: its bytes parsed into a fresh parameter
// set, a new object made from the class's registry entry, LoadParams.
template <class C>
std::unique_ptr<C> Receive(C& sent) {
  TCommParams params;
  // Going through bytes instead of handing over the sender's parameter set means only what
  // survives serialization reaches the new object, as on a real connection.
  EXPECT_TRUE(params.Deserialize(sent.GetParams().Serialize()));
  // The object comes from the class entry, so every field it ends up with must have come through
  // LoadParams and not from the sender.
  std::unique_ptr<TCommCommand> made = CommandClassOf<C>()->Create();
  // The class name in the failure message shows which command refused its own output.
  EXPECT_TRUE(made->LoadParams(params)) << C::StaticClassName();
  // The downcast relies on the entry from CommandClassOf<C> creating a C.
  return std::unique_ptr<C>(static_cast<C*>(made.release()));
}

// A zlib stream of `mebibytes` MiB of zeros.
TBytes ZlibZeros(int mebibytes) {
  // The same 1 MiB of zeros is fed once per requested MiB, so a large uncompressed size costs
  // little memory to build; with mebibytes 0 no deflate call runs and the result is empty.
  const std::vector<std::uint8_t> zeros(1 << 20, 0);
  TBytes out(1 << 20);
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_BEST_SPEED), Z_OK);
  std::size_t used = 0;
  for (int i = 0; i < mebibytes; ++i) {
    z.next_in = const_cast<std::uint8_t*>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    // Only the last pass finishes the stream, so the output is one deflate stream whose unpacked
    // size is exactly mebibytes MiB.
    const int flush = i + 1 == mebibytes ? Z_FINISH : Z_NO_FLUSH;
    do {
      // The buffer doubles whenever less than 4096 bytes are free. The output pointer is therefore
      // set again on every pass, because a resize may move the data.
      if (out.size() - used < 4096) out.resize(out.size() * 2);
      z.next_out = out.data() + used;
      z.avail_out = static_cast<uInt>(out.size() - used);
      deflate(&z, flush);
      // The position is derived from what deflate left unused, measured against the current buffer
      // size.
      used = out.size() - z.avail_out;
    } while (z.avail_in > 0 || (flush == Z_FINISH && z.avail_out == 0));
  }
  deflateEnd(&z);
  // Trims the spare capacity so the returned bytes are the stream alone.
  out.resize(used);
  return out;
}

// Sets values in several nested sections, so a round trip that drops any of them shows up as a
// mismatch. The name varies per call, which keeps the records of a list distinct.
TAnalyticsConfigurationData Configuration(std::string name) {
  TAnalyticsConfigurationData data;
  data.Name = std::move(name);
  data.Camera = "Cam 1";
  data.ProcessingType = TAnalyticsProcessingType::apEdgeServer;
  data.ServerData.Engine = TAnalyticsEngineType::atVCACore;
  data.EdgeServerData.Password = dossiva::base::TSafeString("s3cret");
  data.ConfigData = {1, 2, 3};
  data.UserRights = "ana,bia";
  data.Events.Advanced.SuppressionTime = 30;
  return data;
}

TEST(LibAnalyticsConfigurationMessages, Golden) {
  TCommCommandSetAnalyticsConfigurationRealTimeMonitor monitor(
      "Door", {TAnalyticsRealTimeMonitorItem::miObjects, TAnalyticsRealTimeMonitorItem::miEvents});
  // The monitoring items travel as a single byte in a Bytes entry, not as one entry per item.
  const TBytes monitorGolden = Cat({Header(2), Entry("Name", kString, TextData("Door")),
                                    Entry("MonitoringItems", kBytes, TBytes{0x09})});
  // Checking the size first makes a change in the helper encoding fail here, before the longer
  // byte comparison.
  ASSERT_EQ(monitorGolden.size(), 41u);
  EXPECT_EQ(monitor.GetParams().Serialize(), monitorGolden);

  TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse response(
      TAnalyticsConfigurationRealTimeMonitorResponseCode::amrNoRights);
  // The response code is sent as its enumerator name in a String entry, not as its ordinal.
  EXPECT_EQ(response.GetParams().Serialize(),
            Cat({Header(1), Entry("ResponseCode", kString, TextData("amrNoRights"))}));

  // Every command without parameters must serialize to exactly these bytes.
  const TBytes noParameters{0x01, 0x00, 0x00, 0x00, 0x00};
  TCommCommandGetAnalyticsConfigurationCameraList cameras;
  TCommCommandGetAnalyticsNetworkNames networks;
  TCommCommandGetAnalyticsConfigurationOptions options;
  TCommCommandAnalyticsConfigurationOptionsOK optionsOK;
  // Each parameterless command must also accept an empty set, so receiving it never fails.
  for (TCommCommand* empty : std::initializer_list<TCommCommand*>{&cameras, &networks, &options, &optionsOK}) {
    EXPECT_EQ(empty->GetParams().Serialize(), noParameters) << empty->CommandName();
    TCommParams none;
    EXPECT_TRUE(empty->LoadParams(none)) << empty->CommandName();
  }

  TCommCommandAnalyticsConfigurationDataList list;
  // Even an empty list is sent as a compressed stream; these bytes pin the exact compressed form
  // of the empty list's parameter set.
  const TBytes emptyListZlib{0x78, 0x9C, 0x63, 0x64, 0x64, 0x60, 0x60, 0x60, 0x72, 0xF6,
                             0x67, 0x64, 0x61, 0x80, 0x00, 0x00, 0x06, 0x6A, 0x00, 0x9C};
  EXPECT_EQ(list.GetParams().Serialize(), Cat({Header(1), Entry("List", kBytes, emptyListZlib)}));

  // The record, then the registration result as its ordinal.
  TCommCommandAnalyticsConfiguration configuration(Configuration("Door"));
  configuration.RegistrationError = TRegistrationError::reNoRights;
  // The record is embedded as its own serialization, followed by the registration result as an
  // Integer.
  EXPECT_EQ(configuration.GetParams().Serialize(),
            Cat({Header(2), Entry("Data", kBytes, configuration.Data.Serialize()),
                 Entry("RegistrationError", kInteger, IntData(10))}));

  TAnalyticsEventPresence presence;
  presence.ID = 7;
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent event(presence);
  // EventType comes before Event, and a presence event is expected to be sent with type 1.
  EXPECT_EQ(event.GetParams().Serialize(), Cat({Header(2), Entry("EventType", kInteger, IntData(1)),
                                                Entry("Event", kBytes, presence.Serialize())}));
}

TEST(LibAnalyticsConfigurationMessages, PlainMessagesRoundTrip) {
  TCommCommandGetAnalyticsConfigurationDataList getList(true);
  // The constructor's flag must come back in AllRecords.
  EXPECT_TRUE(Receive(getList)->AllRecords);

  TCommCommandGetAnalyticsConfiguration get("Door", true);
  auto getBack = Receive(get);
  EXPECT_EQ(getBack->Name, "Door");
  EXPECT_TRUE(getBack->Admin);

  TCommCommandGetAnalyticsConfigurationStatus status("g", "f");
  auto statusBack = Receive(status);
  EXPECT_EQ(statusBack->GroupFilter, "g");
  EXPECT_EQ(statusBack->Filter, "f");

  TCommCommandGetAnalyticsConfigurationCameraConnectionData connection("Cam 1", "Profile 2");
  auto connectionBack = Receive(connection);
  EXPECT_EQ(connectionBack->CameraName, "Cam 1");
  EXPECT_EQ(connectionBack->MediaProfile, "Profile 2");

  const TAnalyticsRealTimeMonitorItems items{TAnalyticsRealTimeMonitorItem::miCounters,
                                             TAnalyticsRealTimeMonitorItem::miZones};
  TCommCommandSetAnalyticsConfigurationRealTimeMonitor monitor("Door", items);
  auto monitorBack = Receive(monitor);
  EXPECT_EQ(monitorBack->Name, "Door");
  EXPECT_EQ(monitorBack->MonitoringItems, items);

  TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse response(
      TAnalyticsConfigurationRealTimeMonitorResponseCode::amrNotFound);
  EXPECT_EQ(Receive(response)->ResponseCode, TAnalyticsConfigurationRealTimeMonitorResponseCode::amrNotFound);

  // 0xFFFFFFF0 is above the signed 32-bit range, yet it is sent as an Integer entry and must come
  // back with the same unsigned value.
  TCommCommandAnalyticsConfigurationSetCounter counter("Door", 3, 0xFFFFFFF0u);
  EXPECT_EQ(counter.GetParams().ParamType("Value"), TCommParamType::ptInteger);
  auto counterBack = Receive(counter);
  EXPECT_EQ(counterBack->Name, "Door");
  EXPECT_EQ(counterBack->ID, 3);
  EXPECT_EQ(counterBack->Value, 0xFFFFFFF0u);

  TAnalyticsConfigurationOptions options;
  options.Database.ActivateRecordCleaner = true;
  options.Database.RecordCleanerDays = 5;
  options.Events.SaveMode = TAnalyticsConfigurationOptionsEventsSaveMode::asmDisk;
  options.Events.SaveLocation = "/srv/images";
  options.MetaRender.TextFontSize = 14;
  TCommCommandSetAnalyticsConfigurationOptions set(options);
  // The whole options record goes into one Bytes entry.
  EXPECT_EQ(set.GetParams().ParamType("Data"), TCommParamType::ptBytes);
  EXPECT_EQ(Receive(set)->Data, options);
  // The answer carries the same record type as the set request and must round trip in the same
  // way.
  TCommCommandAnalyticsConfigurationOptions answer(options);
  EXPECT_EQ(Receive(answer)->Data, options);
}

TEST(LibAnalyticsConfigurationMessages, RecordsAndListsRoundTrip) {
  TCommCommandAnalyticsConfigurationDataList list;
  for (const char* name : {"Door", "Yard", "Gate"}) list.List.Add(Configuration(name));
  // The list parameter holds the packed bytes, so it cannot be parsed directly as a parameter set;
  // the receiver has to unpack it first.
  const TBytes packed = list.GetParams().ReadBytesParam("List");
  ASSERT_FALSE(packed.empty());
  EXPECT_EQ(packed[0], 0x78);  // zlib, not a parameter set
  TCommParams raw;
  EXPECT_FALSE(raw.Deserialize(packed));
  auto listBack = Receive(list);
  ASSERT_EQ(listBack->List.Count(), 3);
  // Records are compared by index, so the order of the list must also survive.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(listBack->List[i], list.List[i]) << i;

  TCommCommandAnalyticsConfiguration configuration(Configuration("Door"));
  configuration.RegistrationError = TRegistrationError::reObjectNotFound;
  auto configurationBack = Receive(configuration);
  EXPECT_EQ(configurationBack->Data, configuration.Data);
  // The registration result travels next to the record and must survive unchanged.
  EXPECT_EQ(configurationBack->RegistrationError, TRegistrationError::reObjectNotFound);

  TCommCommandAnalyticsConfigurationStatus status;
  TAnalyticsConfigurationStatus entry;
  entry.Name = "Door";
  entry.ActiveTime = 125;
  entry.Working = true;
  entry.CurrentServer.Address = "10.0.0.2";
  status.StatusList.Add(entry);
  auto statusBack = Receive(status);
  ASSERT_EQ(statusBack->StatusList.Count(), 1);
  EXPECT_EQ(statusBack->StatusList[0], entry);

  TCommCommandAnalyticsConfigurationCameraList cameras;
  cameras.Cameras.Add({"Cam 1", "M1", "1.0", "Profile 1,Profile 2", "1,2"});
  // A camera with empty model-independent fields checks that empty strings come back as empty, not
  // dropped.
  cameras.Cameras.Add({"Cam 2", "M2", "2.0", "", ""});
  auto camerasBack = Receive(cameras);
  ASSERT_EQ(camerasBack->Cameras.Count(), 2);
  EXPECT_EQ(camerasBack->Cameras[0], cameras.Cameras[0]);
  EXPECT_EQ(camerasBack->Cameras[1], cameras.Cameras[1]);

  sentrova::media::TCameraConnectionData connection;
  connection.Address = "10.0.0.7";
  connection.Port = 554;
  connection.UseSSL = true;
  connection.User = "viewer";
  connection.Password = dossiva::base::TSafeString("pw");
  connection.Timeout = 5000;
  TCommCommandAnalyticsConfigurationCameraConnectionData connectionMessage(connection);
  // The Data entry is exactly the connection's own serialization, and the received object is
  // checked through that same form.
  EXPECT_EQ(connectionMessage.GetParams().ReadBytesParam("Data"), connection.Serialize());
  auto connectionBack = Receive(connectionMessage);
  EXPECT_EQ(connectionBack->Data.Serialize(), connection.Serialize());

  TCommCommandAnalyticsNetworkNames networks;
  // The input has a space after the comma, while the joined result "Net A,Net B" has none. That
  // space is dropped while the spaces inside the names stay.
  networks.Networks.Load("Net A, Net B");
  auto networksBack = Receive(networks);
  EXPECT_EQ(networksBack->Networks.Join(','), "Net A,Net B");
}

TEST(LibAnalyticsConfigurationMessages, MonitorListsAndEvent) {
  TAnalyticsObjectsList objects;
  objects.Width = 640;
  objects.Height = 480;
  auto object = std::make_unique<TAnalyticsObject>();
  object->ID = "obj-1";
  objects.Add(std::move(object));
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList objectMessage(objects);
  // Changing the caller's list after construction must not reach the message, because the message
  // copied the list.
  objects[0]->ID = "changed";  // the message holds its own copy
  // The parameter matches the message's copy, so it still holds "obj-1".
  EXPECT_EQ(objectMessage.GetParams().ReadBytesParam("ObjectsList"), objectMessage.ObjectsList.Serialize());
  auto objectsBack = Receive(objectMessage);
  ASSERT_EQ(objectsBack->ObjectsList.Count(), 1);
  EXPECT_EQ(objectsBack->ObjectsList[0]->ID, "obj-1");
  // The list's frame dimensions travel with the items.
  EXPECT_EQ(objectsBack->ObjectsList.Height, 480);

  TAnalyticsCounterList counters;
  counters.Width = 320;
  auto counter = std::make_unique<TAnalyticsCounter>();
  counter->ID = 2;
  counter->Value = 17;
  counters.Add(std::move(counter));
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList counterMessage(counters);
  auto countersBack = Receive(counterMessage);
  ASSERT_EQ(countersBack->CounterList.Count(), 1);
  EXPECT_EQ(countersBack->CounterList[0]->Value, 17);
  EXPECT_EQ(countersBack->CounterList.Width, 320);

  TAnalyticsZoneList zones;
  auto zone = std::make_unique<TAnalyticsZone>();
  zone->Name = "Door";
  zone->Area = {{1, 2}, {3, 4}, {5, 6}};
  zones.Add(std::move(zone));
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList zoneMessage(zones);
  auto zonesBack = Receive(zoneMessage);
  ASSERT_EQ(zonesBack->ZoneList.Count(), 1);
  EXPECT_EQ(zonesBack->ZoneList[0]->Area, zones[0]->Area);

  // A list parameter that is not a parameter set is refused.
  TCommParams garbage;
  // Two bytes that form neither a parameter set nor a packed stream.
  garbage.CreateBytesParam("ZoneList", TBytes{0xDE, 0xAD});
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList zonesGarbage;
  // A list parameter that cannot be decoded makes the whole load fail.
  EXPECT_FALSE(zonesGarbage.LoadParams(garbage));

  TAnalyticsEventPresence presence;
  presence.ID = 9;
  presence.RuleName = "Presence at door";
  presence.ObjectClass = "Person";
  presence.StartTime = 45000.25;
  presence.AddEventMetadata("ZONE", "Door");
  presence.JPEGData = {0xFF, 0xD8, 0xFF, 0xD9};
  presence.Rect = {1, 2, 30, 40};
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent event(presence);
  ASSERT_NE(event.Event.get(), nullptr);
  // The message owns a separate event object, so editing it leaves the caller's presence
  // untouched.
  event.Event->RuleName = "changed";  // the caller's event stays its own
  EXPECT_EQ(presence.RuleName, "Presence at door");
  event.Event->RuleName = presence.RuleName;
  // After the temporary edit the parameters are built again, so Receive serializes the restored
  // event.
  event.ClearParamsCache();
  auto eventBack = Receive(event);
  // The receiver must rebuild the concrete presence class from EventType, not a plain event.
  ASSERT_NE(dynamic_cast<TAnalyticsEventPresence*>(eventBack->Event.get()), nullptr);
  EXPECT_EQ(eventBack->Event->ID, 9);
  EXPECT_EQ(eventBack->Event->RuleName, "Presence at door");
  EXPECT_EQ(eventBack->Event->ObjectClass, "Person");
  EXPECT_DOUBLE_EQ(eventBack->Event->StartTime, 45000.25);
  EXPECT_EQ(eventBack->Event->EventMetadata, presence.EventMetadata);
  EXPECT_EQ(eventBack->Event->JPEGData, presence.JPEGData);
  EXPECT_EQ(eventBack->Event->Rect, presence.Rect);

  TAnalyticsEvent untyped;
  try {
    // A plain TAnalyticsEvent has no event type, so the constructor throws instead of building a
    // message that could not be decoded.
    TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent bad(untyped);
    FAIL();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid event type");
  }
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent noEvent;
  TCommParams unsaved;
  // Without an event there is nothing to save, so SaveParams reports failure.
  EXPECT_FALSE(noEvent.SaveParams(unsaved));
}

TEST(LibAnalyticsConfigurationMessages, RefusedLoads) {
  // Without the registration result the configuration stays as it was.
  TCommParams noResult;
  noResult.CreateBytesParam("Data", Configuration("Other").Serialize());
  TCommCommandAnalyticsConfiguration configuration(Configuration("Door"));
  // The load fails before anything is assigned, so Data keeps the earlier "Door" record and not
  // "Other".
  EXPECT_FALSE(configuration.LoadParams(noResult));
  EXPECT_EQ(configuration.Data, Configuration("Door"));

  // An event number without a class drops the event held before.
  TAnalyticsEventPresence presence;
  TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent event(presence);
  // Both an unknown number and zero fail, even though the Event bytes are a valid presence event.
  for (const std::int32_t eventType : {99, 0}) {
    TCommParams params;
    params.CreateIntegerParam("EventType", eventType);
    params.CreateBytesParam("Event", presence.Serialize());
    EXPECT_FALSE(event.LoadParams(params)) << eventType;
    // A failed load leaves no event behind, rather than the presence held before.
    EXPECT_EQ(event.Event, nullptr) << eventType;
  }
  TCommParams noType;
  noType.CreateBytesParam("Event", presence.Serialize());
  // Without EventType the load fails even with valid event bytes.
  EXPECT_FALSE(event.LoadParams(noType));
}

// The three compressed lists: missing reads as empty, anything present must
// unpack within 256 MiB and decode.
template <class C, class L, class T>
void CheckPackedListLoads(const char* name, L C::*list, const T& item) {
  SCOPED_TRACE(name);
  {
    // Starts from a message that already holds one item.
    C message;
    (message.*list).Add(item);
    TCommParams none;
    // A missing parameter is not an error: the load succeeds and clears the list, so the earlier
    // item is gone.
    EXPECT_TRUE(message.LoadParams(none));
    EXPECT_EQ((message.*list).Count(), 0);
  }
  L plain;
  plain.Add(item);
  struct TCase {
    const char* What;
    TBytes Value;
  };
  // Each case is present but unusable. They are: bytes that are not a stream, a stream cut off
  // after its header, a list serialized without packing, a packed stream that does not unpack to a
  // parameter set, and an empty value. Unlike a missing parameter, an empty value fails.
  const TCase cases[] = {
      {"garbage", TBytes{0x13, 0x37, 0x00, 0x42}},
      {"damaged zlib", TBytes{0x78, 0x9C, 0x01}},
      {"uncompressed list", plain.Serialize()},
      {"unpacks to no parameter set", CompressBytes(TBytes{0xDE, 0xAD, 0xBE, 0xEF})},
      {"empty", TBytes{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    TCommParams params;
    params.CreateBytesParam(name, c.Value);
    C message;
    EXPECT_FALSE(message.LoadParams(params));
  }
}

TEST(LibAnalyticsConfigurationMessages, CompressedListLoads) {
  CheckPackedListLoads("List", &TCommCommandAnalyticsConfigurationDataList::List, Configuration("Door"));
  TAnalyticsConfigurationStatus status;
  status.Name = "Door";
  CheckPackedListLoads("StatusList", &TCommCommandAnalyticsConfigurationStatus::StatusList, status);
  CheckPackedListLoads("Cameras", &TCommCommandAnalyticsConfigurationCameraList::Cameras,
                       TAnalyticsConfigurationCamera{"Cam 1", "", "", "", ""});

  TCommParams bomb;
  // 257 MiB unpacked exceeds the 256 MiB limit, so the load must fail even though the stream
  // itself is valid.
  bomb.CreateBytesParam("List", ZlibZeros(257));
  TCommCommandAnalyticsConfigurationDataList list;
  EXPECT_FALSE(list.LoadParams(bomb));
}

// The classes come with the library's command-registration procedures.
TEST(LibAnalyticsConfigurationMessages, RegisteredByTheStartUpProcedures) {
  const char* const names[] = {
      "TCommCommandGetAnalyticsConfigurationDataList",
      "TCommCommandAnalyticsConfigurationDataList",
      "TCommCommandGetAnalyticsConfiguration",
      "TCommCommandAnalyticsConfiguration",
      "TCommCommandGetAnalyticsConfigurationStatus",
      "TCommCommandAnalyticsConfigurationStatus",
      "TCommCommandGetAnalyticsConfigurationCameraList",
      "TCommCommandAnalyticsConfigurationCameraList",
      "TCommCommandGetAnalyticsConfigurationCameraConnectionData",
      "TCommCommandAnalyticsConfigurationCameraConnectionData",
      "TCommCommandSetAnalyticsConfigurationRealTimeMonitor",
      "TCommCommandSetAnalyticsConfigurationRealTimeMonitorResponse",
      "TCommCommandAnalyticsConfigurationRealTimeMonitorDataObjectList",
      "TCommCommandAnalyticsConfigurationRealTimeMonitorDataCounterList",
      "TCommCommandAnalyticsConfigurationRealTimeMonitorDataZoneList",
      "TCommCommandAnalyticsConfigurationRealTimeMonitorDataEvent",
      "TCommCommandAnalyticsConfigurationSetCounter",
      "TCommCommandGetAnalyticsNetworkNames",
      "TCommCommandAnalyticsNetworkNames",
      "TCommCommandGetAnalyticsConfigurationOptions",
      "TCommCommandSetAnalyticsConfigurationOptions",
      "TCommCommandAnalyticsConfigurationOptions",
      "TCommCommandAnalyticsConfigurationOptionsOK",
  };
  // Before the procedures run, none of the names may be found by name.
  for (const char* name : names) EXPECT_EQ(LocateCommandClass(name), nullptr) << name;
  const auto& procs = CommandRegistrationProcs();
  // The library's registration procedure must be listed exactly once, so running the list
  // registers each class a single time.
  EXPECT_EQ(std::count(procs.begin(), procs.end(), &RegisterAnalyticsLibraryCommands), 1);
  RunCommandRegistrationProcs();
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const TCommCommandClass commandClass = LocateCommandClass(name);
    ASSERT_NE(commandClass, nullptr);
    // Each created object reports the name it was found under.
    EXPECT_EQ(commandClass->Create()->CommandName(), name);
  }
  // Empties the mapping so the name lookups start from nothing in any later test.
  FreeCommandMapping();
}

}  // namespace
}  // namespace sentrova::analytics
