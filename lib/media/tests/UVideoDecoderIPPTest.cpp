// The codec-library decoders and the built-in JPEG decoder: our libraries'
// fixtures through the factory by kind, and the decoding steps against a fake
// H.264 library that answers as scripted and counts its calls.
#include "lib/media/codecs/UVideoDecoderIPP.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "lib/base/tests/TestFolders.h"
#include "lib/media/codecs/UIPPCodecLibrariesH263.h"
#include "lib/media/codecs/UIPPCodecLibrariesH264.h"
#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"
#include "lib/media/codecs/USNVCodecH264.h"
#include "lib/media/tests/CodecLibraryTestSupport.h"
#include "lib/media/tests/codec_variants/FakeVideoCodecScript.h"

namespace sentrova::media {
namespace {

using namespace codectest;
using enum TDecodeResult;
using enum TVideoDecoderType;

// Tests the codec-library video decoders and the native JPEG decoder. The first fixture selects
// the H.263, H.264 and MPEG-4 libraries before each test. Its tests run every decoder kind made by
// CreateVideoDecoderOfType over fixture files, checking size, orientation, pixels and class data.
// The second fixture swaps the H.264 library for a fake variant and reaches the fake's script and
// call-count entry points through dlsym. Each of its tests must call Use before making a decoder,
// and TearDown reloads the default library. Frame stores a pointer to the buffer without copying
// it, so the bytes must outlive the frame.
TVideoFrame Frame(const TBytes& bytes) {
  TVideoFrame frame;
  frame.Data = bytes.data();
  frame.Len = static_cast<std::int32_t>(bytes.size());
  return frame;
}

// The JPEG fixture with its SOF0 size fields set to 65535x65535.
TBytes OversizedJpeg() {
  // The loop stops 8 bytes short of the end so that i+5..i+8 stay in range. After the SOF0 marker
  // come the length (2 bytes), the precision (1) and then the height and width (2 each). Filling
  // those four bytes with 0xFF therefore gives 65535x65535.
  TBytes jpeg = ReadFixture("halves420.jpg");
  for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      std::memset(&jpeg[i + 5], 0xFF, 4);
      break;
    }
  return jpeg;
}

class LibMediaIPPDecoders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Selecting here, before every test, is what lets the factory-made decoders below find a
    // loaded library.
    SelectH263DecoderLibrary();
    SelectH264Libraries();
    SelectMPEG4Libraries();
  }
  base::testing::TTestRegistry registry_;
};

TEST_F(LibMediaIPPDecoders, JpegFixturesThroughBothJpegKinds) {
  // The data starts with the SOI and APP0 markers but holds nothing decodable after them.
  const TBytes garbage = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7, 8};
  for (const TVideoDecoderType kind : {vdJPEGIPP, vdJPEGNative}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const auto decoder = CreateVideoDecoderOfType(kind);
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(decoder->IsDecoderReady());
    // The native kind writes a bottom-up bitmap, reported as a positive height (96). The library
    // kind writes top-down, reported as -96.
    const bool bottomUp = kind == vdJPEGNative;
    for (const char* name : {"halves420.jpg", "halves444.jpg"}) {
      const TBytes jpeg = ReadFixture(name);
      TBitmap output;
      ASSERT_EQ(decoder->DecodeVideoFrame(Frame(jpeg), &output), drOK) << name;
      EXPECT_EQ(output.Width(), 128);
      EXPECT_EQ(output.Height(), bottomUp ? 96 : -96);
      EXPECT_EQ(output.BitsPerPixel(), 24);
      ExpectHalves(output.Pixels(), output.Stride(), bottomUp);
    }
    // Both the truncated data and the 65535x65535 header must fail and leave the output bitmap
    // empty.
    for (const TBytes& bad : {garbage, OversizedJpeg()}) {
      TBitmap output;
      EXPECT_EQ(decoder->DecodeVideoFrame(Frame(bad), &output), drFailed);
      EXPECT_TRUE(output.IsEmpty());
    }
  }
}

