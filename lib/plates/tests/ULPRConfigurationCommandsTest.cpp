/*
 * Checks how the plate library's configuration, event and zone messages become parameter sets and
 * come back. Each test builds a message and saves it with SaveParams. It then either compares the
 * serialized bytes with a golden set built from the Header, Entry and data helpers, or loads them
 * into a fresh instance and compares fields. Saved, Wire and Load wrap the save and load calls.
 * Without and WithBytes rebuild a saved set with one parameter dropped or replaced, which drives
 * the failure cases. Compressed parameters are inflated with DecompressBytes under a 1 MiB cap so
 * their plain record bytes can be compared.
 */
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lib/base/UFuncoes.h"
#include "lib/events/tests/OversizedBlock.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/plates/ULPRLibrary.ConfigurationCommands.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::events::test;
using sentrova::base::DecompressBytes;
using sentrova::base::TRegistrationError;

// Returns the message's parameter set. A failed save is reported with the command name, but the
// set is still returned so the test goes on and shows the later mismatches too.
TCommParams Saved(TCommCommand& message) {
  TCommParams params;
  EXPECT_TRUE(message.SaveParams(params)) << message.CommandName();
  return params;
}

// The wire form used by the golden and round-trip comparisons: the saved set serialized to bytes.
TBytes Wire(TCommCommand& message) { return Saved(message).Serialize(); }

// Short-circuits, so bytes that do not deserialize never reach LoadParams. Either failure gives
// false.
bool Load(TCommCommand& message, const TBytes& bytes) {
  TCommParams params;
  return params.Deserialize(bytes) && message.LoadParams(params);
}

// The saved set of a message without the parameter name, and with Bytes name
// = value appended when a value is given.
TCommParams Without(TCommCommand& message, const char* name, const TBytes* value = nullptr) {
  // Each remaining parameter is copied as its raw data and type code into a new Entry, so the
  // rebuilt set keeps the original order and types. The replacement, if given, is always appended
  // last as a Bytes entry.
  const TCommParams saved = Saved(message);
  std::vector<TBytes> entries;
  for (int i = 0; i < saved.GetCount(); ++i) {
    const sentrova::base::TCommParam* p = saved.GetParam(i);
    // Names are compared as ASCII text, so the dropped parameter is found by name alone, whatever
    // its type.
    if (sentrova::base::TextEqualsAscii(p->Name(), name)) continue;
    TBytes data(p->GetDataSize());
    p->WriteData(data.data(), data.size());
    entries.push_back(Entry(p->Name(), static_cast<std::uint8_t>(p->GetParamType()), data));
  }
  if (value) entries.push_back(Entry(name, kBytes, *value));
  // The header count comes from the entries actually kept. A dropped parameter lowers it by one,
  // and a replacement leaves it unchanged.
  TBytes bytes = Header(static_cast<std::uint32_t>(entries.size()));
  for (const TBytes& e : entries) bytes.insert(bytes.end(), e.begin(), e.end());
  TCommParams params;
  // The rebuilt bytes must still deserialize. A failure here points at the helper, not at the
  // message under test.
  EXPECT_TRUE(params.Deserialize(bytes));
  return params;
}

// Puts arbitrary bytes in place of a parameter's value. The load tests use it to feed damaged or
// oversized blocks into LoadParams.
TCommParams WithBytes(TCommCommand& message, const char* name, const TBytes& value) {
  return Without(message, name, &value);
}

// Builds a zone record with distinct entry and exit times and fresh QUIDs for the record and the
// camera, so a round trip cannot pass on default values. The number is also used in the
// configuration name: 4 gives "Gate 4".
TLPRZoneDB Vehicle(std::string code, std::string plate, std::int32_t number) {
  TLPRZoneDB z;
  z.RecordINCode = number;
  z.QUID = TQUID::CreateNew();
  z.LicensePlateCode = std::move(code);
  z.LicensePlate = std::move(plate);
  z.Reason = TLPRZoneHistoryReason::hrAutoCloseByMissing;
  z.RecordIN.DateTime = 45000.25;
  z.RecordIN.LPRRecordNumber = number;
  z.RecordIN.Camera = TQUID::CreateNew();
  z.RecordIN.LPRConfiguration = "Gate " + std::to_string(number);
  z.RecordOUT.DateTime = 45000.75;
  return z;
}

// Sets the four counters the tests vary. TodayEntries 7 and TodayExits 5 are fixed, so the sum of
// any two results is always 14 entries and 10 exits.
TLPRZoneStatistics Stats(std::int32_t vehicles, std::int32_t spaces, std::int32_t cars, std::uint32_t secs) {
  TLPRZoneStatistics s;
  s.VehicleCount = vehicles;
  s.TodayEntries = 7;
  s.TodayExits = 5;
  s.AvailableSpaces = spaces;
  s.OccupationAverageCars = cars;
  s.OccupationAverageSecs = secs;
  return s;
}

