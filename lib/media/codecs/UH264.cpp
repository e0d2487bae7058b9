#include "lib/media/codecs/UH264.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <iterator>
#include <limits>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "lib/base/UTBuffer.h"
#include "lib/media/codecs/UTBitstreamReader.h"

namespace sentrova::media {

namespace {

constexpr std::uint8_t FlagAfterStartCode = 1;
constexpr std::uint8_t FlagAfterHeader = 2;

// The largest picture side H.264 allows, in macroblocks: Sqrt(8 * MaxFS) of its
// highest level (MaxFS 139264).
constexpr std::int64_t MaxPicSideMbs = 1055;

struct TSar {
  std::uint16_t Width, Height;
};
// Sample aspect ratios of aspect_ratio_idc 0 to 16 (0, unspecified, counts as 1:1).
constexpr std::array<TSar, 17> SarTable{{{1, 1},
                                         {1, 1},
                                         {12, 11},
                                         {10, 11},
                                         {16, 11},
                                         {40, 33},
                                         {24, 11},
                                         {20, 11},
                                         {32, 11},
                                         {80, 33},
                                         {18, 11},
                                         {15, 11},
                                         {64, 33},
                                         {160, 99},
                                         {4, 3},
                                         {3, 2},
                                         {2, 1}}};
constexpr std::uint8_t AspectRatioExtendedSar = 255;

// Profiles whose SPS carries chroma_format_idc, bit depths and scaling matrices.
bool HasChromaInfo(std::uint8_t profileIdc) {
  switch (profileIdc) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86:
    case 118: case 128: case 138: case 139: case 134: case 135: case 144:
      return true;
    default:
      return false;
  }
}

bool FitsInt32(std::int64_t value) {
  return value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max();
}

// The reader is positioned past the start code and the NAL header as the flags say.
template <class TReader>
void SkipStartCodeAndHeader(TReader& reader, std::uint8_t flags) {
  if (!(flags & FlagAfterStartCode))
    while (reader.GetBits(8) == 0) {
    }
  if (!(flags & FlagAfterHeader)) reader.GetBits(8);
}

std::uint32_t ReaderLength(std::int32_t len) { return len > 0 ? static_cast<std::uint32_t>(len) : 0; }

// Walks one scaling list; false for a delta_scale outside -128..127.
bool SkipScalingList(TBitstreamReader& reader, int size) {
  std::int64_t lastScale = 8, nextScale = 8;
  for (int j = 0; j < size; ++j) {
    if (nextScale != 0) {
      const std::int64_t delta = reader.GetSE();
      if (delta < -128 || delta > 127) return false;
      nextScale = (lastScale + delta + 256) % 256;
    }
    if (nextScale != 0) lastScale = nextScale;
  }
  return true;
}

// The VUI up to its timing information.
std::int16_t ParseVui(TBitstreamReader& reader, TH264ParsingCoreSps& sps) {
  if (reader.GetBit()) {  // aspect_ratio_info_present_flag
    const auto idc = static_cast<std::uint8_t>(reader.GetBits(8));
    if (idc == AspectRatioExtendedSar) {
      sps.SarWidth = static_cast<std::uint16_t>(reader.GetBits(16));
      sps.SarHeight = static_cast<std::uint16_t>(reader.GetBits(16));
    } else if (idc < SarTable.size()) {
      sps.SarWidth = SarTable[idc].Width;
      sps.SarHeight = SarTable[idc].Height;
    } else {
      return H264StatusInvalidData;
    }
  }
  if (reader.GetBit()) reader.GetBit();  // overscan_appropriate_flag
  if (reader.GetBit()) {                 // video_signal_type_present_flag
    reader.GetBits(3);                   // video_format
    reader.GetBit();                     // video_full_range_flag
    if (reader.GetBit()) reader.GetBits(24);  // colour primaries, transfer, matrix
  }
  if (reader.GetBit()) {  // chroma_loc_info_present_flag
    reader.GetUE();
    reader.GetUE();
  }
  if (reader.GetBit()) {  // timing_info_present_flag
    const std::uint64_t units = reader.GetBits(32);
    if (units == 0 || units > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return H264StatusInvalidData;
    const std::uint64_t scale = reader.GetBits(32);
    if (scale == 0 || scale > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      return H264StatusInvalidData;
    sps.NumUnitsInTick = static_cast<std::int32_t>(units);
    sps.TimeScale = static_cast<std::int32_t>(scale);
  }
  return H264StatusOk;
}

std::int16_t ParseSpsFields(TBitstreamReader& reader, TH264ParsingCoreSps& sps, std::uint8_t& id) {
  sps.ProfileIdc = static_cast<std::uint8_t>(reader.GetBits(8));
  reader.GetBits(8);  // constraint flags
  sps.LevelIdc = static_cast<std::uint8_t>(reader.GetBits(8));
  const std::int64_t spsId = reader.GetUE();
  if (spsId >= TH264ParsingCore::SpsCount) return H264StatusInvalidData;

  if (HasChromaInfo(sps.ProfileIdc)) {
    const std::int64_t chromaFormat = reader.GetUE();
    if (chromaFormat > 3) return H264StatusInvalidData;
    sps.ChromaFormatIdc = static_cast<std::uint8_t>(chromaFormat);
    if (chromaFormat == 3) sps.SeparateColourPlaneFlag = static_cast<std::uint8_t>(reader.GetBit());
    if (reader.GetUE() > 4) return H264StatusInvalidData;  // bit_depth_luma_minus8
    if (reader.GetUE() > 4) return H264StatusInvalidData;  // bit_depth_chroma_minus8
    reader.GetBit();                                       // qpprime_y_zero_transform_bypass_flag
    if (reader.GetBit()) {                                 // seq_scaling_matrix_present_flag
      const int lists = chromaFormat == 3 ? 12 : 8;
      for (int i = 0; i < lists; ++i)
        if (reader.GetBit() && !SkipScalingList(reader, i < 6 ? 16 : 64)) return H264StatusInvalidData;
    }
  }

  const std::int64_t log2MaxFrameNumMinus4 = reader.GetUE();
  if (log2MaxFrameNumMinus4 > 12) return H264StatusInvalidData;
  sps.Log2MaxFrameNum = static_cast<std::uint8_t>(log2MaxFrameNumMinus4 + 4);

  const std::int64_t pocType = reader.GetUE();
  if (pocType > 2) return H264StatusInvalidData;
  sps.PicOrderCntType = static_cast<std::uint8_t>(pocType);
  if (pocType == 0) {
    const std::int64_t log2MaxPocLsbMinus4 = reader.GetUE();
    if (log2MaxPocLsbMinus4 > 12) return H264StatusInvalidData;
    sps.Log2MaxPicOrderCntLsb = static_cast<std::uint8_t>(log2MaxPocLsbMinus4 + 4);
  } else if (pocType == 1) {
    sps.DeltaPicOrderAlwaysZeroFlag = static_cast<std::uint8_t>(reader.GetBit());
    reader.GetSE();  // offset_for_non_ref_pic
    reader.GetSE();  // offset_for_top_to_bottom_field
    // No bound of its own: a huge count runs the reader out of data.
    const std::int64_t cycle = reader.GetUE();
    for (std::int64_t i = 0; i < cycle; ++i) reader.GetSE();
  }

  reader.GetUE();  // max_num_ref_frames
  reader.GetBit();  // gaps_in_frame_num_value_allowed_flag
  const std::int64_t widthInMbs = reader.GetUE() + 1;
  const std::int64_t heightInMapUnits = reader.GetUE() + 1;
  sps.FrameMbsOnlyFlag = static_cast<std::uint8_t>(reader.GetBit());
  if (widthInMbs > MaxPicSideMbs || heightInMapUnits * (2 - sps.FrameMbsOnlyFlag) > MaxPicSideMbs)
    return H264StatusInvalidData;
  sps.PicWidthInMbs = static_cast<std::int32_t>(widthInMbs);
  sps.PicHeightInMapUnits = static_cast<std::int32_t>(heightInMapUnits);
  if (!sps.FrameMbsOnlyFlag) reader.GetBit();  // mb_adaptive_frame_field_flag
  reader.GetBit();                             // direct_8x8_inference_flag

  if (reader.GetBit()) {  // frame_cropping_flag
    std::int64_t crop[4];
    for (auto& offset : crop) {
      offset = reader.GetUE();
      if (offset > MaxPicSideMbs * 16) return H264StatusInvalidData;
    }
    // The cropped picture keeps at least one sample each way.
    if (sps.CropUnitX() * (crop[0] + crop[1]) >= widthInMbs * 16 ||
        sps.CropUnitY() * (crop[2] + crop[3]) >= heightInMapUnits * (2 - sps.FrameMbsOnlyFlag) * 16)
      return H264StatusInvalidData;
    sps.FrameCropLeftOffset = static_cast<std::int32_t>(crop[0]);
    sps.FrameCropRightOffset = static_cast<std::int32_t>(crop[1]);
    sps.FrameCropTopOffset = static_cast<std::int32_t>(crop[2]);
    sps.FrameCropBottomOffset = static_cast<std::int32_t>(crop[3]);
  }

  if (reader.GetBit()) {  // vui_parameters_present_flag
    const std::int16_t status = ParseVui(reader, sps);
    if (status != H264StatusOk) return status;
  }
  id = static_cast<std::uint8_t>(spsId);
  return H264StatusOk;
}

}  // namespace

std::uint8_t H264SliceTypeToPictureType(std::uint32_t sliceType) {
  static constexpr std::uint8_t table[10] = {H264PictureP, H264PictureB, H264PictureI, H264PictureP,
                                             H264PictureI, H264PictureP, H264PictureB, H264PictureI,
                                             H264PictureP, H264PictureI};
  return sliceType < 10 ? table[sliceType] : H264PictureNone;
}

std::uint8_t GetNalUnitType(std::uint8_t header) {
  const std::uint8_t type = header & 0x1F;
  return type <= 19 ? type : 255;
}

std::uint8_t GetNalRefIdc(std::uint8_t header) { return (header >> 5) & 0x03; }
std::uint8_t GetForbiddenZeroBit(std::uint8_t header) { return header >> 7; }
bool IsNalHeaderValid(std::uint8_t header) { return GetForbiddenZeroBit(header) == 0; }

namespace {

// The start-code searches: the first i in [from, end) with buffer[i - 2],
// buffer[i - 1], buffer[i] equal to 00 00 01 (from >= 2), or end when there is
// none. Byte by byte, skipping three places on every byte above 1:
std::int32_t FindStartCodeOneBytewise(const std::uint8_t* buffer, std::int32_t i, std::int32_t end) {
  while (i < end) {
    const std::uint8_t b = buffer[i];
    if (b > 1) i += 3;  // neither this place nor the next two can end 00 00 01
    else if (b == 1 && buffer[i - 1] == 0 && buffer[i - 2] == 0) return i;
    else ++i;
  }
  return std::min(i, end);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define SENTROVA_H264_AVX2_SEARCH 1

// Where the processor has AVX2, 64 places at a time, so the loop runs through
// slice data without stopping at each lone 00 or 01: the places whose byte is 01
// after a 00 are found at once, and only those are checked for the zero before.
// The places q .. q + 31 that end 00 01, as bits:
__attribute__((target("avx2"))) inline std::uint32_t ZeroOnePlacesAvx2(const std::uint8_t* q) {
  const __m256i z1 =
      _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q - 1)), _mm256_setzero_si256());
  const __m256i o = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(q)), _mm256_set1_epi8(1));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(z1, o)));
}

