#pragma once
// H.264 Annex B byte streams as cameras send them: cut into access units, the
// picture type of each told, the picture size, sample aspect ratio and timing
// learnt from the sequence parameter set. Nothing here decodes pictures.
//
//  * TH264ParsingCore keeps the parameter-set tables, parses SPS, PPS and slice
//    headers, and finds where access units begin (Sync) and end (Construct) in a
//    TH264MediaData window.
//  * TH264Parser buffers arriving bytes and cuts them into access units.
//  * TH264StreamParser turns camera bytes (any cut) or ready access units into
//    frames with frame-type codes: parameter sets put in front of IDR pictures
//    that lack them, field pairs joined, each frame handed to OnFrame.
//
// Camera bytes are untrusted. Every parse runs over a bounded window and reports
// a status; no exception leaves a parser. Status values:
//    0 success                     -882 invalid data
//  -883 memory not allocated       -995 no buffer
//  -996 not enough data            -999 a size or move beyond the buffer
#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>

#include "lib/base/UDelegates.h"
#include "lib/base/UFuncoes.h"
#include "lib/media/codecs/UTypes.h"

namespace sentrova::base {
class TBuffer;
class TTimestampedBuffer;
}  // namespace sentrova::base

namespace sentrova::media {

using sentrova::base::TBytes;

inline constexpr std::int16_t H264StatusOk = 0;
inline constexpr std::int16_t H264StatusInvalidData = -882;
inline constexpr std::int16_t H264StatusNoMemory = -883;
inline constexpr std::int16_t H264StatusNoBuffer = -995;
inline constexpr std::int16_t H264StatusNeedData = -996;
inline constexpr std::int16_t H264StatusOutOfRange = -999;

enum TH264ParsingCoreResult : std::uint8_t {
  pcOk = 0,          // an access unit is complete (Construct) or begun (Sync)
  pcOkPic = 1,       // a picture's first slice was found; go on
  pcErrNeedSync = 2,
  pcErrNeedData = 3,
  pcErrInvalid = 4,
};

// Picture types of the core and of TH264MediaData.
inline constexpr std::uint8_t H264PictureNone = 0;
inline constexpr std::uint8_t H264PictureI = 1;
inline constexpr std::uint8_t H264PictureP = 2;
inline constexpr std::uint8_t H264PictureB = 3;

// Picture type of slice_type 0 to 9 (P and SP give P, B gives B, I and SI give I).
std::uint8_t H264SliceTypeToPictureType(std::uint32_t sliceType);

// ---------------------------------------------------------------------------
// NAL helpers

// nal_unit_type (the low 5 bits) when it is 0 to 19, else 255.
std::uint8_t GetNalUnitType(std::uint8_t header);
std::uint8_t GetNalRefIdc(std::uint8_t header);  // bits 5 and 6
std::uint8_t GetForbiddenZeroBit(std::uint8_t header);  // bit 7
bool IsNalHeaderValid(std::uint8_t header);  // forbidden_zero_bit is 0
// Position of the first 00 00 01 at or after start whose header byte has a type
// accepted by GetNalUnitType, trying positions up to length - 5; -1 when there is
// none or start lies beyond length - 5.
std::int32_t FindStartCode(const std::uint8_t* buffer, std::int32_t length, std::int32_t start);

// ---------------------------------------------------------------------------
// Parsed headers

struct TH264ParsingCoreBaseNaluHeader {
  bool Ready = false;
  void SetReady() { Ready = true; }
  bool IsReady() const { return Ready; }
};

// A sequence parameter set: what the parsers need of it. Macroblock counts and
// crop offsets are 32-bit, so every size H.264 allows is held.
struct TH264ParsingCoreSps : TH264ParsingCoreBaseNaluHeader {
  std::int32_t TimeScale = 30;
  std::int32_t NumUnitsInTick = 1;
  std::uint16_t SarWidth = 1;
  std::uint16_t SarHeight = 1;
  std::uint8_t ProfileIdc = 0;
  std::uint8_t LevelIdc = 0;
  std::uint8_t ChromaFormatIdc = 1;
  std::uint8_t SeparateColourPlaneFlag = 0;
  std::uint8_t Log2MaxPicOrderCntLsb = 0;
  std::uint8_t Log2MaxFrameNum = 0;
  std::uint8_t FrameMbsOnlyFlag = 0;
  std::uint8_t PicOrderCntType = 0;
  std::uint8_t DeltaPicOrderAlwaysZeroFlag = 0;
  std::int32_t PicWidthInMbs = 0;
  std::int32_t PicHeightInMapUnits = 0;
  std::int32_t FrameCropLeftOffset = 0;
  std::int32_t FrameCropRightOffset = 0;
  std::int32_t FrameCropTopOffset = 0;
  std::int32_t FrameCropBottomOffset = 0;

