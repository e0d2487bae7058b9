// Our JPEG and MxPEG libraries through their exported routines.
#include <algorithm>

#include "lib/media/tests/CodecLibraryTestSupport.h"

namespace sentrova::media {
namespace {

using namespace codeclib;
using namespace codectest;

// The JPEG library.

struct TJpeg {
  // Lib is declared before the procedure members, so it is loaded before their initialisers call
  // Proc on it.
  TLibrary Lib{"SNV64CodecJPEG.dll"};
  THandle (*CreateDecoder)() = Lib.Proc<THandle (*)()>("JPEGCreateDecoder");
  void (*FreeDecoder)(THandle) = Lib.Proc<void (*)(THandle)>("JPEGFreeDecoder");
  // Read takes the data and its length and reports the picture's width and height through the two
  // pointers.
  bool (*Read)(THandle, const std::uint8_t*, std::int32_t, std::int32_t*, std::int32_t*) =
      Lib.Proc<bool (*)(THandle, const std::uint8_t*, std::int32_t, std::int32_t*, std::int32_t*)>("JPEGRead");
  bool (*Decode)(THandle, const std::uint8_t*, std::int32_t, std::uint8_t*) =
      Lib.Proc<bool (*)(THandle, const std::uint8_t*, std::int32_t, std::uint8_t*)>("JPEGDecode");
  THandle (*CreateEncoder)() = Lib.Proc<THandle (*)()>("JPEGCreateEncoder");
  void (*FreeEncoder)(THandle) = Lib.Proc<void (*)(THandle)>("JPEGFreeEncoder");
  // Encode takes a four-value parameter array and an in/out size that carries the output capacity
  // in and the encoded length out.
  bool (*Encode)(THandle, const std::uint8_t*, const std::int32_t*, std::uint8_t*, std::int32_t*) =
      Lib.Proc<bool (*)(THandle, const std::uint8_t*, const std::int32_t*, std::uint8_t*, std::int32_t*)>(
          "JPEGEncode");
};

TEST(LibMediaCodecJPEG, DecodesBothSubsamplingsTopDownIntoPaddedRows) {
  TJpeg jpeg;
  ASSERT_TRUE(jpeg.Lib.Loaded());
  THandle dec = jpeg.CreateDecoder();
  ASSERT_NE(dec, nullptr);
  for (const char* name : {"halves420.jpg", "halves444.jpg"}) {
    SCOPED_TRACE(name);
    const TBytes data = ReadFixture(name);
    std::int32_t w = 0, h = 0;
    ASSERT_TRUE(jpeg.Read(dec, data.data(), static_cast<std::int32_t>(data.size()), &w, &h));
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 96);
    // Decode writes 3-byte pixels into rows padded to RowBytes(w). For 128 pixels that is 384
    // bytes, so the buffer holds 384 times 96 bytes.
    TBytes pixels(static_cast<std::size_t>(RowBytes(w)) * h);
    ASSERT_TRUE(jpeg.Decode(dec, data.data(), static_cast<std::int32_t>(data.size()), pixels.data()));
    ExpectHalves(pixels.data(), RowBytes(w));
  }
  jpeg.FreeDecoder(dec);
}

TEST(LibMediaCodecJPEG, OddWidthLeavesRowPaddingUntouched) {
  TJpeg jpeg;
  THandle dec = jpeg.CreateDecoder();
  const TBytes data = ReadFixture("halves33x17.jpg");
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(jpeg.Read(dec, data.data(), static_cast<std::int32_t>(data.size()), &w, &h));
  ASSERT_EQ(w, 33);
  ASSERT_EQ(h, 17);
  const std::int32_t stride = RowBytes(w);
  // 33 pixels of 3 bytes give 99 bytes, rounded up to a multiple of 4, which is 100.
  EXPECT_EQ(stride, 100);
  TBytes pixels(static_cast<std::size_t>(stride) * h, 0xAB);
  ASSERT_TRUE(jpeg.Decode(dec, data.data(), static_cast<std::int32_t>(data.size()), pixels.data()));
  // The fill value 0xAB must survive in the pad byte at offset 99 of every row.
  for (int y = 0; y < h; ++y) EXPECT_EQ(pixels[std::size_t(y) * stride + 99], 0xAB) << "row " << y;
  // The first row in memory is the top of the picture and must be red across its whole width.
  for (int x = 0; x < 33; ++x)
    EXPECT_TRUE(Near(&pixels[3 * x], TColour::Red)) << "column " << x << ": " << int(pixels[3 * x]) << "," << int(pixels[3 * x + 1]) << "," << int(pixels[3 * x + 2]);
  jpeg.FreeDecoder(dec);
}

TEST(LibMediaCodecJPEG, DecodesOnlyAfterAMatchingReadAndRefusesHugeHeaders) {
  TJpeg jpeg;
  THandle dec = jpeg.CreateDecoder();
  const TBytes small = ReadFixture("halves33x17.jpg");
  const TBytes large = ReadFixture("halves420.jpg");
  TBytes pixels(static_cast<std::size_t>(RowBytes(128)) * 96, 0xAB);
  const TBytes before = pixels;
  // No header read yet.
  EXPECT_FALSE(jpeg.Decode(dec, large.data(), static_cast<std::int32_t>(large.size()), pixels.data()));
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(jpeg.Read(dec, small.data(), static_cast<std::int32_t>(small.size()), &w, &h));
  // The memory was sized for 33x17: a 128x96 picture must not be written into it.
  EXPECT_FALSE(jpeg.Decode(dec, large.data(), static_cast<std::int32_t>(large.size()), pixels.data()));
  EXPECT_EQ(pixels, before);

  // The same picture claiming 65535x65535 in its frame header.
  TBytes huge = large;
  const std::uint8_t sofMarker[] = {0xFF, 0xC0};
  const auto sof = std::search(huge.begin(), huge.end(), std::begin(sofMarker), std::end(sofMarker));
  ASSERT_NE(sof, huge.end());
  // In a baseline frame header, the bytes after the marker are the length (2), precision (1),
  // height (2) and width (2), so offsets 5 to 8 set both dimensions to 65535.
  std::fill(sof + 5, sof + 9, 0xFF);
  EXPECT_FALSE(jpeg.Read(dec, huge.data(), static_cast<std::int32_t>(huge.size()), &w, &h));
  // A zero length is refused as well.
  EXPECT_FALSE(jpeg.Read(dec, huge.data(), 0, &w, &h));
  jpeg.FreeDecoder(dec);
}

TEST(LibMediaCodecJPEG, EncodesWhatItDecodesAndRespectsTheCapacity) {
  TJpeg jpeg;
  THandle dec = jpeg.CreateDecoder();
  THandle enc = jpeg.CreateEncoder();
  ASSERT_NE(enc, nullptr);
  const TBytes data = ReadFixture("halves420.jpg");
  std::int32_t w = 0, h = 0;
  ASSERT_TRUE(jpeg.Read(dec, data.data(), static_cast<std::int32_t>(data.size()), &w, &h));
  TBytes pixels(static_cast<std::size_t>(RowBytes(w)) * h);
  ASSERT_TRUE(jpeg.Decode(dec, data.data(), static_cast<std::int32_t>(data.size()), pixels.data()));

  TBytes out(100000);
  std::int32_t size = 10;
  const std::int32_t params[4] = {w, h, 1, 90};
  // An output capacity of 10 bytes is too small, so Encode refuses.
  EXPECT_FALSE(jpeg.Encode(enc, pixels.data(), params, out.data(), &size));
  const std::int32_t badLayout[4] = {w, h, 2, 90};
  // The size is reset before each attempt because Encode uses it both as the capacity going in and
  // the encoded length coming out.
  size = static_cast<std::int32_t>(out.size());
  // The third parameter value 2 is refused as a layout, even with enough capacity.
  EXPECT_FALSE(jpeg.Encode(enc, pixels.data(), badLayout, out.data(), &size));
  size = static_cast<std::int32_t>(out.size());
  ASSERT_TRUE(jpeg.Encode(enc, pixels.data(), params, out.data(), &size));
  ASSERT_GT(size, 0);

  TBytes again(pixels.size());
  ASSERT_TRUE(jpeg.Read(dec, out.data(), size, &w, &h));
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 96);
  // The encoded bytes decode back to the same two-colour halves pattern at the original size.
  ASSERT_TRUE(jpeg.Decode(dec, out.data(), size, again.data()));
  ExpectHalves(again.data(), RowBytes(w));
  jpeg.FreeEncoder(enc);
  jpeg.FreeDecoder(dec);
}