// The first place of mask (bit k: place q + k) that ends 00 00 01; -1 when none.
inline std::int32_t FirstStartCodePlace(const std::uint8_t* buffer, std::int32_t q, std::uint64_t mask) {
  for (; mask != 0; mask &= mask - 1) {
    const std::int32_t i = q + std::countr_zero(mask);
    if (buffer[i - 2] == 0) return i;
  }
  return -1;
}

__attribute__((target("avx2"))) std::int32_t FindStartCodeOneAvx2(const std::uint8_t* buffer, std::int32_t i,
                                                                  std::int32_t end) {
  const std::int32_t from = i;
  for (; i + 64 <= end; i += 64) {
    const std::uint64_t mask =
        ZeroOnePlacesAvx2(buffer + i) | (std::uint64_t{ZeroOnePlacesAvx2(buffer + i + 32)} << 32);
    if (mask == 0) continue;
    if (const std::int32_t found = FirstStartCodePlace(buffer, i, mask); found >= 0) return found;
  }
  if (i >= end) return end;
  // The last places: one more block of 64 ending at end, its places before i
  // (searched already) left out, when the search spans that much.
  if (end - 64 < from) return FindStartCodeOneBytewise(buffer, i, end);
  const std::int32_t q = end - 64;
  const std::uint64_t mask =
      (ZeroOnePlacesAvx2(buffer + q) | (std::uint64_t{ZeroOnePlacesAvx2(buffer + q + 32)} << 32)) >> (i - q)
      << (i - q);
  const std::int32_t found = FirstStartCodePlace(buffer, q, mask);
  return found >= 0 ? found : end;
}

const bool HasAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

