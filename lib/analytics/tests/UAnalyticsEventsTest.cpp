/*
 * Tests analytics events in three areas: the factory and display texts for event types, how an
 * event writes itself to named params and loads back, and the JPEG snapshot an event keeps
 * together with its object rectangle. The params tests pin a fixed key order and show the image
 * and rectangle travelling inside a nested "Metadata" param blob. The snapshot tests build 24-bit
 * pictures in memory and pass them through SetBitmap, which scales or crops and then encodes. They
 * decode the result with the JPEG decoder and compare colours with a tolerance, because JPEG is
 * lossy. GetBitmap draws the rectangle as a red outline on the decoded picture, and the last test
 * drives rectangles to the 32-bit limits.
 */
#include <gtest/gtest.h>

#include <limits>
#include <typeinfo>

#include "lib/analytics/UAnalyticsEvents.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/events/tests/ParamBytes.h"
#include "lib/media/codecs/UVideoDecoderIPP.h"

namespace sentrova::analytics {
namespace {

using namespace sentrova::events::test;
using sentrova::base::TCommParams;

// Lists param names in their stored order, so tests can check both which keys were written and
// their sequence.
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
  // Every number from 1 to 62 must give an event reporting that same type, plus a non-empty text;
  // 0, 63 and -1 give nullptr.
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
  // The expected table pins the fixed eight-byte storage of the type set for these two members.
  EXPECT_EQ(types.Storage(), (std::array<std::uint8_t, 8>{0x02, 0, 0, 0, 0, 0, 0, 0x40}));
}

TEST(LibAnalyticsEvents, KeysObjectAndImageBlob) {
  TAnalyticsEventFall event;
  event.ID = 7;
  event.RuleName = "R";
  event.StartTime = 45000.5;
  event.EndTime = 45000.75;
  event.Status = 3;
  // Free-form metadata is saved under "EventMetadata"; the separate "Metadata" param holds image
  // data and is empty here because the event has no JPEG or object.
  event.AddEventMetadata("PLATE", "ABC");
  TCommParams params;
  ASSERT_TRUE(event.SaveParams(params));
  EXPECT_EQ(Names(params), (std::vector<std::string>{"ID", "RuleName", "StartTime", "EndTime", "ZoneName",
                                                      "ObjectClass", "Status", "EventMetadata", "Metadata"}));
  EXPECT_EQ(params.ParamType("StartTime"), sentrova::base::TCommParamType::ptDateTime);
  EXPECT_TRUE(params.ReadBytesParam("Metadata").empty());

  // Loaded into an event that has an Object and a rectangle: both stay.
  TAnalyticsEventFall back;
  // The target is preset with an Object and a rectangle. The source has neither, so the checks
  // below show that loading does not clear them.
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

  // Clone keeps the concrete type and serializes identically, but owns a separate Object instance.
  const std::unique_ptr<TAnalyticsEvent> copy = event.Clone();
  EXPECT_EQ(copy->EventType(), TAnalyticsEventType::aeFall);
  EXPECT_EQ(copy->Serialize(), event.Serialize());
  EXPECT_NE(copy->Object.get(), event.Object.get());
  // Assign without the image keeps the target's own.
  TAnalyticsEventFall plain;
  // With the image flag false, Assign skips JPEGData but still copies the Object.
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

// --- Snapshots

namespace graphics = dossiva::platform::graphics;
using media::TFastDIB;

// Fields follow the B, G, R byte order of a 24-bit scan line, as written at 346.
struct TBgr {
  std::uint8_t B, G, R;
};
constexpr TBgr kGrey{128, 128, 128};
constexpr TBgr kGreen{0, 200, 0};
constexpr TBgr kRed{0, 0, 255};

// A width x height picture of background, with the columns from splitX on in
// right (top-down rows, like the decoders' pictures).
TFastDIB Picture(int width, int height, TBgr background, int splitX = -1, TBgr right = kGrey) {
  TFastDIB dib(width, -height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TBgr c = splitX >= 0 && x >= splitX ? right : background;
      std::uint8_t* p = dib.ScanLine(y) + 3 * x;
      p[0] = c.B, p[1] = c.G, p[2] = c.R;
    }
  return dib;
}

bool Near(const graphics::TBitmap& bitmap, int x, int y, TBgr c) {
  const std::uint8_t* p = bitmap.ScanLine(y) + 3 * x;
  // A tolerance of 24 per channel absorbs the colour shifts JPEG encoding introduces.
  return std::abs(p[0] - c.B) <= 24 && std::abs(p[1] - c.G) <= 24 && std::abs(p[2] - c.R) <= 24;
}

class LibAnalyticsEventSnapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    // The JPEG decoder registers itself when its unit is linked in.
    ASSERT_NE(media::TVideoDecoderJPEGIPP::StaticClass(), nullptr);
  }
  base::testing::TTestRegistry registry_;
};