TEST_F(LibMediaIPPDecoders, VideoFixturesThroughTheirKinds) {
  struct TCase {
    TVideoDecoderType Kind;
    const char* Fixture;
    AVCodecID Codec;
  };
  for (const TCase& c : {TCase{vdH263IPP, "halves.h263", AV_CODEC_ID_H263},
                         TCase{vdMPEG4IPP, "halves.m4v", AV_CODEC_ID_MPEG4},
                         TCase{vdH264IPP, "halves.h264", AV_CODEC_ID_H264}}) {
    SCOPED_TRACE(c.Fixture);
    const auto decoder = CreateVideoDecoderOfType(c.Kind);
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(decoder->IsDecoderReady());
    TBitmap output;
    int pictures = 0;
    // SplitStream cuts the fixture into units for the given codec. Any result other than drOK or
    // drFailed, such as a request for more data, is skipped and not counted as a picture.
    for (const TBytes& unit : SplitStream(ReadFixture(c.Fixture), c.Codec)) {
      const TDecodeResult result = decoder->DecodeVideoFrame(Frame(unit), &output);
      ASSERT_NE(result, drFailed);
      if (result != drOK) continue;
      ++pictures;
      ASSERT_EQ(output.Width(), 128);
      ASSERT_EQ(output.Height(), -96);
      ExpectHalves(output.Pixels(), output.Stride());
    }
    EXPECT_GE(pictures, 9);
    // 64 bytes of 0x5A hold no start code, so the decoder must refuse them.
    const TBytes garbage(64, 0x5A);
    EXPECT_EQ(decoder->DecodeVideoFrame(Frame(garbage), &output), drFailed);
  }
}

TEST_F(LibMediaIPPDecoders, WithoutTheStartUpChoiceOrWithTheOldLibraryNothingIsReady) {
  // Clearing the selection made in SetUp leaves the factory still returning an object. That object
  // is not ready, lists one empty file name, and fails to decode.
  IPPH264Libraries.Reset();
  const auto h264 = CreateVideoDecoderOfType(vdH264IPP);
  ASSERT_NE(h264, nullptr);
  EXPECT_FALSE(h264->IsDecoderReady());
  EXPECT_EQ(TVideoDecoderH264IPP::GetDecoderFiles(), TStringArray{""});
  const TBytes jpeg = ReadFixture("halves420.jpg");
  TBitmap output;
  EXPECT_EQ(h264->DecodeVideoFrame(Frame(jpeg), &output), drFailed);

  // The IJL15 kind is never selected by SetUp, so it stays unready here too.
  const auto ijl = CreateVideoDecoderOfType(vdJPEGIJL15);
  ASSERT_NE(ijl, nullptr);
  EXPECT_FALSE(ijl->IsDecoderReady());
  EXPECT_EQ(ijl->DecodeVideoFrame(Frame(jpeg), &output), drFailed);
  EXPECT_TRUE(output.IsEmpty());
}

TEST_F(LibMediaIPPDecoders, ClassTable) {
  struct TRow {
    TVideoDecoderClass Class;
    TVideoDecoderType Kind;
    TVideoCompressionType Compression;
    TVideoFrameTypeSet Frames;
    TDecodedBitmapOrientation Orientation;
  };
  using enum TVideoCompressionType;
  using enum TDecodedBitmapOrientation;
  // Frame sets are the frame-type numbers each class accepts. H.264's {300, 301, 302} includes the
  // 300 that Decode passes below.
  const TRow rows[] = {
      {TVideoDecoderJPEGIJL15::StaticClass(), vdJPEGIJL15, vcJPEG, {1, 10}, dbBottomUp},
      {TVideoDecoderJPEGIPP::StaticClass(), vdJPEGIPP, vcJPEG, {1, 10, 11}, dbTopDown},
      {TVideoDecoderJPEGNative::StaticClass(), vdJPEGNative, vcJPEG, {1, 10, 11}, dbBottomUp},
      {TVideoDecoderH263IPP::StaticClass(), vdH263IPP, vcH263, {200, 201, 202, 203, 204, 205}, dbTopDown},
      {TVideoDecoderH264IPP::StaticClass(), vdH264IPP, vcH264, {300, 301, 302}, dbTopDown},
      {TVideoDecoderMPEG4IPP::StaticClass(), vdMPEG4IPP, vcMPEG4, {100, 101, 102, 103}, dbTopDown},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Class->Name);
    EXPECT_EQ(GetVideoDecoderClass(row.Kind), row.Class);
    EXPECT_EQ(row.Class->GetDecoderType(), row.Kind);
    EXPECT_EQ(row.Class->GetCompressionType(), row.Compression);
    EXPECT_EQ(row.Class->GetSupportedFrames(), row.Frames);
    EXPECT_EQ(row.Class->GetBitmapOrientation(), row.Orientation);
    EXPECT_TRUE(row.Class->InheritsFrom(TVideoDecoder::StaticClass()));
  }
  EXPECT_EQ(TVideoDecoderJPEGIPP::GetDecoderFiles(), TStringArray{"SNV64CodecJPEG.dll"});
  EXPECT_EQ(TVideoDecoderJPEGIJL15::GetDecoderFiles(), TStringArray{"IJL15fix.dll"});
  // The native JPEG decoder needs no library file, so its list is empty.
  EXPECT_TRUE(TVideoDecoderJPEGNative::GetDecoderFiles().empty());
  EXPECT_EQ(TVideoDecoderH263IPP::GetDecoderFiles(), TStringArray{"SNV64CodecH263.dll"});
  EXPECT_EQ(TVideoDecoderMPEG4IPP::GetDecoderFiles(), TStringArray{"SNV64CodecMPEG4.dll"});
}