std::int32_t FindStartCodeOne(const std::uint8_t* buffer, std::int32_t from, std::int32_t end) {
#ifdef SENTROVA_H264_AVX2_SEARCH
  if (HasAvx2) return FindStartCodeOneAvx2(buffer, from, end);
#endif
  return FindStartCodeOneBytewise(buffer, from, end);
}

}  // namespace

std::int32_t FindStartCode(const std::uint8_t* buffer, std::int32_t length, std::int32_t start) {
  if (!buffer || start < 0 || start > length - 5) return -1;
  const std::int32_t last = length - 5;  // the last position tried
  // Look for the 01 of 00 00 01: it lies 2 bytes on from the start code.
  for (std::int32_t i = start + 2; i <= last + 2; ++i) {
    i = FindStartCodeOne(buffer, i, last + 3);
    if (i > last + 2) return -1;
    if (GetNalUnitType(buffer[i + 1]) != 255) return i - 2;
  }
  return -1;
}

std::int32_t TH264ParsingCoreSps::CropUnitX() const {
  // ChromaArrayType 0 (monochrome or separate colour planes) crops in samples;
  // 4:2:0 and 4:2:2 in pairs of columns.
  if (SeparateColourPlaneFlag || ChromaFormatIdc == 0 || ChromaFormatIdc == 3) return 1;
  return 2;
}

std::int32_t TH264ParsingCoreSps::CropUnitY() const {
  const std::int32_t fieldFactor = 2 - FrameMbsOnlyFlag;
  if (SeparateColourPlaneFlag || ChromaFormatIdc == 0) return fieldFactor;
  return (ChromaFormatIdc == 1 ? 2 : 1) * fieldFactor;
}

std::int32_t TH264ParsingCoreSps::GetWidth() const {
  return PicWidthInMbs * 16 - CropUnitX() * (FrameCropLeftOffset + FrameCropRightOffset);
}

std::int32_t TH264ParsingCoreSps::GetHeight() const {
  return (2 - FrameMbsOnlyFlag) * PicHeightInMapUnits * 16 -
         CropUnitY() * (FrameCropTopOffset + FrameCropBottomOffset);
}

void TH264ParsingCoreSlice::Reset() {
  const TH264ParsingCorePps* pps = PpsRef;
  *this = TH264ParsingCoreSlice{};
  PpsRef = pps;
}

std::int16_t ParseH264SpsData(const std::uint8_t* data, std::int32_t len, std::uint8_t flags,
                              TH264ParsingCoreSps& sps, std::uint8_t& id) {
  try {
    TH26XBitstreamReader reader(data, ReaderLength(len));
    SkipStartCodeAndHeader(reader, flags);
    TH264ParsingCoreSps scratch;
    const std::int16_t status = ParseSpsFields(reader, scratch, id);
    if (status != H264StatusOk) return status;
    scratch.SetReady();
    sps = scratch;
    return H264StatusOk;
  } catch (const std::exception&) {
    return H264StatusNeedData;
  }
}

// ---------------------------------------------------------------------------
// TH264MediaData

TH264MediaData::TH264MediaData(std::int32_t length) { Alloc(length); }

TH264MediaData::~TH264MediaData() { Close(); }

std::int16_t TH264MediaData::Close() {
  owned_.reset();
  buffer_ = nullptr;
  bufferSize_ = dataOffset_ = dataSize_ = 0;
  frameType_ = 0;
  return H264StatusOk;
}

std::int16_t TH264MediaData::Alloc(std::int32_t size) {
  Close();
  if (size <= 0) return H264StatusOk;
  owned_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]());
  if (!owned_) return H264StatusNoMemory;
  buffer_ = owned_.get();
  bufferSize_ = size;
  return H264StatusOk;
}

std::int16_t TH264MediaData::SetBufferPointer(const std::uint8_t* pointer, std::int32_t size) {
  Close();
  if (size < 0) return H264StatusOutOfRange;
  buffer_ = pointer;
  bufferSize_ = pointer ? size : 0;
  return H264StatusOk;
}

std::int16_t TH264MediaData::SetDataSize(std::int32_t size) {
  if (!buffer_) return H264StatusNoBuffer;
  if (size < 0 || size > bufferSize_ - dataOffset_) return H264StatusOutOfRange;
  dataSize_ = size;
  return H264StatusOk;
}

std::int16_t TH264MediaData::MoveDataPointer(std::int32_t offset) {
  const bool fits = offset >= 0 ? offset <= dataSize_ : offset >= -dataOffset_;
  if (!fits) return H264StatusOutOfRange;
  dataOffset_ += offset;
  dataSize_ -= offset;
  return H264StatusOk;
}

std::int16_t TH264MediaData::SetFrameType(std::uint8_t type) {
  if (type > 4) return H264StatusInvalidData;
  frameType_ = type;
  return H264StatusOk;
}

void TH264MediaData::Reset() {
  dataOffset_ = 0;
  dataSize_ = 0;
  frameType_ = 0;
  invalid_ = false;
}

void TH264MediaData::Assign(const TH264MediaData& from) {
  if (&from == this) return;
  Close();
  buffer_ = from.buffer_;
  bufferSize_ = from.bufferSize_;
  dataOffset_ = from.dataOffset_;
  dataSize_ = from.dataSize_;
  frameType_ = from.frameType_;
  invalid_ = from.invalid_;
}

std::uint8_t FindNextStartCode(TH264MediaData& data) {
  const std::uint8_t* p = data.GetDataPointer();
  const std::int32_t size = data.GetDataSize();
  // A start code at i needs i + 3 < size; its 01 lies at i + 2.
  if (p && size > 3) {
    const std::int32_t i = FindStartCodeOne(p, 2, size - 1);
    if (i < size - 1) {
      std::int32_t start = i - 2;
      if (start > 0 && p[start - 1] == 0) --start;
      data.MoveDataPointer(start);
      return p[i + 1] & 0x1F;
    }
  }
  data.MoveDataPointer(std::max(0, size - 3));
  return 255;
}

// ---------------------------------------------------------------------------
// TH264ParsingCore

TH264ParsingCore::TH264ParsingCore() = default;

std::int16_t TH264ParsingCore::ParseSps(const std::uint8_t* data, std::int32_t len, TH264ParsingCoreSps** sps,
                                        std::uint8_t flags) {
  TH264ParsingCoreSps scratch;
  std::uint8_t id = 0;
  const std::int16_t status = ParseH264SpsData(data, len, flags, scratch, id);
  if (status != H264StatusOk) return status;
  spsTable_[id] = scratch;
  if (sps) *sps = &spsTable_[id];
  return H264StatusOk;
}

