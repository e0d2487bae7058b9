#pragma once
// Playback of a camera's recordings from a server: the value types of the
// protocol (time window, session, frame metadata, timeline spans, snapshot
// results, recording days) and the nineteen messages with which a client opens
// a session, pulls frames, timelines and snapshots, lists recorded days and
// follows exports. The session logic behind the messages lives elsewhere.
//
// Two parameter styles meet here. Messages without their own SaveParams and
// LoadParams carry their public fields by name (enumerations as identifiers,
// TDateTime as Double, TQUID as 36 characters, records as Bytes of their record
// form). TCommCommandPlaybackTimelineData, the two export messages, the
// archived-records reply and the two available-days messages write their own
// parameters (ordinals, DateTime parameters, nested and compressed forms).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UMediaKinds.h"
#include "lib/base/UQUID.h"
#include "lib/base/USimpleDataList.h"
#include "lib/base/UStringArrays.h"

namespace sentrova::media {

using sentrova::base::TBytes;
using sentrova::base::TCommCommand;
using sentrova::base::TCommParams;
using sentrova::base::TDateTime;
using sentrova::base::TMediaKind;
using sentrova::base::TQUID;

// 23:59:59 as a fraction of a day: the end of a window whose end time is unset.
inline constexpr TDateTime kPlaybackEndOfDay = 0.99998842593;

// ---------------------------------------------------------------------------
// Clock

// "Now" as Restrict and Prepare read it: local time as a TDateTime.
using TPlaybackClock = TDateTime (*)();
// Replaces the clock (tests fix it); nullptr restores the machine's local time.
void SetPlaybackClock(TPlaybackClock clock);
TDateTime PlaybackNow();

// ---------------------------------------------------------------------------
// Enumerations

enum class TPlaybackErrorCode : std::uint8_t {
  peNone,
  peSessionNotOpened,
  peErrorReadingFrame,
  peInternalDatabaseError,
  peDecodingError,
  peDecryptionError,
};
BOOST_DESCRIBE_ENUM(TPlaybackErrorCode, peNone, peSessionNotOpened, peErrorReadingFrame, peInternalDatabaseError,
                    peDecodingError, peDecryptionError)

enum class TPlaybackSourceStorage : std::uint8_t { psHotStorage, psColdStorage, psEdgeStorage, psAutoStorage };
BOOST_DESCRIBE_ENUM(TPlaybackSourceStorage, psHotStorage, psColdStorage, psEdgeStorage, psAutoStorage)

enum class TPlaybackTimelineDataResponseType : std::uint8_t { tdrContainsData, tdrContainsProgress, tdrEnd, tdrError };
BOOST_DESCRIBE_ENUM(TPlaybackTimelineDataResponseType, tdrContainsData, tdrContainsProgress, tdrEnd, tdrError)

enum class TPlaybackGetTimelineDataOperation : std::uint8_t { tdoStart, tdoContinue };
BOOST_DESCRIBE_ENUM(TPlaybackGetTimelineDataOperation, tdoStart, tdoContinue)

enum class TPlaybackMsgType : std::uint8_t { pmNone, pmInfo, pmWarning, pmError };
BOOST_DESCRIBE_ENUM(TPlaybackMsgType, pmNone, pmInfo, pmWarning, pmError)

enum class TPlaybackSessionSnapshotErrorCode : std::uint8_t { srNone, srSnapshotNotFound, srError };
BOOST_DESCRIBE_ENUM(TPlaybackSessionSnapshotErrorCode, srNone, srSnapshotNotFound, srError)

enum class TSnapshotRetrieverResult : std::uint8_t { srrOK, srrImageNotFound, srrDecodingError, srrDatabaseError };
BOOST_DESCRIBE_ENUM(TSnapshotRetrieverResult, srrOK, srrImageNotFound, srrDecodingError, srrDatabaseError)

enum class TPlaybackSnapshotResizeType : std::uint8_t { rsFull, rsSizeTo, rsMax };
BOOST_DESCRIBE_ENUM(TPlaybackSnapshotResizeType, rsFull, rsSizeTo, rsMax)

// ---------------------------------------------------------------------------
// Time window

// Either relative (SecondsAgo > 0 seconds ending now) or absolute (the four
// date and time fields; a time of -1.0 is unset). Dates are whole days.
struct TPlaybackTimePeriod {
  std::int32_t SecondsAgo = 0;
  TDateTime InitialDate = 0;
  TDateTime InitialTime = 0;
  TDateTime FinalDate = 0;
  TDateTime FinalTime = 0;