// Each call creates a new group QUID, so two samples never share a group.
TLPRConfigurationData SampleConfiguration(const char* name) {
  TLPRConfigurationData data;
  data.Name = name;
  data.Description = "Entrance";
  data.Camera = "North";
  data.Group = TQUID::CreateNew();
  data.UserRights = "1,2";
  return data;
}

void AddSampleConfigurations(TLPRConfigurationDataList& list) {
  list.Add(SampleConfiguration("North gate"));
  list.Add(SampleConfiguration("South gate"));
}

// One working configuration with a frame rate and an active time, so the status list is not a
// default block.
void AddSampleStatus(TLPRConfigurationStatusList& list) {
  TLPRConfigurationStatus status;
  status.Name = "North gate";
  status.FPS = 12;
  status.ActiveTime = 3600;
  status.Working = true;
  list.Add(status);
}

// One camera with a fresh group QUID, which is enough to make the camera list non-empty for the
// compression checks.
void AddSampleCameras(TLPRConfigurationCameraList& list) {
  list.Add(TLPRConfigurationCamera{"North", "Model 1", "1.0", TQUID::CreateNew(), "main,sub", "1,2"});
}

// Sets several non-default fields, including list entries and the over-speed trigger, so the
// serialized event is not a default block.
TLPREventData SampleEvent() {
  TLPREventData event;
  event.Name = "Blocked plates";
  event.Description = "At the north gate";
  event.LPRConfigurations.Add("North");
  event.LPRLists.Add("Blocked");
  event.TriggerOverSpeed = true;
  event.TriggerOverSpeedValue = 80;
  event.LPRBridge.Expression = "speed > 80";
  return event;
}

// ---------------------------------------------------------------------------
// Records

TEST(LibPlatesZoneStatistics, GoldenClearedForm) {
  // Stats(3, 4, 5, 6) followed by Clear. Every counter, signed or unsigned, must then serialize as
  // Integer zero, in the fixed order of the golden set.
  TLPRZoneStatistics statistics = Stats(3, 4, 5, 6);
  statistics.Clear();
  const TBytes golden = Cat({Header(6), Entry("VehicleCount", kInteger, IntData(0)),
                             Entry("TodayEntries", kInteger, IntData(0)), Entry("TodayExits", kInteger, IntData(0)),
                             Entry("AvailableSpaces", kInteger, IntData(0)),
                             Entry("OccupationAverageCars", kInteger, IntData(0)),
                             Entry("OccupationAverageSecs", kInteger, IntData(0))});
  // Pins the golden length, so a change in the helpers' encoding shows up here before the byte
  // comparison.
  ASSERT_EQ(golden.size(), 156u);
  EXPECT_EQ(statistics.Serialize(), golden);

  // Starts from non-zero values, so a successful read has to overwrite all six counters to equal
  // the default record.
  TLPRZoneStatistics back = Stats(1, 1, 1, 1);
  ASSERT_TRUE(back.Deserialize(golden));
  EXPECT_EQ(back, TLPRZoneStatistics{});

  // The unsigned average travels as the Integer of its bits.
  const TLPRZoneStatistics big = Stats(1, 2, 3, 4000000000u);
  // 4000000000 is above the signed 32-bit range. Equality after the round trip shows its bits come
  // back unchanged.
  ASSERT_TRUE(back.Deserialize(big.Serialize()));
  EXPECT_EQ(back, big);
  // A counter that is missing fails the read.
  TCommParams partial;
  partial.CreateIntegerParam("VehicleCount", 1);
  // Only VehicleCount is present, so the read fails instead of defaulting the other five counters.
  EXPECT_FALSE(back.Deserialize(partial.Serialize()));
}