std::int16_t TH264ParsingCore::ParsePps(const std::uint8_t* data, std::int32_t len, TH264ParsingCorePps** pps,
                                        std::uint8_t flags) {
  try {
    TH26XBitstreamReader reader(data, ReaderLength(len));
    SkipStartCodeAndHeader(reader, flags);
    const std::int64_t ppsId = reader.GetUE();
    if (ppsId >= PpsCount) return H264StatusInvalidData;
    const std::int64_t spsId = reader.GetUE();
    if (spsId >= SpsCount || !spsTable_[spsId].IsReady()) return H264StatusInvalidData;
    TH264ParsingCorePps scratch;
    scratch.SpsRef = &spsTable_[spsId];
    reader.GetBit();  // entropy_coding_mode_flag
    scratch.BottomFieldPicOrderInFramePresentFlag = static_cast<std::uint8_t>(reader.GetBit());
    scratch.SetReady();
    ppsTable_[ppsId] = scratch;
    if (pps) *pps = &ppsTable_[ppsId];
    return H264StatusOk;
  } catch (const std::exception&) {
    return H264StatusNeedData;
  }
}

namespace {

// The first bytes of a slice as the H.26x reader loads them (emulation
// prevention bytes left out by the same rule), read bit by bit with nothing to
// check on the way: a slice header is read once for every slice of the stream.
// A read past the slice's end raises EBitstreamNotEnoughData as the general
// reader does; anything this reader does not take (a header reaching beyond the
// bytes taken, an exp-Golomb code of 32 zeros or more) raises TBeyond, and the
// general reader reads the slice instead.
class TSliceHeaderBits {
 public:
  struct TBeyond {};
  static constexpr std::int32_t Taken = 32;

  TSliceHeaderBits(const std::uint8_t* data, std::int32_t len) {
    if (!data) len = 0;
    // Mostly there is no escape among the first bytes: they are taken as they are.
    const std::int32_t n = std::min(len, Taken);
    bool escape = false;
    for (std::int32_t pos = 2; pos < n && !escape; ++pos)
      escape = data[pos] == 0x03 && data[pos - 1] == 0 && data[pos - 2] == 0;
    if (!escape) {
      if (n > 0) std::memcpy(bytes_.data(), data, static_cast<std::size_t>(n));
      count_ = n;
      truncated_ = n < len;
      return;
    }
    std::int32_t pos = 0, zeroRun = 0;
    while (pos < len && count_ < Taken) {
      if (pos + 1 < len) {
        if (zeroRun >= 2 && data[pos] == 0x03 && data[pos + 1] <= 0x03) {
          ++pos;
          zeroRun = 0;
        }
        zeroRun = data[pos] == 0 ? zeroRun + 1 : 0;
      }
      bytes_[count_++] = data[pos++];
    }
    truncated_ = pos < len;
  }

  std::uint64_t GetBits(int num) {
    if (num == 0) return 0;
    if (num < 0 || num > 32) throw TBeyond{};
    Need(num);
    // Eight bytes from the one holding the next bit, most significant first (the
    // array has room after its end).
    std::uint64_t window;
    std::memcpy(&window, bytes_.data() + (bit_ >> 3), sizeof window);
    if constexpr (std::endian::native == std::endian::little) window = __builtin_bswap64(window);
    const std::uint64_t value = (window << (bit_ & 7)) >> (64 - num);
    bit_ += num;
    return value;
  }
  std::uint32_t GetBit() { return static_cast<std::uint32_t>(GetBits(1)); }
  std::int64_t GetUE() {
    const int zeros = CountLeadingZeros();
    return static_cast<std::int64_t>(GetBits(zeros + 1)) - 1;
  }
  std::int64_t GetSE() {
    const int zeros = CountLeadingZeros();
    const auto magnitude = static_cast<std::int64_t>(GetBits(zeros));
    return GetBit() ? -magnitude : magnitude;
  }

 private:
  void Need(std::int64_t bits) const {
    if (bit_ + bits <= std::int64_t{count_} * 8) return;
    if (truncated_) throw TBeyond{};
    throw EBitstreamNotEnoughData();
  }
  int CountLeadingZeros() {
    int zeros = 0;
    for (;;) {
      Need(1);
      if ((bytes_[bit_ >> 3] >> (7 - (bit_ & 7))) & 1) return zeros;
      ++bit_;
      if (++zeros >= 32) throw TBeyond{};
    }
  }

  std::array<std::uint8_t, Taken + 8> bytes_{};
  std::int32_t count_ = 0;
  bool truncated_ = false;
  std::int64_t bit_ = 0;
};

// The slice header fields ParseSh keeps, into slice; a status.
template <class TReader>
std::int16_t ReadSliceHeader(TReader& reader, std::uint8_t flags,
                             const std::array<TH264ParsingCorePps, TH264ParsingCore::PpsCount>& ppsTable,
                             TH264ParsingCoreSlice& slice) {
  // The NAL header is always read here: it carries nal_ref_idc and the type.
  SkipStartCodeAndHeader(reader, (flags & FlagAfterStartCode) | FlagAfterHeader);
  const auto header = static_cast<std::uint8_t>(reader.GetBits(8));
  slice.NalRefIdc = GetNalRefIdc(header);
  slice.IdrPicFlag = (header & 0x1F) == 5;
  reader.GetUE();  // first_mb_in_slice
  const std::int64_t sliceType = reader.GetUE();
  if (sliceType > 9) return H264StatusInvalidData;
  slice.SliceType = static_cast<std::int32_t>(sliceType);
  const std::int64_t ppsId = reader.GetUE();
  if (ppsId >= TH264ParsingCore::PpsCount || !ppsTable[ppsId].IsReady()) return H264StatusInvalidData;
  const TH264ParsingCorePps& pps = ppsTable[ppsId];
  const TH264ParsingCoreSps& sps = *pps.SpsRef;
  slice.PpsRef = &pps;
  slice.PicParameterSetId = static_cast<std::uint16_t>(ppsId);
  slice.FrameNum = static_cast<std::int32_t>(reader.GetBits(sps.Log2MaxFrameNum));
  if (!sps.FrameMbsOnlyFlag) {
    slice.FieldPicFlag = static_cast<std::uint8_t>(reader.GetBit());
    if (slice.FieldPicFlag) slice.BottomFieldFlag = static_cast<std::uint8_t>(reader.GetBit());
  }
  if (slice.IdrPicFlag) {
    const std::int64_t idrPicId = reader.GetUE();
    if (idrPicId > 65535) return H264StatusInvalidData;
    slice.IdrPicId = static_cast<std::int32_t>(idrPicId);
  }
  const bool bottomDeltaPresent = pps.BottomFieldPicOrderInFramePresentFlag && !slice.FieldPicFlag;
  if (sps.PicOrderCntType == 0) {
    slice.PicOrderCntLsb = static_cast<std::int32_t>(reader.GetBits(sps.Log2MaxPicOrderCntLsb));
    if (bottomDeltaPresent) {
      const std::int64_t delta = reader.GetSE();
      if (!FitsInt32(delta)) return H264StatusInvalidData;
      slice.DeltaPicOrderCntBottom = static_cast<std::int32_t>(delta);
    }
  }
  if (sps.PicOrderCntType == 1 && !sps.DeltaPicOrderAlwaysZeroFlag) {
    const std::int64_t delta0 = reader.GetSE();
    if (!FitsInt32(delta0)) return H264StatusInvalidData;
    slice.DeltaPicOrderCnt0 = static_cast<std::int32_t>(delta0);
    if (bottomDeltaPresent) {
      const std::int64_t delta1 = reader.GetSE();
      if (!FitsInt32(delta1)) return H264StatusInvalidData;
      slice.DeltaPicOrderCnt1 = static_cast<std::int32_t>(delta1);
    }
  }
  slice.SetReady();
  return H264StatusOk;
}

}  // namespace