  static TPlaybackTimePeriod Create(std::int32_t secondsAgo, TDateTime initialDateTime, TDateTime finalDateTime);
  // SecondsAgo, then SetRange of the two moments.
  void SetData(std::int32_t secondsAgo, TDateTime initialDateTime, TDateTime finalDateTime);
  // Each moment split into its whole days and its fraction; SecondsAgo stays.
  void SetRange(TDateTime initialDateTime, TDateTime finalDateTime);
  // From one hour before timestamp to one hour after it.
  void SetRange(TDateTime timestamp);
  // SecondsAgo and the four date and time fields -1.
  void SetDefaults();

  // The whole days of the date (0 when negative), plus the time's fraction when
  // the time is above 0.
  TDateTime InitialTimestamp() const;
  TDateTime FinalTimestamp() const;
  // As FinalTimestamp, but an unset or midnight end time reads as 23:59:59.
  TDateTime ExtendedFinalTimestamp() const;
  // Limits the window to the last restrictTo minutes. Relative (SecondsAgo >
  // 0): at most restrictTo * 60 seconds. Absolute: an unset start time becomes
  // midnight; a start earlier than now minus restrictTo minutes (to the
  // millisecond) moves there, and then an unset end time becomes 23:59:59.
  void Restrict(std::int32_t restrictTo);
  // Turns the window into absolute fields. Relative (SecondsAgo >= 0): from
  // SecondsAgo seconds before now to now, both without milliseconds, and
  // SecondsAgo -1. Absolute: dates to whole days, set times to their fraction.
  void Prepare();
};
BOOST_DESCRIBE_STRUCT(TPlaybackTimePeriod, (), (SecondsAgo, InitialDate, InitialTime, FinalDate, FinalTime))
SENTROVA_DATETIME_FIELDS(TPlaybackTimePeriod, InitialDate, InitialTime, FinalDate, FinalTime)

// ---------------------------------------------------------------------------
// Sessions and frames

struct TPlaybackSessionData {
  std::string ID;
  std::string Camera;
  TMediaKind MediaKind = TMediaKind::mkVideo;
  TPlaybackTimePeriod TimePeriod;
  TPlaybackSourceStorage SourceStorage = TPlaybackSourceStorage::psHotStorage;

  void Clear();
};
BOOST_DESCRIBE_STRUCT(TPlaybackSessionData, (), (ID, Camera, MediaKind, TimePeriod, SourceStorage))

struct TPlaybackSessionInfo {
  TPlaybackSessionData Data;
  std::int32_t RecordCount = 0;
  TDateTime FirstTimestamp = 0;
  TDateTime LastTimestamp = 0;

  void Clear();
};
BOOST_DESCRIBE_STRUCT(TPlaybackSessionInfo, (), (Data, RecordCount, FirstTimestamp, LastTimestamp))
SENTROVA_DATETIME_FIELDS(TPlaybackSessionInfo, FirstTimestamp, LastTimestamp)

struct TPlaybackMetadata {
  std::int64_t FrameNum = 0;
  bool Watermark = false;
  std::int32_t FrameType = 0;
  TDateTime Timestamp = 0;
  std::int32_t FPS = 0;
  TDateTime PriorTimestamp = 0;
  TDateTime NextTimestamp = 0;