  void Reset() { *this = TH264ParsingCoreSps{}; }
  void Assign(const TH264ParsingCoreSps& from) { *this = from; }
  // The cropped picture size in samples. Crop offsets count in the crop units of
  // the chroma format and frame_mbs_only_flag.
  std::int32_t GetWidth() const;
  std::int32_t GetHeight() const;
  std::int32_t CropUnitX() const;
  std::int32_t CropUnitY() const;
};

struct TH264ParsingCorePps : TH264ParsingCoreBaseNaluHeader {
  // The core's SPS slot of the set's seq_parameter_set_id: it always sees the
  // slot's current content.
  const TH264ParsingCoreSps* SpsRef = nullptr;
  std::uint8_t BottomFieldPicOrderInFramePresentFlag = 0;

  void Reset() { *this = TH264ParsingCorePps{}; }
  void Assign(const TH264ParsingCorePps& from) { *this = from; }
};

struct TH264ParsingCoreSlice : TH264ParsingCoreBaseNaluHeader {
  const TH264ParsingCorePps* PpsRef = nullptr;
  std::uint16_t PicParameterSetId = 0;
  std::uint8_t FieldPicFlag = 0;
  std::uint8_t BottomFieldFlag = 0;
  std::int32_t FrameNum = 0;
  std::int32_t SliceType = 0;
  std::int32_t PicOrderCntLsb = 0;
  std::int32_t DeltaPicOrderCntBottom = 0;
  std::int32_t DeltaPicOrderCnt0 = 0;
  std::int32_t DeltaPicOrderCnt1 = 0;
  std::uint8_t NalRefIdc = 0;
  std::uint8_t IdrPicFlag = 0;
  std::int32_t IdrPicId = 0;

  // Clears everything but PpsRef.
  void Reset();
  void Assign(const TH264ParsingCoreSlice& from) { *this = from; }
};

// Parses seq_parameter_set_data into sps (nothing else is touched) and gives the
// set's id. flags: bit 0 set, the data starts after the start code; bit 1 set,
// after the NAL header. A status; reader exceptions become -996.
std::int16_t ParseH264SpsData(const std::uint8_t* data, std::int32_t len, std::uint8_t flags,
                              TH264ParsingCoreSps& sps, std::uint8_t& id);

// ---------------------------------------------------------------------------
// TH264MediaData: a window on a byte buffer, held as offsets: the buffer, its
// size, the offset of the unread data and its size. Invariant: the data offset
// plus the data size never exceeds the buffer size.

class TH264MediaData {
 public:
  // An empty window; with a positive length, an owned zero-filled buffer.
  explicit TH264MediaData(std::int32_t length = 0);
  ~TH264MediaData();
  TH264MediaData(const TH264MediaData&) = delete;
  TH264MediaData& operator=(const TH264MediaData&) = delete;

  // Frees an owned buffer; clears the pointers, sizes, frame type and ownership
  // (not Invalid).
  std::int16_t Close();
  // Close; a positive size allocates an owned zero-filled buffer (-883 when that
  // fails).
  std::int16_t Alloc(std::int32_t size);

  const std::uint8_t* GetBufferPointer() const { return buffer_; }
  const std::uint8_t* GetDataPointer() const { return buffer_ ? buffer_ + dataOffset_ : nullptr; }
  std::int32_t GetBufferSize() const { return bufferSize_; }
  std::int32_t GetDataSize() const { return dataSize_; }
  std::int32_t GetDataOffset() const { return dataOffset_; }