TEST(LibPlatesZoneStatistics, SumWeighsTheAverageStayByCars) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* name;
    TLPRZoneStatistics a, b;
    std::int32_t vehicles, cars;
    std::uint32_t secs;
  };
  // The average seconds is the car-weighted mean (carsA*secsA + carsB*secsB) / (carsA + carsB),
  // and a car sum of zero or below gives 0. "weighted": (2*100 + 1*400) / 3 = 200. "truncated":
  // (200 + 101) / 3 = 301/3, which gives 100. "cars summing below zero": -3 + 1 = -2, so 0
  // seconds.
  const Case cases[] = {
      {"weighted", Stats(1, 10, 2, 100), Stats(2, 20, 1, 400), 3, 3, 200},
      {"truncated toward zero", Stats(0, 0, 2, 100), Stats(0, 0, 1, 101), 0, 3, 100},
      {"no cars", Stats(1, 10, 0, 100), Stats(1, 10, 0, 400), 2, 0, 0},
      {"cars summing below zero", Stats(0, 0, -3, 100), Stats(0, 0, 1, 400), 0, -2, 0},
      {"counters wrap", Stats(kMax, kMax, 1, 10), Stats(1, 2, kMax, 10), kMin, kMin, 0},
      {"largest products", Stats(0, 0, kMax - 1, 4294967295u), Stats(0, 0, 1, 4294967295u), 0, kMax, 4294967295u},
      // Cars wrapping to 1 weigh both products near -2^63: their sum wraps in 64 bits.
      {"weights wrap", Stats(0, 0, kMin, 4294967295u), Stats(0, 0, kMin + 1, 4294967295u), 0, 1, 4294967295u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In "counters wrap", kMax + 1 vehicles and 1 + kMax cars both wrap to kMin, and negative cars
    // give 0 seconds. In "largest products", (kMax-1)*4294967295 + 4294967295 divided by kMax
    // gives 4294967295, which needs 64-bit products. In "weights wrap", the products sum to -2^64
    // + 2^33 - 1, which wraps to 2^33 - 1. Divided by 1 and kept to 32 bits, that gives
    // 4294967295.
    const TLPRZoneStatistics sum = c.a + c.b;
    EXPECT_EQ(sum.VehicleCount, c.vehicles);
    EXPECT_EQ(sum.OccupationAverageCars, c.cars);
    EXPECT_EQ(sum.OccupationAverageSecs, c.secs);
    EXPECT_EQ(sum.TodayEntries, 14);
    EXPECT_EQ(sum.TodayExits, 10);
  }
  // AvailableSpaces also adds with 32-bit wrap: kMax + 2 becomes kMin + 1.
  const TLPRZoneStatistics wrapped = Stats(kMax, kMax, 1, 10) + Stats(1, 2, kMax, 10);
  EXPECT_EQ(wrapped.AvailableSpaces, kMin + 1);
}

TEST(LibPlatesZoneStatistics, FreeSpacesNeverBelowZero) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::int32_t spaces, vehicles, free;
  };
  // FreeSpaces is AvailableSpaces minus VehicleCount, held in [0, kMax] without wrapping. 10 - 12
  // gives 0, kMin - kMax gives 0 rather than a wrapped positive value, kMax - (-1) stops at kMax,
  // and 0 - (-5) gives 5. Case lists spaces first, while Stats takes vehicles first.
  for (const Case c : {Case{10, 12, 0}, Case{10, 4, 6}, Case{10, 10, 0}, Case{kMin, kMax, 0}, Case{kMax, -1, kMax},
                       Case{0, -5, 5}}) {
    EXPECT_EQ(Stats(c.vehicles, c.spaces, 0, 0).FreeSpaces(), c.free) << c.spaces << " " << c.vehicles;
  }
}

TEST(LibPlatesZoneStatistics, ZoneChangeRecordsTravelInTheGenericForm) {
  // The removal record travels nested: the Data parameter holds its own serialized parameter set.
  // Inside it the boolean is the text True and the date is a Double.
  TLPRZoneRemovePlateFromZoneData removal{TQUID::CreateNew(), "BR", "ABC1D23", true, 45001.5};
  TCommCommandLPRZoneDeleteFromZone remove(removal);
  const TCommParams params = Saved(remove);
  TCommParams record;
  ASSERT_TRUE(record.Deserialize(params.ReadBytesParam("Data")));
  EXPECT_EQ(record.ReadStringParam("ZoneID"), removal.ZoneID.ToString());
  EXPECT_EQ(record.ReadStringParam("KeepHistory"), "True");
  EXPECT_EQ(record.ReadDoubleParam("DateTime"), 45001.5);

  TCommCommandLPRZoneDeleteFromZoneOK done;
  // The OK reply loads the request's bytes unchanged, so both messages share one record form.
  ASSERT_TRUE(Load(done, params.Serialize()));
  EXPECT_EQ(done.Data, removal);

}

// ---------------------------------------------------------------------------
// Golden message forms

