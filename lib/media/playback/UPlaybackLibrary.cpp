/*
 * Implements playback time periods, session and frame records, the timeline byte format and the
 * playback messages' parameters. A TDateTime's whole part is the day and its fraction the time of
 * day. A period stores these parts separately, using -1 for an unset part, and holds either a
 * relative SecondsAgo or an absolute range. Restrict and Prepare read the current time through
 * PlaybackNow, which uses the clock installed by SetPlaybackClock when one is set. Timelines
 * travel as a parameter set of numbered entries, and the message classes turn exceptions into a
 * false result.
 */
#include "lib/media/playback/UPlaybackLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "lib/base/UPayloadLimits.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::media {

using namespace sentrova::base;
using sentrova::events::ReadOrdinalParam;

namespace {

// The initializer's side effect queues RegisterPlaybackCommands at load time; the bool is not read
// in this file.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterPlaybackCommands), true);

// Atomic so that SetPlaybackClock and PlaybackNow can run on different threads without a data race
// on the pointer; nullptr means the system clock.
std::atomic<TPlaybackClock> playbackClock{nullptr};

// 24 × 60 × 60 × 1000; turns a day fraction into milliseconds.
constexpr double kMSecsPerDay = 86400000.0;

// trunc rounds toward zero, so -1.5 gives -1 days and a fraction of -0.5; Fraction keeps the sign
// of value.
TDateTime WholeDays(TDateTime value) { return std::trunc(value); }
TDateTime Fraction(TDateTime value) { return value - std::trunc(value); }

// The time of day of value with its milliseconds dropped.
TDateTime TimeOfDayWithoutMSec(TDateTime value) {
  // fabs makes a negative fraction count like a positive one. Example: 0.5000123 gives
  // 43,201,062.72 ms, rounded to 43,201,063. Integer division keeps 43,201 s, returned as
  // 43201/86400 ≈ 0.5000116.
  auto ms = static_cast<std::int64_t>(std::llround(std::fabs(Fraction(value)) * kMSecsPerDay));
  // Rounding a fraction just under 1 can reach 86,400,000 ms; the clamp keeps the result at 86,399
  // s, inside the same day.
  ms = std::min<std::int64_t>(ms, 86399999);
  return static_cast<double>(ms / 1000) / 86400.0;
}

// The whole days of date (0 when negative), plus the fraction of time when
// time is above 0.
TDateTime Timestamp(TDateTime date, TDateTime time) {
  // Example: date 45000.7 with time 0.25 gives 45000.25. A time of 0 or the unset -1 gives just
  // 45000, and a negative date gives 0.
  const TDateTime days = std::max(0.0, WholeDays(date));
  return time > 0 ? days + Fraction(time) : days;
}

// -1.0 is the marker that SetDefaults writes.
bool IsUnset(TDateTime time) { return time == -1.0; }

}  // namespace

// Passing nullptr switches back to NowDateTime.
void SetPlaybackClock(TPlaybackClock clock) { playbackClock.store(clock); }

TDateTime PlaybackNow() {
  // Loading once means a concurrent SetPlaybackClock cannot swap the clock between the null test
  // and the call.
  const TPlaybackClock clock = playbackClock.load();
  return clock ? clock() : NowDateTime();
}

// ---------------------------------------------------------------------------
// TPlaybackTimePeriod

TPlaybackTimePeriod TPlaybackTimePeriod::Create(std::int32_t secondsAgo, TDateTime initialDateTime,
                                                TDateTime finalDateTime) {
  TPlaybackTimePeriod period;
  period.SetData(secondsAgo, initialDateTime, finalDateTime);
  return period;
}

void TPlaybackTimePeriod::SetData(std::int32_t secondsAgo, TDateTime initialDateTime, TDateTime finalDateTime) {
  // Both the relative and the absolute form are stored; Prepare later lets a non-negative
  // SecondsAgo replace the range.
  SecondsAgo = secondsAgo;
  SetRange(initialDateTime, finalDateTime);
}

void TPlaybackTimePeriod::SetRange(TDateTime initialDateTime, TDateTime finalDateTime) {
  // Example: 45000.75 becomes InitialDate 45000 and InitialTime 0.75.
  InitialDate = WholeDays(initialDateTime);
  InitialTime = Fraction(initialDateTime);
  FinalDate = WholeDays(finalDateTime);
  FinalTime = Fraction(finalDateTime);
}

