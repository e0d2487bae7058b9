/*
 * These tests exercise the playback library. They cover time windows worked out against a fixed
 * clock and timeline spans checked byte for byte against layouts built with the ParamBytes helpers
 * (Cat, Header, Entry). They also cover damaged input and the day, snapshot and session messages,
 * read through their saved parameters. The fixture swaps in the fixed clock for each window test
 * and removes it afterwards. The helpers below turn a command into its parameter set and list the
 * parameter names in stored order, so the tests can pin both values and ordering.
 */
#include "lib/media/playback/UPlaybackLibrary.h"

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "lib/events/tests/ParamBytes.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;
using namespace sentrova::events::test;

// Type code passed to Entry for date-time fields, next to kInteger, kString and kDouble from the
// helpers.
constexpr std::uint8_t kDateTime = 5;

// Equal to the millisecond.
#define EXPECT_SAME_MOMENT(a, b) EXPECT_EQ(CompareDateTime((a), (b)), 0) << (a) << " vs " << (b)

// Names come back in stored order, so comparing whole vectors also checks the order in which
// fields are written.
std::vector<std::string> ParamNames(TCommParams& params) {
  std::vector<std::string> names;
  for (int i = 0; i < params.GetCount(); ++i) names.push_back(params.GetParam(i)->Name());
  return names;
}

// A failing SaveParams is flagged, but the partly filled set is still returned so later checks can
// report what is missing.
TCommParams Saved(TCommCommand& command) {
  TCommParams params;
  EXPECT_TRUE(command.SaveParams(params));
  return params;
}

// Inflates with a 1 << 20 (1,048,576-byte) limit. On failure the test is flagged and whatever Data
// holds is returned.
TBytes Inflated(const TBytes& packed) {
  auto unpacked = DecompressBytes(packed, 1 << 20);
  EXPECT_TRUE(unpacked.Ok());
  return unpacked.Data;
}

// ---------------------------------------------------------------------------
// Time window

class LibMediaPlaybackTimeWindow : public ::testing::Test {
 protected:
  // Every "now" in these tests is this one moment, half a second past ten o'clock, so the windows
  // worked out from it can be repeated.
  static TDateTime FixedNow() { return EncodeDateTime(2024, 1, 2, 10, 0, 0, 500); }
  void SetUp() override { SetPlaybackClock(&FixedNow); }
  // Passing nullptr takes the fixed clock away, so it does not outlive the fixture.
  void TearDown() override { SetPlaybackClock(nullptr); }
  // The date part of FixedNow, used to build expected dates.
  const TDateTime today = EncodeDate(2024, 1, 2);
};

TEST_F(LibMediaPlaybackTimeWindow, TimestampsOfUnsetAndMidnightTimes) {
  TPlaybackTimePeriod period;
  EXPECT_EQ(period.InitialTimestamp(), 0.0);
  EXPECT_EQ(period.FinalTimestamp(), 0.0);
  // An unset final moment stretches to kPlaybackEndOfDay, one second short of a day: 1 - 1/86400 =
  // 0.99998842593.
  EXPECT_EQ(period.ExtendedFinalTimestamp(), kPlaybackEndOfDay);
  EXPECT_DOUBLE_EQ(kPlaybackEndOfDay, 0.99998842593);

  period.SetDefaults();
  EXPECT_EQ(period.InitialTimestamp(), 0.0);
  EXPECT_EQ(period.ExtendedFinalTimestamp(), kPlaybackEndOfDay);

  period.FinalDate = today;
  period.FinalTime = 0.0;
  // A midnight final time leaves FinalTimestamp on the bare date, while the extended form moves it
  // to the end of that day. A real time such as 0.25 (six in the morning) is kept as it is.
  EXPECT_EQ(period.FinalTimestamp(), today);
  EXPECT_EQ(period.ExtendedFinalTimestamp(), today + kPlaybackEndOfDay);
  period.FinalTime = 0.25;
  EXPECT_EQ(period.ExtendedFinalTimestamp(), today + 0.25);
}

