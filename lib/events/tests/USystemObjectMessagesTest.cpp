/*
 * Tests how system-object messages are turned into TCommParams and read back. Each test builds a
 * command, saves it with SaveParams (or GetParams for the messages written field by name) and
 * checks either exact bytes or named entries, then loads the result into a second command.
 * Hand-built parameter sets show which missing or malformed entries make LoadParams return false,
 * and which fields stay as they were when it does.
 */
#include "lib/events/USystemObjectMessages.h"

#include <climits>

#include <gtest/gtest.h>

#include "lib/events/tests/OversizedBlock.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace test;
using enum TSystemObjectType;
using sentrova::base::CompressBytes;
using sentrova::base::TRegistrationError;

// The two identifiers differ only in their first characters. kGroup also serves as a stale request
// id, so a test can see whether loading replaced or cleared a field.
const TQUID kRequest = TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
const TQUID kGroup = TQUID::CreateNew("1a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");

// EXPECT_TRUE rather than ASSERT lets the test go on with whatever the save produced, while a
// failed save is still reported.
TCommParams Saved(TCommCommand& command) {
  TCommParams params;
  EXPECT_TRUE(command.SaveParams(params));
  return params;
}

TEST(LibEventsSystemObjectMessages, GoldenGetSystemObjects) {
  TCommCommandGetSystemObjects request(TQUID{}, TSystemObjectTypes{soUser, soCamera},
                                       TSystemObjectQueryType::sqRegistration,
                                       TSystemObjectRegistrationGetSystemObjectsDataType::odData);
  const TBytes expected = Cat({Header(6), Entry("DTA", kInteger, IntData(1)), Entry("CO", kInteger, IntData(2)),
                               Entry("RID", kBytes, TBytes(16, 0)), Entry("QRT", kInteger, IntData(0)),
                               Entry("REC0", kInteger, IntData(1)), Entry("REC1", kInteger, IntData(6))});
  // Pins the total length, so a change in the Header or Entry helpers fails here first instead of
  // in the comparison below.
  ASSERT_EQ(expected.size(), 96u);
  EXPECT_EQ(Saved(request).Serialize(), expected);

  TCommCommandGetSystemObjects back;
  back.RequestID = kRequest;
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(expected));
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_TRUE(back.RequestID.IsEmpty());
  EXPECT_EQ(back.Objects, (TSystemObjectTypeArray{soCamera, soUser}));
  EXPECT_EQ(back.DataType, TSystemObjectRegistrationGetSystemObjectsDataType::odData);

  TCommCommandGetSystemObjects single(kRequest, soMap, TSystemObjectQueryType::sqUser,
                                      TSystemObjectRegistrationGetSystemObjectsDataType::odExtendedColumns);
  // Reloading into the same object, which already held two types, shows that Objects is replaced
  // and not appended to.
  params = Saved(single);
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.RequestID, kRequest);
  EXPECT_EQ(back.Objects, TSystemObjectTypeArray{soMap});
  EXPECT_EQ(back.QueryType, TSystemObjectQueryType::sqUser);
}