TEST(LibPlatesConfigurationMessages, GoldenGenericForms) {
  TCommCommandLPRZoneSubscribe subscribe;
  const TBytes golden =
      Cat({Header(1), Entry("QUID", kString, TextData("00000000-0000-0000-0000-000000000000"))});
  ASSERT_EQ(golden.size(), 51u);
  EXPECT_EQ(Wire(subscribe), golden);

  TCommCommandLPRZoneAddToZoneOK added;
  // The OK reply with no fields set still writes a complete set, whose exact bytes are pinned
  // here.
  EXPECT_EQ(Wire(added), (TBytes{1, 0, 0, 0, 0}));

  TCommCommandLPREventOK eventOK;
  // In this reply the registration result travels as the enumerator's name, not its number.
  eventOK.RegistrationError = TRegistrationError::reNoRights;
  EXPECT_EQ(Wire(eventOK), Cat({Header(1), Entry("RegistrationError", kString, TextData("reNoRights"))}));

  TCommCommandSetLPRConfigurationRealTimeMonitorResponse response(
      TLPRConfigurationRealTimeMonitorResponseCode::lmrNoRights);
  EXPECT_EQ(Wire(response), Cat({Header(1), Entry("ResponseCode", kString, TextData("lmrNoRights"))}));

  // Booleans and comma-joined lists both travel as strings, with true written as "True".
  TCommCommandLPREventActivate activate(true, "A,B");
  EXPECT_EQ(Wire(activate), Cat({Header(2), Entry("Activate", kString, TextData("True")),
                                 Entry("Events", kString, TextData("A,B"))}));
}

// A message sent and a fresh one of the same class to receive it.
using TSentAndFresh = std::pair<std::unique_ptr<TCommCommand>, std::unique_ptr<TCommCommand>>;

template <class M, class... A>
TSentAndFresh Pair(A&&... args) {
  // Builds the sent message from the arguments, plus a default-constructed one of the same class
  // to receive it.
  return {std::make_unique<M>(std::forward<A>(args)...), std::make_unique<M>()};
}

template <class M>
TSentAndFresh PairWithResult(TRegistrationError result) {
  // For OK replies whose result is a field rather than a constructor argument, the result is set
  // after construction.
  auto sent = std::make_unique<M>();
  sent->RegistrationError = result;
  return {std::move(sent), std::make_unique<M>()};
}

// Messages in the generic form, each with values other than its defaults:
// what one saves, a fresh one of the same class loads and saves again.
TEST(LibPlatesConfigurationMessages, GenericMessagesRoundTrip) {
  TLPRConfigurationOptions options;
  options.SaveMode = TLPRConfigurationOptionSaveMode::lsmDisk;
  options.ImageBuffer = 9;
  const TLPRZoneDB vehicle = Vehicle("BR", "ABC1D23", 4);
  const TLPRZoneRemovePlateFromZoneData removal{TQUID::CreateNew(), "BR", "ABC1D23", true, 45001.5};
  TSentAndFresh pairs[] = {
      Pair<TCommCommandGetLPRConfigurationCameraConnectionData>("North", "main"),
      Pair<TCommCommandGetLPRConfigurationList>(true),
      Pair<TCommCommandGetLPRConfigurationDataList>(true),
      Pair<TCommCommandGetLPRConfiguration>("North gate", true),
      Pair<TCommCommandGetLPRConfigurationStatus>("Gates", "North*"),
      Pair<TCommCommandSetLPRConfigurationRealTimeMonitor>("North gate"),
      Pair<TCommCommandSetLPRConfigurationRealTimeMonitorResponse>(
          TLPRConfigurationRealTimeMonitorResponseCode::lmrNotFound),
      Pair<TCommCommandSetLPRConfigurationOptions>(options),
      Pair<TCommCommandLPRConfigurationOptions>(options),
      Pair<TCommCommandServerLPRSpeedMetricConfig>(TLPRSpeedMetric::smMPh),
      Pair<TCommCommandGetLPREvent>("Blocked plates"),
      Pair<TCommCommandDelLPREvents>("Blocked plates,Speeding"),
      PairWithResult<TCommCommandLPREventOK>(TRegistrationError::reObjectAlreadyExists),
      Pair<TCommCommandLPREventActivate>(true, "Speeding"),
      Pair<TCommCommandLPRZoneSubscribe>(TQUID::CreateNew()),
      PairWithResult<TCommCommandLPRZoneOK>(TRegistrationError::reNoRights),
      Pair<TCommCommandLPRZoneGroupSubscribe>(TQUID::CreateNew()),
      PairWithResult<TCommCommandLPRZoneGroupOK>(TRegistrationError::reErrorSavingObject),
      Pair<TCommCommandLPRZoneVehicleIn>(vehicle),
      Pair<TCommCommandLPRZoneVehicleOut>(vehicle),
      Pair<TCommCommandLPRZoneStatistics>(Stats(3, 40, 7, 3600)),
      Pair<TCommCommandLPRZoneDeleteFromZone>(removal),
      Pair<TCommCommandLPRZoneDeleteFromZoneOK>(removal),
      Pair<TCommCommandLPRZoneAddToZone>(TLPRZoneAddPlateToZoneData{removal.ZoneID, "", "XYZ9876", 45002.0}),
  };
  for (auto& [sent, fresh] : pairs) {
    SCOPED_TRACE(sent->CommandName());
    const TBytes wire = Wire(*sent);
    EXPECT_NE(Wire(*fresh), wire);  // the values differ from the defaults
    // Loading and then saving again must give the same bytes, which shows that every field the
    // save writes is also read back.
    ASSERT_TRUE(Load(*fresh, wire));
    EXPECT_EQ(Wire(*fresh), wire);
  }
}