void TPlaybackTimePeriod::SetRange(TDateTime timestamp) {
  // One hour as a day fraction, 1/24. The range runs from an hour before to an hour after and may
  // cross midnight into another date.
  constexpr TDateTime kOneHour = 3600000.0 / kMSecsPerDay;
  SetRange(timestamp - kOneHour, timestamp + kOneHour);
}

void TPlaybackTimePeriod::SetDefaults() {
  // A negative SecondsAgo selects absolute mode, and the -1 times count as unset in Restrict and
  // Prepare.
  SecondsAgo = -1;
  InitialDate = InitialTime = FinalDate = FinalTime = -1.0;
}

TDateTime TPlaybackTimePeriod::InitialTimestamp() const { return Timestamp(InitialDate, InitialTime); }

TDateTime TPlaybackTimePeriod::FinalTimestamp() const { return Timestamp(FinalDate, FinalTime); }

TDateTime TPlaybackTimePeriod::ExtendedFinalTimestamp() const {
  // A positive FinalTime is used as it is. A FinalTime of 0 or -1 means the whole final day, so
  // the end is the whole days plus kPlaybackEndOfDay.
  if (FinalTime > 0) return FinalTimestamp();
  return std::max(0.0, WholeDays(FinalDate)) + kPlaybackEndOfDay;
}

void TPlaybackTimePeriod::Restrict(std::int32_t restrictTo) {
  // restrictTo is in minutes and is widened to 64 bits so the multiplication cannot overflow; 60
  // gives 3600 seconds.
  const std::int64_t limitSeconds = std::int64_t{restrictTo} * 60;
  // Relative periods are capped in place: SecondsAgo 7200 with restrictTo 60 becomes 3600, while
  // 1800 stays. A SecondsAgo of zero or below falls through to the absolute range.
  if (SecondsAgo > 0) {
    // limitSeconds is below SecondsAgo here, so only its lower end needs a bound.
    if (SecondsAgo > limitSeconds)
      SecondsAgo = static_cast<std::int32_t>(std::max<std::int64_t>(limitSeconds, INT32_MIN));
    return;
  }
  // The earliest allowed moment, limitSeconds before now.
  const TDateTime limit = PlaybackNow() - SecondsToDateTime(limitSeconds);
  // An unset start time becomes midnight, so the comparison below uses a real moment; the change
  // stays in the period.
  if (IsUnset(InitialTime)) InitialTime = 0;
  // Only a start earlier than the limit is moved. A later start keeps its value, and an unset
  // final time is set to end of day only when the start moved.
  if (CompareDateTime(InitialDate + InitialTime, limit) < 0) {
    InitialDate = WholeDays(limit);
    InitialTime = Fraction(limit);
    if (IsUnset(FinalTime)) FinalTime = kPlaybackEndOfDay;
  }
}

void TPlaybackTimePeriod::Prepare() {
  // Relative mode; a SecondsAgo of 0 gives a range from now to now.
  if (SecondsAgo >= 0) {
    const TDateTime now = PlaybackNow();
    // Example: SecondsAgo 90 at now 45000.5 gives 45000.5 − 90/86400 ≈ 45000.49896, which becomes
    // date 45000 and a time of day without milliseconds.
    const TDateTime start = now - SecondsToDateTime(SecondsAgo);
    InitialDate = WholeDays(start);
    InitialTime = TimeOfDayWithoutMSec(start);
    FinalDate = WholeDays(now);
    FinalTime = TimeOfDayWithoutMSec(now);
    // Clearing SecondsAgo makes a second call keep this absolute range instead of recomputing it
    // from a later now.
    SecondsAgo = -1;
    return;
  }
  // Absolute mode: dates lose any fraction and times lose any whole days, while -1 markers stay.
  // InitialTime 3.25 becomes 0.25.
  InitialDate = WholeDays(InitialDate);
  FinalDate = WholeDays(FinalDate);
  if (!IsUnset(InitialTime)) InitialTime = Fraction(InitialTime);
  if (!IsUnset(FinalTime)) FinalTime = Fraction(FinalTime);
}

// ---------------------------------------------------------------------------
// Sessions and frames

void TPlaybackSessionData::Clear() {
  ID.clear();
  Camera.clear();
  // Clear resets the session to video from hot storage with an unset period.
  MediaKind = TMediaKind::mkVideo;
  SourceStorage = TPlaybackSourceStorage::psHotStorage;
  TimePeriod.SetDefaults();
}

