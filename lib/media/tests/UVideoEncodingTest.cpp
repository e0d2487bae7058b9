// The encoder base and the two JPEG encoders: parameters, output size, scaling
// to it, the three Encode forms, the factory and the choice of JPEG encoder.
// JPEGs are read back with TurboJPEG.
#include "lib/media/codecs/UVideoEncoding.h"

#include <gtest/gtest.h>

#include "lib/media/tests/ImageTestSupport.h"

namespace sentrova::media {
namespace {

using namespace imagetest;
using enum TEncodeResult;
using enum TVideoEncoderType;

// A top-down (or bottom-up) 24-bit picture with a gradient.
TFastDIB Picture(int width, int height, bool topDown = true) {
  // A negative height makes the bitmap top-down; bytes 0 and 1 hold x and y cut to 8 bits, so
  // pictures wider or taller than 256 repeat the gradient.
  TFastDIB dib(width, topDown ? -height : height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = dib.ScanLine(y) + x * 3;
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 128;
    }
  return dib;
}

TVideoEncodingParameters Parameters(int width, int height, bool keepAspectRatio) {
  // Every field but the size and the aspect flag keeps its default-constructed value; SetDefaults
  // is not called.
  TVideoEncodingParameters p;
  p.Width = width;
  p.Height = height;
  p.KeepAspectRatio = keepAspectRatio;
  return p;
}

TEST(LibMediaVideoEncoding, DefaultsAndJpegEncoderChoice) {
  TVideoEncodingParameters p;
  p.Width = 1;
  p.RateControl = TVideoEncoderRateControl::rcBitrate;
  // SetDefaults overwrites fields already set: Width 1 and bitrate control both come back as
  // defaults.
  p.SetDefaults();
  EXPECT_EQ(p.Width, 320);
  EXPECT_EQ(p.Height, 240);
  EXPECT_FALSE(p.KeepAspectRatio);
  EXPECT_EQ(p.Quality, 70);
  EXPECT_EQ(p.FrameRate, 20);
  EXPECT_EQ(p.RateControl, TVideoEncoderRateControl::rcQuality);
  EXPECT_EQ(p.Bitrate, 1048576);
  EXPECT_EQ(p.IDistance, 20);

  // A side of 15 sends the picture to the built-in encoder whatever the other side is; 16 by 16
  // goes to the library one.
  EXPECT_EQ(SelectJPEGEncoderType(15, 100), veJPEGNative);
  EXPECT_EQ(SelectJPEGEncoderType(100, 15), veJPEGNative);
  EXPECT_EQ(SelectJPEGEncoderType(16, 16), veJPEGIPP);

  EXPECT_EQ(GetVideoEncoderClass(veJPEGIPP), TVideoEncoderJPEGIPP::StaticClass());
  EXPECT_EQ(GetVideoEncoderClass(veJPEGNative), TVideoEncoderJPEGNative::StaticClass());
  EXPECT_EQ(GetVideoEncoderClass(veNone), nullptr);
  EXPECT_EQ(GetVideoEncoderClass(static_cast<TVideoEncoderType>(99)), nullptr);
  // veNone has no class, so the factory makes nothing.
  EXPECT_EQ(CreateVideoEncoderOfType(veNone, p), nullptr);
  const auto native = CreateVideoEncoderOfType(veJPEGNative, p);
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->ClassType(), TVideoEncoderJPEGNative::StaticClass());
  EXPECT_EQ(native->GetCompressionType(), TVideoCompressionType::vcJPEG);
}

// Each case: parameters, then inputs in turn with the JPEG size each must give.
struct TOutputSizeCase {
  const char* Name;
  TVideoEncodingParameters Params;
  std::vector<std::pair<TJpegSize, TJpegSize>> Frames;  // input size, JPEG size
};

// The first frame fixes the output size and later frames are scaled to it. Without kept aspect
// each side is the smaller of box and input: 200 by 100 stays 200 by 100 in a 320 by 240 box, and
// 100 by 100 in a 320 by 50 box gives 100 by 50. A 0 by 0 box takes the first input's size.
TEST(LibMediaVideoEncoding, OutputSizeIsFixedOnTheFirstFrameByBothJpegEncoders) {
  // The library encoder cases need the JPEG library loaded.
  ASSERT_TRUE(CodecJPEGLibraryLoaded());
  const std::vector<TOutputSizeCase> cases = {
      {"box larger than input", Parameters(320, 240, false), {{{200, 100}, {200, 100}}, {{640, 480}, {200, 100}}}},
      {"aspect kept", Parameters(320, 240, true), {{{1920, 1080}, {320, 180}}, {{100, 100}, {320, 180}}}},
      {"no box", Parameters(0, 0, false), {{{64, 48}, {64, 48}}, {{32, 32}, {64, 48}}}},
      {"box smaller on one side", Parameters(320, 50, false), {{{100, 100}, {100, 50}}}},
  };
  for (const TVideoEncoderType kind : {veJPEGIPP, veJPEGNative}) {
    for (const TOutputSizeCase& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (kind == veJPEGIPP ? " library" : " built-in"));
      const auto encoder = CreateVideoEncoderOfType(kind, c.Params);
      ASSERT_NE(encoder, nullptr);
      bool topDown = true;
      for (const auto& [input, expected] : c.Frames) {
        TBuffer buffer;
        std::uint16_t frameType = 0;
        ASSERT_EQ(encoder->Encode(Picture(input.Width, input.Height, topDown), buffer, frameType), erOK);
        EXPECT_EQ(frameType, vftJPEG);
        EXPECT_EQ(JpegSize(buffer.Memory(), static_cast<std::size_t>(buffer.GetSize())), expected);
        // EncodingParameters reports the size fixed on the first frame.
        EXPECT_EQ(encoder->EncodingParameters().Width, expected.Width);
        EXPECT_EQ(encoder->EncodingParameters().Height, expected.Height);
        topDown = !topDown;  // both row orders
      }
    }
  }
}

