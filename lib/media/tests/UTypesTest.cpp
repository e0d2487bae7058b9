/*
 * Exercises the media type helpers with fixed inputs and expected outputs. These cover frame-type
 * codes mapped to a key flag, a compression kind or a G.726 bit-order variant, and display names
 * for enum values. TScale is checked through its byte form and through prefixed parameters. Area
 * text is parsed into a linked list of rectangles, checked on good input, on errors, and when a
 * very long list is freed. Table-driven cases run through one loop, and each case's name is added
 * to its failure message.
 */
#include "lib/media/codecs/UTypes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/base/UCommParams.h"

using namespace sentrova::media;
using sentrova::base::TCommParams;

namespace {

// One row of the mapping table: a function from a frame-type code to int, the code to feed it, and
// the int it must give. This lets bool, enum and code results share one array.
struct TCodeCase {
  const char* Name;
  std::function<int(std::uint16_t)> Map;
  std::uint16_t Code;
  int Expected;
};

// Abbreviated function template: turns any enum value into int, so enum results compare with
// EXPECT_EQ against the table's int column.
int Ord(auto e) { return static_cast<int>(e); }

TEST(LibMediaTypes, FrameTypeGroupings) {
  using enum TVideoCompressionType;
  using enum TAudioCompressionType;
  // Each helper is wrapped to return int so all five fit the std::function type of TCodeCase::Map.
  const std::function<int(std::uint16_t)> key = [](std::uint16_t c) { return int{IsKeyVideoFrameType(c)}; };
  const std::function<int(std::uint16_t)> video = [](std::uint16_t c) { return Ord(VideoFrameTypeToCompression(c)); };
  const std::function<int(std::uint16_t)> audio = [](std::uint16_t c) { return Ord(AudioFrameTypeToCompression(c)); };
  // Per the table, 401 goes to 405 while 404 and 399 come back unchanged. The reverse map takes
  // 407 to 403 and leaves 403 alone.
  const std::function<int(std::uint16_t)> toAlt = [](std::uint16_t c) { return int{G726ToAlternateBitOrder(c)}; };
  const std::function<int(std::uint16_t)> fromAlt = [](std::uint16_t c) { return int{G726FromAlternateBitOrder(c)}; };
  const TCodeCase cases[] = {
      {"key 101", key, 101, 0},
      {"key 10", key, 10, 1},
      {"key 500", key, 500, 1},
      {"key 301", key, 301, 0},
      {"video 11", video, 11, Ord(vcJPEG)},
      {"video 103", video, 103, Ord(vcMPEG4)},
      {"video 206", video, 206, Ord(vcNone)},
      {"video 302", video, 302, Ord(vcH264)},
      {"video 403", video, 403, Ord(vcNone)},
      {"video 501", video, 501, Ord(vcMxPEG)},
      {"video 0", video, 0, Ord(vcNone)},
      {"audio 1", audio, 1, Ord(actPCM)},
      {"audio 101", audio, 101, Ord(actG711)},
      {"audio 405", audio, 405, Ord(actG726)},
      {"audio 408", audio, 408, Ord(actNone)},
      {"audio 801", audio, 801, Ord(actAAC)},
      {"audio 802", audio, 802, Ord(actNone)},
      {"to alt 401", toAlt, 401, 405},
      {"to alt 404", toAlt, 404, 404},
      {"to alt 399", toAlt, 399, 399},
      {"from alt 407", fromAlt, 407, 403},
      {"from alt 403", fromAlt, 403, 403},
  };
  // The streamed name shows up only when that row fails.
  for (const auto& c : cases) EXPECT_EQ(c.Map(c.Code), c.Expected) << c.Name;
}

TEST(LibMediaTypes, DisplayNames) {
  EXPECT_EQ(VideoCompressionTypeToString(TVideoCompressionType::vcJPEG), "Motion JPEG");
  EXPECT_EQ(VideoCompressionTypeToString(TVideoCompressionType::vcH265), "H.265");
  EXPECT_EQ(VideoCompressionTypeToString(TVideoCompressionType::vcNone), "");
  // A value cast from outside the named enumerators gets the same empty name as vcNone.
  EXPECT_EQ(VideoCompressionTypeToString(static_cast<TVideoCompressionType>(8)), "");
  EXPECT_EQ(TransportTypeToString(TTransportType::ttUDP), "UDP");
  EXPECT_EQ(TransportTypeToString(static_cast<TTransportType>(3)), "");
}

TEST(LibMediaTypes, ScaleSerializedForm) {
  // The exact bytes Serialize must produce for TScale{3, 9}. The same bytes must read back into
  // Min 3 and Max 9.
  const TBytes golden = {0x01, 0x02, 0x00, 0x00, 0x00, 0x03, 'M', 'i', 'n', 0x01, 0x04, 0x00, 0x00, 0x00, 0x03,
                         0x00, 0x00, 0x00, 0x03, 'M', 'a', 'x', 0x01, 0x04, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00};
  EXPECT_EQ((TScale{3, 9}.Serialize()), golden);
  TScale back{1, 1};
  EXPECT_TRUE(back.Deserialize(golden));
  EXPECT_EQ(back.Min, 3);
  EXPECT_EQ(back.Max, 9);
  TScale garbage{5, 6};
  // Unrecognised bytes still report success, but both fields end at 0 rather than keeping 5 and 6.
  EXPECT_TRUE(garbage.Deserialize(TBytes{0xFF, 0x13, 0x00}));
  EXPECT_EQ(garbage.Min, 0);
  EXPECT_EQ(garbage.Max, 0);
}

TEST(LibMediaTypes, ScalePrefixedParams) {
  TCommParams plain;
  // Each field is stored under the prefix joined to its field name: "ZoomMin" plainly, "Zoom.Min"
  // once DottedParamNames is set.
  TScale{-2, 7}.SaveParams(plain, "Zoom");
  EXPECT_EQ(plain.ReadIntegerParam("ZoomMin"), -2);
  EXPECT_EQ(plain.ReadIntegerParam("ZoomMax"), 7);
  TCommParams dotted;
  dotted.DottedParamNames = true;
  TScale{-2, 7}.SaveParams(dotted, "Zoom");
  EXPECT_EQ(dotted.ReadIntegerParam("Zoom.Min"), -2);
  // A missing or mistyped value keeps the current one.
  TCommParams partial;
  partial.CreateIntegerParam("ZoomMin", 4);
  partial.CreateStringParam("ZoomMax", "8");
  TScale read{1, 2};
  read.ReadParams(partial, "Zoom");
  EXPECT_EQ(read.Min, 4);
  // ZoomMax exists only as a string parameter, so Max stays at its prior 2.
  EXPECT_EQ(read.Max, 2);
}

// Walks the list through each item's Next into a vector for direct comparison. An empty list gives
// an empty vector.
std::vector<TRect> Rects(const TRectList& list) {
  std::vector<TRect> rects;
  for (const TRectListItem* item = list.get(); item; item = item->Next.get()) rects.push_back(item->Rect);
  return rects;
}

TEST(LibMediaTypes, AreasTextParses) {
  TRectList list;
  // The header gives the text's size as width x height, the second argument is the target height
  // and the third the target width. Text values go x1, x2, y1, y2, so 10,20,30,40 scaled by
  // 400/100 and 200/100 become {40, 60, 80, 80}. The return value is the number of areas.
  EXPECT_EQ(AreasTextToRectList("100x100,10,20,30,40-", 200, 400, list), 1);
  EXPECT_EQ(Rects(list), (std::vector<TRect>{{40, 60, 80, 80}}));
  // Reverse text order; the last "-" may be left out; a new parse frees the old list.
  EXPECT_EQ(AreasTextToRectList("640x480,10,110,20,220-300,400,0,100", 480, 640, list), 2);
  EXPECT_EQ(Rects(list), (std::vector<TRect>{{300, 0, 400, 100}, {10, 20, 110, 220}}));
  // Negative values truncate toward zero.
  EXPECT_EQ(AreasTextToRectList("3x3,-1,1,0,0-", 2, 2, list), 1);
  // Scaling 3x3 to 2x2: -1*2/3 and 1*2/3 both truncate to 0.
  EXPECT_EQ(Rects(list), (std::vector<TRect>{{0, 0, 0, 0}}));
  FreeRectList(list);
  // Freeing also resets the head pointer to null.
  EXPECT_EQ(list, nullptr);
}

TEST(LibMediaTypes, AreasTextErrors) {
  struct TCase {
    const char* Text;
    int Width;
    std::size_t LeftInList;
  };
  // Every text here returns 0. LeftInList counts the areas parsed before the bad part, which stay
  // in the list, so the caller still has to free it. Examples are a non-numeric field, too few
  // values, a space, a trailing comma, a value past the int range, or one whose scaled result
  // cannot fit.
  const TCase cases[] = {
      {"", 400, 0},
      {"0x0,1,2,3,4-", 400, 0},
      {"100x0,1,2,3,4-", 400, 0},
      {"9x9,1,2,3,4-5,x,7,8-", 400, 1},
      {"9x9,1,2,3-", 400, 0},
      {"9x9,1,2, 3,4-", 400, 0},
      {"9x9,1,2,3,4-,", 400, 1},
      {"ax9,1,2,3,4-", 400, 0},
      {"9x9,1,2,3,99999999999-", 400, 0},
      {"1x1,2000000000,0,0,0-", 400, 0},
      {"100x100", 400, 0},
  };
  for (const auto& c : cases) {
    TRectList list;
    EXPECT_EQ(AreasTextToRectList(c.Text, 200, c.Width, list), 0) << c.Text;
    EXPECT_EQ(Rects(list).size(), c.LeftInList) << c.Text;
    FreeRectList(list);
    EXPECT_EQ(list, nullptr);
  }
}

// A peer can send a very long list; freeing it must not recurse item by item.
TEST(LibMediaTypes, LongRectListFrees) {
  // 300000 areas of "1,1,1,1-" after a 1x1 header.
  std::string text = "1x1,";
  for (int i = 0; i < 300000; ++i) text += "1,1,1,1-";
  TRectList list;
  // The count returned equals the number of areas in the text.
  EXPECT_EQ(AreasTextToRectList(text, 1, 1, list), 300000);
  FreeRectList(list);
  EXPECT_EQ(list, nullptr);
}

}  // namespace