TEST_F(LibMediaPlaybackTimeWindow, RestrictRelativeAndAbsoluteWindows) {
  TPlaybackTimePeriod relative;
  relative.SecondsAgo = 3600;
  // The argument acts as minutes: 10 caps SecondsAgo at 600, so 3600 drops to 600 while 300 stays.
  relative.Restrict(10);
  EXPECT_EQ(relative.SecondsAgo, 600);
  relative.SecondsAgo = 300;
  relative.Restrict(10);
  EXPECT_EQ(relative.SecondsAgo, 300);

  TPlaybackTimePeriod yesterday;
  yesterday.SetDefaults();
  yesterday.InitialDate = today - 1;
  yesterday.InitialTime = EncodeTime(8, 0, 0, 0);
  yesterday.FinalDate = today;
  // A window reaching back to yesterday is cut to start 10 minutes before now. That is
  // 10:00:00.500 minus 10 minutes, giving today at 09:50:00.500, and its final time becomes the
  // end of the day.
  yesterday.Restrict(10);
  EXPECT_EQ(yesterday.InitialDate, today);
  EXPECT_SAME_MOMENT(yesterday.InitialTime, EncodeTime(9, 50, 0, 500));
  EXPECT_EQ(yesterday.FinalTime, kPlaybackEndOfDay);

  TPlaybackTimePeriod recent;
  recent.SetDefaults();
  // A one-minute window ending now already fits the 10-minute limit, so Restrict must leave all
  // three fields untouched.
  recent.SetRange(FixedNow() - EncodeTime(0, 1, 0, 0), FixedNow());
  const TPlaybackTimePeriod before = recent;
  recent.Restrict(10);
  EXPECT_EQ(recent.InitialDate, before.InitialDate);
  EXPECT_EQ(recent.InitialTime, before.InitialTime);
  EXPECT_EQ(recent.FinalTime, before.FinalTime);
}

TEST_F(LibMediaPlaybackTimeWindow, PrepareAndRanges) {
  TPlaybackTimePeriod period;
  period.SecondsAgo = 90;
  // Prepare turns a relative window into dates and times and sets SecondsAgo to -1. The expected
  // moments drop the clock's half second: the end is 10:00:00, and the start is 90 seconds earlier
  // at 09:58:30.
  period.Prepare();
  EXPECT_EQ(period.SecondsAgo, -1);
  EXPECT_EQ(period.InitialDate, today);
  EXPECT_SAME_MOMENT(period.InitialTime, EncodeTime(9, 58, 30, 0));
  EXPECT_EQ(period.FinalDate, today);
  EXPECT_SAME_MOMENT(period.FinalTime, EncodeTime(10, 0, 0, 0));

  TPlaybackTimePeriod absolute;
  absolute.SetDefaults();
  absolute.InitialDate = today + 0.75;
  absolute.FinalDate = today + 1.5;
  absolute.FinalTime = 3.25;
  // Fractional dates are cut to whole days. The final time keeps only its fraction, so 3.25
  // becomes 0.25, and the initial time is expected to read -1.
  absolute.Prepare();
  EXPECT_EQ(absolute.InitialDate, today);
  EXPECT_EQ(absolute.InitialTime, -1.0);
  EXPECT_EQ(absolute.FinalDate, today + 1);
  EXPECT_EQ(absolute.FinalTime, 0.25);

  const TDateTime t = today + 0.5;
  // SetRange(t) is expected to span one hour (1/24 of a day) on each side of t, while keeping the
  // SecondsAgo of 7 given to Create.
  TPlaybackTimePeriod around = TPlaybackTimePeriod::Create(7, 0, 0);
  around.SetRange(t);
  EXPECT_EQ(around.SecondsAgo, 7);
  EXPECT_SAME_MOMENT(around.InitialTimestamp(), t - 1.0 / 24);
  EXPECT_SAME_MOMENT(around.FinalTimestamp(), t + 1.0 / 24);
}

// ---------------------------------------------------------------------------
// Timeline

std::shared_ptr<TPlaybackTimelineRecordingData> Span(TMediaKind kind, std::int32_t frameType, TDateTime start,
                                                     TDateTime end) {
  auto span = std::make_shared<TPlaybackTimelineRecordingData>();
  span->MediaKind = kind;
  span->FrameType = frameType;
  span->StartTimestamp = start;
  span->EndTimestamp = end;
  return span;
}

const TPlaybackTimelineRecordingData& AsSpan(const std::shared_ptr<TPlaybackTimelineData>& item) {
  // A reference dynamic_cast throws std::bad_cast for any other class, so a wrong item type fails
  // the test instead of being read.
  return dynamic_cast<const TPlaybackTimelineRecordingData&>(*item);
}