TEST(LibEventsSystemObjectMessages, GetSystemObjectsLoadCases) {
  // Result is the expected return of LoadParams and Count the number of entries in Objects
  // afterwards, on success or failure alike.
  struct TCase {
    const char* What;
    std::function<void(TCommParams&)> Build;
    bool Result;
    std::size_t Count;
  };
  // DTA and QRT are required. A missing or non-16-byte RID still succeeds but leaves the id empty.
  // The count is trusted only as far as REC entries exist: with CO 2 and only REC0, one entry is
  // read before the failure. A negative count reads nothing and succeeds.
  const TCase cases[] = {
      {"complete", [](TCommParams& p) { p.CreateIntegerParam("DTA", 0); p.CreateIntegerParam("QRT", 1);
                                       p.CreateBytesParam("RID", kRequest.ToBytes()); p.CreateIntegerParam("CO", 1);
                                       p.CreateIntegerParam("REC0", 3); }, true, 1},
      {"short RID", [](TCommParams& p) { p.CreateIntegerParam("DTA", 0); p.CreateIntegerParam("QRT", 0);
                                        p.CreateBytesParam("RID", TBytes(15, 1)); }, true, 0},
      {"no RID", [](TCommParams& p) { p.CreateIntegerParam("DTA", 0); p.CreateIntegerParam("QRT", 0); }, true, 0},
      {"no QRT", [](TCommParams& p) { p.CreateIntegerParam("DTA", 0); }, false, 0},
      {"no DTA", [](TCommParams& p) { p.CreateIntegerParam("QRT", 0); }, false, 0},
      {"DTA out of range", [](TCommParams& p) { p.CreateIntegerParam("DTA", 256); p.CreateIntegerParam("QRT", 0); }, false, 0},
      {"entry missing", [](TCommParams& p) { p.CreateIntegerParam("DTA", 0); p.CreateIntegerParam("QRT", 0);
                                            p.CreateIntegerParam("CO", 2); p.CreateIntegerParam("REC0", 1); }, false, 1},
      {"huge count", [](TCommParams& p) { p.CreateIntegerParam("DTA", 0); p.CreateIntegerParam("QRT", 0);
                                         p.CreateIntegerParam("CO", INT_MAX); p.CreateIntegerParam("REC0", 1);
                                         p.CreateIntegerParam("REC1", 6); }, false, 2},
      {"negative count", [](TCommParams& p) { p.CreateIntegerParam("DTA", 0); p.CreateIntegerParam("QRT", 0);
                                             p.CreateIntegerParam("CO", -5); }, true, 0},
  };
  for (const auto& c : cases) {
    TCommParams params;
    c.Build(params);
    TCommCommandGetSystemObjects request;
    request.RequestID = kGroup;
    EXPECT_EQ(request.LoadParams(params), c.Result) << c.What;
    EXPECT_EQ(request.Objects.size(), c.Count) << c.What;
    if (c.Result) {
      EXPECT_EQ(request.RequestID.IsEmpty(), std::string_view(c.What) != "complete") << c.What;
    }
    EXPECT_LT(request.Objects.capacity(), 64u) << c.What;  // never sized by the announced count
  }

  // The monitor saves its item list under the same CO/RECn scheme, here with CO 2.
  TCommCommandSetSystemObjectUpdateMonitor monitor({soCamera, soLPREvent});
  TCommParams params = Saved(monitor);
  EXPECT_EQ(params.ReadIntegerParam("CO"), 2);
  TCommCommandSetSystemObjectUpdateMonitor monitorBack;
  ASSERT_TRUE(monitorBack.LoadParams(params));
  EXPECT_EQ(monitorBack.Items, monitor.Items);
  TCommParams huge;
  huge.CreateIntegerParam("CO", INT_MAX);
  huge.CreateIntegerParam("REC0", 1);
  huge.CreateIntegerParam("REC1", 6);
  // An INT_MAX count with only two records fails in the same way as the get-objects request.
  EXPECT_FALSE(monitorBack.LoadParams(huge));
  EXPECT_LT(monitorBack.Items.capacity(), 64u);
  TCommParams none;
  // With no CO at all the load succeeds and the list ends up empty.
  ASSERT_TRUE(monitorBack.LoadParams(none));
  EXPECT_TRUE(monitorBack.Items.empty());
}