// The H.264 library swapped for the fake for a test's duration (the real one
// comes back afterwards).
class LibMediaIPPDecoderSteps : public ::testing::Test {
 protected:
  // Order matters: unload before renaming, then load and select so that new decoders use the fake.
  // dlopen with RTLD_NOLOAD succeeds only if that file is already loaded, which confirms the fake
  // is in use. It also adds a reference, which TearDown releases with dlclose.
  void Use(const char* variant) {
    UnloadH264Library();
    SetH264LibraryFileName(std::string(CODEC_VARIANTS_DIR) + "/" + variant);
    ASSERT_TRUE(LoadH264Library());
    SelectH264Libraries();
    const std::string path = std::string(CODEC_VARIANTS_DIR) + "/" + variant;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle_, nullptr);
    setScript_ = reinterpret_cast<TFakeVideoCodecSetScript>(dlsym(handle_, "FakeVideoCodecSetScript"));
    getCalls_ = reinterpret_cast<TFakeVideoCodecGetCalls>(dlsym(handle_, "FakeVideoCodecCalls"));
    ASSERT_NE(setScript_, nullptr);
    ASSERT_NE(getCalls_, nullptr);
  }
  void TearDown() override {
    // The decoder is destroyed first so that it frees its library decoder through the fake while
    // the fake is still loaded. Only then is the handle closed, and the empty file name brings
    // back the default library.
    decoder_.reset();
    if (handle_ != nullptr) dlclose(handle_);
    UnloadH264Library();
    SetH264LibraryFileName("");
    LoadH264Library();
    SelectH264Libraries();
  }
  // Each value in results is the answer to one successive decode call. Width and height are the
  // picture size the fake reports, and fourth is passed through to the decoder. SpeedResult is
  // copied from speedResult_, so that flag must be set before Script is called.
  void Script(std::initializer_list<std::int32_t> results, std::int32_t width = 640, std::int32_t height = 480,
              std::int32_t fourth = 1) {
    TFakeVideoCodecScript script;
    script.ResultCount = 0;
    for (std::int32_t r : results) script.Results[script.ResultCount++] = r;
    script.Width = width;
    script.Height = height;
    script.Fourth = fourth;
    script.SpeedResult = speedResult_;
    setScript_(&script);
  }
  // The tests expect the counts to restart with each Script. For example, DecodeData reads 2 after
  // Script({2, 0}) and then 1 after Script({0}).
  TFakeVideoCodecCalls Calls() const {
    TFakeVideoCodecCalls calls;
    getCalls_(&calls);
    return calls;
  }
  TDecodeResult Decode(const TBytes& data) { return decoder_->DecodeFrameData(300, data.data(), Len(data), target_); }
  static std::int32_t Len(const TBytes& data) { return static_cast<std::int32_t>(data.size()); }

  base::testing::TTestRegistry registry_;
  void* handle_ = nullptr;
  TFakeVideoCodecSetScript setScript_ = nullptr;
  TFakeVideoCodecGetCalls getCalls_ = nullptr;
  std::unique_ptr<TVideoDecoderH264IPP> decoder_;
  TBitmap target_;
  bool speedResult_ = true;
  // A three-byte start code followed by 0x65 and two payload bytes. That is six bytes, just past
  // the five-byte minimum tested in StartCodeTrim.
  const TBytes frame_ = {0x00, 0x00, 0x01, 0x65, 0x88, 0x84};
};

