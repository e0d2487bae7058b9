/*
 * Tests for the H.264 parsing core: SPS and PPS parsing into the core's id-indexed tables, the
 * TH264MediaData buffer window and its status codes, NAL header helpers and start-code searches,
 * cutting access units through Construct and Sync, slice-header reading and the new-picture rule.
 * Streams are built from field structs by the Sps, Pps and Slice helpers, so each case changes
 * only what it tests and keeps the defaults for the rest. A PPS parses only after the SPS it names
 * is ready, so every test parses SPS first. The search and slice-header tests compare the core
 * with plain reference lambdas on seeded random bytes, so a failing round can be repeated.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/media/codecs/UH264.h"
#include "lib/media/codecs/UTBitstreamReader.h"
#include "lib/media/tests/H264TestStream.h"

using namespace sentrova::media;
using namespace sentrova::media::testing;

namespace {

// Passes flags 0, so the bytes begin at the start code. When sps is given, it receives a pointer
// to the table entry that was filled.
std::int16_t ParseSps(TH264ParsingCore& core, const TByteVector& bytes, TH264ParsingCoreSps** sps = nullptr) {
  return core.ParseSps(bytes.data(), static_cast<std::int32_t>(bytes.size()), sps, 0);
}

// Gives no out pointer; tests reach the stored PPS through core.Pps(id).
std::int16_t ParsePps(TH264ParsingCore& core, const TByteVector& bytes) {
  return core.ParsePps(bytes.data(), static_cast<std::int32_t>(bytes.size()), nullptr, 0);
}

TEST(LibMediaH264Sps, KnownBytes) {
  TH264ParsingCore core;
  // These PPS bytes are parsed once before any SPS and again after one, so the same bytes show
  // that a PPS depends on SPS 0 being ready.
  const TByteVector pps = Bytes({0x00, 0x00, 0x00, 0x01, 0x68, 0xCE, 0x38, 0x80});
  EXPECT_EQ(ParsePps(core, pps), H264StatusInvalidData);  // no SPS 0 yet

  TH264ParsingCoreSps* sps = nullptr;
  const TByteVector plain = Bytes({0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x28, 0xF4, 0x03, 0xC0, 0x11, 0x3F, 0x2A});
  ASSERT_EQ(ParseSps(core, plain, &sps), H264StatusOk);
  // The out pointer aims into the core's own table at slot 0.
  ASSERT_EQ(sps, &core.Sps(0));
  EXPECT_TRUE(sps->IsReady());
  EXPECT_EQ(sps->ProfileIdc, 66);
  EXPECT_EQ(sps->LevelIdc, 40);
  EXPECT_EQ(sps->GetWidth(), 1920);
  EXPECT_EQ(sps->GetHeight(), 1080);
  EXPECT_EQ(sps->TimeScale, 30);
  EXPECT_EQ(sps->NumUnitsInTick, 1);
  // The core reports the same size as the SPS it just parsed.
  EXPECT_EQ(core.GetWidth(), 1920);
  EXPECT_EQ(core.GetHeight(), 1080);

  const TByteVector withVui = Bytes({0x00, 0x00, 0x00, 0x01, 0x67, 0x42, 0x00, 0x28, 0xF4, 0x03, 0xC0, 0x11, 0x3F,
                                     0x2E, 0x1A, 0x20, 0x00, 0x00, 0x7D, 0x20, 0x00, 0x1D, 0x4C, 0x10, 0x80});
  // A second SPS with id 0 replaces the first in slot 0. Its VUI adds a sample aspect ratio and
  // timing, and the timing replaces the plain NumUnitsInTick and TimeScale values.
  ASSERT_EQ(ParseSps(core, withVui, &sps), H264StatusOk);
  EXPECT_EQ(sps->SarWidth, 160);
  EXPECT_EQ(sps->SarHeight, 99);
  EXPECT_EQ(sps->NumUnitsInTick, 1001);
  EXPECT_EQ(sps->TimeScale, 60000);

  // With SPS 0 now ready, the same PPS bytes parse, and the PPS links to the SPS entry by pointer.
  EXPECT_EQ(ParsePps(core, pps), H264StatusOk);
  EXPECT_TRUE(core.Pps(0).IsReady());
  EXPECT_EQ(core.Pps(0).SpsRef, &core.Sps(0));

  // The flags: past the start code, and past the header too.
  TH264ParsingCore flagged;
  // plain is 14 bytes long. Flag 1 gets the 10 bytes that start at the NAL header, and flag 3 gets
  // the 9 bytes after the header byte.
  EXPECT_EQ(flagged.ParseSps(plain.data() + 4, 10, nullptr, 1), H264StatusOk);
  EXPECT_EQ(flagged.ParseSps(plain.data() + 5, 9, nullptr, 3), H264StatusOk);
  // Cut short: the reader runs out.
  EXPECT_EQ(flagged.ParseSps(plain.data(), 10, nullptr, 0), H264StatusNeedData);
  // An empty input with a null pointer also reports need-data rather than invalid data.
  EXPECT_EQ(flagged.ParseSps(nullptr, 0, nullptr, 0), H264StatusNeedData);
}

// Each case builds an SPS from the defaults with one change. It expects either status 0 with the
// resulting size, SAR and time scale, or a non-zero status with every table slot still empty.
TEST(LibMediaH264Sps, FieldsLimitsAndSizes) {
  struct TCase {
    std::string Name;
    TSpsFields Fields;
    std::int16_t Status;
    int Width = 0, Height = 0, SarWidth = 0, SarHeight = 0, TimeScale = 0;
  };
  // Returns default TSpsFields after applying change, so a case names only the fields it alters.
  const auto with = [](auto change) {
    TSpsFields f;
    change(f);
    return f;
  };
  // The defaults give 160 by 128, SAR 1:1 and time scale 30; timing turned on gives 50. The id 257
  // must fail rather than land in slot 1, and so must widths past the H.264 limit and crops larger
  // than the picture.
  const std::vector<TCase> cases = {
      {"defaults", {}, 0, 160, 128, 1, 1, 30},
      {"aspect_ratio_idc 0", with([](auto& f) { f.Vui = f.AspectRatio = true; }), 0, 160, 128, 1, 1, 30},
      {"aspect_ratio_idc 13", with([](auto& f) { f.Vui = f.AspectRatio = true, f.AspectRatioIdc = 13; }), 0, 160, 128,
       160, 99, 30},
      {"aspect_ratio_idc 17", with([](auto& f) { f.Vui = f.AspectRatio = true, f.AspectRatioIdc = 17; }), -882},
      {"aspect_ratio_idc 255", with([](auto& f) {
         // aspect_ratio_idc 255 takes SarWidth and SarHeight from the stream itself instead of
         // from the table of fixed ratios.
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
         // 120 macroblocks by 68 map units gives 1920 by 1088. In a 4:2:0 frame each crop unit is
         // 2 rows, so 4 units remove 8 rows and leave 1080.
         f.WidthInMbsMinus1 = 119, f.HeightInMapUnitsMinus1 = 67, f.Crop = true, f.CropBottom = 4;
       }),
       0, 1920, 1080, 1, 1, 30},
      {"interlaced 1080, crop bottom 2", with([](auto& f) {
         // With frame_mbs_only off, 34 map units are 68 macroblock rows, or 1088 lines. The
         // vertical crop unit doubles to 4 rows, so 2 units remove 8 rows and leave 1080.
         f.WidthInMbsMinus1 = 119, f.HeightInMapUnitsMinus1 = 33, f.FrameMbsOnly = false, f.Crop = true,
         f.CropBottom = 2;
       }),
       0, 1920, 1080, 1, 1, 30},
      {"interlaced, 34 map units, crop bottom 4", with([](auto& f) {
         // Same picture, but 4 crop units of 4 rows each remove 16 rows: 1088 - 16 = 1072.
         f.WidthInMbsMinus1 = 119, f.HeightInMapUnitsMinus1 = 33, f.FrameMbsOnly = false, f.Crop = true,
         f.CropBottom = 4;
       }),
       0, 1920, 1072, 1, 1, 30},
      {"high profile, scaling lists", with([](auto& f) { f.ProfileIdc = 100, f.ScalingMatrix = true; }), 0, 160, 128,
       1, 1, 30},
      {"high profile, delta_scale 128", with([](auto& f) {
         // A delta_scale of 128 is outside the -128..127 range, so the parse fails.
         f.ProfileIdc = 100, f.ScalingMatrix = true, f.ScalingDeltas = {128};
       }),
       -882},
      {"high profile, delta_scale -128", with([](auto& f) {
         // -128 is the lower bound and is accepted, even when it appears twice.
         f.ProfileIdc = 100, f.ScalingMatrix = true, f.ScalingDeltas = {-128, -8, -128};
       }),
       0, 160, 128, 1, 1, 30},
      {"chroma_format_idc 4", with([](auto& f) { f.ProfileIdc = 100, f.ChromaFormatIdc = 4; }), -882},
      {"4:4:4 with twelve scaling lists", with([](auto& f) {
         // 4:4:4 reads twelve scaling-list flags instead of eight and has a horizontal crop unit
         // of 1 pixel: 160 - 3 = 157.
         f.ProfileIdc = 244, f.ChromaFormatIdc = 3, f.ScalingMatrix = true, f.Crop = true, f.CropRight = 3;
       }),
       0, 157, 128, 1, 1, 30},
      {"4:2:2 crops rows one by one", with([](auto& f) {
         // 4:2:2 has no vertical chroma subsampling, so each crop unit removes one row: 128 - 3 =
         // 125.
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
    // A fresh core per case, so a failed parse can be checked against an all-empty table.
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

// Only SPS id 3 is parsed. PPS parses fail when they name an empty SPS slot, an SPS id past the
// table, or a PPS id past 255.
TEST(LibMediaH264Pps, IdsAndReferences) {
  TH264ParsingCore core;
  TSpsFields fields;
  fields.Id = 3;
  ASSERT_EQ(ParseSps(core, Sps(fields)), H264StatusOk);
  EXPECT_EQ(ParsePps(core, Pps(0, 2)), H264StatusInvalidData);  // SPS 2 never parsed
  // PPS id 256 is one past the last slot.
  EXPECT_EQ(ParsePps(core, Pps(256, 3)), H264StatusInvalidData);
  // SPS id 35 is past the 32 slots. It must fail even though its low five bits name the ready slot
  // 3.
  EXPECT_EQ(ParsePps(core, Pps(0, 32 + 3)), H264StatusInvalidData);
  TH264ParsingCorePps* pps = nullptr;
  // The third argument sets the bottom-field POC flag that is read back below.
  const TByteVector last = Pps(255, 3, true);
  ASSERT_EQ(core.ParsePps(last.data(), static_cast<std::int32_t>(last.size()), &pps, 0), H264StatusOk);
  EXPECT_EQ(pps, &core.Pps(255));
  EXPECT_EQ(pps->SpsRef, &core.Sps(3));
  EXPECT_EQ(pps->BottomFieldPicOrderInFramePresentFlag, 1);
}

// Walks TH264MediaData through its status codes: an empty object, a window over borrowed bytes, a
// copy made by Assign, and an object that owns its buffer.
TEST(LibMediaH264MediaData, StatusTable) {
  const TByteVector bytes(16, 0x11);
  TH264MediaData empty;
  // With no buffer, any nonzero data size is refused, while a zero move succeeds.
  EXPECT_EQ(empty.SetDataSize(1), H264StatusNoBuffer);
  EXPECT_EQ(empty.MoveDataPointer(0), H264StatusOk);
  EXPECT_EQ(empty.MoveDataPointer(1), H264StatusOutOfRange);

  TH264MediaData window;
  // A negative buffer size is refused and leaves the buffer size at 0.
  EXPECT_EQ(window.SetBufferPointer(bytes.data(), -1), H264StatusOutOfRange);
  EXPECT_EQ(window.GetBufferSize(), 0);
  ASSERT_EQ(window.SetBufferPointer(bytes.data(), 16), H264StatusOk);
  EXPECT_EQ(window.GetDataSize(), 0);
  // The data size is bounded by what remains of the buffer after the data pointer.
  EXPECT_EQ(window.SetDataSize(17), H264StatusOutOfRange);
  EXPECT_EQ(window.SetDataSize(-1), H264StatusOutOfRange);
  ASSERT_EQ(window.SetDataSize(16), H264StatusOk);
  EXPECT_EQ(window.MoveDataPointer(-1), H264StatusOutOfRange);  // at the buffer start
  EXPECT_EQ(window.GetDataPointer(), bytes.data());
  EXPECT_EQ(window.MoveDataPointer(17), H264StatusOutOfRange);
  // The move keeps the end of the data fixed, so the size drops from 16 to 6.
  EXPECT_EQ(window.MoveDataPointer(10), H264StatusOk);
  EXPECT_EQ(window.GetDataPointer(), bytes.data() + 10);
  EXPECT_EQ(window.GetDataSize(), 6);
  EXPECT_EQ(window.SetDataSize(7), H264StatusOutOfRange);  // beyond the buffer from here
  // Moving back grows the size by the same amount, back to 16.
  EXPECT_EQ(window.MoveDataPointer(-10), H264StatusOk);
  EXPECT_EQ(window.GetDataSize(), 16);
  // Frame types above 4 are refused.
  EXPECT_EQ(window.SetFrameType(5), H264StatusInvalidData);
  EXPECT_EQ(window.SetFrameType(4), H264StatusOk);
  EXPECT_EQ(window.GetFrameType(), 4);

  TH264MediaData copy;
  // The copy points at the same bytes and has the same frame type as window.
  copy.Assign(window);
  EXPECT_EQ(copy.GetDataPointer(), window.GetDataPointer());
  EXPECT_EQ(copy.GetFrameType(), 4);
  copy.Close();  // the copy owns nothing
  EXPECT_EQ(window.GetBufferPointer(), bytes.data());
  // Reset clears both the data size and the invalid flag.
  window.SetInvalid(true);
  window.Reset();
  EXPECT_EQ(window.GetDataSize(), 0);
  EXPECT_FALSE(window.GetInvalid());

  // The size constructor allocates 32 bytes with no data yet; the last byte reads 0.
  TH264MediaData owned(32);
  EXPECT_EQ(owned.GetBufferSize(), 32);
  EXPECT_EQ(owned.GetDataSize(), 0);
  EXPECT_EQ(owned.GetBufferPointer()[31], 0);
  // Alloc(0) succeeds and leaves no buffer at all.
  EXPECT_EQ(owned.Alloc(0), H264StatusOk);
  EXPECT_EQ(owned.GetBufferPointer(), nullptr);
}

TEST(LibMediaH264Nal, StartCodes) {
  // The unit type is the low five bits of the header. Type 20 is answered as 255, the value the
  // searches treat as no boundary.
  EXPECT_EQ(GetNalUnitType(0x65), 5);
  EXPECT_EQ(GetNalUnitType(0x74), 255);  // type 20
  // nal_ref_idc is the two bits above the type: 0x65 gives 3.
  EXPECT_EQ(GetNalRefIdc(0x65), 3);
  // The forbidden zero bit is set in 0xE5.
  EXPECT_FALSE(IsNalHeaderValid(0xE5));
  // 00 00 01 of type 20 is no unit boundary; positions up to length - 5 are tried.
  const TByteVector bytes =
      Bytes({0xAA, 0x00, 0x00, 0x01, 0x74, 0x00, 0x00, 0x00, 0x01, 0x41, 0x9A, 0x00, 0x00, 0x01, 0x41});
  // The code at 1 is type 20 and is skipped. The code at 5..8 is found at 6, where 00 00 01
  // begins, not at its leading zero.
  EXPECT_EQ(FindStartCode(bytes.data(), 15, 0), 6);
  EXPECT_EQ(FindStartCode(bytes.data(), 15, 7), -1);  // the last code has no byte after its header
  // Start 11 is already past the last position tried, which is 15 - 5 = 10.
  EXPECT_EQ(FindStartCode(bytes.data(), 15, 11), -1);
  // A negative start is refused, not clamped to 0.
  EXPECT_EQ(FindStartCode(bytes.data(), 15, -1), -1);

  TH264MediaData window;
  window.SetBufferPointer(bytes.data(), 15);
  window.SetDataSize(15);
  // Unlike FindStartCode, this search stops at the type 20 code at offset 1 and answers its type.
  EXPECT_EQ(FindNextStartCode(window), 20);  // any type here
  EXPECT_EQ(window.GetDataOffset(), 1);
  window.MoveDataPointer(4);
  EXPECT_EQ(FindNextStartCode(window), 1);
  EXPECT_EQ(window.GetDataOffset(), 5);  // the zero before 00 00 01 belongs to it
  // Search from offset 10: the code whose 00 00 01 begins at 11 has the non-zero 0x9A before it,
  // so the unit starts at 11.
  window.MoveDataPointer(5);
  EXPECT_EQ(FindNextStartCode(window), 1);
  EXPECT_EQ(window.GetDataOffset(), 11);
  // From offset 12 only three bytes remain, too few for a code and a header byte, so the search
  // answers 255.
  window.MoveDataPointer(1);
  EXPECT_EQ(FindNextStartCode(window), 255);
  EXPECT_EQ(window.GetDataOffset(), 12);  // the last three bytes are kept
}

// The searches against the plain byte-by-byte rule, on bytes dense in zeros and
// ones (so that start codes, near misses and codes of every type fall at every
// place, across the blocks the fast search takes at once), from every start.
TEST(LibMediaH264Nal, StartCodeSearchesMatchTheBytewiseRule) {
  // A hit needs 00 00 01 followed by a header whose type is not 20. The position may be at most
  // length - 5, so at least one byte follows the header.
  const auto referenceFind = [](const TByteVector& b, std::int32_t length, std::int32_t start) -> std::int32_t {
    if (start < 0) return -1;
    for (std::int32_t i = start; i <= length - 5; ++i)
      if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && GetNalUnitType(b[i + 3]) != 255) return i;
    return -1;
  };
  // FindNextStartCode: the offset it moves to and the type it answers.
  const auto referenceNext = [](const TByteVector& b, std::int32_t size) -> std::pair<std::int32_t, int> {
    // Looks for the 01 of 00 00 01 with a header byte after it, and moves the start back over one
    // zero just before the code.
    for (std::int32_t i = 2; i + 1 < size; ++i)
      if (b[i] == 1 && b[i - 1] == 0 && b[i - 2] == 0) {
        std::int32_t start = i - 2;
        if (start > 0 && b[start - 1] == 0) --start;
        return {start, b[i + 1] & 0x1F};
      }
    // With no code, the offset moves to three bytes before the end (0 if the data is shorter) and
    // the answer is 255.
    return {std::max(0, size - 3), 255};
  };
  // The fixed seed makes any failing round repeat.
  std::mt19937 random(59);
  for (int round = 0; round < 300; ++round) {
    const std::int32_t length = static_cast<std::int32_t>(random() % 300);
    // The extra byte beyond length is never searched; it also keeps bytes.data() valid when length
    // is 0.
    TByteVector bytes(static_cast<std::size_t>(length) + 1);
    // Mostly large bytes, with runs of zeros and ones; sometimes a type 20 header.
    const unsigned density = 4 + random() % 60;
    for (auto& b : bytes) {
      const unsigned r = random() % density;
      b = r == 0 ? 0 : r == 1 ? 1 : r == 2 ? 0x74 : static_cast<std::uint8_t>(0x02 + random() % 0xFE);
    }
    // Every start from -1 to length is tried, so the negative start and starts past the last
    // position are compared too.
    for (std::int32_t start = -1; start <= length; ++start)
      ASSERT_EQ(FindStartCode(bytes.data(), length, start), referenceFind(bytes, length, start))
          << "length " << length << ", start " << start;
    TH264MediaData window;
    window.SetBufferPointer(bytes.data(), length);
    window.SetDataSize(length);
    // The reference scans from the window's start, as the window does after SetDataSize.
    const auto [offset, type] = referenceNext(bytes, length);
    ASSERT_EQ(FindNextStartCode(window), type) << "length " << length;
    ASSERT_EQ(window.GetDataOffset(), offset) << "length " << length;
  }
}

// Runs the core over a whole buffer as the frame parser does, recording each
// access unit (offset, length, picture type).
struct TUnit {
  // Offset and Length are bytes within the buffer given to Cut; Picture is the frame type the
  // window reported for the unit.
  std::int32_t Offset, Length;
  std::uint8_t Picture;
  friend bool operator==(const TUnit&, const TUnit&) = default;
};

// Feeds one buffer through Construct. pcOk closes a unit at the window's new offset, pcErrNeedSync
// calls Sync to find a start, and pcOkPic continues the loop. Any other result, or Sync needing
// data, stops the loop. Without flush, the unit still open at the end is not returned.
std::vector<TUnit> Cut(TH264ParsingCore& core, const TByteVector& bytes, bool flush = false) {
  TH264MediaData window;
  window.SetBufferPointer(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  window.SetDataSize(static_cast<std::int32_t>(bytes.size()));
  std::vector<TUnit> units;
  std::int32_t start = 0;
  for (;;) {
    const auto result = core.Construct(window, flush);
    if (result == pcOk) {
      // Each unit runs from the previous cut to the current offset, so the units tile the buffer
      // without gaps.
      units.push_back({start, window.GetDataOffset() - start, window.GetFrameType()});
      start = window.GetDataOffset();
    } else if (result == pcErrNeedSync) {
      if (core.Sync(window, flush) == pcErrNeedData) break;
    } else if (result != pcOkPic) {
      break;
    }
  }
  return units;
}

// slice_type, frame_num and pic_order_cnt_lsb for a test slice; idr marks an IDR unit.
TSliceFields SliceOf(std::uint64_t type, std::uint64_t frameNum, std::uint64_t pocLsb, bool idr = false) {
  TSliceFields f;
  f.SliceType = type;
  f.FrameNum = frameNum;
  f.PocLsb = pocLsb;
  f.Idr = idr;
  return f;
}

// Five pictures are appended and the last is held, so four units come out. The SPS and PPS belong
// to the first unit, so unit 0 starts at 0 rather than at idrOffset.
TEST(LibMediaH264Core, AccessUnits) {
  const TByteVector aud = Bytes({0x00, 0x00, 0x00, 0x01, 0x09, 0xF0});
  TByteVector stream;
  Append(stream, Sps());
  Append(stream, Pps());
  const auto idrOffset = stream.size();
  Append(stream, Slice(SliceOf(7, 0, 0, true)));
  const auto p1 = stream.size();
  Append(stream, Slice(SliceOf(5, 1, 2)));
  const auto b2 = stream.size();
  TSliceFields bottom = SliceOf(6, 2, 4);
  Append(stream, Slice(bottom));  // B: 1 slice
  const auto mixed = stream.size();
  Append(stream, Slice(SliceOf(7, 3, 6)));  // I slice, then a P slice of the same picture
  TSliceFields second = SliceOf(5, 3, 6);
  // A nonzero first_mb_in_slice with the same frame_num and POC keeps this slice in the same
  // picture, and that picture reports P.
  second.FirstMb = 20;
  Append(stream, Slice(second));
  const auto end = stream.size();
  // The AUD starts the unit after the mixed picture, so that picture's unit ends at end.
  Append(stream, aud);
  Append(stream, Slice(SliceOf(5, 4, 8)));  // held: nothing follows it

  TH264ParsingCore core;
  const auto units = Cut(core, stream);
  ASSERT_EQ(units.size(), 4u);
  const auto len = [](std::size_t a, std::size_t b) { return static_cast<std::int32_t>(b - a); };
  EXPECT_EQ(units[0], (TUnit{0, len(0, p1), H264PictureI}));
  EXPECT_EQ(units[1], (TUnit{len(0, p1), len(p1, b2), H264PictureP}));
  EXPECT_EQ(units[2], (TUnit{len(0, b2), len(b2, mixed), H264PictureB}));
  EXPECT_EQ(units[3], (TUnit{len(0, mixed), len(mixed, end), H264PictureP}));
  // idrOffset is nonzero because the parameter sets come first.
  EXPECT_GT(idrOffset, 0u);
  EXPECT_EQ(core.GetWidth(), 160);
}

TEST(LibMediaH264Core, PicturesSlicesAndShortData) {
  // Equal frame_num, another PPS: two pictures.
  TByteVector stream;
  Append(stream, Sps());
  Append(stream, Pps(0));
  Append(stream, Pps(1));
  Append(stream, Slice(SliceOf(7, 0, 0, true)));
  const auto second = stream.size();
  TSliceFields other = SliceOf(7, 0, 0, true);
  other.PpsId = 1;
  Append(stream, Slice(other));
  // The trailing AUD closes the second picture, so it is not held back.
  Append(stream, Bytes({0x00, 0x00, 0x01, 0x09, 0xF0}));
  TH264ParsingCore core;
  auto units = Cut(core, stream);
  ASSERT_EQ(units.size(), 2u);
  // The second unit begins exactly at the second slice.
  EXPECT_EQ(units[1].Offset, static_cast<std::int32_t>(second));

  // A slice naming a PPS never parsed is skipped; its bytes go with the next unit.
  TByteVector unknownPps;
  TSliceFields unknown = SliceOf(7, 0, 0, true);
  unknown.PpsId = 5;
  Append(unknownPps, Slice(unknown));
  Append(unknownPps, Slice(SliceOf(5, 1, 2)));
  Append(unknownPps, Bytes({0x00, 0x00, 0x01, 0x09, 0xF0}));
  // The same core is reused, so the SPS and PPS from the first stream are still known.
  units = Cut(core, unknownPps);
  ASSERT_EQ(units.size(), 1u);
  // The skipped slice's bytes join the P unit, which therefore starts at 0.
  EXPECT_EQ(units[0].Offset, 0);
  EXPECT_EQ(units[0].Picture, H264PictureP);

  // Fewer than 30 bytes after the last slice start code wait until flushed.
  TByteVector shortStream;
  Append(shortStream, Sps());
  Append(shortStream, Pps());
  TSliceFields tiny = SliceOf(7, 0, 0, true);
  // Four filler bytes keep the slice shorter than the waiting threshold.
  tiny.FillerBytes = 4;
  Append(shortStream, Slice(tiny));
  TH264ParsingCore fresh;
  TH264MediaData window;
  window.SetBufferPointer(shortStream.data(), static_cast<std::int32_t>(shortStream.size()));
  window.SetDataSize(static_cast<std::int32_t>(shortStream.size()));
  ASSERT_EQ(fresh.Sync(window, false), pcOk);  // the SPS begins the unit
  // Without flush, Construct keeps asking for more data on every call while only the short tail
  // remains.
  EXPECT_EQ(fresh.Construct(window, false), pcErrNeedData);
  EXPECT_EQ(fresh.Construct(window, false), pcErrNeedData);
  // With flush it stops waiting and reports the picture as pcOkPic; PictureType then gives its
  // type.
  EXPECT_EQ(fresh.Construct(window, true), pcOkPic);
  EXPECT_EQ(fresh.PictureType(), H264PictureI);
}

// Slice headers are read from their first bytes, unescaped once; they must read
// as the general H.26x reader reads them, whatever the bytes: escaped bytes in the
// header, codes too long for the first bytes, slices cut anywhere.
TEST(LibMediaH264Core, SliceHeadersReadAsTheGeneralReaderReadsThem) {
  // With frame_mbs_only off, the field flags appear in the header, and frame_num is 4 + 12 = 16
  // bits wide. The PPS has the bottom-field POC flag set, so frame slices carry
  // delta_pic_order_cnt_bottom.
  TH264ParsingCore core;
  TSpsFields spsFields;
  spsFields.FrameMbsOnly = false;
  spsFields.Log2MaxFrameNumMinus4 = 12;
  ASSERT_EQ(ParseSps(core, Sps(spsFields)), H264StatusOk);
  ASSERT_EQ(ParsePps(core, Pps(0, 0, true)), H264StatusOk);
  const TH264ParsingCoreSps& sps = core.Sps(0);
  // The fields as the general reader gives them; the status as ParseSh answers.
  const auto reference = [&](const std::uint8_t* data, std::int32_t len, TH264ParsingCoreSlice& slice) -> std::int16_t {
    try {
      TH26XBitstreamReader r(data, static_cast<std::uint32_t>(len));
      // Reads past the zero bytes of the start code; the loop ends after consuming the 01 byte,
      // and the header byte comes next.
      while (r.GetBits(8) == 0) {
      }
      const auto header = static_cast<std::uint8_t>(r.GetBits(8));
      slice.NalRefIdc = GetNalRefIdc(header);
      slice.IdrPicFlag = (header & 0x1F) == 5;
      // first_mb_in_slice is read and dropped.
      r.GetUE();
      const std::int64_t type = r.GetUE();
      if (type > 9) return H264StatusInvalidData;
      slice.SliceType = static_cast<std::int32_t>(type);
      if (r.GetUE() != 0) return H264StatusInvalidData;  // only PPS 0 is known
      slice.FrameNum = static_cast<std::int32_t>(r.GetBits(sps.Log2MaxFrameNum));
      slice.FieldPicFlag = static_cast<std::uint8_t>(r.GetBit());
      if (slice.FieldPicFlag) slice.BottomFieldFlag = static_cast<std::uint8_t>(r.GetBit());
      if (slice.IdrPicFlag) {
        const std::int64_t id = r.GetUE();
        // An idr_pic_id above 65535 is invalid.
        if (id > 65535) return H264StatusInvalidData;
        slice.IdrPicId = static_cast<std::int32_t>(id);
      }
      slice.PicOrderCntLsb = static_cast<std::int32_t>(r.GetBits(sps.Log2MaxPicOrderCntLsb));
      if (!slice.FieldPicFlag) {
        const std::int64_t delta = r.GetSE();
        // The delta must fit in 32 bits.
        if (delta < INT32_MIN || delta > INT32_MAX) return H264StatusInvalidData;
        slice.DeltaPicOrderCntBottom = static_cast<std::int32_t>(delta);
      }
      return H264StatusOk;
    } catch (const std::exception&) {
      return H264StatusNeedData;
    }
  };
  std::mt19937_64 random(123);
  int read = 0, fallen = 0;
  for (int round = 0; round < 400; ++round) {
    TSliceFields f;
    f.Idr = random() % 2;
    // One value in four is up to 40 bits wide, so codes longer than 31 bits occur.
    f.FirstMb = random() % 4 == 0 ? random() % (std::uint64_t{1} << (random() % 40)) : random() % 8160;
    f.SliceType = random() % 11;
    // One round in eight names PPS 1, which is unknown and must fail.
    f.PpsId = random() % 8 == 0;
    // 16 bits matches the SPS parsed above.
    f.FrameNumBits = 16;
    f.FrameNum = random() & 0xFFFF;
    f.FrameMbsOnly = false;
    f.FieldPic = random() % 2;
    f.BottomField = random() % 2;
    f.IdrPicId = random() % 4 == 0 ? random() % (std::uint64_t{1} << (random() % 36)) : random() % 70000;
    f.PocLsb = random() % 64;
    f.FillerBytes = static_cast<int>(random() % 12);
    TByteVector slice = Slice(f);
    // Zeros, ones and threes put in here and there make escapes and long codes.
    for (std::size_t i = 5; i < slice.size(); ++i)
      if (random() % 6 == 0) slice[i] = static_cast<std::uint8_t>(std::array{0, 0, 1, 3}[random() % 4]);
    // Every length from 0 to the full size is tried, so cuts fall inside every code and escape.
    for (std::int32_t len = 0; len <= static_cast<std::int32_t>(slice.size()); ++len) {
      TH264ParsingCoreSlice expected;
      const std::int16_t status = reference(slice.data(), len, expected);
      ASSERT_EQ(core.ParseSh(slice.data(), len, 0), status) << "round " << round << ", length " << len;
      if (status != H264StatusOk) continue;
      ++read;
      // Counts good reads where first_mb or idr_pic_id is 2^31 or more, so the check below shows
      // such values were reached.
      fallen += f.FirstMb >= (std::uint64_t{1} << 31) || f.IdrPicId >= (std::uint64_t{1} << 31);
      // After a good read the header is found in NextSlice.
      const TH264ParsingCoreSlice& got = core.NextSlice();
      EXPECT_EQ(got.NalRefIdc, expected.NalRefIdc);
      EXPECT_EQ(got.IdrPicFlag, expected.IdrPicFlag);
      EXPECT_EQ(got.SliceType, expected.SliceType);
      EXPECT_EQ(got.FrameNum, expected.FrameNum);
      EXPECT_EQ(got.FieldPicFlag, expected.FieldPicFlag);
      EXPECT_EQ(got.BottomFieldFlag, expected.BottomFieldFlag);
      EXPECT_EQ(got.IdrPicId, expected.IdrPicId);
      EXPECT_EQ(got.PicOrderCntLsb, expected.PicOrderCntLsb);
      EXPECT_EQ(got.DeltaPicOrderCntBottom, expected.DeltaPicOrderCntBottom);
      EXPECT_EQ(got.PicParameterSetId, 0);
    }
  }
  // Both readers had their turn.
  EXPECT_GT(read, 1000);
  EXPECT_GT(fallen, 0);
}

// Each case alters the first slice, the next slice or both from a common base, and compares
// IsNewPicture with the expected answer.
TEST(LibMediaH264Core, IsNewPicture) {
  TH264ParsingCore core;
  TSpsFields pocType1;
  pocType1.Id = 1;
  pocType1.PocType = 1;
  // SPS 0 uses POC type 0 and SPS 1 uses type 1. PPS 0 and 1 point at them, so the POC fields
  // compared depend on the PPS a slice refers to.
  ASSERT_EQ(ParseSps(core, Sps()), H264StatusOk);
  ASSERT_EQ(ParseSps(core, Sps(pocType1)), H264StatusOk);
  ASSERT_EQ(ParsePps(core, Pps(0, 0)), H264StatusOk);
  ASSERT_EQ(ParsePps(core, Pps(1, 1)), H264StatusOk);
  TH264ParsingCoreSlice base;
  base.PpsRef = &core.Pps(0);
  // The base is a reference slice (nal_ref_idc 1) under PPS 0.
  base.NalRefIdc = 1;
  struct TCase {
    const char* Name;
    void (*ChangeFirst)(TH264ParsingCoreSlice&);
    void (*ChangeNext)(TH264ParsingCoreSlice&);
    bool NewPicture;
  };
  const auto none = [](TH264ParsingCoreSlice&) {};
  const TCase cases[] = {
      {"same", none, none, false},
      {"frame_num", none, [](auto& s) { s.FrameNum = 1; }, true},
      {"pic_parameter_set_id", none, [](auto& s) { s.PicParameterSetId = 1; }, true},
      {"field_pic_flag", none, [](auto& s) { s.FieldPicFlag = 1; }, true},
      {"bottom_field_flag of two fields", [](auto& s) { s.FieldPicFlag = 1; },
       [](auto& s) { s.FieldPicFlag = 1, s.BottomFieldFlag = 1; }, true},
      {"bottom_field_flag of frames", none, [](auto& s) { s.BottomFieldFlag = 1; }, false},
      {"reference after non-reference", [](auto& s) { s.NalRefIdc = 0; }, none, true},
      {"non-reference after reference", none, [](auto& s) { s.NalRefIdc = 0; }, false},
      {"pic_order_cnt_lsb", none, [](auto& s) { s.PicOrderCntLsb = 2; }, true},
      {"delta_pic_order_cnt_bottom", none, [](auto& s) { s.DeltaPicOrderCntBottom = -1; }, true},
      {"delta_pic_order_cnt[0] under type 0", none, [](auto& s) { s.DeltaPicOrderCnt0 = 1; }, false},
      {"non-IDR after IDR", [](auto& s) { s.IdrPicFlag = 1; }, none, true},
      {"IDR after non-IDR", none, [](auto& s) { s.IdrPicFlag = 1; }, false},
      {"idr_pic_id", [](auto& s) { s.IdrPicFlag = 1; }, [](auto& s) { s.IdrPicFlag = 1, s.IdrPicId = 1; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TH264ParsingCoreSlice first = base, next = base;
    c.ChangeFirst(first);
    c.ChangeNext(next);
    EXPECT_EQ(TH264ParsingCore::IsNewPicture(first, next), c.NewPicture);
  }
  // Under pic_order_cnt_type 1 the deltas count, the lsb does not.
  TH264ParsingCoreSlice first = base, next = base;
  // Both slices are under PPS 1, hence POC type 1.
  first.PpsRef = next.PpsRef = &core.Pps(1);
  first.PicParameterSetId = next.PicParameterSetId = 1;
  next.PicOrderCntLsb = 3;
  EXPECT_FALSE(TH264ParsingCore::IsNewPicture(first, next));
  next.DeltaPicOrderCnt1 = 2;
  EXPECT_TRUE(TH264ParsingCore::IsNewPicture(first, next));
}

}  // namespace