// ---------------------------------------------------------------------------
// Own forms

TEST(LibPlatesConfigurationMessages, EventCompressesItsDataAndCarriesNoResult) {
  TCommCommandLPREvent event(SampleEvent());
  // Set so the test can show this result is neither written nor read by the event message.
  event.RegistrationError = TRegistrationError::reObjectNotFound;
  const TCommParams params = Saved(event);
  // Only the compressed Data parameter is written.
  EXPECT_EQ(params.GetCount(), 1);
  EXPECT_FALSE(params.ParamExists("RegistrationError"));
  // Inflated under a 1 MiB cap, the block must equal the event's plain serialized record.
  const auto unpacked = DecompressBytes(params.ReadBytesParam("Data"), 1 << 20);
  ASSERT_TRUE(unpacked.Ok());
  EXPECT_EQ(unpacked.Data, event.Data.Serialize());

  TCommCommandLPREvent back;
  // The receiver's own result survives the load, because the message carries none.
  back.RegistrationError = TRegistrationError::reNoRights;
  ASSERT_TRUE(Load(back, params.Serialize()));
  EXPECT_EQ(back.RegistrationError, TRegistrationError::reNoRights);
  EXPECT_EQ(back.Data.Serialize(), event.Data.Serialize());

  TCommCommandSetLPREvent set(SampleEvent());
  // The set request writes exactly the same bytes as the event message for the same data.
  EXPECT_EQ(Wire(set), params.Serialize());
}

TEST(LibPlatesConfigurationMessages, ZoneResponsesCompressOnlyTheZoneList) {
  TLPRZoneDBList vehicles;
  vehicles.Add(Vehicle("BR", "ABC1D23", 1));
  vehicles.Add(Vehicle("", "XYZ9876", 2));
  vehicles.Add(Vehicle("AR", "AA123BB", 3));
  const TLPRZoneStatistics statistics = Stats(3, 40, 7, 3600);

  // Both responses get the same list and statistics. Only the zone response compresses its plate
  // list.
  TCommCommandLPRZoneSubscribeResponse zone(TLPRZoneSubscribeResult::srNotFound, vehicles, statistics);
  TCommCommandLPRZoneGroupSubscribeResponse group(TLPRZoneSubscribeResult::srNotFound, vehicles, statistics);
  ASSERT_EQ(zone.PlateList.Count(), 3);

  const TCommParams zoneParams = Saved(zone);
  const TCommParams groupParams = Saved(group);
  // The subscribe result travels as the enumerator's integer, and srNotFound reads as 1.
  EXPECT_EQ(zoneParams.ReadIntegerParam("SubscribeResult"), 1);
  EXPECT_EQ(groupParams.ReadBytesParam("PlateList"), vehicles.Serialize());
  EXPECT_NE(zoneParams.ReadBytesParam("PlateList"), groupParams.ReadBytesParam("PlateList"));
  EXPECT_EQ(DecompressBytes(zoneParams.ReadBytesParam("PlateList"), 1 << 20).Data, vehicles.Serialize());
  // The statistics block stays uncompressed even in the zone response.
  EXPECT_EQ(zoneParams.ReadBytesParam("Statistics"), statistics.Serialize());

  TCommCommandLPRZoneSubscribeResponse zoneBack;
  TCommCommandLPRZoneGroupSubscribeResponse groupBack;
  ASSERT_TRUE(Load(zoneBack, zoneParams.Serialize()));
  ASSERT_TRUE(Load(groupBack, groupParams.Serialize()));
  // The order and every record of the three vehicles must come back through both the packed and
  // the plain form.
  for (const auto* list : {&zoneBack.PlateList, &groupBack.PlateList}) {
    ASSERT_EQ(list->Count(), vehicles.Count());
    for (int i = 0; i < vehicles.Count(); ++i) EXPECT_EQ((*list)[i], vehicles[i]);
  }
  EXPECT_EQ(zoneBack.SubscribeResult, TLPRZoneSubscribeResult::srNotFound);
  EXPECT_EQ(zoneBack.Statistics, statistics);
  EXPECT_EQ(groupBack.Statistics, statistics);

  // The group's plain list does not read as the zone's packed one, nor the reverse.
  TCommCommandLPRZoneSubscribeResponse crossed;
  // Feeding the group's plain bytes to the zone response fails the whole load, not just the list.
  EXPECT_FALSE(Load(crossed, groupParams.Serialize()));
}

