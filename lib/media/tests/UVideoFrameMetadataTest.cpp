/*
 * Tests the block of metadata items that can sit in front of an encoded video frame: building it
 * from a TVideoFrameMetadataList, reading it back, stripping it and the limits past which no block
 * is made. ReadVideoFrameMetadataBlock reads the bytes that BuildVideoFrameMetadataBlock writes.
 * StripVideoFrameMetadata moves the data pointer forward and shrinks the length by what the read
 * consumed. AddImageFiltersMetadataToFrame and PrependVideoFrameMetadata write into a caller-owned
 * buffer and return a frame pointing into it, so that buffer must outlive the frame.
 */
#include "lib/media/drivers/UVideoFrameMetadata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/UCommParams.h"

using namespace sentrova::media;
using sentrova::base::TCommParams;

namespace {

using TRotation = TVideoFrameMetadataImageFilterRotationType;

// The timestamp and frame type are set so the prepend tests can check that both carry over.
TVideoFrame FrameOf(const TBytes& bytes) {
  TVideoFrame frame;
  frame.Data = bytes.data();
  frame.Len = static_cast<std::int32_t>(bytes.size());
  frame.Timestamp = 45000.5;
  frame.FrameType = vftH264I;
  return frame;
}

TBytes BytesOf(const TVideoFrame& frame) { return TBytes(frame.Data, frame.Data + frame.Len); }

TEST(LibMediaFrameMetadata, BlockBytes) {
  TVideoFrameMetadataList list;
  // An empty list still makes an eight-byte block with no items; a null list makes none.
  EXPECT_EQ(BuildVideoFrameMetadataBlock(&list), (TBytes{0xD5, 0xFF, 0x5A, 0xDA, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_TRUE(BuildVideoFrameMetadataBlock(nullptr).empty());
  ASSERT_NE(list.CreateMetadataFrameInterlace(), nullptr);
  // One interlace item with no data adds three bytes.
  EXPECT_EQ(BuildVideoFrameMetadataBlock(&list),
            (TBytes{0xD5, 0xFF, 0x5A, 0xDA, 0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00}));

  TVideoFrameMetadataList dewarp;
  dewarp.Add(std::make_unique<TVideoFrameMetadataPelcoOpteraDewarpInfo>("r=1;\xC3\xA9"));
  // The text becomes five data bytes, with its non-ASCII part written as '?'.
  EXPECT_EQ(BuildVideoFrameMetadataBlock(&dewarp),
            (TBytes{0xD5, 0xFF, 0x5A, 0xDA, 0x00, 0x01, 0x00, 0x08, 0x02, 0x00, 0x05, 'r', '=', '1', ';', '?'}));
}

TEST(LibMediaFrameMetadata, ImageFiltersAddedToAFrame) {
  const TBytes encoded = {0xAA, 0xBB};
  TBytes buffer;
  TVideoFrameMetadataImageFiltersData filters;
  filters.Rotation = TRotation::ifr90Clockwise;
  const TVideoFrame frame = AddImageFiltersMetadataToFrame(FrameOf(encoded), filters, buffer);
  const TBytes expected = {0xD5, 0xFF, 0x5A, 0xDA, 0x00, 0x01, 0x00, 0x1A, 0x03, 0x00, 0x17,
                           // the parameter set: version, one entry, "Rotation", Integer, 4 bytes, 1
                           0x01, 0x01, 0x00, 0x00, 0x00, 0x08, 'R', 'o', 't', 'a', 't', 'i', 'o', 'n', 0x01,
                           0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
                           // the frame
                           0xAA, 0xBB};
  // 8 block bytes, 3 item bytes and the 23-byte parameter set, then the 2 frame bytes, make 36.
  ASSERT_EQ(frame.Len, 36);
  EXPECT_EQ(BytesOf(frame), expected);
  // The returned frame points into buffer and keeps the input's timestamp and frame type.
  EXPECT_EQ(frame.Data, buffer.data());
  EXPECT_EQ(frame.Timestamp, 45000.5);
  EXPECT_EQ(frame.FrameType, vftH264I);
  TCommParams set;
  // The parameter set starts at offset 11, after the block and item headers.
  ASSERT_TRUE(set.Deserialize(expected.data() + 11, 23));
  ASSERT_EQ(set.GetCount(), 1);
  EXPECT_EQ(set.ReadIntegerParam("Rotation"), 1);

  // Again on the result, in the same buffer: the old item stays first.
  filters.Rotation = TRotation::ifr180;
  // The input frame points into the very buffer being rewritten.
  const TVideoFrame twice = AddImageFiltersMetadataToFrame(frame, filters, buffer);
  TVideoFrameMetadataList list;
  const std::uint8_t* data = twice.Data;
  std::int32_t len = twice.Len;
  StripVideoFrameMetadata(data, len, &list);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(static_cast<TVideoFrameMetadataImageFilters*>(list.Items(0))->Filters.Rotation, TRotation::ifr90Clockwise);
  EXPECT_EQ(static_cast<TVideoFrameMetadataImageFilters*>(list.Items(1))->Filters.Rotation, TRotation::ifr180);
  // A single strip yields the two original bytes, so the second item joined the existing block
  // rather than a second block being put in front.
  EXPECT_EQ(TBytes(data, data + len), encoded);
}

TEST(LibMediaFrameMetadata, ReadingBlocks) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::int32_t Result;
    std::vector<TVideoFrameMetadataType> Items;
  };
  using enum TVideoFrameMetadataType;
  const TBytes magic = {0xD5, 0xFF, 0x5A, 0xDA};
  const auto block = [&](TBytes rest) {
    TBytes b = magic;
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  // Result 0 means no block at the front, a positive value is the number of bytes the block took,
  // and -1 means a block that is recognised but broken.
  const TCase cases[] = {
      {"shorter than a header", block({0x00, 0x00, 0x00}), 0, {}},
      {"another magic", {0xD5, 0xFF, 0x5A, 0xDB, 0x00, 0x00, 0x00, 0x00, 0xAA}, 0, {}},
      {"payload beyond the frame", block({0x00, 0x01, 0x00, 0x04, 0x01, 0x00, 0x00}), 0, {}},
      {"interlace and frame bytes", block({0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0xAA}), 11, {fmFrameInterlace}},
      {"type code 0", block({0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0xAA}), -1, {}},
      {"type code 4", block({0x00, 0x01, 0x00, 0x03, 0x04, 0x00, 0x00}), -1, {}},
      {"item past the payload", block({0x00, 0x01, 0x00, 0x04, 0x02, 0x00, 0x02, 'x', 'y'}), -1, {}},
      {"item header cut", block({0x00, 0x02, 0x00, 0x05, 0x01, 0x00, 0x00, 0x01, 0x00}), -1, {}},
      {"count 0 with payload", block({0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0xAA}), 10, {}},
      {"count below the items", block({0x00, 0x01, 0x00, 0x08, 0x02, 0x00, 0x02, 'o', 'k', 0x01, 0x00, 0x00, 0xAA}),
       16, {fmPelcoOpteraDewarpInfo}},
  };
  // With count 0 the two payload bytes are still skipped (8 plus 2 gives 10); a count of 1 over
  // two items reads only the first yet skips the whole payload (16).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TVideoFrameMetadataList list;
    list.CreateMetadataFrameInterlace();  // reading empties the list first
    EXPECT_EQ(ReadVideoFrameMetadataBlock(c.Bytes.data(), static_cast<std::int32_t>(c.Bytes.size()), &list), c.Result);
    ASSERT_EQ(list.Count(), static_cast<int>(c.Items.size()));
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Items(i)->GetMetadataType(), c.Items[i]);

    const std::uint8_t* data = c.Bytes.data();
    std::int32_t size = static_cast<std::int32_t>(c.Bytes.size());
    StripVideoFrameMetadata(data, size, &list);
    // Strip skips only a positive result: with no block or a broken one, the frame is left whole.
    const std::int32_t stripped = c.Result > 0 ? c.Result : 0;
    EXPECT_EQ(data, c.Bytes.data() + stripped);
    EXPECT_EQ(size, static_cast<std::int32_t>(c.Bytes.size()) - stripped);
  }
  // A null list with only the magic also gives 0.
  EXPECT_EQ(ReadVideoFrameMetadataBlock(magic.data(), 4, nullptr), 0);
  TVideoFrameMetadataList dewarp;
  const TBytes text = block({0x00, 0x01, 0x00, 0x05, 0x02, 0x00, 0x02, 'o', 'k'});
  // A length of exactly 13 is enough for the block to be read whole.
  ASSERT_EQ(ReadVideoFrameMetadataBlock(text.data(), 13, &dewarp), 13);
  EXPECT_EQ(static_cast<TVideoFrameMetadataPelcoOpteraDewarpInfo*>(dewarp.Items(0))->DewarpInfo, "ok");
  // Dewarp information alone does not count as transformative.
  EXPECT_FALSE(dewarp.HasTransformativeMetadata());
}

TEST(LibMediaFrameMetadata, ListsBeyondTheBlockLimits) {
  const TBytes encoded = {0x01, 0x02, 0x03};
  TBytes buffer(10, 0xEE);
  // A nil list, and one of 65536 items: the frame bytes pass unchanged; the
  // buffer does not shrink.
  TVideoFrame frame = PrependVideoFrameMetadata(nullptr, FrameOf(encoded), buffer);
  EXPECT_EQ(BytesOf(frame), encoded);
  EXPECT_EQ(buffer.size(), 10u);
  TVideoFrameMetadataList many;
  // 65536 items do not fit the block's item count, so no block is built and the frame passes
  // unchanged.
  for (int i = 0; i < 65536; ++i) many.CreateMetadataFrameInterlace();
  EXPECT_TRUE(BuildVideoFrameMetadataBlock(&many).empty());
  frame = PrependVideoFrameMetadata(&many, FrameOf(encoded), buffer);
  EXPECT_EQ(BytesOf(frame), encoded);
  // 65535 items still fit.
  TVideoFrameMetadataList fit;
  // Each interlace item adds three bytes, so 21845 items make 65535 payload bytes, the most that
  // fits; one more makes 65538 and no block.
  for (int i = 0; i < 21845; ++i) fit.CreateMetadataFrameInterlace();
  EXPECT_EQ(BuildVideoFrameMetadataBlock(&fit).size(), 8u + 65535u);
  fit.CreateMetadataFrameInterlace();
  EXPECT_TRUE(BuildVideoFrameMetadataBlock(&fit).empty());
  // One item's data over 16 bits.
  TVideoFrameMetadataList longText;
  // 70000 bytes of text exceed what one item's length can hold, so the block is refused.
  longText.Add(std::make_unique<TVideoFrameMetadataPelcoOpteraDewarpInfo>(std::string(70000, 'x')));
  EXPECT_TRUE(BuildVideoFrameMetadataBlock(&longText).empty());
}

TEST(LibMediaFrameMetadata, ListAndItems) {
  using enum TVideoFrameMetadataType;
  TVideoFrameMetadataList list;
  // fmNone and an unknown type both create nothing.
  EXPECT_EQ(list.CreateMetadata(fmNone), nullptr);
  EXPECT_EQ(list.CreateMetadata(static_cast<TVideoFrameMetadataType>(4)), nullptr);
  // Adding null is ignored.
  list.Add(nullptr);
  EXPECT_EQ(list.Count(), 0);
  TVideoFrameMetadata* dewarp = list.CreateMetadata(fmPelcoOpteraDewarpInfo);
  // CreateMetadata already put the item in the list; adding it again still leaves one entry.
  list.Add(std::unique_ptr<TVideoFrameMetadata>(dewarp));  // already in the list
  EXPECT_EQ(list.Count(), 1);
  EXPECT_TRUE(list.MetadataExists(dewarp));
  EXPECT_TRUE(list.MetadataExists(fmPelcoOpteraDewarpInfo));
  EXPECT_FALSE(list.HasTransformativeMetadata());
  list.CreateMetadata(fmImageFilters);
  EXPECT_TRUE(list.HasTransformativeMetadata());
  // Indexes outside 0 to Count minus 1 give null.
  EXPECT_EQ(list.Items(-1), nullptr);
  EXPECT_EQ(list.Items(2), nullptr);

  TVideoFrameMetadataImageFiltersData data;
  const TBytes garbage = {0x07, 0x01};
  // Unreadable bytes still return true and leave Rotation at ifrNone.
  EXPECT_TRUE(data.Deserialize(garbage.data(), 2));
  EXPECT_EQ(data.Rotation, TRotation::ifrNone);
  TCommParams set;
  set.CreateIntegerParam("Rotation", 7);
  const TBytes unknown = set.Serialize();
  // A stored rotation with no matching enumerator also reads as ifrNone.
  EXPECT_TRUE(data.Deserialize(unknown.data(), static_cast<std::int32_t>(unknown.size())));
  EXPECT_EQ(data.Rotation, TRotation::ifrNone);
  data.Rotation = TRotation::ifr90CounterClockwise;
  const TBytes saved = data.Serialize();
  TVideoFrameMetadataImageFiltersData back;
  EXPECT_TRUE(back.Deserialize(saved.data(), static_cast<std::int32_t>(saved.size())));
  // A supported rotation survives Serialize and Deserialize unchanged.
  EXPECT_EQ(back.Rotation, TRotation::ifr90CounterClockwise);

  TVideoFrameMetadataPelcoOpteraDewarpInfo info;
  const TBytes text = {'a', 0xFF, 'b'};
  EXPECT_TRUE(info.Load(text.data(), 3));
  // The byte 0xFF is loaded as '?'.
  EXPECT_EQ(info.DewarpInfo, "a?b");
}

}  // namespace
