/*
 * Tests the H.265 record parsers (VPS, SPS, PPS, short-term reference picture sets, scaling
 * lists), the NAL helpers and the streaming parser on bitstreams built by the H265TestStream
 * helpers. Records are described by field structs, built by MakeVps, MakeSps or MakePps, and
 * passed through testing::Unit so that the bytes given to Parse begin at the NAL header. The
 * record fixture parses a default VPS and SPS into slot 0 of its arrays first, so later SPS and
 * PPS records can resolve the ids they name. Parser tests push bytes through AddH265Data and
 * record each frame that OnFrame hands out. A frame only comes out once a later unit closes it, so
 * streams end with a following slice or access unit delimiter.
 */
#include "lib/media/codecs/UH265.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/media/codecs/UTBitstreamReader.h"
#include "lib/media/tests/H265TestStream.h"

namespace sentrova::media {
namespace {

using testing::Append;
using testing::TBitWriter;
using testing::TByteVector;
using testing::TPps265Fields;
using testing::TSlice265Fields;
using testing::TSps265Fields;
using testing::TVpsFields;

// Returns the VPS parser's verdict on the whole unit, header included.
bool ParseVps(TH265VPS& vps, const TByteVector& nal) {
  const TByteVector u = testing::Unit(nal);
  return vps.Parse(u.data(), static_cast<std::int32_t>(u.size()));
}

// The SPS looks up the VPS it names in the array passed here, so that VPS must be parsed first;
// naming an unparsed one fails, as the "sps naming vps 3" case shows.
bool ParseSps(TH265SPS& sps, const TByteVector& nal, const TH265VPSArray& vps) {
  const TByteVector u = testing::Unit(nal);
  return sps.Parse(u.data(), static_cast<std::int32_t>(u.size()), vps, true);
}

// ---------------------------------------------------------------------------
// Records.

struct TRecordCase {
  std::string Name;
  TByteVector Nal;
  // What the fixture's Parse must return for Nal.
  bool Accepted;
};

// Holds the id-lookup arrays plus the SPS and PPS that tests read back after a parse.
class LibMediaH265Records : public ::testing::Test {
 protected:
  // The SPS in slot 0 is parsed against the VPS array, so the VPS must go first; an ASSERT failing
  // in SetUp stops the test before its body runs.
  void SetUp() override {
    vps_ = std::make_unique<TH265VPSArray>();
    sps_ = std::make_unique<TH265SPSArray>();
    ASSERT_TRUE(ParseVps((*vps_)[0], testing::MakeVps()));
    ASSERT_TRUE(ParseSps((*sps_)[0], testing::MakeSps(), *vps_));
  }
  // Picks the record parser from the 6-bit NAL type in the first header byte: 0x40 gives (0x40 >>
  // 1) & 0x3F = 32, the VPS; 0x42 gives 33, the SPS; any other type is read as a PPS. The SPS is
  // parsed into the member sps, not into sps_, so a PPS parsed afterwards still resolves its SPS
  // id against slot 0.
  bool Parse(const TByteVector& nal) {
    const TByteVector u = testing::Unit(nal);
    const auto len = static_cast<std::int32_t>(u.size());
    switch ((u[0] >> 1) & 0x3F) {
      case 32: return TH265VPS{}.Parse(u.data(), len);
      case 33: return sps.Parse(u.data(), len, *vps_, true);
      default: return pps.Parse(u.data(), len, *sps_);
    }
  }
  // Lookup tables for ids; tests that must change what a PPS sees overwrite slot 0 directly.
  std::unique_ptr<TH265VPSArray> vps_;
  std::unique_ptr<TH265SPSArray> sps_;
  // The last record parsed by Parse, read back by the tests.
  TH265SPS sps;
  TH265PPS pps;
};

// Explicit set of the given negative deltas (each one further back) and used flags.
void ExplicitSet(TBitWriter& w, int negatives, int positives) {
  // Writes num_negative_pics and then num_positive_pics; each entry codes its delta minus 1 as 0,
  // so every step is one picture (negatives come out -1, -2, …) and sets its used flag. No
  // prediction flag is written, so a set after the first needs a Bit(0) in front of it.
  w.UE(negatives);
  w.UE(positives);
  for (int i = 0; i < negatives + positives; ++i) {
    w.UE(0);
    w.Bit(1);
  }
}

// The rest of a predicted set after its reference: deltaRps -1, every entry of
// ref (and ref itself) taken.
void PredictedSetEntries(TBitWriter& w, const TH265ShortTermRps& ref) {
  // Sign 1 and abs_delta_rps_minus1 0 give deltaRps -1; a used flag of 1 for every one of
  // NumDeltaPocs + 1 entries takes each reference entry and the reference picture itself.
  w.Bit(1);
  w.UE(0);
  for (std::uint32_t j = 0; j <= ref.NumDeltaPocs; ++j) w.Bit(1);
}

// A set predicted from the one before it, taking every entry.
void PredictedSet(TBitWriter& w, int refEntries, bool negativeDelta) {
  // The leading 1 is the prediction flag. refEntries must equal the previous set's entry count,
  // since one flag is written per entry plus one for the reference, so the new set has refEntries
  // + 1 entries.
  w.Bit(1);
  w.Bit(negativeDelta);
  w.UE(0);
  for (int j = 0; j <= refEntries; ++j) w.Bit(1);
}

// Each case differs from the default record in one field and sits just inside or just outside a
// limit the parser checks.
TEST_F(LibMediaH265Records, ChecksTable) {
  using namespace testing;
  // Starts from the default SPS fields and applies one edit before building.
  const auto sps = [](auto edit) {
    TSps265Fields f;
    edit(f);
    return MakeSps(f);
  };
  const auto pps = [](auto edit) {
    TPps265Fields f;
    edit(f);
    return MakePps(f);
  };
  // The tile limits rest on the default picture being 5 CTBs wide and 3 high: 5 columns are
  // accepted and 6 are not, while 4 rows already exceed the height.
  const std::vector<TRecordCase> cases = {
      {"vps reserved bits 2", MakeVps({.Reserved3 = 2}), false},
      {"vps 8 sub-layers", MakeVps({.MaxSubLayersMinus1 = 7}), false},
      {"vps 7 sub-layers", MakeVps({.MaxSubLayersMinus1 = 6}), true},
      {"sps naming vps 3", sps([](auto& f) { f.VpsId = 3; }), false},
      {"sps naming vps 0", sps([](auto&) {}), true},
      {"bit depth 11", sps([](auto& f) { f.BitDepthMinus8 = f.BitDepthChromaMinus8 = 3; }), false},
      {"luma 10 chroma 8", sps([](auto& f) { f.BitDepthMinus8 = 2; }), false},
      {"monochrome 10 and 8", sps([](auto& f) { f.ChromaFormatIdc = 0, f.BitDepthMinus8 = 2; }), true},
      {"ctb 8", sps([](auto& f) { f.Log2DiffMaxMinCb = 0; }), false},
      {"ctb 128", sps([](auto& f) { f.Log2DiffMaxMinCb = 4; }), false},
      {"ctb 64", sps([](auto& f) { f.Log2DiffMaxMinCb = 3; }), true},
      {"aspect ratio 17", sps([](auto& f) { f.Vui = true, f.AspectRatioIdc = 17; }), true},
      {"width 0", sps([](auto& f) { f.Width = 0; }), false},
      {"width beyond 32 bits", sps([](auto& f) { f.Width = 1ull << 33; }), false},
      {"16 explicit negative pictures",
       sps([](auto& f) { f.ShortTermSets = [](TBitWriter& w) { w.UE(1), ExplicitSet(w, 16, 0); }; }), false},
      {"prediction chain of 32 entries", sps([](auto& f) {
         // Three sets: an explicit one with 15 + 15 = 30 entries, then two predicted sets that
         // grow the chain to 31 and 32 entries, which is the largest accepted.
         f.ShortTermSets = [](TBitWriter& w) {
           w.UE(3), ExplicitSet(w, 15, 15), PredictedSet(w, 30, true), PredictedSet(w, 31, true);
         };
       }),
       true},
      {"prediction chain reaching 33 entries", sps([](auto& f) {
         // The fourth set predicts from the 32-entry one and reaches 33 entries, so the whole SPS
         // is refused.
         f.ShortTermSets = [](TBitWriter& w) {
           w.UE(4), ExplicitSet(w, 15, 15), PredictedSet(w, 30, true), PredictedSet(w, 31, true),
               PredictedSet(w, 32, true);
         };
       }),
       false},
      {"cb qp offset 12", pps([](auto& f) { f.CbQpOffset = 12; }), true},
      {"cb qp offset 13", pps([](auto& f) { f.CbQpOffset = 13; }), false},
      {"beta offset 7", pps([](auto& f) { f.BetaOffsetDiv2 = 7; }), false},
      {"pps naming sps 5", pps([](auto& f) { f.SpsId = 5; }), false},
      {"tile columns at ctb width", pps([](auto& f) { f.Tiles = true, f.TileColumnsMinus1 = 4; }), true},
      {"tile columns above ctb width", pps([](auto& f) { f.Tiles = true, f.TileColumnsMinus1 = 5; }), false},
      {"tile rows above ctb height", pps([](auto& f) { f.Tiles = true, f.TileRowsMinus1 = 3; }), false},
  };
  // The case name in the message shows which row failed.
  for (const auto& c : cases) EXPECT_EQ(Parse(c.Nal), c.Accepted) << c.Name;
}

// An exp-Golomb code with more leading zeros than the reader reads is a broken
// record, not an exception.
TEST_F(LibMediaH265Records, OverlongCodeFailsTheParse) {
  // Hand-built SPS: a 4-bit VPS id, 3 bits of sub-layers minus 1 and the temporal-id-nesting bit,
  // then the profile, tier and level.
  TBitWriter w;
  w.Bits(0, 4);
  w.Bits(0, 3);
  w.Bit(1);
  testing::WriteProfileTierLevel(w, 1);
  // 62 leading zeros, the stop bit and 62 suffix bits make an exp-Golomb code longer than the
  // reader reads; Parse must return false rather than throw.
  w.Bits(0, 32), w.Bits(0, 30), w.Bit(1), w.Bits(0, 62);  // sps_seq_parameter_set_id
  w.Trailing();
  EXPECT_FALSE(Parse(testing::Nal265(33, w.Bytes())));
  // Found by the fuzzer: the same as a whole unit read as each record.
  const TByteVector found = {0x00, 0x00, 0x01, 0x40, 0x00, 0x01, 0x0c, 0x01, 0xff, 0xff, 0x04, 0x08, 0x00, 0x00,
                             0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0c, 0x00, 0x00, 0x62, 0x60,
                             0x00, 0x0d, 0x2f, 0x00, 0x01, 0xff, 0xff, 0x42, 0x01, 0x01, 0x00, 0x60, 0x04, 0x08};
  const auto len = static_cast<std::int32_t>(found.size());
  // Swallows only EBitstreamNotEnoughData, so any other exception escapes and makes the
  // EXPECT_NO_THROW below fail.
  const auto noInvalidRange = [](auto parse) {
    try {
      parse();
    } catch (const EBitstreamNotEnoughData&) {
    }
  };
  // The same bytes go to each record parser in turn.
  EXPECT_NO_THROW(noInvalidRange([&] { TH265VPS{}.Parse(found.data(), len); }));
  EXPECT_NO_THROW(noInvalidRange([&] { sps.Parse(found.data(), len, *vps_, true); }));
  EXPECT_NO_THROW(noInvalidRange([&] { pps.Parse(found.data(), len, *sps_); }));
}

// Output size after the conformance window and the optional display window. Offsets count in 4:2:0
// chroma units, so each one removes two pixels: a bottom offset of 4 turns 1088 into 1080, and
// left and right offsets of 240 turn 1920 into 1920 - 2 * 480 = 960.
TEST_F(LibMediaH265Records, OutputWindowAndDerivedValues) {
  struct TCase {
    std::uint64_t Left, Right, Bottom;
    std::uint32_t Width, Height;
    std::uint64_t DispTop = 0, DispBottom = 0, DispRight = 0;
  };
  for (const TCase c : {TCase{0, 0, 4, 1920, 1080}, TCase{240, 240, 4, 960, 1080}, TCase{0, 0, 0, 1920, 1088},
                        // The display window adds 8 and 4 lines; far past the width it wraps nothing.
                        TCase{0, 0, 2, 1920, 1072, 4, 2}, TCase{0, 0x7FFFFFFF, 0, 1920, 1088, 0, 0, 2}}) {
    TSps265Fields f;
    f.Width = 1920, f.Height = 1088, f.ConfWindow = true;
    f.ConfLeft = c.Left, f.ConfRight = c.Right, f.ConfBottom = c.Bottom;
    // VUI and the display window are written only when a display offset is nonzero.
    f.Vui = f.DefaultDisplayWindow = c.DispTop + c.DispBottom + c.DispRight > 0;
    f.DispTop = c.DispTop, f.DispBottom = c.DispBottom, f.DispRight = c.DispRight;
    ASSERT_TRUE(ParseSps(sps, testing::MakeSps(f), *vps_));
    EXPECT_EQ(sps.OutputWidth, c.Width);
    EXPECT_EQ(sps.OutputHeight, c.Height);
  }
  // With both side offsets reaching the width both windows are cleared.
  TSps265Fields f;
  // Left plus right offsets of 480 each remove 2 * 960 = 1920 columns, the whole width, so the
  // parser clears both windows and keeps the full coded size.
  f.Width = 1920, f.Height = 1088, f.ConfWindow = true, f.ConfLeft = 480, f.ConfRight = 480;
  ASSERT_TRUE(ParseSps(sps, testing::MakeSps(f), *vps_));
  EXPECT_EQ(sps.OutputWidth, 1920u);
  EXPECT_EQ(sps.OutputHeight, 1088u);
  EXPECT_EQ(sps.PicConfWin.LeftOffset, 0u);
  EXPECT_EQ(sps.OutputWindow.RightOffset, 0u);
  // With 32-pixel CTBs a 1920 x 1088 picture is 1920 / 32 = 60 CTBs wide and 1088 / 32 = 34 high.
  EXPECT_EQ(sps.Log2CtbSize, 5u);
  EXPECT_EQ(sps.CtbWidth, 60u);
  EXPECT_EQ(sps.CtbHeight, 34u);
  EXPECT_EQ(sps.PixelFormat, AV_PIX_FMT_YUV420P);

  TSps265Fields aspect;
  // aspect_ratio_idc 0 leaves the ratio as 0/1; 14 takes 4:3 from the standard's fixed table.
  aspect.Vui = true, aspect.AspectRatioIdc = 0;
  ASSERT_TRUE(ParseSps(sps, testing::MakeSps(aspect), *vps_));
  EXPECT_EQ(sps.VUI.Sar.Num, 0);
  EXPECT_EQ(sps.VUI.Sar.Den, 1);
  aspect.AspectRatioIdc = 14;
  ASSERT_TRUE(ParseSps(sps, testing::MakeSps(aspect), *vps_));
  EXPECT_EQ(sps.VUI.Sar.Num, 4);
  EXPECT_EQ(sps.VUI.Sar.Den, 3);

  TSps265Fields mono;
  // Monochrome above 8 bits maps to the 16-bit gray format.
  mono.ChromaFormatIdc = 0, mono.BitDepthMinus8 = 2;
  ASSERT_TRUE(ParseSps(sps, testing::MakeSps(mono), *vps_));
  EXPECT_EQ(sps.PixelFormat, AV_PIX_FMT_GRAY16);
}

TEST_F(LibMediaH265Records, PixelFormats) {
  // Bit depth by chroma format (0 monochrome to 3 for 4:4:4).
  const std::vector<std::pair<std::uint32_t, std::array<TH265PixelFormat, 4>>> table = {
      {8, {AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P}},
      {9, {AV_PIX_FMT_GRAY16, AV_PIX_FMT_YUV420P9, AV_PIX_FMT_YUV422P9, AV_PIX_FMT_YUV444P9}},
      {10, {AV_PIX_FMT_GRAY16, AV_PIX_FMT_YUV420P10, AV_PIX_FMT_YUV422P10, AV_PIX_FMT_YUV444P10}},
      {12, {AV_PIX_FMT_GRAY16, AV_PIX_FMT_YUV420P12, AV_PIX_FMT_YUV422P12, AV_PIX_FMT_YUV444P12}},
  };
  // Every monochrome depth above 8 bits shares one gray format; the chroma formats get a format
  // for each depth.
  for (const auto& [depth, formats] : table)
    for (std::uint32_t chroma = 0; chroma < 4; ++chroma) {
      TH265SPS s;
      s.BitDepth = depth, s.ChromaFormatIdc = chroma;
      EXPECT_TRUE(s.MapPixelFormat());
      EXPECT_EQ(s.PixelFormat, formats[chroma]) << depth << " bits, chroma format " << chroma;
    }
  // Depths outside 8, 9, 10 and 12 are refused.
  for (const std::uint32_t depth : {7u, 11u, 13u, 16u}) {
    TH265SPS s;
    s.BitDepth = depth, s.ChromaFormatIdc = 1;
    EXPECT_FALSE(s.MapPixelFormat()) << depth;
  }

  // The VUI's full-range flag and identity matrix, through a whole SPS.
  struct TCase {
    int Chroma;
    std::uint64_t DepthMinus8;
    bool FullRange;
    int Matrix;
    TH265PixelFormat Expected;
    std::uint8_t ExpectedMatrix;
  };
  // Full range turns 8-bit 4:2:0 into the J format but leaves 4:2:2 alone; 4:4:4 with matrix 0
  // maps to the planar RGB family at each depth. A written matrix of 11 is read back as 2.
  for (const TCase c : {TCase{1, 0, true, -1, AV_PIX_FMT_YUVJ420P, 0}, TCase{2, 0, true, -1, AV_PIX_FMT_YUV422P, 0},
                        TCase{3, 0, false, 0, AV_PIX_FMT_GBRP, 0}, TCase{3, 2, false, 0, AV_PIX_FMT_GBRP10, 0},
                        TCase{3, 4, false, 0, AV_PIX_FMT_GBRP12, 0}, TCase{2, 2, false, 0, AV_PIX_FMT_YUV422P10, 0},
                        TCase{1, 2, false, 11, AV_PIX_FMT_YUV420P10, 2}}) {
    TSps265Fields f;
    f.ChromaFormatIdc = c.Chroma, f.BitDepthMinus8 = f.BitDepthChromaMinus8 = c.DepthMinus8;
    f.Vui = true, f.VideoFullRange = c.FullRange, f.MatrixCoeffs = c.Matrix;
    ASSERT_TRUE(ParseSps(sps, testing::MakeSps(f), *vps_));
    EXPECT_EQ(sps.PixelFormat, c.Expected) << c.Chroma << " " << c.DepthMinus8;
    EXPECT_EQ(sps.VUI.MatrixCoeffs, c.ExpectedMatrix);
    EXPECT_EQ(sps.VUI.VideoFullRangeFlag, c.FullRange);
  }
}

TEST_F(LibMediaH265Records, PpsRangeExtension) {
  // Builds a pps_range_extension whose chroma QP offset list has listLenMinus1 + 1 entries,
  // alternating (-3, 4) and (5, -6) for Cb and Cr.
  const auto extension = [](std::uint64_t listLenMinus1) {
    return [listLenMinus1](TBitWriter& w) {
      w.UE(3);  // log2_max_transform_skip_block_size_minus2
      w.Bit(1);
      w.Bit(1);
      // diff_cu_chroma_qp_offset_depth.
      w.UE(1);
      w.UE(listLenMinus1);
      for (std::uint64_t i = 0; i <= listLenMinus1; ++i) w.SE(i % 2 ? 5 : -3), w.SE(i % 2 ? -6 : 4);
      // The SAO offset scales for luma and then chroma.
      w.UE(2);
      w.UE(1);
    };
  };
  TSps265Fields range;
  // A range extensions profile SPS with 4:2:2 at 10 bits, written into slot 0 so that the PPS
  // parsed next resolves to it.
  range.ProfileIdc = 4, range.ChromaFormatIdc = 2, range.BitDepthMinus8 = range.BitDepthChromaMinus8 = 2;
  ASSERT_TRUE(ParseSps((*sps_)[0], testing::MakeSps(range), *vps_));
  ASSERT_TRUE(Parse(testing::MakePps({.TransformSkip = true, .RangeExtension = extension(1)})));
  EXPECT_EQ(pps.Log2MaxTransformSkipBlockSize, 5u);
  EXPECT_TRUE(pps.CrossComponentPredictionEnabledFlag);
  EXPECT_TRUE(pps.ChromaQpOffsetListEnabledFlag);
  EXPECT_EQ(pps.DiffCuChromaQpOffsetDepth, 1u);
  EXPECT_EQ(pps.ChromaQpOffsetListLenMinus1, 1u);
  // The lists hold five entries and the unwritten ones stay 0; with two entries Cb reads {-3, 5}.
  EXPECT_EQ((std::vector<int>(pps.CbQpOffsetList.begin(), pps.CbQpOffsetList.end())), (std::vector<int>{-3, 5, 0, 0, 0}));
  EXPECT_EQ((std::vector<int>(pps.CrQpOffsetList.begin(), pps.CrQpOffsetList.end())), (std::vector<int>{4, -6, 0, 0, 0}));
  EXPECT_EQ(pps.Log2SaoOffsetScaleLuma, 2u);
  EXPECT_EQ(pps.Log2SaoOffsetScaleChroma, 1u);
  // Five list entries are accepted; six are refused.
  EXPECT_TRUE(Parse(testing::MakePps({.TransformSkip = true, .RangeExtension = extension(4)})));
  EXPECT_FALSE(Parse(testing::MakePps({.TransformSkip = true, .RangeExtension = extension(5)})));

  // Over a Main profile SPS the extension is not read.
  ASSERT_TRUE(ParseSps((*sps_)[0], testing::MakeSps(), *vps_));
  // The same six-entry extension passes because it is never read, and the fields keep their
  // defaults.
  ASSERT_TRUE(Parse(testing::MakePps({.TransformSkip = true, .RangeExtension = extension(5)})));
  EXPECT_EQ(pps.Log2MaxTransformSkipBlockSize, 2u);
  EXPECT_FALSE(pps.CrossComponentPredictionEnabledFlag);
}

TEST_F(LibMediaH265Records, PredictedSetsComeOutClosestFirst) {
  TSps265Fields f;
  f.ShortTermSets = [](TBitWriter& w) {
    // Two sets; the first is explicit and, being first, has no prediction flag.
    w.UE(2);
    w.UE(2);  // -1 and -3
    w.UE(0);
    // delta_poc_s0_minus1 0 gives -1 (used), and 1 gives -1 - 2 = -3 (not used).
    w.UE(0), w.Bit(1), w.UE(1), w.Bit(0);
    PredictedSet(w, 2, true);  // deltaRps -1: -2, -4 and -1
  };
  ASSERT_TRUE(ParseSps(sps, testing::MakeSps(f), *vps_));
  // The unused entry keeps its flag here.
  const TH265ShortTermRps& e = sps.StRps[0];
  EXPECT_EQ(e.NumNegativePics, 2u);
  EXPECT_EQ(e.DeltaPoc[0], -1);
  EXPECT_EQ(e.DeltaPoc[1], -3);
  EXPECT_FALSE(e.Used[1]);
  const TH265ShortTermRps& p = sps.StRps[1];
  ASSERT_EQ(p.NumDeltaPocs, 3u);
  EXPECT_EQ(p.NumNegativePics, 3u);
  // Predicting with deltaRps -1 maps -1 to -2 and -3 to -4 and adds -1 for the reference itself;
  // they are sorted closest first, and all count as used, because every used flag in the
  // prediction was 1.
  EXPECT_EQ((std::vector<int>{p.DeltaPoc[0], p.DeltaPoc[1], p.DeltaPoc[2]}), (std::vector<int>{-1, -2, -4}));
  EXPECT_TRUE(p.Used[0] && p.Used[1] && p.Used[2]);
}

// In a slice header the set is predicted from one named by delta_idx, counted
// back from the end of the SPS's sets.
TEST_F(LibMediaH265Records, SliceHeaderSetPredictsFromANamedSet) {
  // Set 0 is explicit (-1, -2) and set 1 is explicit (-1, +1), so a slice's set at index NbStRps =
  // 2 can name either one.
  TSps265Fields f;
  f.ShortTermSets = [](TBitWriter& w) {
    w.UE(2);
    ExplicitSet(w, 2, 0);  // -1, -2
    w.Bit(0);              // not predicted
    ExplicitSet(w, 1, 1);  // -1, +1
  };
  ASSERT_TRUE(ParseSps(sps, testing::MakeSps(f), *vps_));
  // Writes a slice-header set: the prediction flag, delta_idx_minus1, and one used flag for each
  // entry of set 0 plus one.
  const auto header = [&](std::uint64_t deltaIdxMinus1, TH265ShortTermRps& rps) {
    TBitWriter w;
    w.Bit(1);  // predicted
    w.UE(deltaIdxMinus1);
    PredictedSetEntries(w, sps.StRps[0]);
    w.Trailing();
    TH26XBitstreamReader r(w.Bytes().data(), static_cast<std::uint32_t>(w.Bytes().size()));
    // Passing NbStRps as the index makes the parser read delta_idx.
    return ParseShortTermRps(rps, r, sps.NbStRps, sps, true);
  };
  TH265ShortTermRps rps;
  // delta_idx 2 names set 2 - 2 = 0; deltaRps -1 gives -2, -3 and -1, and RpsIdxNumDeltaPocs keeps
  // the referenced set's count of 2.
  ASSERT_TRUE(header(1, rps));  // the first set: -1 - 1, -2 - 1 and -1
  EXPECT_EQ(rps.RpsIdxNumDeltaPocs, 2u);
  ASSERT_EQ(rps.NumDeltaPocs, 3u);
  EXPECT_EQ(rps.NumNegativePics, 3u);
  EXPECT_EQ((std::vector<int>{rps.DeltaPoc[0], rps.DeltaPoc[1], rps.DeltaPoc[2]}), (std::vector<int>{-1, -2, -3}));
  // delta_idx 3 would name set 2 - 3 = -1, so the parse fails.
  EXPECT_FALSE(header(2, rps));  // past the SPS's sets
}

// The default matrices are stored in raster order, so the first row of the 8x8 intra matrix reads
// left to right and entry 63 is its bottom-right corner; the 4x4 lists and the DC values are flat
// 16.
TEST_F(LibMediaH265Records, ScalingListDefaultsInRasterOrder) {
  TH265ScalingList sl;
  sl.SetDefaults();
  const std::vector<int> intraRow(sl.Sl[1][0].begin(), sl.Sl[1][0].begin() + 8);
  const std::vector<int> interRow(sl.Sl[3][3].begin(), sl.Sl[3][3].begin() + 8);
  EXPECT_EQ(intraRow, (std::vector<int>{16, 16, 16, 16, 17, 18, 21, 24}));
  EXPECT_EQ(interRow, (std::vector<int>{16, 16, 16, 16, 17, 18, 20, 24}));
  EXPECT_EQ(sl.Sl[1][0][63], 115);
  EXPECT_EQ(sl.Sl[0][4][15], 16);
  EXPECT_EQ(sl.SlDc[1][5], 16);
}

// Unlike the stream parser, a record's Parse lets a short read escape as EBitstreamNotEnoughData,
// and the SPS stays marked unparsed.
TEST_F(LibMediaH265Records, TruncatedUnitRaisesOutOfParse) {
  TByteVector u = testing::Unit(testing::MakeSps());
  u.resize(24);  // past the profile, inside the picture size
  EXPECT_THROW(sps.Parse(u.data(), static_cast<std::int32_t>(u.size()), *vps_, true), EBitstreamNotEnoughData);
  EXPECT_FALSE(sps.Parsed);
}

// Uniform tiles over the default 5 x 3 CTB picture: column i spans ((i + 1) * 5) / 2 - (i * 5) / 2
// CTBs, giving 2 and 3, and rows give 1 and 2. Tiles are scanned in order and CTBs in raster order
// inside each tile, so raster CTB 7 (row 1, column 2) is the first CTB of tile 3 and lands at
// tile-scan position 9.
TEST_F(LibMediaH265Records, SetupTablesOfUniformTiles) {
  TPps265Fields f{.Tiles = true, .TileColumnsMinus1 = 1, .TileRowsMinus1 = 1};
  ASSERT_TRUE(Parse(testing::MakePps(f)));
  EXPECT_TRUE(pps.CtbAddrRsToTs.empty());  // per-CTB tables wait for Setup
  ASSERT_TRUE(pps.Setup(&(*sps_)[0]));
  using V = std::vector<std::int32_t>;
  EXPECT_EQ(pps.ColumnWidth, (V{2, 3}));
  EXPECT_EQ(pps.RowHeight, (V{1, 2}));
  EXPECT_EQ(pps.ColBd, (V{0, 2, 5}));
  EXPECT_EQ(pps.RowBd, (V{0, 1, 3}));
  EXPECT_EQ(pps.ColIdxX, (V{0, 0, 1, 1, 1}));
  EXPECT_EQ(pps.CtbAddrRsToTs, (V{0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 7, 8, 12, 13, 14}));
  EXPECT_EQ(pps.CtbAddrTsToRs, (V{0, 1, 2, 3, 4, 5, 6, 10, 11, 7, 8, 9, 12, 13, 14}));
  EXPECT_EQ(pps.TileId, (V{0, 0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(pps.TilePosRs, (V{0, 2, 5, 7}));
  // Setup needs an SPS; with none it fails.
  EXPECT_FALSE(pps.Setup(nullptr));
}

// ---------------------------------------------------------------------------
// NAL helpers.

TEST(LibMediaH265Nal, StartCodesAndHeaders) {
  std::uint8_t type = 0;
  const std::uint8_t vps[] = {0x40, 0x01};
  // (0x40 >> 1) & 0x3F gives type 32.
  EXPECT_TRUE(ReadH265NalHeader(vps, type));
  EXPECT_EQ(type, 32);
  // Refused in turn: temporal id plus 1 of zero, the forbidden bit set, layer id 1, and type 41.
  for (const auto& bad : std::vector<std::array<std::uint8_t, 2>>{{0x40, 0x00}, {0xC0, 0x01}, {0x40, 0x09}, {0x52, 0x01}})
    EXPECT_FALSE(ReadH265NalHeader(bad.data(), type));
  const TByteVector layered = testing::Nal265(1, {1, 2, 3}, 1);
  // The stray 7 is no start code, and the VPS header 0x40 0x08 carries layer id 1, so neither
  // marks a boundary.
  TByteVector data = {7, 0, 0, 1, 0x40, 0x08, 1};  // layer 1: no boundary
  Append(data, layered);
  Append(data, testing::Nal265(19, {1, 2, 3}, 0, false));
  const auto n = static_cast<std::int32_t>(data.size());
  // Only the layer-0 unit counts. It is written with a three-byte start code, so its offset is n -
  // 8: 3 start-code bytes, a 2-byte header and 3 payload bytes.
  EXPECT_EQ(FindH265StartCode(data.data(), n, 0, type), n - 8);
  EXPECT_EQ(type, 19);
  EXPECT_EQ(FindH265StartCode(data.data(), n, n - 7, type), -1);
  // Four bytes are too short to hold a start code and a header.
  EXPECT_EQ(FindH265StartCode(data.data(), 4, 0, type), -1);
  // The IRAP types are 16 to 23 inclusive.
  EXPECT_TRUE(IsIrapNalType(16) && IsIrapNalType(23));
  EXPECT_FALSE(IsIrapNalType(15) || IsIrapNalType(24));
}

// ---------------------------------------------------------------------------
// Parser.

struct TEmitted {
  std::uint16_t Type;
  TByteVector Bytes;
  TDateTime Timestamp;
};

class LibMediaH265Parser : public ::testing::Test {
 protected:
  void SetUp() override { Renew(); }
  // A parser fresh from creation, tables and all.
  void Renew() {
    // A new parser per case, so no parameter sets or buffered bytes carry over; the fixed Clock
    // lets tests check the timestamp on every frame.
    owned_ = std::make_unique<TH265Parser>();
    owned_->OnFrame = TH265Parser::TFrameEvent::Of<&LibMediaH265Parser::Frame>(this);
    owned_->Clock = [] { return 45000.5; };
    frames.clear();
  }
  void Frame(TH265Parser* sender, const TVideoFrame* frame) {
    // Each frame must come from the parser under test, not from a stale or swapped one.
    EXPECT_EQ(sender, owned_.get());
    frames.push_back({frame->FrameType, TByteVector(frame->Data, frame->Data + frame->Len), frame->Timestamp});
  }
  // Each test's input runs through here, so a rejected call fails the test where it happens.
  void Feed(const TByteVector& bytes, TDateTime timestamp = 1000) {
    EXPECT_TRUE(parser().AddH265Data(bytes.data(), static_cast<std::int32_t>(bytes.size()), timestamp, true));
  }
  std::vector<std::uint16_t> Types() const {
    std::vector<std::uint16_t> t;
    for (const auto& f : frames) t.push_back(f.Type);
    return t;
  }
  // Parameter sets in the order a key frame needs them: VPS, SPS, PPS.
  static TByteVector Sets() {
    TByteVector s = testing::MakeVps();
    Append(s, testing::MakeSps());
    Append(s, testing::MakePps());
    return s;
  }
  std::unique_ptr<TH265Parser> owned_;
  TH265Parser& parser() { return *owned_; }
  std::vector<TEmitted> frames;
};

using testing::MakeSlice;

// An access unit delimiter: passed over, it only ends the unit before it.
TByteVector Aud() { return testing::Nal265(35, {0x50}); }

// Concatenates NAL units, start codes included, into one stream.
TByteVector Join(std::initializer_list<TByteVector> parts) {
  TByteVector out;
  for (const auto& p : parts) Append(out, p);
  return out;
}

TEST_F(LibMediaH265Parser, EdgeCasesTable) {
  using TCodes = std::vector<std::uint16_t>;
  // p2 and b2 are second slices at address 7 of a picture; next is a first slice that closes the
  // frame before it.
  const TByteVector idr = MakeSlice({.NalType = 19, .SliceType = 2});
  const TByteVector p1 = MakeSlice({.SliceType = 1});
  const TByteVector p2 = MakeSlice({.First = false, .Address = 7, .SliceType = 1});
  const TByteVector b2 = MakeSlice({.First = false, .Address = 7, .SliceType = 0});
  const TByteVector next = MakeSlice({.SliceType = 1});
  struct TCase {
    std::string Name;
    TByteVector Stream;
    TCodes Expected;
  };
  // A frame's type follows its slices, so a P first slice followed by a B slice makes a B frame;
  // slices seen before any parameter sets yield nothing.
  const std::vector<TCase> cases = {
      {"I frame on the next first slice", Join({Sets(), idr, next}), TCodes{vftH265I}},
      {"two-slice P", Join({Sets(), idr, p1, p2, next}), TCodes{vftH265I, vftH265P}},
      {"last slice B", Join({Sets(), idr, p1, b2, next}), TCodes{vftH265I, vftH265B}},
      {"slices before the sets dropped", Join({idr, p1, Sets(), idr, next}), TCodes{vftH265I}},
      {"layer 1 is no boundary", Join({Sets(), idr, testing::Nal265(1, {0x80, 1, 2, 3, 4}, 1), next}),
       TCodes{vftH265I}},
  };
  for (const auto& c : cases) {
    Renew();
    Feed(Join({c.Stream, Aud()}));
    // A unit that stops the walk leaves the rest to the next calls.
    for (int i = 0; i < 3; ++i) Feed(Aud());
    EXPECT_EQ(Types(), c.Expected) << c.Name;
  }
}

// An SEI between the sets and the IDR must travel inside the key frame too.
TEST_F(LibMediaH265Parser, KeyFrameStartsWithItsParameterSets) {
  const TByteVector idr = MakeSlice({.NalType = 19, .SliceType = 2});
  const TByteVector sei = testing::Nal265(39, {5, 1, 0x33, 0x80});
  Feed(Join({Sets(), sei, idr}), 0);
  EXPECT_TRUE(frames.empty());
  // Nothing has closed the IDR yet, so it stays buffered.
  EXPECT_GT(parser().BufferedBytes(), 0);  // the last unit waits for a start code
  Feed(Join({MakeSlice({.SliceType = 1}), Aud()}), 2000);
  ASSERT_EQ(frames.size(), 1u);
  // Each unit runs to the next start code: the zero byte of a four-byte one is its last.
  TByteVector expected = Join({Sets(), sei, idr, {0}});
  // The stream opens with a four-byte start code whose first zero is not part of the first unit.
  expected.erase(expected.begin());
  EXPECT_EQ(frames[0].Bytes, expected);
  // The timestamp comes from Clock, not from the 0 or 2000 passed to Feed.
  EXPECT_EQ(frames[0].Timestamp, 45000.5);
  EXPECT_EQ(parser().GetWidth(), 160u);
  // The default SPS gives 160 x 96, five by three CTBs of 32.
  EXPECT_EQ(parser().GetHeight(), 96u);
}

TEST_F(LibMediaH265Parser, UnknownPpsStopsTheWalkUntilTheNextCall) {
  const TByteVector idr = MakeSlice({.NalType = 19, .SliceType = 2});
  Feed(Join({Sets(), idr, MakeSlice({.PpsId = 5}), MakeSlice({.SliceType = 0})}));
  EXPECT_TRUE(frames.empty());  // the walk stopped at the slice naming PPS 5
  Feed(Join({MakeSlice({.SliceType = 1}), Aud()}));
  EXPECT_EQ(Types(), (std::vector<std::uint16_t>{vftH265I, vftH265B}));
}

TEST_F(LibMediaH265Parser, WholeFrameParsesItsLastUnit) {
  Feed(Join({Sets(), Aud()}));
  const TByteVector idr = MakeSlice({.NalType = 19, .SliceType = 2});
  // AddH265Frame takes one complete unit and parses it at once, so nothing is left waiting in the
  // buffer and the frame stays open.
  EXPECT_TRUE(parser().AddH265Frame(idr.data(), static_cast<std::int32_t>(idr.size()), 0));
  EXPECT_EQ(parser().BufferedBytes(), 0);
  EXPECT_TRUE(parser().FrameBuilder().FrameInProgress());
  const TByteVector p = MakeSlice({.SliceType = 1});
  // The next frame's first slice closes the I; the P itself stays open.
  EXPECT_TRUE(parser().AddH265Frame(p.data(), static_cast<std::int32_t>(p.size()), 0));
  EXPECT_EQ(Types(), (std::vector<std::uint16_t>{vftH265I}));
}

TEST_F(LibMediaH265Parser, BigPictureOutputSize) {
  TSps265Fields f;
  // A conformance bottom offset of 4 removes 8 lines: 1088 becomes 1080.
  f.Width = 1920, f.Height = 1088, f.ConfWindow = true, f.ConfBottom = 4;
  Feed(Join({testing::MakeVps(), testing::MakeSps(f), testing::MakePps(), MakeSlice({.NalType = 19, .SliceType = 2}),
             Aud()}));
  EXPECT_EQ(parser().GetWidth(), 1920u);
  EXPECT_EQ(parser().GetHeight(), 1080u);
}

TEST_F(LibMediaH265Parser, TruncatedSliceRaisesNothingAndLaterFramesCome) {
  TByteVector cut = MakeSlice({.First = false, .Address = 7, .SliceType = 1});
  // Cut off inside the slice address, with the last kept byte zeroed.
  cut.resize(7);  // header bits end inside the address
  cut.back() = 0x00;
  Feed(Join({Sets(), MakeSlice({.NalType = 19, .SliceType = 2})}));
  Feed(cut);
  // The cut slice costs no later frame: the next three slices give I, P and B in order.
  Feed(Join({MakeSlice({.SliceType = 1}), MakeSlice({.SliceType = 0}), MakeSlice({.SliceType = 1}), Aud()}));
  Feed(Aud());
  EXPECT_EQ(Types(), (std::vector<std::uint16_t>{vftH265I, vftH265P, vftH265B}));
  // Garbage parameter sets, cut short, raise nothing either.
  for (int type : {32, 33, 34}) {
    const TByteVector bad = Join({testing::Nal265(type, {0x0C, 0x01}), MakeSlice({})});
    EXPECT_NO_THROW(parser().AddH265Data(bad.data(), static_cast<std::int32_t>(bad.size()), 0, true));
  }
}

TEST_F(LibMediaH265Parser, PerCtbTablesLiveInOneSlotOnly) {
  // The largest picture an SPS may declare, 256 PPS over it and a slice naming each.
  TSps265Fields f;
  // 16256 / 64 = 254 and 16128 / 64 = 252, so each per-CTB table holds 64008 entries.
  f.Width = 16256, f.Height = 16128, f.Log2DiffMaxMinCb = 3;  // 254 x 252 CTBs of 64
  TByteVector s = Join({testing::MakeVps(), testing::MakeSps(f)});
  for (int id = 0; id < 256; ++id) Append(s, testing::MakePps({.Id = id}));
  Feed(Join({s, Aud()}));
  ASSERT_TRUE(parser().SPSList()[0].Parsed);
  for (int id = 0; id < 256; ++id)
    Feed(Join({MakeSlice({.NalType = 19, .PpsId = static_cast<std::uint64_t>(id), .SliceType = 2}), Aud()}));
  int holding = 0;
  // Only the PPS in current use keeps its per-CTB tables, so memory stays at one picture's worth
  // however many PPS are listed.
  for (const TH265PPS& p : parser().PPSList()) holding += p.CtbAddrRsToTs.empty() ? 0 : 1;
  EXPECT_EQ(holding, 1);
  ASSERT_NE(parser().CurrentPPS(), nullptr);
  EXPECT_EQ(parser().CurrentPPS()->PPSId, 255u);
  EXPECT_EQ(parser().CurrentPPS()->CtbAddrRsToTs.size(), parser().SPSList()[0].CtbSize);
  // The 256th frame is never closed by a later slice, so 255 come out.
  EXPECT_EQ(frames.size(), 255u);
}

TEST_F(LibMediaH265Parser, OnFrameMayResetOrFeedTheParser) {
  const TByteVector idr = MakeSlice({.NalType = 19, .SliceType = 2});
  const TByteVector stream = Join({Sets(), idr, MakeSlice({.SliceType = 1}), MakeSlice({.SliceType = 0}),
                                   MakeSlice({.SliceType = 1}), Aud()});
  struct TCase {
    std::string Name;
    std::function<void(TH265Parser&)> OnFirstFrame;
    std::vector<std::uint16_t> Expected;
  };
  const TByteVector filler(256 * 1024, 0x55);  // moves the buffer's bytes
  // The stream goes in twice; the handler acts on the first frame only.
  const std::vector<TCase> cases = {
      // The unit that emitted the frame and those after it go with the reset:
      // the second pass starts afresh.
      {"reset", [](TH265Parser& p) { p.Reset(); }, {vftH265I, vftH265I, vftH265P, vftH265B}},
      // The last P of the first pass ends with the second pass's parameter sets.
      {"fed", [&](TH265Parser& p) { p.AddH265Data(filler.data(), static_cast<std::int32_t>(filler.size()), 0, true); },
       {vftH265I, vftH265P, vftH265B, vftH265P, vftH265I, vftH265P, vftH265B}},
  };
  for (const auto& c : cases) {
    Renew();
    TH265Parser& p = parser();
    // Runs the case's call from inside the parser's own OnFrame, once, on the first frame.
    struct TReentrant {
      TH265Parser* Parser;
      std::function<void(TH265Parser&)> Call;
      std::vector<std::uint16_t> Types;
      void Frame(TH265Parser*, const TVideoFrame* frame) {
        Types.push_back(frame->FrameType);
        if (Types.size() == 1) Call(*Parser);
      }
    } reentrant{&p, c.OnFirstFrame, {}};
    // Overrides the fixture's handler, so the fixture's frames list stays empty in this test.
    p.OnFrame = TH265Parser::TFrameEvent::Of<&TReentrant::Frame>(&reentrant);
    Feed(stream);
    Feed(stream);
    EXPECT_EQ(reentrant.Types, c.Expected) << c.Name;
  }
}

// A full MaxBufferSize fill is accepted; one byte more is refused, and the whole buffer is dropped
// rather than kept.
TEST_F(LibMediaH265Parser, OverflowDropsTheBuffer) {
  const TByteVector big(TH265Parser::MaxBufferSize, 0x55);
  EXPECT_TRUE(parser().AddH265Data(big.data(), static_cast<std::int32_t>(big.size()), 1, false));
  EXPECT_FALSE(parser().AddH265Data(big.data(), 1, 1, false));
  EXPECT_EQ(parser().BufferedBytes(), 0);
}

}  // namespace
}  // namespace sentrova::media
