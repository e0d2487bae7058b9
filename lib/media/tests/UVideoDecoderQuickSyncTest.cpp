// The Quick Sync decoders on a scripted fake of the Quick Sync library, with
// our image-utility library converting its pictures.
#include <string>

#include "lib/media/codecs/UQuickSyncSwitches.h"
#include "lib/media/codecs/USNVImageUtils.h"
#include "lib/media/codecs/USNVQuickSync.h"
#include "lib/media/codecs/UVideoDecoderQuickSync.h"
#include "lib/media/tests/CodecLibraryTestSupport.h"
#include "lib/media/tests/FakeVideoLibraryTestSupport.h"

namespace sentrova::media {
namespace {

using namespace codectest;
using codec_test::VideoFrameOf;
using enum TDecodeResult;
using enum TVideoDecoderType;

// Bundles the Quick Sync library's name, load, unload and loaded functions so the shared
// fake-library fixture can swap that library.
const codec_test::TUnit kQuickSyncUnit{"QuickSync", &SetQuickSyncLibraryFileName, &LoadQuickSyncLibrary,
                                       &UnloadQuickSyncLibrary, &QuickSyncLibraryLoaded};

// Quick Sync decoding switched on for the test.
class LibMediaQuickSyncDecoder : public codec_test::TFakeVideoLibraryTest {
 protected:
  LibMediaQuickSyncDecoder() : TFakeVideoLibraryTest(kQuickSyncUnit) {}
  // Decoding is switched on only after the base fixture has set up the fake library.
  void SetUp() override {
    TFakeVideoLibraryTest::SetUp();
    QuickSyncDecodingEnabled = true;
  }
  void TearDown() override {
    // Both switches are restored, including H.265, which SwitchesAndClassAnswers turns off.
    QuickSyncDecodingEnabled = false;
    QuickSyncH265Enabled = true;
    TFakeVideoLibraryTest::TearDown();
  }