  static TPlaybackMetadata Create(std::int64_t frameNum, bool watermark, std::int32_t frameType, TDateTime timestamp,
                                  std::int32_t fps, TDateTime priorTimestamp, TDateTime nextTimestamp);
  // The low 16 bits of FrameType as a video or audio frame-type code, the low 8
  // bits as a metadata one; nothing checks the frame's kind.
  std::uint16_t VideoFrameType() const { return static_cast<std::uint16_t>(FrameType); }
  std::uint16_t AudioFrameType() const { return static_cast<std::uint16_t>(FrameType); }
  std::uint8_t MetadataFrameType() const { return static_cast<std::uint8_t>(FrameType); }
  // FrameNum, FrameType and the times -1, no watermark, FPS 0.
  void Clear();
};
BOOST_DESCRIBE_STRUCT(TPlaybackMetadata, (), (FrameNum, Watermark, FrameType, Timestamp, FPS, PriorTimestamp,
                                              NextTimestamp))
SENTROVA_DATETIME_FIELDS(TPlaybackMetadata, Timestamp, PriorTimestamp, NextTimestamp)

// ---------------------------------------------------------------------------
// Timeline

// One item of a timeline.
class TPlaybackTimelineData {
 public:
  virtual ~TPlaybackTimelineData() = default;
  virtual void Assign(const TPlaybackTimelineData& data) {}
};

// A recorded span.
class TPlaybackTimelineRecordingData : public TPlaybackTimelineData {
 public:
  TMediaKind MediaKind = TMediaKind::mkVideo;
  // Opaque to this unit (a frame-type code when the request asked for them).
  std::int32_t FrameType = 0;
  TDateTime StartTimestamp = 0;
  TDateTime EndTimestamp = 0;

  // Copies the four fields; raises std::runtime_error "Unsupported data class"
  // (nothing copied) when data is not a recorded span.
  void Assign(const TPlaybackTimelineData& data) override;
};

// The items are shared: a reply message and whoever built or read the array
// hold them together. An empty slot is an item that could not be read.
using TPlaybackTimelineDataList = std::vector<std::shared_ptr<TPlaybackTimelineData>>;

// Integer "CO" = number of elements, and for each recorded span at index i
// Bytes "REC<i+1>" = {Integer "TP" 1, Integer "MK", Integer "FT", DateTime
// "ST", DateTime "ET"}; other items write no entry. Compressed with zlib when
// compress is set.
TBytes SerializePlaybackTimelineDataList(const TPlaybackTimelineDataList& data, bool compress);
// Replaces data with the timeline read from bytes; unreadable elements stay
// empty slots and make the result false. A block that does not inflate reads
// as no timeline. "CO" never sizes the array beyond the entries the set holds:
// a larger count gives false. Never raises.
bool DeserializePlaybackTimelineDataList(const TBytes& bytes, TPlaybackTimelineDataList& data, bool compressed);

// ---------------------------------------------------------------------------
// Snapshots and recording days

struct TPlaybackSnapshotResponse {
  std::string Camera;
  TBytes Snapshot;
  TSnapshotRetrieverResult Result = TSnapshotRetrieverResult::srrOK;
};
BOOST_DESCRIBE_STRUCT(TPlaybackSnapshotResponse, (), (Camera, Snapshot, Result))

class TPlaybackSnapshotResponseList : public sentrova::base::TSerializableSimpleDataList<TPlaybackSnapshotResponse> {
 public:
  TPlaybackSnapshotResponseList() = default;
  // Copies of the items of copyFrom (none for nullptr).
  explicit TPlaybackSnapshotResponseList(const TPlaybackSnapshotResponseList* copyFrom);
};

struct TPlaybackAvailableDaysCamera {
  std::string Camera;
  std::vector<TDateTime> RecordingDays;

  // String "CAMERA", Integer "COUNT", DateTime "RecordingDays<i>" for i from 0.
  TBytes Serialize() const;
  // False for bytes that are not a parameter set and for a missing or mistyped
  // "COUNT" or day (the record then holds what was read).
  bool Deserialize(const TBytes& data);
};

class TPlaybackAvailableDaysCameraList
    : public sentrova::base::TSerializableSimpleDataList<TPlaybackAvailableDaysCamera> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  TBytes SerializeItem(const TPlaybackAvailableDaysCamera& item) override { return item.Serialize(); }
  bool DeserializeItem(TPlaybackAvailableDaysCamera& item, const TBytes& data) override {
    return item.Deserialize(data);
  }
};