TEST_F(LibAnalyticsEventSnapshots, FitsAndCrops) {
  TAnalyticsEvent event;
  // With the crop flag false, the whole picture is kept. The expected 500 x 300 snapshot is the
  // 1000 x 600 input halved, and the rectangle is scaled with it: {100, 100, 300, 200} becomes
  // {50, 50, 150, 100}.
  ASSERT_TRUE(event.SetBitmap(Picture(1000, 600, kGrey), TRect{100, 100, 300, 200}, false));
  graphics::TBitmap snapshot;
  ASSERT_TRUE(media::DecodeFrameToBitmap(event.JPEGData, snapshot, media::TVideoDecoderType::vdJPEGIPP));
  EXPECT_EQ(snapshot.Width(), 500);
  EXPECT_EQ(snapshot.Height(), 300);
  EXPECT_EQ(event.Rect, (TRect{50, 50, 150, 100}));

  // Half outside: only the visible 50 x 50 part, which is green.
  ASSERT_TRUE(event.SetBitmap(Picture(200, 100, kGrey, 150, kGreen), TRect{150, 50, 250, 150}, true));
  ASSERT_TRUE(media::DecodeFrameToBitmap(event.JPEGData, snapshot, media::TVideoDecoderType::vdJPEGIPP));
  EXPECT_EQ(snapshot.Width(), 50);
  EXPECT_EQ(snapshot.Height(), 50);
  EXPECT_TRUE(Near(snapshot, 0, 0, kGreen));
  EXPECT_TRUE(Near(snapshot, 49, 49, kGreen));
  EXPECT_TRUE(IsRectEmpty(event.Rect));

  // Wholly outside: an empty snapshot.
  EXPECT_FALSE(event.SetBitmap(Picture(200, 100, kGrey), TRect{300, 0, 400, 50}, true));
  EXPECT_TRUE(event.JPEGData.empty());
  EXPECT_EQ(event.Rect, TRect{});
  EXPECT_TRUE(event.SaveImageData().empty());
}

TEST_F(LibAnalyticsEventSnapshots, OutlinesTheObject) {
  TAnalyticsEvent event;
  // With no scaling at 100 x 80, the outline lies on the rectangle's own edges at x 20 and 60 and
  // y 20 and 50.
  ASSERT_TRUE(event.SetBitmap(Picture(100, 80, kGrey), TRect{20, 20, 60, 50}, false));
  graphics::TBitmap bitmap;
  ASSERT_TRUE(event.GetBitmap(bitmap));
  for (const auto& [x, y] : {std::pair{40, 20}, {20, 35}, {60, 35}, {40, 50}, {21, 21}, {19, 19}})
    EXPECT_TRUE(Near(bitmap, x, y, kRed)) << x << "," << y;
  // Red at 19 and 21 but grey at 17, 24 and 63 bounds the drawn line to a few pixels around each
  // edge.
  for (const auto& [x, y] : {std::pair{40, 35}, {24, 24}, {5, 5}, {17, 35}, {63, 35}})
    EXPECT_TRUE(Near(bitmap, x, y, kGrey)) << x << "," << y;

  // The blob alone gives the same, and its JPEG carries the outline.
  const TBytes blob = event.SaveImageData();
  graphics::TBitmap fromBlob;
  ASSERT_TRUE(TAnalyticsEvent::GetBitmap(blob, fromBlob));
  EXPECT_TRUE(Near(fromBlob, 40, 20, kRed));
  graphics::TBitmap again;
  ASSERT_TRUE(media::DecodeFrameToBitmap(TAnalyticsEvent::GetJPEG(blob), again, media::TVideoDecoderType::vdJPEGIPP));
  EXPECT_EQ(again.Width(), 100);
  EXPECT_TRUE(Near(again, 40, 35, kGrey));
  const std::uint8_t* outline = again.ScanLine(35) + 3 * 20;
  EXPECT_GT(outline[2], outline[1] + 60) << "red stays red through the JPEG";

  // A rectangle that is the whole picture draws nothing.
  event.Rect = TRect{0, 0, 100, 80};
  ASSERT_TRUE(event.GetBitmap(bitmap));
  for (const auto& [x, y] : {std::pair{0, 0}, {50, 0}, {0, 40}, {99, 79}})
    EXPECT_TRUE(Near(bitmap, x, y, kGrey)) << x << "," << y;
  // A rectangle far beyond the picture is clipped away.
  event.Rect = TRect{-2000000000, 10, 2000000000, 2000000000};
  ASSERT_TRUE(event.GetBitmap(bitmap));
  EXPECT_TRUE(Near(bitmap, 50, 10, kRed));
  EXPECT_TRUE(Near(bitmap, 50, 40, kGrey));

  // Garbage does not decode.
  TAnalyticsEvent garbage;
  // These bytes begin like a JPEG but do not decode, so GetBitmap fails and no JPEG can be
  // recovered from the saved blob. Raw bytes and empty input give nothing as well.
  garbage.JPEGData = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
  garbage.Rect = TRect{1, 1, 5, 5};
  EXPECT_FALSE(garbage.GetBitmap(bitmap));
  EXPECT_TRUE(TAnalyticsEvent::GetJPEG(garbage.SaveImageData()).empty());
  EXPECT_TRUE(TAnalyticsEvent::GetJPEG({1, 2, 3}).empty());
  EXPECT_TRUE(TAnalyticsEvent::GetJPEG({}).empty());
}