  // A 1920x1080 picture, luma rows pitch bytes, chroma planeHeight rows down.
  static TFakeVideoScript Picture(std::int32_t pitch, std::int32_t planeHeight) {
    // The pitch and plane height are set apart from the picture size so that tests can give padded
    // planes. For example, 2048x1088 for a 1920x1080 picture.
    TFakeVideoScript script;
    script.Width = 1920;
    script.Height = 1080;
    script.Pitch = pitch;
    script.PlaneHeight = planeHeight;
    return script;
  }
};

// Start codes with a slice and a parameter-set header after them.
const TBytes kH264 = {0xAA, 0xBB, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84};
// A four-byte start code, unlike kH264's three-byte one at offset 2.
const TBytes kH265 = {0x00, 0x00, 0x00, 0x01, 0x40, 0x01, 0x0C, 0x01};

TEST_F(LibMediaQuickSyncDecoder, ReadsChromaPlaneHeightRowsDown) {
  // Chroma starts 1088 luma rows down, not 1080, and rows are 2048 bytes apart. Red above row 540
  // and blue below at both ends of each row show the conversion followed pitch and plane height.
  // The last pixel is at byte 3 * 1919.
  Script(Picture(2048, 1088));
  auto decoder = CreateVideoDecoderOfType(vdH264QuickSync);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(Calls->Created, 1);
  // Codec 0 is what the H.264 decoder asks for, and H.265 asks for 1.
  EXPECT_EQ(Calls->LastCodec, 0);
  EXPECT_EQ(decoder->GetFrameDecodingLatency(), 1);
  TBitmap output;
  ASSERT_EQ(decoder->DecodeVideoFrame(VideoFrameOf(kH264, vftH264I), &output), drOK);
  EXPECT_EQ(output.Width(), 1920);
  EXPECT_EQ(output.Height(), -1080);  // top-down
  for (int row : {0, 539, 540, 1079}) {
    SCOPED_TRACE(row);
    const TColour colour = row < 540 ? TColour::Red : TColour::Blue;
    EXPECT_TRUE(Near(output.ScanLine(row), colour));
    EXPECT_TRUE(Near(output.ScanLine(row) + 3 * 1919, colour));
  }
  decoder.reset();
  EXPECT_EQ(Calls->Freed, 1);
}

TEST_F(LibMediaQuickSyncDecoder, StartCodesAndKeyFrames) {
  Script(Picture(1920, 1080));
  TVideoDecoderH264QuickSync h264;
  TVideoDecoderH265QuickSync h265;
  EXPECT_EQ(Calls->LastCodec, 1);
  TBitmap output;
  // No start code in the positions searched: the library is not called.
  for (const TBytes& bytes : {TBytes{0x00, 0x00, 0x01, 0x65}, TBytes{0x11, 0x00, 0x00, 0x01, 0x65}}) {
    EXPECT_EQ(h264.DecodeVideoFrame(VideoFrameOf(bytes, vftH264I), &output), drFailed);
    EXPECT_EQ(h265.DecodeVideoFrame(VideoFrameOf(bytes, vftH265I), &output), drFailed);
  }
  EXPECT_EQ(Calls->Decodes, 0);

  struct TCase {
    TVideoDecoder& Decoder;
    const TBytes& Data;
    std::uint16_t FrameType;
    bool KeyFrame;
    int StartCode;
  };
  const TCase cases[] = {
      {h264, kH264, vftH264I, true, 2},  {h264, kH264, vftH264P, false, 2}, {h264, kH264, vftH264B, false, 2},
      {h265, kH265, vftH265I, true, 1},  {h265, kH265, vftH265P, false, 1}, {h265, kH265, vftH265B, false, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.FrameType);
    ASSERT_EQ(c.Decoder.DecodeVideoFrame(VideoFrameOf(c.Data, c.FrameType), &output), drOK);
    EXPECT_EQ(Calls->LastKeyFrame, c.KeyFrame);
    EXPECT_EQ(Calls->LastData, c.Data.data() + c.StartCode);
    EXPECT_EQ(Calls->LastLen, static_cast<std::int32_t>(c.Data.size()) - c.StartCode);
  }
}

TEST_F(LibMediaQuickSyncDecoder, RefusedAnswersAndPictures) {
  TVideoDecoderH264QuickSync decoder;
  // A 2x2 bitmap, so that a width still at 2 shows the decoder neither resized nor converted into
  // it.
  TBitmap output(2, 2, 24);
  struct TCase {
    const char* Name;
    TFakeVideoScript Script;
    TDecodeResult Result;
  };
  auto answer = [](std::int32_t value) {
    TFakeVideoScript script = Picture(1920, 1088);
    script.QuickSyncAnswer = value;
    return script;
  };
  auto sized = [](std::int32_t width, std::int32_t height, std::int32_t pitch, std::int32_t planeHeight) {
    TFakeVideoScript script = Picture(pitch, planeHeight);
    script.Width = width;
    script.Height = height;
    return script;
  };
  // Answer 2 means more data and answer 3 means failure. A pitch below the width, a plane height
  // below the height, a zero width or a negative height each fail after exactly one library call.
  const TCase cases[] = {
      {"more data wanted", answer(2), drNotEnoughData},
      {"failure", answer(3), drFailed},
      {"pitch below width", sized(1920, 1080, 1000, 1088), drFailed},
      {"plane height below height", sized(1920, 1080, 1920, 1000), drFailed},
      {"no width", sized(0, 1080, 1920, 1088), drFailed},
      {"negative height", sized(1920, -2, 1920, 1088), drFailed},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Script(c.Script);
    EXPECT_EQ(decoder.DecodeVideoFrame(VideoFrameOf(kH264, vftH264I), &output), c.Result);
    EXPECT_EQ(Calls->Decodes, 1);
    // Nothing was sized or converted.
    EXPECT_EQ(output.Width(), 2);
  }

  // A picture but no image utilities to convert it.
  Script(Picture(1920, 1080));
  // The picture decodes, but without the image-utility library it cannot be converted, so the
  // result is drFailed. Reloading the library makes the same frame succeed.
  UnloadImageUtilsLibrary();
  EXPECT_EQ(decoder.DecodeVideoFrame(VideoFrameOf(kH264, vftH264I), &output), drFailed);
  LoadImageUtilsLibrary();
  EXPECT_EQ(decoder.DecodeVideoFrame(VideoFrameOf(kH264, vftH264I), &output), drOK);
}

TEST_F(LibMediaQuickSyncDecoder, SwitchesAndClassAnswers) {
  EXPECT_EQ(GetVideoDecoderClass(vdH264QuickSync), TVideoDecoderH264QuickSync::StaticClass());
  EXPECT_EQ(GetVideoDecoderClass(vdH265QuickSync), TVideoDecoderH265QuickSync::StaticClass());
  EXPECT_NE(CreateVideoDecoderOfType(vdH265QuickSync), nullptr);
  // With H.265 switched off the factory returns nullptr for that kind. H.264 is still available
  // until QuickSyncDecodingEnabled is cleared below.
  QuickSyncH265Enabled = false;
  EXPECT_EQ(CreateVideoDecoderOfType(vdH265QuickSync), nullptr);
  // Made directly while switched off: no library decoder, never ready.
  Script({});
  // A decoder built directly while the switch is off creates no library decoder (Created stays 0)
  // and never becomes ready.
  TVideoDecoderH265QuickSync off;
  EXPECT_FALSE(off.IsDecoderReady());
  EXPECT_EQ(Calls->Created, 0);
  QuickSyncDecodingEnabled = false;
  EXPECT_EQ(CreateVideoDecoderOfType(vdH264QuickSync), nullptr);

  const TVideoDecoderClass h265 = TVideoDecoderH265QuickSync::StaticClass();
  EXPECT_EQ(h265->Parent, TVideoDecoder::StaticClass());
  EXPECT_EQ(h265->GetBitmapOrientation(), TDecodedBitmapOrientation::dbTopDown);
  EXPECT_EQ(h265->GetCompressionType(), TVideoCompressionType::vcH265);
  EXPECT_EQ(h265->GetSupportedFrames(), (TVideoFrameTypeSet{400, 401, 402}));
  EXPECT_EQ(h265->GetDecoderFiles(), (TStringArray{"SNV64QuickSync.dll", "SNV64ImageUtils.dll"}));
}

}  // namespace
}  // namespace sentrova::media