  // Close, then a window on the caller's buffer: no data yet, not owned. A
  // negative size gives -999 (and an empty window).
  std::int16_t SetBufferPointer(const std::uint8_t* pointer, std::int32_t size);
  // -995 without a buffer; -999 for a negative size or one beyond the room from
  // the data offset to the end of the buffer.
  std::int16_t SetDataSize(std::int32_t size);
  // Moves the data start by offset (the data size shrinks by it): forward at most
  // the data size, back at most to the buffer start; else -999 and no move.
  std::int16_t MoveDataPointer(std::int32_t offset);
  // A type above 4 gives -882.
  std::int16_t SetFrameType(std::uint8_t type);
  std::uint8_t GetFrameType() const { return frameType_; }
  void SetInvalid(bool invalid) { invalid_ = invalid; }
  bool GetInvalid() const { return invalid_; }
  // Data back to the buffer start, data size 0, frame type 0, not invalid.
  void Reset();
  // Close, then the same window on the same buffer; the copy never owns it.
  void Assign(const TH264MediaData& from);

 private:
  std::unique_ptr<std::uint8_t[]> owned_;
  const std::uint8_t* buffer_ = nullptr;
  std::int32_t bufferSize_ = 0;
  std::int32_t dataOffset_ = 0;
  std::int32_t dataSize_ = 0;
  std::uint8_t frameType_ = 0;
  bool invalid_ = false;
};

// Scans the window's data for 00 00 01 with at least one byte after it. Found:
// the low 5 bits of that byte, and the data start moves to the start code (to
// the zero before it when that lies in the data: a four-byte start code). Not
// found: 255, and the data start moves to where fewer than 4 bytes remain.
std::uint8_t FindNextStartCode(TH264MediaData& data);

// ---------------------------------------------------------------------------
// TH264ParsingCore

class TH264ParsingCore {
 public:
  static constexpr int SpsCount = 32;
  static constexpr int PpsCount = 256;
  // A slice with fewer bytes than this behind its start code waits for more data
  // unless the caller flushes.
  static constexpr std::int32_t MinSliceBytes = 30;

  TH264ParsingCore();
  // The parameter sets refer to the core's own table slots.
  TH264ParsingCore(const TH264ParsingCore&) = delete;
  TH264ParsingCore& operator=(const TH264ParsingCore&) = delete;

  // Parse flags: bit 0 set, the data starts after the start code (otherwise the
  // bytes up to the first non-zero one are dropped); bit 1 set, after the NAL
  // header. ParseSh honours bit 0 only. A result is stored only when the whole
  // parse succeeds.
  std::int16_t ParseSps(const std::uint8_t* data, std::int32_t len, TH264ParsingCoreSps** sps,
                        std::uint8_t flags);
  std::int16_t ParsePps(const std::uint8_t* data, std::int32_t len, TH264ParsingCorePps** pps,
                        std::uint8_t flags);
  // The result lands in NextSlice.
  std::int16_t ParseSh(const std::uint8_t* data, std::int32_t len, std::uint8_t flags);
  // next starts a new primary coded picture after first.
  static bool IsNewPicture(const TH264ParsingCoreSlice& first, const TH264ParsingCoreSlice& next);

  // Finds the start of the next access unit.
  TH264ParsingCoreResult Sync(TH264MediaData& data, bool flush);
  // Finds the end of the access unit begun by Sync.
  TH264ParsingCoreResult Construct(TH264MediaData& data, bool flush);
  void Reset();

  // The size of the lowest-numbered SPS slot with a positive width and height; 0
  // when there is none.
  std::int32_t GetWidth() const;
  std::int32_t GetHeight() const;

  const TH264ParsingCoreSps& Sps(int id) const { return spsTable_.at(static_cast<std::size_t>(id)); }
  const TH264ParsingCorePps& Pps(int id) const { return ppsTable_.at(static_cast<std::size_t>(id)); }
  const TH264ParsingCoreSlice& FirstSlice() const { return firstSlice_; }
  const TH264ParsingCoreSlice& NextSlice() const { return nextSlice_; }
  bool InPicture() const { return inPicture_; }
  std::uint8_t PictureType() const { return pictureType_; }

 private:
  // Length of the NAL unit at the window's data start up to the next start code
  // (found past its first 4 bytes); -1 when no next start code is there yet.
  static std::int32_t NalLength(const TH264MediaData& data);
  // ParseSh over the window's data into NextSlice: pcOk, pcErrNeedData (fewer
  // than MinSliceBytes without flush, or the reader ran out before the slice's
  // end is in sight) or pcErrInvalid.
  TH264ParsingCoreResult ReadSlice(const TH264MediaData& data, bool flush);
  // Parses the SPS or PPS (type 7 or 8) at the window's data start over its
  // length plus 4, within the data.
  std::int16_t ParseWindowParamSet(const TH264MediaData& data, std::uint8_t type, std::int32_t length);
  // Ends the unit before the NAL unit at the window's data start.
  TH264ParsingCoreResult EndUnit(TH264MediaData& data);