std::int16_t TH264ParsingCore::ParseSh(const std::uint8_t* data, std::int32_t len, std::uint8_t flags) {
  TH264ParsingCoreSlice slice;
  std::int16_t status = H264StatusOk;
  try {
    TSliceHeaderBits bits(data, len);
    status = ReadSliceHeader(bits, flags, ppsTable_, slice);
  } catch (const TSliceHeaderBits::TBeyond&) {
    slice = TH264ParsingCoreSlice{};
    try {
      TH26XBitstreamReader reader(data, ReaderLength(len));
      status = ReadSliceHeader(reader, flags, ppsTable_, slice);
    } catch (const std::exception&) {
      return H264StatusNeedData;
    }
  } catch (const std::exception&) {
    return H264StatusNeedData;
  }
  if (status == H264StatusOk) nextSlice_ = slice;
  return status;
}

bool TH264ParsingCore::IsNewPicture(const TH264ParsingCoreSlice& first, const TH264ParsingCoreSlice& next) {
  if (next.FrameNum != first.FrameNum) return true;
  if (next.PicParameterSetId != first.PicParameterSetId) return true;
  if (next.FieldPicFlag != first.FieldPicFlag) return true;
  if (next.FieldPicFlag && first.FieldPicFlag && next.BottomFieldFlag != first.BottomFieldFlag) return true;
  if (next.NalRefIdc != 0 && first.NalRefIdc == 0) return true;
  const TH264ParsingCoreSps* firstSps = first.PpsRef ? first.PpsRef->SpsRef : nullptr;
  const TH264ParsingCoreSps* nextSps = next.PpsRef ? next.PpsRef->SpsRef : nullptr;
  if (firstSps && nextSps) {
    if (firstSps->PicOrderCntType == 0 && nextSps->PicOrderCntType == 0 &&
        (next.PicOrderCntLsb != first.PicOrderCntLsb || next.DeltaPicOrderCntBottom != first.DeltaPicOrderCntBottom))
      return true;
    if (firstSps->PicOrderCntType == 1 && nextSps->PicOrderCntType == 1 &&
        (next.DeltaPicOrderCnt0 != first.DeltaPicOrderCnt0 || next.DeltaPicOrderCnt1 != first.DeltaPicOrderCnt1))
      return true;
  }
  if (!next.IdrPicFlag && first.IdrPicFlag) return true;
  if (next.IdrPicFlag && first.IdrPicFlag && next.IdrPicId != first.IdrPicId) return true;
  return false;
}

std::int32_t TH264ParsingCore::NalLength(const TH264MediaData& data) {
  TH264MediaData rest;
  rest.Assign(data);
  if (rest.MoveDataPointer(4) != H264StatusOk || FindNextStartCode(rest) == 255) return -1;
  return rest.GetDataOffset() - data.GetDataOffset();
}

TH264ParsingCoreResult TH264ParsingCore::ReadSlice(const TH264MediaData& data, bool flush) {
  if (data.GetDataSize() < MinSliceBytes && !flush) return pcErrNeedData;
  const std::int16_t status = ParseSh(data.GetDataPointer(), data.GetDataSize(), 0);
  if (status == H264StatusOk) return pcOk;
  // Running out of data means more is needed only while the slice's end is not
  // in sight.
  if (status == H264StatusNeedData && NalLength(data) < 0) return pcErrNeedData;
  return pcErrInvalid;
}

std::int16_t TH264ParsingCore::ParseWindowParamSet(const TH264MediaData& data, std::uint8_t type,
                                                   std::int32_t length) {
  const std::int32_t len = std::min(length + 4, data.GetDataSize());
  return type == 7 ? ParseSps(data.GetDataPointer(), len, nullptr, 0)
                   : ParsePps(data.GetDataPointer(), len, nullptr, 0);
}

TH264ParsingCoreResult TH264ParsingCore::Sync(TH264MediaData& data, bool flush) {
  inPicture_ = false;
  skipLength_ = 0;
  pictureType_ = H264PictureNone;
  firstSlice_.Reset();
  data.SetFrameType(0);
  for (;;) {
    const std::uint8_t type = FindNextStartCode(data);
    switch (type) {
      case 255:
        return pcErrNeedData;
      case 1:
      case 5:
        if (!nextSlice_.IsReady()) {
          const TH264ParsingCoreResult slice = ReadSlice(data, flush);
          if (slice == pcErrNeedData) return slice;
          if (slice == pcErrInvalid) {
            data.MoveDataPointer(4);
            continue;
          }
        }
        pictureType_ = H264SliceTypeToPictureType(static_cast<std::uint32_t>(nextSlice_.SliceType));
        firstSlice_ = nextSlice_;
        nextSlice_.Reset();
        skipLength_ = 4;
        inPicture_ = true;
        return pcOkPic;
      case 6:
      case 9:
        if (lastParamSetWasSps_) {
          skipLength_ = 4;
          inPicture_ = true;
          nextSlice_.Reset();
          return pcOk;
        }
        data.MoveDataPointer(4);
        continue;
      case 7:
      case 8: {
        const std::int32_t length = NalLength(data);
        if (length < 0) return pcErrNeedData;
        if (ParseWindowParamSet(data, type, length) != H264StatusOk) {
          data.MoveDataPointer(length);
          continue;
        }
        lastParamSetWasSps_ = type == 7;
        skipLength_ = length;
        inPicture_ = true;
        nextSlice_.Reset();
        return pcOk;
      }
      default:
        data.MoveDataPointer(4);
        continue;
    }
  }
}

