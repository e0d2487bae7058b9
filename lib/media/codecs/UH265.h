#pragma once
// H.265 Annex B byte streams as cameras send them: the three parameter sets read
// into plain records, NAL units cut out of the stream and put together into
// frames with frame-type codes 400 (I), 401 (P) and 402 (B), the parameter sets
// put in front of every I frame. Nothing here decodes pictures.
//
// Camera bytes are untrusted: every count is bounded before it indexes or sizes
// anything, and no exception leaves the parser's entries (a NAL unit too short
// for its syntax is a failed parse).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lib/base/UDelegates.h"
#include "lib/base/UFuncoes.h"
#include "lib/media/codecs/UTypes.h"

namespace sentrova::base {
class TTimestampedBuffer;
}  // namespace sentrova::base

namespace sentrova::media {

using sentrova::base::TBytes;

class TBitstreamReader;

enum TH265PixelFormat : std::uint8_t {
  AV_PIX_FMT_GRAY8,
  AV_PIX_FMT_YUV420P,
  AV_PIX_FMT_YUV422P,
  AV_PIX_FMT_YUV444P,
  AV_PIX_FMT_GRAY16,
  AV_PIX_FMT_YUV420P9,
  AV_PIX_FMT_YUV422P9,
  AV_PIX_FMT_YUV444P9,
  AV_PIX_FMT_YUV420P10,
  AV_PIX_FMT_YUV422P10,
  AV_PIX_FMT_YUV444P10,
  AV_PIX_FMT_YUV420P12,
  AV_PIX_FMT_YUV422P12,
  AV_PIX_FMT_YUV444P12,
  AV_PIX_FMT_YUVJ420P,
  AV_PIX_FMT_GBRP,
  AV_PIX_FMT_GBRP10,
  AV_PIX_FMT_GBRP12,
};

struct TAVRational {
  std::int32_t Num = 0;
  std::int32_t Den = 1;
};

struct TH265PTLCommon {
  std::uint8_t ProfileSpace = 0;
  bool TierFlag = false;
  std::uint8_t ProfileIDC = 0;
  std::uint32_t ProfileCompatibilityFlags = 0;  // flag 0 is the most significant bit
  std::uint64_t ConstraintIndicatorFlags = 0;   // the 48 bits after the flags
  std::uint8_t LevelIDC = 0;

  // Everything but the level, which the caller reads.
  bool Parse(TBitstreamReader& r);
};

struct TH265ProfileTierLevel {
  TH265PTLCommon General;
  std::array<TH265PTLCommon, 7> SubLayer{};
  std::array<bool, 7> SubLayerProfilePresentFlag{};
  std::array<bool, 7> SubLayerLevelPresentFlag{};

  bool Parse(TBitstreamReader& r, int maxNumSubLayers);
};

struct TH265Window {
  std::uint32_t LeftOffset = 0;
  std::uint32_t RightOffset = 0;
  std::uint32_t TopOffset = 0;
  std::uint32_t BottomOffset = 0;

  void Clear() { *this = TH265Window{}; }
};

// hrd_parameters(): read and dropped. DecodeSublayerHrd raises
// EBitstreamInvalidRange for a code longer than the reader reads; DecodeHrd
// returns False for it.
struct TH265HRD {
  static bool DecodeHrd(TBitstreamReader& r, bool commonInfPresent, int maxSubLayers);
  static void DecodeSublayerHrd(TBitstreamReader& r, std::uint32_t cpbCount, bool subpicParamsPresent);
};

struct TH265VPS {
  bool Parsed = false;
  TBytes Raw;
  std::uint8_t VPSId = 0;
  std::uint8_t MaxLayers = 0;
  std::uint8_t MaxSubLayers = 0;
  bool TemporalIdNestingFlag = false;
  TH265ProfileTierLevel ProfileTierLevel;
  bool SubLayerOrderingInfoPresentFlag = false;
  std::array<std::int32_t, 7> MaxDecPicBuffering{};
  std::array<std::int32_t, 7> NumReorderPics{};
  std::array<std::int32_t, 7> MaxLatencyIncrease{};
  std::uint8_t MaxLayerID = 0;
  std::uint32_t NumLayerSets = 0;
  bool TimingInfoPresentFlag = false;
  std::uint32_t NumUnitsInTick = 0;
  std::uint32_t TimeScale = 0;
  bool PocProportionalToTimingFlag = false;
  std::uint32_t NumTicksPocDiffOne = 0;
  std::uint32_t NumHrdParameters = 0;