  std::array<TH264ParsingCoreSps, SpsCount> spsTable_;
  std::array<TH264ParsingCorePps, PpsCount> ppsTable_;
  TH264ParsingCoreSlice firstSlice_;
  TH264ParsingCoreSlice nextSlice_;
  bool inPicture_ = false;
  std::int32_t skipLength_ = 0;
  std::uint8_t pictureType_ = 0;
  bool lastParamSetWasSps_ = false;
};

// ---------------------------------------------------------------------------
// TH264Parser: buffers arriving bytes and cuts them into access units. A unit is
// given out once what follows it has arrived (the first slice of the next
// picture, or a parameter set, SEI or delimiter after its slices); the last unit
// of a stream stays buffered.

// One access unit: Data points into the parser's buffer and is valid until
// DeleteParsedData.
struct TH264ParsedFrame {
  const std::uint8_t* Data = nullptr;
  std::int32_t Len = 0;
  std::uint8_t FrameType = 0;  // 0 I, 1 P, 2 B
  TDateTime Timestamp = 0;
};

class TH264Parser {
 public:
  // The most bytes the parser holds.
  static constexpr std::int32_t MaxBufferSize = 5242880;

  TH264Parser();
  ~TH264Parser();
  TH264Parser(const TH264Parser&) = delete;
  TH264Parser& operator=(const TH264Parser&) = delete;

  // Appends the bytes with their arrival time. When the buffer would grow beyond
  // MaxBufferSize it is emptied instead (memory released) and the result is false.
  bool AppendData(const std::uint8_t* data, std::int32_t len, TDateTime timestamp);
  // The next complete access unit, with the timestamp of the bytes it starts with.
  bool GetFrame(TH264ParsedFrame& frame);
  // Drops the bytes of the units given out; scanning goes on where it stopped.
  void DeleteParsedData();
  // Empties the buffer, keeping its memory.
  void SoftReset();
  // SoftReset, and the core forgets its parameter sets.
  void Reset();
  std::int32_t GetWidth() const { return core_->GetWidth(); }
  std::int32_t GetHeight() const { return core_->GetHeight(); }
  const TH264ParsingCore& Core() const { return *core_; }
  std::int32_t BufferedBytes() const;

 private:
  // The bytes held and the arrival time of each piece: one stream's parser, used
  // from one thread, so no lock, and no allocation per piece.
  class THeldBytes;

  void BindWindow(TH264MediaData& window);
  void UpdateParsePosition(const TH264MediaData& window);

  std::unique_ptr<THeldBytes> buffer_;
  std::int32_t parsePosition_ = 0;  // where the core goes on scanning
  std::int32_t frameStart_ = 0;     // where the next access unit begins
  std::int32_t windowBase_ = 0;     // buffer offset of the bound window's start
  std::unique_ptr<TH264ParsingCore> core_;
};

// ---------------------------------------------------------------------------
// TH264StreamParser: camera H.264 in, frames with frame-type codes out.
//
// Raw streams (AddH264Data, ParseH264StreamEssentialNALs) are cut into NAL units
// and filtered by type until an SPS and a PPS have passed; AddH264Data then hands
// every byte to the frame parser unfiltered. Ready access units go in through
// AddH264Frame. Each frame goes to OnFrame: IDR pictures without parameter sets
// get the last ones met (or ParameterSets) put in front, the two fields of a
// field pair are joined, and the frame type becomes 300 (I), 301 (P) or 302 (B).
//
// A frame handed to OnFrame points into the caller's bytes or the parser's own
// and is valid only during the call; the handler must not call back into the
// parser. No exception of the parsing leaves the entries: a slice that cannot be
// read drops its access unit and any held field. Buffers are bounded by
// MaxBufferSize.

// A set of NAL unit types (0 to 31).
using TH264NalTypes = std::bitset<32>;

class TH264StreamParser {
 public:
  using TFrameEvent = sentrova::base::TMethod<void(TH264StreamParser* sender, const TVideoFrame* frame)>;
  using TClock = std::function<TDateTime()>;