void TPlaybackSessionInfo::Clear() {
  Data.Clear();
  RecordCount = 0;
  FirstTimestamp = LastTimestamp = 0;
}

TPlaybackMetadata TPlaybackMetadata::Create(std::int64_t frameNum, bool watermark, std::int32_t frameType,
                                            TDateTime timestamp, std::int32_t fps, TDateTime priorTimestamp,
                                            TDateTime nextTimestamp) {
  return TPlaybackMetadata{frameNum, watermark, frameType, timestamp, fps, priorTimestamp, nextTimestamp};
}

void TPlaybackMetadata::Clear() {
  // -1 marks an unknown frame number, type and timestamp, and FPS drops to 0.
  FrameNum = -1;
  Watermark = false;
  FrameType = -1;
  Timestamp = -1.0;
  FPS = 0;
  PriorTimestamp = NextTimestamp = -1.0;
}

// ---------------------------------------------------------------------------
// Timeline

void TPlaybackTimelineRecordingData::Assign(const TPlaybackTimelineData& data) {
  // Only recording spans can be copied; any other TPlaybackTimelineData subclass throws
  // runtime_error and leaves this object unchanged.
  const auto* span = dynamic_cast<const TPlaybackTimelineRecordingData*>(&data);
  if (!span) throw std::runtime_error("Unsupported data class");
  MediaKind = span->MediaKind;
  FrameType = span->FrameType;
  StartTimestamp = span->StartTimestamp;
  EndTimestamp = span->EndTimestamp;
}

