// Our video libraries through their exported routines: the per-codec decoders
// and encoders, the general library's packet decoder and the Quick Sync library.
#include <array>

#include "lib/media/tests/CodecLibraryTestSupport.h"

namespace sentrova::media {
namespace {

using namespace codeclib;
using namespace codectest;

using TCreate = THandle (*)();
using TFree = void (*)(THandle);

// The decoder names of one library under one prefix.
struct TDecoderLib {
  // The loaded library. It is declared first, so it is loaded before the members below look up
  // their routines.
  TLibrary Lib;
  TCreate Create;
  TFree Free;
  TDecodeData Decode;
  TGetVideoParameters Params;
  // Each routine is found by joining the prefix to a fixed name. This lets one struct serve the
  // per-codec libraries and the shared decoder library.
  TDecoderLib(const char* file, const std::string& prefix)
      : Lib(file),
        Create(Lib.Proc<TCreate>((prefix + "CreateDecoder").c_str())),
        Free(Lib.Proc<TFree>((prefix + "FreeDecoder").c_str())),
        Decode(Lib.Proc<TDecodeData>((prefix + "DecodeData").c_str())),
        Params(Lib.Proc<TGetVideoParameters>((prefix + "GetVideoParameters").c_str())) {}
};

// The caller's side of the decoding protocol: 2 asks for the parameters and a
// second call with the same data, which writes the kept picture.
std::int32_t DecodeFrame(const TDecoderLib& lib, THandle dec, const TBytes& unit, TBytes& picture) {
  // The decoder takes the length as a 32-bit int.
  const auto len = static_cast<std::int32_t>(unit.size());
  // The last argument 1 offers the current buffer. A return of 2 means the size is not known yet
  // and no picture was written.
  std::int32_t rc = lib.Decode(dec, unit.data(), len, picture.data(), 1);
  if (rc != 2) return rc;
  TVideoDecoderParameters params;
  // Fourth of 0 means the decoder holds no picture to hand back, which is reported here as -1.
  if (!lib.Params(dec, &params) || params.Fourth == 0) return -1;
  // Sized as RowBytes(width) bytes per row times the height, zero-filled, before the repeat call
  // writes into it.
  picture.assign(static_cast<std::size_t>(RowBytes(params.Width)) * params.Height, 0);
  // The value from Fourth goes back as the last argument. Per the tests, a return of 0 means the
  // picture was written.
  return lib.Decode(dec, unit.data(), len, picture.data(), params.Fourth);
}

struct TStreamCase {
  const char* File;
  const char* Prefix;
  const char* Fixture;
  AVCodecID Codec;
};

// Each library and prefix pair decodes the ten units of its fixture, and every picture must show
// the two colour halves. SNVDecoders.dll is tried under all three prefixes.
TEST(LibMediaCodecVideo, EveryLibraryDecodesItsStreamsToTheColours) {
  const TStreamCase cases[] = {
      {"SNV64CodecH263.dll", "H263", "halves.h263", AV_CODEC_ID_H263},
      {"SNV64CodecMPEG4.dll", "MPEG4", "halves.m4v", AV_CODEC_ID_MPEG4},
      {"SNV64CodecH264.dll", "H264", "halves.h264", AV_CODEC_ID_H264},
      {"SNVDecoders.dll", "H263", "halves.h263", AV_CODEC_ID_H263},
      {"SNVDecoders.dll", "MPEG4", "halves.m4v", AV_CODEC_ID_MPEG4},
      {"SNVDecoders.dll", "H264", "halves.h264", AV_CODEC_ID_H264},
  };
  for (const TStreamCase& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + c.Prefix);
    TDecoderLib lib(c.File, c.Prefix);
    ASSERT_TRUE(lib.Lib.Loaded());
    // The fixture is cut into access units for its codec; exactly ten are expected.
    const auto units = SplitStream(ReadFixture(c.Fixture), c.Codec);
    ASSERT_EQ(units.size(), 10u);
    THandle dec = lib.Create();
    ASSERT_NE(dec, nullptr);
    TBytes picture;
    for (std::size_t i = 0; i < units.size(); ++i) {
      // DecodeFrame grows the picture on the first unit, so later units reuse the same buffer.
      ASSERT_EQ(DecodeFrame(lib, dec, units[i], picture), 0) << "frame " << i;
      ExpectHalves(picture.data(), RowBytes(128));
    }
    // An ASSERT failure above returns from the test before this line, leaving the decoder unfreed.
    lib.Free(dec);
  }
}

// The parameter sets of the first access unit, without its pictures.
TBytes ParameterSets(const TBytes& unit) {
  // Scans for three-byte 00 00 01 start codes, reading the NAL type from the low five bits of the
  // following byte. For example, a header byte 0x67 gives 0x67 & 0x1F = 7, so that NAL is kept,
  // while 0x65 gives 5 and is dropped. Each kept NAL gets a fresh 00 00 01 before it.
  TBytes out;
  for (std::size_t i = 0; i + 3 < unit.size(); ++i) {
    if (unit[i] != 0 || unit[i + 1] != 0 || unit[i + 2] != 1) continue;
    const int type = unit[i + 3] & 0x1F;
    std::size_t end = i + 3;
    while (end + 2 < unit.size() && !(unit[end] == 0 && unit[end + 1] == 0 && unit[end + 2] == 1)) ++end;
    // No further start code was found, so this NAL runs to the end of the unit.
    if (end + 2 >= unit.size()) end = unit.size();
    if (type == 7 || type == 8) {
      out.insert(out.end(), {0, 0, 1});
      out.insert(out.end(), unit.begin() + static_cast<std::ptrdiff_t>(i + 3), unit.begin() + static_cast<std::ptrdiff_t>(end));
    }
  }
  return out;
}

// Walks the decoder's states by hand. Before any data it holds no picture. Parameter sets alone
// return 1. The first picture returns 2 and leaves the target untouched. The same data again with
// 1 writes the kept picture.
TEST(LibMediaCodecVideo, H264KeepsTheFirstPictureUntilAskedAgainWithTheSameData) {
  TDecoderLib lib("SNV64CodecH264.dll", "H264");
  const auto units = SplitStream(ReadFixture("halves.h264"), AV_CODEC_ID_H264);
  ASSERT_EQ(units.size(), 10u);
  THandle dec = lib.Create();
  TVideoDecoderParameters params;
  ASSERT_TRUE(lib.Params(dec, &params));
  // No picture is held before any data has gone in.
  EXPECT_EQ(params.Fourth, 0);

  const TBytes sets = ParameterSets(units[0]);
  ASSERT_FALSE(sets.empty());
  TBytes target(16, 0xAB);
  EXPECT_EQ(lib.Decode(dec, sets.data(), static_cast<std::int32_t>(sets.size()), target.data(), 0), 1);

  const auto len = static_cast<std::int32_t>(units[0].size());
  // The 0xAB bytes checked next show that this call wrote nothing into the buffer.
  EXPECT_EQ(lib.Decode(dec, units[0].data(), len, target.data(), 0), 2);
  EXPECT_EQ(target, TBytes(16, 0xAB));
  ASSERT_TRUE(lib.Params(dec, &params));
  EXPECT_EQ(params.Width, 128);
  EXPECT_EQ(params.Height, 96);
  // After the 2 reply the decoder reports the size and holds one picture.
  EXPECT_EQ(params.Fourth, 1);
  TBytes picture(static_cast<std::size_t>(RowBytes(128)) * 96);
  EXPECT_EQ(lib.Decode(dec, units[0].data(), len, picture.data(), 1), 0);
  ExpectHalves(picture.data(), RowBytes(128));
  for (std::size_t i = 1; i < units.size(); ++i) {
    // Clearing the buffer first shows each later unit writes its own picture in a single call, now
    // that the size is known.
    std::fill(picture.begin(), picture.end(), 0);
    ASSERT_EQ(lib.Decode(dec, units[i].data(), static_cast<std::int32_t>(units[i].size()), picture.data(), 1), 0)
        << "frame " << i;
    ExpectHalves(picture.data(), RowBytes(128));
  }
  // Bytes that are no H.264 at all.
  const TBytes junk(64, 0xFF);
  // Only a non-zero result is required for input that is no H.264.
  EXPECT_NE(lib.Decode(dec, junk.data(), 64, picture.data(), 1), 0);
  lib.Free(dec);
}

TEST(LibMediaCodecVideo, H264DecodingSpeeds) {
  TDecoderLib lib("SNV64CodecH264.dll", "H264");
  auto change = lib.Lib.Proc<TChangeVideoDecodingSpeed>("H264ChangeVideoDecodingSpeed");
  THandle dec = lib.Create();
  // Speeds 0 to 3 are accepted. Outside that range, or with no handle, the call returns false.
  for (std::int32_t speed : {0, 1, 2, 3}) EXPECT_TRUE(change(dec, speed)) << speed;
  EXPECT_FALSE(change(dec, 4));
  EXPECT_FALSE(change(dec, -1));
  EXPECT_FALSE(change(nullptr, 0));
  // Key pictures still decode with everything skipped that may be.
  const auto units = SplitStream(ReadFixture("halves.h264"), AV_CODEC_ID_H264);
  TBytes picture;
  ASSERT_EQ(DecodeFrame(lib, dec, units[0], picture), 0);
  ExpectHalves(picture.data(), RowBytes(128));
  lib.Free(dec);
}

// The general library: pictures by reference, converted by the image utilities.
struct TGeneralLib {
  // Default member initialisers run in declaration order, so Lib is loaded before any routine is
  // looked up.
  TLibrary Lib{"SNV64Codecs.dll"};
  TCreateVideoDecoder Create = Lib.Proc<TCreateVideoDecoder>("CreateVideoDecoder");
  TDecodeVideoPacket Decode = Lib.Proc<TDecodeVideoPacket>("DecodeVideoPacket");
  TGetAVFrameData FrameData = Lib.Proc<TGetAVFrameData>("GetAVFrameData");
  TGetDataPointerCount Planes = Lib.Proc<TGetDataPointerCount>("GetDataPointerCount");
  TFreeHandle FreeFrame = Lib.Proc<TFreeHandle>("FreeAVFrame");
  TFreeHandle FreeCodec = Lib.Proc<TFreeHandle>("FreeAVCodec");
  TCreateAudioCodec CreateAudioEncoder = Lib.Proc<TCreateAudioCodec>("CreateAudioEncoder");
};

TEST(LibMediaCodecGeneral, SoftwareDecodersGiveThreePlanesOfTheColours) {
  TGeneralLib lib;
  TLibrary imageUtils("SNV64ImageUtils.dll");
  auto convert = imageUtils.Proc<TConvertYUV420>("ConvertYUV420ToBGR");
  const std::pair<const char*, AVCodecID> streams[4] = {{"halves.h264", AV_CODEC_ID_H264},
                                                        {"halves.m4v", AV_CODEC_ID_MPEG4},
                                                        {"halves.h263", AV_CODEC_ID_H263},
                                                        {"halves.h265", AV_CODEC_ID_HEVC}};
  // id is both the index into streams and the decoder identifier given to Create: 0 H.264, 1
  // MPEG-4, 2 H.263, 3 H.265.
  for (std::int32_t id = 0; id < 4; ++id) {
    SCOPED_TRACE(streams[id].first);
    const TCodecVideoDecoderParams params;
    THandle ctx = lib.Create(id, &params);
    ASSERT_NE(ctx, nullptr);
    const auto units = SplitStream(ReadFixture(streams[id].first), streams[id].second);
    ASSERT_EQ(units.size(), 10u);
    for (std::size_t i = 0; i < units.size(); ++i) {
      // status starts at 1 so the test can see the call set it to 0.
      std::int32_t w = 0, h = 0, status = 1;
      bool ready = false;
      THandle frame = lib.Decode(ctx, units[i].data(), static_cast<std::int32_t>(units[i].size()), &w, &h, &ready,
                                 &status);
      ASSERT_NE(frame, nullptr) << "frame " << i << " status " << status;
      EXPECT_TRUE(ready);
      EXPECT_EQ(status, 0);
      ASSERT_EQ(w, 128);
      ASSERT_EQ(h, 96);
      ASSERT_EQ(lib.Planes(frame), 3);
      std::array<std::uint8_t*, 3> planes{};
      std::array<std::int32_t, 3> strides{};
      // Each plane's pointer and stride are fetched by index. They feed the converter below.
      for (std::int32_t p = 0; p < 3; ++p) lib.FrameData(frame, p, &planes[p], &strides[p]);
      const std::uint8_t* const in[3] = {planes[0], planes[1], planes[2]};
      TBytes picture(static_cast<std::size_t>(RowBytes(w)) * h);
      // Converts the three planes into 3-byte pixels with RowBytes(w) bytes per row.
      ASSERT_TRUE(convert(in, strides.data(), picture.data(), RowBytes(w), w, h));
      ExpectHalves(picture.data(), RowBytes(w));
      // Each picture is freed here. The decoding context is freed once its ten units are done.
      lib.FreeFrame(frame);
    }
    lib.FreeCodec(ctx);
  }
}

TEST(LibMediaCodecGeneral, ParameterSetsAloneWantMoreAndGPUCodecsDoNotOpenHere) {
  TGeneralLib lib;
  const TCodecVideoDecoderParams params;
  THandle ctx = lib.Create(0, &params);
  const auto units = SplitStream(ReadFixture("halves.h264"), AV_CODEC_ID_H264);
  const TBytes sets = ParameterSets(units[0]);
  // w, h and ready start at the values the call must change, so leaving them alone would show.
  std::int32_t w = -1, h = -1, status = 0;
  bool ready = true;
  EXPECT_EQ(lib.Decode(ctx, sets.data(), static_cast<std::int32_t>(sets.size()), &w, &h, &ready, &status), nullptr);
  // With only parameter sets, no picture comes back; status is -11 and ready is cleared.
  EXPECT_EQ(status, -11);
  EXPECT_FALSE(ready);
  // A null picture reports zero planes.
  EXPECT_EQ(lib.Planes(nullptr), 0);
  lib.FreeCodec(ctx);

  // No CUDA device on this machine; identifiers out of range open nothing either.
  for (std::int32_t id : {4, 5, 6, -1}) EXPECT_EQ(lib.Create(id, &params), nullptr) << id;
  // FreeAVCodec takes audio contexts too.
  TCodecAudioParams audio;
  // FreeAVCodec must accept this audio context as well as video ones.
  THandle encoder = lib.CreateAudioEncoder(kAudioEncoderG711ALaw, &audio);
  ASSERT_NE(encoder, nullptr);
  lib.FreeCodec(encoder);
}

TEST(LibMediaCodecQuickSync, NoHandleWithoutAnIntelGPU) {
  TLibrary lib("SNV64QuickSync.dll");
  ASSERT_TRUE(lib.Loaded());
  auto major = lib.Proc<TGetVersion>("GetMajorVersion");
  auto minor = lib.Proc<TGetVersion>("GetMinorVersion");
  // The library reports version 1.1.
  EXPECT_EQ(major(), 1);
  EXPECT_EQ(minor(), 1);
  auto create = lib.Proc<THandle (*)(std::int32_t)>("CreateVideoDecoder");
  // Identifiers 0 to 2 give no decoder here.
  for (std::int32_t codec : {0, 1, 2}) EXPECT_EQ(create(codec), nullptr) << codec;
}

// The encoders: key frames where the spacing puts them, in both rate modes.
TEST(LibMediaCodecEncoders, KeyFrameSpacingAndRoundTripInBothRateModes) {
  // A 128x96 source in 3-byte pixels. Rows 0 to 47 hold bytes 0, 0, 255 and rows 48 to 95 hold
  // bytes 255, 0, 0, so the decoded result can be checked with ExpectHalves.
  TBytes source(static_cast<std::size_t>(RowBytes(128)) * 96);
  for (int y = 0; y < 96; ++y)
    for (int x = 0; x < 128; ++x) {
      std::uint8_t* p = &source[std::size_t(y) * RowBytes(128) + 3 * std::size_t(x)];
      p[0] = y < 48 ? 0 : 255;
      p[1] = 0;
      p[2] = y < 48 ? 255 : 0;
    }
  const auto imageSize = static_cast<std::int32_t>(source.size());
  for (const char* codec : {"MPEG4", "H264"}) {
    const std::string prefix = codec;
    const std::string file = "SNV64Codec" + prefix + ".dll";
    TDecoderLib decoder(file.c_str(), prefix);
    auto create = decoder.Lib.Proc<TCreateCodec>((prefix + "CreateEncoder").c_str());
    auto free = decoder.Lib.Proc<TFreeCodec>((prefix + "FreeEncoder").c_str());
    auto setup = decoder.Lib.Proc<TSetGeneralEncodingParameters>((prefix + "SetGeneralEncodingParameters").c_str());
    auto encode = decoder.Lib.Proc<TEncodeData>((prefix + "EncodeData").c_str());
    auto encoded = decoder.Lib.Proc<TGetEncodedData>((prefix + "GetEncodedData").c_str());
    for (std::int32_t rateControl : {0, 1}) {
      SCOPED_TRACE(prefix + " rate control " + std::to_string(rateControl));
      THandle enc = create();
      ASSERT_NE(enc, nullptr);
      std::int32_t size = imageSize;
      EXPECT_NE(encode(enc, source.data(), imageSize, &size), 0);  // not set up yet
      // The first three values are the picture width and height, matching the source, and 25.
      // Index 3 is the rate-control mode under test. With the last value 5, the kinds below show a
      // key frame at frames 0 and 5.
      const std::int32_t params[7] = {128, 96, 25, rateControl, 400000, 80, 5};
      ASSERT_TRUE(setup(enc, params));
      size = imageSize;
      // An image one byte short of width times height is refused.
      EXPECT_NE(encode(enc, source.data(), imageSize - 1, &size), 0);
      THandle dec = decoder.Create();
      std::vector<std::int32_t> kinds;
      TBytes picture;
      for (int i = 0; i < 10; ++i) {
        size = imageSize;
        // size goes in as the room available and comes back as the encoded length.
        ASSERT_EQ(encode(enc, source.data(), imageSize, &size), 0) << "frame " << i;
        TBytes unit(static_cast<std::size_t>(size));
        std::int32_t kind = 0;
        // kind is 1 for a key frame and 2 otherwise, per the expected sequence below.
        ASSERT_TRUE(encoded(enc, unit.data(), size, &kind));
        kinds.push_back(kind);
        ASSERT_EQ(DecodeFrame(decoder, dec, unit, picture), 0) << "frame " << i;
        ExpectHalves(picture.data(), RowBytes(128));
      }
      EXPECT_EQ(kinds, (std::vector<std::int32_t>{1, 2, 2, 2, 2, 1, 2, 2, 2, 2}));
      size = 10;
      // Room for only 10 bytes makes the encoder fail.
      EXPECT_NE(encode(enc, source.data(), imageSize, &size), 0);
      decoder.Free(dec);
      free(enc);
    }
  }
}

}  // namespace
}  // namespace sentrova::media