  static constexpr std::int32_t MaxBufferSize = TH264Parser::MaxBufferSize;
  // What AddH264Data passes before an SPS and a PPS have been met: 1 to 13, 19.
  static const TH264NalTypes DataNalTypes;
  // What ParseH264StreamEssentialNALs passes: slices, SPS, PPS.
  static const TH264NalTypes EssentialNalTypes;
  // Held-field parity when no field is held.
  static constexpr std::uint8_t NoPendingField = 255;

  TH264StreamParser();
  virtual ~TH264StreamParser();
  TH264StreamParser(const TH264StreamParser&) = delete;
  TH264StreamParser& operator=(const TH264StreamParser&) = delete;

  void AddH264Data(const std::uint8_t* data, std::int32_t len, TDateTime timestamp);
  void ParseH264StreamEssentialNALs(const std::uint8_t* data, std::int32_t len, TDateTime timestamp);
  void ParseH264Stream(const std::uint8_t* data, std::int32_t len, TDateTime timestamp,
                       const TH264NalTypes& accepted);
  // One access unit supplied whole; frameType 0 I, 1 P, 2 B (other values give
  // frame-type code 0).
  void AddH264Frame(const std::uint8_t* data, std::int32_t len, std::uint8_t frameType, TDateTime timestamp);
  // Back to the first phase: buffered stream bytes and a held field are dropped;
  // the learnt parameter sets and Sps stay.
  virtual void Reset();

  // The frame parser's picture size (its lowest-numbered SPS with a size).
  std::int32_t GetWidth() const { return parser_->GetWidth(); }
  std::int32_t GetHeight() const { return parser_->GetHeight(); }
  // The last SPS met in a frame.
  const TH264ParsingCoreSps& Sps() const { return sps_; }
  // The last SPS NAL unit met in a frame, followed by the PPS units right after it.
  const TBytes& LastParameterSets() const { return lastParameterSets_; }
  const TBytes& SpsBytes() const { return spsBytes_; }
  const TBytes& PpsBytes() const { return ppsBytes_; }
  std::uint8_t PendingField() const { return pendingField_; }
  bool SpsSeen() const { return spsSeen_; }
  bool PpsSeen() const { return ppsSeen_; }
  const TH264Parser& Parser() const { return *parser_; }

  // Parameter-set NAL units (with start codes) from the owner, for streams that
  // have not carried their own.
  TBytes ParameterSets;
  // NAL units whose forbidden_zero_bit is 1 are ignored.
  bool DropForbiddenNALs = true;
  TFrameEvent OnFrame;
  // The time a frame without one (timestamp 0 or less) gets; the local time by
  // default.
  TClock Clock;

 private:
  void FeedParser(const std::uint8_t* data, std::int32_t len, TDateTime timestamp);
  void AssembleFrame(const std::uint8_t* data, std::int32_t len, std::uint8_t frameType, TDateTime timestamp);
  bool ParseStreamSps(const std::uint8_t* data, std::int32_t len);
  // 0 frame, 1 top field, 2 bottom field; -1 when the slice cannot be read.
  int GetSliceFieldStructure(const std::uint8_t* data, std::int32_t len) const;
  void DoFrame(const std::uint8_t* data, std::int32_t len, TDateTime timestamp);
  void DropHeldField();
  void ClearNalBuffer(bool releaseMemory);

  std::unique_ptr<TH264Parser> parser_;
  std::unique_ptr<sentrova::base::TTimestampedBuffer> nalBuffer_;
  std::unique_ptr<sentrova::base::TBuffer> frameBuffer_;
  std::uint16_t frameTypeCode_ = 0;
  std::uint8_t pendingField_ = NoPendingField;
  bool spsSeen_ = false;
  bool ppsSeen_ = false;
  TBytes lastParameterSets_;
  TH264ParsingCoreSps sps_;
  TBytes spsBytes_;
  TBytes ppsBytes_;
  std::uint32_t resets_ = 0;  // counts Reset calls, so a walk notices one made under it
  bool nalUnitAtFront_ = false;  // NALBuffer starts with a unit whose end has not come
  std::int32_t nalSearched_ = 0;  // where the search of NALBuffer goes on
};

}  // namespace sentrova::media
