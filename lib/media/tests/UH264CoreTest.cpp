#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/media/codecs/UH264.h"
#include "lib/media/tests/H264TestStream.h"

using namespace sentrova::media;
using namespace sentrova::media::testing;

namespace {

std::int16_t ParseSps(TH264ParsingCore& core, const TByteVector& bytes, TH264ParsingCoreSps** sps = nullptr) {
  return core.ParseSps(bytes.data(), static_cast<std::int32_t>(bytes.size()), sps, 0);
}

std::int16_t ParsePps(TH264ParsingCore& core, const TByteVector& bytes) {
  return core.ParsePps(bytes.data(), static_cast<std::int32_t>(bytes.size()), nullptr, 0);
}

TEST(LibMediaH264Sps, KnownBytes) {
  TH264ParsingCore core;
  const TByteVector pps = Bytes({0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x38, 0x80});
  EXPECT_EQ(ParsePps(core, pps), H264StatusInvalidData);  // no SPS 0 yet

  TH264ParsingCoreSps* sps = nullptr;
  const TByteVector plain = Bytes({0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x28, 0xF4, 0x03, 0xC0, 0x11, 0x3F, 0x2A});
  ASSERT_EQ(ParseSps(core, plain, &sps), H264StatusOk);
  ASSERT_EQ(sps, &core.Sps(0));
  EXPECT_TRUE(sps->IsReady());
  EXPECT_EQ(sps->ProfileIdc, 66);
  EXPECT_EQ(sps->LevelIdc, 40);
  EXPECT_EQ(sps->GetWidth(), 1920);
  EXPECT_EQ(sps->GetHeight(), 1080);
  EXPECT_EQ(sps->TimeScale, 30);
  EXPECT_EQ(sps->NumUnitsInTick, 1);
  EXPECT_EQ(core.GetWidth(), 1920);
  EXPECT_EQ(core.GetHeight(), 1080);

  const TByteVector withVui = Bytes({0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x28, 0xF4, 0x03, 0xC0, 0x11, 0x3F,
                                     0x2E, 0x1A, 0x20, 0x00, 0x00, 0x7D, 0x20, 0x00, 0x1D, 0x4C, 0x10, 0x80});
  ASSERT_EQ(ParseSps(core, withVui, &sps), H264StatusOk);
  EXPECT_EQ(sps->SarWidth, 160);
  EXPECT_EQ(sps->SarHeight, 99);
  EXPECT_EQ(sps->NumUnitsInTick, 1001);
  EXPECT_EQ(sps->TimeScale, 60000);

  EXPECT_EQ(ParsePps(core, pps), H264StatusOk);
  EXPECT_TRUE(core.Pps(0).IsReady());
  EXPECT_EQ(core.Pps(0).SpsRef, &core.Sps(0));

  // The flags: past the start code, and past the header too.
  TH264ParsingCore flagged;
  EXPECT_EQ(flagged.ParseSps(plain.data() + 4, 10, nullptr, 1), H264StatusOk);
  EXPECT_EQ(flagged.ParseSps(plain.data() + 5, 9, nullptr, 3), H264StatusOk);
  // Cut short: the reader runs out.
  EXPECT_EQ(flagged.ParseSps(plain.data(), 10, nullptr, 0), H264StatusNeedData);
  EXPECT_EQ(flagged.ParseSps(nullptr, 0, nullptr, 0), H264StatusNeedData);
}

TEST(LibMediaH264Sps, FieldsLimitsAndSizes) {
  struct TCase {
    std::string Name;
    TSpsFields Fields;
    std::int16_t Status;
    int Width = 0, Height = 0, SarWidth = 0, SarHeight = 0, TimeScale = 0;
  };
  const auto with = [](auto change) {
    TSpsFields f;
    change(f);
    return f;
  };
  const std::vector<TCase> cases = {
      {"defaults", {}, 0, 160, 128, 1, 1, 30},
      {"aspect_ratio_idc 0", with([](auto& f) { f.Vui = f.AspectRatio = true; }), 0, 160, 128, 1, 1, 30},
      {"aspect_ratio_idc 13", with([](auto& f) { f.Vui = f.AspectRatio = true, f.AspectRatioIdc = 13; }), 0, 160, 128,
       160, 99, 30},
      {"aspect_ratio_idc 17", with([](auto& f) { f.Vui = f.AspectRatio = true, f.AspectRatioIdc = 17; }), -882},
      {"aspect_ratio_idc 255", with([](auto& f) {
         f.Vui = f.AspectRatio = true, f.AspectRatioIdc = 255, f.SarWidth = 7, f.SarHeight = 5;
       }),
       0, 160, 128, 7, 5, 30},
      {"timing", with([](auto& f) { f.Vui = f.Timing = true; }), 0, 160, 128, 1, 1, 50},
      {"num_units_in_tick 0", with([](auto& f) { f.Vui = f.Timing = true, f.NumUnitsInTick = 0; }), -882},
      {"time_scale 0", with([](auto& f) { f.Vui = f.Timing = true, f.TimeScale = 0; }), -882},
      {"id 31", with([](auto& f) { f.Id = 31; }), 0, 160, 128, 1, 1, 30},
      {"id 257 is not id 1", with([](auto& f) { f.Id = 257; }), -882},
      {"log2_max_frame_num_minus4 12", with([](auto& f) { f.Log2MaxFrameNumMinus4 = 12; }), 0, 160, 128, 1, 1, 30},
      {"log2_max_frame_num_minus4 13", with([](auto& f) { f.Log2MaxFrameNumMinus4 = 13; }), -882},
      {"log2_max_pic_order_cnt_lsb_minus4 13", with([](auto& f) { f.Log2MaxPocLsbMinus4 = 13; }), -882},
      {"pic_order_cnt_type 3", with([](auto& f) { f.PocType = 3; }), -882},
      {"4096 wide", with([](auto& f) { f.WidthInMbsMinus1 = 255; }), 0, 4096, 128, 1, 1, 30},
      {"wider than H.264 allows", with([](auto& f) { f.WidthInMbsMinus1 = 1u << 20; }), -882},
      {"crop eating the picture", with([](auto& f) { f.Crop = true, f.CropRight = 80; }), -882},
      {"1080p, crop bottom 4", with([](auto& f) {
         f.WidthInMbsMinus1 = 119, f.HeightInMapUnitsMinus1 = 67, f.Crop = true, f.CropBottom = 4;
       }),
       0, 1920, 1080, 1, 1, 30},
      {"interlaced 1080, crop bottom 2", with([](auto& f) {
         f.WidthInMbsMinus1 = 119, f.HeightInMapUnitsMinus1 = 33, f.FrameMbsOnly = false, f.Crop = true,
         f.CropBottom = 2;
       }),
       0, 1920, 1080, 1, 1, 30},
      {"interlaced, 34 map units, crop bottom 4", with([](auto& f) {
         f.WidthInMbsMinus1 = 119, f.HeightInMapUnitsMinus1 = 33, f.FrameMbsOnly = false, f.Crop = true,
         f.CropBottom = 4;
       }),
       0, 1920, 1072, 1, 1, 30},
      {"high profile, scaling lists", with([](auto& f) { f.ProfileIdc = 100, f.ScalingMatrix = true; }), 0, 160, 128,
       1, 1, 30},
      {"high profile, delta_scale 128", with([](auto& f) {
         f.ProfileIdc = 100, f.ScalingMatrix = true, f.ScalingDeltas = {128};
       }),
       -882},
      {"high profile, delta_scale -128", with([](auto& f) {
         f.ProfileIdc = 100, f.ScalingMatrix = true, f.ScalingDeltas = {-128, -8, -128};
       }),
       0, 160, 128, 1, 1, 30},
      {"chroma_format_idc 4", with([](auto& f) { f.ProfileIdc = 100, f.ChromaFormatIdc = 4; }), -882},
      {"4:4:4 with twelve scaling lists", with([](auto& f) {
         f.ProfileIdc = 244, f.ChromaFormatIdc = 3, f.ScalingMatrix = true, f.Crop = true, f.CropRight = 3;
       }),
       0, 157, 128, 1, 1, 30},
      {"4:2:2 crops rows one by one", with([](auto& f) {
         f.ProfileIdc = 122, f.ChromaFormatIdc = 2, f.Crop = true, f.CropBottom = 3;
       }),
       0, 160, 125, 1, 1, 30},
      {"monochrome", with([](auto& f) { f.ProfileIdc = 100, f.ChromaFormatIdc = 0, f.Crop = true, f.CropLeft = 1; }),
       0, 159, 128, 1, 1, 30},
      {"profile 44 carries chroma_format_idc", with([](auto& f) { f.ProfileIdc = 44, f.ChromaFormatIdc = 3; }), 0, 160,
       128, 1, 1, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TH264ParsingCore core;
    TH264ParsingCoreSps* sps = nullptr;
    ASSERT_EQ(ParseSps(core, Sps(c.Fields), &sps), c.Status);
    if (c.Status != 0) {
      // A failed parse leaves the tables as they were.
      for (int id = 0; id < TH264ParsingCore::SpsCount; ++id) EXPECT_FALSE(core.Sps(id).IsReady());
      continue;
    }
    EXPECT_EQ(sps->GetWidth(), c.Width);
    EXPECT_EQ(sps->GetHeight(), c.Height);
    EXPECT_EQ(sps->SarWidth, c.SarWidth);
    EXPECT_EQ(sps->SarHeight, c.SarHeight);
    EXPECT_EQ(sps->TimeScale, c.TimeScale);
  }
}

TEST(LibMediaH264Pps, IdsAndReferences) {
  TH264ParsingCore core;
  TSpsFields fields;
  fields.Id = 3;
  ASSERT_EQ(ParseSps(core, Sps(fields)), H264StatusOk);
  EXPECT_EQ(ParsePps(core, Pps(0, 2)), H264StatusInvalidData);  // SPS 2 never parsed
  EXPECT_EQ(ParsePps(core, Pps(256, 3)), H264StatusInvalidData);
  EXPECT_EQ(ParsePps(core, Pps(0, 32 + 3)), H264StatusInvalidData);
  TH264ParsingCorePps* pps = nullptr;
  const TByteVector last = Pps(255, 3, true);
  ASSERT_EQ(core.ParsePps(last.data(), static_cast<std::int32_t>(last.size()), &pps, 0), H264StatusOk);
  EXPECT_EQ(pps, &core.Pps(255));
  EXPECT_EQ(pps->SpsRef, &core.Sps(3));
  EXPECT_EQ(pps->BottomFieldPicOrderInFramePresentFlag, 1);
}

}  // namespace
