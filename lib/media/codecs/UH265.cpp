#include "lib/media/codecs/UH265.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "lib/base/UTBuffer.h"
#include "lib/media/codecs/UTBitstreamReader.h"

namespace sentrova::media {

namespace {

// The reader's ue(v) or se(v), or false for a code longer than it reads (a
// value out of every range here).
template <class TRead>
bool ReadCode(TRead read, std::int64_t& v) {
  // Only EBitstreamInvalidRange becomes false here; any other exception the reader throws goes on
  // to the caller.
  try {
    v = read();
    return true;
  } catch (const EBitstreamInvalidRange&) {
    return false;
  }
}

// An ue(v) value within 0..max (checked at full width), or false.
bool ReadUE(TBitstreamReader& r, std::uint32_t& out, std::uint64_t max) {
  std::int64_t v = 0;
  // The value is checked while still 64-bit, so a code above 32 bits fails instead of wrapping:
  // 4294967296 would become 0 after the cast and pass any bound. On false, out is left unchanged.
  if (!ReadCode([&] { return r.GetUE(); }, v) || v < 0 || static_cast<std::uint64_t>(v) > max) return false;
  out = static_cast<std::uint32_t>(v);
  return true;
}

// An se(v) value within min..max, or false.
bool ReadSE(TBitstreamReader& r, std::int32_t& out, std::int64_t min, std::int64_t max) {
  std::int64_t v = 0;
  // Both bounds are checked before the narrowing cast, so out equals the coded value whenever true
  // is returned; on false out is left unchanged.
  if (!ReadCode([&] { return r.GetSE(); }, v) || v < min || v > max) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

// An ue(v) value read and dropped; false as ReadCode.
bool SkipUE(TBitstreamReader& r) {
  std::int64_t v = 0;
  // Used where the value does not matter but the reader must still move past it.
  return ReadCode([&] { return r.GetUE(); }, v);
}

// The bound for ue(v) fields accepted at any 32-bit size.
constexpr std::uint64_t MaxU32 = std::numeric_limits<std::uint32_t>::max();

// Skips in steps of at most 32 bits, so a count too large for int, such as the VPS layer-id flags,
// is never narrowed: 70 bits go as 32, 32 and 6.
void SkipManyBits(TBitstreamReader& r, std::uint64_t count) {
  while (count > 0) {
    const int n = static_cast<int>(std::min<std::uint64_t>(count, 32));
    r.SkipBits(n);
    count -= static_cast<std::uint64_t>(n);
  }
}

// The reader over a NAL unit's payload (after its two-byte header); the unit is
// kept in raw.
TH26XBitstreamReader PayloadReader(const std::uint8_t* data, std::int32_t len, TBytes& raw) {
  // A negative length counts as empty. Raw keeps a copy of the whole unit, header included, while
  // the reader reads the caller's bytes, so those must outlive the reader; the 16 bits skipped are
  // the two-byte NAL header.
  if (len < 0) len = 0;
  raw.assign(data, data + len);
  TH26XBitstreamReader r(data, static_cast<std::uint32_t>(len));
  r.SkipBits(16);
  return r;
}

// Up-right diagonal scan of a blockSize x blockSize block: raster position of
// each scan index.
template <int N>
constexpr std::array<std::uint8_t, N * N> DiagonalScan() {
  // Walks the anti-diagonals from bottom-left to top-right; cells of a diagonal that fall outside
  // the block are passed over without using up an index. For N = 4 the order begins 0, 4, 1, 8, 5,
  // 2.
  std::array<std::uint8_t, N * N> scan{};
  int i = 0, x = 0, y = 0;
  while (i < N * N) {
    while (y >= 0) {
      if (x < N && y < N) scan[i++] = static_cast<std::uint8_t>(y * N + x);
      --y;
      ++x;
    }
    // The next diagonal's index equals the x just reached; it starts again in column 0.
    y = x;
    x = 0;
  }
  return scan;
}

// Built at compile time: Scan4x4 orders the 16 coefficients of size 0, Scan8x8 the 64 stored for
// sizes 1 to 3.
constexpr auto Scan4x4 = DiagonalScan<4>();
constexpr auto Scan8x8 = DiagonalScan<8>();

// Table 7-6 default 8x8 lists, in diagonal scan order.
constexpr std::uint8_t DefaultIntra[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 16, 17, 16, 17, 18, 17, 18, 18, 17, 18, 21,
    19, 20, 21, 20, 19, 21, 24, 22, 22, 24, 24, 22, 22, 24, 25, 25, 27, 30, 27, 25, 25, 29,
    31, 35, 35, 31, 29, 36, 41, 44, 41, 36, 47, 54, 54, 47, 65, 70, 65, 88, 88, 115};
// Like DefaultIntra, indexed by scan position: SetDefaults writes entry i to raster position
// Scan8x8[i].
constexpr std::uint8_t DefaultInter[64] = {
    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 20,
    20, 20, 20, 20, 20, 20, 24, 24, 24, 24, 24, 24, 24, 24, 25, 25, 25, 25, 25, 25, 25, 28,
    28, 28, 28, 28, 28, 33, 33, 33, 33, 33, 41, 41, 41, 41, 54, 54, 54, 71, 71, 91};

// Table E-1.
constexpr TAVRational SampleAspectRatios[17] = {{0, 1},   {1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33},
                                                {24, 11}, {20, 11}, {32, 11}, {80, 33}, {18, 11}, {15, 11},
                                                {64, 33}, {160, 99}, {4, 3},  {3, 2},   {2, 1}};

// Sub-layer ordering values: max_dec_pic_buffering_minus1, num_reorder_pics,
// max_latency_increase_plus1.
bool ReadOrdering(TBitstreamReader& r, std::int32_t& maxDec, std::int32_t& reorder, std::int32_t& latency) {
  // a is bounded by 15, so maxDec lies in 1..16; c is read up to the int32 maximum and stored
  // minus 1, so a coded 0 gives latency -1 and a coded 5 gives 4.
  std::uint32_t a = 0, b = 0, c = 0;
  constexpr std::uint64_t MaxI32 = std::numeric_limits<std::int32_t>::max();
  if (!ReadUE(r, a, 15) || !ReadUE(r, b, MaxI32 - 1) || !ReadUE(r, c, MaxI32)) return false;
  maxDec = static_cast<std::int32_t>(a + 1);
  reorder = static_cast<std::int32_t>(b);
  latency = static_cast<std::int32_t>(static_cast<std::int64_t>(c) - 1);
  return true;
}

// Conformance-style window: four ue offsets scaled to luma samples.
bool ReadWindow(TBitstreamReader& r, TH265Window& w, std::uint32_t chromaFormatIdc) {
  // A chroma format below 3 doubles horizontal offsets and one below 2 doubles vertical ones: with
  // format 1 a coded left offset of 4 becomes 8 samples, with format 2 only horizontal offsets
  // double. Each coded value is bounded by half the 32-bit maximum so the doubling cannot wrap.
  const std::uint32_t sx = chromaFormatIdc < 3 ? 2 : 1;
  const std::uint32_t sy = chromaFormatIdc < 2 ? 2 : 1;
  std::uint32_t v[4];
  for (auto& e : v)
    if (!ReadUE(r, e, MaxU32 / 2)) return false;
  w.LeftOffset = v[0] * sx;
  w.RightOffset = v[1] * sx;
  w.TopOffset = v[2] * sy;
  w.BottomOffset = v[3] * sy;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Profile, tier and level.

bool TH265PTLCommon::Parse(TBitstreamReader& r) {
  // 88 bits are exactly the fields read below (2 + 1 + 5 + 32 + 16 + 32); the check comes before
  // the reset, so a short read leaves the object as it was.
  if (r.BitsLeft() < 88) return false;
  *this = TH265PTLCommon{};
  ProfileSpace = static_cast<std::uint8_t>(r.GetBits(2));
  TierFlag = r.GetBitBoolean();
  ProfileIDC = static_cast<std::uint8_t>(r.GetBits(5));
  ProfileCompatibilityFlags = static_cast<std::uint32_t>(r.GetBits(32));
  // The 48 constraint bits are read as 16 and then 32, the first 16 landing in the high bits.
  ConstraintIndicatorFlags = r.GetBits(16) << 32;
  ConstraintIndicatorFlags |= r.GetBits(32);
  return true;
}

// Reset first, so a failed parse leaves a cleared or partly filled value.
bool TH265ProfileTierLevel::Parse(TBitstreamReader& r, int maxNumSubLayers) {
  *this = TH265ProfileTierLevel{};
  if (!General.Parse(r)) return false;
  // With more than one sub-layer the flag pairs and reserved two-bit fields always total 16 bits
  // (8 pairs), so 8 level bits plus 16 gives 24: with 7 sub-layers, 6 pairs and 2 reserved fields.
  if (r.BitsLeft() < (maxNumSubLayers > 1 ? 24 : 8)) return false;
  General.LevelIDC = static_cast<std::uint8_t>(r.GetBits(8));
  for (int i = 0; i < maxNumSubLayers - 1; ++i) {
    SubLayerProfilePresentFlag[i] = r.GetBitBoolean();
    SubLayerLevelPresentFlag[i] = r.GetBitBoolean();
  }
  if (maxNumSubLayers > 1)
    for (int i = maxNumSubLayers - 1; i < 8; ++i) r.SkipBits(2);
  // In stream order the profile part comes before the level byte; each is read only when its flag
  // is set, and the level only with 8 bits left.
  for (int i = 0; i < maxNumSubLayers - 1; ++i) {
    if (SubLayerProfilePresentFlag[i] && !SubLayer[i].Parse(r)) return false;
    if (SubLayerLevelPresentFlag[i]) {
      if (r.BitsLeft() < 8) return false;
      SubLayer[i].LevelIDC = static_cast<std::uint8_t>(r.GetBits(8));
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// HRD.

bool TH265HRD::DecodeHrd(TBitstreamReader& r, bool commonInfPresent, int maxSubLayers) {
  bool nal = false, vcl = false, subPic = false;
  if (commonInfPresent) {
    nal = r.GetBitBoolean();
    vcl = r.GetBitBoolean();
    if (nal || vcl) {
      subPic = r.GetBitBoolean();
      // Sub-picture parameters take 19 bits of fixed fields, then 8 scale bits, 4 more with
      // sub-picture parameters, then 15 bits of delay lengths.
      if (subPic) r.SkipBits(8 + 5 + 1 + 5);
      r.SkipBits(4 + 4);
      if (subPic) r.SkipBits(4);
      r.SkipBits(5 + 5 + 5);
    }
  }
  for (int i = 0; i < maxSubLayers; ++i) {
    // A fixed general rate implies a fixed rate within the sequence. A fixed rate brings a
    // duration ue(v), otherwise a low-delay flag; a CPB count follows unless low delay is set,
    // bounded so cpbCount lies in 1..32.
    const bool fixedGeneral = r.GetBitBoolean();
    bool fixedWithinCvs = true;
    if (!fixedGeneral) fixedWithinCvs = r.GetBitBoolean();
    bool lowDelay = false;
    if (fixedWithinCvs) {
      if (!SkipUE(r)) return false;
    } else {
      lowDelay = r.GetBitBoolean();
    }
    std::uint32_t cpbCount = 1;
    if (!lowDelay) {
      std::uint32_t minus1 = 0;
      if (!ReadUE(r, minus1, 31)) return false;
      cpbCount = minus1 + 1;
    }
    // DecodeSublayerHrd lets the reader's range exception through; it is caught here and turned
    // into false. The same layout is read once for NAL and once for VCL parameters.
    try {
      if (nal) DecodeSublayerHrd(r, cpbCount, subPic);
      if (vcl) DecodeSublayerHrd(r, cpbCount, subPic);
    } catch (const EBitstreamInvalidRange&) {
      return false;
    }
  }
  return true;
}

// Per CPB: two ue(v) values, two more with sub-picture parameters, then one flag bit, all dropped.
void TH265HRD::DecodeSublayerHrd(TBitstreamReader& r, std::uint32_t cpbCount, bool subpicParamsPresent) {
  for (std::uint32_t i = 0; i < cpbCount; ++i) {
    r.GetUE();
    r.GetUE();
    if (subpicParamsPresent) {
      r.GetUE();
      r.GetUE();
    }
    r.SkipBits(1);
  }
}

// ---------------------------------------------------------------------------
// VPS.

bool TH265VPS::Parse(const std::uint8_t* data, std::int32_t len) {
  // Parsed is cleared first and set only at the end, so any early return leaves it false; the
  // other fields are not reset and may hold partial values.
  Parsed = false;
  TH26XBitstreamReader r = PayloadReader(data, len, Raw);
  VPSId = static_cast<std::uint8_t>(r.GetBits(4));
  // The two bits after the id must both be 1; any other value rejects the unit.
  if (r.GetBits(2) != 3) return false;
  MaxLayers = static_cast<std::uint8_t>(r.GetBits(6) + 1);
  MaxSubLayers = static_cast<std::uint8_t>(r.GetBits(3) + 1);
  // Three bits plus one allow 1 to 8 sub-layers; 8 is rejected.
  if (MaxSubLayers > 7) return false;
  TemporalIdNestingFlag = r.GetBitBoolean();
  r.SkipBits(16);
  if (!ProfileTierLevel.Parse(r, MaxSubLayers)) return false;
  SubLayerOrderingInfoPresentFlag = r.GetBitBoolean();
  // Without per-sub-layer ordering only the top sub-layer's entry is read; lower entries keep
  // whatever they held.
  for (int i = SubLayerOrderingInfoPresentFlag ? 0 : MaxSubLayers - 1; i < MaxSubLayers; ++i) {
    if (!ReadOrdering(r, MaxDecPicBuffering[i], NumReorderPics[i], MaxLatencyIncrease[i])) return false;
    // A reorder count above the buffering minus 1 rejects the VPS, where the SPS raises the
    // buffering instead: buffering 4 allows up to 3.
    if (NumReorderPics[i] > MaxDecPicBuffering[i] - 1) return false;
  }
  MaxLayerID = static_cast<std::uint8_t>(r.GetBits(6));
  std::uint32_t layerSets = 0;
  if (!ReadUE(r, layerSets, 1023)) return false;
  NumLayerSets = layerSets + 1;
  // One flag per layer id for each layer set after the first, skipped unread: at most 1023 * 64 =
  // 65472 bits. They are checked against the bits left first, a negative count treated as none.
  const std::uint64_t flagBits = static_cast<std::uint64_t>(NumLayerSets - 1) * (MaxLayerID + 1u);
  if (static_cast<std::uint64_t>(std::max(r.BitsLeft(), 0)) < flagBits) return false;
  SkipManyBits(r, flagBits);
  TimingInfoPresentFlag = r.GetBitBoolean();
  if (TimingInfoPresentFlag) {
    NumUnitsInTick = static_cast<std::uint32_t>(r.GetBits(32));
    TimeScale = static_cast<std::uint32_t>(r.GetBits(32));
    PocProportionalToTimingFlag = r.GetBitBoolean();
    if (PocProportionalToTimingFlag) {
      std::uint32_t ticks = 0;
      if (!ReadUE(r, ticks, MaxU32 - 1)) return false;
      NumTicksPocDiffOne = ticks + 1;
    }
    // At most one HRD per layer set. Each starts with a layer-set index, dropped; the first always
    // has common information, the others a flag saying so, and the || keeps that flag unread for i
    // == 0.
    if (!ReadUE(r, NumHrdParameters, NumLayerSets)) return false;
    for (std::uint32_t i = 0; i < NumHrdParameters; ++i) {
      if (!SkipUE(r)) return false;
      const bool common = i == 0 || r.GetBitBoolean();
      TH265HRD::DecodeHrd(r, common, MaxSubLayers);
    }
  }
  // The extension flag is skipped and any extension data is not read.
  r.SkipBits(1);
  Parsed = true;
  return true;
}

// ---------------------------------------------------------------------------
// Scaling lists.

void TH265ScalingList::SetDefaults() {
  // Size 0 (4x4) gets a flat 16 in its 16 entries, every DC value is 16, and sizes 1 to 3 take
  // DefaultIntra for matrices 0 to 2 and DefaultInter for 3 to 5, moved from scan to raster order.
  for (auto& m : Sl[0]) std::fill(m.begin(), m.begin() + 16, std::uint8_t{16});
  for (auto& dc : SlDc) dc.fill(16);
  for (int size = 1; size < 4; ++size)
    for (int matrix = 0; matrix < 6; ++matrix)
      for (int i = 0; i < 64; ++i) Sl[size][matrix][Scan8x8[i]] = matrix < 3 ? DefaultIntra[i] : DefaultInter[i];
}

// Expects SetDefaults first: a matrix predicted with delta 0 keeps what it already holds. Size 3
// codes only matrices 0 and 3, hence the step of 3.
bool TH265ScalingList::Parse(TBitstreamReader& r, std::uint32_t chromaFormatIdc) {
  for (int size = 0; size < 4; ++size) {
    for (int matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
      if (!r.GetBitBoolean()) {
        std::uint32_t delta = 0;
        // delta is bounded by the matrix index; for size 3 the reference lies three matrices back
        // per step, so matrix 3 with delta 1 copies matrix 0 and delta 2 would reach -3, rejected
        // below.
        if (!ReadUE(r, delta, static_cast<std::uint32_t>(matrix))) return false;
        if (delta != 0) {
          // Size 3 holds matrices 0 and 3 only: the reference lies delta * 3 back.
          const int ref = matrix - static_cast<int>(delta) * (size == 3 ? 3 : 1);
          if (ref < 0) return false;
          Sl[size][matrix] = Sl[size][ref];
          // Only sizes 2 and 3 have a DC value, held in SlDc at size - 2.
          if (size > 1) SlDc[size - 2][matrix] = SlDc[size - 2][ref];
        }
      } else {
        // Coefficients are coded as differences from 8, or from the DC value for sizes 2 and 3; a
        // DC in -7..247 gives 1..255. Size 0 codes 16 values, the others 64.
        int next = 8;
        const int count = std::min(64, 16 << (size * 2));
        if (size > 1) {
          std::int32_t dc = 0;
          if (!ReadSE(r, dc, -7, 247)) return false;
          next = dc + 8;
          SlDc[size - 2][matrix] = static_cast<std::uint8_t>(next);
        }
        for (int i = 0; i < count; ++i) {
          std::int32_t d = 0;
          if (!ReadSE(r, d, -128, 127)) return false;
          // Differences wrap modulo 256: from 8, a difference of -10 gives (8 - 10 + 256) % 256 =
          // 254. The value goes to the raster position of scan index i.
          next = (next + d + 256) % 256;
          Sl[size][matrix][size == 0 ? Scan4x4[i] : Scan8x8[i]] = static_cast<std::uint8_t>(next);
        }
      }
    }
  }
  // With 4:4:4 chroma the 32x32 chroma matrices 1, 2, 4 and 5, which are not coded, copy the 16x16
  // ones with their DC values.
  if (chromaFormatIdc == 3) {
    for (int matrix : {1, 2, 4, 5}) {
      Sl[3][matrix] = Sl[2][matrix];
      SlDc[1][matrix] = SlDc[0][matrix];
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// Short-term reference picture sets.

bool ParseShortTermRps(TH265ShortTermRps& rps, TBitstreamReader& r, std::uint32_t idx, const TH265SPS& sps,
                       bool inSliceHeader) {
  // idx is the index of the set being read; the SPS passes 0..NbStRps-1, so prediction is possible
  // from the second set on. With inSliceHeader the reference comes from a coded delta instead of
  // idx - 1. rps is reset first; on false it may be partly filled.
  constexpr int Max = TH265ShortTermRps::MaxEntries;
  rps = TH265ShortTermRps{};
  const bool predicted = idx != 0 && sps.NbStRps != 0 && r.GetBitBoolean();
  if (predicted) {
    std::uint32_t refIdx = idx - 1;
    if (inSliceHeader) {
      std::uint32_t deltaIdxMinus1 = 0;
      if (!ReadUE(r, deltaIdxMinus1, sps.NbStRps - 1)) return false;
      // NbStRps 5 and a coded 0 give reference 4, the last SPS set; the bound NbStRps - 1 keeps
      // refIdx in 0..NbStRps-1, and prediction needs NbStRps non-zero.
      refIdx = sps.NbStRps - (deltaIdxMinus1 + 1);
    }
    if (refIdx >= sps.StRps.size()) return false;
    const TH265ShortTermRps& ref = sps.StRps[refIdx];
    if (inSliceHeader) rps.RpsIdxNumDeltaPocs = ref.NumDeltaPocs;
    const bool sign = r.GetBitBoolean();
    std::uint32_t absMinus1 = 0;
    if (!ReadUE(r, absMinus1, 32767)) return false;
    // deltaRps lies in ±1..32768.
    const std::int32_t deltaRps = (sign ? -1 : 1) * static_cast<std::int32_t>(absMinus1 + 1);
    std::array<std::int32_t, Max> poc{};
    std::array<bool, Max> used{};
    int k = 0;
    bool useDelta = true;
    // One entry per delta of the reference set plus one more (j == NumDeltaPocs) standing for the
    // reference picture itself, whose delta is deltaRps alone. The keep flag is read only for
    // unused entries, else counts as set; an entry neither used nor kept is dropped, and more than
    // MaxEntries rejects the set.
    for (std::uint32_t j = 0; j <= ref.NumDeltaPocs; ++j) {
      const bool usedByCurr = r.GetBitBoolean();
      if (!usedByCurr) useDelta = r.GetBitBoolean();
      if (!usedByCurr && !useDelta) continue;
      if (k >= Max) return false;
      poc[k] = j < ref.NumDeltaPocs ? ref.DeltaPoc[j] + deltaRps : deltaRps;
      used[k] = usedByCurr;
      ++k;
    }
    // Ascending, then the negative ones closest first.
    for (int i = 1; i < k; ++i)
      for (int j = i; j > 0 && poc[j - 1] > poc[j]; --j) {
        std::swap(poc[j - 1], poc[j]);
        std::swap(used[j - 1], used[j]);
      }
    int negatives = 0;
    while (negatives < k && poc[negatives] < 0) ++negatives;
    std::reverse(poc.begin(), poc.begin() + negatives);
    std::reverse(used.begin(), used.begin() + negatives);
    rps.NumNegativePics = static_cast<std::uint32_t>(negatives);
    rps.NumDeltaPocs = static_cast<std::uint32_t>(k);
    rps.DeltaPoc = poc;
    rps.Used = used;
    return true;
  }
  // Explicit coding: up to 15 negative and 15 positive deltas, each the running sum of coded
  // steps. Steps coded 0 and 1 give negative deltas -1 and -3 and positive ones 1 and 3.
  std::uint32_t negative = 0, positive = 0;
  if (!ReadUE(r, negative, 15) || !ReadUE(r, positive, 15)) return false;
  rps.NumNegativePics = negative;
  rps.NumDeltaPocs = negative + positive;
  std::int32_t poc = 0;
  for (std::uint32_t i = 0; i < negative; ++i) {
    std::uint32_t minus1 = 0;
    if (!ReadUE(r, minus1, 32767)) return false;
    poc -= static_cast<std::int32_t>(minus1 + 1);
    rps.DeltaPoc[i] = poc;
    rps.Used[i] = r.GetBitBoolean();
  }
  poc = 0;
  for (std::uint32_t i = negative; i < negative + positive; ++i) {
    std::uint32_t minus1 = 0;
    if (!ReadUE(r, minus1, 32767)) return false;
    poc += static_cast<std::int32_t>(minus1 + 1);
    rps.DeltaPoc[i] = poc;
    rps.Used[i] = r.GetBitBoolean();
  }
  return true;
}

// Both sizes must be non-zero, and the product of each size plus 128 must stay below the fixed
// bound; double arithmetic keeps the product from overflowing. 1920 x 1080 gives 2048 x 1208 =
// 2473984.
bool CheckPictureSize(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return false;
  return (static_cast<double>(width) + 128.0) * (static_cast<double>(height) + 128.0) < 268435455.875;
}

// ---------------------------------------------------------------------------
// VUI.

bool TH265VUI::Parse(TBitstreamReader& r, bool applyDefDispWin, TH265SPS& sps) {
  // Aspect ratio: indexes 0..16 take the table, 255 reads an explicit 16-bit numerator and
  // denominator, and 17..254 reject the VUI.
  if (r.GetBitBoolean()) {
    const auto idc = static_cast<std::uint32_t>(r.GetBits(8));
    if (idc <= 16) {
      Sar = SampleAspectRatios[idc];
    } else if (idc == 255) {
      Sar.Num = static_cast<std::int32_t>(r.GetBits(16));
      Sar.Den = static_cast<std::int32_t>(r.GetBits(16));
    } else {
      return false;
    }
  }
  OverscanInfoPresentFlag = r.GetBitBoolean();
  if (OverscanInfoPresentFlag) OversanAppropriateFlag = r.GetBitBoolean();
  VideoSignalTypePresentFlag = r.GetBitBoolean();
  if (VideoSignalTypePresentFlag) {
    VideoFormat = static_cast<std::uint8_t>(r.GetBits(3));
    VideoFullRangeFlag = r.GetBitBoolean();
    ColorDescriptionPresentFlag = r.GetBitBoolean();
    // Besides the VUI fields this method changes sps.PixelFormat: 8-bit 4:2:0 with full range
    // becomes its full-range variant.
    if (VideoFullRangeFlag && sps.PixelFormat == AV_PIX_FMT_YUV420P) sps.PixelFormat = AV_PIX_FMT_YUVJ420P;
    if (ColorDescriptionPresentFlag) {
      ColorPrimaries = static_cast<std::uint8_t>(r.GetBits(8));
      TransferCharacteristic = static_cast<std::uint8_t>(r.GetBits(8));
      MatrixCoeffs = static_cast<std::uint8_t>(r.GetBits(8));
      // Codes above the handled range are replaced by 2.
      if (ColorPrimaries > 10) ColorPrimaries = 2;
      if (TransferCharacteristic > 18) TransferCharacteristic = 2;
      if (MatrixCoeffs > 10) MatrixCoeffs = 2;
      // Matrix coefficients 0 turn the 4:4:4 formats at 8, 10 and 12 bits into their GBR planar
      // counterparts.
      if (MatrixCoeffs == 0) {
        if (sps.PixelFormat == AV_PIX_FMT_YUV444P) sps.PixelFormat = AV_PIX_FMT_GBRP;
        else if (sps.PixelFormat == AV_PIX_FMT_YUV444P10) sps.PixelFormat = AV_PIX_FMT_GBRP10;
        else if (sps.PixelFormat == AV_PIX_FMT_YUV444P12) sps.PixelFormat = AV_PIX_FMT_GBRP12;
      }
    }
  }
  ChromaLocInfoPresentFlag = r.GetBitBoolean();
  if (ChromaLocInfoPresentFlag) {
    if (!ReadUE(r, ChromaSampleLocTypeTopField, MaxU32) || !ReadUE(r, ChromaSampleLocTypeBottomField, MaxU32))
      return false;
  }
  NeutraChromaIndicationFlag = r.GetBitBoolean();
  FieldSeqFlag = r.GetBitBoolean();
  FrameFieldInfoPresentFlag = r.GetBitBoolean();

  // Some encoders write the timing information where the display window flag
  // belongs: a flag followed by twenty zero bits is taken as that.
  TH26XBitstreamReader saved;
  saved.Assign(r);
  if (r.BitsLeft() >= 68 && r.ShowBits(21) == 0x100000)
    DefaultDisplayWindowFlag = false;
  else
    DefaultDisplayWindowFlag = r.GetBitBoolean();
  if (DefaultDisplayWindowFlag) {
    if (!ReadWindow(r, DefDispWin, sps.ChromaFormatIdc)) return false;
    if (!applyDefDispWin) DefDispWin.Clear();
  }
  bool retried = false;
  for (;;) {
    VuiTimingInfoPresentFlag = r.GetBitBoolean();
    // Timing information needs 66 more bits (two 32-bit fields and two flags). When a set timing
    // flag has fewer behind it, the reading is redone without a window: back at the saved
    // position, the bit read as the window flag is read as the timing flag. This happens at most
    // once.
    if (VuiTimingInfoPresentFlag && r.BitsLeft() < 66 && !retried) {
      retried = true;
      DefaultDisplayWindowFlag = false;
      DefDispWin.Clear();
      r.Assign(saved);
      continue;
    }
    break;
  }
  if (VuiTimingInfoPresentFlag) {
    VuiNumUnitsInTick = static_cast<std::uint32_t>(r.GetBits(32));
    VuiTimeScale = static_cast<std::uint32_t>(r.GetBits(32));
    VuiPocProportionalToTimingFlag = r.GetBitBoolean();
    if (VuiPocProportionalToTimingFlag && !ReadUE(r, VuiNumTicksPocDiffOneMinus1, MaxU32)) return false;
    VuiHrdParametersPresentFlag = r.GetBitBoolean();
    if (VuiHrdParametersPresentFlag) TH265HRD::DecodeHrd(r, true, sps.MaxSubLayers);
  }
  BitstreamRestrictionFlag = r.GetBitBoolean();
  if (BitstreamRestrictionFlag) {
    TilesFixedStructureFlag = r.GetBitBoolean();
    MotionVectorsOverPicBoundariesFlag = r.GetBitBoolean();
    RestrictedRefPicListsFlag = r.GetBitBoolean();
    // Restriction values are accepted at any 32-bit size.
    if (!ReadUE(r, MinSpatialSegmentationIdc, MaxU32) || !ReadUE(r, MaxBytesPerPicDemon, MaxU32) ||
        !ReadUE(r, MaxBitsPerMinCuDemon, MaxU32) || !ReadUE(r, Log2MaxMvLengthHorizontal, MaxU32) ||
        !ReadUE(r, Log2MaxMvLengthVertical, MaxU32))
      return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// SPS.

bool TH265SPS::MapPixelFormat() {
  // Rows are bit depths 8, 9, 10 and 12, columns the chroma format: 10-bit 4:2:0 gives
  // AV_PIX_FMT_YUV420P10, chroma format 0 a gray format. Any other depth, or a format above 3,
  // gives false and leaves PixelFormat alone.
  static constexpr TH265PixelFormat Formats[4][4] = {
      {AV_PIX_FMT_GRAY8, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P},
      {AV_PIX_FMT_GRAY16, AV_PIX_FMT_YUV420P9, AV_PIX_FMT_YUV422P9, AV_PIX_FMT_YUV444P9},
      {AV_PIX_FMT_GRAY16, AV_PIX_FMT_YUV420P10, AV_PIX_FMT_YUV422P10, AV_PIX_FMT_YUV444P10},
      {AV_PIX_FMT_GRAY16, AV_PIX_FMT_YUV420P12, AV_PIX_FMT_YUV422P12, AV_PIX_FMT_YUV444P12}};
  int row;
  switch (BitDepth) {
    case 8: row = 0; break;
    case 9: row = 1; break;
    case 10: row = 2; break;
    case 12: row = 3; break;
    default: return false;
  }
  if (ChromaFormatIdc > 3) return false;
  PixelFormat = Formats[row][ChromaFormatIdc];
  return true;
}

// The whole object is reset and Parsed set only on the last line, so any false leaves Parsed
// false. The VPS slot of the coded id must carry that id.
bool TH265SPS::Parse(const std::uint8_t* data, std::int32_t len, const TH265VPSArray& vpsList,
                     bool applyDefDispWin) {
  *this = TH265SPS{};
  TH26XBitstreamReader r = PayloadReader(data, len, Raw);
  VPSId = static_cast<std::uint8_t>(r.GetBits(4));
  if (vpsList[VPSId].VPSId != VPSId) return false;
  MaxSubLayers = static_cast<std::uint8_t>(r.GetBits(3) + 1);
  if (MaxSubLayers > 7) return false;
  TemporalIdNestingFlag = r.GetBitBoolean();
  if (!ProfileTierLevel.Parse(r, MaxSubLayers)) return false;
  if (!ReadUE(r, SPSId, 31) || !ReadUE(r, ChromaFormatIdc, 3)) return false;
  if (ChromaFormatIdc == 3) {
    // Separate colour planes make chroma format 3 count as 0 from here on.
    SeparateColourPlaneFlag = r.GetBitBoolean();
    if (SeparateColourPlaneFlag) ChromaFormatIdc = 0;
  }
  // Width and Height are the coded luma sizes before cropping; OutputWidth and OutputHeight below
  // hold the cropped size.
  if (!ReadUE(r, Width, MaxU32) || !ReadUE(r, Height, MaxU32) || !CheckPictureSize(Width, Height)) return false;
  if (r.GetBitBoolean()) {
    // The conformance window also starts the output window, which the VUI display window may
    // enlarge below.
    if (!ReadWindow(r, PicConfWin, ChromaFormatIdc)) return false;
    OutputWindow = PicConfWin;
  }
  // Depths are coded minus 8 and bounded at 8, so 8..16; chroma must match luma except for
  // monochrome, and MapPixelFormat then accepts only 8, 9, 10 and 12.
  if (!ReadUE(r, BitDepth, 8) || !ReadUE(r, BitDepthChroma, 8)) return false;
  BitDepth += 8;
  BitDepthChroma += 8;
  if (ChromaFormatIdc != 0 && BitDepth != BitDepthChroma) return false;
  if (!MapPixelFormat()) return false;
  // Log2MaxPocLsb lies in 4..16, so the long-term LSBs read with it fit their 16-bit fields.
  if (!ReadUE(r, Log2MaxPocLsb, 12)) return false;
  Log2MaxPocLsb += 4;
  const bool ordering = r.GetBitBoolean();
  for (int i = ordering ? 0 : MaxSubLayers - 1; i < MaxSubLayers; ++i) {
    TH265TemporalLayer& t = TemporalLayers[i];
    if (!ReadOrdering(r, t.MaxDecPicBuffering, t.NumReorderPics, t.MaxLatencyIncrease)) return false;
    // A reorder count above the buffering minus 1 raises the buffering to reorder + 1 rather than
    // rejecting: reorder 4 with buffering 3 gives buffering 5.
    if (t.NumReorderPics > t.MaxDecPicBuffering - 1) t.MaxDecPicBuffering = t.NumReorderPics + 1;
  }
  // Without per-sub-layer ordering only the top entry was read; lower sub-layers copy it.
  if (!ordering)
    for (int i = 0; i < MaxSubLayers - 1; ++i) TemporalLayers[i] = TemporalLayers[MaxSubLayers - 1];

  // Sizes are log2 values; the minimum coding block is coded minus 3 and the minimum transform
  // block minus 2, and the latter must be smaller: coding 8 with transform 4 passes, 8 with 8
  // fails.
  std::uint32_t minCbMinus3 = 0, diffTrafo = 0;
  if (!ReadUE(r, minCbMinus3, 27) || !ReadUE(r, Log2DiffMaxMinCodingBlockSize, 30) ||
      !ReadUE(r, Log2MinTbSize, 28) || !ReadUE(r, diffTrafo, 30))
    return false;
  Log2MinCbSize = minCbMinus3 + 3;
  Log2MinTbSize += 2;
  Log2MaxTrafoSize = Log2MinTbSize + diffTrafo;
  if (Log2MinTbSize >= Log2MinCbSize) return false;
  if (!ReadUE(r, MaxTransformHierarchyDepthInter, MaxU32) || !ReadUE(r, MaxTransformHierarchyDepthIntra, MaxU32))
    return false;

  ScalingListEnableFlag = r.GetBitBoolean();
  if (ScalingListEnableFlag) {
    // Defaults apply whenever scaling lists are enabled; coded lists override them only when the
    // next flag is set.
    ScalingList.SetDefaults();
    if (r.GetBitBoolean() && !ScalingList.Parse(r, ChromaFormatIdc)) return false;
  }
  AmpEnabledFlag = r.GetBitBoolean();
  SaoEnabled = r.GetBitBoolean();
  PCMEnabledFlag = r.GetBitBoolean();
  if (PCMEnabledFlag) {
    // PCM depths are 4 bits plus 1 (1..16); a luma PCM depth above BitDepth rejects the SPS.
    PCM.BitDepth = static_cast<std::uint8_t>(r.GetBits(4) + 1);
    PCM.BitDepthChroma = static_cast<std::uint8_t>(r.GetBits(4) + 1);
    std::uint32_t minPcm = 0, diffPcm = 0;
    if (!ReadUE(r, minPcm, 27) || !ReadUE(r, diffPcm, 30)) return false;
    PCM.Log2MinPcmCbSize = minPcm + 3;
    PCM.Log2MaxPcmCbSize = PCM.Log2MinPcmCbSize + diffPcm;
    if (PCM.BitDepth > BitDepth) return false;
    PCM.LoopFilterDisableFlag = r.GetBitBoolean();
  }
  // Up to 64 sets, parsed in order, since a predicted set refers to sets already in StRps.
  if (!ReadUE(r, NbStRps, 64)) return false;
  for (std::uint32_t i = 0; i < NbStRps; ++i)
    if (!ParseShortTermRps(StRps[i], r, i, *this, false)) return false;
  LongTermRefPicsPresentFlag = r.GetBitBoolean();
  if (LongTermRefPicsPresentFlag) {
    std::uint32_t count = 0;
    if (!ReadUE(r, count, 31)) return false;
    // At most 31 long-term LSB values, each Log2MaxPocLsb bits wide.
    NumLongTermRefPicsSps = static_cast<std::uint8_t>(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      LtRefPicPocLsbSps[i] = static_cast<std::uint16_t>(r.GetBits(static_cast<int>(Log2MaxPocLsb)));
      UsedByCurrPicLtSpsFlag[i] = r.GetBitBoolean();
    }
  }
  SpsTemporalMvpEnabledFlag = r.GetBitBoolean();
  SpsStrongIntraSmoothingEnableFlag = r.GetBitBoolean();
  // The aspect ratio starts at 0/1, so an SPS without VUI, or a VUI without aspect ratio, reports
  // 0/1.
  VUI.Sar = TAVRational{0, 1};
  VUIPresent = r.GetBitBoolean();
  if (VUIPresent) VUI.Parse(r, applyDefDispWin, *this);
  // Only the range extension is read; the seven other extension flags are skipped and their data
  // is not read. Inside the range extension three flags are skipped unstored.
  if (r.GetBitBoolean()) {
    const bool rangeExtension = r.GetBitBoolean();
    r.SkipBits(7);
    if (rangeExtension) {
      TransformSkipRotationEnabledFlag = r.GetBitBoolean();
      TransformSkipContextEnabledFlag = r.GetBitBoolean();
      ImplicitRdpcmEnabledFlag = r.GetBitBoolean();
      ExplicitRdpcmEnabledFlag = r.GetBitBoolean();
      r.SkipBits(1);
      IntraSmoothingDisabledFlag = r.GetBitBoolean();
      r.SkipBits(1);
      PersistentRiceAdaptationEnabledFlag = r.GetBitBoolean();
      r.SkipBits(1);
    }
  }
  // Only with applyDefDispWin does the VUI display window add to the cropping; otherwise VUI.Parse
  // has already cleared it.
  if (applyDefDispWin) {
    // Saturating: a sum that wrapped would turn two offsets past the picture
    // into a small one.
    const auto add = [](std::uint32_t& offset, std::uint32_t more) {
      offset = static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{offset} + more, MaxU32));
    };
    add(OutputWindow.LeftOffset, VUI.DefDispWin.LeftOffset);
    add(OutputWindow.RightOffset, VUI.DefDispWin.RightOffset);
    add(OutputWindow.TopOffset, VUI.DefDispWin.TopOffset);
    add(OutputWindow.BottomOffset, VUI.DefDispWin.BottomOffset);
  }
  const std::uint64_t horizontal = std::uint64_t{OutputWindow.LeftOffset} + OutputWindow.RightOffset;
  const std::uint64_t vertical = std::uint64_t{OutputWindow.TopOffset} + OutputWindow.BottomOffset;
  // Offsets that together cover the whole width or height clear both windows and give the full
  // coded size: width 1920 with offsets summing to 1920 falls back, while height 1088 with a
  // bottom offset of 8 gives 1080.
  if (horizontal >= Width || vertical >= Height) {
    PicConfWin.Clear();
    OutputWindow.Clear();
    OutputWidth = Width;
    OutputHeight = Height;
  } else {
    OutputWidth = Width - static_cast<std::uint32_t>(horizontal);
    OutputHeight = Height - static_cast<std::uint32_t>(vertical);
  }

  Log2CtbSize = Log2MinCbSize + Log2DiffMaxMinCodingBlockSize;
  // CTBs of 16, 32 or 64 samples only.
  if (Log2CtbSize < 4 || Log2CtbSize > 6) return false;
  Log2MinPuSize = Log2MinCbSize - 1;
  const std::uint32_t ctb = 1u << Log2CtbSize;
  // CTB counts round up, minimum block counts round down: 1920 x 1080 with 64-sample CTBs gives 30
  // x 17 = 510 CTBs.
  CtbWidth = (Width + ctb - 1) >> Log2CtbSize;
  CtbHeight = (Height + ctb - 1) >> Log2CtbSize;
  CtbSize = CtbWidth * CtbHeight;
  MinCbWidth = Width >> Log2MinCbSize;
  MinCbHeight = Height >> Log2MinCbSize;
  MinTbWidth = Width >> Log2MinTbSize;
  MinTbHeight = Height >> Log2MinTbSize;
  MinPuWidth = Width >> Log2MinPuSize;
  MinPuHeight = Height >> Log2MinPuSize;
  // Minimum transform blocks across one CTB, minus 1: 64-sample CTBs with 4-sample blocks give 15.
  TbMask = (1u << (Log2CtbSize - Log2MinTbSize)) - 1;
  // 10-bit video gives 12.
  QpBdOffset = 6 * (static_cast<std::int32_t>(BitDepth) - 8);
  const std::uint32_t depthRoom = Log2CtbSize - Log2MinTbSize;
  // Transform depth may not exceed the CTB-to-minimum-transform log2 difference, and the largest
  // transform is limited to the CTB and to 32 samples.
  if (MaxTransformHierarchyDepthInter > depthRoom || MaxTransformHierarchyDepthIntra > depthRoom) return false;
  if (Log2MaxTrafoSize > std::min<std::uint32_t>(Log2CtbSize, 5)) return false;
  Parsed = true;
  return true;
}

// ---------------------------------------------------------------------------
// PPS.

void TH265PPS::Clear() { *this = TH265PPS{}; }

// Swapping with empty vectors frees their memory, which clear() would keep.
void TH265PPS::DropCtbTables() {
  std::vector<std::int32_t>().swap(TilePosRs);
  std::vector<std::int32_t>().swap(CtbAddrRsToTs);
  std::vector<std::int32_t>().swap(CtbAddrTsToRs);
  std::vector<std::int32_t>().swap(TileId);
}

// sps is not used. The transform-skip block size is read only with transform skip enabled, coded
// minus 2. Up to five Cb/Cr offset pairs, each within int8 range.
bool TH265PPS::ParseRangeExtensions(TBitstreamReader& r, const TH265SPS& sps) {
  (void)sps;
  if (TransformSkipEnabledFlag) {
    if (!ReadUE(r, Log2MaxTransformSkipBlockSize, 30)) return false;
    Log2MaxTransformSkipBlockSize += 2;
  }
  CrossComponentPredictionEnabledFlag = r.GetBitBoolean();
  ChromaQpOffsetListEnabledFlag = r.GetBitBoolean();
  if (ChromaQpOffsetListEnabledFlag) {
    if (!ReadUE(r, DiffCuChromaQpOffsetDepth, MaxU32) || !ReadUE(r, ChromaQpOffsetListLenMinus1, 4)) return false;
    for (std::uint32_t i = 0; i <= ChromaQpOffsetListLenMinus1; ++i) {
      std::int32_t cb = 0, cr = 0;
      if (!ReadSE(r, cb, -128, 127) || !ReadSE(r, cr, -128, 127)) return false;
      CbQpOffsetList[i] = static_cast<std::int8_t>(cb);
      CrQpOffsetList[i] = static_cast<std::int8_t>(cr);
    }
  }
  return ReadUE(r, Log2SaoOffsetScaleLuma, MaxU32) && ReadUE(r, Log2SaoOffsetScaleChroma, MaxU32);
}

bool TH265PPS::Parse(const std::uint8_t* data, std::int32_t len, const TH265SPSArray& spsArray) {
  // Clear, then the values an absent field stands for: one uniform tile, loop filter across tiles
  // on, transform-skip blocks of log2 2.
  Clear();
  LoopFilterAcrossTilesEnabledFlag = true;
  NumTileColumns = 1;
  NumTileRows = 1;
  UniformSpacingFlag = true;
  Log2MaxTransformSkipBlockSize = 2;
  TH26XBitstreamReader r = PayloadReader(data, len, Raw);
  // The SPS slot must carry the coded id but need not be parsed yet; see the Setup call at the
  // end.
  if (!ReadUE(r, PPSId, 255) || !ReadUE(r, SPSId, 31)) return false;
  const TH265SPS& sps = spsArray[SPSId];
  if (sps.SPSId != SPSId) return false;
  DependentSliceSegmentsEnabledFlag = r.GetBitBoolean();
  OutputFlagPresentFlag = r.GetBitBoolean();
  NumExtraSliceHeaderBits = static_cast<std::uint32_t>(r.GetBits(3));
  SignDataHidingFlag = r.GetBitBoolean();
  CabacInitPresentFlag = r.GetBitBoolean();
  // Stored plus 1; the bound keeps the increment from wrapping.
  if (!ReadUE(r, NumRefIdx10DefaultActive, MaxU32 - 1) || !ReadUE(r, NumRefIdxL1DefaultActive, MaxU32 - 1))
    return false;
  ++NumRefIdx10DefaultActive;
  ++NumRefIdxL1DefaultActive;
  if (!ReadSE(r, PicInitQpMinus26, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
    return false;
  ConstrainedIntraPredFlag = r.GetBitBoolean();
  TransformSkipEnabledFlag = r.GetBitBoolean();
  CuQpDeltaEnabledFlag = r.GetBitBoolean();
  if (CuQpDeltaEnabledFlag && !ReadUE(r, DiffCuQpDeltaDepth, sps.Log2DiffMaxMinCodingBlockSize)) return false;
  if (!ReadSE(r, CbQpOffset, -12, 12) || !ReadSE(r, CrQpOffset, -12, 12)) return false;
  PicSliveLevelChromaQpOffsetsPresentFlag = r.GetBitBoolean();
  WeightedPredFlag = r.GetBitBoolean();
  WeightedBipredFlag = r.GetBitBoolean();
  TransquantBypassEnableFlag = r.GetBitBoolean();
  TilesEnabledFlag = r.GetBitBoolean();
  EntropyCodingSyncEnabledFlag = r.GetBitBoolean();
  if (TilesEnabledFlag) {
    // A tile is at least one CTB wide and high.
    if (!ReadUE(r, NumTileColumns, std::max<std::uint32_t>(sps.CtbWidth, 1) - 1) ||
        !ReadUE(r, NumTileRows, std::max<std::uint32_t>(sps.CtbHeight, 1) - 1))
      return false;
    // Counts therefore lie in 1..CtbWidth and 1..CtbHeight; the max with 1 keeps the bound from
    // wrapping below 0 when the SPS has no CTB size yet.
    ++NumTileColumns;
    ++NumTileRows;
    UniformSpacingFlag = r.GetBitBoolean();
    // Explicit sizes are coded for all but the last column and row; their sum must leave at least
    // one CTB, and Setup gives the rest to the last: CtbWidth 30 with columns 10 and 10 leaves 10.
    if (!UniformSpacingFlag) {
      ColumnWidth.assign(NumTileColumns, 0);
      RowHeight.assign(NumTileRows, 0);
      std::uint64_t sum = 0;
      for (std::uint32_t i = 0; i + 1 < NumTileColumns; ++i) {
        std::uint32_t w = 0;
        if (!ReadUE(r, w, sps.CtbWidth)) return false;
        ColumnWidth[i] = static_cast<std::int32_t>(w + 1);
        sum += w + 1;
      }
      if (sum >= sps.CtbWidth) return false;
      sum = 0;
      for (std::uint32_t i = 0; i + 1 < NumTileRows; ++i) {
        std::uint32_t h = 0;
        if (!ReadUE(r, h, sps.CtbHeight)) return false;
        RowHeight[i] = static_cast<std::int32_t>(h + 1);
        sum += h + 1;
      }
      if (sum >= sps.CtbHeight) return false;
    }
    LoopFilterAcrossTilesEnabledFlag = r.GetBitBoolean();
  }
  SeqLoopFilterAcrossSlicesEnabledFlag = r.GetBitBoolean();
  DeblockingFilterControlPresentFlag = r.GetBitBoolean();
  if (DeblockingFilterControlPresentFlag) {
    DeblockingFilterOverrideEnabledFlag = r.GetBitBoolean();
    DisableDbf = r.GetBitBoolean();
    if (!DisableDbf) {
      std::int32_t beta = 0, tc = 0;
      if (!ReadSE(r, beta, -6, 6) || !ReadSE(r, tc, -6, 6)) return false;
      // Offsets are coded halved: a coded -6..6 is stored as -12..12.
      BetaOffset = beta * 2;
      TcOffset = tc * 2;
    }
  }
  ScalingListDataPresentFlag = r.GetBitBoolean();
  if (ScalingListDataPresentFlag) {
    ScalingList.SetDefaults();
    if (!ScalingList.Parse(r, sps.ChromaFormatIdc)) return false;
  }
  ListsModificationPresentFlag = r.GetBitBoolean();
  // The merge level is coded minus 2 and bounded by the CTB log2 size minus 2, so it lies in
  // 2..Log2CtbSize.
  if (!ReadUE(r, Log2ParallelMergeLevel, sps.Log2CtbSize >= 2 ? sps.Log2CtbSize - 2 : 0)) return false;
  Log2ParallelMergeLevel += 2;
  SliceHeaderExtensionPresentFlag = r.GetBitBoolean();
  if (r.GetBitBoolean()) {
    const bool rangeExtension = r.GetBitBoolean();
    r.SkipBits(7);
    // Range extension data is read only for general profile 4; otherwise it, and any later
    // extension data, is left unread.
    if (rangeExtension && sps.ProfileTierLevel.General.ProfileIDC == 4 && !ParseRangeExtensions(r, sps))
      return false;
  }
  // Over an SPS not yet met the tables wait for the slice that uses this PPS.
  if (sps.Parsed && !Setup(&sps, false)) return false;
  Parsed = true;
  return true;
}

// Builds the tile layout for sps: column widths, row heights, their boundaries and the tile column
// of each CTB column; with ctbTables also the raster and tile-scan address tables and tile ids,
// otherwise those tables are freed. Tiles may not outnumber CTBs in either direction.
bool TH265PPS::Setup(PH265SPS sps, bool ctbTables) {
  if (sps == nullptr) return false;
  const std::uint32_t ctbWidth = sps->CtbWidth;
  const std::uint32_t ctbHeight = sps->CtbHeight;
  if (NumTileColumns == 0 || NumTileRows == 0 || NumTileColumns > ctbWidth || NumTileRows > ctbHeight) return false;
  const auto spacing = [&](std::vector<std::int32_t>& sizes, std::uint32_t count, std::uint32_t total) {
    if (UniformSpacingFlag) {
      sizes.assign(count, 0);
      // Uniform sizes spread the remainder: 30 CTBs over 4 tiles give 7, 8, 7, 8.
      for (std::uint32_t i = 0; i < count; ++i)
        sizes[i] = static_cast<std::int32_t>(((i + 1) * std::uint64_t{total}) / count - (i * std::uint64_t{total}) / count);
      return true;
    }
    // Explicit sizes must have been read for count tiles; the last gets what the others leave and
    // must get at least one.
    if (sizes.size() != count) return false;
    std::int64_t sum = 0;
    for (std::uint32_t i = 0; i + 1 < count; ++i) sum += sizes[i];
    if (sum >= total) return false;
    sizes[count - 1] = static_cast<std::int32_t>(total - sum);
    return true;
  };
  if (!spacing(ColumnWidth, NumTileColumns, ctbWidth) || !spacing(RowHeight, NumTileRows, ctbHeight)) return false;
  // Boundaries are prefix sums: sizes 7, 8, 7, 8 give 0, 7, 15, 22, 30.
  const auto bounds = [](std::vector<std::int32_t>& bd, const std::vector<std::int32_t>& sizes) {
    bd.assign(sizes.size() + 1, 0);
    for (std::size_t i = 0; i < sizes.size(); ++i) bd[i + 1] = bd[i] + sizes[i];
  };
  bounds(ColBd, ColumnWidth);
  bounds(RowBd, RowHeight);
  ColIdxX.assign(ctbWidth, 0);
  // Each tile is at least one CTB wide, so stepping at most one tile per column suffices; with the
  // boundaries above, columns 0..6 get tile 0 and 7..14 tile 1.
  for (std::uint32_t i = 0, x = 0; x < ctbWidth; ++x) {
    if (static_cast<std::int32_t>(x) >= ColBd[i + 1]) ++i;
    ColIdxX[x] = static_cast<std::int32_t>(i);
  }
  if (!ctbTables) {
    DropCtbTables();
    return true;
  }
  // Tiles number up to one per CTB: TilePosRs is as large as the per-CTB tables.
  TilePosRs.assign(std::size_t{NumTileColumns} * NumTileRows, 0);
  // Raster address of each tile's top-left CTB.
  for (std::uint32_t j = 0; j < NumTileRows; ++j)
    for (std::uint32_t i = 0; i < NumTileColumns; ++i)
      TilePosRs[j * NumTileColumns + i] = RowBd[j] * static_cast<std::int32_t>(ctbWidth) + ColBd[i];
  std::vector<std::int32_t> rowIdxY(ctbHeight, 0);
  for (std::uint32_t j = 0, y = 0; y < ctbHeight; ++y) {
    if (static_cast<std::int32_t>(y) >= RowBd[j + 1]) ++j;
    rowIdxY[y] = static_cast<std::int32_t>(j);
  }
  const std::size_t ctbCount = std::size_t{ctbWidth} * ctbHeight;
  CtbAddrRsToTs.assign(ctbCount, 0);
  CtbAddrTsToRs.assign(ctbCount, 0);
  TileId.assign(ctbCount, 0);
  // The tiles before a CTB's tile in its tile row, the tile rows above, then its
  // place inside its tile.
  for (std::size_t rs = 0; rs < ctbCount; ++rs) {
    const auto x = static_cast<std::int32_t>(rs % ctbWidth);
    const auto y = static_cast<std::int32_t>(rs / ctbWidth);
    const std::int32_t tileX = ColIdxX[static_cast<std::size_t>(x)];
    const std::int32_t tileY = rowIdxY[static_cast<std::size_t>(y)];
    // Four CTBs wide, two tile columns of 2 and one tile row of height 2: CTB (2, 0) gets 2 * 2 +
    // 0 + 0 + 0 = 4 and CTB (0, 1) gets 0 + 0 + 1 * 2 + 0 = 2.
    const std::int64_t ts = std::int64_t{RowHeight[tileY]} * ColBd[tileX] + std::int64_t{ctbWidth} * RowBd[tileY] +
                            std::int64_t{y - RowBd[tileY]} * ColumnWidth[tileX] + x - ColBd[tileX];
    CtbAddrRsToTs[rs] = static_cast<std::int32_t>(ts);
    // Both directions and the tile id are filled in one pass; TileId is indexed by tile-scan
    // address.
    CtbAddrTsToRs[static_cast<std::size_t>(ts)] = static_cast<std::int32_t>(rs);
    TileId[static_cast<std::size_t>(ts)] = tileY * static_cast<std::int32_t>(NumTileColumns) + tileX;
  }
  return true;
}

// ---------------------------------------------------------------------------
// NAL units.

bool ReadH265NalHeader(const std::uint8_t* header, std::uint8_t& nalType) {
  // Bytes 0x40 0x01 give 0x4001: forbidden bit 0, type 32, layer 0, temporal field 1, so accepted.
  // Types above 40, a non-zero layer id or a zero temporal field are rejected.
  const std::uint16_t h = static_cast<std::uint16_t>((header[0] << 8) | header[1]);
  const std::uint8_t type = (h >> 9) & 0x3F;
  if ((h & 0x8000) != 0 || type > 40 || ((h >> 3) & 0x3F) != 0 || (h & 7) == 0) return false;
  nalType = type;
  return true;
}

// Returns the position of the 00 00 01 itself, so with a four-byte start code the leading zero
// stays at the end of the previous unit. Only positions up to len - 5 are tried, keeping both
// header bytes inside len; a start code with a rejected header is passed over.
std::int32_t FindH265StartCode(const std::uint8_t* data, std::int32_t len, std::int32_t startPos,
                               std::uint8_t& nalType) {
  if (data == nullptr || startPos < 0) return -1;
  for (std::int32_t p = startPos; p <= len - 5; ++p) {
    // A byte above 1 at p + 2 rules out start codes at p, p + 1 and p + 2, hence two added plus
    // the loop's own step.
    if (data[p + 2] > 1) {
      p += 2;  // none of the next two positions can start 00 00 01
      continue;
    }
    if (data[p] == 0 && data[p + 1] == 0 && data[p + 2] == 1 && ReadH265NalHeader(data + p + 3, nalType)) return p;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// TH265FrameBuilder.

namespace {

// Slice types 0 B, 1 P, 2 I; any other value gives 0, which AppendSlice ignores.
std::uint16_t SliceTypeCode(std::uint8_t sliceType) {
  switch (sliceType) {
    case 0: return vftH265B;
    case 1: return vftH265P;
    case 2: return vftH265I;
    default: return 0;
  }
}

// Types 0..9 and 16..21, the slice segment types.
bool IsSliceNalType(std::uint8_t t) { return t <= 9 || (t >= 16 && t <= 21); }

// Types that begin an access unit.
bool BeginsAccessUnit(std::uint8_t t) {
  return (t >= 32 && t <= 35) || t == 39 || (t >= 41 && t <= 44) || (t >= 48 && t <= 55);
}

}  // namespace

TH265FrameBuilder::TH265FrameBuilder() : buffer_(std::make_unique<sentrova::base::TTimestampedBuffer>()) {}
TH265FrameBuilder::~TH265FrameBuilder() = default;

std::int32_t TH265FrameBuilder::BufferedBytes() const { return buffer_->GetSize(); }

void TH265FrameBuilder::AddSettingsNAL(const std::uint8_t* data, std::int32_t len) {
  std::uint8_t type = 0;
  const std::int32_t p = FindH265StartCode(data, len, 0, type);
  if (p < 0) return;
  if (type == 32) VPSBytes.assign(data + p, data + len);
  else if (type == 33) SPSBytes.assign(data + p, data + len);
  else if (type == 34) PPSBytes.assign(data + p, data + len);
  if (frameInProgress_) FrameCompleted();
}

void TH265FrameBuilder::AddSliceNAL(const std::uint8_t* data, std::int32_t len, std::uint8_t sliceType,
                                    TDateTime timestamp) {
  std::uint8_t type = 0;
  const std::int32_t p = FindH265StartCode(data, len, 0, type);
  if (p < 0) return;
  // A slice begins a new frame only while one is in progress: when its type begins an access unit,
  // or when the top bit of byte 5 is set, the first_slice_segment_in_pic_flag after a three-byte
  // start code and two-byte header. Reading byte 5 assumes the unit starts at data.
  bool begins = false;
  if (frameInProgress_) {
    begins = BeginsAccessUnit(type);
    if (!begins && IsSliceNalType(type) && len > 5) begins = (data[5] & 0x80) != 0;
  }
  if (begins) {
    // The unit may lie in the parser's buffer, which OnFrame may reset or feed:
    // it is copied before the frame goes out.
    const TBytes unit(data + p, data + len);
    const std::uint32_t resets = resets_;
    FrameCompleted();
    // A handler that reset the parser dropped this unit with the rest.
    if (resets_ != resets) return;
    AppendSlice(unit.data(), static_cast<std::int32_t>(unit.size()), sliceType, timestamp);
  } else {
    // Continuing slices are appended in place from their start code.
    AppendSlice(data + p, len - p, sliceType, timestamp);
  }
}

void TH265FrameBuilder::AppendSlice(const std::uint8_t* unit, std::int32_t len, std::uint8_t sliceType,
                                    TDateTime timestamp) {
  if (const std::uint16_t code = SliceTypeCode(sliceType); code != 0) frameTypeCode_ = code;
  buffer_->AppendBuffer(unit, len, timestamp);
  frameInProgress_ = true;
}

void TH265FrameBuilder::AddData(const std::uint8_t* data, std::int32_t len, TDateTime timestamp) {
  // Appended without marking a frame in progress or setting a type, so such bytes alone never
  // produce a frame.
  buffer_->AppendBuffer(data, len, timestamp);
}

void TH265FrameBuilder::FrameCompleted() {
  // Without all three parameter sets nothing is handed out: the buffered bytes are dropped and
  // frameInProgress_ and the type code stay as they are.
  if (VPSBytes.empty() || SPSBytes.empty() || PPSBytes.empty()) {
    buffer_->ClearBuffer(false);
    return;
  }
  // An empty buffer, no frame in progress or a type code outside vftH265I..vftH265B leaves the
  // buffer and state untouched.
  if (buffer_->GetSize() == 0 || !frameInProgress_ || frameTypeCode_ < vftH265I || frameTypeCode_ > vftH265B) return;
  if (frameTypeCode_ == vftH265I) {
    TBytes sets;
    sets.reserve(VPSBytes.size() + SPSBytes.size() + PPSBytes.size());
    sets.insert(sets.end(), VPSBytes.begin(), VPSBytes.end());
    sets.insert(sets.end(), SPSBytes.begin(), SPSBytes.end());
    sets.insert(sets.end(), PPSBytes.begin(), PPSBytes.end());
    buffer_->AddBuffer(sets.data(), 0, static_cast<std::int32_t>(sets.size()), buffer_->GetTimestamp(0));
  }
  if (OnFrame) {
    // frame.Data points into the builder's buffer and is valid only during the call; the buffer is
    // cleared right after.
    TVideoFrame frame;
    frame.Data = buffer_->Memory();
    frame.Len = buffer_->GetSize();
    frame.Timestamp = buffer_->GetTimestamp(0);
    frame.FrameType = frameTypeCode_;
    OnFrame(this, &frame);
  }
  buffer_->ClearBuffer(false);
  frameInProgress_ = false;
  frameTypeCode_ = 0;
}

void TH265FrameBuilder::Reset() {
  // The counter lets AddSliceNAL notice a Reset made from inside OnFrame.
  ++resets_;
  buffer_->ClearBuffer(false);
  frameTypeCode_ = 0;
  frameInProgress_ = false;
}

// ---------------------------------------------------------------------------
// TH265Parser.

TH265Parser::TH265Parser()
    : Clock(&sentrova::base::NowDateTime),
      buffer_(std::make_unique<sentrova::base::TTimestampedBuffer>()),
      vpsList_(std::make_unique<TH265VPSArray>()),
      spsList_(std::make_unique<TH265SPSArray>()),
      ppsList_(std::make_unique<TH265PPSArray>()),
      frameBuilder_(std::make_unique<TH265FrameBuilder>()) {
  // Builder frames reach the owner through FrameBuilderFrame, with the parser as sender.
  frameBuilder_->OnFrame = TH265FrameBuilder::TFrameEvent::Of<&TH265Parser::FrameBuilderFrame>(this);
}

TH265Parser::~TH265Parser() = default;

std::int32_t TH265Parser::BufferedBytes() const { return buffer_->GetSize(); }

void TH265Parser::FrameBuilderFrame(void* /*sender*/, const TVideoFrame* frame) {
  if (OnFrame) OnFrame(this, frame);
}

bool TH265Parser::AddH265Data(const std::uint8_t* data, std::int32_t len, TDateTime timestamp, bool parse) {
  // Null data or a negative length is refused. When the buffer would pass MaxBufferSize, what is
  // buffered is cleared and the new bytes dropped. A timestamp of 0 or less takes Clock, or the
  // local time when Clock is empty.
  if (data == nullptr || len < 0) return false;
  if (static_cast<std::int64_t>(buffer_->GetSize()) + len > MaxBufferSize) {
    ClearBuffer(true);
    return false;
  }
  if (timestamp <= 0) timestamp = Clock ? Clock() : sentrova::base::NowDateTime();
  buffer_->AppendBuffer(data, len, timestamp);
  // With parse false the bytes are only buffered.
  if (parse) ParseBufferedData();
  return true;
}

bool TH265Parser::AddH265Frame(const std::uint8_t* data, std::int32_t len, TDateTime timestamp) {
  // A whole frame: what is buffered is dropped first, and the walk runs with final set, so the
  // last unit ends at the frame's end instead of waiting for another start code.
  if (data == nullptr || len < 0 || len > MaxBufferSize) return false;
  ClearBuffer(false);
  if (timestamp <= 0) timestamp = Clock ? Clock() : sentrova::base::NowDateTime();
  buffer_->AppendBuffer(data, len, timestamp);
  ParseBuffer(true);
  return true;
}

void TH265Parser::ClearBuffer(bool releaseMemory) {
  // The counter lets ParseBuffer notice a clear made from inside OnFrame; the resume positions
  // lose meaning with the bytes.
  ++bufferClears_;
  buffer_->ClearBuffer(releaseMemory);
  resumeUnit_ = -1;
  resumeSearch_ = 0;
}

void TH265Parser::ParseBuffer(bool final) {
  // Bytes that OnFrame feeds in during a walk wait for the next call.
  if (parsing_) return;
  // Sets parsing_ for the walk and clears it on every return, exceptions included.
  struct TParsing {
    bool& Flag;
    explicit TParsing(bool& flag) : Flag(flag) { Flag = true; }
    ~TParsing() { Flag = false; }
  } parsing(parsing_);
  const std::uint8_t* mem = buffer_->Memory();
  const std::int32_t size = buffer_->GetSize();
  const std::uint32_t clears = bufferClears_;
  // What the last call searched is not searched again: the unfinished unit it
  // left at the front, or the bytes in which it found no start code.
  std::int32_t pos = resumeUnit_ >= 0 ? resumeUnit_ : std::min(resumeSearch_, size);
  // A call that left an unfinished unit at 100 in 500 bytes stored 100 and 496; the next starts at
  // 100 and looks for its end from 496 only.
  std::int32_t endFrom = resumeUnit_ >= 0 ? resumeSearch_ : 0;
  resumeUnit_ = -1;
  resumeSearch_ = 0;
  std::int32_t lastEnd = 0;
  while (pos < size) {
    std::uint8_t type = 0, nextType = 0;
    const std::int32_t p = FindH265StartCode(mem, size, pos, type);
    if (p < 0) {
      // The last 4 bytes are searched again next time: a start code there may have its header in
      // bytes yet to come.
      resumeSearch_ = std::max(pos, size - 4);
      break;
    }
    // The end search skips the bytes already searched, once only.
    std::int32_t n = FindH265StartCode(mem, size, std::max(p + 1, endFrom), nextType);
    endFrom = 0;
    if (n < 0) {
      // Without final, a unit with no following start code is incomplete; it and its search
      // position are kept and the walk stops.
      if (!final) {
        resumeUnit_ = p;
        resumeSearch_ = std::max(p + 1, size - 4);
        break;
      }
      n = size;
    }
    lastEnd = n;
    // Units of 5 bytes or fewer, at most a start code and header, are passed over as handled. The
    // timestamp is that of the piece holding the start code.
    const bool handled = n - p <= 5 || HandleNal(mem + p, n - p, type, buffer_->GetTimestamp(p));
    // OnFrame reset the parser: the buffer is no longer the one walked. Bytes
    // it appended may have moved the walked ones.
    if (bufferClears_ != clears) return;
    mem = buffer_->Memory();
    // A unit HandleNal refuses is dropped with those before it, since lastEnd already covers it;
    // the walk stops and the rest waits for the next call.
    if (!handled) break;
    pos = n;
  }
  // Consumed bytes, including any before the first start code, are deleted and the resume
  // positions shift with them: a unit at 400 after deleting 300 resumes at 100.
  buffer_->DeleteBuffer(lastEnd);
  if (resumeUnit_ >= 0) resumeUnit_ -= lastEnd;
  resumeSearch_ = std::max(0, resumeSearch_ - lastEnd);
}

bool TH265Parser::ParseParameterSet(const std::uint8_t* payload, std::int32_t len, std::uint8_t nalType) {
  // Each set is parsed into a fresh object and moved into the slot of its id only on success, so a
  // bad unit leaves the table as it was. payload starts after the three-byte start code, at the
  // NAL header.
  try {
    if (nalType == 32) {
      auto vps = std::make_unique<TH265VPS>();
      if (!vps->Parse(payload, len)) return false;
      TH265VPS& slot = (*vpsList_)[vps->VPSId];
      slot = std::move(*vps);
      return true;
    }
    if (nalType == 33) {
      auto sps = std::make_unique<TH265SPS>();
      if (!sps->Parse(payload, len, *vpsList_, true)) return false;
      TH265SPS& slot = (*spsList_)[sps->SPSId];
      slot = std::move(*sps);
      return true;
    }
    auto pps = std::make_unique<TH265PPS>();
    if (!pps->Parse(payload, len, *spsList_)) return false;
    TH265PPS& slot = (*ppsList_)[pps->PPSId];
    slot = std::move(*pps);  // the per-CTB tables are filled again when a slice uses it
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

bool TH265Parser::HandleNal(const std::uint8_t* data, std::int32_t len, std::uint8_t nalType, TDateTime timestamp) {
  // A parameter set that fails to parse stops the walk; one that parses is also stored by the
  // builder, start code included.
  if (nalType >= 32 && nalType <= 34) {
    if (!ParseParameterSet(data + 3, len - 3, nalType)) return false;
    frameBuilder_->AddSettingsNAL(data, len);
    return true;
  }
  // Types 39 and 40 go into the frame as they are; other non-slice types are dropped.
  if (nalType == 39 || nalType == 40) {
    frameBuilder_->AddData(data, len, timestamp);
    return true;
  }
  if (IsSliceNalType(nalType)) {
    // Slices wait for parameter sets and a readable header; a failure drops the unit and stops the
    // walk.
    if (!ParameterSetsReady()) return false;
    const int sliceType = ParseSliceHeader(data, len, nalType);
    if (sliceType < 0) return false;
    frameBuilder_->AddSliceNAL(data, len, static_cast<std::uint8_t>(sliceType), timestamp);
    return true;
  }
  return true;
}

int TH265Parser::ParseSliceHeader(const std::uint8_t* data, std::int32_t len, std::uint8_t nalType) {
  try {
    // The reader starts after the three-byte start code and two-byte header. For IRAP types one
    // flag before the PPS id is skipped.
    TH26XBitstreamReader r(data + 5, static_cast<std::uint32_t>(len - 5));
    const bool first = r.GetBitBoolean();
    if (IsIrapNalType(nalType)) r.SkipBits(1);
    const std::int64_t ppsId = r.GetUE();
    if (ppsId < 0 || ppsId > 255) return -1;
    TH265PPS& pps = (*ppsList_)[static_cast<std::size_t>(ppsId)];
    if (!pps.Parsed || pps.PPSId != ppsId) return -1;
    TH265SPS& sps = (*spsList_)[pps.SPSId];
    if (!sps.Parsed || sps.SPSId != pps.SPSId) return -1;
    // Per-CTB tables are built only for the PPS in use, and again when their size no longer
    // matches the SPS, as after the PPS was parsed anew; a PPS left behind frees its tables.
    // currentPPS_ is cleared first so a failed Setup leaves no pointer to half-built tables.
    if (currentPPS_ != &pps || pps.CtbAddrRsToTs.size() != sps.CtbSize) {
      if (currentPPS_ != nullptr && currentPPS_ != &pps) currentPPS_->DropCtbTables();
      currentPPS_ = nullptr;
      if (!pps.Setup(&sps, true)) return -1;
      currentPPS_ = &pps;
    }
    // The VPS is taken from the slot the SPS names.
    if (currentSPS_ != &sps) {
      currentSPS_ = &sps;
      currentVPS_ = &(*vpsList_)[sps.VPSId];
    }
    bool dependent = false;
    if (!first) {
      if (pps.DependentSliceSegmentsEnabledFlag) dependent = r.GetBitBoolean();
      int bits = 0;
      while ((std::uint64_t{1} << bits) < sps.CtbSize) ++bits;
      const std::uint64_t address = r.GetBits(bits);
      if (address >= sps.CtbSize) return -1;
    }
    // Dependent slice segments are refused.
    if (dependent) return -1;
    // After the extra header bits comes slice_type; only 0..2 is accepted.
    r.SkipBits(static_cast<int>(pps.NumExtraSliceHeaderBits));
    const std::int64_t sliceType = r.GetUE();
    if (sliceType < 0 || sliceType > 2) return -1;
    return static_cast<int>(sliceType);
  } catch (const std::runtime_error&) {
    return -1;
  }
}

bool TH265Parser::ParameterSetsReady() {
  // Any parsed VPS, SPS and PPS in the tables will do; they need not refer to one another.
  const auto ready = [this] {
    return std::any_of(vpsList_->begin(), vpsList_->end(), [](const TH265VPS& v) { return v.Parsed; }) &&
           std::any_of(spsList_->begin(), spsList_->end(), [](const TH265SPS& s) { return s.Parsed; }) &&
           std::any_of(ppsList_->begin(), ppsList_->end(), [](const TH265PPS& p) { return p.Parsed; });
  };
  if (ready()) return true;
  // Otherwise the builder's stored bytes are parsed again, past their three-byte start codes,
  // before checking once more.
  const std::pair<const TBytes*, std::uint8_t> stored[] = {
      {&frameBuilder_->VPSBytes, 32}, {&frameBuilder_->SPSBytes, 33}, {&frameBuilder_->PPSBytes, 34}};
  for (const auto& [bytes, type] : stored)
    if (bytes->size() > 3)
      ParseParameterSet(bytes->data() + 3, static_cast<std::int32_t>(bytes->size() - 3), type);
  return ready();
}

void TH265Parser::Reset() {
  // Buffered bytes, the builder's frame and the current PPS's per-CTB tables go; the parameter-set
  // tables and the builder's stored bytes stay.
  ClearBuffer(false);
  frameBuilder_->Reset();
  if (currentPPS_ != nullptr) currentPPS_->DropCtbTables();
  currentPPS_ = nullptr;
  currentSPS_ = nullptr;
  currentVPS_ = nullptr;
}

std::uint32_t TH265Parser::GetWidth() const {
  // The lowest-numbered slot with a size, which need not be the SPS in use; the size reported is
  // the one after cropping.
  for (const TH265SPS& s : *spsList_)
    if (s.Width > 0 && s.Height > 0) return s.OutputWidth;
  return 0;
}

std::uint32_t TH265Parser::GetHeight() const {
  for (const TH265SPS& s : *spsList_)
    if (s.Width > 0 && s.Height > 0) return s.OutputHeight;
  return 0;
}

}  // namespace sentrova::media