TH264ParsingCoreResult TH264ParsingCore::Construct(TH264MediaData& data, bool flush) {
  if (!inPicture_) return pcErrNeedSync;
  data.SetFrameType(pictureType_);
  data.MoveDataPointer(skipLength_);
  skipLength_ = 0;
  for (;;) {
    const std::uint8_t type = FindNextStartCode(data);
    switch (type) {
      case 255:
        return pcErrNeedData;
      case 1:
      case 5: {
        const TH264ParsingCoreResult slice = ReadSlice(data, flush);
        if (slice == pcErrNeedData) return slice;
        if (slice == pcErrInvalid) {
          inPicture_ = false;
          return pcErrNeedSync;
        }
        const std::uint8_t slicePicture = H264SliceTypeToPictureType(static_cast<std::uint32_t>(nextSlice_.SliceType));
        if (!firstSlice_.IsReady()) {
          pictureType_ = slicePicture;
          firstSlice_ = nextSlice_;
          nextSlice_.Reset();
          skipLength_ = 4;
          return pcOkPic;
        }
        if (IsNewPicture(firstSlice_, nextSlice_)) return EndUnit(data);
        pictureType_ = std::max(pictureType_, slicePicture);
        if (nextSlice_.NalRefIdc == 0) firstSlice_.NalRefIdc = 0;
        if (nextSlice_.IdrPicFlag) firstSlice_.IdrPicFlag = 1;
        nextSlice_.Reset();
        data.MoveDataPointer(4);
        continue;
      }
      case 6:
      case 9:
        if (firstSlice_.IsReady()) return EndUnit(data);
        data.MoveDataPointer(4);
        continue;
      case 7:
      case 8: {
        if (firstSlice_.IsReady()) return EndUnit(data);
        const std::int32_t length = NalLength(data);
        if (length < 0) return pcErrNeedData;
        if (ParseWindowParamSet(data, type, length) != H264StatusOk) {
          inPicture_ = false;
          return pcErrNeedSync;
        }
        data.MoveDataPointer(length);
        continue;
      }
      default:
        data.MoveDataPointer(4);
        continue;
    }
  }
}

TH264ParsingCoreResult TH264ParsingCore::EndUnit(TH264MediaData& data) {
  // The picture type may have grown with slices met in this same call.
  inPicture_ = false;
  data.SetFrameType(pictureType_);
  return pcOk;
}

void TH264ParsingCore::Reset() {
  for (auto& sps : spsTable_) sps.Reset();
  for (auto& pps : ppsTable_) pps.Reset();
  firstSlice_ = TH264ParsingCoreSlice{};
  nextSlice_ = TH264ParsingCoreSlice{};
  inPicture_ = false;
  skipLength_ = 0;
  pictureType_ = H264PictureNone;
  lastParamSetWasSps_ = false;
}

std::int32_t TH264ParsingCore::GetWidth() const {
  for (const auto& sps : spsTable_)
    if (sps.GetWidth() > 0 && sps.GetHeight() > 0) return sps.GetWidth();
  return 0;
}

std::int32_t TH264ParsingCore::GetHeight() const {
  for (const auto& sps : spsTable_)
    if (sps.GetWidth() > 0 && sps.GetHeight() > 0) return sps.GetHeight();
  return 0;
}

// ---------------------------------------------------------------------------
// TH264Parser

// Camera bytes arrive a network packet at a time and most of them pass through
// this buffer, so appending is a copy and little else: the room grows by
// doubling (up to the parser's bound) and is kept while frames come and go, and
// each piece's time is one mark in a list that keeps its own room too. The
// timestamps follow the rules of the library's timestamped buffer: the bytes
// from a mark up to the next one carry its time, and deleting from the front
// moves the time in force at the cut to the new front. Unused room is given
// back at most once a minute, when a frame is deleted.
class TH264Parser::THeldBytes {
 public:
  const std::uint8_t* Memory() const { return data_.get(); }
  std::int32_t Size() const { return size_; }

  // len > 0 and size + len within MaxBufferSize. data may lie in the buffer.
  void Append(const std::uint8_t* data, std::int32_t len, TDateTime timestamp) {
    const std::int32_t oldSize = size_;
    const std::int32_t size = oldSize + len;
    // The old room is kept until the bytes are copied: data may lie in it.
    std::unique_ptr<std::uint8_t[]> old;
    if (size > capacity_)
      old = Reallocate(std::max(size, std::min(std::max(2 * capacity_, MinCapacity), TH264Parser::MaxBufferSize)));
    std::memmove(data_.get() + oldSize, data, static_cast<std::size_t>(len));
    size_ = size;
    marks_.push_back({oldSize, timestamp});
  }

  // Removes len bytes from the front (clamped to the size).
  void DeleteFront(std::int32_t len) {
    len = std::min(len, size_);
    if (len <= 0) return;
    const TDateTime atLen = GetTimestamp(len);
    const auto kept = std::find_if(marks_.begin(), marks_.end(), [len](const TMark& m) { return m.Position >= len; });
    marks_.erase(marks_.begin(), kept);
    for (TMark& mark : marks_) mark.Position -= len;
    if ((marks_.empty() || marks_.front().Position != 0) && atLen > 0 && size_ > len)
      marks_.insert(marks_.begin(), TMark{0, atLen});
    std::memmove(data_.get(), data_.get() + len, static_cast<std::size_t>(size_ - len));
    size_ -= len;
    if (capacity_ > size_ && sentrova::base::TickDiff(reallocated_, sentrova::base::TickCount()) > TrimIntervalMs)
      Reallocate(size_);
  }

  void Clear(bool releaseMemory) {
    size_ = 0;
    marks_.clear();
    if (releaseMemory) {
      Reallocate(0);
      marks_.shrink_to_fit();
    }
  }

  // The time in force at pos: that of the last mark at or before it; 0 without one.
  TDateTime GetTimestamp(std::int32_t pos) const {
    if (pos < 0) return 0;
    const auto after =
        std::upper_bound(marks_.begin(), marks_.end(), pos, [](std::int32_t p, const TMark& m) { return p < m.Position; });
    return after == marks_.begin() ? 0 : std::prev(after)->Timestamp;
  }

 private:
  static constexpr std::int32_t MinCapacity = 64 * 1024;
  static constexpr std::uint32_t TrimIntervalMs = 60000;

  struct TMark {
    std::int32_t Position;
    TDateTime Timestamp;
  };

  // New room (capacity >= size) holding the content; the old room is returned.
  std::unique_ptr<std::uint8_t[]> Reallocate(std::int32_t capacity) {
    std::unique_ptr<std::uint8_t[]> room(capacity > 0 ? new std::uint8_t[static_cast<std::size_t>(capacity)] : nullptr);
    if (room && size_ > 0) std::memcpy(room.get(), data_.get(), static_cast<std::size_t>(size_));
    std::swap(data_, room);
    capacity_ = capacity;
    reallocated_ = sentrova::base::TickCount();
    return room;
  }

