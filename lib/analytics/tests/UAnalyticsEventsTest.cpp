#include <gtest/gtest.h>

#include <typeinfo>

#include "lib/analytics/UAnalyticsEvents.h"
#include "lib/events/tests/ParamBytes.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;

std::vector<std::string> Names(const TCommParams& params) {
  std::vector<std::string> names;
  for (int i = 0; i < params.GetCount(); ++i) names.push_back(params.GetParam(i)->Name());
  return names;
}

TEST(LibAnalyticsEvents, FactoryAndTexts) {
  auto event = CreateAnalyticsEvent(11);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(typeid(*event), typeid(TAnalyticsEventAbandonedObject));
  EXPECT_EQ(event->EventType(), TAnalyticsEventType::aeAbandonedObjects);
  EXPECT_EQ(CreateAnalyticsEvent(0), nullptr);
  EXPECT_EQ(CreateAnalyticsEvent(63), nullptr);
  EXPECT_EQ(CreateAnalyticsEvent(-1), nullptr);
  for (int n = 1; n <= 62; ++n) {
    EXPECT_EQ(static_cast<int>(CreateAnalyticsEvent(n)->EventType()), n);
    EXPECT_FALSE(AnalyticsEventTypeToText(n).empty()) << n;
  }
  EXPECT_EQ(sentrova::base::EnumToIdentifier(TAnalyticsEventType::aeRepeatedly), "aeRepeatedly");

  EXPECT_EQ(AnalyticsEventTypeToText(TAnalyticsEventType::aeCountingLineA), "Linha de contagem - A");
  EXPECT_EQ(AnalyticsEventTypeToText(16), "Linha de contagem - B");
  EXPECT_EQ(AnalyticsEventTypeToText(1), "Presen\u00E7a");
  EXPECT_EQ(AnalyticsEventTypeToText(62), "Repetidamente");
  EXPECT_EQ(AnalyticsEventTypeToText(0), "");
  EXPECT_EQ(AnalyticsEventTypeToText(63), "");

  TAnalyticsEventTypes types{TAnalyticsEventType::aeRepeatedly, TAnalyticsEventType::aePresence};
  EXPECT_EQ(types.Storage(), (std::array<std::uint8_t, 8>{0x02, 0, 0, 0, 0, 0, 0, 0x40}));
}

TEST(LibAnalyticsEvents, KeysObjectAndImageBlob) {
  TAnalyticsEventFall event;
  event.ID = 7;
  event.RuleName = "R";
  event.StartTime = 45000.5;
  event.EndTime = 45000.75;
  event.Status = 3;
  event.AddEventMetadata("PLATE", "ABC");
  TCommParams params;
  ASSERT_TRUE(event.SaveParams(params));
  EXPECT_EQ(Names(params), (std::vector<std::string>{"ID", "RuleName", "StartTime", "EndTime", "ZoneName",
                                                      "ObjectClass", "Status", "EventMetadata", "Metadata"}));
  EXPECT_EQ(params.ParamType("StartTime"), sentrova::base::TCommParamType::ptDateTime);
  EXPECT_TRUE(params.ReadBytesParam("Metadata").empty());

  // Loaded into an event that has an Object and a rectangle: both stay.
  TAnalyticsEventFall back;
  back.Object = std::make_unique<TAnalyticsObject>();
  back.Object->ID = "old";
  back.Rect = {1, 1, 5, 5};
  ASSERT_TRUE(back.Deserialize(event.Serialize()));
  ASSERT_NE(back.Object, nullptr);
  EXPECT_EQ(back.Object->ID, "old");
  EXPECT_EQ(back.Rect, (TRect{1, 1, 5, 5}));
  EXPECT_TRUE(back.JPEGData.empty());
  EXPECT_EQ(back.EventMetadata.GetValue("PLATE"), "ABC");
  EXPECT_EQ(back.Status, 3);
  EXPECT_EQ(back.EndTime, 45000.75);

  // With an object, a JPEG and a rectangle.
  event.Object = std::make_unique<TAnalyticsObject>();
  event.Object->ID = "o1";
  event.JPEGData = {0xFF, 0xD8, 0xFF, 0xD9};
  event.Rect = {10, 20, 30, 40};
  TCommParams full;
  event.SaveParams(full);
  EXPECT_EQ(Names(full).back(), "Object");
  TCommParams blob;
  ASSERT_TRUE(blob.Deserialize(full.ReadBytesParam("Metadata")));
  EXPECT_EQ(Names(blob), (std::vector<std::string>{"JPEGData", "Rect"}));
  EXPECT_EQ(blob.ReadBytesParam("Rect"), RectToRecordBytes({10, 20, 30, 40}));

  const std::unique_ptr<TAnalyticsEvent> copy = event.Clone();
  EXPECT_EQ(copy->EventType(), TAnalyticsEventType::aeFall);
  EXPECT_EQ(copy->Serialize(), event.Serialize());
  EXPECT_NE(copy->Object.get(), event.Object.get());
  // Assign without the image keeps the target's own.
  TAnalyticsEventFall plain;
  plain.Assign(event, false);
  EXPECT_TRUE(plain.JPEGData.empty());
  EXPECT_EQ(plain.Object->ID, "o1");

  // Required keys.
  TCommParams missing;
  missing.CreateIntegerParam("ID", 1);
  missing.CreateDateTimeParam("StartTime", 1);
  missing.CreateDateTimeParam("EndTime", 1);
  EXPECT_FALSE(back.LoadParams(missing));
}

}  // namespace
}  // namespace sentrova::analytics