  // The NAL unit from its two-byte header on. A unit too short for its syntax
  // raises EBitstreamNotEnoughData.
  bool Parse(const std::uint8_t* data, std::int32_t len);
};

using TH265VPSArray = std::array<TH265VPS, 16>;

struct TH265ScalingList {
  // 4 sizes x 6 matrices x 64 coefficients in raster order (4x4 lists use 16).
  std::array<std::array<std::array<std::uint8_t, 64>, 6>, 4> Sl{};
  // DC values of the 16x16 and 32x32 lists.
  std::array<std::array<std::uint8_t, 6>, 2> SlDc{};

  void SetDefaults();
  bool Parse(TBitstreamReader& r, std::uint32_t chromaFormatIdc);
};

struct TH265PCM {
  std::uint8_t BitDepth = 0;
  std::uint8_t BitDepthChroma = 0;
  std::uint32_t Log2MinPcmCbSize = 0;
  std::uint32_t Log2MaxPcmCbSize = 0;
  bool LoopFilterDisableFlag = false;
};

struct TH265SPS;

struct TH265VUI {
  TAVRational Sar;
  bool OverscanInfoPresentFlag = false;
  bool OversanAppropriateFlag = false;
  bool VideoSignalTypePresentFlag = false;
  std::uint8_t VideoFormat = 0;
  bool VideoFullRangeFlag = false;
  bool ColorDescriptionPresentFlag = false;
  std::uint8_t ColorPrimaries = 0;
  std::uint8_t TransferCharacteristic = 0;
  std::uint8_t MatrixCoeffs = 0;
  bool ChromaLocInfoPresentFlag = false;
  std::uint32_t ChromaSampleLocTypeTopField = 0;
  std::uint32_t ChromaSampleLocTypeBottomField = 0;
  bool NeutraChromaIndicationFlag = false;
  bool FieldSeqFlag = false;
  bool FrameFieldInfoPresentFlag = false;
  bool DefaultDisplayWindowFlag = false;
  TH265Window DefDispWin;
  bool VuiTimingInfoPresentFlag = false;
  std::uint32_t VuiNumUnitsInTick = 0;
  std::uint32_t VuiTimeScale = 0;
  bool VuiPocProportionalToTimingFlag = false;
  std::uint32_t VuiNumTicksPocDiffOneMinus1 = 0;
  bool VuiHrdParametersPresentFlag = false;
  bool BitstreamRestrictionFlag = false;
  bool TilesFixedStructureFlag = false;
  bool MotionVectorsOverPicBoundariesFlag = false;
  bool RestrictedRefPicListsFlag = false;
  std::uint32_t MinSpatialSegmentationIdc = 0;
  std::uint32_t MaxBytesPerPicDemon = 0;
  std::uint32_t MaxBitsPerMinCuDemon = 0;
  std::uint32_t Log2MaxMvLengthHorizontal = 0;
  std::uint32_t Log2MaxMvLengthVertical = 0;

