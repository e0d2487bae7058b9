#include "lib/media/codecs/UVideoDecoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::media;

namespace {

using enum TDecodeResult;
using enum TVideoPostProcessingFilter;

// Writes a picture three pixels wide whose memory rows hold the letters of
// Rows, and records what it was given.
class TTestDecoder : public TVideoDecoder {
 public:
  // DecodeVideoFrame reads this before decoding; when it is false the frame is refused with
  // drFailed and DecodeFrameData is not called.
  bool IsDecoderReady() const override { return Ready; }
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override {
    ++Calls;
    FrameType = frameType;
    // Keeps a copy of the bytes, so tests can see which part of the frame was left after any
    // metadata was stripped.
    Received.assign(data, data + len);
    Target = &target;
    // Three pixels wide, one row per letter, 8 bits per pixel: with the default Rows the picture
    // is 3 by 4.
    target.SetSize(3, static_cast<int>(Rows.size()), 8);
    for (std::size_t r = 0; r < Rows.size(); ++r)
      for (int x = 0; x < 3; ++x) target.Row(static_cast<int>(r))[x] = static_cast<std::uint8_t>(Rows[r]);
    // Returned whatever was painted; with drNotEnoughData the base leaves the painted rows
    // unfiltered, as the third test shows.
    return Result;
  }

  // The class table answers with these static functions; activation reads the stored switch for
  // the vdJPEGNative kind, which FactoryAndActivation turns off and on.
  static bool GetDecoderActivated() { return ReadVideoDecoderActivated(TVideoDecoderType::vdJPEGNative); }
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcJPEG; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftJPEG, vftJPEG10, vftJPEG11}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdJPEGNative; }

  bool Ready = true;
  TDecodeResult Result = drOK;
  // One letter per row, first memory row first; RowLetters reads the same letters back.
  std::string Rows = "ABCD";
  int Calls = 0;
  std::uint16_t FrameType = 0;
  TBytes Received;
  // Where the base asked for the picture: the output itself, or the base's intermediate bitmap
  // when a rotation needs a separate source.
  TBitmap* Target = nullptr;

  SENTROVA_CLASS_INFO(TTestDecoder, TVideoDecoder)
};

// Reads the first byte of each memory row, so any change in the output's row order shows directly
// in the string.
std::string RowLetters(const TBitmap& b) {
  std::string letters;
  for (int r = 0; r < b.AbsHeight(); ++r) letters += static_cast<char>(b.Row(r)[0]);
  return letters;
}

// The frame points into bytes and copies nothing, so bytes must outlive every use of the frame.
TVideoFrame Frame(const TBytes& bytes) {
  TVideoFrame frame;
  frame.Data = bytes.data();
  frame.Len = static_cast<std::int32_t>(bytes.size());
  frame.FrameType = vftJPEG;
  return frame;
}

const TBytes kPayload = {0xFF, 0xD8, 0x01, 0x02};
// A complete block holding one interlace item; BuildVideoFrameMetadataBlock produces these same
// bytes in the metadata tests.
const TBytes kInterlaceBlock = {0xD5, 0xFF, 0x5A, 0xDA, 0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00};