TEST_F(LibMediaIPPDecoderSteps, FirstFrameTwiceThenOnceAndTheLibraryAnswers) {
  Use("fakeh264.so");
  decoder_ = std::make_unique<TVideoDecoderH264IPP>();
  ASSERT_TRUE(decoder_->IsDecoderReady());
  EXPECT_EQ(Calls().Creates, 1);

  // On the first frame the library is called twice. Answer 2 comes before the target is sized to
  // 640x480, and answer 0 comes from decoding into its pixels, so the result is drOK.
  Script({2, 0});
  ASSERT_EQ(Decode(frame_), drOK);
  EXPECT_EQ(Calls().DecodeData, 2);
  EXPECT_EQ(target_.Width(), 640);
  EXPECT_EQ(target_.Height(), -480);
  EXPECT_EQ(Calls().LastPixels, target_.Pixels());
  EXPECT_EQ(Calls().LastFourth, 1);

  // Once the size is known, a frame costs a single call.
  Script({0});
  EXPECT_EQ(Decode(frame_), drOK);
  EXPECT_EQ(Calls().DecodeData, 1);

  // 1: more data at once, the target keeps its size.
  Script({1});
  // Answer 1 returns drNotEnoughData without asking for video parameters, so the target keeps its
  // -480 height.
  EXPECT_EQ(Decode(frame_), drNotEnoughData);
  EXPECT_EQ(Calls().GetVideoParameters, 0);
  EXPECT_EQ(target_.Height(), -480);

  // 2 and 3 go on; 4, and a fourth value of 0, fail.
  struct TCase {
    std::int32_t Result;
    std::int32_t Fourth;
    TDecodeResult Expected;
  };
  for (const TCase& c : {TCase{2, 1, drOK}, TCase{3, 1, drOK}, TCase{4, 1, drFailed}, TCase{0, 0, drFailed}}) {
    Script({c.Result}, 640, 480, c.Fourth);
    EXPECT_EQ(Decode(frame_), c.Expected) << c.Result << " " << c.Fourth;
    EXPECT_EQ(Calls().DecodeData, 1);
  }

  // A size change: decoded again into the new size; the second answer decides.
  Script({2, 1}, 320, 240);
  EXPECT_EQ(Decode(frame_), drNotEnoughData);
  EXPECT_EQ(Calls().DecodeData, 2);
  EXPECT_EQ(target_.Width(), 320);

  decoder_.reset();
  EXPECT_EQ(Calls().Frees, 1);
}

TEST_F(LibMediaIPPDecoderSteps, StartCodeTrim) {
  Use("fakeh264.so");
  decoder_ = std::make_unique<TVideoDecoderH264IPP>();
  Script({0});
  // Under 5 bytes, no start code, or one only in the last four bytes: no call.
  for (const TBytes& bad : {TBytes{0, 0, 1, 0x65}, TBytes{0, 0, 2, 0x65, 0x88, 0x84, 0, 0},
                            TBytes{0xAA, 0xBB, 0xCC, 0, 0, 1, 0x65}}) {
    EXPECT_EQ(Decode(bad), drFailed);
    EXPECT_EQ(Calls().DecodeData, 0);
  }
  const TBytes leading = {0xAA, 0xBB, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84};
  Script({0});
  EXPECT_EQ(Decode(leading), drOK);
  // The two leading bytes are skipped, so the library gets the data from the start code on: 8 - 2
  // = 6 bytes.
  EXPECT_EQ(Calls().LastData, leading.data() + 2);
  EXPECT_EQ(Calls().LastLen, Len(leading) - 2);
}

TEST_F(LibMediaIPPDecoderSteps, DecodingSpeed) {
  Use("fakeh264.so");
  decoder_ = std::make_unique<TVideoDecoderH264IPP>();
  Script({0});
  // The speed set on the decoder is passed to the library on the next decode and then recorded as
  // applied.
  decoder_->DecodingSpeed = 3;
  EXPECT_EQ(Decode(frame_), drOK);
  EXPECT_EQ(Calls().LastSpeed, 3);
  EXPECT_EQ(decoder_->AppliedDecodingSpeed(), 3);
  // Already applied: not asked again.
  Script({0});
  EXPECT_EQ(Decode(frame_), drOK);
  EXPECT_EQ(Calls().ChangeSpeed, 0);
  // Refused: the applied speed stays.
  speedResult_ = false;
  Script({0});
  decoder_->DecodingSpeed = 5;
  EXPECT_EQ(Decode(frame_), drOK);
  // The library is asked once and refuses, so the applied speed stays at the earlier 3.
  EXPECT_EQ(Calls().ChangeSpeed, 1);
  EXPECT_EQ(decoder_->AppliedDecodingSpeed(), 3);
}

TEST_F(LibMediaIPPDecoderSteps, DecodingSpeedWithoutTheEntry) {
  Use("fakeh264nospeed.so");
  decoder_ = std::make_unique<TVideoDecoderH264IPP>();
  Script({0});
  decoder_->DecodingSpeed = 3;
  EXPECT_EQ(Decode(frame_), drOK);
  // With no speed entry in the library, decoding still succeeds but no speed is recorded as
  // applied.
  EXPECT_EQ(decoder_->AppliedDecodingSpeed(), 0);
}

}  // namespace
}  // namespace sentrova::media