  // False for a reserved aspect_ratio_idc (17 to 254), read up to that point.
  bool Parse(TBitstreamReader& r, bool applyDefDispWin, TH265SPS& sps);
};

struct TH265ShortTermRps {
  static constexpr int MaxEntries = 32;
  std::uint32_t NumNegativePics = 0;
  std::uint32_t NumDeltaPocs = 0;
  std::uint32_t RpsIdxNumDeltaPocs = 0;
  std::array<std::int32_t, MaxEntries> DeltaPoc{};
  std::array<bool, MaxEntries> Used{};
};

struct TH265TemporalLayer {
  std::int32_t MaxDecPicBuffering = 0;
  std::int32_t NumReorderPics = 0;
  std::int32_t MaxLatencyIncrease = 0;
};

struct TH265SPS {
  bool Parsed = false;
  TBytes Raw;
  std::uint8_t VPSId = 0;
  std::uint8_t MaxSubLayers = 0;
  bool TemporalIdNestingFlag = false;
  TH265ProfileTierLevel ProfileTierLevel;
  std::uint32_t SPSId = 0;
  std::uint32_t ChromaFormatIdc = 0;
  bool SeparateColourPlaneFlag = false;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  TH265Window PicConfWin;
  TH265Window OutputWindow;
  std::uint32_t OutputWidth = 0;
  std::uint32_t OutputHeight = 0;
  std::uint32_t BitDepth = 0;
  std::uint32_t BitDepthChroma = 0;
  TH265PixelFormat PixelFormat = AV_PIX_FMT_GRAY8;
  std::uint32_t Log2MaxPocLsb = 0;
  std::array<TH265TemporalLayer, 7> TemporalLayers{};
  std::uint32_t Log2MinCbSize = 0;
  std::uint32_t Log2DiffMaxMinCodingBlockSize = 0;
  std::uint32_t Log2MinTbSize = 0;
  std::uint32_t Log2MaxTrafoSize = 0;
  std::uint32_t Log2CtbSize = 0;
  std::uint32_t Log2MinPuSize = 0;
  std::uint32_t MaxTransformHierarchyDepthInter = 0;
  std::uint32_t MaxTransformHierarchyDepthIntra = 0;
  bool ScalingListEnableFlag = false;
  TH265ScalingList ScalingList;
  bool AmpEnabledFlag = false;
  bool SaoEnabled = false;
  bool PCMEnabledFlag = false;
  TH265PCM PCM;
  std::uint32_t NbStRps = 0;
  std::array<TH265ShortTermRps, 64> StRps{};
  bool LongTermRefPicsPresentFlag = false;
  std::array<std::uint16_t, 32> LtRefPicPocLsbSps{};
  std::array<bool, 32> UsedByCurrPicLtSpsFlag{};
  std::uint8_t NumLongTermRefPicsSps = 0;
  bool SpsTemporalMvpEnabledFlag = false;
  bool SpsStrongIntraSmoothingEnableFlag = false;
  bool TransformSkipRotationEnabledFlag = false;
  bool TransformSkipContextEnabledFlag = false;
  bool ImplicitRdpcmEnabledFlag = false;
  bool ExplicitRdpcmEnabledFlag = false;
  bool IntraSmoothingDisabledFlag = false;
  bool PersistentRiceAdaptationEnabledFlag = false;
  std::uint32_t CtbWidth = 0;
  std::uint32_t CtbHeight = 0;
  std::uint32_t CtbSize = 0;
  std::uint32_t MinCbWidth = 0;
  std::uint32_t MinCbHeight = 0;
  std::uint32_t MinTbWidth = 0;
  std::uint32_t MinTbHeight = 0;
  std::uint32_t MinPuWidth = 0;
  std::uint32_t MinPuHeight = 0;
  std::uint32_t TbMask = 0;
  bool VUIPresent = false;
  TH265VUI VUI;
  std::int32_t QpBdOffset = 0;

  bool Parse(const std::uint8_t* data, std::int32_t len, const TH265VPSArray& vpsList, bool applyDefDispWin);
  bool MapPixelFormat();
};

using PH265SPS = const TH265SPS*;
using TH265SPSArray = std::array<TH265SPS, 32>;

struct TH265PPS {
  bool Parsed = false;
  TBytes Raw;
  std::uint32_t PPSId = 0;
  std::uint32_t SPSId = 0;
  bool SignDataHidingFlag = false;
  bool CabacInitPresentFlag = false;
  std::uint32_t NumRefIdx10DefaultActive = 0;
  std::uint32_t NumRefIdxL1DefaultActive = 0;
  std::int32_t PicInitQpMinus26 = 0;
  bool ConstrainedIntraPredFlag = false;
  bool TransformSkipEnabledFlag = false;
  bool CuQpDeltaEnabledFlag = false;
  std::uint32_t DiffCuQpDeltaDepth = 0;
  std::int32_t CbQpOffset = 0;
  std::int32_t CrQpOffset = 0;
  bool PicSliveLevelChromaQpOffsetsPresentFlag = false;
  bool WeightedPredFlag = false;
  bool WeightedBipredFlag = false;
  bool OutputFlagPresentFlag = false;
  bool TransquantBypassEnableFlag = false;
  bool DependentSliceSegmentsEnabledFlag = false;
  bool TilesEnabledFlag = false;
  bool EntropyCodingSyncEnabledFlag = false;
  std::uint32_t NumTileColumns = 0;
  std::uint32_t NumTileRows = 0;
  bool UniformSpacingFlag = false;
  bool LoopFilterAcrossTilesEnabledFlag = false;
  bool SeqLoopFilterAcrossSlicesEnabledFlag = false;
  bool DeblockingFilterControlPresentFlag = false;
  bool DeblockingFilterOverrideEnabledFlag = false;
  bool DisableDbf = false;
  std::int32_t BetaOffset = 0;
  std::int32_t TcOffset = 0;
  bool ScalingListDataPresentFlag = false;
  TH265ScalingList ScalingList;
  bool ListsModificationPresentFlag = false;
  std::uint32_t Log2ParallelMergeLevel = 0;
  std::uint32_t NumExtraSliceHeaderBits = 0;
  bool SliceHeaderExtensionPresentFlag = false;
  std::uint32_t Log2MaxTransformSkipBlockSize = 0;
  bool CrossComponentPredictionEnabledFlag = false;
  bool ChromaQpOffsetListEnabledFlag = false;
  std::uint32_t DiffCuChromaQpOffsetDepth = 0;
  std::uint32_t ChromaQpOffsetListLenMinus1 = 0;
  std::array<std::int8_t, 5> CbQpOffsetList{};
  std::array<std::int8_t, 5> CrQpOffsetList{};
  std::uint32_t Log2SaoOffsetScaleLuma = 0;
  std::uint32_t Log2SaoOffsetScaleChroma = 0;
  // Per tile column / row, and per CTB column.
  std::vector<std::int32_t> ColumnWidth, RowHeight, ColBd, RowBd, ColIdxX;
  // Per CTB, and per tile (up to one a CTB) in raster order the raster address
  // of its first CTB: filled by Setup with ctbTables, so only the PPS in use
  // holds them.
  std::vector<std::int32_t> CtbAddrRsToTs, CtbAddrTsToRs, TileId;
  std::vector<std::int32_t> TilePosRs;