// ---------------------------------------------------------------------------
// Messages by the default rules

class TCommCommandPlaybackOpenSession : public TCommCommand {
 public:
  TCommCommandPlaybackOpenSession() = default;
  explicit TCommCommandPlaybackOpenSession(const TPlaybackSessionData& sessionData) : SessionData(sessionData) {}
  TPlaybackSessionData SessionData;
  SENTROVA_CLASS(TCommCommandPlaybackOpenSession, (TCommCommand), (SessionData))
};

class TCommCommandPlaybackSessionOpened : public TCommCommand {
 public:
  TCommCommandPlaybackSessionOpened() = default;
  explicit TCommCommandPlaybackSessionOpened(const TPlaybackSessionInfo& sessionInfo) : SessionInfo(sessionInfo) {}
  TPlaybackSessionInfo SessionInfo;
  SENTROVA_CLASS(TCommCommandPlaybackSessionOpened, (TCommCommand), (SessionInfo))
};

class TCommCommandPlaybackCloseSession : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandPlaybackCloseSession, (TCommCommand), ())
};

class TCommCommandPlaybackExtendSession : public TCommCommand {
 public:
  TCommCommandPlaybackExtendSession() = default;
  TCommCommandPlaybackExtendSession(bool extendToMax, TDateTime finalTimestamp)
      : ExtendToMax(extendToMax), FinalTimestamp(finalTimestamp) {}
  bool ExtendToMax = false;
  TDateTime FinalTimestamp = 0;
  SENTROVA_CLASS(TCommCommandPlaybackExtendSession, (TCommCommand), (ExtendToMax, FinalTimestamp))
};

class TCommCommandPlaybackSessionUpdated : public TCommCommand {
 public:
  TCommCommandPlaybackSessionUpdated() = default;
  explicit TCommCommandPlaybackSessionUpdated(const TPlaybackSessionInfo& sessionInfo) : SessionInfo(sessionInfo) {}
  TPlaybackSessionInfo SessionInfo;
  SENTROVA_CLASS(TCommCommandPlaybackSessionUpdated, (TCommCommand), (SessionInfo))
};

class TCommCommandPlaybackSessionMessage : public TCommCommand {
 public:
  TCommCommandPlaybackSessionMessage() = default;
  TCommCommandPlaybackSessionMessage(TPlaybackMsgType msgType, std::string msg)
      : MsgType(msgType), Msg(std::move(msg)) {}
  TPlaybackMsgType MsgType = TPlaybackMsgType::pmNone;
  std::string Msg;
  SENTROVA_CLASS(TCommCommandPlaybackSessionMessage, (TCommCommand), (MsgType, Msg))
};

class TCommCommandPlaybackGetFrame : public TCommCommand {
 public:
  TCommCommandPlaybackGetFrame() = default;
  TCommCommandPlaybackGetFrame(const TQUID& requestID, std::int64_t frameIndex, bool metadataOnly)
      : RequestID(requestID), FrameIndex(frameIndex), MetadataOnly(metadataOnly) {}
  TQUID RequestID;
  std::int64_t FrameIndex = 0;
  bool MetadataOnly = false;
  SENTROVA_CLASS(TCommCommandPlaybackGetFrame, (TCommCommand), (RequestID, FrameIndex, MetadataOnly))
};

// The reply carries the request's fields (after its own); FrameIndex is -1
// until the sender sets it.
class TCommCommandPlaybackFrame : public TCommCommandPlaybackGetFrame {
 public:
  TCommCommandPlaybackFrame() : TCommCommandPlaybackGetFrame(TQUID{}, -1, false) {}
  TCommCommandPlaybackFrame(const TQUID& requestID, TPlaybackErrorCode errorCode, bool metadataOnly)
      : TCommCommandPlaybackGetFrame(requestID, -1, metadataOnly), ErrorCode(errorCode) {}
  TPlaybackErrorCode ErrorCode = TPlaybackErrorCode::peNone;
  TPlaybackMetadata Metadata;
  TBytes Data;
  SENTROVA_CLASS(TCommCommandPlaybackFrame, (TCommCommandPlaybackGetFrame), (ErrorCode, Metadata, Data))
};