TEST(LibMediaPlaybackTimeline, GoldenSpanEntry) {
  const TPlaybackTimelineDataList data{Span(TMediaKind::mkVideo, 300, 45292.5, 45292.75)};
  TCommParams outer;
  // The outer set holds the count CO and one bytes entry per span. Span entries are numbered from
  // REC1.
  ASSERT_TRUE(outer.Deserialize(SerializePlaybackTimelineDataList(data, false)));
  ASSERT_EQ(ParamNames(outer), (std::vector<std::string>{"CO", "REC1"}));
  EXPECT_EQ(outer.ReadIntegerParam("CO"), 1);
  const TBytes expected =
      Cat({Header(5), Entry("TP", kInteger, IntData(1)), Entry("MK", kInteger, IntData(0)),
           Entry("FT", kInteger, IntData(300)), Entry("ST", kDateTime, DoubleData(45292.5)),
           Entry("ET", kDateTime, DoubleData(45292.75))});
  // The layout built from the helpers must be 73 bytes. Its first 17 bytes are also written out
  // literally, so a change in the helpers themselves is caught.
  ASSERT_EQ(expected.size(), 73u);
  EXPECT_EQ((TBytes(expected.begin(), expected.begin() + 17)),
            (TBytes{0x01, 0x05, 0, 0, 0, 0x02, 'T', 'P', 0x01, 0x04, 0, 0, 0, 0x01, 0, 0, 0}));
  EXPECT_EQ(outer.ReadBytesParam("REC1"), expected);
}

TEST(LibMediaPlaybackTimeline, RoundTripAndItemsOfOtherClasses) {
  const TPlaybackTimelineDataList two{Span(TMediaKind::mkAudio, 1, 45000.25, 45000.5),
                                      Span(TMediaKind::mkMetadata, -7, 45001, 45002.125)};
  TPlaybackTimelineDataList back;
  // The flag set on both sides round-trips every field, including a negative frame type of -7.
  ASSERT_TRUE(DeserializePlaybackTimelineDataList(SerializePlaybackTimelineDataList(two, true), back, true));
  ASSERT_EQ(back.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& want = AsSpan(two[i]);
    const auto& got = AsSpan(back[i]);
    EXPECT_EQ(got.MediaKind, want.MediaKind);
    EXPECT_EQ(got.FrameType, want.FrameType);
    EXPECT_EQ(got.StartTimestamp, want.StartTimestamp);
    EXPECT_EQ(got.EndTimestamp, want.EndTimestamp);
  }

  // An item of the base class adds to CO (2 here) but writes no entry. Reading back then returns
  // false, yet keeps the span in slot 0 and leaves slot 1 null.
  const TPlaybackTimelineDataList mixed{Span(TMediaKind::mkVideo, 300, 1, 2),
                                        std::make_shared<TPlaybackTimelineData>()};
  const TBytes plain = SerializePlaybackTimelineDataList(mixed, false);
  TCommParams outer;
  ASSERT_TRUE(outer.Deserialize(plain));
  EXPECT_EQ(ParamNames(outer), (std::vector<std::string>{"CO", "REC1"}));
  EXPECT_EQ(outer.ReadIntegerParam("CO"), 2);
  EXPECT_FALSE(DeserializePlaybackTimelineDataList(plain, back, false));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(AsSpan(back[0]).FrameType, 300);
  EXPECT_EQ(back[1], nullptr);
}