TEST(LibEventsSystemObjectMessages, SystemObjectsRoundTripAndFailures) {
  // One object-group entry comes from the constructor and a camera is appended, so the list holds
  // two different types.
  TCommCommandSetSystemObjects sent(kRequest, TSystemObjectData::Create(soObjectGroup, kGroup, "Lobby", "", TQUID{}, {}));
  sent.Objects.Add(soCamera, TQUID{}, "Gate", "North", kGroup, {1, 2});
  sent.ClientID = 7;
  sent.Username = "bob";
  sent.PeerAddr = "10.0.0.1";
  TCommParams params = Saved(sent);
  // The parameter order is fixed: RequestID first, then Objects.
  EXPECT_EQ(params.GetParam(0)->Name(), "RequestID");
  EXPECT_EQ(params.GetParam(1)->Name(), "Objects");
  TSystemObjectDataList plain;
  // The Objects entry is a compressed, serialized list. Decompressing with a 1 MiB cap and
  // deserializing it must give both records.
  ASSERT_TRUE(plain.Deserialize(sentrova::base::DecompressBytes(params.ReadBytesParam("Objects"), 1 << 20).Data));
  EXPECT_EQ(plain.Count(), 2);

  TCommCommandSetSystemObjects back;
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.RequestID, kRequest);
  EXPECT_EQ(back.ClientID, 7);
  EXPECT_EQ(back.Username, "bob");
  EXPECT_EQ(back.PeerAddr, "10.0.0.1");
  ASSERT_EQ(back.Objects.Count(), 2);
  EXPECT_EQ(back.Objects[1].ObjectData, (TBytes{1, 2}));
  std::string name;
  // Finds the name of the group whose QUID is kGroup, because the list holds that object-group
  // record.
  EXPECT_TRUE(back.Objects.GetGroupName(kGroup, name));
  // With a group and a camera in the list the message reports soUnknown. Once only the camera is
  // left, it reports soCamera.
  EXPECT_EQ(back.SystemObjectType(), soUnknown);
  back.Objects.Delete(0);
  EXPECT_EQ(back.SystemObjectType(), soCamera);

  // A request id of 15 bytes fails before the list is read.
  TCommParams shortId;
  shortId.CreateBytesParam("RequestID", TBytes(15, 1));
  shortId.CreateBytesParam("Objects", params.ReadBytesParam("Objects"));
  EXPECT_FALSE(back.LoadParams(shortId));
  // The one-object list from before the failed load is still there.
  EXPECT_EQ(back.Objects.Count(), 1);

  struct TCase {
    // Present decides whether an Objects entry is added at all. Result is the expected return of
    // LoadParams.
    const char* What;
    TBytes Objects;
    bool Present;
    bool Result;
  };
  TCommParams announcesMany;
  announcesMany.CreateIntegerParam("CO", INT_MAX);
  // A missing list and bytes that do not decompress both load as an empty list. A list announcing
  // INT_MAX items with none present fails. So does a block that would unpack beyond the cap.
  const TCase cases[] = {
      {"no list", {}, false, true},
      {"unreadable block", {1, 2, 3, 4}, true, true},
      {"count without items", CompressBytes(announcesMany.Serialize()), true, false},
      {"over the unpacking cap", OversizedZlibBlock(), true, false},
  };
  for (const auto& c : cases) {
    TCommParams p;
    p.CreateBytesParam("RequestID", kRequest.ToBytes());
    if (c.Present) p.CreateBytesParam("Objects", c.Objects);
    // The stale id and the stale user record let the checks show that the list is cleared on
    // success and that RequestID is taken from the data in every case, failures included.
    TCommCommandSystemObjects loaded(kGroup, TSystemObjectData::Create(soUser, TQUID{}, "stale", "", TQUID{}, {}));
    EXPECT_EQ(loaded.LoadParams(p), c.Result) << c.What;
    if (c.Result) {
      EXPECT_EQ(loaded.Objects.Count(), 0) << c.What;
    }
    EXPECT_EQ(loaded.RequestID, kRequest) << c.What;
  }
}