// The MxPEG library: a JPEG with the frame marker comment decodes bottom-up.
TEST(LibMediaCodecMxPEG, DecodesAMarkedJPEGFrameBottomUp) {
  TLibrary lib("SNV64CodecMxPEG.dll");
  ASSERT_TRUE(lib.Loaded());
  auto create = lib.Proc<THandle (*)()>("MxPEGCreateDecoder");
  auto free = lib.Proc<void (*)(THandle)>("MxPEGFreeDecoder");
  auto decode = lib.Proc<std::int32_t (*)(THandle, const std::uint8_t*, std::int32_t, std::uint8_t**, std::int32_t*)>(
      "MxPEGDecodeData");
  auto params = lib.Proc<bool (*)(THandle, TVideoDecoderParameters*)>("MxPEGGetVideoParameters");
  TBytes frame = ReadFixture("halves420.jpg");
  const std::uint8_t comment[] = {0xFF, 0xFE, 0x00, 0x09, '#', ':', 'M', '1', 'I', 'M', 'G'};
  // The comment segment goes right after the two-byte start marker. Its length of 9 counts the two
  // length bytes plus the seven text bytes.
  frame.insert(frame.begin() + 2, std::begin(comment), std::end(comment));

  THandle dec = create();
  ASSERT_NE(dec, nullptr);
  std::uint8_t* pixels = nullptr;
  std::int32_t bytes = 0;
  // A return of 0 means success. The decoder hands back its own pixel buffer and the byte count.
  ASSERT_EQ(decode(dec, frame.data(), static_cast<std::int32_t>(frame.size()), &pixels, &bytes), 0);
  TVideoDecoderParameters p;
  ASSERT_TRUE(params(dec, &p));
  EXPECT_EQ(p.Width, 128);
  EXPECT_EQ(p.Height, 96);
  // 384 bytes per row times 96 rows gives 36864 bytes.
  ASSERT_EQ(bytes, RowBytes(128) * 96);
  ExpectHalves(pixels, RowBytes(128), true);
  // The last row in memory is the top of the picture.
  EXPECT_TRUE(Near(pixels + std::ptrdiff_t{RowBytes(128)} * 95, TColour::Red));
  // Three bytes are not a whole frame, so decoding returns a nonzero result.
  EXPECT_NE(decode(dec, frame.data(), 3, &pixels, &bytes), 0);
  free(dec);
}

}  // namespace
}  // namespace sentrova::media
