// The MPEG-4 and H.264 library encoders: the encoding steps against a fake
// encoder library that answers as scripted and records what it is asked, and
// ten frames of each codec through our libraries, decoded back.
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lib/base/tests/TestFolders.h"
#include "lib/media/codecs/UIPPCodecLibrariesH264.h"
#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"
#include "lib/media/codecs/USNVCodecH264.h"
#include "lib/media/codecs/USNVCodecMPEG4.h"
#include "lib/media/codecs/USNVDecoders.h"
#include "lib/media/codecs/UVideoDecoderIPP.h"
#include "lib/media/codecs/UVideoEncoding.h"
#include "lib/media/tests/codec_variants/FakeVideoEncoderScript.h"

namespace sentrova::media {
namespace {

using enum TEncodeResult;
using enum TVideoEncoderType;
using TSeven = std::array<std::int32_t, 7>;

// Bytes in one 24-bit row, padded to a multiple of four: width 30 gives 90 bytes, rounded up to
// 92, and width 320 gives 960 exactly.
std::int32_t RowBytes(std::int32_t width) { return (width * 3 + 3) & ~3; }

// A 24-bit picture whose upper half is red and lower half blue, as displayed.
TBitmap Halves(int width, int height, bool topDown) {
  // A negative height makes the bitmap top-down; ScanLine(row) is taken as the displayed row in
  // both orders, so the colours land in the same place on screen.
  TBitmap bitmap(width, topDown ? -height : height, 24);
  for (int row = 0; row < height; ++row) {
    std::uint8_t* line = bitmap.ScanLine(row);
    for (int x = 0; x < width; ++x) {
      // Byte 0 is blue and byte 2 red: 255 in byte 2 for the upper half, 255 in byte 0 for the
      // lower.
      line[3 * x] = row < height / 2 ? 0 : 255;
      line[3 * x + 1] = 0;
      line[3 * x + 2] = row < height / 2 ? 255 : 0;
    }
  }
  return bitmap;
}

// Each of the two codecs: its binding, its start-up choice and what it makes
// of the library's frame kinds 1, 2 and 3.
struct TCodec {
  const char* Name;
  TVideoEncoderType Kind;
  std::unique_ptr<TVideoDecoder> (*MakeDecoder)();
  TVideoCompressionType Compression;
  void (*Unload)();
  void (*SetFileName)(std::string_view);
  bool (*Load)();
  void (*Select)();
  // The codec's library choice, reset in NoLibrary so an encoder can be made with no library
  // picked.
  TIPPLibraryChoice* Choice;
  // Indexed by the fake's kind minus one: kinds 1 and 2 give the first two values and kind 3 gives
  // 0.
  std::array<std::uint16_t, 3> FrameTypes;
};

// MakeDecoder builds the matching library decoder, used only by the round-trip test.
const TCodec kCodecs[] = {
    {"MPEG4", veMPEG4IPP, [] { return std::unique_ptr<TVideoDecoder>(new TVideoDecoderMPEG4IPP); }, TVideoCompressionType::vcMPEG4, &UnloadMPEG4Library,
     &SetMPEG4LibraryFileName, &LoadMPEG4Library, &SelectMPEG4Libraries, &IPPMPEG4Libraries, {101, 102, 0}},
    {"H264", veH264IPP, [] { return std::unique_ptr<TVideoDecoder>(new TVideoDecoderH264IPP); }, TVideoCompressionType::vcH264, &UnloadH264Library,
     &SetH264LibraryFileName, &LoadH264Library, &SelectH264Libraries, &IPPH264Libraries, {300, 301, 0}},
};

// The codec's library swapped for the fake for a test's duration (the real
// one comes back afterwards).
class LibMediaIPPEncoderSteps : public ::testing::TestWithParam<TCodec> {
 protected:
  void SetUp() override {
    const TCodec& codec = GetParam();
    const std::string path = std::string(CODEC_VARIANTS_DIR) + "/fakeencoder.so";
    codec.Unload();
    codec.SetFileName(path);
    ASSERT_TRUE(codec.Load());
    codec.Select();
    // RTLD_NOLOAD returns a handle only for a library already mapped, so this reaches the copy
    // Load just loaded instead of loading another; the reference it takes is dropped in TearDown.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle_, nullptr);
    // The fake exports these two entry points, one to script its answers and one to read back the
    // recorded calls.
    setScript_ = reinterpret_cast<TFakeVideoEncoderSetScript>(dlsym(handle_, "FakeVideoEncoderSetScript"));
    getCalls_ = reinterpret_cast<TFakeVideoEncoderGetCalls>(dlsym(handle_, "FakeVideoEncoderCalls"));
    ASSERT_NE(setScript_, nullptr);
    ASSERT_NE(getCalls_, nullptr);
    // Every test starts from the default script; tests that need other answers set theirs before
    // making an encoder.
    Script({});
  }
  void TearDown() override {
    const TCodec& codec = GetParam();
    // Without this dlclose, the reference taken by RTLD_NOLOAD would keep the fake mapped after
    // Unload.
    if (handle_ != nullptr) dlclose(handle_);
    codec.Unload();
    // An empty file name followed by a fresh load and select gives the codec back its usual
    // library for the next test.
    codec.SetFileName("");
    codec.Load();
    codec.Select();
  }
  void Script(const TFakeVideoEncoderScript& script) { setScript_(&script); }
  TFakeVideoEncoderCalls Calls() const {
    TFakeVideoEncoderCalls calls;
    getCalls_(&calls);
    return calls;
  }
  // Copies the first seven recorded parameter values. In the expected arrays below they are output
  // width, output height, frame rate, rate control (0 quality, 1 bitrate), bitrate, quality and
  // I-frame distance.
  static TSeven Seven(const TFakeVideoEncoderCalls& calls) {
    TSeven seven;
    std::copy(std::begin(calls.Parameters), std::end(calls.Parameters), seven.begin());
    return seven;
  }
  // Goes through the factory, so the class table and the codec's library choice both take part.
  std::unique_ptr<TVideoEncoder> Make(const TVideoEncodingParameters& parameters) {
    return CreateVideoEncoderOfType(GetParam().Kind, parameters);
  }
  static TVideoEncodingParameters Defaults() {
    TVideoEncodingParameters parameters;
    parameters.SetDefaults();
    return parameters;
  }