TBytes Concat(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(LibMediaVideoDecoding, RefusalsTouchNothing) {
  TTestDecoder decoder;
  const TBitmap untouched(2, 2, 24);
  TBitmap output = untouched;
  EXPECT_EQ(decoder.DecodeVideoFrame(Frame(kPayload), nullptr), drFailed);
  TVideoFrame empty = Frame(kPayload);
  empty.Len = 0;
  EXPECT_EQ(decoder.DecodeVideoFrame(empty, &output), drFailed);
  empty.Len = 4;
  empty.Data = nullptr;
  EXPECT_EQ(decoder.DecodeVideoFrame(empty, &output), drFailed);
  decoder.Ready = false;
  EXPECT_EQ(decoder.DecodeVideoFrame(Frame(kPayload), &output), drFailed);
  // No call was made and the 2 by 2 output kept its size, so a refusal writes nothing.
  EXPECT_EQ(decoder.Calls, 0);
  EXPECT_EQ(output.Width(), 2);
  EXPECT_EQ(output.Height(), 2);
}

TEST(LibMediaVideoDecoding, MetadataStrippedAndApplied) {
  TTestDecoder decoder;
  TBitmap output;
  // An interlace item: decoded straight into the output, then woven.
  const TBytes interlaced = Concat(kInterlaceBlock, kPayload);
  // Weaving puts the first half of the rows on the even lines and the second half on the odd ones:
  // A B C D becomes A C B D.
  EXPECT_EQ(decoder.DecodeVideoFrame(Frame(interlaced), &output), drOK);
  EXPECT_EQ(decoder.Received, kPayload);
  EXPECT_EQ(decoder.FrameType, vftJPEG);
  EXPECT_EQ(decoder.Target, &output);
  EXPECT_EQ(RowLetters(output), "ACBD");
  // The intermediate bitmap stays unallocated until a rotation needs it.
  EXPECT_EQ(decoder.IntermediateBitmap, nullptr);

  // A quarter turn: decoded into the intermediate bitmap, the output turned.
  TBytes work;
  const TVideoFrame turned = AddImageFiltersMetadataToFrame(
      Frame(kPayload), {TVideoFrameMetadataImageFilterRotationType::ifr90Clockwise}, work);
  EXPECT_EQ(decoder.DecodeVideoFrame(turned, &output), drOK);
  EXPECT_EQ(decoder.Received, kPayload);
  ASSERT_NE(decoder.IntermediateBitmap, nullptr);
  EXPECT_EQ(decoder.Target, decoder.IntermediateBitmap.get());
  EXPECT_EQ(output.Width(), 4);
  EXPECT_EQ(output.AbsHeight(), 3);

  // A block cut short is not a block: the decoder gets every byte.
  const TBytes truncated(kInterlaceBlock.begin(), kInterlaceBlock.begin() + 9);
  EXPECT_EQ(decoder.DecodeVideoFrame(Frame(truncated), &output), drOK);
  EXPECT_EQ(decoder.Received, truncated);
  // The list from the rotated frame is gone too, so metadata does not carry over from one frame to
  // the next.
  EXPECT_EQ(decoder.Metadata.Count(), 0);
}

TEST(LibMediaVideoDecoding, OwnerFiltersAndPartialResults) {
  TTestDecoder decoder;
  TBitmap output;
  // A filter set by the owner applies even when the frame carries no metadata.
  decoder.PostProcessingFilters.Include(pfFrameInterlace);
  EXPECT_EQ(decoder.DecodeVideoFrame(Frame(kPayload), &output), drOK);
  EXPECT_EQ(decoder.Received, kPayload);
  EXPECT_EQ(RowLetters(output), "ACBD");

  // Filters the metadata asks for are added, never taken away.
  decoder.PostProcessingFilters.Clear();
  decoder.PostProcessingFilters.Include(pfRotate180);
  const TBytes interlaced = Concat(kInterlaceBlock, kPayload);
  ASSERT_EQ(decoder.DecodeVideoFrame(Frame(interlaced), &output), drOK);
  // FrameFilters is the union of the owner's set and what the frame's metadata asked for.
  const TVideoPostProcessingFilters filters = decoder.FrameFilters();
  EXPECT_TRUE(filters.Contains(pfRotate180));
  EXPECT_TRUE(filters.Contains(pfFrameInterlace));

  // Not enough data: the output stays as the decoder left it, unwoven.
  decoder.PostProcessingFilters.Clear();
  // A partial result skips post-processing: the rows come out unwoven even though the frame asks
  // for interlace.
  decoder.Result = drNotEnoughData;
  EXPECT_EQ(decoder.DecodeVideoFrame(Frame(interlaced), &output), drNotEnoughData);
  EXPECT_EQ(RowLetters(output), "ABCD");
}

// Registers a class for the test's duration and puts the kind's entry back.
class TScopedDecoderClass {
 public:
  explicit TScopedDecoderClass(TVideoDecoderClass decoderClass)
      : type_(decoderClass->GetDecoderType()), previous_(RegisterVideoDecoderClass(decoderClass)) {}
  ~TScopedDecoderClass() { RestoreVideoDecoderClass(type_, previous_); }

 private:
  TVideoDecoderType type_;
  TVideoDecoderClass previous_;
};

void WriteActivation(bool value) {
  sentrova::base::TConfig config(sentrova::base::ctRegistry);
  // ASSERT_TRUE in a void helper ends only this helper on failure; the calling test carries on.
  ASSERT_TRUE(config.Open(sentrova::base::kGlobalCodecsKey, true));
  // Writing false under this name stops the factory making the vdJPEGNative decoder, as the test
  // shows.
  config.WriteBoolean("VideoDecoder_JPEG_Native_Activated", value);
}

TEST(LibMediaVideoDecoding, FactoryAndActivation) {
  sentrova::base::testing::TTestRegistry registry;
  EXPECT_EQ(CreateVideoDecoderOfType(TVideoDecoderType::vdNone), nullptr);
  // A type value with no entry gives null from both the factory and the class table.
  EXPECT_EQ(CreateVideoDecoderOfType(static_cast<TVideoDecoderType>(16)), nullptr);
  EXPECT_EQ(GetVideoDecoderClass(static_cast<TVideoDecoderType>(16)), nullptr);

  TScopedDecoderClass scoped(TTestDecoder::StaticClass());
  EXPECT_EQ(GetVideoDecoderClass(TVideoDecoderType::vdJPEGNative), TTestDecoder::StaticClass());
  // Missing value: activated.
  auto decoder = CreateVideoDecoderOfType(TVideoDecoderType::vdJPEGNative);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->ClassType(), TTestDecoder::StaticClass());
  WriteActivation(false);
  // With the switch off the factory declines, even though a class is registered.
  EXPECT_EQ(CreateVideoDecoderOfType(TVideoDecoderType::vdJPEGNative), nullptr);
  WriteActivation(true);
  EXPECT_NE(CreateVideoDecoderOfType(TVideoDecoderType::vdJPEGNative), nullptr);
}