  std::unique_ptr<std::uint8_t[]> data_;
  std::int32_t size_ = 0;
  std::int32_t capacity_ = 0;
  std::uint32_t reallocated_ = 0;
  std::vector<TMark> marks_;
};

TH264Parser::TH264Parser() : buffer_(std::make_unique<THeldBytes>()), core_(std::make_unique<TH264ParsingCore>()) {
  SoftReset();
}

TH264Parser::~TH264Parser() = default;

std::int32_t TH264Parser::BufferedBytes() const { return buffer_->Size(); }

bool TH264Parser::AppendData(const std::uint8_t* data, std::int32_t len, TDateTime timestamp) {
  if (!data || len <= 0) return true;
  if (static_cast<std::int64_t>(buffer_->Size()) + len > MaxBufferSize) {
    buffer_->Clear(true);
    parsePosition_ = frameStart_ = 0;
    return false;
  }
  buffer_->Append(data, len, timestamp);
  return true;
}

void TH264Parser::BindWindow(TH264MediaData& window) {
  const std::int32_t size = buffer_->Size() - parsePosition_;
  windowBase_ = parsePosition_;
  if (!buffer_->Memory() || size <= 0) {
    window.Close();
    return;
  }
  window.SetBufferPointer(buffer_->Memory() + parsePosition_, size);
  window.SetDataSize(size);
}

void TH264Parser::UpdateParsePosition(const TH264MediaData& window) {
  parsePosition_ = windowBase_ + window.GetDataOffset();
}

bool TH264Parser::GetFrame(TH264ParsedFrame& frame) {
  TH264MediaData window;
  BindWindow(window);
  for (;;) {
    const TH264ParsingCoreResult result = core_->Construct(window, false);
    UpdateParsePosition(window);
    switch (result) {
      case pcOk: {
        const std::uint8_t picture = window.GetFrameType();
        frame.Data = buffer_->Memory() + frameStart_;
        frame.Len = parsePosition_ - frameStart_;
        frame.FrameType = picture >= H264PictureI && picture <= H264PictureB ? picture - 1 : 255;
        frame.Timestamp = buffer_->GetTimestamp(frameStart_);
        frameStart_ = parsePosition_;
        return true;
      }
      case pcOkPic:
        continue;
      case pcErrNeedSync: {
        const TH264ParsingCoreResult sync = core_->Sync(window, false);
        UpdateParsePosition(window);
        if (sync == pcErrNeedData) return false;
        continue;
      }
      default:
        return false;
    }
  }
}

void TH264Parser::DeleteParsedData() {
  // The core's place in an unfinished unit is kept: scanning goes on from where
  // it stopped, so no unit is scanned twice.
  buffer_->DeleteFront(frameStart_);
  parsePosition_ -= frameStart_;
  frameStart_ = 0;
}

void TH264Parser::SoftReset() {
  buffer_->Clear(false);
  parsePosition_ = frameStart_ = 0;
}

void TH264Parser::Reset() {
  SoftReset();
  core_->Reset();
}

// ---------------------------------------------------------------------------
// TH264StreamParser

namespace {

TH264NalTypes NalTypes(std::initializer_list<int> types) {
  TH264NalTypes set;
  for (const int type : types) set.set(static_cast<std::size_t>(type));
  return set;
}

std::uint16_t FrameTypeCode(std::uint8_t frameType) {
  switch (frameType) {
    case 0: return vftH264I;
    case 1: return vftH264P;
    case 2: return vftH264B;
    default: return 0;
  }
}

}  // namespace

const TH264NalTypes TH264StreamParser::DataNalTypes = NalTypes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 19});
const TH264NalTypes TH264StreamParser::EssentialNalTypes = NalTypes({1, 5, 7, 8});

TH264StreamParser::TH264StreamParser()
    : Clock(&sentrova::base::NowDateTime),
      parser_(std::make_unique<TH264Parser>()),
      nalBuffer_(std::make_unique<sentrova::base::TTimestampedBuffer>()),
      frameBuffer_(std::make_unique<sentrova::base::TBuffer>()) {}

TH264StreamParser::~TH264StreamParser() = default;

void TH264StreamParser::AddH264Data(const std::uint8_t* data, std::int32_t len, TDateTime timestamp) {
  ParseH264Stream(data, len, timestamp, DataNalTypes);
}

void TH264StreamParser::ParseH264StreamEssentialNALs(const std::uint8_t* data, std::int32_t len,
                                                     TDateTime timestamp) {
  ParseH264Stream(data, len, timestamp, EssentialNalTypes);
}

void TH264StreamParser::ParseH264Stream(const std::uint8_t* data, std::int32_t len, TDateTime timestamp,
                                        const TH264NalTypes& accepted) {
  if (!data || len <= 0) return;
  const bool unfiltered = accepted == DataNalTypes;
  if (spsSeen_ && ppsSeen_ && unfiltered) {
    FeedParser(data, len, timestamp);
    return;
  }
  if (static_cast<std::int64_t>(nalBuffer_->GetSize()) + len > MaxBufferSize) {
    ClearNalBuffer(true);
    return;
  }
  nalBuffer_->AppendBuffer(data, len, timestamp);

  // Whole NAL units: from one start code to the next. The search goes on where
  // the last call's ended, so bytes waiting for their unit's end are not searched
  // again with every piece.
  const std::uint32_t resets = resets_;
  const std::uint8_t* bytes = nalBuffer_->Memory();
  const std::int32_t size = nalBuffer_->GetSize();
  const std::int32_t resume = nalSearched_;
  std::int32_t unit = nalUnitAtFront_ ? 0 : FindStartCode(bytes, size, resume);
  for (bool first = true; unit >= 0; first = false) {
    const std::int32_t next = FindStartCode(bytes, size, first && nalUnitAtFront_ ? std::max(resume, 1) : unit + 1);
    if (next < 0) break;
    const std::uint8_t header = bytes[unit + 3];
    const std::uint8_t type = header & 0x1F;
    if (!(DropForbiddenNALs && !IsNalHeaderValid(header))) {
      if (type == 7) spsSeen_ = true;
      if (type == 8) ppsSeen_ = true;
      if (type == 5 && !(spsSeen_ && ppsSeen_) && !ParameterSets.empty()) {
        FeedParser(ParameterSets.data(), static_cast<std::int32_t>(ParameterSets.size()), timestamp);
        if (resets_ != resets) return;
        spsSeen_ = ppsSeen_ = true;
      }
      if (accepted.test(type)) FeedParser(bytes + unit, next - unit, nalBuffer_->GetTimestamp(unit));
      if (resets_ != resets) return;  // the frame parser overflowed and everything was reset
    }
    unit = next;
  }

  if (spsSeen_ && ppsSeen_ && unfiltered) {
    // From here on every call goes straight to the frame parser.
    const std::int32_t from = std::max(unit, 0);
    FeedParser(bytes + from, size - from, nalBuffer_->GetTimestamp(from));
    ClearNalBuffer(true);
  } else if (unit >= 0) {
    // The unfinished unit moves to the front; its end was sought up to size - 5.
    nalBuffer_->DeleteBuffer(unit);
    nalUnitAtFront_ = true;
    nalSearched_ = std::max(1, size - unit - 4);
  } else {
    nalSearched_ = std::max(0, size - 4);
  }
}

