// Binding of our codec libraries: the version rule, nulling on refusal, the
// start-up choice of the video libraries, SRTP over libsrtp2 and the
// floating-point mask around the AAC load.
#include <dlfcn.h>
#include <xmmintrin.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "lib/base/URtti.h"
#include "lib/media/codecs/IJL15.h"
#include "lib/media/codecs/UIPPCodecLibrariesH263.h"
#include "lib/media/codecs/UIPPCodecLibrariesH264.h"
#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"
#include "lib/media/codecs/USNVCodecAAC.h"
#include "lib/media/codecs/USNVCodecH263.h"
#include "lib/media/codecs/USNVCodecH264.h"
#include "lib/media/codecs/USNVCodecMPEG4.h"
#include "lib/media/codecs/USNVCodecs.h"
#include "lib/media/codecs/USNVDecoders.h"
#include "lib/media/codecs/USNVImageUtils.h"
#include "lib/media/codecs/USRTPLib.h"
#include "lib/media/tests/CodecLibraryBindingTestSupport.h"

namespace sentrova::media {
namespace {

using namespace codec_test;

// Each TUnit bundles a unit's display name with its five entry points: set file name, load, unload
// and loaded query, so the shared checks can drive any library the same way.
const TUnit kH263{"H263", &SetH263LibraryFileName, &LoadH263Library, &UnloadH263Library, &H263LibraryLoaded};
const TUnit kH264{"H264", &SetH264LibraryFileName, &LoadH264Library, &UnloadH264Library, &H264LibraryLoaded};
const TUnit kMPEG4{"MPEG4", &SetMPEG4LibraryFileName, &LoadMPEG4Library, &UnloadMPEG4Library, &MPEG4LibraryLoaded};
const TUnit kDecoders{"Decoders", &SetDecodersLibraryFileName, &LoadDecodersLibrary, &UnloadDecodersLibrary,
                      &DecodersLibraryLoaded};
const TUnit kCodecs{"Codecs", &SetCodecsLibraryFileName, &LoadCodecsLibrary, &UnloadCodecsLibrary,
                    &CodecsLibraryLoaded};
const TUnit kAAC{"AAC", &SetAACLibraryFileName, &LoadAACLibrary, &UnloadAACLibrary, &AACLibraryLoaded};
const TUnit kImageUtils{"ImageUtils", &SetImageUtilsLibraryFileName, &LoadImageUtilsLibrary,
                        &UnloadImageUtilsLibrary, &ImageUtilsLibraryLoaded};
const TUnit kSRTP{"SRTP", &SetSRTPLibraryFileName, &LoadSRTPLibrary, &UnloadSRTPLibrary, &SRTPLibraryLoaded};

// Each test leaves every unit bound to its own library again.
class LibMediaCodecLibraries : public ::testing::Test {
 protected:
  // Unloads each unit, clears its file name so the unit's own library is used again, and reloads
  // it. SRTP is left unloaded because, as the first test shows, it is not loaded until start-up.
  void TearDown() override {
    for (const TUnit* unit : {&kH263, &kH264, &kMPEG4, &kDecoders, &kCodecs, &kAAC, &kImageUtils, &kSRTP}) {
      unit->Unload();
      unit->SetFileName("");
      if (unit != &kSRTP) unit->Load();
    }
  }
};

TEST_F(LibMediaCodecLibraries, OurLibrariesBindAtProgramLoadAndTheChoiceWaitsForStartUp) {
  EXPECT_TRUE(H263LibraryLoaded());
  EXPECT_TRUE(H264LibraryLoaded());
  EXPECT_TRUE(MPEG4LibraryLoaded());
  EXPECT_TRUE(DecodersLibraryLoaded());
  EXPECT_TRUE(CodecsLibraryLoaded());
  EXPECT_TRUE(AACLibraryLoaded());
  EXPECT_TRUE(ImageUtilsLibraryLoaded());
  EXPECT_NE(SNVCodecs.EncodeAudioPacket, nullptr);
  // The IJL15 library is not among those bound when the program loads.
  EXPECT_FALSE(IJL15LibraryLoaded());
  // Start-up procedures have not run in this host.
  EXPECT_FALSE(SRTPLibraryLoaded());
  EXPECT_FALSE(H263DecoderLibraryAvailable());
  EXPECT_FALSE(H264DecoderLibraryAvailable());
  EXPECT_FALSE(H264EncoderLibraryAvailable());
  EXPECT_FALSE(MPEG4DecoderLibraryAvailable());
  // No decoder library has been chosen yet, so the name is empty.
  EXPECT_EQ(GetH264DecoderLibraryName(), "");
}

TEST_F(LibMediaCodecLibraries, VersionRule) {
  // Each row names a unit, a built variant of its library, and whether loading that variant must
  // succeed. For example, H264 accepts v11 and v17 but refuses v10 and v23, and only ImageUtils
  // accepts an unversioned build.
  ExpectGates({
      {&kH264, "v10", false},        {&kH264, "v11", true},          {&kH264, "v17", true},
      {&kH264, "v23", false},        {&kH264, "nominor", false},     {&kH264, "unversioned", false},
      {&kDecoders, "v40", false},    {&kDecoders, "v41", true},      {&kImageUtils, "v11", false},
      {&kImageUtils, "v20", false},  {&kImageUtils, "v12", true},    {&kImageUtils, "v17", true},
      {&kImageUtils, "unversioned", true}, {&kImageUtils, "nominor", false}, {&kAAC, "v17", false},
      {&kCodecs, "v40", true},       {&kCodecs, "v41", true},        {&kCodecs, "nominor", false},
  });
}

TEST_F(LibMediaCodecLibraries, ARefusedOrFreedLibraryLeavesNoProcedure) {
  EXPECT_FALSE(LoadVariant(kH264, "v23"));
  // A refused load must leave every procedure pointer in the table null, not half-filled from the
  // symbols that did resolve.
  EXPECT_TRUE(AllNull(SNVCodecH264));
  EXPECT_FALSE(LoadVariant(kCodecs, "nominor"));
  EXPECT_TRUE(AllNull(SNVCodecs));
  // The real library, then freed.
  kH264.SetFileName("");
  ASSERT_TRUE(LoadH264Library());
  EXPECT_NE(SNVCodecH264.H264CreateEncoder, nullptr);
  UnloadH264Library();
  // Unloading nulls the table again, so stale pointers into a freed library cannot be called.
  EXPECT_TRUE(AllNull(SNVCodecH264));
  // A missing library.
  kImageUtils.Unload();
  kImageUtils.SetFileName("/nonexistent/SNV64ImageUtils.dll");
  // A file that cannot be opened fails the same way and also leaves every pointer null.
  EXPECT_FALSE(LoadImageUtilsLibrary());
  EXPECT_TRUE(AllNull(SNVImageUtils));
}

TEST_F(LibMediaCodecLibraries, StartUpChoosesOwnLibrariesFirst) {
  SelectH263DecoderLibrary();
  SelectH264Libraries();
  SelectMPEG4Libraries();
  EXPECT_EQ(GetH263DecoderLibraryName(), "SNV64CodecH263.dll");
  EXPECT_EQ(GetH264DecoderLibraryName(), "SNV64CodecH264.dll");
  EXPECT_EQ(GetMPEG4DecoderLibraryName(), "SNV64CodecMPEG4.dll");
  // While the per-codec libraries are loaded, each one serves as both decoder and encoder.
  EXPECT_TRUE(H264EncoderLibraryAvailable());
  EXPECT_EQ(GetH264EncoderLibraryName(), "SNV64CodecH264.dll");
  EXPECT_TRUE(MPEG4EncoderLibraryAvailable());
  // The chosen decoder and encoder tables point at the very procedures the codec library exported.
  EXPECT_EQ(IPPH264Libraries.Decoder.CreateDecoder, SNVCodecH264.H264CreateDecoder);
  EXPECT_EQ(IPPH264Libraries.Encoder.EncodeData, SNVCodecH264.H264EncodeData);

  // Only the combined library: it serves all three decoders, no encoder.
  UnloadH263Library();
  UnloadH264Library();
  UnloadMPEG4Library();
  // Selection runs again after the unloads, because it is made at selection time and does not
  // follow later unloads on its own.
  SelectH263DecoderLibrary();
  SelectH264Libraries();
  SelectMPEG4Libraries();
  for (const auto& name : {GetH263DecoderLibraryName(), GetH264DecoderLibraryName(), GetMPEG4DecoderLibraryName()})
    EXPECT_EQ(name, "SNVDecoders.dll");
  EXPECT_TRUE(H263DecoderLibraryAvailable() && H264DecoderLibraryAvailable() && MPEG4DecoderLibraryAvailable());
  EXPECT_EQ(IPPH263Libraries.Decoder.DecodeData, SNVDecoders.H263DecodeData);
  EXPECT_EQ(IPPH264Libraries.Decoder.ChangeVideoDecodingSpeed, SNVDecoders.H264ChangeVideoDecodingSpeed);
  // The combined library has no encoders, so the encoder tables stay empty and the encoder name
  // reads "".
  EXPECT_FALSE(H264EncoderLibraryAvailable());
  EXPECT_FALSE(MPEG4EncoderLibraryAvailable());
  EXPECT_EQ(GetH264EncoderLibraryName(), "");
  EXPECT_EQ(IPPMPEG4Libraries.Encoder.CreateEncoder, nullptr);

  // Nothing at all.
  UnloadDecodersLibrary();
  // The combined library is gone too, so the H264 choice finds nothing and leaves the decoder
  // table null.
  SelectH264Libraries();
  EXPECT_FALSE(H264DecoderLibraryAvailable());
  EXPECT_EQ(IPPH264Libraries.Decoder.DecodeData, nullptr);
}

TEST_F(LibMediaCodecLibraries, GeneralLibraryHelpers) {
  CodecsFreeCodec(nullptr);  // does nothing
  for (std::int32_t id = 0; id <= 5; ++id) {
    // Of the ids 0 to 5, only 4 and 5 count as GPU codecs, and the signed and unsigned overloads
    // agree.
    EXPECT_EQ(IsGPUVideoCodec(id), id >= 4) << id;
    EXPECT_EQ(IsGPUVideoCodec(static_cast<std::uint32_t>(id)), id >= 4) << id;
  }
  codeclib::TCodecAudioParams params;
  params.SetDefaults();
  EXPECT_EQ(params.Channels, 1);
  EXPECT_EQ(params.SampleRate, 8000);
  EXPECT_EQ(params.BitsPerSample, 16);
  EXPECT_EQ(params.BitRate, 64000);
  auto encoder = CodecsCreateAudioEncoder(codeclib::kAudioEncoderG711ULaw, params);
  EXPECT_NE(encoder, nullptr);
  CodecsFreeCodec(encoder);

  UnloadCodecsLibrary();
  // With the library unloaded, creating an encoder returns nullptr.
  EXPECT_EQ(CodecsCreateAudioEncoder(codeclib::kAudioEncoderG711ULaw, params), nullptr);
}

TEST_F(LibMediaCodecLibraries, SRTPBindsDebiansLibsrtp2) {
  ASSERT_TRUE(LoadSRTPLibrary());
  // A second load of an already loaded library reports success and does nothing more.
  EXPECT_TRUE(LoadSRTPLibrary());  // already loaded: nothing more
  // rfind with position 0 only tests whether the version string starts with "libsrtp2".
  EXPECT_EQ(std::string(SRTPLib.srtp_get_version_string()).rfind("libsrtp2", 0), 0u);
  UnloadSRTPLibrary();
  EXPECT_FALSE(SRTPLibraryLoaded());
  EXPECT_TRUE(AllNull(SRTPLib));
}

TEST_F(LibMediaCodecLibraries, SRTPIsRefusedWithoutEveryRoutineOrAFailedInit) {
  // The variants either lack a required routine or fail their initialisation, and both are
  // refused.
  EXPECT_FALSE(LoadVariant(kSRTP, "srtpnoroc"));
  EXPECT_FALSE(LoadVariant(kSRTP, "srtpinitfails"));
  EXPECT_TRUE(AllNull(SRTPLib));

  ASSERT_TRUE(LoadVariant(kSRTP, "srtp"));
  // An extra handle keeps the variant mapped after UnloadSRTPLibrary, so its counter can still be
  // read.
  void* kept = SecondHandle(Variant("srtp"));
  ASSERT_NE(kept, nullptr);
  UnloadSRTPLibrary();
  UnloadSRTPLibrary();  // not loaded: nothing
  auto count = reinterpret_cast<int (*)()>(::dlsym(kept, "VariantShutdownCount"));
  ASSERT_NE(count, nullptr);
  // The count is 1 after two unloads, so the second unload did not shut the library down again.
  EXPECT_EQ(count(), 1);
  ::dlclose(kept);
}

TEST_F(LibMediaCodecLibraries, AACLoadsWithFloatExceptionsMasked) {
  // Starts from the known default control state before unmasking one exception.
  base::RestoreFloatExceptions();
  const unsigned before = base::GetFloatControlRegister();
  // Unmask division by zero in this thread; the load must not see it.
  _mm_setcsr(before & ~0x0200u);
  ASSERT_TRUE(LoadVariant(kAAC, "aacmxcsr"));
  // After the load the thread's register is back at the default, so the unmasked bit set above did
  // not survive the load.
  EXPECT_EQ(base::GetFloatControlRegister(), base::DefaultFloatControlRegister());
  void* kept = SecondHandle(Variant("aacmxcsr"));
  ASSERT_NE(kept, nullptr);
  auto seen = reinterpret_cast<unsigned (*)()>(::dlsym(kept, "VariantLoadMXCSR"));
  ASSERT_NE(seen, nullptr);
  // 0x1F80 has all six exception mask bits set, so the variant saw every floating-point exception
  // masked while it loaded.
  EXPECT_EQ(seen() & 0xFFC0u, 0x1F80u);  // control bits; the low six are sticky flags
  ::dlclose(kept);
}

TEST_F(LibMediaCodecLibraries, ImageUtilities) {
  ASSERT_TRUE(ImageUtilsLibraryLoaded());
  // A 2x2 picture: left column black (Y 16), right column white (Y 235), neutral chroma.
  const std::uint8_t y[4] = {16, 235, 16, 235};
  const std::uint8_t u[1] = {128};
  const std::uint8_t v[1] = {128};
  const std::uint8_t* planes[3] = {y, u, v};
  const std::int32_t strides[3] = {2, 1, 1};
  std::uint8_t planar[12] = {};
  // The destination row is 6 bytes, two pixels of three bytes each. Y 16 maps to 0 and Y 235 to
  // 255 when chroma is neutral, which gives black then white in each row.
  ASSERT_TRUE(SNVImageUtils.ConvertYUV420ToBGR(planes, strides, planar, 6, 2, 2));
  const std::uint8_t expected[12] = {0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255};
  EXPECT_EQ(std::memcmp(planar, expected, 12), 0);

  // Coloured chroma: the semi-planar form equals the planar one, RGB swaps R and B.
  const std::uint8_t cu[1] = {90};
  const std::uint8_t cv[1] = {200};
  const std::uint8_t* colour[3] = {y, cu, cv};
  const std::uint8_t uv[2] = {90, 200};
  std::uint8_t bgr[12], semi[12], rgb[12];
  ASSERT_TRUE(SNVImageUtils.ConvertYUV420ToBGR(colour, strides, bgr, 6, 2, 2));
  // The semi-planar form reads interleaved U and V from a single plane, here one pair for the
  // whole 2x2 picture.
  ASSERT_TRUE(SNVImageUtils.ConvertYCbCr420ToBGR(y, 2, uv, 2, semi, 6, 2, 2));
  ASSERT_TRUE(SNVImageUtils.ConvertYUV420ToRGB(colour, strides, rgb, 6, 2, 2));
  EXPECT_EQ(std::memcmp(bgr, semi, 12), 0);
  ASSERT_TRUE(SNVImageUtils.ConvertYCbCr420ToRGB(y, 2, uv, 2, semi, 6, 2, 2));
  EXPECT_EQ(std::memcmp(rgb, semi, 12), 0);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(rgb[p * 3], bgr[p * 3 + 2]);
    EXPECT_EQ(rgb[p * 3 + 2], bgr[p * 3]);
  }