TEST(LibMediaVideoDecoding, ClassFunctionsWithoutInstance) {
  const TVideoDecoderClass base = TVideoDecoder::StaticClass();
  // The base has no NewInstance, so the table cannot make one of it.
  EXPECT_EQ(base->NewInstance, nullptr);
  EXPECT_FALSE(base->GetDecoderActivated());
  EXPECT_EQ(base->GetBitmapOrientation(), TDecodedBitmapOrientation::dbBottomUp);
  EXPECT_EQ(base->GetDecoderType(), TVideoDecoderType::vdNone);
  EXPECT_TRUE(base->GetSupportedFrames().empty());
  EXPECT_TRUE(base->GetDecoderFiles().empty());

  const TVideoDecoderClass test = TTestDecoder::StaticClass();
  EXPECT_TRUE(test->InheritsFrom(base));
  EXPECT_EQ(test->Name, "TTestDecoder");
  EXPECT_EQ(test->GetCompressionType(), TVideoCompressionType::vcJPEG);
  EXPECT_EQ(test->GetSupportedFrames(), (TVideoFrameTypeSet{1, 10, 11}));
  // Not redeclared: the parent's answer.
  EXPECT_EQ(test->GetBitmapOrientation(), TDecodedBitmapOrientation::dbBottomUp);
  EXPECT_EQ(VideoDecoderActivationValueName(TVideoDecoderType::vdH264Cuda), "VideoDecoder_H264_CUDA_Activated");
  // A type the table does not know has no value name.
  EXPECT_EQ(VideoDecoderActivationValueName(static_cast<TVideoDecoderType>(16)), "");
}

TEST(LibMediaVideoDecoding, RecreationMark) {
  TTestDecoder decoder;
  EXPECT_FALSE(decoder.RecreationRequested);
  decoder.MarkForRecreation();
  EXPECT_TRUE(decoder.RecreationRequested);
}

}  // namespace
