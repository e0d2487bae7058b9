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
  void Frame(TH264StreamParser*, const TVideoFrame* frame) {
    Frames.push_back({TByteVector(frame->Data, frame->Data + frame->Len), frame->FrameType, frame->Timestamp});
  }
  void Attach(TH264StreamParser& parser) {
    parser.OnFrame = TH264StreamParser::TFrameEvent::Of<&TRecorder::Frame>(this);
  }
};

// The unit with a three-byte start code: the NAL units the parser stores run
// from 00 00 01 to the next start code, so the tests build them that way.
TByteVector Short(TByteVector unit) {
  if (unit.size() > 4 && unit[0] == 0 && unit[1] == 0 && unit[2] == 0 && unit[3] == 1) unit.erase(unit.begin());
  return unit;
}

TByteVector ShortSlice(const TSliceFields& f) { return Short(Slice(f)); }

TByteVector Join(std::initializer_list<TByteVector> parts) {
  TByteVector out;
  for (const auto& p : parts) Append(out, p);
  return out;
}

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
  f.PocLsb = frameNum * 2 + bottom;
  return f;
}

TSpsFields Interlaced() {
  TSpsFields f;
  f.FrameMbsOnly = false;
  return f;
}

const TByteVector Aud = Bytes({0x00, 0x00, 0x01, 0x09, 0xF0});
const TByteVector Sei = Bytes({0x00, 0x00, 0x01, 0x06, 0x05, 0x01, 0xAA, 0x80});

TEST(LibMediaH264StreamParser, WholeFrames) {
  const TByteVector sps = Short(Sps()), pps = Short(Pps());
  const TByteVector idr = ShortSlice(FrameSlice(7, 0, true)), p = ShortSlice(FrameSlice(5, 1));
  TH264StreamParser parser;
  TRecorder seen;
  seen.Attach(parser);

  // An IDR unit with its parameter sets is handed on as it is.
  const TByteVector first = Join({sps, pps, idr});
  parser.AddH264Frame(first.data(), static_cast<std::int32_t>(first.size()), 0, 100.0);
  ASSERT_EQ(seen.Frames.size(), 1u);
  EXPECT_EQ(seen.Frames[0].Bytes, first);
  EXPECT_EQ(seen.Frames[0].Code, vftH264I);
  EXPECT_EQ(seen.Frames[0].Timestamp, 100.0);
  EXPECT_EQ(parser.Sps().GetWidth(), 160);
  EXPECT_EQ(parser.LastParameterSets(), Join({sps, pps}));
  EXPECT_EQ(parser.SpsBytes(), sps);
  EXPECT_EQ(parser.PpsBytes(), pps);

  // The next IDR without them gets them in front.
  parser.AddH264Frame(idr.data(), static_cast<std::int32_t>(idr.size()), 0, 101.0);
  EXPECT_EQ(seen.Frames.at(1).Bytes, Join({sps, pps, idr}));

  struct TCase {
    std::uint8_t FrameType;
    std::uint16_t Code;
  };
  for (const TCase c : {TCase{1, vftH264P}, TCase{2, vftH264B}, TCase{7, 0}}) {
    parser.AddH264Frame(p.data(), static_cast<std::int32_t>(p.size()), c.FrameType, 102.0);
    EXPECT_EQ(seen.Frames.back().Code, c.Code);
    EXPECT_EQ(seen.Frames.back().Bytes, p);
  }

  // No time: the clock's.
  parser.Clock = [] { return 45000.25; };
  parser.AddH264Frame(p.data(), static_cast<std::int32_t>(p.size()), 1, 0);
  EXPECT_EQ(seen.Frames.back().Timestamp, 45000.25);
  parser.AddH264Frame(p.data(), static_cast<std::int32_t>(p.size()), 1, -1);
  EXPECT_EQ(seen.Frames.back().Timestamp, 45000.25);

  // Without a handler frames are dropped, the SPS still learnt.
  TH264StreamParser silent;
  const TByteVector wide = Join({Short(Sps([] {
                                   TSpsFields f;
                                   f.WidthInMbsMinus1 = 19;
                                   return f;
                                 }())),
                                 pps, idr});
  silent.AddH264Frame(wide.data(), static_cast<std::int32_t>(wide.size()), 0, 1.0);
  EXPECT_EQ(silent.Sps().GetWidth(), 320);

  // A stored unit runs from its 00 00 01 to the next start code: the first zero
  // of a four-byte code stays with the unit before.
  const TByteVector longCodes = Join({Sps(), Pps(), Slice(FrameSlice(7, 0, true))});
  silent.AddH264Frame(longCodes.data(), static_cast<std::int32_t>(longCodes.size()), 0, 1.0);
  TByteVector storedSps = Short(Sps());
  storedSps.push_back(0);
  EXPECT_EQ(silent.SpsBytes(), storedSps);
}

