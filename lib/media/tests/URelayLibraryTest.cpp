/*
 * Checks the relay messages' parameter forms against byte-exact golden encodings built with the
 * test helpers, then loads them back into fresh messages. The start command covers strings, a set
 * of media kinds saved as bytes and a boolean saved as text. The error and OK replies cover an
 * enumerator written by name and a plain integer. The audio message nests its format as a
 * parameter block of its own, must own the samples it loads, and must refuse blocks it cannot
 * send.
 */
#include "lib/media/playback/URelayLibrary.h"

#include <gtest/gtest.h>

#include "lib/events/tests/ParamBytes.h"

namespace sentrova::media {
namespace {

using namespace sentrova::base;
using namespace sentrova::events::test;

TEST(LibMediaRelayMessages, DefaultRuleMessages) {
  TCommCommandStartRelay start("Cam1", "P", TMediaKinds{TMediaKind::mkVideo, TMediaKind::mkAudio}, true);
  TCommParams params;
  ASSERT_TRUE(start.SaveParams(params));
  // The set of two kinds goes out as a single byte under "MediaKinds", and the boolean as the text
  // "True" rather than as an integer.
  const TBytes golden = Cat({Header(4), Entry("Camera", kString, TextData("Cam1")),
                             Entry("Profile", kString, TextData("P")), Entry("MediaKinds", kBytes, TBytes{3}),
                             Entry("Multicast", kString, TextData("True"))});
  // The total length is pinned on its own, so a change in the helpers fails here and not only in
  // the comparison below.
  ASSERT_EQ(golden.size(), 71u);
  EXPECT_EQ(params.Serialize(), golden);
  TCommCommandStartRelay back;
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.Camera, "Cam1");
  EXPECT_TRUE(back.MediaKinds.Contains(TMediaKind::mkAudio));
  EXPECT_FALSE(back.MediaKinds.Contains(TMediaKind::mkMetadata));
  EXPECT_TRUE(back.Multicast);

  // The error code is written by its enumerator name, not by its number.
  TCommCommandRelayError error(TRelayErrorCode::reLimitReached);
  TCommParams errorParams;
  ASSERT_TRUE(error.SaveParams(errorParams));
  EXPECT_EQ(errorParams.Serialize(), Cat({Header(1), Entry("ErrorCode", kString, TextData("reLimitReached"))}));
  TCommCommandRelayOK ok(12);
  TCommParams okParams;
  ASSERT_TRUE(ok.SaveParams(okParams));
  EXPECT_EQ(okParams.Serialize(), Cat({Header(1), Entry("MetadataOffset", kInteger, IntData(12))}));
}

TEST(LibMediaRelayMessages, SendAudio) {
  const std::uint8_t samples[] = {1, 2, 3, 4};
  TPCMAudioData block;
  block.Info = {1, 8000, 16};
  block.Data = samples;
  block.Len = 4;
  // A fractional date-time value, so the round trip shows the timestamp is carried as a double
  // under the date-time tag.
  block.Timestamp = 45000.5;
  TCommCommandRelaySendAudio send(block, "Cam1,Cam2");
  TCommParams params;
  ASSERT_TRUE(send.SaveParams(params));
  const TBytes info = Cat({Header(3), Entry("Channels", kInteger, IntData(1)),
                           Entry("SamplesPerSecond", kInteger, IntData(8000)),
                           Entry("BitsPerSample", kInteger, IntData(16))});
  ASSERT_EQ(info.size(), 72u);
  EXPECT_EQ(params.Serialize(),
            Cat({Header(4), Entry("Info", kBytes, info), Entry("Data", kBytes, TBytes{1, 2, 3, 4}),
                 Entry("Timestamp", kDateTime, DoubleData(45000.5)), Entry("Cameras", kString, TextData("Cam1,Cam2"))}));

  TCommCommandRelaySendAudio back;
  ASSERT_TRUE(back.LoadParams(params));
  EXPECT_EQ(back.AudioData.Info, block.Info);
  EXPECT_EQ(back.AudioData.Timestamp, 45000.5);
  EXPECT_EQ(back.Cameras, "Cam1,Cam2");
  ASSERT_EQ(back.AudioData.Len, 4);
  // The loaded block must point at its own copy, so it stays valid after the sender's buffer goes
  // away.
  EXPECT_NE(back.AudioData.Data, samples) << "a loaded message owns its samples";
  EXPECT_EQ(TBytes(back.AudioData.Data, back.AudioData.Data + 4), (TBytes{1, 2, 3, 4}));

  // A zero-length block with an empty camera list still saves and loads, giving Len 0.
  block.Len = 0;
  TCommCommandRelaySendAudio silent(block, "");
  TCommParams silentParams;
  ASSERT_TRUE(silent.SaveParams(silentParams));
  ASSERT_TRUE(back.LoadParams(silentParams));
  EXPECT_EQ(back.AudioData.Len, 0);

  // A null data pointer with a non-zero length, and below a negative length, each make SaveParams
  // return false.
  block.Data = nullptr;
  block.Len = 4;
  TCommParams unused;
  EXPECT_FALSE(TCommCommandRelaySendAudio(block, "").SaveParams(unused));
  block.Data = samples;
  block.Len = -1;
  EXPECT_FALSE(TCommCommandRelaySendAudio(block, "").SaveParams(unused));
}

TEST(LibMediaRelayMessages, SendAudioLoadNeedsInfoAndTimestamp) {
  const TBytes info = Cat({Header(3), Entry("Channels", kInteger, IntData(1)),
                           Entry("SamplesPerSecond", kInteger, IntData(8000)),
                           Entry("BitsPerSample", kInteger, IntData(16))});
  struct Case {
    const char* what;
    TBytes bytes;
  };
  // Each case lacks or damages exactly one required part. The bytes must still parse as
  // parameters, so the failure that is shown comes from LoadParams itself.
  const Case cases[] = {
      {"no Info", Cat({Header(1), Entry("Timestamp", kDateTime, DoubleData(1))})},
      {"damaged Info", Cat({Header(2), Entry("Info", kBytes, TBytes{1, 9}), Entry("Timestamp", kDateTime, DoubleData(1))})},
      {"no Timestamp", Cat({Header(1), Entry("Info", kBytes, info)})},
      {"Info without BitsPerSample",
       Cat({Header(2), Entry("Info", kBytes, Cat({Header(1), Entry("Channels", kInteger, IntData(1))})),
            Entry("Timestamp", kDateTime, DoubleData(1))})},
  };
  for (const Case& c : cases) {
    TCommParams params;
    ASSERT_TRUE(params.Deserialize(c.bytes)) << c.what;
    TCommCommandRelaySendAudio message;
    EXPECT_FALSE(message.LoadParams(params)) << c.what;
  }
}

}  // namespace
}  // namespace sentrova::media