class TCommCommandPlaybackGetTimelineData : public TCommCommand {
 public:
  TCommCommandPlaybackGetTimelineData() = default;
  TCommCommandPlaybackGetTimelineData(TPlaybackGetTimelineDataOperation operation, bool identifyFrameType)
      : Operation(operation), IdentifyFrameType(identifyFrameType) {}
  TPlaybackGetTimelineDataOperation Operation = TPlaybackGetTimelineDataOperation::tdoStart;
  bool IdentifyFrameType = false;
  SENTROVA_CLASS(TCommCommandPlaybackGetTimelineData, (TCommCommand), (Operation, IdentifyFrameType))
};

class TCommCommandPlaybackGetSnapshot : public TCommCommand {
 public:
  TCommCommandPlaybackGetSnapshot() = default;
  TCommCommandPlaybackGetSnapshot(const TQUID& requestID, TDateTime timestamp, std::int32_t width, std::int32_t height)
      : RequestID(requestID), Timestamp(timestamp), Width(width), Height(height) {}
  TQUID RequestID;
  TDateTime Timestamp = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  SENTROVA_CLASS(TCommCommandPlaybackGetSnapshot, (TCommCommand), (RequestID, Timestamp, Width, Height))
};

class TCommCommandPlaybackSnapshot : public TCommCommand {
 public:
  TCommCommandPlaybackSnapshot() = default;
  TCommCommandPlaybackSnapshot(TPlaybackSessionSnapshotErrorCode errorCode, const TQUID& requestID,
                               TDateTime timestamp, TBytes jpegSnapshot)
      : ErrorCode(errorCode), RequestID(requestID), Timestamp(timestamp), JPEGSnapshot(std::move(jpegSnapshot)) {}
  TPlaybackSessionSnapshotErrorCode ErrorCode = TPlaybackSessionSnapshotErrorCode::srNone;
  TQUID RequestID;
  TDateTime Timestamp = 0;
  TBytes JPEGSnapshot;
  SENTROVA_CLASS(TCommCommandPlaybackSnapshot, (TCommCommand), (ErrorCode, RequestID, Timestamp, JPEGSnapshot))
};

class TCommCommandPlaybackClearPendingSnapshots : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandPlaybackClearPendingSnapshots, (TCommCommand), ())
};

class TCommCommandPlaybackGetArchivedRecords : public TCommCommand {
 public:
  TCommCommandPlaybackGetArchivedRecords() = default;
  explicit TCommCommandPlaybackGetArchivedRecords(std::string camera) : Camera(std::move(camera)) {}
  std::string Camera;
  SENTROVA_CLASS(TCommCommandPlaybackGetArchivedRecords, (TCommCommand), (Camera))
};

// ---------------------------------------------------------------------------
// Messages with their own parameters

// Integer "ErrorCode" and "ResponseType" (ordinals), Bytes "Data" (the
// compressed timeline form), Integer "Progress".
class TCommCommandPlaybackTimelineData : public TCommCommand {
 public:
  TCommCommandPlaybackTimelineData() = default;
  TCommCommandPlaybackTimelineData(TPlaybackErrorCode errorCode, TPlaybackTimelineDataResponseType responseType,
                                   TPlaybackTimelineDataList data, std::int32_t progress)
      : ErrorCode(errorCode), ResponseType(responseType), Data(std::move(data)), Progress(progress) {}
  TPlaybackErrorCode ErrorCode = TPlaybackErrorCode::peNone;
  TPlaybackTimelineDataResponseType ResponseType = TPlaybackTimelineDataResponseType::tdrContainsData;
  TPlaybackTimelineDataList Data;
  std::int32_t Progress = 0;

