/*
 * Tests for TH264StreamParser. It takes H.264 through three entries: whole access units by
 * AddH264Frame, raw bytes by AddH264Data, and raw bytes limited to essential units by
 * ParseH264StreamEssentialNALs. It hands each finished frame to its OnFrame handler. A table test
 * runs a sequence of entry calls on a fresh parser and compares the bytes and frame codes handed
 * out. Other tests cover stored parameter sets, timestamps and the clock, feeding one byte at a
 * time, and the buffer bounds of TH264Parser and of the stream parser.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/media/codecs/UH264.h"
#include "lib/media/tests/H264TestStream.h"

using namespace sentrova::media;
using namespace sentrova::media::testing;

namespace {

struct TFrameSeen {
  TByteVector Bytes;
  std::uint16_t Code;
  TDateTime Timestamp;
};

// Keeps a copy of every frame the parser hands out.
struct TRecorder {
  std::vector<TFrameSeen> Frames;
  // Copies frame->Data into the recorder's own vector, so the checks read bytes the recorder
  // holds.
  void Frame(TH264StreamParser*, const TVideoFrame* frame) {
    Frames.push_back({TByteVector(frame->Data, frame->Data + frame->Len), frame->FrameType, frame->Timestamp});
  }
  void Attach(TH264StreamParser& parser) {
    // Binds Frame on this recorder as the handler, so the recorder must outlive the parser's calls
    // to it.
    parser.OnFrame = TH264StreamParser::TFrameEvent::Of<&TRecorder::Frame>(this);
  }
};

// The unit with a three-byte start code: the NAL units the parser stores run
// from 00 00 01 to the next start code, so the tests build them that way.
TByteVector Short(TByteVector unit) {
  // Only a four-byte start code loses its first zero; a three-byte code is left as it is.
  if (unit.size() > 4 && unit[0] == 0 && unit[1] == 0 && unit[2] == 0 && unit[3] == 1) unit.erase(unit.begin());
  return unit;
}

TByteVector ShortSlice(const TSliceFields& f) { return Short(Slice(f)); }

TByteVector Join(std::initializer_list<TByteVector> parts) {
  TByteVector out;
  for (const auto& p : parts) Append(out, p);
  return out;
}

// PocLsb is twice frame_num, so each frame has its own POC.
TSliceFields FrameSlice(std::uint64_t type, std::uint64_t frameNum, bool idr = false) {
  TSliceFields f;
  f.SliceType = type;
  f.FrameNum = frameNum;
  f.PocLsb = frameNum * 2;
  f.Idr = idr;
  return f;
}

// A field of an interlaced stream (frame_mbs_only_flag 0).
TSliceFields FieldSlice(std::uint64_t type, std::uint64_t frameNum, bool bottom, bool idr = false) {
  TSliceFields f = FrameSlice(type, frameNum, idr);
  f.FrameMbsOnly = false;
  f.FieldPic = true;
  f.BottomField = bottom;
  // The top field gets the even POC and the bottom field the odd one after it.
  f.PocLsb = frameNum * 2 + bottom;
  return f;
}

TSpsFields Interlaced() {
  TSpsFields f;
  f.FrameMbsOnly = false;
  return f;
}

// Both constants use three-byte start codes, like the other pieces.
const TByteVector Aud = Bytes({0x00, 0x00, 0x01, 0x09, 0xF0});
const TByteVector Sei = Bytes({0x00, 0x00, 0x01, 0x06, 0x05, 0x01, 0xAA, 0x80});

// One entry call of a table case.
enum class TEntry { Frame, Data, Essential, Reset };
struct TCall {
  TEntry Entry;
  TByteVector Bytes;
  std::uint8_t FrameType = 0;  // for TEntry::Frame
};
struct TExpectedFrame {
  TByteVector Bytes;
  std::uint16_t Code;
};

// Each case makes a fresh parser and sets ParameterSets from the case, which is empty by default.
// It then makes its calls and compares every frame handed out, in order.
TEST(LibMediaH264StreamParser, EdgeCases) {
  using enum TEntry;
  const TByteVector sps = Short(Sps()), pps = Short(Pps());
  const TByteVector idr = ShortSlice(FrameSlice(7, 0, true)), p1 = ShortSlice(FrameSlice(5, 1));
  const TByteVector p2 = ShortSlice(FrameSlice(5, 2)), p3 = ShortSlice(FrameSlice(5, 3));
  const TByteVector b = ShortSlice(FrameSlice(6, 1));
  // Interlaced: fields and a frame picture.
  const TByteVector isps = Short(Sps(Interlaced()));
  const TByteVector top = ShortSlice(FieldSlice(5, 1, false)), bottom = ShortSlice(FieldSlice(5, 1, true));
  const TByteVector idrTop = ShortSlice(FieldSlice(7, 0, false, true));
  const TByteVector idrBottom = ShortSlice(FieldSlice(7, 0, true, true));
  TSliceFields frameFields = FrameSlice(5, 2);
  frameFields.FrameMbsOnly = false;
  const TByteVector frame = ShortSlice(frameFields);
  frameFields = FrameSlice(7, 0, true);
  frameFields.FrameMbsOnly = false;
  const TByteVector idrFrame = ShortSlice(frameFields);
  // An SPS, a PPS and the IDR top field; the IDR bottom field comes in a later call.
  const TByteVector header = Join({isps, pps, idrTop});
  // A slice cut short after its first bits: it cannot be read.
  const TByteVector truncated = Bytes({0x00, 0x00, 0x01, 0x41, 0x88, 0x00, 0x00, 0x00});
  // A prefix NAL unit (type 14), and a start code of type 20: no unit boundary.
  const TByteVector prefix = Bytes({0x00, 0x00, 0x01, 0x6E, 0x40, 0x20, 0x10});
  const TByteVector extension = Bytes({0x00, 0x00, 0x01, 0x74, 0x12, 0x34, 0x56, 0x78});

  struct TCase {
    const char* Name;
    std::vector<TCall> Calls;
    std::vector<TExpectedFrame> Frames;
    TByteVector ParameterSets = {};
  };
  const TCase cases[] = {
      // Ready access units.
      {"an IDR unit with SPS and PPS passes unchanged", {{Frame, Join({sps, pps, idr})}},
       {{Join({sps, pps, idr}), vftH264I}}},
      {"the next IDR unit without them gets them in front", {{Frame, Join({sps, pps, idr})}, {Frame, idr}},
       {{Join({sps, pps, idr}), vftH264I}, {Join({sps, pps, idr}), vftH264I}}},
      {"an IDR without any parameter sets known passes as it is", {{Frame, idr}}, {{idr, vftH264I}}},
      {"owner's parameter sets before an IDR", {{Frame, idr}}, {{Join({sps, pps, idr}), vftH264I}}, Join({sps, pps})},
      {"frame type 1 is a P frame", {{Frame, p1, 1}}, {{p1, vftH264P}}},
      {"frame type 2 is a B frame", {{Frame, b, 2}}, {{b, vftH264B}}},
      {"frame type 7 has code 0", {{Frame, p1, 7}}, {{p1, 0}}},
      // Field pairs.
      {"top then bottom field: one frame", {{Frame, header}, {Frame, idrBottom}, {Frame, top, 1}, {Frame, bottom, 1}},
       {{Join({header, idrBottom}), vftH264I}, {Join({top, bottom}), vftH264P}}},
      {"two top fields in a row are held", {{Frame, header}, {Frame, idrBottom}, {Frame, top, 1}, {Frame, top, 1}},
       {{Join({header, idrBottom}), vftH264I}}},
      {"a frame picture drops the held field", {{Frame, header}, {Frame, idrBottom}, {Frame, top, 1}, {Frame, frame, 1}},
       {{Join({header, idrBottom}), vftH264I}, {frame, vftH264P}}},
      {"a slice that cannot be read drops its unit and the held field",
       {{Frame, header}, {Frame, idrBottom}, {Frame, top, 1}, {Frame, truncated, 1}, {Frame, bottom, 1},
        {Frame, frame, 1}},
       {{Join({header, idrBottom}), vftH264I}, {frame, vftH264P}}},
      {"the second field of an IDR gets no parameter sets",
       {{Frame, Join({isps, pps})}, {Frame, idrTop}, {Frame, idrBottom}},
       {{Join({isps, pps, idrTop, idrBottom}), vftH264I}}},
      {"a held field, then an IDR frame with parameter sets in front", {{Frame, header}, {Frame, idrFrame}},
       {{Join({isps, pps, idrFrame}), vftH264I}}},
      {"both fields in one unit are not doubled", {{Frame, Join({isps, pps})}, {Frame, Join({top, bottom}), 1}},
       {{Join({top, bottom}), vftH264P}}},
      {"Reset forgets a held field", {{Frame, header}, {Reset, {}}, {Frame, frame, 1}}, {{frame, vftH264P}}},
      {"a field pair cut from a raw stream", {{Data, Join({isps, pps, idrTop, idrBottom, top, bottom, Aud})}},
       {{Join({isps, pps, idrTop, idrBottom}), vftH264I}, {Join({top, bottom}), vftH264P}}},
      // Raw streams.
      {"before SPS and PPS, AddH264Data passes SEI on", {{Data, Join({Sei, sps, pps, idr, Sei, p1, Sei, p2})}},
       {{Join({Sei, sps, pps, idr}), vftH264I}, {Join({Sei, p1}), vftH264P}}},
      {"the essential entry drops SEI", {{Essential, Join({Sei, sps, pps, idr, Sei, p1, Sei, p2})}},
       {{Join({sps, pps, idr}), vftH264I}}},
      {"after SPS and PPS, AddH264Data hands on every byte",
       {{Data, Join({Sei, sps, pps, idr, Sei, p1, Sei, p2})}, {Data, Join({prefix, p3, Aud})}},
       {{Join({Sei, sps, pps, idr}), vftH264I},
        {Join({Sei, p1}), vftH264P},
        {Join({Sei, p2, prefix}), vftH264P},
        {p3, vftH264P}}},
      {"the essential entry keeps filtering",
       {{Essential, Join({Sei, sps, pps, idr, Sei, p1, Sei, p2})}, {Essential, Join({prefix, p3, Aud})}},
       {{Join({sps, pps, idr}), vftH264I}, {p1, vftH264P}, {p2, vftH264P}}},
      {"a start code of type 20 is no unit boundary", {{Essential, Join({sps, pps, idr, extension, p1, p2, p3})}},
       {{Join({sps, pps, idr, extension}), vftH264I}, {p1, vftH264P}}},
      {"owner's parameter sets reach the frame parser first", {{Data, Join({idr, p1, p2})}},
       {{Join({sps, pps, idr}), vftH264I}, {p1, vftH264P}},
       Join({sps, pps})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TH264StreamParser parser;
    TRecorder seen;
    seen.Attach(parser);
    // ParameterSets holds the owner's SPS and PPS, which are put in front of an IDR that arrives
    // without its own.
    parser.ParameterSets = c.ParameterSets;
    for (const auto& call : c.Calls) {
      const auto len = static_cast<std::int32_t>(call.Bytes.size());
      switch (call.Entry) {
        // Frame passes the case's frame type; every call uses the time 1.0.
        case Frame: parser.AddH264Frame(call.Bytes.data(), len, call.FrameType, 1.0); break;
        case Data: parser.AddH264Data(call.Bytes.data(), len, 1.0); break;
        case Essential: parser.ParseH264StreamEssentialNALs(call.Bytes.data(), len, 1.0); break;
        case Reset: parser.Reset(); break;
      }
    }
    ASSERT_EQ(seen.Frames.size(), c.Frames.size());
    for (std::size_t i = 0; i < c.Frames.size(); ++i) {
      EXPECT_EQ(seen.Frames[i].Bytes, c.Frames[i].Bytes) << i;
      EXPECT_EQ(seen.Frames[i].Code, c.Frames[i].Code) << i;
    }
  }
}

TEST(LibMediaH264StreamParser, ParameterSetsClockAndSize) {
  const TByteVector sps = Short(Sps()), pps = Short(Pps()), idr = ShortSlice(FrameSlice(7, 0, true));
  const TByteVector p = ShortSlice(FrameSlice(5, 1));
  TH264StreamParser parser;
  TRecorder seen;
  seen.Attach(parser);
  const TByteVector first = Join({sps, pps, idr});
  // A positive time is passed through as the timestamp.
  parser.AddH264Frame(first.data(), static_cast<std::int32_t>(first.size()), 0, 100.0);
  ASSERT_EQ(seen.Frames.size(), 1u);
  EXPECT_EQ(seen.Frames[0].Timestamp, 100.0);
  EXPECT_EQ(parser.Sps().GetWidth(), 160);
  EXPECT_EQ(parser.Sps().GetHeight(), 128);
  // The parser keeps the last SPS and PPS it saw, both joined and apart.
  EXPECT_EQ(parser.LastParameterSets(), Join({sps, pps}));
  EXPECT_EQ(parser.SpsBytes(), sps);
  EXPECT_EQ(parser.PpsBytes(), pps);

  // No time: the clock's.
  parser.Clock = [] { return 45000.25; };
  // A zero and a negative time both take the clock's value.
  parser.AddH264Frame(p.data(), static_cast<std::int32_t>(p.size()), 1, 0);
  EXPECT_EQ(seen.Frames.back().Timestamp, 45000.25);
  parser.AddH264Frame(p.data(), static_cast<std::int32_t>(p.size()), 1, -1);
  EXPECT_EQ(seen.Frames.back().Timestamp, 45000.25);

  // Without a handler frames are dropped, the SPS still learnt.
  TH264StreamParser silent;
  TSpsFields wider;
  wider.WidthInMbsMinus1 = 19;
  // 19 + 1 = 20 macroblocks, which is 320 pixels.
  const TByteVector wide = Join({Short(Sps(wider)), pps, idr});
  silent.AddH264Frame(wide.data(), static_cast<std::int32_t>(wide.size()), 0, 1.0);
  EXPECT_EQ(silent.Sps().GetWidth(), 320);

  // A stored unit runs from its 00 00 01 to the next start code: the first zero
  // of a four-byte code stays with the unit before.
  const TByteVector longCodes = Join({Sps(), Pps(), Slice(FrameSlice(7, 0, true))});
  silent.AddH264Frame(longCodes.data(), static_cast<std::int32_t>(longCodes.size()), 0, 1.0);
  // So the stored SPS is the short SPS plus one trailing zero.
  TByteVector storedSps = sps;
  storedSps.push_back(0);
  EXPECT_EQ(silent.SpsBytes(), storedSps);
}

TEST(LibMediaH264StreamParser, PiecesTimestampsAndLimits) {
  // Some bytes before the first start code, then a stream.
  const TByteVector garbage = Bytes({0x12, 0x00, 0x00, 0x02, 0x34});
  // The garbage holds 00 00 02, which is no start code, and it is not part of any frame.
  const TByteVector stream =
      Join({garbage, Short(Sps()), Short(Pps()), ShortSlice(FrameSlice(7, 0, true)), ShortSlice(FrameSlice(5, 1)),
            ShortSlice(FrameSlice(5, 2)), ShortSlice(FrameSlice(5, 3))});
  // Whole, and one byte at a time, through both entries: the same frames, each
  // with the time of the bytes it starts with.
  for (const bool essential : {false, true}) {
    SCOPED_TRACE(essential ? "essential" : "all");
    TH264StreamParser whole, bytewise;
    TRecorder wholeSeen, bytewiseSeen;
    wholeSeen.Attach(whole);
    bytewiseSeen.Attach(bytewise);
    const auto add = [&](TH264StreamParser& parser, const std::uint8_t* data, std::int32_t len, TDateTime time) {
      if (essential)
        parser.ParseH264StreamEssentialNALs(data, len, time);
      else
        parser.AddH264Data(data, len, time);
    };
    add(whole, stream.data(), static_cast<std::int32_t>(stream.size()), 7.0);
    // Byte i gets the time 1000 + i, so a frame's timestamp gives the stream offset of its first
    // byte.
    for (std::size_t i = 0; i < stream.size(); ++i) add(bytewise, &stream[i], 1, 1000.0 + i);
    // The essential entry holds the last whole unit back until the next one.
    const std::size_t frames = essential ? 2 : 3;
    ASSERT_EQ(wholeSeen.Frames.size(), frames);
    ASSERT_EQ(bytewiseSeen.Frames.size(), frames);
    // Frames start after the garbage and follow each other without gaps, so each offset is the
    // previous offset plus the previous frame's size.
    std::size_t offset = garbage.size();
    for (std::size_t i = 0; i < frames; ++i) {
      EXPECT_EQ(bytewiseSeen.Frames[i].Bytes, wholeSeen.Frames[i].Bytes);
      EXPECT_EQ(wholeSeen.Frames[i].Timestamp, 7.0);
      EXPECT_EQ(bytewiseSeen.Frames[i].Timestamp, 1000.0 + offset);
      offset += wholeSeen.Frames[i].Bytes.size();
    }
  }

  // The frame parser's buffer is bounded.
  TH264Parser parser;
  const TByteVector big(TH264Parser::MaxBufferSize - 10, 0x11);
  // MaxBufferSize - 10 bytes and then 10 more fill the buffer exactly. One more byte is refused,
  // and the buffer is left empty.
  EXPECT_TRUE(parser.AppendData(big.data(), static_cast<std::int32_t>(big.size()), 1.0));
  EXPECT_TRUE(parser.AppendData(big.data(), 10, 1.0));
  EXPECT_FALSE(parser.AppendData(big.data(), 1, 1.0));
  EXPECT_EQ(parser.BufferedBytes(), 0);
  // So is the stream parser's: data that never holds a second start code is
  // dropped with the buffer once it passes the bound, and nothing is handed out.
  TH264StreamParser flooded;
  TRecorder floodSeen;
  floodSeen.Attach(flooded);
  // Six calls of 1 MiB of 0x11 bytes with no start code. The real stream after them still yields
  // its three frames.
  for (int i = 0; i < 6; ++i) flooded.AddH264Data(big.data(), 1 << 20, 1.0);
  flooded.AddH264Data(stream.data(), static_cast<std::int32_t>(stream.size()), 1.0);
  EXPECT_EQ(floodSeen.Frames.size(), 3u);
}

}  // namespace