TEST(LibMediaVideoEncoding, StreamAndVideoFrameForms) {
  for (const TVideoEncoderType kind : {veJPEGIPP, veJPEGNative}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // With no box, the output is the first picture's 48 by 32.
    const auto encoder = CreateVideoEncoderOfType(kind, Parameters(0, 0, false));
    TMemoryStream stream;
    std::uint16_t frameType = 0;
    ASSERT_EQ(encoder->Encode(Picture(48, 32, false), stream, frameType), erOK);
    EXPECT_EQ(JpegSize(stream.Memory(), static_cast<std::size_t>(stream.Size())), (TJpegSize{48, 32}));

    TVideoFrame frame;
    ASSERT_EQ(encoder->Encode(Picture(48, 32), frame), erOK);
    EXPECT_EQ(frame.FrameType, vftJPEG);
    // Encode fills in a timestamp; only a lower bound is checked here.
    EXPECT_GT(frame.Timestamp, 40000.0);
    EXPECT_EQ(JpegSize(frame.Data, static_cast<std::size_t>(frame.Len)), (TJpegSize{48, 32}));

    // A picture the encoder cannot take (not 24-bit) fails and clears the frame.
    const TFastDIB grey(48, 32, 8);
    EXPECT_EQ(encoder->Encode(grey, frame), erError);
    EXPECT_EQ(frame.Data, nullptr);
    EXPECT_EQ(frame.Len, 0);
    EXPECT_EQ(frame.Timestamp, -1.0);
    EXPECT_EQ(frame.FrameType, 0);
    const std::int64_t before = stream.Size();
    EXPECT_EQ(encoder->Encode(grey, stream, frameType), erError);
    // On failure nothing is written to the stream.
    EXPECT_EQ(stream.Size(), before) << "the stream keeps its size";
  }
}

TEST(LibMediaVideoEncoding, WithoutTheJpegLibraryTheFactoryStillMakesTheLibraryEncoder) {
  // The JPEG library stays unbound for this object's lifetime.
  const TJPEGLibraryUnbound unbound;
  const auto encoder = CreateVideoEncoderOfType(veJPEGIPP, TVideoEncodingParameters{});
  ASSERT_NE(encoder, nullptr);
  TBuffer buffer;
  buffer.AppendBuffer("kept", 4);
  std::uint16_t frameType = 7;
  EXPECT_EQ(encoder->Encode(Picture(64, 48), buffer, frameType), erLibraryNotLoaded);
  // With the library missing, the buffer keeps its four bytes and frameType keeps 7; the frame
  // form, by contrast, resets its timestamp and data.
  EXPECT_EQ(buffer.GetSize(), 4);
  EXPECT_EQ(frameType, 7);
  TVideoFrame frame;
  frame.Timestamp = 5;
  EXPECT_EQ(encoder->Encode(Picture(64, 48), frame), erLibraryNotLoaded);
  EXPECT_EQ(frame.Timestamp, -1.0);
  EXPECT_EQ(frame.Data, nullptr);
}

}  // namespace
}  // namespace sentrova::media
