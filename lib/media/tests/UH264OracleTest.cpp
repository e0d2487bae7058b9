// The stream parser against libavcodec's H.264 parser on the same bytes: the
// fixtures, whole and cut into pieces of random sizes, must give the same access
// units (count, picture types, bytes) and the same picture size.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/media/codecs/UH264.h"
#include "lib/media/tests/AvParserOracle.h"

using namespace sentrova::media;
using sentrova::media::oracle::ReadFixture;
using sentrova::media::oracle::TByteVector;

namespace {

struct TUnit {
  std::size_t Size;
  std::uint16_t Code;
  friend bool operator==(const TUnit&, const TUnit&) = default;
};

struct TParsed {
  std::vector<TUnit> Units;
  int Width = 0, Height = 0;
};

std::uint16_t CodeOf(int pictType) {
  switch (pictType) {
    case AV_PICTURE_TYPE_I: return vftH264I;
    case AV_PICTURE_TYPE_P: return vftH264P;
    case AV_PICTURE_TYPE_B: return vftH264B;
    default: return 0;
  }
}

// libavcodec's units in our terms.
TParsed AvParse(const TByteVector& bytes) {
  const auto av = sentrova::media::oracle::AvParse(bytes, AV_CODEC_ID_H264);
  TParsed parsed;
  for (const auto& unit : av.Units) parsed.Units.push_back({unit.Size, CodeOf(unit.PictType)});
  parsed.Width = av.Width;
  parsed.Height = av.Height;
  return parsed;
}

struct TCollector {
  std::vector<TUnit> Units;
  void Frame(TH264StreamParser*, const TVideoFrame* frame) {
    Units.push_back({static_cast<std::size_t>(frame->Len), frame->FrameType});
  }
};

// Ours, with the bytes given in pieces of the sizes next() returns.
template <class Next>
TParsed OurParse(const TByteVector& bytes, Next next) {
  TH264StreamParser parser;
  TCollector collector;
  parser.OnFrame = TH264StreamParser::TFrameEvent::Of<&TCollector::Frame>(&collector);
  for (std::size_t pos = 0; pos < bytes.size();) {
    const std::size_t piece = std::min(next(), bytes.size() - pos);
    parser.AddH264Data(bytes.data() + pos, static_cast<std::int32_t>(piece), 45000.0);
    pos += piece;
  }
  TParsed parsed;
  parsed.Units = std::move(collector.Units);
  parsed.Width = parser.Sps().GetWidth();
  parsed.Height = parser.Sps().GetHeight();
  EXPECT_EQ(parser.GetWidth(), parsed.Width);
  EXPECT_EQ(parser.GetHeight(), parsed.Height);
  return parsed;
}

TEST(LibMediaH264Oracle, FixturesWholeAndInPieces) {
  struct TFixture {
    const char* Name;
    int Width, Height;
  };
  for (const TFixture fixture : {TFixture{"baseline.h264", 160, 120}, TFixture{"high.h264", 160, 120},
                                 TFixture{"interlaced.h264", 160, 120}}) {
    SCOPED_TRACE(fixture.Name);
    const TByteVector bytes = ReadFixture(fixture.Name);
    ASSERT_GT(bytes.size(), 1000u);
    const TParsed reference = AvParse(bytes);
    ASSERT_EQ(reference.Units.size(), 23u);  // 24 pictures, the last held
    EXPECT_EQ(reference.Width, fixture.Width);
    EXPECT_EQ(reference.Height, fixture.Height);

    const auto compare = [&](const TParsed& ours) {
      EXPECT_EQ(ours.Width, reference.Width);
      EXPECT_EQ(ours.Height, reference.Height);
      ASSERT_EQ(ours.Units.size(), reference.Units.size());
      for (std::size_t i = 0; i < ours.Units.size(); ++i) {
        EXPECT_EQ(ours.Units[i].Code, reference.Units[i].Code) << "unit " << i;
        // The first unit of ours starts at the 00 00 01 of the stream's first
        // four-byte start code, one byte after libavcodec's.
        EXPECT_EQ(ours.Units[i].Size + (i == 0 ? 1 : 0), reference.Units[i].Size) << "unit " << i;
      }
    };
    compare(OurParse(bytes, [&] { return bytes.size(); }));
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
      SCOPED_TRACE(seed);
      std::mt19937 random(seed);
      std::uniform_int_distribution<std::size_t> size(1, 1500);
      compare(OurParse(bytes, [&] { return size(random); }));
    }
  }
}

}  // namespace