TEST(LibEventsSystemObjectMessages, SingleObjectMessages) {
  TCommCommandGetSystemObject get(kRequest, TSystemObjectQueryType::sqUser, soUser, kGroup, "bob");
  TCommParams params = Saved(get);
  EXPECT_EQ(params.ReadBytesParam("Objects"), get.Objects.Serialize());  // not compressed
  TCommCommandGetSystemObject getBack;
  ASSERT_TRUE(getBack.LoadParams(params));
  EXPECT_EQ(getBack.ObjectType, soUser);
  EXPECT_EQ(getBack.QueryType, TSystemObjectQueryType::sqUser);
  ASSERT_EQ(getBack.Objects.Count(), 1);
  EXPECT_EQ(getBack.Objects[0].ObjectName, "bob");
  EXPECT_EQ(getBack.Objects[0].ObjectQUID, kGroup);
  TCommParams noQueryType;
  noQueryType.CreateIntegerParam("ObjectType", 1);
  noQueryType.CreateBytesParam("RequestID", kRequest.ToBytes());
  // QueryType is required: ObjectType and RequestID alone are not enough.
  EXPECT_FALSE(getBack.LoadParams(noQueryType));

  TCommCommandSystemObject empty(kRequest);
  // FirstObj on an empty list gives a default record: unknown type, empty name, empty QUID.
  EXPECT_EQ(empty.FirstObj().ObjectType, soUnknown);
  EXPECT_TRUE(empty.FirstObj().ObjectName.empty() && empty.FirstObj().ObjectQUID.IsEmpty());
  TCommCommandSystemObject one(kRequest, TSystemObjectData::Create(soMap, kGroup, "Floor", "", TQUID{}, {5}));
  one.RegistrationError = TRegistrationError::reNoRights;
  params = Saved(one);
  // The error code is saved as a plain integer; reNoRights is 10.
  EXPECT_EQ(params.ReadIntegerParam("RegistrationError"), 10);
  TCommCommandSystemObject oneBack;
  ASSERT_TRUE(oneBack.LoadParams(params));
  EXPECT_EQ(oneBack.RegistrationError, TRegistrationError::reNoRights);
  EXPECT_EQ(oneBack.FirstObj().ObjectName, "Floor");
  TCommParams noResult;
  noResult.CreateBytesParam("RequestID", kRequest.ToBytes());
  // Without RegistrationError the load fails.
  EXPECT_FALSE(oneBack.LoadParams(noResult));

  TCommCommandSystemObjectRegistrationResult result(kRequest, "Floor");
  result.ClientID = 3;
  result.RegistrationError = TRegistrationError::reObjectAlreadyExists;
  params = Saved(result);
  TCommCommandSystemObjectRegistrationResult resultBack;
  ASSERT_TRUE(resultBack.LoadParams(params));
  EXPECT_EQ(resultBack.ObjectName, "Floor");
  EXPECT_EQ(resultBack.ClientID, 3);
  EXPECT_EQ(resultBack.RegistrationError, TRegistrationError::reObjectAlreadyExists);
  TCommParams badId;
  badId.CreateStringParam("ObjectName", "x");
  badId.CreateIntegerParam("RegistrationError", 0);
  badId.CreateBytesParam("RequestID", {1});
  EXPECT_FALSE(resultBack.LoadParams(badId));
  EXPECT_EQ(resultBack.ObjectName, "x");  // read before the failure
  TCommParams noName;
  noName.CreateIntegerParam("RegistrationError", 0);
  noName.CreateBytesParam("RequestID", kRequest.ToBytes());
  // A missing ObjectName fails even when the id and error code are valid.
  EXPECT_FALSE(resultBack.LoadParams(noName));
}

