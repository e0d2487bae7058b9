// The H.265 parser against libavcodec's HEVC parser on the same bytes: the
// fixtures, whole and cut into pieces of random sizes, must give the same number
// of frames, the same picture types and the same output size.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/media/codecs/UH265.h"
#include "lib/media/tests/AvParserOracle.h"

using namespace sentrova::media;
using sentrova::media::oracle::ReadFixture;
using sentrova::media::oracle::TByteVector;

namespace {

struct TParsed {
  std::vector<std::uint16_t> Codes;
  int Width = 0, Height = 0;
};

std::uint16_t CodeOf(int pictType) {
  switch (pictType) {
    case AV_PICTURE_TYPE_I: return vftH265I;
    case AV_PICTURE_TYPE_P: return vftH265P;
    case AV_PICTURE_TYPE_B: return vftH265B;
    default: return 0;
  }
}

// libavcodec's frames in our terms.
TParsed AvParse(const TByteVector& bytes) {
  const auto av = sentrova::media::oracle::AvParse(bytes, AV_CODEC_ID_HEVC);
  TParsed parsed;
  for (const auto& unit : av.Units) parsed.Codes.push_back(CodeOf(unit.PictType));
  parsed.Width = av.Width;
  parsed.Height = av.Height;
  return parsed;
}

struct TCollector {
  std::vector<std::uint16_t> Codes;
  TByteVector FirstKeyFrame;
  void Frame(TH265Parser*, const TVideoFrame* frame) {
    if (frame->FrameType == vftH265I && FirstKeyFrame.empty()) FirstKeyFrame.assign(frame->Data, frame->Data + frame->Len);
    Codes.push_back(frame->FrameType);
  }
};

// Ours, with the bytes given in pieces of the sizes next() returns.
template <class Next>
TParsed OurParse(const TByteVector& bytes, Next next, TByteVector* firstKeyFrame = nullptr) {
  TH265Parser parser;
  TCollector collector;
  parser.OnFrame = TH265Parser::TFrameEvent::Of<&TCollector::Frame>(&collector);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t piece = std::min(next(), bytes.size() - pos);
    EXPECT_TRUE(parser.AddH265Data(bytes.data() + pos, static_cast<std::int32_t>(piece), 45000.0, true));
    pos += piece;
  }
  if (firstKeyFrame) *firstKeyFrame = collector.FirstKeyFrame;
  return {std::move(collector.Codes), static_cast<int>(parser.GetWidth()), static_cast<int>(parser.GetHeight())};
}

TEST(LibMediaH265Oracle, FixturesWholeAndInPieces) {
  struct TFixture {
    const char* Name;
    int Width, Height;
  };
  for (const TFixture fixture : {TFixture{"main.h265", 160, 100}, TFixture{"main422-10.h265", 160, 100}}) {
    SCOPED_TRACE(fixture.Name);
    const TByteVector bytes = ReadFixture(fixture.Name);
    ASSERT_GT(bytes.size(), 1000u);
    const TParsed reference = AvParse(bytes);
    ASSERT_EQ(reference.Codes.size(), 23u);  // 24 pictures, the last held
    EXPECT_EQ(reference.Width, fixture.Width);
    EXPECT_EQ(reference.Height, fixture.Height);

    const auto compare = [&](const TParsed& ours) {
      EXPECT_EQ(ours.Width, reference.Width);
      EXPECT_EQ(ours.Height, reference.Height);
      EXPECT_EQ(ours.Codes, reference.Codes);
    };
    TByteVector key;
    compare(OurParse(bytes, [&] { return bytes.size(); }, &key));
    // The key frame opens with the VPS, SPS and PPS.
    ASSERT_GT(key.size(), 10u);
    std::uint8_t type = 0;
    std::int32_t p = FindH265StartCode(key.data(), static_cast<std::int32_t>(key.size()), 0, type);
    for (const std::uint8_t expected : {32, 33, 34}) {
      ASSERT_GE(p, 0);
      EXPECT_EQ(type, expected);
      p = FindH265StartCode(key.data(), static_cast<std::int32_t>(key.size()), p + 1, type);
    }
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
      SCOPED_TRACE(seed);
      std::mt19937 random(seed);
      std::uniform_int_distribution<std::size_t> size(1, 1500);
      compare(OurParse(bytes, [&] { return size(random); }));
    }
  }
}

}  // namespace