namespace {

// Type tag stored under "TP"; on read, entries with any other tag become nullptr.
constexpr std::int32_t kTimelineRecordingItem = 1;

TBytes SerializeRecordingSpan(const TPlaybackTimelineRecordingData& span) {
  TCommParams params;
  params.CreateIntegerParam("TP", kTimelineRecordingItem);
  // The media kind is written as its ordinal and read back with ReadOrdinalParam.
  params.CreateIntegerParam("MK", static_cast<std::int32_t>(span.MediaKind));
  params.CreateIntegerParam("FT", span.FrameType);
  params.CreateDateTimeParam("ST", span.StartTimestamp);
  params.CreateDateTimeParam("ET", span.EndTimestamp);
  return params.Serialize();
}

// The span of one entry; nullptr when the entry is empty, of another kind or
// lacks a field.
std::shared_ptr<TPlaybackTimelineData> ReadRecordingSpan(const TBytes& entry) {
  // Empty input is rejected before parsing.
  if (entry.empty()) return nullptr;
  try {
    TCommParams params;
    // Missing fields surface as exceptions, which are caught below, so one bad entry gives nullptr
    // without ending the list.
    params.Deserialize(entry);
    if (params.ReadIntegerParam("TP") != kTimelineRecordingItem) return nullptr;
    auto span = std::make_shared<TPlaybackTimelineRecordingData>();
    span->MediaKind = ReadOrdinalParam<TMediaKind>(params, "MK");
    span->FrameType = params.ReadIntegerParam("FT");
    span->StartTimestamp = params.ReadDateTimeParam("ST");
    span->EndTimestamp = params.ReadDateTimeParam("ET");
    return span;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

TBytes SerializePlaybackTimelineDataList(const TPlaybackTimelineDataList& data, bool compress) {
  TCommParams params;
  // CO is the full list size, and entries are keyed by 1-based position, so two spans give CO 2,
  // REC1 and REC2. An element that is not a recording span gets no REC key, so on reading that
  // slot is empty and the result is false.
  params.CreateIntegerParam("CO", static_cast<std::int32_t>(data.size()));
  for (std::size_t i = 0; i < data.size(); ++i)
    if (const auto* span = dynamic_cast<const TPlaybackTimelineRecordingData*>(data[i].get()))
      params.CreateBytesParam("REC" + std::to_string(i + 1), SerializeRecordingSpan(*span));
  // Compression covers the whole parameter set, CO included.
  return compress ? CompressBytes(params.Serialize()) : params.Serialize();
}

bool DeserializePlaybackTimelineDataList(const TBytes& bytes, TPlaybackTimelineDataList& data, bool compressed) {
  // Cleared first, so every failure path leaves data holding at most what was read.
  data.clear();
  try {
    TCommParams params;
    if (compressed) {
      // Inflation is capped at kMaxPlaybackTimelineSize.
      const auto unpacked = DecompressBytes(bytes, sentrova::base::kMaxPlaybackTimelineSize);
      params.Deserialize(unpacked.Data);  // a block that does not inflate reads as no set
    } else {
      params.Deserialize(bytes);
    }
    // A missing CO reads as 0, giving an empty list and true.
    const std::int32_t count = params.ReadIntegerParam("CO", true, 0);
    if (count < 0) return false;
    // Each element needs an entry of its own: a count beyond the entries
    // present is a damaged timeline, never an allocation of that size.
    const std::int32_t slots = std::min(count, params.GetCount());
    // GetCount includes CO itself. Example: CO 5 in a set with CO, REC1 and REC2 gives slots 3 and
    // good false, so the result is false.
    bool good = slots == count;
    // Each slot receives a span or nullptr, so a partial read keeps the good spans at their
    // positions.
    data.resize(static_cast<std::size_t>(slots));
    for (std::int32_t i = 0; i < slots; ++i) {
      data[static_cast<std::size_t>(i)] = ReadRecordingSpan(params.ReadBytesParam("REC" + std::to_string(i + 1), true));
      if (!data[static_cast<std::size_t>(i)]) good = false;
    }
    return good;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Snapshots and recording days

TPlaybackSnapshotResponseList::TPlaybackSnapshotResponseList(const TPlaybackSnapshotResponseList* copyFrom) {
  // A null source leaves the list empty.
  if (copyFrom) Assign(*copyFrom);
}

TBytes TPlaybackAvailableDaysCamera::Serialize() const {
  TCommParams params;
  params.CreateStringParam("CAMERA", Camera);
  params.CreateIntegerParam("COUNT", static_cast<std::int32_t>(RecordingDays.size()));
  for (std::size_t i = 0; i < RecordingDays.size(); ++i)
    params.CreateDateTimeParam("RecordingDays" + std::to_string(i), RecordingDays[i]);
  return params.Serialize();
}

bool TPlaybackAvailableDaysCamera::Deserialize(const TBytes& data) {
  TCommParams params;
  // A set that fails to parse returns false before Camera or the days are touched.
  if (!params.Deserialize(data)) return false;
  try {
    // A missing camera name reads as empty.
    Camera = params.ReadStringParam("CAMERA", true, "");
    const std::int32_t count = params.ReadIntegerParam("COUNT");
    RecordingDays.clear();
    // A negative count leaves the days cleared and returns false.
    if (count < 0) return false;
    // Days are added as they are read: the count alone never sizes the array.
    RecordingDays.reserve(static_cast<std::size_t>(std::min(count, params.GetCount())));
    for (std::int32_t i = 0; i < count; ++i)
      RecordingDays.push_back(params.ReadDateTimeParam("RecordingDays" + std::to_string(i)));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// TCommCommandPlaybackTimelineData

bool TCommCommandPlaybackTimelineData::SaveParams(TCommParams& params) {
  try {
    // Enumerations go out as ordinals. Data is always compressed, matching the true passed when
    // loading.
    params.CreateIntegerParam("ErrorCode", static_cast<std::int32_t>(ErrorCode));
    params.CreateIntegerParam("ResponseType", static_cast<std::int32_t>(ResponseType));
    params.CreateBytesParam("Data", SerializePlaybackTimelineDataList(Data, true));
    params.CreateIntegerParam("Progress", Progress);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackTimelineData::LoadParams(TCommParams& params) {
  try {
    // The scalar fields are assigned before Data is read, so a bad list still leaves them changed.
    ErrorCode = ReadOrdinalParam<TPlaybackErrorCode>(params, "ErrorCode");
    ResponseType = ReadOrdinalParam<TPlaybackTimelineDataResponseType>(params, "ResponseType");
    Progress = params.ReadIntegerParam("Progress");
    return DeserializePlaybackTimelineDataList(params.ReadBytesParam("Data", true), Data, true);
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Export messages

namespace {

// Holding references into one command's fields lets both export messages share one save and load
// path; ExportSize is null for the start message.
struct TExportFields {
  TSerializableStringArray& Cameras;
  TDateTime& RangeStart;
  TDateTime& RangeEnd;
  std::string& ExportPath;
  std::int64_t* ExportSize;  // the end's only
};

bool SaveExportParams(TCommParams& params, const TExportFields& f) {
  try {
    params.CreateBytesParam("Cameras", f.Cameras.Serialize());
    params.CreateDateTimeParam("RangeStart", f.RangeStart);
    params.CreateDateTimeParam("RangeEnd", f.RangeEnd);
    params.CreateStringParam("ExportPath", f.ExportPath);
    // Only the end message writes ExportSize.
    if (f.ExportSize) params.CreateInt64Param("ExportSize", *f.ExportSize);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool LoadExportParams(const TCommParams& params, const TExportFields& f) {
  try {
    // Fields are assigned as they are read, so a failure part-way leaves the earlier ones changed.
    // Cameras is read last, and its result is the return value.
    f.RangeStart = params.ReadDateTimeParam("RangeStart");
    f.RangeEnd = params.ReadDateTimeParam("RangeEnd");
    f.ExportPath = params.ReadStringParam("ExportPath");
    if (f.ExportSize) *f.ExportSize = params.ReadInt64Param("ExportSize");
    return f.Cameras.Deserialize(params.ReadBytesParam("Cameras", true));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TCommCommandPlaybackExportStart::TCommCommandPlaybackExportStart(const TSerializableStringArray& cameras,
                                                                 TDateTime rangeStart, TDateTime rangeEnd,
                                                                 std::string exportPath)
    : RangeStart(rangeStart), RangeEnd(rangeEnd), ExportPath(std::move(exportPath)) {
  // Add appends the given cameras to the empty member list.
  Cameras.Add(cameras);
}

bool TCommCommandPlaybackExportStart::SaveParams(TCommParams& params) {
  // The start message carries no size, so nullptr is passed.
  return SaveExportParams(params, {Cameras, RangeStart, RangeEnd, ExportPath, nullptr});
}

bool TCommCommandPlaybackExportStart::LoadParams(TCommParams& params) {
  return LoadExportParams(params, {Cameras, RangeStart, RangeEnd, ExportPath, nullptr});
}

TCommCommandPlaybackExportEnd::TCommCommandPlaybackExportEnd(const TSerializableStringArray& cameras,
                                                             TDateTime rangeStart, TDateTime rangeEnd,
                                                             std::string exportPath, std::int64_t exportSize)
    : RangeStart(rangeStart), RangeEnd(rangeEnd), ExportPath(std::move(exportPath)), ExportSize(exportSize) {
  Cameras.Add(cameras);
}

bool TCommCommandPlaybackExportEnd::SaveParams(TCommParams& params) {
  // Passing ExportSize's address makes the end message save and load the size.
  return SaveExportParams(params, {Cameras, RangeStart, RangeEnd, ExportPath, &ExportSize});
}

bool TCommCommandPlaybackExportEnd::LoadParams(TCommParams& params) {
  return LoadExportParams(params, {Cameras, RangeStart, RangeEnd, ExportPath, &ExportSize});
}

// ---------------------------------------------------------------------------
// Archived records and available days

bool TCommCommandPlaybackArchivedRecords::SaveParams(TCommParams& params) {
  try {
    params.CreateStringParam("Camera", Camera);
    params.CreateBytesParam("Archive", Archive.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackArchivedRecords::LoadParams(TCommParams& params) {
  try {
    // Camera is optional and defaults to empty; the Archive bytes decide the result.
    Camera = params.ReadStringParam("Camera", true, "");
    return Archive.Deserialize(params.ReadBytesParam("Archive", true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackGetAvailableDays::SaveParams(TCommParams& params) {
  try {
    params.CreateBytesParam("Cameras", Cameras.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackGetAvailableDays::LoadParams(TCommParams& params) {
  try {
    return Cameras.Deserialize(params.ReadBytesParam("Cameras", true));
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackAvailableDays::SaveParams(TCommParams& params) {
  try {
    params.CreateBytesParam("List", List.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandPlaybackAvailableDays::LoadParams(TCommParams& params) {
  try {
    return List.Deserialize(params.ReadBytesParam("List", true));
  } catch (const std::exception&) {
    return false;
  }
}

// Registers each of the 19 playback message classes once, through the queue set up by
// kCommandsQueued.
void RegisterPlaybackCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackOpenSession>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackSessionOpened>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackCloseSession>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackExtendSession>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackSessionUpdated>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackSessionMessage>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackGetFrame>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackFrame>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackGetTimelineData>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackTimelineData>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackGetSnapshot>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackSnapshot>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackClearPendingSnapshots>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackExportStart>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackExportEnd>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackGetArchivedRecords>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackArchivedRecords>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackGetAvailableDays>());
  RegisterCommandClass(CommandClassOf<TCommCommandPlaybackAvailableDays>());
}

}  // namespace sentrova::media