TEST(LibEventsSystemObjectMessages, GroupMessages) {
  TCommCommandSetSystemObjectGroups groups(soLPRZoneGroup);
  groups.Groups.Add(TSystemObjectGroupData::Create(kGroup, "North", TQUID{}));
  groups.Groups.Add(TSystemObjectGroupData::Create(kRequest, "Gate", kGroup));
  TCommParams params = Saved(groups);
  TCommCommandSetSystemObjectGroups groupsBack;
  ASSERT_TRUE(groupsBack.LoadParams(params));
  EXPECT_EQ(groupsBack.GroupType, soLPRZoneGroup);
  ASSERT_EQ(groupsBack.Groups.Count(), 2);
  EXPECT_EQ(groupsBack.Groups[1].Parent, kGroup);
  TCommParams noType;
  noType.CreateBytesParam("Groups", params.ReadBytesParam("Groups"));
  // Without GroupType the load fails even when the Groups block is intact.
  EXPECT_FALSE(groupsBack.LoadParams(noType));

  // The parent is set to kRequest so the round trip checks that Parent is kept, not only the name.
  TCommCommandSystemObjectGroup group(TSystemObjectGroupData::Create(kGroup, "North", kRequest));
  group.RegistrationError = TRegistrationError::reObjectNotFound;
  params = Saved(group);
  TCommCommandSystemObjectGroup groupBack;
  ASSERT_TRUE(groupBack.LoadParams(params));
  EXPECT_EQ(groupBack.Data.Name, "North");
  EXPECT_EQ(groupBack.Data.Parent, kRequest);
  EXPECT_EQ(groupBack.RegistrationError, TRegistrationError::reObjectNotFound);

  TCommCommandSystemObjectGroupOK ok(soObjectGroup);
  params = Saved(ok);
  TCommCommandSystemObjectGroupOK okBack;
  ASSERT_TRUE(okBack.LoadParams(params));
  EXPECT_EQ(okBack.GroupType, soObjectGroup);

  // Field-by-name messages: enumerations as identifiers, the QUID as its text.
  TCommCommandGetSystemObjectGroup get(soObjectGroup, kGroup);
  params = get.GetParams();
  EXPECT_EQ(params.ReadStringParam("GroupType"), "soObjectGroup");
  EXPECT_EQ(params.ReadStringParam("GroupID"), kGroup.ToString());
  // The ids to delete travel as one comma-joined text of QUIDs. The round trip keeps that text and
  // the group type.
  TCommCommandDelSystemObjectGroup del(soObjectGroup, kGroup.ToString() + "," + kRequest.ToString());
  TCommCommandDelSystemObjectGroup delBack;
  ASSERT_TRUE(delBack.LoadParams(del.GetParams()));
  EXPECT_EQ(delBack.QUIDs, del.QUIDs);
  EXPECT_EQ(delBack.GroupType, soObjectGroup);
  TCommCommandGetSystemObjectGroups getAll(soLPRZoneGroup);
  EXPECT_EQ(getAll.GetParams().ReadStringParam("GroupType"), "soLPRZoneGroup");
}

TEST(LibEventsSystemObjectMessages, UpdateNotificationCarriesTheGenericRecordForm) {
  // In the generic record form carried here, the type is written as its identifier and QUIDs as
  // text. TSystemObjectData::Serialize writes an integer type and 16-byte QUIDs instead.
  const TSystemObjectData object = TSystemObjectData::Create(soCamera, kRequest, "Gate", "North", kGroup, {9});
  TCommCommandSystemObjectUpdateNotification sent(object, TSystemObjectUpdateType::souModified, {4, 2});
  TCommParams& params = sent.GetParams();
  EXPECT_EQ(params.ReadStringParam("UpdateType"), "souModified");
  EXPECT_EQ(params.ReadBytesParam("CustomData"), (TBytes{4, 2}));
  TCommParams record;
  ASSERT_TRUE(record.Deserialize(params.ReadBytesParam("SystemObject")));
  EXPECT_EQ(record.ReadStringParam("ObjectType"), "soCamera");
  EXPECT_EQ(record.ReadStringParam("ObjectQUID"), kRequest.ToString());
  EXPECT_EQ(record.ReadStringParam("ObjectGroup"), kGroup.ToString());

  TCommCommandSystemObjectUpdateNotification back;
  ASSERT_TRUE(back.LoadParams(params));
  // Reading the record back must give the same object as the original, checked through its binary
  // serialization.
  EXPECT_EQ(back.SystemObject.Serialize(), object.Serialize());
  EXPECT_EQ(back.UpdateType, TSystemObjectUpdateType::souModified);
}

}  // namespace
}  // namespace sentrova::events