TEST(LibPlatesConfigurationMessages, ZoneResponseLoads) {
  TLPRZoneDBList vehicles;
  vehicles.Add(Vehicle("BR", "ABC1D23", 1));
  TCommCommandLPRZoneSubscribeResponse zone(TLPRZoneSubscribeResult::srSuccess, vehicles, Stats(1, 2, 3, 4));
  TCommCommandLPRZoneGroupSubscribeResponse group(TLPRZoneSubscribeResult::srSuccess, vehicles, Stats(1, 2, 3, 4));
  TCommParams badResult = Without(zone, "SubscribeResult");
  // The result is rebuilt as Integer 2, which the load rejects as outside the enumeration.
  badResult.CreateIntegerParam("SubscribeResult", 2);
  struct Case {
    const char* name;
    TCommParams params;
    bool ok;
  };
  // A missing result, a bad result, or damage to the list or the statistics fails the load. A
  // missing list or missing statistics does not.
  const Case cases[] = {
      {"no result", Without(zone, "SubscribeResult"), false},
      {"result outside the enumeration", badResult, false},
      {"damaged list", WithBytes(zone, "PlateList", TBytes{0x78, 0x9c, 1, 2, 3}), false},
      {"damaged statistics", WithBytes(zone, "Statistics", TBytes{9, 9, 9}), false},
      {"no list", Without(zone, "PlateList"), true},
      {"no statistics", Without(zone, "Statistics"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from srNotFound, one vehicle and Stats(9, 9, 9, 9), so a successful load
    // must overwrite or reset each field.
    TCommCommandLPRZoneSubscribeResponse back(TLPRZoneSubscribeResult::srNotFound, vehicles, Stats(9, 9, 9, 9));
    TCommParams params = c.params;
    EXPECT_EQ(back.LoadParams(params), c.ok);
    if (!c.ok) continue;
    // A missing list empties the receiver's list instead of keeping its one vehicle. A missing
    // statistics block resets to the default record.
    EXPECT_EQ(back.PlateList.Count(), std::string(c.name) == "no list" ? 0 : 1);
    EXPECT_EQ(back.Statistics, std::string(c.name) == "no statistics" ? TLPRZoneStatistics{} : Stats(1, 2, 3, 4));
  }
  TCommCommandLPRZoneGroupSubscribeResponse groupBack;
  // The group response has no inflate step, yet it still refuses a list that does not deserialize,
  // and it refuses a set without a result.
  TCommParams damaged = WithBytes(group, "PlateList", TBytes{1, 2, 3});
  EXPECT_FALSE(groupBack.LoadParams(damaged));
  TCommParams noResult = Without(group, "SubscribeResult");
  EXPECT_FALSE(groupBack.LoadParams(noResult));
}

TEST(LibPlatesConfigurationMessages, RealTimeMonitorKeepsItsFlags) {
  TLPRRealtimeMonitorData data;
  data.LicensePlate = "ABC1D23";
  data.CameraName = "North";
  data.PlateLists = {{"Blocked", 3}};
  data.RecordCode = 77;
  // Both flags are true so their round trip can be told apart from the defaults.
  TCommCommandLPRConfigurationRealTimeMonitorData message(data, true, true);
  const TCommParams params = Saved(message);
  // Unlike the text True used elsewhere in these messages, Update is a real Boolean parameter.
  EXPECT_EQ(params.ParamType("Update"), sentrova::base::TCommParamType::ptBoolean);
  TCommCommandLPRConfigurationRealTimeMonitorData back;
  ASSERT_TRUE(Load(back, params.Serialize()));
  EXPECT_TRUE(back.Update);
  EXPECT_TRUE(back.QueryingData);
  EXPECT_EQ(back.Data, data);

  // Missing flags read as False.
  TCommParams noFlags;
  // Only the record is given. LoadParams still succeeds and clears both flags left set by the
  // earlier load.
  noFlags.CreateBytesParam("Data", data.Serialize());
  ASSERT_TRUE(back.LoadParams(noFlags));
  EXPECT_FALSE(back.Update);
  EXPECT_FALSE(back.QueryingData);
}

TEST(LibPlatesConfigurationMessages, CameraConnectionDataTravelsInItsOwnForm) {
  TCameraConnectionData data;
  // SetDefaults comes first so the fields not set here hold known values.
  data.SetDefaults();
  data.Name = "North";
  data.Address = "10.0.0.7";
  data.Port = 554;
  data.Timeout = 5000;
  data.LPRCameraID = "cam-7";
  TCommCommandLPRConfigurationCameraConnectionData message(data);
  const TCommParams params = Saved(message);
  // The connection record travels as its plain serialized bytes, without compression.
  EXPECT_EQ(params.ReadBytesParam("Data"), data.Serialize());

  TCommCommandLPRConfigurationCameraConnectionData back;
  ASSERT_TRUE(Load(back, params.Serialize()));
  EXPECT_EQ(back.Data.Serialize(), data.Serialize());
  EXPECT_EQ(back.Data.Address, "10.0.0.7");
  // The connection record's required numbers are not in an empty block.
  TCommParams empty;
  EXPECT_FALSE(back.LoadParams(empty));
}

TEST(LibPlatesConfigurationMessages, NetworkNamesTravelAsAStringList) {
  TSerializableStringList networks;
  networks.Add("latin");
  networks.Add("mercosur");
  TCommCommandLPRNetworkNames message(networks);
  const TCommParams params = Saved(message);
  // The list travels as its own serialized bytes, uncompressed.
  EXPECT_EQ(params.ReadBytesParam("Networks"), networks.Serialize());
  TCommCommandLPRNetworkNames back;
  ASSERT_TRUE(Load(back, params.Serialize()));
  // Join shows the names come back in their original order.
  EXPECT_EQ(back.Networks.Join(','), "latin,mercosur");
  // Two bytes that are not a string list fail the load.
  TCommParams damaged = WithBytes(message, "Networks", TBytes{7, 7});
  EXPECT_FALSE(back.LoadParams(damaged));
}

TEST(LibPlatesConfigurationMessages, ConfigurationCarriesItsResultAsAnInteger) {
  TCommCommandLPRConfiguration message(SampleConfiguration("North gate"));
  message.RegistrationError = TRegistrationError::reObjectNotFound;
  const TCommParams params = Saved(message);
  // Here the result travels as an Integer, and reObjectNotFound is 2, unlike the enumerator names
  // used by the OK replies.
  EXPECT_EQ(params.ReadIntegerParam("RegistrationError"), 2);
  EXPECT_EQ(params.ReadBytesParam("Data"), message.Data.Serialize());  // not compressed

  TCommCommandLPRConfiguration back;
  ASSERT_TRUE(Load(back, params.Serialize()));
  EXPECT_EQ(back.RegistrationError, TRegistrationError::reObjectNotFound);
  EXPECT_EQ(back.Data.Serialize(), message.Data.Serialize());

  // Unlike the event message, this one requires its result: without it the load fails, as it does
  // with damaged Data.
  TCommParams noResult = Without(message, "RegistrationError");
  EXPECT_FALSE(back.LoadParams(noResult));
  TCommParams damaged = WithBytes(message, "Data", TBytes{1, 2, 3});
  EXPECT_FALSE(back.LoadParams(damaged));
}

TEST(LibPlatesConfigurationMessages, ConfigurationListsTravelCompressed) {
  TLPRConfigurationDataList configurationList;
  AddSampleConfigurations(configurationList);
  TLPRConfigurationStatusList statusList;
  AddSampleStatus(statusList);
  TLPRConfigurationCameraList cameraList;
  AddSampleCameras(cameraList);
  TCommCommandLPRConfigurationDataList configurations(configurationList);
  TCommCommandLPRConfigurationStatus status(statusList);
  TCommCommandLPRConfigurationCameraList cameras(cameraList);
  ASSERT_EQ(configurations.List.Count(), 2);
  struct Case {
    TCommCommand& message;
    const char* param;
    TBytes plain;
  };
  // Each list message saves exactly one parameter, and that parameter's inflated bytes must equal
  // the list's plain serialization.
  const Case cases[] = {{configurations, "List", configurations.List.Serialize()},
                        {status, "StatusList", status.StatusList.Serialize()},
                        {cameras, "Cameras", cameras.Cameras.Serialize()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.CommandName());
    const TCommParams params = Saved(c.message);
    EXPECT_EQ(params.GetCount(), 1);
    EXPECT_EQ(DecompressBytes(params.ReadBytesParam(c.param), 1 << 20).Data, c.plain);
  }

  TCommCommandLPRConfigurationDataList configurationsBack;
  ASSERT_TRUE(Load(configurationsBack, Wire(configurations)));
  ASSERT_EQ(configurationsBack.List.Count(), 2);
  EXPECT_EQ(configurationsBack.List[1].Name, "South gate");
  // The group QUID survives, showing that per-record fields come back intact through the
  // compressed list.
  EXPECT_EQ(configurationsBack.List[1].Group, configurations.List[1].Group);
  TCommCommandLPRConfigurationStatus statusBack;
  ASSERT_TRUE(Load(statusBack, Wire(status)));
  ASSERT_EQ(statusBack.StatusList.Count(), 1);
  EXPECT_EQ(statusBack.StatusList[0], status.StatusList[0]);
  TCommCommandLPRConfigurationCameraList camerasBack;
  ASSERT_TRUE(Load(camerasBack, Wire(cameras)));
  ASSERT_EQ(camerasBack.Cameras.Count(), 1);
  EXPECT_EQ(camerasBack.Cameras[0], cameras.Cameras[0]);

  // A missing list reads as an empty one.
  TCommParams none;
  // The load still succeeds and leaves an empty camera list.
  EXPECT_TRUE(camerasBack.LoadParams(none));
  EXPECT_EQ(camerasBack.Cameras.Count(), 0);
}

TEST(LibPlatesConfigurationMessages, OptionsAndSpeedUnitTravelInTheGenericForm) {
  TLPRConfigurationOptions options;
  options.SaveLocation = "/srv/plates";
  options.SpeedMetric = TLPRSpeedMetric::smMPh;
  options.RecordCleanerDays = 90;
  TCommCommandSetLPRConfigurationOptions set(options);
  const TCommParams params = Saved(set);
  // The options travel as the generic record serialization of the struct.
  EXPECT_EQ(params.ReadBytesParam("Data"), sentrova::base::TRecordSerialization::Serialize(options));
  TCommCommandLPRConfigurationOptions back;
  ASSERT_TRUE(Load(back, params.Serialize()));
  EXPECT_EQ(back.Data, options);

  TCommCommandServerLPRSpeedMetricConfig speed(TLPRSpeedMetric::smMPh);
  // The speed unit travels as its enumerator name.
  EXPECT_EQ(Wire(speed), Cat({Header(1), Entry("LPRSpeedMetric", kString, TextData("smMPh"))}));
}

// Every compressed parameter: a few bytes of garbage, or a block inflating
// past the cap, fail the load.
TEST(LibPlatesConfigurationMessages, CompressedParametersRefuseGarbageAndBombs) {
  // Kept empty and captured by reference, so an empty plate list still goes through the compress
  // step.
  TLPRZoneDBList vehicles;
  struct Case {
    const char* param;
    std::function<std::unique_ptr<TCommCommand>()> make;
  };
  // Covers List, StatusList and Cameras, the Data of both event messages, and the zone response's
  // PlateList, each corrupted in turn.
  const Case cases[] = {
      {"List",
       [] {
         auto message = std::make_unique<TCommCommandLPRConfigurationDataList>();
         AddSampleConfigurations(message->List);
         return message;
       }},
      {"StatusList",
       [] {
         auto message = std::make_unique<TCommCommandLPRConfigurationStatus>();
         AddSampleStatus(message->StatusList);
         return message;
       }},
      {"Cameras",
       [] {
         auto message = std::make_unique<TCommCommandLPRConfigurationCameraList>();
         AddSampleCameras(message->Cameras);
         return message;
       }},
      {"Data", [] { return std::make_unique<TCommCommandLPREvent>(SampleEvent()); }},
      {"Data", [] { return std::make_unique<TCommCommandSetLPREvent>(SampleEvent()); }},
      {"PlateList",
       [&] {
         return std::make_unique<TCommCommandLPRZoneSubscribeResponse>(TLPRZoneSubscribeResult::srSuccess, vehicles,
                                                                       TLPRZoneStatistics{});
       }},
  };
  for (const Case& c : cases) {
    const auto message = c.make();
    SCOPED_TRACE(message->CommandName());
    TCommParams good = Saved(*message);
    // A fresh instance loads the untouched set first, so any later failure comes from the replaced
    // parameter alone.
    EXPECT_TRUE(c.make()->LoadParams(good));
    // Four arbitrary bytes, a short three-byte block and the oversized block from the shared
    // helper must each be refused. c.make() gives a new receiver for every try, so no state
    // carries over between them.
    for (const TBytes& bad : {TBytes{0xde, 0xad, 0xbe, 0xef}, TBytes{0x78, 0x9c, 0x03}, OversizedZlibBlock()}) {
      TCommParams params = WithBytes(*message, c.param, bad);
      EXPECT_FALSE(c.make()->LoadParams(params)) << bad.size();
    }
  }
}

}  // namespace
}  // namespace sentrova::plates
