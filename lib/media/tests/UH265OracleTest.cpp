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

// The NAL unit types at the start of a frame.
std::vector<int> LeadingTypes(const TVideoFrame& frame, int count) {
  std::vector<int> types;
  std::uint8_t type = 0;
  for (std::int32_t p = FindH265StartCode(frame.Data, frame.Len, 0, type);
       p >= 0 && static_cast<int>(types.size()) < count; p = FindH265StartCode(frame.Data, frame.Len, p + 1, type))
    types.push_back(type);
  return types;
}

struct TCollector {
  std::vector<std::uint16_t> Codes;
  void Frame(TH265Parser*, const TVideoFrame* frame) {
    // Every key frame opens with the VPS, SPS and PPS.
    if (frame->FrameType == vftH265I) {
      EXPECT_EQ(LeadingTypes(*frame, 3), (std::vector<int>{32, 33, 34}));
    }
    Codes.push_back(frame->FrameType);
  }
};

// Ours, with the bytes given in pieces of the sizes next() returns.
template <class Next>
TParsed OurParse(const TByteVector& bytes, Next next) {
  TH265Parser parser;
  TCollector collector;
  parser.OnFrame = TH265Parser::TFrameEvent::Of<&TCollector::Frame>(&collector);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t piece = std::min(next(), bytes.size() - pos);
    EXPECT_TRUE(parser.AddH265Data(bytes.data() + pos, static_cast<std::int32_t>(piece), 45000.0, true));
    pos += piece;
  }
  return {std::move(collector.Codes), static_cast<int>(parser.GetWidth()), static_cast<int>(parser.GetHeight())};
}

TEST(LibMediaH265Oracle, FixturesWholeAndInPieces) {
  struct TFixture {
    const char* Name;
    int Width, Height;
  };
  for (const TFixture fixture :
       {TFixture{"main.h265", 160, 100}, TFixture{"main422-10.h265", 160, 100}, TFixture{"rext444.h265", 160, 100}}) {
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
    compare(OurParse(bytes, [&] { return bytes.size(); }));
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
      SCOPED_TRACE(seed);
      std::mt19937 random(seed);
      std::uniform_int_distribution<std::size_t> size(1, 1500);
      compare(OurParse(bytes, [&] { return size(random); }));
    }
    // Pieces shorter than a start code and its header.
    std::mt19937 random(6);
    std::uniform_int_distribution<std::size_t> tiny(1, 6);
    compare(OurParse(bytes, [&] { return tiny(random); }));
  }
}

// libavutil names its native-endian formats by macros; ours are meant here.
#undef AV_PIX_FMT_YUV422P10

// What the fixtures' parameter sets declare, read through the stream parser.
TEST(LibMediaH265Oracle, FixtureParameterSets) {
  struct TFixture {
    const char* Name;
    std::uint8_t Profile;
    std::uint32_t ChromaFormat, BitDepth;
    TH265PixelFormat Format;
  };
  for (const TFixture f : {TFixture{"main.h265", 1, 1, 8, TH265PixelFormat::AV_PIX_FMT_YUV420P},
                           TFixture{"main422-10.h265", 4, 2, 10, TH265PixelFormat::AV_PIX_FMT_YUV422P10},
                           TFixture{"rext444.h265", 4, 3, 8, TH265PixelFormat::AV_PIX_FMT_GBRP}}) {
    SCOPED_TRACE(f.Name);
    const TByteVector bytes = ReadFixture(f.Name);
    TH265Parser parser;
    ASSERT_TRUE(parser.AddH265Data(bytes.data(), static_cast<std::int32_t>(bytes.size()), 1.0, true));
    const TH265SPS& sps = parser.SPSList()[0];
    ASSERT_TRUE(sps.Parsed);
    EXPECT_EQ(sps.ProfileTierLevel.General.ProfileIDC, f.Profile);
    EXPECT_EQ(sps.ChromaFormatIdc, f.ChromaFormat);
    EXPECT_EQ(sps.BitDepth, f.BitDepth);
    EXPECT_EQ(sps.BitDepthChroma, f.BitDepth);
    EXPECT_EQ(static_cast<int>(sps.PixelFormat), static_cast<int>(f.Format));
    EXPECT_EQ(sps.Width, 160u);
    EXPECT_EQ(sps.Height, 104u);  // coded, with a conformance window of 4 lines
    EXPECT_EQ(sps.PicConfWin.BottomOffset, 4u);
    EXPECT_EQ(sps.OutputHeight, 100u);
    EXPECT_EQ(sps.QpBdOffset, 6 * static_cast<std::int32_t>(f.BitDepth - 8));
    ASSERT_TRUE(parser.PPSList()[0].Parsed);
    ASSERT_NE(parser.CurrentPPS(), nullptr);
    EXPECT_EQ(parser.CurrentPPS()->CtbAddrRsToTs.size(), sps.CtbSize);
  }
}

}  // namespace