void TH264StreamParser::ClearNalBuffer(bool releaseMemory) {
  nalBuffer_->ClearBuffer(releaseMemory);
  nalUnitAtFront_ = false;
  nalSearched_ = 0;
}

void TH264StreamParser::AddH264Frame(const std::uint8_t* data, std::int32_t len, std::uint8_t frameType,
                                     TDateTime timestamp) {
  if (!data || len <= 0) return;
  AssembleFrame(data, len, frameType, timestamp);
}

void TH264StreamParser::Reset() {
  ++resets_;
  spsSeen_ = ppsSeen_ = false;
  ClearNalBuffer(false);
  parser_->Reset();
  DropHeldField();
}

void TH264StreamParser::FeedParser(const std::uint8_t* data, std::int32_t len, TDateTime timestamp) {
  if (!parser_->AppendData(data, len, timestamp)) {
    Reset();
    return;
  }
  TH264ParsedFrame frame;
  while (parser_->GetFrame(frame)) AssembleFrame(frame.Data, frame.Len, frame.FrameType, frame.Timestamp);
  parser_->DeleteParsedData();
}

void TH264StreamParser::DropHeldField() {
  frameBuffer_->ClearBuffer(false);
  pendingField_ = NoPendingField;
}

void TH264StreamParser::AssembleFrame(const std::uint8_t* data, std::int32_t len, std::uint8_t frameType,
                                      TDateTime timestamp) {
  if (timestamp <= 0) timestamp = Clock ? Clock() : sentrova::base::NowDateTime();
  bool spsInCall = false;         // an SPS was met in this access unit
  bool spsSinceSlice = false;     // an SPS was met since the last slice
  bool dataInFrameBuffer = false;  // this access unit is already in the frame buffer
  for (std::int32_t unit = FindStartCode(data, len, 0); unit >= 0;) {
    const std::int32_t next = FindStartCode(data, len, unit + 1);
    const std::int32_t end = next >= 0 ? next : len;
    const std::uint8_t header = data[unit + 3];
    if (DropForbiddenNALs && !IsNalHeaderValid(header)) {
      unit = next;
      continue;
    }
    switch (header & 0x1F) {
      case 7:
        lastParameterSets_.assign(data + unit, data + end);
        spsBytes_ = lastParameterSets_;
        // The SPS is read over 4 more bytes when the unit has them.
        ParseStreamSps(data + unit, std::min(end - unit + 4, len - unit));
        spsInCall = spsSinceSlice = true;
        break;
      case 8:
        if (spsSinceSlice) {
          lastParameterSets_.insert(lastParameterSets_.end(), data + unit, data + end);
          ppsBytes_.assign(data + unit, data + end);
        }
        break;
      case 1:
      case 5: {
        spsSinceSlice = false;
        const int structure = GetSliceFieldStructure(data + unit, end - unit);
        if (structure < 0) {
          // The slice cannot be read: this access unit and a held field go.
          DropHeldField();
          return;
        }
        // A frame picture while a field is held: the lone field goes.
        if (structure == 0 && pendingField_ != NoPendingField) {
          DropHeldField();
          dataInFrameBuffer = false;
        }
        if (structure == 0 || pendingField_ == NoPendingField) frameTypeCode_ = FrameTypeCode(frameType);
        // Parameter sets go in front of an IDR picture that lacks them, unless
        // the first field of a pair is already held.
        if ((header & 0x1F) == 5 && !spsInCall && pendingField_ == NoPendingField && !dataInFrameBuffer) {
          frameBuffer_->ClearBuffer(false);
          frameBuffer_->AppendBuffer(lastParameterSets_.empty() ? ParameterSets : lastParameterSets_);
        }
        if (structure == 0) {
          if (frameBuffer_->GetSize() > 0) {
            if (!dataInFrameBuffer) frameBuffer_->AppendBuffer(data, len);
            DoFrame(frameBuffer_->Memory(), frameBuffer_->GetSize(), timestamp);
          } else {
            DoFrame(data, len, timestamp);
          }
          DropHeldField();
          return;
        }
        if (pendingField_ == NoPendingField) {
          frameBuffer_->AppendBuffer(data, len);
          dataInFrameBuffer = true;
          pendingField_ = static_cast<std::uint8_t>(structure);
        } else if (structure != pendingField_) {
          // The second field; when both fields came in this one unit, it is in
          // the buffer already.
          if (!dataInFrameBuffer) frameBuffer_->AppendBuffer(data, len);
          DoFrame(frameBuffer_->Memory(), frameBuffer_->GetSize(), timestamp);
          DropHeldField();
          return;
        }
        break;
      }
      default:
        break;
    }
    unit = next;
  }
}

bool TH264StreamParser::ParseStreamSps(const std::uint8_t* data, std::int32_t len) {
  TH264ParsingCoreSps scratch;
  std::uint8_t id = 0;
  if (ParseH264SpsData(data, len, 0, scratch, id) != H264StatusOk) return false;
  sps_ = scratch;
  return true;
}

int TH264StreamParser::GetSliceFieldStructure(const std::uint8_t* data, std::int32_t len) const {
  // Without an SPS nothing tells fields apart: the slice is taken as a frame.
  if (!sps_.IsReady()) return 0;
  try {
    TH26XBitstreamReader reader(data, ReaderLength(len));
    SkipStartCodeAndHeader(reader, 0);
    reader.GetUE();  // first_mb_in_slice
    reader.GetUE();  // slice_type
    reader.GetUE();  // pic_parameter_set_id
    reader.GetBits(sps_.Log2MaxFrameNum);
    if (sps_.FrameMbsOnlyFlag || !reader.GetBit()) return 0;
    return reader.GetBit() ? 2 : 1;
  } catch (const std::exception&) {
    return -1;
  }
}

void TH264StreamParser::DoFrame(const std::uint8_t* data, std::int32_t len, TDateTime timestamp) {
  if (!OnFrame) return;
  TVideoFrame frame;
  frame.Data = data;
  frame.Len = len;
  frame.Timestamp = timestamp;
  frame.FrameType = frameTypeCode_;
  OnFrame(this, &frame);
}

}  // namespace sentrova::media