  bool Parse(const std::uint8_t* data, std::int32_t len, const TH265SPSArray& spsArray);
  // Derives the tile tables from the SPS's CTB geometry; the per-CTB ones only
  // with ctbTables. False without an SPS or when the tiles do not fit its CTBs.
  bool Setup(PH265SPS sps, bool ctbTables = true);
  // Frees the per-CTB tables and TilePosRs.
  void DropCtbTables();
  bool ParseRangeExtensions(TBitstreamReader& r, const TH265SPS& sps);
  void Clear();
};

using TH265PPSArray = std::array<TH265PPS, 256>;

// st_ref_pic_set(idx): explicit or predicted from an earlier set of sps (in a
// slice header idx is sps.NbStRps). False when a count is out of range or a
// predicted set would hold more than 32 entries.
bool ParseShortTermRps(TH265ShortTermRps& rps, TBitstreamReader& r, std::uint32_t idx, const TH265SPS& sps,
                       bool inSliceHeader);
// Both sides above 0 and (width + 128) x (height + 128) within 2^28 samples.
bool CheckPictureSize(std::uint32_t width, std::uint32_t height);

// The position of the first 00 00 01 at or after startPos, at most len - 5,
// whose NAL header passes ReadH265NalHeader; -1 when there is none.
std::int32_t FindH265StartCode(const std::uint8_t* data, std::int32_t len, std::int32_t startPos,
                               std::uint8_t& nalType);
// True for forbidden_zero_bit 0, nal_unit_type 0 to 40, nuh_layer_id 0 and
// nuh_temporal_id_plus1 not 0; nalType is the type.
bool ReadH265NalHeader(const std::uint8_t* header, std::uint8_t& nalType);
inline bool IsIrapNalType(std::uint8_t nalType) { return nalType >= 16 && nalType <= 23; }

// ---------------------------------------------------------------------------
// TH265FrameBuilder: NAL units in, frames out. A frame is completed when the
// next picture's first slice or a parameter set arrives; I frames get the last
// VPS, SPS and PPS put in front. A frame handed to OnFrame points into the
// builder's buffer and is valid only during the call. The units given to it may
// lie in storage that OnFrame releases (the parser's buffer): nothing is read
// from them after the call.
class TH265FrameBuilder {
 public:
  using TFrameEvent = sentrova::base::TMethod<void(void* sender, const TVideoFrame* frame)>;

  TH265FrameBuilder();
  ~TH265FrameBuilder();
  TH265FrameBuilder(const TH265FrameBuilder&) = delete;
  TH265FrameBuilder& operator=(const TH265FrameBuilder&) = delete;

  void AddSettingsNAL(const std::uint8_t* data, std::int32_t len);
  // sliceType 0 B, 1 P, 2 I.
  void AddSliceNAL(const std::uint8_t* data, std::int32_t len, std::uint8_t sliceType, TDateTime timestamp);
  void AddData(const std::uint8_t* data, std::int32_t len, TDateTime timestamp);
  void FrameCompleted();
  void Reset();

  std::uint16_t FrameTypeCode() const { return frameTypeCode_; }
  bool FrameInProgress() const { return frameInProgress_; }
  std::int32_t BufferedBytes() const;