// Each damaged outer set must read as false without throwing. The list starts with one stale span,
// and slots pins the length left behind after each failure.
TEST(LibMediaPlaybackTimeline, DamagedTimelinesReadAsFalse) {
  TCommParams goodSpan;
  goodSpan.Deserialize(SerializePlaybackTimelineDataList({Span(TMediaKind::mkVideo, 1, 2, 3)}, false));
  const TBytes goodEntry = goodSpan.ReadBytesParam("REC1");
  struct Case {
    const char* name;
    std::int32_t count;
    TBytes entry;
    std::size_t slots;
  };
  TCommParams otherKind;
  otherKind.CreateIntegerParam("TP", 2);
  TCommParams noEnd;
  noEnd.CreateIntegerParam("TP", 1);
  noEnd.CreateIntegerParam("MK", 0);
  noEnd.CreateIntegerParam("FT", 0);
  noEnd.CreateDateTimeParam("ST", 1);
  const Case cases[] = {
      {"huge count", INT_MAX, goodEntry, 2},
      {"negative count", -1, goodEntry, 0},
      {"another kind", 1, otherKind.Serialize(), 1},
      {"missing field", 1, noEnd.Serialize(), 1},
      {"not a set", 1, TBytes{1, 2, 3}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TCommParams outer;
    outer.CreateIntegerParam("CO", c.count);
    outer.CreateBytesParam("REC1", c.entry);
    TPlaybackTimelineDataList back{Span(TMediaKind::mkVideo, 0, 0, 0)};
    EXPECT_FALSE(DeserializePlaybackTimelineDataList(outer.Serialize(), back, false));
    EXPECT_EQ(back.size(), c.slots);
  }
  TPlaybackTimelineDataList back;
  // These four bytes, read with the flag set, are expected to give true and an empty list rather
  // than an error.
  EXPECT_TRUE(DeserializePlaybackTimelineDataList(TBytes{0x78, 0x9c, 1, 2}, back, true));
  EXPECT_TRUE(back.empty());
}

TEST(LibMediaPlaybackTimeline, AssignCopiesSpansOnly) {
  auto source = Span(TMediaKind::mkAudio, 5, 6, 7);
  TPlaybackTimelineRecordingData target;
  target.Assign(*source);
  EXPECT_EQ(target.MediaKind, TMediaKind::mkAudio);
  EXPECT_EQ(target.EndTimestamp, 7);
  try {
    // Assigning from the base class must throw this exact message and leave the earlier values in
    // place, so FrameType stays 5.
    target.Assign(TPlaybackTimelineData());
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unsupported data class");
  }
  EXPECT_EQ(target.FrameType, 5);
}

// ---------------------------------------------------------------------------
// Recording days and snapshots

TEST(LibMediaPlaybackDays, GoldenDayRecords) {
  // A days record holds CAMERA, COUNT and one RecordingDays<i> date-time per day, numbered from 0.
  // It is 36 bytes with no days and 64 bytes with one.
  TPlaybackAvailableDaysCamera camera{"Cam1", {}};
  const TBytes none =
      Cat({Header(2), Entry("CAMERA", kString, TextData("Cam1")), Entry("COUNT", kInteger, IntData(0))});
  ASSERT_EQ(none.size(), 36u);
  EXPECT_EQ(camera.Serialize(), none);

  camera.RecordingDays = {45292};
  const TBytes one = Cat({Header(3), Entry("CAMERA", kString, TextData("Cam1")), Entry("COUNT", kInteger, IntData(1)),
                          Entry("RecordingDays0", kDateTime, DoubleData(45292))});
  ASSERT_EQ(one.size(), 64u);
  EXPECT_EQ(camera.Serialize(), one);

  TPlaybackAvailableDaysCamera back{"old", {1, 2, 3}};
  // Deserialize replaces both the old name and all three old days. Reading the empty record
  // afterwards leaves no days.
  ASSERT_TRUE(back.Deserialize(one));
  EXPECT_EQ(back.Camera, "Cam1");
  EXPECT_EQ(back.RecordingDays, (std::vector<TDateTime>{45292}));
  ASSERT_TRUE(back.Deserialize(none));
  EXPECT_TRUE(back.RecordingDays.empty());
}

TEST(LibMediaPlaybackDays, DamagedDayRecordsGiveFalse) {
  const TBytes noCount = Cat({Header(1), Entry("CAMERA", kString, TextData("Cam1"))});
  // A COUNT of INT_MAX with no day entries must fail without reserving or reading past the set.
  const TBytes missingDay = Cat({Header(2), Entry("CAMERA", kString, TextData("Cam1")),
                                 Entry("COUNT", kInteger, IntData(INT_MAX))});
  for (const TBytes& bytes : {noCount, missingDay, TBytes{}, TBytes{9, 9, 9, 9, 9, 9}}) {
    TPlaybackAvailableDaysCamera camera;
    EXPECT_FALSE(camera.Deserialize(bytes));
  }

  // In a list, the bad record ends the load; the records before it stay.
  TCommParams list;
  // Entries in this list are numbered from REC0, unlike timeline spans, which start at REC1.
  list.CreateIntegerParam("CO", 2);
  list.CreateBytesParam("REC0", TPlaybackAvailableDaysCamera{"A", {45000}}.Serialize());
  list.CreateBytesParam("REC1", noCount);
  TCommParams message;
  message.CreateBytesParam("List", list.Serialize());
  TCommCommandPlaybackAvailableDays days;
  EXPECT_FALSE(days.LoadParams(message));
  ASSERT_EQ(days.List.Count(), 1);
  EXPECT_EQ(days.List[0].Camera, "A");
}

TEST(LibMediaPlaybackDays, SnapshotResponsesTravelByFieldName) {
  TPlaybackSnapshotResponseList list;
  list.Add({"Cam1", TBytes{0xFF, 0xD8}, TSnapshotRetrieverResult::srrDecodingError});
  const TBytes item = list.SerializeItem(list[0]);
  TCommParams params;
  ASSERT_TRUE(params.Deserialize(item));
  // The result enum is written by its name as a string, not by its ordinal.
  EXPECT_EQ(params.ReadStringParam("Result"), "srrDecodingError");
  EXPECT_EQ(params.ReadBytesParam("Snapshot"), (TBytes{0xFF, 0xD8}));

  const TPlaybackSnapshotResponseList copy(&list);
  ASSERT_EQ(copy.Count(), 1);
  EXPECT_EQ(copy[0].Camera, "Cam1");
  // The pointer constructor copies the items. A null source gives an empty list.
  EXPECT_EQ(TPlaybackSnapshotResponseList(nullptr).Count(), 0);
}

// ---------------------------------------------------------------------------
// Messages

TEST(LibMediaPlaybackMessages, GoldenExtendSession) {
  TCommCommandPlaybackExtendSession extend(true, 45292.5);
  // The boolean travels as the string "True", and the timestamp as a plain double, not a
  // date-time.
  const TBytes expected = Cat({Header(2), Entry("ExtendToMax", kString, TextData("True")),
                               Entry("FinalTimestamp", kDouble, DoubleData(45292.5))});
  ASSERT_EQ(expected.size(), 54u);
  EXPECT_EQ(Saved(extend).Serialize(), expected);
}

TEST(LibMediaPlaybackMessages, DefaultRulesCarryFieldsByName) {
  // The ID is created from upper-case text and must be saved as lower-case text.
  const TQUID id = TQUID::CreateNew("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D");
  TCommCommandPlaybackFrame frame(id, TPlaybackErrorCode::peDecodingError, true);
  // Both constructors leave FrameIndex at -1 when none is given.
  EXPECT_EQ(frame.FrameIndex, -1);
  EXPECT_EQ(TCommCommandPlaybackFrame().FrameIndex, -1);
  frame.Metadata = TPlaybackMetadata::Create(9, true, 0x12345, 45000.5, 25, 45000.4, 45000.6);
  frame.Data = {1, 2, 3};
  TCommParams params = Saved(frame);
  // The inherited fields ErrorCode, Metadata and Data come before this command's own fields.
  EXPECT_EQ(ParamNames(params), (std::vector<std::string>{"ErrorCode", "Metadata", "Data", "RequestID",
                                                          "FrameIndex", "MetadataOnly"}));
  EXPECT_EQ(params.ReadStringParam("RequestID"), "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
  EXPECT_EQ(params.ReadInt64Param("FrameIndex"), -1);
  EXPECT_EQ(params.ReadStringParam("ErrorCode"), "peDecodingError");

  TCommCommandPlaybackFrame back;
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.RequestID, id);
  EXPECT_TRUE(back.MetadataOnly);
  EXPECT_EQ(back.Metadata.FrameNum, 9);
  // From 0x12345 the video frame type is expected to keep the low 16 bits (0x2345), and the
  // metadata frame type the low 8 bits (0x45).
  EXPECT_EQ(back.Metadata.VideoFrameType(), 0x2345);
  EXPECT_EQ(back.Metadata.MetadataFrameType(), 0x45);
  EXPECT_EQ(back.Data, (TBytes{1, 2, 3}));

  TPlaybackSessionData session;
  session.Clear();
  session.ID = "s1";
  session.Camera = "Gate";
  session.MediaKind = TMediaKind::mkAudio;
  session.SourceStorage = TPlaybackSourceStorage::psEdgeStorage;
  session.TimePeriod.SecondsAgo = 30;
  // The session travels as one nested bytes record, SessionData, in which enums are written by
  // name.
  TCommCommandPlaybackOpenSession open(session);
  TCommParams openParams = Saved(open);
  TCommParams record;
  ASSERT_TRUE(record.Deserialize(openParams.ReadBytesParam("SessionData")));
  EXPECT_EQ(record.ReadStringParam("MediaKind"), "mkAudio");
  EXPECT_EQ(record.ReadStringParam("SourceStorage"), "psEdgeStorage");
  TCommCommandPlaybackOpenSession openBack;
  ASSERT_TRUE(openBack.LoadParams(openParams));
  EXPECT_EQ(openBack.SessionData.Camera, "Gate");
  EXPECT_EQ(openBack.SessionData.TimePeriod.SecondsAgo, 30);
  // The final time, never set after Clear, comes back as -1.
  EXPECT_EQ(openBack.SessionData.TimePeriod.FinalTime, -1.0);

  TCommCommandPlaybackSessionMessage notice(TPlaybackMsgType::pmInfo, "hello");
  EXPECT_EQ(Saved(notice).ReadStringParam("MsgType"), "pmInfo");
}

TEST(LibMediaPlaybackMessages, TimelineReplyWritesOrdinals) {
  // Unlike the other enums here, ResponseType is written as its ordinal: tdrContainsProgress gives
  // 1. Data is compressed and inflates to a set holding only CO = 0.
  TCommCommandPlaybackTimelineData empty(TPlaybackErrorCode::peNone,
                                         TPlaybackTimelineDataResponseType::tdrContainsProgress, {}, 42);
  TCommParams params = Saved(empty);
  EXPECT_EQ(ParamNames(params), (std::vector<std::string>{"ErrorCode", "ResponseType", "Data", "Progress"}));
  EXPECT_EQ(params.ReadIntegerParam("ResponseType"), 1);
  EXPECT_EQ(Inflated(params.ReadBytesParam("Data")),
            Cat({Header(1), Entry("CO", kInteger, IntData(0))}));
  TCommCommandPlaybackTimelineData back;
  // A stale span is put in first, so the test can check that loading replaces the list rather than
  // appending to it.
  back.Data.push_back(Span(TMediaKind::mkVideo, 0, 0, 0));
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_TRUE(back.Data.empty());
  EXPECT_EQ(back.ResponseType, TPlaybackTimelineDataResponseType::tdrContainsProgress);
  EXPECT_EQ(back.Progress, 42);

  // The reply shares the items it was given.
  const auto span = Span(TMediaKind::mkVideo, 301, 10, 11);
  TCommCommandPlaybackTimelineData full(TPlaybackErrorCode::peNone, TPlaybackTimelineDataResponseType::tdrContainsData,
                                        {span}, 0);
  // The constructor keeps the same shared pointers, not copies of the spans.
  EXPECT_EQ(full.Data[0], span);
  ASSERT_TRUE(back.LoadParams(full.GetParams()));
  ASSERT_EQ(back.Data.size(), 1u);
  EXPECT_EQ(AsSpan(back.Data[0]).FrameType, 301);

  TCommParams noProgress;
  noProgress.CreateIntegerParam("ErrorCode", 0);
  noProgress.CreateIntegerParam("ResponseType", 0);
  // Progress is required: loading fails until it is present, even when its value is 0.
  EXPECT_FALSE(back.LoadParams(noProgress));
  noProgress.CreateIntegerParam("Progress", 0);
  EXPECT_TRUE(back.LoadParams(noProgress));
}

TEST(LibMediaPlaybackMessages, ExportMessages) {
  TSerializableStringArray cameras;
  cameras.Add("Gate");
  cameras.Add("Gate");
  // Duplicate camera names are kept, so the count is 2.
  TCommCommandPlaybackExportEnd end(cameras, 45000.25, 45000.5, "exports/a", 1234567890123);
  EXPECT_EQ(end.Cameras.Count(), 2);
  TCommParams params = Saved(end);
  EXPECT_EQ(ParamNames(params),
            (std::vector<std::string>{"Cameras", "RangeStart", "RangeEnd", "ExportPath", "ExportSize"}));
  EXPECT_EQ(params.ParamType("RangeStart"), TCommParamType::ptDateTime);
  // 1234567890123 does not fit in 32 bits, so ExportSize must be stored as Int64.
  EXPECT_EQ(params.ParamType("ExportSize"), TCommParamType::ptInt64);
  TCommCommandPlaybackExportEnd endBack;
  ASSERT_TRUE(endBack.LoadParams(params));
  EXPECT_EQ(endBack.ExportSize, 1234567890123);
  EXPECT_EQ(endBack.Cameras.Items(), cameras.Items());

  TSerializableStringArray gate;
  gate.Add("Gate");
  TCommCommandPlaybackExportStart start(gate, 45000.25, 45000.5, "p");
  TCommParams startParams = Saved(start);
  // The camera array is nested as bytes, with a Count entry and one Item<i> entry per name.
  const TBytes cameraArray =
      Cat({Header(2), Entry("Count", kInteger, IntData(1)), Entry("Item0", kString, TextData("Gate"))});
  EXPECT_EQ(startParams.Serialize(),
            Cat({Header(4), Entry("Cameras", kBytes, cameraArray), Entry("RangeStart", kDateTime, DoubleData(45000.25)),
                 Entry("RangeEnd", kDateTime, DoubleData(45000.5)), Entry("ExportPath", kString, TextData("p"))}));
  TCommCommandPlaybackExportStart startBack;
  ASSERT_TRUE(startBack.LoadParams(startParams));
  EXPECT_EQ(startBack.Cameras.Items(), gate.Items());
  EXPECT_EQ(startBack.ExportPath, "p");
  // An empty camera array loads as zero cameras. A missing Cameras parameter fails the load, and
  // so does a missing ExportSize for the end message.
  TCommCommandPlaybackExportStart noCameras({}, 1, 2, "p");
  EXPECT_TRUE(startBack.LoadParams(noCameras.GetParams()));
  EXPECT_EQ(startBack.Cameras.Count(), 0);
  TCommParams withoutCameras;
  withoutCameras.CreateDateTimeParam("RangeStart", 1);
  withoutCameras.CreateDateTimeParam("RangeEnd", 2);
  withoutCameras.CreateStringParam("ExportPath", "p");
  EXPECT_FALSE(startBack.LoadParams(withoutCameras));
  EXPECT_FALSE(endBack.LoadParams(startParams));  // no "ExportSize"
}

TEST(LibMediaPlaybackMessages, ListMessages) {
  TCommParams damaged;
  damaged.CreateBytesParam("Cameras", TBytes{1, 2, 3, 4, 5, 6});
  TCommCommandPlaybackGetAvailableDays get;
  // Unreadable camera bytes make the load fail and leave the array empty.
  EXPECT_FALSE(get.LoadParams(damaged));
  EXPECT_TRUE(get.Cameras.IsEmpty());

  TSerializableStringArray cameras;
  cameras.Add("A");
  TCommCommandPlaybackGetAvailableDays request(cameras);
  TCommCommandPlaybackGetAvailableDays requestBack;
  ASSERT_TRUE(requestBack.LoadParams(request.GetParams()));
  EXPECT_EQ(requestBack.Cameras.Items(), cameras.Items());

  TPlaybackAvailableDaysCameraList list;
  list.Add({"A", {45000, 45001}});
  TCommCommandPlaybackAvailableDays days(list);
  TCommCommandPlaybackAvailableDays daysBack;
  ASSERT_TRUE(daysBack.LoadParams(days.GetParams()));
  ASSERT_EQ(daysBack.List.Count(), 1);
  EXPECT_EQ(daysBack.List[0].RecordingDays.size(), 2u);

  TCommCommandPlaybackArchivedRecords archived("Gate");
  archived.Archive.Add(45000.5);
  TCommParams archivedParams = Saved(archived);
  // The camera name is written before the archive list.
  EXPECT_EQ(ParamNames(archivedParams), (std::vector<std::string>{"Camera", "Archive"}));
  TCommCommandPlaybackArchivedRecords archivedBack;
  ASSERT_TRUE(archivedBack.LoadParams(archivedParams));
  EXPECT_EQ(archivedBack.Camera, "Gate");
  ASSERT_EQ(archivedBack.Archive.Count(), 1);
  EXPECT_EQ(archivedBack.Archive[0], 45000.5);
}

}  // namespace
}  // namespace sentrova::media