// Rectangles at the edges of the 32-bit range, as an event's image data may
// carry them: sides taken in 64 bits; one that is empty, inverted or wholly
// outside the picture draws nothing, and cropped to gives no snapshot.
TEST_F(LibAnalyticsEventSnapshots, RectanglesAtThe32BitEdges) {
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  TAnalyticsEvent plain;
  // An empty rectangle without cropping yields a plain grey JPEG that every case below reuses.
  ASSERT_TRUE(plain.SetBitmap(Picture(100, 80, kGrey), TRect{}, false));
  const TBytes jpeg = plain.JPEGData;
  const struct {
    const char* Name;
    TRect Rect;
  } cases[] = {{"inverted", {kMax, kMax, kMin, kMin}},
               {"inverted width", {kMax, 0, kMin, 50}},
               {"empty", {kMin, 10, kMin, 20}},
               {"right of it", {kMax - 1, 10, kMax, 20}},
               {"above and left of it", {kMin, kMin, kMin + 1, kMin + 1}},
               {"below it", {0, 80, kMax, kMax}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TAnalyticsEvent event;
    event.JPEGData = jpeg;
    event.Rect = c.Rect;
    graphics::TBitmap bitmap;
    ASSERT_TRUE(event.GetBitmap(bitmap));
    // Each case leaves the picture entirely grey, so nothing was drawn, yet the saved blob still
    // carries the JPEG.
    for (const auto& [x, y] : {std::pair{0, 0}, {99, 0}, {0, 79}, {99, 79}, {50, 40}})
      EXPECT_TRUE(Near(bitmap, x, y, kGrey)) << x << "," << y;
    EXPECT_FALSE(TAnalyticsEvent::GetJPEG(event.SaveImageData()).empty());

    TAnalyticsEvent cropped;
    // Cropping to any of these rectangles finds no visible part, so SetBitmap fails and leaves no
    // JPEG or blob.
    EXPECT_FALSE(cropped.SetBitmap(Picture(100, 80, kGrey), c.Rect, true));
    EXPECT_TRUE(cropped.JPEGData.empty());
    EXPECT_TRUE(cropped.SaveImageData().empty());
  }
  // Around the whole range: its sides (2^32 - 1) are far outside, so nothing
  // shows; cropped to, the whole picture.
  TAnalyticsEvent around;
  around.JPEGData = jpeg;
  around.Rect = TRect{kMin, kMin, kMax, kMax};
  graphics::TBitmap bitmap;
  ASSERT_TRUE(around.GetBitmap(bitmap));
  EXPECT_TRUE(Near(bitmap, 0, 0, kGrey));
  EXPECT_TRUE(Near(bitmap, 99, 79, kGrey));
  ASSERT_TRUE(around.SetBitmap(Picture(100, 80, kGrey), around.Rect, true));  // its own rectangle
  graphics::TBitmap snapshot;
  ASSERT_TRUE(media::DecodeFrameToBitmap(around.JPEGData, snapshot, media::TVideoDecoderType::vdJPEGIPP));
  EXPECT_EQ(snapshot.Width(), 100);
  EXPECT_EQ(snapshot.Height(), 80);
}

}  // namespace
}  // namespace sentrova::analytics