  bool SaveParams(TCommParams& params) override;
  // The three Integers are required (ordinals outside the enumerations fail);
  // a missing "Data" reads as an empty timeline. The result is the timeline's.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandPlaybackTimelineData, (TCommCommand), (ErrorCode, ResponseType, Data, Progress))
};

// An export of cameras over a range into a path began. ExportPath comes from
// the peer: a receiver resolves it under its own export root, never as given.
// Bytes "Cameras" (string-array form), DateTime "RangeStart", "RangeEnd",
// String "ExportPath".
class TCommCommandPlaybackExportStart : public TCommCommand {
 public:
  TCommCommandPlaybackExportStart() = default;
  TCommCommandPlaybackExportStart(const sentrova::base::TSerializableStringArray& cameras, TDateTime rangeStart,
                                  TDateTime rangeEnd, std::string exportPath);
  sentrova::base::TSerializableStringArray Cameras;
  TDateTime RangeStart = 0;
  TDateTime RangeEnd = 0;
  std::string ExportPath;

  bool SaveParams(TCommParams& params) override;
  // The times and the path are required; "Cameras" must be a string array.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandPlaybackExportStart, (TCommCommand), (Cameras, RangeStart, RangeEnd, ExportPath))
};

// As the export start, then Int64 "ExportSize" (required).
class TCommCommandPlaybackExportEnd : public TCommCommand {
 public:
  TCommCommandPlaybackExportEnd() = default;
  TCommCommandPlaybackExportEnd(const sentrova::base::TSerializableStringArray& cameras, TDateTime rangeStart,
                                TDateTime rangeEnd, std::string exportPath, std::int64_t exportSize);
  sentrova::base::TSerializableStringArray Cameras;
  TDateTime RangeStart = 0;
  TDateTime RangeEnd = 0;
  std::string ExportPath;  // from the peer, as for the export start
  std::int64_t ExportSize = 0;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandPlaybackExportEnd, (TCommCommand),
                 (Cameras, RangeStart, RangeEnd, ExportPath, ExportSize))
};

// String "Camera", Bytes "Archive" (the date-time list form).
class TCommCommandPlaybackArchivedRecords : public TCommCommand {
 public:
  TCommCommandPlaybackArchivedRecords() = default;
  explicit TCommCommandPlaybackArchivedRecords(std::string camera) : Camera(std::move(camera)) {}
  std::string Camera;
  sentrova::base::TSerializableDateTimeList Archive;

  bool SaveParams(TCommParams& params) override;
  // Both optional; the result is the archive's.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandPlaybackArchivedRecords, (TCommCommand), (Camera, Archive))
};

// Bytes "Cameras" (string-array form).
class TCommCommandPlaybackGetAvailableDays : public TCommCommand {
 public:
  TCommCommandPlaybackGetAvailableDays() = default;
  explicit TCommCommandPlaybackGetAvailableDays(const sentrova::base::TSerializableStringArray& cameras)
      : Cameras(cameras) {}
  sentrova::base::TSerializableStringArray Cameras;

  bool SaveParams(TCommParams& params) override;
  // The array's result; damaged bytes leave the array as it was.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandPlaybackGetAvailableDays, (TCommCommand), (Cameras))
};

// Bytes "List" (the list form, not compressed).
class TCommCommandPlaybackAvailableDays : public TCommCommand {
 public:
  TCommCommandPlaybackAvailableDays() = default;
  explicit TCommCommandPlaybackAvailableDays(const TPlaybackAvailableDaysCameraList& list) { List.Assign(list); }
  TPlaybackAvailableDaysCameraList List;

  bool SaveParams(TCommParams& params) override;
  // The list's result: a bad day record ends it with false, the records before
  // it kept.
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandPlaybackAvailableDays, (TCommCommand), (List))
};

// Registers the nineteen messages; handed to the command-registration list when
// the unit loads.
void RegisterPlaybackCommands();

}  // namespace sentrova::media