  TBytes VPSBytes, SPSBytes, PPSBytes;
  TFrameEvent OnFrame;

 private:
  void AppendSlice(const std::uint8_t* unit, std::int32_t len, std::uint8_t sliceType, TDateTime timestamp);

  std::unique_ptr<sentrova::base::TTimestampedBuffer> buffer_;
  std::uint16_t frameTypeCode_ = 0;
  bool frameInProgress_ = false;
  std::uint32_t resets_ = 0;  // counts Reset calls, so AddSliceNAL notices one made by OnFrame
};

// ---------------------------------------------------------------------------
// TH265Parser: camera H.265 in, cut anywhere, frames with their parameter sets
// out through OnFrame (the parser as sender). OnFrame may feed or reset the
// parser; what it feeds is parsed by the next call.
class TH265Parser {
 public:
  using TFrameEvent = sentrova::base::TMethod<void(TH265Parser* sender, const TVideoFrame* frame)>;
  using TClock = std::function<TDateTime()>;

  static constexpr std::int32_t MaxBufferSize = 5242880;

  TH265Parser();
  virtual ~TH265Parser();
  TH265Parser(const TH265Parser&) = delete;
  TH265Parser& operator=(const TH265Parser&) = delete;

  // Appends the bytes (a timestamp of 0 or less takes Clock's time) and, with
  // parse, cuts what has arrived; the last unit waits for the next start code.
  // False, with the buffer emptied, when it would pass MaxBufferSize.
  bool AddH265Data(const std::uint8_t* data, std::int32_t len, TDateTime timestamp, bool parse);
  // One whole frame: its last NAL unit is parsed too.
  bool AddH265Frame(const std::uint8_t* data, std::int32_t len, TDateTime timestamp);
  void ParseBufferedData() { ParseBuffer(false); }
  void ParseBuffer(bool final);
  // Some slot of each table parsed; otherwise the builder's stored sets are tried.
  bool ParameterSetsReady();
  // Drops the buffered bytes and the frame being put together; the parameter
  // sets learnt stay.
  virtual void Reset();

  // Output size of the lowest-numbered SPS slot with a picture size; 0 without.
  std::uint32_t GetWidth() const;
  std::uint32_t GetHeight() const;

  const TH265VPSArray& VPSList() const { return *vpsList_; }
  const TH265SPSArray& SPSList() const { return *spsList_; }
  const TH265PPSArray& PPSList() const { return *ppsList_; }
  const TH265PPS* CurrentPPS() const { return currentPPS_; }
  const TH265SPS* CurrentSPS() const { return currentSPS_; }
  const TH265VPS* CurrentVPS() const { return currentVPS_; }
  const TH265FrameBuilder& FrameBuilder() const { return *frameBuilder_; }
  std::int32_t BufferedBytes() const;

  TFrameEvent OnFrame;
  TClock Clock;

 private:
  // False stops the walk.
  bool HandleNal(const std::uint8_t* data, std::int32_t len, std::uint8_t nalType, TDateTime timestamp);
  bool ParseParameterSet(const std::uint8_t* payload, std::int32_t len, std::uint8_t nalType);
  // The slice type (0 B, 1 P, 2 I), or -1 when the slice cannot be matched.
  int ParseSliceHeader(const std::uint8_t* data, std::int32_t len, std::uint8_t nalType);
  void FrameBuilderFrame(void* sender, const TVideoFrame* frame);
  void ClearBuffer(bool releaseMemory);

  std::unique_ptr<sentrova::base::TTimestampedBuffer> buffer_;
  std::unique_ptr<TH265VPSArray> vpsList_;
  std::unique_ptr<TH265SPSArray> spsList_;
  std::unique_ptr<TH265PPSArray> ppsList_;
  TH265PPS* currentPPS_ = nullptr;
  TH265SPS* currentSPS_ = nullptr;
  TH265VPS* currentVPS_ = nullptr;
  std::unique_ptr<TH265FrameBuilder> frameBuilder_;
  // Where the next ParseBuffer begins: the start of an unfinished unit whose end
  // was sought up to resumeSearch_, or (resumeUnit_ -1) the first position not
  // yet searched for a start code.
  std::int32_t resumeUnit_ = -1;
  std::int32_t resumeSearch_ = 0;
  // Counts clears, so that a walk notices OnFrame resetting the parser under it.
  std::uint32_t bufferClears_ = 0;
  bool parsing_ = false;
};

}  // namespace sentrova::media
