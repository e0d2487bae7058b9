/*
 * Tests the client event notification blob and the commands built on TCommParams. A sample
 * notification with every block filled in must round trip. WithPart copies the blob with one part
 * replaced or dropped, to show which missing or bad parts fail the read and what the blocks read
 * before a failure keep. The event list, notification and event-list request commands are saved to
 * params and loaded back, including empty and undecodable inputs.
 */
#include <gtest/gtest.h>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/events/UEventMessages.h"
#include "lib/events/UEventNotifications.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::events {
namespace {

using namespace test;
using sentrova::base::TCommParams;

// Fills every block with values away from their defaults, so that the round trips prove something.
TClientEventNotificationData Sample() {
  TClientEventNotificationData n;
  TEventMetadata metadata;
  metadata.Add("PLATE", "ABC");
  n.Event.Data = TEventData::MakeEvent(TQUID{}, "Cam1", TSystemObjectType::soCamera, TQUID{}, "Motion", 2, metadata);
  n.Event.Obj.FromEventObject(TEventIDObject::Create(TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"), "Cam1",
                                                     TSystemObjectType::soCamera));
  n.Event.Obj.Description = "Front door";
  n.Event.ID = 7;
  n.Event.Timestamp = 45000.5;
  n.Event.Color = TEventColor::ecOlive;
  n.Event.Msg = "Hello";
  n.ShowObjects.Active = true;
  n.ShowObjects.Data.Objects = "Cam1";
  // The snapshot bytes include 0 and 255 to check that raw bytes are kept exactly.
  n.ShowSnapshots.Snapshots = {1, 2, 3, 0, 255};
  n.PlaySound.SoundData = {9, 8, 7};
  n.PlaySound.Data.PlayTime = 11;
  n.RequestAck.Data.Mandatory = true;
  return n;
}

TEST(LibEventsNotifications, RoundTrip) {
  const TClientEventNotificationData sent = Sample();
  TClientEventNotificationData back;
  ASSERT_TRUE(back.Deserialize(sent.Serialize()));
  EXPECT_EQ(back.Serialize(), sent.Serialize());
  EXPECT_EQ(back.Event.Data.Metadata, sent.Event.Data.Metadata);
  EXPECT_EQ(back.Event.Obj.Description, "Front door");
  EXPECT_EQ(back.Event.Color, TEventColor::ecOlive);
  EXPECT_EQ(back.ShowSnapshots.Snapshots, sent.ShowSnapshots.Snapshots);
  EXPECT_EQ(back.PlaySound.SoundData, sent.PlaySound.SoundData);
  // Visual is active because ShowObjects is active.
  EXPECT_TRUE(back.IsVisualNotificationActive());

  TClientEventNotificationDataEventObject object;
  object.Description = "kept";
  object.FromEventObject(TEventIDObject::Create(TQUID{}, "X", TSystemObjectType::soIODevice));
  // FromEventObject copies the object's type but keeps the Description already set.
  EXPECT_EQ(object.Description, "kept");
  EXPECT_EQ(object.ObjType, TSystemObjectType::soIODevice);
}

TEST(LibEventsNotifications, ActiveFlags) {
  TClientEventNotificationData n;
  EXPECT_FALSE(n.IsNotificationActive());
  n.PlaySound.Active = true;
  EXPECT_TRUE(n.IsNotificationActive());
  // Sound alone makes the notification active, but not visual.
  EXPECT_FALSE(n.IsVisualNotificationActive());
}

// The notification's form with one part replaced.
TBytes WithPart(const TClientEventNotificationData& n, const char* name, const TBytes& part, bool drop = false) {
  TCommParams in;
  in.Deserialize(n.Serialize());
  TCommParams out;
  for (int i = 0; i < in.GetCount(); ++i) {
    // Casts every top-level parameter to a bytes parameter, so it relies on the notification
    // writing only bytes parts.
    const auto* p = static_cast<const sentrova::base::TCommParamBytes*>(in.GetParam(i));
    // The other parts are copied in their original order.
    if (p->Name() != name) out.CreateBytesParam(p->Name(), p->Data);
    else if (!drop) out.CreateBytesParam(p->Name(), part);
  }
  return out.Serialize();
}

TEST(LibEventsNotifications, Failures) {
  const TClientEventNotificationData n = Sample();
  TClientEventNotificationData back;
  TCommParams event;
  ASSERT_TRUE(event.Deserialize(n.Event.Serialize()));

  // An unknown colour fails; "Olive" in any case reads.
  for (const auto& [color, ok] : {std::pair{"Olive", true}, {"Violet", false}}) {
    TCommParams rebuilt;
    rebuilt.CreateBytesParam("Data", event.ReadBytesParam("Data"));
    rebuilt.CreateBytesParam("Obj", event.ReadBytesParam("Obj"));
    rebuilt.CreateIntegerParam("ID", 7);
    rebuilt.CreateDateTimeParam("Timestamp", 1);
    rebuilt.CreateStringParam("Color", color);
    rebuilt.CreateStringParam("Msg", "m");
    // Unlike TEventActions, an unknown colour here makes the read fail.
    EXPECT_EQ(back.Deserialize(WithPart(n, "Event", rebuilt.Serialize())), ok) << color;
  }
  // No "Event": nothing read, every block at its defaults.
  EXPECT_FALSE(back.Deserialize(WithPart(n, "Event", {}, true)));
  EXPECT_FALSE(back.ShowObjects.Active);
  // A sound block without "SoundData" fails the whole notification.
  TCommParams sound;
  sound.CreateBooleanParam("Active", false);
  sound.CreateBytesParam("Data", {});
  EXPECT_FALSE(back.Deserialize(WithPart(n, "PlaySound", sound.Serialize())));
  EXPECT_TRUE(back.ShowObjects.Active);  // the parts before it keep what they read
  // Undecodable bytes fail.
  EXPECT_FALSE(back.Deserialize(TBytes{1, 2, 3}));
}

TEST(LibEventsMessages, EventList) {
  TCommCommandEventList empty;
  TCommParams params;
  ASSERT_TRUE(empty.SaveParams(params));
  // "Events" is compressed; inflating it is capped at 1 MiB.
  const auto inflated = sentrova::base::DecompressBytes(params.ReadBytesParam("Events"), 1 << 20);
  ASSERT_TRUE(inflated.Ok());
  // Pins the exact bytes of an empty list.
  EXPECT_EQ(inflated.Data, (TBytes{0x01, 0x01, 0x00, 0x00, 0x00, 0x02, 0x43, 0x4F, 0x01, 0x04, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x00, 0x00}));
  TCommCommandEventList back;
  // Filled in advance so the check shows LoadParams clears the list.
  back.Events.resize(2);
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_TRUE(back.Events.empty());

  TEventDataArray events;
  for (int i = 0; i < 3; ++i) {
    TEventMetadata metadata;
    metadata.Add("N", std::to_string(i));
    events.push_back(TEventData::MakeEvent(TQUID{}, "Cam" + std::to_string(i), TSystemObjectType::soCamera, TQUID{},
                                           "Motion", static_cast<TEventType>(i), metadata));
  }
  TCommCommandEventList list(events);
  TCommParams listParams;
  ASSERT_TRUE(list.SaveParams(listParams));
  ASSERT_TRUE(back.LoadParams(listParams));
  ASSERT_EQ(back.Events.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(back.Events[i], events[i]);
    EXPECT_EQ(back.Events[i].Metadata, events[i].Metadata);
    // The event type survives the trip as its integer value.
    EXPECT_EQ(back.Events[i].EventType, i);
  }

  // Missing or undecodable "Events": an empty list.
  TCommParams bad;
  bad.CreateBytesParam("Events", {1, 2, 3});
  // The load still succeeds, but the list is empty.
  ASSERT_TRUE(back.LoadParams(bad));
  EXPECT_TRUE(back.Events.empty());
}

TEST(LibEventsMessages, NotificationAndRequest) {
  TCommCommandEventNotification sent(Sample());
  TCommCommandEventNotification back;
  ASSERT_TRUE(back.LoadParams(sent.GetParams()));
  EXPECT_EQ(back.Data.Serialize(), sent.Data.Serialize());
  TCommParams none;
  // Params without the notification fail to load.
  EXPECT_FALSE(back.LoadParams(none));

  // Seven flags are passed in constructor order; four of them are checked below.
  TCommCommandGetEventList request(true, false, true, false, false, true, false);
  TCommCommandGetEventList read;
  ASSERT_TRUE(read.LoadParams(request.GetParams()));
  EXPECT_TRUE(read.CameraEvents);
  EXPECT_TRUE(read.ScheduledEvents);
  EXPECT_TRUE(read.LPREvents);
  EXPECT_FALSE(read.ServerEvents);
  // Booleans are stored as the text "True".
  EXPECT_EQ(request.GetParams().ReadStringParam("LPREvents"), "True");
  // CommandName returns the class name.
  EXPECT_EQ(request.CommandName(), "TCommCommandGetEventList");
  EXPECT_EQ(sent.CommandName(), "TCommCommandEventNotification");
}

}  // namespace
}  // namespace sentrova::events