TEST(LibMediaH264StreamParser, FieldPairs) {
  const TByteVector sps = Short(Sps(Interlaced())), pps = Short(Pps());
  const auto unit = [](const TSliceFields& f) { return ShortSlice(f); };
  const TByteVector top = unit(FieldSlice(5, 1, false)), bottom = unit(FieldSlice(5, 1, true));
  const TByteVector idrTop = unit(FieldSlice(7, 0, false, true)), idrBottom = unit(FieldSlice(7, 0, true, true));
  const TByteVector frame = unit([] {
    TSliceFields f = FrameSlice(5, 2);
    f.FrameMbsOnly = false;
    return f;
  }());
  const TByteVector truncated = Bytes({0x00, 0x00, 0x00, 0x01, 0x41, 0x88, 0x00, 0x00, 0x00});

  struct TCase {
    const char* Name;
    std::vector<TByteVector> Calls;     // each one AddH264Frame
    std::vector<TByteVector> Expected;  // the frames handed out
  };
  const TByteVector header = Join({sps, pps, idrTop});
  const TCase cases[] = {
      {"top then bottom", {header, idrBottom, top, bottom}, {Join({header, idrBottom}), Join({top, bottom})}},
      {"two tops in a row are held", {header, idrBottom, top, top}, {Join({header, idrBottom})}},
      {"a frame picture drops the held field", {header, idrBottom, top, frame}, {Join({header, idrBottom}), frame}},
      {"a truncated slice drops the held field", {header, idrBottom, top, truncated, bottom, frame},
       {Join({header, idrBottom}), frame}},
      {"the second field of an IDR gets no parameter sets", {Join({sps, pps}), idrTop, idrBottom},
       {Join({sps, pps, idrTop, idrBottom})}},
      {"a held field, then an IDR frame with parameter sets in front", {header, unit([] {
         TSliceFields f = FrameSlice(7, 0, true);
         f.FrameMbsOnly = false;
         return f;
       }())},
       {Join({sps, pps, unit([] {
          TSliceFields f = FrameSlice(7, 0, true);
          f.FrameMbsOnly = false;
          return f;
        }())})}},
      {"both fields in one unit", {Join({sps, pps}), Join({top, bottom})}, {Join({top, bottom})}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TH264StreamParser parser;
    TRecorder seen;
    seen.Attach(parser);
    for (const auto& call : c.Calls) parser.AddH264Frame(call.data(), static_cast<std::int32_t>(call.size()), 0, 1.0);
    ASSERT_EQ(seen.Frames.size(), c.Expected.size());
    for (std::size_t i = 0; i < c.Expected.size(); ++i) EXPECT_EQ(seen.Frames[i].Bytes, c.Expected[i]) << i;
  }

  // Reset forgets a held field.
  TH264StreamParser parser;
  TRecorder seen;
  seen.Attach(parser);
  parser.AddH264Frame(header.data(), static_cast<std::int32_t>(header.size()), 0, 1.0);
  EXPECT_EQ(parser.PendingField(), 1);
  parser.Reset();
  EXPECT_EQ(parser.PendingField(), TH264StreamParser::NoPendingField);
  parser.AddH264Frame(frame.data(), static_cast<std::int32_t>(frame.size()), 1, 1.0);
  ASSERT_EQ(seen.Frames.size(), 1u);
  EXPECT_EQ(seen.Frames[0].Bytes, frame);

  // A field pair cut from a raw stream is joined into one frame.
  TH264StreamParser stream;
  TRecorder joined;
  joined.Attach(stream);
  const TByteVector raw = Join({sps, pps, idrTop, idrBottom, top, bottom, Aud});
  stream.AddH264Data(raw.data(), static_cast<std::int32_t>(raw.size()), 2.0);
  ASSERT_EQ(joined.Frames.size(), 2u);
  EXPECT_EQ(joined.Frames[0].Bytes, Join({sps, pps, idrTop, idrBottom}));
  EXPECT_EQ(joined.Frames[0].Code, vftH264I);
  EXPECT_EQ(joined.Frames[1].Bytes, Join({top, bottom}));
  EXPECT_EQ(joined.Frames[1].Code, vftH264P);
}

TEST(LibMediaH264StreamParser, RawStreams) {
  const TByteVector sps = Short(Sps()), pps = Short(Pps());
  const TByteVector idr = ShortSlice(FrameSlice(7, 0, true)), p1 = ShortSlice(FrameSlice(5, 1)), p2 = ShortSlice(FrameSlice(5, 2));
  const TByteVector p3 = ShortSlice(FrameSlice(5, 3));

  // Before an SPS and a PPS: AddH264Data passes SEI on, the essential entry drops it.
  const TByteVector raw = Join({Sei, sps, pps, idr, Sei, p1, Sei, p2});
  TH264StreamParser all, essential;
  TRecorder allSeen, essentialSeen;
  allSeen.Attach(all);
  essentialSeen.Attach(essential);
  all.AddH264Data(raw.data(), static_cast<std::int32_t>(raw.size()), 1.0);
  essential.ParseH264StreamEssentialNALs(raw.data(), static_cast<std::int32_t>(raw.size()), 1.0);
  ASSERT_EQ(allSeen.Frames.size(), 2u);
  EXPECT_EQ(allSeen.Frames[0].Bytes, Join({Sei, sps, pps, idr}));
  EXPECT_EQ(allSeen.Frames[1].Bytes, Join({Sei, p1}));
  // The essential entry keeps the last whole unit until the next one arrives.
  ASSERT_EQ(essentialSeen.Frames.size(), 1u);
  EXPECT_EQ(essentialSeen.Frames[0].Bytes, Join({sps, pps, idr}));
  EXPECT_TRUE(all.SpsSeen() && all.PpsSeen());

  // Once both have passed, AddH264Data hands on every byte: a NAL unit of type 14
  // now stays with the picture before it, while the essential entry drops it.
  const TByteVector prefix = Bytes({0x00, 0x00, 0x00, 0x01, 0x6E, 0x40, 0x20, 0x10});
  const TByteVector more = Join({prefix, p3, Aud});
  all.AddH264Data(more.data(), static_cast<std::int32_t>(more.size()), 2.0);
  essential.ParseH264StreamEssentialNALs(more.data(), static_cast<std::int32_t>(more.size()), 2.0);
  ASSERT_EQ(allSeen.Frames.size(), 4u);
  EXPECT_EQ(allSeen.Frames[2].Bytes, Join({Sei, p2, prefix}));
  EXPECT_EQ(allSeen.Frames[3].Bytes, p3);
  ASSERT_EQ(essentialSeen.Frames.size(), 3u);
  EXPECT_EQ(essentialSeen.Frames[1].Bytes, p1);
  EXPECT_EQ(essentialSeen.Frames[2].Bytes, p2);

  // A start code with a header of type 20 to 31 is no unit boundary.
  const TByteVector extension = Bytes({0x00, 0x00, 0x01, 0x74, 0x12, 0x34, 0x56, 0x78});
  const TByteVector withExtension = Join({sps, pps, idr, extension, p1, p2, p3});
  TH264StreamParser ext;
  TRecorder extSeen;
  extSeen.Attach(ext);
  ext.ParseH264StreamEssentialNALs(withExtension.data(), static_cast<std::int32_t>(withExtension.size()), 1.0);
  ASSERT_EQ(extSeen.Frames.size(), 2u);
  EXPECT_EQ(extSeen.Frames[0].Bytes, Join({sps, pps, idr, extension}));

  // Parameter sets from the owner reach the frame parser before a stream that
  // starts at an IDR picture without its own.
  TH264StreamParser supplied;
  TRecorder suppliedSeen;
  suppliedSeen.Attach(supplied);
  supplied.ParameterSets = Join({sps, pps});
  const TByteVector bare = Join({idr, p1, p2});
  supplied.AddH264Data(bare.data(), static_cast<std::int32_t>(bare.size()), 3.0);
  ASSERT_EQ(suppliedSeen.Frames.size(), 2u);
  EXPECT_EQ(suppliedSeen.Frames[0].Bytes, Join({sps, pps, idr}));
  EXPECT_EQ(suppliedSeen.Frames[0].Code, vftH264I);
  EXPECT_EQ(supplied.GetWidth(), 160);
  EXPECT_EQ(supplied.GetHeight(), 128);
}

TEST(LibMediaH264StreamParser, PiecesTimestampsAndLimits) {
  const TByteVector stream = Join({Short(Sps()), Short(Pps()), ShortSlice(FrameSlice(7, 0, true)), ShortSlice(FrameSlice(5, 1)),
                                   ShortSlice(FrameSlice(5, 2)), ShortSlice(FrameSlice(5, 3))});
  // Whole, and one byte at a time: the same frames, each with the time of the
  // bytes it starts with.
  TH264StreamParser whole, bytewise;
  TRecorder wholeSeen, bytewiseSeen;
  wholeSeen.Attach(whole);
  bytewiseSeen.Attach(bytewise);
  whole.AddH264Data(stream.data(), static_cast<std::int32_t>(stream.size()), 7.0);
  for (std::size_t i = 0; i < stream.size(); ++i) bytewise.AddH264Data(&stream[i], 1, 1000.0 + i);
  ASSERT_EQ(wholeSeen.Frames.size(), 3u);
  ASSERT_EQ(bytewiseSeen.Frames.size(), 3u);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(bytewiseSeen.Frames[i].Bytes, wholeSeen.Frames[i].Bytes);
    EXPECT_EQ(wholeSeen.Frames[i].Timestamp, 7.0);
    EXPECT_EQ(bytewiseSeen.Frames[i].Timestamp, 1000.0 + offset);
    offset += wholeSeen.Frames[i].Bytes.size();
  }

  // The frame parser's buffer is bounded.
  TH264Parser parser;
  const TByteVector big(TH264Parser::MaxBufferSize - 10, 0x11);
  EXPECT_TRUE(parser.AppendData(big.data(), static_cast<std::int32_t>(big.size()), 1.0));
  EXPECT_TRUE(parser.AppendData(big.data(), 10, 1.0));
  EXPECT_FALSE(parser.AppendData(big.data(), 1, 1.0));
  EXPECT_EQ(parser.BufferedBytes(), 0);
  // So is the stream parser's: data that never holds a second start code is
  // dropped with the buffer once it passes the bound, and nothing is handed out.
  TH264StreamParser flooded;
  TRecorder floodSeen;
  floodSeen.Attach(flooded);
  for (int i = 0; i < 6; ++i) flooded.AddH264Data(big.data(), 1 << 20, 1.0);
  flooded.AddH264Data(stream.data(), static_cast<std::int32_t>(stream.size()), 1.0);
  EXPECT_EQ(floodSeen.Frames.size(), 3u);
}

}  // namespace