  // Nearest 2x2 to 4x4 repeats each pixel as a 2x2 block.
  const std::uint8_t src[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  std::uint8_t big[48] = {};
  // Each destination pixel (row, col) comes from source pixel (row/2, col/2). For example,
  // destination (3, 1) copies source (1, 0), the bytes 7, 8, 9.
  ASSERT_TRUE(SNVImageUtils.ResizeRGB24Nearest(src, 6, 2, 2, big, 12, 4, 4));
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col)
      EXPECT_EQ(std::memcmp(big + row * 12 + col * 3, src + (row / 2) * 6 + (col / 2) * 3, 3), 0) << row << col;
  // Linear keeps a flat picture flat.
  const std::uint8_t flat[12] = {50, 60, 70, 50, 60, 70, 50, 60, 70, 50, 60, 70};
  ASSERT_TRUE(SNVImageUtils.ResizeRGB24Linear(flat, 6, 2, 2, big, 12, 4, 4));
  for (int i = 0; i < 48; ++i) EXPECT_EQ(big[i], flat[i % 3]) << i;
  // Four pixels need 12 bytes per row, so a 6-byte destination stride is refused.
  EXPECT_FALSE(SNVImageUtils.ResizeRGB24Nearest(src, 6, 2, 2, big, 6, 4, 4));  // destination rows too short
}

}  // namespace
}  // namespace sentrova::media