  base::testing::TTestRegistry registry_;
  void* handle_ = nullptr;
  TFakeVideoEncoderSetScript setScript_ = nullptr;
  TFakeVideoEncoderGetCalls getCalls_ = nullptr;
};

TEST_P(LibMediaIPPEncoderSteps, TheSevenValuesTheImageAndTheFrameKinds) {
  struct TCase {
    TVideoEncodingParameters Parameters;
    int InputWidth, InputHeight;
    TSeven Expected;
  };
  TVideoEncodingParameters byRate = Defaults();
  byRate.Quality = 55;
  byRate.FrameRate = 15;
  byRate.RateControl = TVideoEncoderRateControl::rcBitrate;
  byRate.Bitrate = 500000;
  byRate.IDistance = 7;
  TVideoEncodingParameters keepAspect = Defaults();
  keepAspect.KeepAspectRatio = true;
  // byRate keeps the default 320 by 240 box for a 640 by 480 input. keepAspect fits 1920 by 1080
  // into 320 by 240 at a sixth of the size, giving 320 by 180, with default quality 70, rate 20,
  // bitrate 1048576 and distance 20.
  for (const TCase& c : {TCase{byRate, 640, 480, {320, 240, 15, 1, 500000, 55, 7}},
                         TCase{keepAspect, 1920, 1080, {320, 180, 20, 0, 1048576, 70, 20}}}) {
    SCOPED_TRACE(c.InputWidth);
    TFakeVideoEncoderScript script;
    script.KindCount = 3;
    // The fake answers kind 1, then 2, then 3 on successive frames.
    script.Kinds[0] = 1, script.Kinds[1] = 2, script.Kinds[2] = 3;
    Script(script);
    const auto encoder = Make(c.Parameters);
    ASSERT_NE(encoder, nullptr);
    EXPECT_EQ(encoder->GetCompressionType(), GetParam().Compression);
    const TBitmap input = Halves(c.InputWidth, c.InputHeight, false);
    base::TBuffer buffer;
    for (int i = 0; i < 3; ++i) {
      std::uint16_t frameType = 999;
      // The starting value matches no frame type, so a pass shows that Encode wrote it.
      ASSERT_EQ(encoder->Encode(input, buffer, frameType), erOK) << i;
      EXPECT_EQ(frameType, GetParam().FrameTypes[i]) << i;
      encoder->ForceIFrame();  // asks nothing of the library
    }
    const TFakeVideoEncoderCalls calls = Calls();
    // Parameters go to the library once, on the first frame, not on each of the three.
    EXPECT_EQ(calls.SetParameters, 1);
    EXPECT_EQ(Seven(calls), c.Expected);
    // The scaled picture at the output size, top row red.
    EXPECT_EQ(calls.LastImageSize, RowBytes(c.Expected[0]) * c.Expected[1]);
    EXPECT_GE(calls.LastCapacity, calls.LastImageSize);
    // The input is bottom-up, yet the first bytes handed over are red, so rows reach the library
    // top row first.
    EXPECT_EQ(calls.FirstPixel[2], 255);
    EXPECT_EQ(calls.GetEncodedData, 3);
    // Only the fake's sixteen bytes from the last frame remain: each Encode replaces the buffer's
    // contents rather than appending.
    EXPECT_EQ(buffer.GetBytes(), (TBytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  }
}

TEST_P(LibMediaIPPEncoderSteps, StreamAndFrameOverloads) {
  const auto encoder = Make(Defaults());
  const TBitmap input = Halves(320, 240, true);
  base::TMemoryStream stream;
  std::uint16_t frameType = 0;
  ASSERT_EQ(encoder->Encode(input, stream, frameType), erOK);
  // The stream form writes the same sixteen bytes; a 320 by 240 input in the default box needs no
  // scaling.
  EXPECT_EQ(stream.Size(), 16);
  EXPECT_EQ(frameType, GetParam().FrameTypes[0]);
  EXPECT_EQ(Calls().LastImageSize, RowBytes(320) * 240);

  TVideoFrame frame;
  ASSERT_EQ(encoder->Encode(input, frame), erOK);
  ASSERT_NE(frame.Data, nullptr);
  EXPECT_EQ(TBytes(frame.Data, frame.Data + frame.Len), (TBytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  EXPECT_EQ(frame.FrameType, GetParam().FrameTypes[0]);
  // Encode stamps the frame; -1 is what failing calls leave.
  EXPECT_NE(frame.Timestamp, -1.0);
}

TEST_P(LibMediaIPPEncoderSteps, ARefusedRecordGivesNotInitializedOnEveryCall) {
  TFakeVideoEncoderScript script;
  script.ParametersResult = false;
  Script(script);
  const auto encoder = Make(Defaults());
  const TBitmap input = Halves(64, 48, true);
  base::TBuffer buffer;
  buffer.AppendBuffer(TBytes{7, 7, 7});
  base::TMemoryStream stream;
  for (int i = 0; i < 3; ++i) {
    std::uint16_t frameType = 0;
    EXPECT_EQ(encoder->Encode(input, buffer, frameType), erNotInitialized);
    EXPECT_EQ(encoder->Encode(input, stream, frameType), erNotInitialized);
    // Fields in order are data, length, timestamp and frame type, pre-filled so the test can see
    // them cleared.
    TVideoFrame frame{input.Pixels(), 5, 1.0, 300};
    EXPECT_EQ(encoder->Encode(input, frame), erNotInitialized);
    EXPECT_EQ(frame.Data, nullptr);
    EXPECT_EQ(frame.Len, 0);
    EXPECT_EQ(frame.Timestamp, -1.0);
    EXPECT_EQ(frame.FrameType, 0);
  }
  // The refused parameter record stops every call, not only the first, before any encode request
  // reaches the library.
  EXPECT_EQ(Calls().EncodeData, 0);
  // The buffer keeps its three bytes and the stream stays empty.
  EXPECT_EQ(buffer.GetSize(), 3);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_P(LibMediaIPPEncoderSteps, CodecFailuresGiveErrorAndKeepTheBuffer) {
  const TBitmap input = Halves(64, 48, true);
  for (const bool encodeFails : {true, false}) {
    SCOPED_TRACE(encodeFails);
    TFakeVideoEncoderScript script;
    // Either a failing encode call or a failing fetch of the encoded data gives erError.
    if (encodeFails)
      script.EncodeResult = 3;
    else
      script.EncodedResult = false;
    Script(script);
    const auto encoder = Make(Defaults());
    base::TBuffer buffer;
    buffer.AppendBuffer(TBytes{7, 7, 7});
    std::uint16_t frameType = 0;
    EXPECT_EQ(encoder->Encode(input, buffer, frameType), erError);
    // A failure leaves the buffer's earlier contents in place.
    EXPECT_EQ(buffer.GetBytes(), (TBytes{7, 7, 7}));
    TVideoFrame frame{input.Pixels(), 5, 1.0, 300};
    EXPECT_EQ(encoder->Encode(input, frame), erError);
    EXPECT_EQ(frame.Data, nullptr);
    EXPECT_EQ(frame.Timestamp, -1.0);
  }
}

TEST_P(LibMediaIPPEncoderSteps, TheHandleIsFreedWithTheEncoder) {
  auto encoder = Make(Defaults());
  // One library handle is created with the encoder and freed with it.
  EXPECT_EQ(Calls().Creates, 1);
  encoder.reset();
  EXPECT_EQ(Calls().Frees, 1);
}

// Without the start-up choice (as in the server), or with only the combined
// decoder library, the factory still makes the encoder and it answers that
// its library is not loaded.
TEST_P(LibMediaIPPEncoderSteps, NoLibrary) {
  const TCodec& codec = GetParam();
  const TBitmap input = Halves(64, 48, true);
  for (const bool decodersOnly : {false, true}) {
    SCOPED_TRACE(decodersOnly);
    // Each pass starts with no library picked.
    codec.Choice->Reset();
    if (decodersOnly) {
      // Second pass: only the combined decoders library is loaded, which makes a decoder available
      // but still no encoder.
      codec.Unload();
      ASSERT_TRUE(LoadDecodersLibrary());
      codec.Select();
      ASSERT_TRUE(codec.Choice->DecoderAvailable);
    }
    const auto encoder = Make(Defaults());
    ASSERT_NE(encoder, nullptr);
    base::TBuffer buffer;
    base::TMemoryStream stream;
    std::uint16_t frameType = 0;
    EXPECT_EQ(encoder->Encode(input, buffer, frameType), erLibraryNotLoaded);
    EXPECT_EQ(encoder->Encode(input, stream, frameType), erLibraryNotLoaded);
    TVideoFrame frame;
    EXPECT_EQ(encoder->Encode(input, frame), erLibraryNotLoaded);
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, LibMediaIPPEncoderSteps, ::testing::ValuesIn(kCodecs),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(LibMediaIPPEncoders, ClassTable) {
  EXPECT_EQ(GetVideoEncoderClass(veMPEG4IPP), TVideoEncoderMPEG4IPP::StaticClass());
  EXPECT_EQ(GetVideoEncoderClass(veH264IPP), TVideoEncoderH264IPP::StaticClass());
}

// Ten frames of a bottom-up 128x96 picture through our libraries at 64x48,
// each decoded back at once.
TEST(LibMediaIPPEncoders, TenFramesDecodeBackAtTheOutputSize) {
  base::testing::TTestRegistry registry;
  const TBitmap input = Halves(128, 96, false);
  for (const TCodec& codec : kCodecs) {
    SCOPED_TRACE(codec.Name);
    // This test has no fixture, so no fake is swapped in; Select picks the library the codec
    // normally uses.
    codec.Select();
    TVideoEncodingParameters parameters;
    parameters.SetDefaults();
    parameters.Width = 64;
    parameters.Height = 48;
    // With distance 5 the key frames fall at frames 0 and 5 of the ten, as the last check expects.
    parameters.IDistance = 5;
    const auto encoder = CreateVideoEncoderOfType(codec.Kind, parameters);
    const auto decoder = codec.MakeDecoder();
    ASSERT_NE(encoder, nullptr);
    ASSERT_NE(decoder, nullptr);
    std::vector<std::uint16_t> frameTypes;
    for (int i = 0; i < 10; ++i) {
      TVideoFrame frame;
      ASSERT_EQ(encoder->Encode(input, frame), erOK) << i;
      frameTypes.push_back(frame.FrameType);
      TBitmap output;
      ASSERT_EQ(decoder->DecodeVideoFrame(frame, &output), TDecodeResult::drOK) << i;
      ASSERT_EQ(output.Width(), 64);
      ASSERT_EQ(output.AbsHeight(), 48);
      // Column 32 is sampled on rows 0 and 12 of the red half and rows 35 and 47 of the blue half
      // (the halves split at row 24), allowing 24 levels of codec error.
      for (const int row : {0, 12, 35, 47}) {
        const std::uint8_t* pixel = output.ScanLine(row) + 3 * 32;
        const bool red = row < 24;
        EXPECT_NEAR(pixel[2], red ? 255 : 0, 24) << "frame " << i << " row " << row;
        EXPECT_NEAR(pixel[0], red ? 0 : 255, 24) << "frame " << i << " row " << row;
      }
    }
    // FrameTypes[0] is the key frame type and [1] the type of the others.
    const std::uint16_t key = codec.FrameTypes[0], other = codec.FrameTypes[1];
    EXPECT_EQ(frameTypes, (std::vector<std::uint16_t>{key, other, other, other, other, key, other, other, other, other}));
  }
}

}  // namespace
}  // namespace sentrova::media
