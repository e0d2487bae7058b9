// The MxPEG frame parser over hand-built segment sequences, and the MxPEG
// decoder through its kind on our library and on a fake one.
#include <string>

#include "lib/base/tests/TestFolders.h"
#include "lib/media/codecs/UMxPEG.h"
#include "lib/media/codecs/USNVCodecMxPEG.h"
#include "lib/media/codecs/UVideoDecoderMxPEG.h"
#include "lib/media/tests/CodecLibraryTestSupport.h"
#include "lib/media/tests/FakeVideoLibraryTestSupport.h"

namespace sentrova::media {
namespace {

using namespace codectest;
using enum TDecodeResult;

// A segment: FF code, the big-endian length field (payload + 2 unless given), payload.
TBytes Segment(std::uint8_t code, const std::string& payload, int length = -1) {
  // The default length counts the two length bytes as JPEG segment lengths do, so "MXM" gives 5;
  // only the low 16 bits are stored, high byte first.
  if (length < 0) length = static_cast<int>(payload.size()) + 2;
  // Passing a length lets a case claim more, or fewer, bytes than actually follow.
  TBytes bytes = {0xFF, code, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  for (const char ch : payload) bytes.push_back(static_cast<std::uint8_t>(ch));
  return bytes;
}

TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

const TBytes kSOI = {0xFF, 0xD8};
// A comment segment (0xFE) holding this signature is what marks the bytes as an MxPEG picture; the
// MXM comment gives the other frame type.
const TBytes kM1IMG = Segment(0xFE, "#:M1IMG");
const TBytes kMXM = Segment(0xFE, "MXM");
// The scan header, entropy-coded bytes (with a restart marker) and EOI.
const TBytes kScan = Join({Segment(0xDA, ""), {0x12, 0xFF, 0xD0, 0x34, 0xFF, 0xD9}});
// Sizes: SOI 2, signature 11, scan 10, so kPicture is 23 bytes; the MXM variant is 19, which is
// why its case expects picture - 4.
const TBytes kPicture = Join({kSOI, kM1IMG, kScan});

// FrameStart and AudioStart are offsets into Data, and -1 means the pointer must be null; Result
// is what ParseFrame returns.
struct TParseCase {
  const char* Name;
  TBytes Data;
  bool Result;
  std::uint16_t FrameType;
  int FrameStart;  // -1: none
  int FrameLen;
  int AudioStart;  // -1: none
  int AudioLen;
};

TEST(LibMediaMxPEGParser, WalksTheSegments) {
  const int picture = static_cast<int>(kPicture.size());
  const TBytes app13 = Segment(0xED, "audio123");
  // In the APP13 case, the segment is 12 bytes with a length field of 10. Its audio starts at
  // offset 6, after SOI and the 4-byte marker and length, and runs 10 - 2 = 8 bytes. The frame
  // starts at SOI, so it spans 23 + 12 bytes.
  const TParseCase cases[] = {
      {"signed picture", kPicture, true, vftMxPEGKey, 0, picture, -1, 0},
      {"MXM", Join({kSOI, kMXM, kScan}), true, vftMxPEG_501, 0, picture - 4, -1, 0},
      {"plain JPEG", Join({kSOI, Segment(0xE0, "JFIF"), Segment(0xDB, "q"), Segment(0xC0, "f"), Segment(0xC4, "h"),
                           Segment(0xDD, "rr"), kScan}),
       false, 0, -1, 0, -1, 0},
      {"APP1 before the picture", Join({kSOI, Segment(0xE1, "Exif"), kM1IMG, kScan}), false, 0, -1, 0, -1, 0},
      {"comment with under 11 bytes left", Join({kSOI, kMXM}), false, 0, -1, 0, -1, 0},
      {"APP13 length 10", Join({kSOI, app13, kM1IMG, kScan}), true, vftMxPEGKey, 0, picture + 12, 6, 8},
      {"bytes before SOI", Join({{0x00, 0x01}, kPicture}), true, vftMxPEGKey, 2, picture, -1, 0},
      {"scan without EOI", Join({kSOI, kM1IMG, Segment(0xDA, ""), {0x12, 0x34}}), false, vftMxPEGKey, -1, 0, -1, 0},
      {"length past the end after a picture", Join({kPicture, Segment(0xDB, "q", 0x100)}), true, vftMxPEGKey, 0,
       picture, -1, 0},
      {"length past the end before it", Join({kSOI, Segment(0xDB, "q", 0x100), kM1IMG, kScan}), false, 0, -1, 0, -1,
       0},
      {"length 1 after a picture", Join({kPicture, Segment(0xED, "", 1), {0, 0, 0, 0}}), true, vftMxPEGKey, 0,
       picture, -1, 0},
      {"length 1 before it", Join({kSOI, Segment(0xED, "", 1), kM1IMG, kScan}), false, 0, -1, 0, -1, 0},
      {"second picture replaces the first", Join({kPicture, kPicture}), true, vftMxPEGKey, picture, picture, -1, 0},
      {"unknown marker after a picture", Join({kPicture, Segment(0xE1, "x")}), false, vftMxPEGKey, 0, picture, -1,
       0},
  };
  // Cases that fail can still leave a type or frame set, as in "scan without EOI" and "unknown
  // marker after a picture", so every field is checked even when Result is false.
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMxPEGSimpleFrameData parsed;
    // The preset 99 shows that every walk overwrites FrameLen, even the failing ones, which end
    // with 0.
    parsed.FrameLen = 99;
    EXPECT_EQ(TMxPEGSimpleFrameParser::ParseFrame(c.Data.data(), static_cast<std::int32_t>(c.Data.size()), parsed),
              c.Result);
    EXPECT_EQ(parsed.FrameType, c.FrameType);
    EXPECT_EQ(parsed.FrameData, c.FrameStart < 0 ? nullptr : c.Data.data() + c.FrameStart);
    EXPECT_EQ(parsed.FrameLen, c.FrameLen);
    EXPECT_EQ(parsed.AudioData, c.AudioStart < 0 ? nullptr : c.Data.data() + c.AudioStart);
    EXPECT_EQ(parsed.AudioLen, c.AudioLen);
  }

  // Nothing to walk: the record is left alone.
  TMxPEGSimpleFrameData parsed;
  parsed.FrameLen = 99;
  EXPECT_FALSE(TMxPEGSimpleFrameParser::ParseFrame(nullptr, 10, parsed));
  // A one-byte buffer cannot hold the two-byte SOI, so it counts as nothing to walk as well.
  EXPECT_FALSE(TMxPEGSimpleFrameParser::ParseFrame(kPicture.data(), 1, parsed));
  EXPECT_EQ(parsed.FrameLen, 99);
}

// Wraps the bytes as a key MxPEG frame, the type the parser reports for the signed picture.
TVideoFrame Frame(const TBytes& bytes) { return codec_test::VideoFrameOf(bytes, vftMxPEGKey); }

// The committed JPEG with the signature comment after SOI.
TBytes FixtureFrame() {
  TBytes jpeg = ReadFixture("halves420.jpg");
  // The signature goes at offset 2, right after SOI, because a marker such as APP1 before it makes
  // the parser refuse the frame.
  jpeg.insert(jpeg.begin() + 2, kM1IMG.begin(), kM1IMG.end());
  return jpeg;
}

TEST(LibMediaMxPEGDecoder, DecodesTheFixtureThroughItsKind) {
  base::testing::TTestRegistry registry;
  ASSERT_TRUE(MxPEGLibraryLoaded());
  const TVideoDecoderClass mxpeg = TVideoDecoderMxPEG::StaticClass();
  ASSERT_EQ(GetVideoDecoderClass(TVideoDecoderType::vdMxPEG), mxpeg);
  // A bottom-up bitmap is why the height reads as a plain 96 and ExpectHalves is told the rows are
  // flipped.
  EXPECT_EQ(mxpeg->GetBitmapOrientation(), TDecodedBitmapOrientation::dbBottomUp);
  EXPECT_EQ(mxpeg->GetCompressionType(), TVideoCompressionType::vcMxPEG);
  EXPECT_EQ(mxpeg->GetSupportedFrames(), (TVideoFrameTypeSet{500, 501}));
  EXPECT_EQ(mxpeg->GetDecoderFiles(), (TStringArray{"SNV64CodecMxPEG.dll"}));
  auto decoder = CreateVideoDecoderOfType(TVideoDecoderType::vdMxPEG);
  ASSERT_NE(decoder, nullptr);
  ASSERT_TRUE(decoder->IsDecoderReady());

  TBitmap output;
  ASSERT_EQ(decoder->DecodeVideoFrame(Frame(FixtureFrame()), &output), drOK);
  EXPECT_EQ(output.Width(), 128);
  EXPECT_EQ(output.Height(), 96);  // bottom-up
  EXPECT_EQ(output.BitsPerPixel(), 24);
  ExpectHalves(output.Pixels(), output.Stride(), true);

  // No signature, or no picture at all: refused.
  EXPECT_EQ(decoder->DecodeVideoFrame(Frame(ReadFixture("halves420.jpg")), &output), drFailed);
  EXPECT_EQ(decoder->DecodeVideoFrame(Frame({0x00, 0x11, 0x22, 0x33, 0x44}), &output), drFailed);
  // Signed but damaged: the library refuses.
  EXPECT_EQ(decoder->DecodeVideoFrame(Frame(kPicture), &output), drFailed);
}

// Binds the library's file-name, load, unload and loaded hooks so that the fake-library fixture
// can swap a scripted library in for the real one.
const codec_test::TUnit kMxPEGUnit{"MxPEG", &SetMxPEGLibraryFileName, &LoadMxPEGLibrary, &UnloadMxPEGLibrary,
                                   &MxPEGLibraryLoaded};

class LibMediaMxPEGFakeDecoder : public codec_test::TFakeVideoLibraryTest {
 protected:
  LibMediaMxPEGFakeDecoder() : TFakeVideoLibraryTest(kMxPEGUnit) {}
};

TEST_F(LibMediaMxPEGFakeDecoder, CopiesNoMoreThanTheBitmapHolds) {
  TFakeVideoScript script;
  script.Width = 4;
  script.Height = 2;
  script.PixelBytes = 100;
  // A 4x2 bitmap at 24 bits holds 24 bytes, but the script offers 100; only 24 must be copied.
  Script(script);
  TBytes frame = Join({kPicture, {0xAB, 0xCD}});
  {
    TVideoDecoderMxPEG decoder;
    // Building the decoder creates one library instance; leaving the block must free it, which is
    // checked after the closing brace.
    EXPECT_EQ(Calls->Created, 1);
    TBitmap output;
    ASSERT_EQ(decoder.DecodeVideoFrame(Frame(frame), &output), drOK);
    // The library gets the whole buffer, not just the picture.
    EXPECT_EQ(Calls->LastData, frame.data());
    EXPECT_EQ(Calls->LastLen, static_cast<std::int32_t>(frame.size()));
    ASSERT_EQ(output.SizeInBytes(), 24u);
    EXPECT_EQ(output.Height(), 2);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(output.Pixels()[i], i);

    // Fewer bytes than the bitmap holds: those are copied, the rest stays.
    script.PixelBytes = 5;
    Script(script);
    TBitmap fresh;
    ASSERT_EQ(decoder.DecodeVideoFrame(Frame(frame), &fresh), drOK);
    // The first five bytes come from the library, and the fresh bitmap's remaining bytes stay
    // zero.
    EXPECT_EQ(TBytes(fresh.Pixels(), fresh.Pixels() + 8), (TBytes{0, 1, 2, 3, 4, 0, 0, 0}));

    // The library's refusal and a size it cannot have.
    script.MxPEGAnswer = 1;
    Script(script);
    EXPECT_EQ(decoder.DecodeVideoFrame(Frame(frame), &fresh), drFailed);
    script.MxPEGAnswer = 0;
    script.Width = 0;
    Script(script);
    EXPECT_EQ(decoder.DecodeVideoFrame(Frame(frame), &fresh), drFailed);
    EXPECT_EQ(Calls->Decodes, 1);
  }
  EXPECT_EQ(Calls->Freed, 1);
}

}  // namespace
}  // namespace sentrova::media
