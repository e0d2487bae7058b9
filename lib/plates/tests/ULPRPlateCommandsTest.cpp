/*
 * Tests the plate command messages: how each one writes its parameters, how it reads them back,
 * and which parameters a load cannot do without. Small builders make sample lists, plates,
 * readings, category groups and snapshots. Wire, Load and ParamsOf pass a message through a
 * TCommParams set and its bytes. The fixture empties the global command registry and registers
 * only the plate message classes, so lookups by name and the registry count see just these. One
 * table of 39 messages drives both the round-trip test and the registration test. Other tests pin
 * golden byte forms, required results, and how a missing payload differs from a damaged one.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/events/tests/ParamBytes.h"
#include "lib/plates/ULPRLibrary.PlateCommands.h"

namespace sentrova::plates {
namespace {

using namespace sentrova::events::test;
using sentrova::base::FreeCommandMapping;
using sentrova::base::LocateCommandClass;
using sentrova::base::TCommCommandClass;
using sentrova::base::TCommParamType;
using sentrova::media::TPlaybackSnapshotResponse;
using sentrova::media::TSnapshotRetrieverResult;

// Bytes used wherever a nested record must fail to decode; the tests only rely on the loads
// returning false on them.
const TBytes kGarbage{0xde, 0xad, 0xbe, 0xef, 0x07};

// A failed save is recorded as a test failure, but the bytes of whatever was saved are still
// returned, so the caller's comparison also reports it.
TBytes Wire(TCommCommand& message) {
  TCommParams params;
  EXPECT_TRUE(message.SaveParams(params));
  return params.Serialize();
}

// The && short-circuits, so LoadParams never sees a set whose bytes failed to deserialize.
bool Load(TCommCommand& message, const TBytes& bytes) {
  TCommParams params;
  return params.Deserialize(bytes) && message.LoadParams(params);
}

// Returns the set itself rather than its bytes, so tests can read single parameters or rebuild a
// set with some of them left out or replaced.
TCommParams ParamsOf(TCommCommand& message) {
  TCommParams params;
  EXPECT_TRUE(message.SaveParams(params));
  return params;
}

// Items are added in the order given; tests compare Items() directly, so the order is part of what
// they check.
TSerializableStringArray Names(std::initializer_list<const char*> items) {
  TSerializableStringArray array;
  for (const char* item : items) array.Add(item);
  return array;
}

// Fills both LicensePlates and Masks, so a test can tell a form that carries them (the list
// messages) from one that drops them (the query response).
TLPRListData SampleList(const char* name) {
  TLPRListData list;
  list.Name = name;
  list.Description = "Moradores";
  list.Color = 255;
  list.LicensePlates = Names({"ABC1234", "DEF5678"});
  list.Masks = Names({"XYZ*"});
  return list;
}

// Owner and Remarks are read back by later tests to prove that the plate record survived a round
// trip.
TLPRPlateData SamplePlate(const char* plate) {
  TLPRPlateData data;
  data.LicensePlate = plate;
  data.Owner = "Maria";
  data.Remarks = "Bloco B";
  data.ActivateExpiration = true;
  data.ExpirationStartDate = 45000.25;
  data.ExpirationEndDate = 45100.75;
  return data;
}

// Compared whole against the loaded response's Data, so every field set here must come back equal.
TLPRDBData SampleReading() {
  TLPRDBData data;
  data.Code = 77;
  data.DateTime = 45001.5;
  data.LicensePlate = "ABC1234";
  data.Camera = "Portaria";
  data.Speed = 42;
  return data;
}

// The one category has an advanced field set (PlateCodeStartPos 2), which
// CategoryGroupNeedsTheResultFirst checks after loading.
TLPRPlateCategoryGroupData SampleGroup() {
  TLPRPlateCategoryGroupData group;
  group.Name = "Frota";
  group.Description = "Veículos da empresa";
  TLPRPlateCategoryData category;
  category.ID = "7";
  category.Value = "Caminhão";
  category.Advanced.ActivatePlateCodeExtraction = true;
  category.Advanced.PlateCodeStartPos = 2;
  group.Categories.push_back(category);
  return group;
}

// One snapshot with image bytes and srrOK, one with no bytes and srrImageNotFound, so a test can
// check that the second result survives the trip.
void AddSnapshots(TPlaybackSnapshotResponseList& list) {
  list.Add(TPlaybackSnapshotResponse{"Cam 2", {0xff, 0xd8, 0xff}, TSnapshotRetrieverResult::srrOK});
  list.Add(TPlaybackSnapshotResponse{"Cam 3", {}, TSnapshotRetrieverResult::srrImageNotFound});
}

// Two lists and two snapshots; the round-trip table and the damaged-plate case both build their
// sets from this.
std::unique_ptr<TCommCommandLPRQueryLicensePlateDataResponse> SampleQueryResponse() {
  TLPRListDataList lists;
  lists.Add(SampleList("Moradores"));
  lists.Add(SampleList("Visitantes"));
  TPlaybackSnapshotResponseList snapshots;
  AddSnapshots(snapshots);
  return std::make_unique<TCommCommandLPRQueryLicensePlateDataResponse>("srv-1", SampleReading(),
                                                                       SamplePlate("ABC1234"), lists, snapshots);
}

// The messages are made from their names through the registry, which they
// leave as they found it.
class LibPlatesPlateMessages : public ::testing::Test {
 protected:
  // Records whether a registry existed before it is freed, so TearDown knows whether to run the
  // registration procedures again.
  void SetUp() override {
    hadRegistry_ = sentrova::base::CommandMapping() != nullptr;
    // Freeing first keeps classes registered elsewhere out of the lookups and out of the count of
    // 39 checked in AllRegisteredByName.
    FreeCommandMapping();
    RegisterLPRPlateCommandClasses();
  }
  void TearDown() override {
    FreeCommandMapping();
    if (hadRegistry_) sentrova::base::RunCommandRegistrationProcs();
  }

 private:
  // Written in SetUp and read only in TearDown.
  bool hadRegistry_ = false;
};

// ---------------------------------------------------------------------------
// Golden forms

TEST_F(LibPlatesPlateMessages, GoldenListOKWritesTheResultAsItsIdentifier) {
  // ClientID 0 gives a golden form of exactly two parameters: an Integer, then the result written
  // as the String identifier reNone.
  TCommCommandLPRListOK ok(0);
  const TBytes golden = Cat({Header(2), Entry("ClientID", kInteger, IntData(0)),
                             Entry("RegistrationError", kString, TextData("reNone"))});
  // Pins the length of the helper-built golden form, so a change in the helpers shows up apart
  // from a change in the message.
  ASSERT_EQ(golden.size(), 52u);
  EXPECT_EQ(Wire(ok), golden);

  // Shows that the read side turns the identifier text back into the enumeration value, here
  // reNoRights.
  TCommCommandLPRPlateOK plateOK(9);
  plateOK.RegistrationError = TRegistrationError::reNoRights;
  TCommCommandLPRPlateOK back;
  ASSERT_TRUE(Load(back, Wire(plateOK)));
  EXPECT_EQ(back.ClientID, 9);
  EXPECT_EQ(back.RegistrationError, TRegistrationError::reNoRights);
}

// Unlike ListOK, this message writes its result as an Integer ordinal, and after the two nested
// Bytes parameters.
TEST_F(LibPlatesPlateMessages, GoldenPlateWritesTheResultAsItsOrdinalLast) {
  const TLPRPlateData plate = SamplePlate("ABC1234");
  const TSerializableStringArray lists = Names({"Moradores"});
  TCommCommandLPRPlate message(plate, lists);
  EXPECT_EQ(Wire(message), Cat({Header(3), Entry("Data", kBytes, plate.Serialize()),
                                Entry("LPRLists", kBytes, lists.Serialize()),
                                Entry("RegistrationError", kInteger, IntData(0))}));

  // A value other than the default, so the ordinal read back has to come from the wire.
  message.RegistrationError = TRegistrationError::reErrorSavingObject;
  TCommCommandLPRPlate back;
  ASSERT_TRUE(Load(back, Wire(message)));
  EXPECT_EQ(back.RegistrationError, TRegistrationError::reErrorSavingObject);
  EXPECT_EQ(back.Data.Owner, "Maria");
  EXPECT_EQ(back.LPRLists.Items(), lists.Items());

  // The result is read first and is required; then the plate must decode.
  TCommParams params = ParamsOf(message);
  // Both Data and LPRLists are valid here, so the false result comes only from the missing
  // RegistrationError.
  TCommParams noResult;
  noResult.CreateBytesParam("Data", params.ReadBytesParam("Data"));
  noResult.CreateBytesParam("LPRLists", params.ReadBytesParam("LPRLists"));
  EXPECT_FALSE(back.LoadParams(noResult));
  // The result is present and valid here, so the false result comes from the plate record failing
  // to decode.
  TCommParams badPlate;
  badPlate.CreateBytesParam("Data", kGarbage);
  badPlate.CreateBytesParam("LPRLists", lists.Serialize());
  badPlate.CreateIntegerParam("RegistrationError", 0);
  EXPECT_FALSE(back.LoadParams(badPlate));
}

// Enumerations that these messages write through the generic path go out as their identifier text,
// not as numbers.
TEST_F(LibPlatesPlateMessages, GenericEnumerationsTravelAsIdentifiers) {
  TCommCommandLPRPlateCategoryGroupOK groupOK(TLPRPlateCategoryRegistrationStatus::crDuplicatedID, "7", "Caminhão");
  groupOK.ClientID = 3;
  TCommParams params = ParamsOf(groupOK);
  EXPECT_EQ(params.ReadStringParam("RegistrationStatus"), "crDuplicatedID");

  TCommCommandModifyRecognizedLPRPlateOK modified(5, "ABC1234", "ABC1284", TRegistrationError::reObjectNotFound);
  EXPECT_EQ(ParamsOf(modified).ReadStringParam("Result"), "reObjectNotFound");

  // The boolean argument also travels as the text "True", not as a Boolean parameter.
  TCommCommandLPRQueryLicensePlateData query(77, true, TPlaybackSnapshotResizeType::rsMax, 640, 480, 80);
  TCommParams queryParams = ParamsOf(query);
  EXPECT_EQ(queryParams.ReadStringParam("SurroundingCameraImages"), "True");
  EXPECT_EQ(queryParams.ReadStringParam("SurroundingCameraResizeType"), "rsMax");
}

// ---------------------------------------------------------------------------
// Every message, made by name, reads back to the same bytes

struct TRoundTripCase {
  // Must equal both the message's CommandName and the name it is registered under; the round-trip
  // test checks both.
  const char* Name;
  // Builds a new filled message on each call, so each test works on its own instances.
  std::function<std::unique_ptr<TCommCommand>()> Make;
};

// The arguments are captured by value, so each Make call constructs from the same stored copies.
template <class C, class... A>
TRoundTripCase Case(const char* name, A... args) {
  return {name, [=] { return std::unique_ptr<TCommCommand>(std::make_unique<C>(args...)); }};
}

// For messages whose fields are set after default construction. The fill must be passed as a
// std::function: a bare lambda is an exact match for the variadic overload, which would forward it
// to C's constructor. Given a std::function, partial ordering picks this more specialized
// overload.
template <class C>
TRoundTripCase Case(const char* name, std::function<void(C&)> fill) {
  return {name, [=] {
            auto message = std::make_unique<C>();
            fill(*message);
            return std::unique_ptr<TCommCommand>(std::move(message));
          }};
}

// 39 entries, a number asserted both here and against the registry count. A newly registered plate
// message needs a case here and both counts raised.
std::vector<TRoundTripCase> AllMessages() {
  return {
      Case<TCommCommandLPRQueryLicensePlateData>("TCommCommandLPRQueryLicensePlateData", 77, true,
                                                 TPlaybackSnapshotResizeType::rsSizeTo, 320, 240, 70),
      {"TCommCommandLPRQueryLicensePlateDataResponse", [] { return std::unique_ptr<TCommCommand>(SampleQueryResponse()); }},
      Case<TCommCommandLPRQueryLicensePlateDataError>("TCommCommandLPRQueryLicensePlateDataError", std::string("srv-1")),
      Case<TCommCommandLPRQuerySearchComplete>("TCommCommandLPRQuerySearchComplete"),
      Case<TCommCommandGetLPRListList>("TCommCommandGetLPRListList"),
      Case<TCommCommandLPRListList>("TCommCommandLPRListList",
                                    std::function<void(TCommCommandLPRListList&)>([](TCommCommandLPRListList& m) {
                                      // TQUID::CreateNew gives a fresh identifier on every Make.
                                      // That is harmless because each case compares bytes written
                                      // from one instance with bytes written by its own reloaded
                                      // copy.
                                      m.List.Add(TQUID::CreateNew(), "Moradores", "Lista", TBytes{1, 2});
                                    })),
      Case<TCommCommandGetLPRList>("TCommCommandGetLPRList", std::string("Moradores")),
      Case<TCommCommandLPRList>("TCommCommandLPRList", std::function<void(TCommCommandLPRList&)>([](auto& m) {
                                  m.Data = SampleList("Moradores");
                                  m.RegistrationError = TRegistrationError::reObjectNotFound;
                                })),
      Case<TCommCommandSetLPRList>("TCommCommandSetLPRList", SampleList("Moradores")),
      Case<TCommCommandDelLPRLists>("TCommCommandDelLPRLists", std::string("Moradores,Visitantes")),
      Case<TCommCommandLPRListOK>("TCommCommandLPRListOK",
                                  std::function<void(TCommCommandLPRListOK&)>([](TCommCommandLPRListOK& m) {
                                    m.ClientID = 12;
                                    m.RegistrationError = TRegistrationError::reObjectAlreadyExists;
                                  })),
      Case<TCommCommandLPRListAddLicensePlate>(
          "TCommCommandLPRListAddLicensePlate",
          std::function<void(TCommCommandLPRListAddLicensePlate&)>([](TCommCommandLPRListAddLicensePlate& m) {
            m.ClientID = 4;
            m.LicensePlate = "ABC1234";
            m.Lists = Names({"Moradores", "Visitantes"});
          })),
      Case<TCommCommandLPRListRemoveLicensePlate>("TCommCommandLPRListRemoveLicensePlate", std::string("ABC1234"),
                                                  Names({"Moradores"})),
      Case<TCommCommandGetLPRListLicensePlates>("TCommCommandGetLPRListLicensePlates", std::string("Moradores")),
      Case<TCommCommandLPRListLicensePlates>(
          "TCommCommandLPRListLicensePlates",
          std::function<void(TCommCommandLPRListLicensePlates&)>([](TCommCommandLPRListLicensePlates& m) {
            m.LicensePlates.Add("ABC1234");
            m.LicensePlates.Add("DEF5678");
          })),
      Case<TCommCommandGetLPRPlateNames>("TCommCommandGetLPRPlateNames"),
      Case<TCommCommandLPRPlateNames>("TCommCommandLPRPlateNames", std::string("ABC1234,DEF5678")),
      Case<TCommCommandGetLPRPlatesDataList>("TCommCommandGetLPRPlatesDataList"),
      Case<TCommCommandLPRPlatesDataList>(
          "TCommCommandLPRPlatesDataList",
          std::function<void(TCommCommandLPRPlatesDataList&)>([](TCommCommandLPRPlatesDataList& m) {
            m.Data.Add(SamplePlate("ABC1234"));
            m.Data.Add(SamplePlate("DEF5678"));
          })),
      Case<TCommCommandGetLPRPlate>("TCommCommandGetLPRPlate", std::string("ABC1234")),
      Case<TCommCommandLPRPlate>("TCommCommandLPRPlate", SamplePlate("ABC1234"), Names({"Moradores"})),
      Case<TCommCommandSetLPRPlate>("TCommCommandSetLPRPlate",
                                    std::function<void(TCommCommandSetLPRPlate&)>([](TCommCommandSetLPRPlate& m) {
                                      m.ClientID = 8;
                                      m.Data = SamplePlate("ABC1234");
                                    })),
      Case<TCommCommandLPRPlateImportFromFile>(
          "TCommCommandLPRPlateImportFromFile",
          std::function<void(TCommCommandLPRPlateImportFromFile&)>([](TCommCommandLPRPlateImportFromFile& m) {
            m.Data.Add(TLPRPlateImportFromFileData{SamplePlate("ABC1234"), Names({"Moradores", "Frota"})});
          })),
      Case<TCommCommandDelLPRPlates>("TCommCommandDelLPRPlates", std::string("ABC1234")),
      Case<TCommCommandLPRPlateOK>("TCommCommandLPRPlateOK", 6),
      Case<TCommCommandGetLPRPlateCategoryGroups>("TCommCommandGetLPRPlateCategoryGroups"),
      Case<TCommCommandLPRPlateCategoryGroups>(
          "TCommCommandLPRPlateCategoryGroups",
          std::function<void(TCommCommandLPRPlateCategoryGroups&)>([](TCommCommandLPRPlateCategoryGroups& m) {
            // An empty payload in the group entry, next to the two-byte one in the list entry.
            m.List.Add(TQUID::CreateNew(), "Frota", "Veículos", TBytes{});
          })),
      Case<TCommCommandGetLPRPlateCategoryGroupByCategoryText>("TCommCommandGetLPRPlateCategoryGroupByCategoryText",
                                                               std::string("Caminhão")),
      Case<TCommCommandLPRPlateCategoryGroupByCategoryText>("TCommCommandLPRPlateCategoryGroupByCategoryText",
                                                            std::string("Frota"), std::string("Veículos")),
      Case<TCommCommandGetLPRPlateCategoryGroup>("TCommCommandGetLPRPlateCategoryGroup", std::string("Frota")),
      Case<TCommCommandLPRPlateCategoryGroup>("TCommCommandLPRPlateCategoryGroup", SampleGroup()),
      Case<TCommCommandSetLPRPlateCategoryGroup>("TCommCommandSetLPRPlateCategoryGroup", SampleGroup()),
      Case<TCommCommandDelLPRPlateCategoryGroups>("TCommCommandDelLPRPlateCategoryGroups", std::string("Frota")),
      Case<TCommCommandLPRPlateCategoryGroupOK>("TCommCommandLPRPlateCategoryGroupOK",
                                                TLPRPlateCategoryRegistrationStatus::crNoRights, std::string("7"),
                                                std::string("Caminhão")),
      Case<TCommCommandSetLPRCategoryToPlate>(
          "TCommCommandSetLPRCategoryToPlate",
          TSetLPRCategoryToPlateData{77, "ABC1234", "Caminhão", "Frota", "Veículos"}),
      Case<TCommCommandModifyRecognizedLPRPlate>("TCommCommandModifyRecognizedLPRPlate", 77, std::string("ABC1234"),
                                                 std::string("ABC1284")),
      Case<TCommCommandModifyRecognizedLPRPlateOK>("TCommCommandModifyRecognizedLPRPlateOK", 77,
                                                   std::string("ABC1234"), std::string("ABC1284"),
                                                   TRegistrationError::reErrorModifyingObject),
      Case<TCommCommandLPRManualRead>("TCommCommandLPRManualRead", std::string("Portaria"), std::string("ABC1234")),
      Case<TCommCommandLPRManualReadOK>("TCommCommandLPRManualReadOK", true),
  };
}

// For each case: write the message, find its class by name, create a blank one, load it, and write
// it again. Equal bytes show that the loaded message writes back everything it read.
TEST_F(LibPlatesPlateMessages, EveryMessageMadeByNameReadsBackToTheSameBytes) {
  const std::vector<TRoundTripCase> cases = AllMessages();
  ASSERT_EQ(cases.size(), 39u);
  for (const TRoundTripCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::unique_ptr<TCommCommand> sent = c.Make();
    // Catches a table entry whose name does not match the class it builds.
    EXPECT_EQ(sent->CommandName(), c.Name);
    const TBytes wire = Wire(*sent);
    const TCommCommandClass cls = LocateCommandClass(c.Name);
    ASSERT_NE(cls, nullptr);
    // The class comes from the registry, not from Make, so this also checks that the registered
    // class is the one that reads the form.
    const std::unique_ptr<TCommCommand> received = cls->Create();
    ASSERT_TRUE(Load(*received, wire));
    EXPECT_EQ(Wire(*received), wire);
  }
}

// ---------------------------------------------------------------------------
// Own forms

TEST_F(LibPlatesPlateMessages, QueryResponseCopiesItsPartsAndStopsAtTheFirstThatFails) {
  // The response is built from lists and snapshots that are cleared right after construction.
  TLPRListDataList lists;
  lists.Add(SampleList("Moradores"));
  TPlaybackSnapshotResponseList snapshots;
  AddSnapshots(snapshots);
  TCommCommandLPRQueryLicensePlateDataResponse response("srv-1", SampleReading(), SamplePlate("ABC1234"), lists,
                                                        snapshots);
  lists.Clear();
  snapshots.Clear();
  // The counts survive the Clear calls, which shows the constructor copied its arguments.
  ASSERT_EQ(response.Lists.Count(), 1);
  ASSERT_EQ(response.SurroundingCameras.Count(), 2);

  TCommCommandLPRQueryLicensePlateDataResponse back;
  ASSERT_TRUE(Load(back, Wire(response)));
  EXPECT_EQ(back.ServerID, "srv-1");
  EXPECT_EQ(back.Data, SampleReading());
  EXPECT_EQ(back.PlateData.Remarks, "Bloco B");
  ASSERT_EQ(back.Lists.Count(), 1);
  EXPECT_EQ(back.Lists[0].Name, "Moradores");
  EXPECT_EQ(back.Lists[0].Color, 255);
  EXPECT_EQ(back.SurroundingCameras[1].Result, TSnapshotRetrieverResult::srrImageNotFound);

  // The lists travel without their plates and masks.
  EXPECT_EQ(back.Lists[0].LicensePlates.Count(), 0);
  // The Lists parameter holds a nested set whose records are stored under keys starting at REC0.
  TCommParams listsParams;
  ASSERT_TRUE(listsParams.Deserialize(ParamsOf(response).ReadBytesParam("Lists")));
  TCommParams firstList;
  ASSERT_TRUE(firstList.Deserialize(listsParams.ReadBytesParam("REC0")));
  // The record keeps NA but has no LP or MA entry, matching the zero plate count above.
  EXPECT_TRUE(firstList.ParamExists("NA"));
  EXPECT_FALSE(firstList.ParamExists("LP"));
  EXPECT_FALSE(firstList.ParamExists("MA"));

  // A plate that does not decode ends the load before the lists and snapshots.
  TCommParams damaged = ParamsOf(*SampleQueryResponse());
  TCommParams params;
  for (const char* name : {"ServerID", "Data", "PlateData", "Lists", "SurroundingCameras"}) {
    if (std::string(name) == "ServerID") params.CreateStringParam(name, "srv-2");
    else if (std::string(name) == "PlateData") params.CreateBytesParam(name, kGarbage);
    else params.CreateBytesParam(name, damaged.ReadBytesParam(name));
  }
  // Pre-filled with a list named Antiga, so a partial load can be told from one that reached the
  // lists.
  TCommCommandLPRQueryLicensePlateDataResponse target;
  target.Lists.Add(SampleList("Antiga"));
  EXPECT_FALSE(target.LoadParams(params));
  // ServerID is read before the plate and stays set even though the load fails.
  EXPECT_EQ(target.ServerID, "srv-2");
  // Lists keeps its old single entry and SurroundingCameras stays empty, so reading stopped at
  // PlateData.
  ASSERT_EQ(target.Lists.Count(), 1);
  EXPECT_EQ(target.Lists[0].Name, "Antiga");
  EXPECT_EQ(target.SurroundingCameras.Count(), 0);

  // "ServerID" is required.
  TCommParams noServer = ParamsOf(response);
  // Data alone, without ServerID, makes the load fail.
  TCommParams withoutServer;
  withoutServer.CreateBytesParam("Data", noServer.ReadBytesParam("Data"));
  EXPECT_FALSE(target.LoadParams(withoutServer));
}

TEST_F(LibPlatesPlateMessages, ListMessagesCarryPlatesAndMasksAndNeedTheResult) {
  TCommCommandLPRList list(SampleList("Moradores"));
  TCommCommandSetLPRList setList(SampleList("Moradores"));
  // Both the reply and the set request write Data with LP and MA, unlike the query response.
  for (TCommCommand* message : std::initializer_list<TCommCommand*>{&list, &setList}) {
    SCOPED_TRACE(message->CommandName());
    TCommParams data;
    ASSERT_TRUE(data.Deserialize(ParamsOf(*message).ReadBytesParam("Data")));
    EXPECT_TRUE(data.ParamExists("LP"));
    EXPECT_TRUE(data.ParamExists("MA"));
  }
  TCommCommandSetLPRList setBack;
  ASSERT_TRUE(Load(setBack, Wire(setList)));
  EXPECT_EQ(setBack.Data.Masks.Items(), Names({"XYZ*"}).Items());

  TCommParams noResult;
  // The form from Serialize(true) carries the plates, as the count of 2 checked below shows.
  noResult.CreateBytesParam("Data", SampleList("Moradores").Serialize(true));
  TCommCommandLPRList back;
  // Fails with only Data; adding the Integer result on the next line makes the same set load.
  EXPECT_FALSE(back.LoadParams(noResult));
  noResult.CreateIntegerParam("RegistrationError", static_cast<std::int32_t>(TRegistrationError::reNoRights));
  ASSERT_TRUE(back.LoadParams(noResult));
  EXPECT_EQ(back.RegistrationError, TRegistrationError::reNoRights);
  EXPECT_EQ(back.Data.LicensePlates.Count(), 2);
}

TEST_F(LibPlatesPlateMessages, ListPlatesCarryNoResult) {
  TCommCommandLPRListLicensePlates plates;
  plates.LicensePlates.Add("ABC1234");
  plates.RegistrationError = TRegistrationError::reErrorAddingObject;
  // Only LicensePlates is written; the result field is never saved, whatever its value.
  const TCommParams params = ParamsOf(plates);
  EXPECT_EQ(params.GetCount(), 1);
  EXPECT_FALSE(params.ParamExists("RegistrationError"));

  TCommCommandLPRListLicensePlates back;
  // Pre-set to show that a load leaves the result field as it was, since no such parameter is
  // read.
  back.RegistrationError = TRegistrationError::reNoRights;
  ASSERT_TRUE(Load(back, Wire(plates)));
  EXPECT_EQ(back.RegistrationError, TRegistrationError::reNoRights);
  ASSERT_EQ(back.LicensePlates.Count(), 1);
  EXPECT_EQ(back.LicensePlates[0], "ABC1234");
}

// The loads that carry a list or an owned record: a missing payload reads as
// empty and true, a damaged one is false.
struct TPayloadCase {
  const char* Name;
  // The name of the payload parameter, which the test leaves out or replaces.
  const char* Param;
  std::function<std::unique_ptr<TCommCommand>()> MakeFilled;
  // True when the payload field holds nothing, which is what a load without the payload must
  // leave.
  std::function<bool(TCommCommand&)> IsEmpty;
};

template <class C>
TPayloadCase Payload(const char* param, std::function<void(C&)> fill, std::function<bool(C&)> isEmpty) {
  // Takes the name from the class's StaticClassName.
  return {C::StaticClassName().data(), param,
          [=] {
            auto message = std::make_unique<C>();
            fill(*message);
            return std::unique_ptr<TCommCommand>(std::move(message));
          },
          [=](TCommCommand& message) { return isEmpty(static_cast<C&>(message)); }};
}

// The Integer or String parameter name of from, appended to to.
void CopyParam(const TCommParams& from, const std::string& name, TCommParams& to) {
  // Every kind other than Integer is read and written again as a String.
  if (from.ParamType(name) == TCommParamType::ptInteger) to.CreateIntegerParam(name, from.ReadIntegerParam(name));
  else to.CreateStringParam(name, from.ReadStringParam(name));
}

// For each payload message, the payload is left out of one copy of the saved set and replaced by
// kGarbage in another. Loading the first must succeed and empty the field; loading the second must
// fail.
TEST_F(LibPlatesPlateMessages, MissingPayloadReadsEmptyAndDamagedPayloadFails) {
  const TPayloadCase cases[] = {
      Payload<TCommCommandLPRListLicensePlates>(
          "LicensePlates", [](auto& m) { m.LicensePlates.Add("ABC1234"); },
          [](auto& m) { return m.LicensePlates.Count() == 0; }),
      Payload<TCommCommandLPRPlatesDataList>(
          "Data", [](auto& m) { m.Data.Add(SamplePlate("ABC1234")); }, [](auto& m) { return m.Data.Count() == 0; }),
      Payload<TCommCommandSetLPRPlate>(
          "Data", [](auto& m) { m.Data = SamplePlate("ABC1234"); },
          [](auto& m) { return m.Data.LicensePlate.empty() && !m.Data.ActivateExpiration; }),
      Payload<TCommCommandLPRPlateImportFromFile>(
          "Data", [](auto& m) { m.Data.Add(TLPRPlateImportFromFileData{SamplePlate("ABC1234"), Names({"A"})}); },
          [](auto& m) { return m.Data.Count() == 0; }),
      Payload<TCommCommandSetLPRPlateCategoryGroup>(
          "Data", [](auto& m) { m.Data = SampleGroup(); },
          [](auto& m) { return m.Data.Name.empty() && m.Data.Categories.empty(); }),
      Payload<TCommCommandLPRListAddLicensePlate>(
          "Lists", [](auto& m) { m.Lists = Names({"A", "B"}); }, [](auto& m) { return m.Lists.Count() == 0; }),
      Payload<TCommCommandLPRListRemoveLicensePlate>(
          "Lists", [](auto& m) { m.Lists = Names({"A", "B"}); }, [](auto& m) { return m.Lists.Count() == 0; }),
  };
  for (const TPayloadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Every parameter but the payload, which is left out or damaged.
    const std::unique_ptr<TCommCommand> full = c.MakeFilled();
    const TCommParams saved = ParamsOf(*full);
    TCommParams without, damaged;
    for (int i = 0; i < saved.GetCount(); ++i) {
      const std::string& name = saved.GetParam(i)->Name();
      if (name == c.Param) {
        // The damaged payload goes in at the payload's own position, so the parameter order stays
        // as saved.
        damaged.CreateBytesParam(name, kGarbage);
        continue;
      }
      CopyParam(saved, name, without);
      CopyParam(saved, name, damaged);
    }

    // Starts filled, so a true IsEmpty shows that the load cleared the payload rather than
    // skipping it.
    const std::unique_ptr<TCommCommand> target = c.MakeFilled();
    EXPECT_TRUE(target->LoadParams(without));
    EXPECT_TRUE(c.IsEmpty(*target));
    const std::unique_ptr<TCommCommand> other = c.MakeFilled();
    EXPECT_FALSE(other->LoadParams(damaged));
  }
}

// ---------------------------------------------------------------------------
// The category given to a reading

TEST_F(LibPlatesPlateMessages, CategoryToPlateRecordNeedsItsRecordCode) {
  // The record writes five parameters in a fixed order: the Integer RecordCode, then four Strings.
  const TSetLPRCategoryToPlateData data{77, "ABC1234", "Caminhão", "Frota", "Veículos"};
  const TBytes golden = Cat({Header(5), Entry("RecordCode", kInteger, IntData(77)),
                             Entry("LicensePlateID", kString, TextData("ABC1234")),
                             Entry("CategoryText", kString, TextData("Caminhão")),
                             Entry("GroupName", kString, TextData("Frota")),
                             Entry("GroupDescription", kString, TextData("Veículos"))});
  EXPECT_EQ(data.Serialize(), golden);
  TSetLPRCategoryToPlateData back;
  ASSERT_TRUE(back.Deserialize(golden));
  EXPECT_EQ(back, data);

  // The message carries the record in the same five parameters.
  TCommCommandSetLPRCategoryToPlate message(data);
  message.ClientID = 2;
  const TCommParams params = ParamsOf(message);
  EXPECT_EQ(params.ReadBytesParam("Data"), golden);

  // Both texts are present but RecordCode is not, so deserializing fails.
  TCommParams texts;
  texts.CreateStringParam("LicensePlateID", "XYZ0000");
  texts.CreateStringParam("CategoryText", "Moto");
  EXPECT_FALSE(back.Deserialize(texts.Serialize()));
  EXPECT_FALSE(back.Deserialize(kGarbage));
  // Empty bytes fail too, as does kGarbage on the line above.
  EXPECT_FALSE(back.Deserialize({}));

  // RecordCode alone is enough; the missing texts read as empty strings.
  TCommParams onlyCode;
  onlyCode.CreateIntegerParam("RecordCode", 5);
  TSetLPRCategoryToPlateData partial;
  ASSERT_TRUE(partial.Deserialize(onlyCode.Serialize()));
  EXPECT_EQ(partial, (TSetLPRCategoryToPlateData{5, "", "", "", ""}));
}

TEST_F(LibPlatesPlateMessages, CategoryGroupNeedsTheResultFirst) {
  TCommCommandLPRPlateCategoryGroup group(SampleGroup());
  group.RegistrationError = TRegistrationError::reNoRights;
  TCommParams params = ParamsOf(group);
  // The result is written as an Integer here, unlike the String identifiers of the generic path.
  EXPECT_EQ(params.FindParam("RegistrationError")->GetParamType(), TCommParamType::ptInteger);
  TCommCommandLPRPlateCategoryGroup back;
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.RegistrationError, TRegistrationError::reNoRights);
  ASSERT_EQ(back.Data.Categories.size(), 1u);
  EXPECT_EQ(back.Data.Categories[0].Advanced.PlateCodeStartPos, 2);

  TCommParams noResult;
  noResult.CreateBytesParam("Data", params.ReadBytesParam("Data"));
  EXPECT_FALSE(back.LoadParams(noResult));
  TCommParams unknownResult;
  unknownResult.CreateBytesParam("Data", params.ReadBytesParam("Data"));
  // 99 has no matching enumeration value, so the load rejects it even though Data is valid.
  unknownResult.CreateIntegerParam("RegistrationError", 99);
  EXPECT_FALSE(back.LoadParams(unknownResult));
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(LibPlatesPlateMessages, AllRegisteredByName) {
  // Each table name must resolve, and the created instance must report that same name.
  for (const TRoundTripCase& c : AllMessages()) {
    SCOPED_TRACE(c.Name);
    const TCommCommandClass cls = LocateCommandClass(c.Name);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->Create()->CommandName(), c.Name);
  }
  // Because SetUp emptied the registry, 39 registered classes means nothing beyond the table was
  // registered.
  EXPECT_EQ(sentrova::base::CommandMapping()->Count(), 39);
}

}  // namespace
}  // namespace sentrova::plates
