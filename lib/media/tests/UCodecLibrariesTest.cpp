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

namespace sentrova::media {
namespace {

std::string Variant(const char* name) { return std::string(CODEC_VARIANTS_DIR "/") + name + ".so"; }

// True when every procedure variable of a unit's record is nullptr.
template <class T>
bool AllNull(const T& procs) {
  static_assert(sizeof(T) % sizeof(void*) == 0);
  void* slots[sizeof(T) / sizeof(void*)];
  std::memcpy(slots, &procs, sizeof(T));
  for (void* slot : slots)
    if (slot != nullptr) return false;
  return true;
}

struct TUnit {
  const char* Name;
  void (*SetFileName)(std::string_view);
  bool (*Load)();
  void (*Unload)();
  bool (*Loaded)();
};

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
class CodecLibraries : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const TUnit* unit : {&kH263, &kH264, &kMPEG4, &kDecoders, &kCodecs, &kAAC, &kImageUtils, &kSRTP}) {
      unit->Unload();
      unit->SetFileName("");
      if (unit != &kSRTP) unit->Load();
    }
  }
  static bool LoadVariant(const TUnit& unit, const char* variant) {
    unit.Unload();
    unit.SetFileName(Variant(variant));
    return unit.Load();
  }
};

TEST_F(CodecLibraries, OurLibrariesBindAtProgramLoadAndTheChoiceWaitsForStartUp) {
  EXPECT_TRUE(H263LibraryLoaded());
  EXPECT_TRUE(H264LibraryLoaded());
  EXPECT_TRUE(MPEG4LibraryLoaded());
  EXPECT_TRUE(DecodersLibraryLoaded());
  EXPECT_TRUE(CodecsLibraryLoaded());
  EXPECT_TRUE(AACLibraryLoaded());
  EXPECT_TRUE(ImageUtilsLibraryLoaded());
  EXPECT_NE(SNVCodecs.EncodeAudioPacket, nullptr);
  EXPECT_FALSE(IJL15LibraryLoaded());
  // Start-up procedures have not run in this host.
  EXPECT_FALSE(SRTPLibraryLoaded());
  EXPECT_FALSE(H263DecoderLibraryAvailable());
  EXPECT_FALSE(H264DecoderLibraryAvailable());
  EXPECT_FALSE(H264EncoderLibraryAvailable());
  EXPECT_FALSE(MPEG4DecoderLibraryAvailable());
  EXPECT_EQ(GetH264DecoderLibraryName(), "");
}

TEST_F(CodecLibraries, VersionRule) {
  struct TCase {
    const TUnit* Unit;
    const char* Variant;
    bool Kept;
  };
  const TCase cases[] = {
      {&kH264, "v10", false},        {&kH264, "v11", true},          {&kH264, "v17", true},
      {&kH264, "v23", false},        {&kH264, "nominor", false},     {&kH264, "unversioned", false},
      {&kDecoders, "v40", false},    {&kDecoders, "v41", true},      {&kImageUtils, "v11", false},
      {&kImageUtils, "v20", false},  {&kImageUtils, "v12", true},    {&kImageUtils, "v17", true},
      {&kImageUtils, "unversioned", true}, {&kImageUtils, "nominor", false}, {&kAAC, "v17", false},
      {&kCodecs, "v40", true},       {&kCodecs, "v41", true},        {&kCodecs, "nominor", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Unit->Name) + " " + c.Variant);
    EXPECT_EQ(LoadVariant(*c.Unit, c.Variant), c.Kept);
    EXPECT_EQ(c.Unit->Loaded(), c.Kept);
  }
}

TEST_F(CodecLibraries, ARefusedOrFreedLibraryLeavesNoProcedure) {
  EXPECT_FALSE(LoadVariant(kH264, "v23"));
  EXPECT_TRUE(AllNull(SNVCodecH264));
  EXPECT_FALSE(LoadVariant(kCodecs, "nominor"));
  EXPECT_TRUE(AllNull(SNVCodecs));
  // The real library, then freed.
  kH264.SetFileName("");
  ASSERT_TRUE(LoadH264Library());
  EXPECT_NE(SNVCodecH264.H264CreateEncoder, nullptr);
  UnloadH264Library();
  EXPECT_TRUE(AllNull(SNVCodecH264));
  // A missing library.
  kImageUtils.Unload();
  kImageUtils.SetFileName("/nonexistent/SNV64ImageUtils.dll");
  EXPECT_FALSE(LoadImageUtilsLibrary());
  EXPECT_TRUE(AllNull(SNVImageUtils));
}

TEST_F(CodecLibraries, StartUpChoosesOwnLibrariesFirst) {
  SelectH263DecoderLibrary();
  SelectH264Libraries();
  SelectMPEG4Libraries();
  EXPECT_EQ(GetH263DecoderLibraryName(), "SNV64CodecH263.dll");
  EXPECT_EQ(GetH264DecoderLibraryName(), "SNV64CodecH264.dll");
  EXPECT_EQ(GetMPEG4DecoderLibraryName(), "SNV64CodecMPEG4.dll");
  EXPECT_TRUE(H264EncoderLibraryAvailable());
  EXPECT_EQ(GetH264EncoderLibraryName(), "SNV64CodecH264.dll");
  EXPECT_TRUE(MPEG4EncoderLibraryAvailable());
  EXPECT_EQ(IPPH264Decoder.CreateDecoder, SNVCodecH264.H264CreateDecoder);
  EXPECT_EQ(IPPH264Encoder.EncodeData, SNVCodecH264.H264EncodeData);

  // Only the combined library: it serves all three decoders, no encoder.
  UnloadH263Library();
  UnloadH264Library();
  UnloadMPEG4Library();
  SelectH263DecoderLibrary();
  SelectH264Libraries();
  SelectMPEG4Libraries();
  for (const auto& name : {GetH263DecoderLibraryName(), GetH264DecoderLibraryName(), GetMPEG4DecoderLibraryName()})
    EXPECT_EQ(name, "SNVDecoders.dll");
  EXPECT_TRUE(H263DecoderLibraryAvailable() && H264DecoderLibraryAvailable() && MPEG4DecoderLibraryAvailable());
  EXPECT_EQ(IPPH263Decoder.DecodeData, SNVDecoders.H263DecodeData);
  EXPECT_EQ(IPPH264Decoder.ChangeVideoDecodingSpeed, SNVDecoders.H264ChangeVideoDecodingSpeed);
  EXPECT_FALSE(H264EncoderLibraryAvailable());
  EXPECT_FALSE(MPEG4EncoderLibraryAvailable());
  EXPECT_EQ(GetH264EncoderLibraryName(), "");
  EXPECT_EQ(IPPMPEG4Encoder.CreateEncoder, nullptr);

  // Nothing at all.
  UnloadDecodersLibrary();
  SelectH264Libraries();
  EXPECT_FALSE(H264DecoderLibraryAvailable());
  EXPECT_EQ(IPPH264Decoder.DecodeData, nullptr);
}

TEST_F(CodecLibraries, VideoNamesAnswerNotAvailableUntilTheirInsidesExist) {
  EXPECT_EQ(SNVCodecH264.H264CreateDecoder(), nullptr);
  EXPECT_EQ(SNVDecoders.MPEG4DecodeData(nullptr, nullptr, 0, nullptr, 0), 4);
  codeclib::TCodecVideoDecoderParams params;
  EXPECT_EQ(CodecsCreateVideoDecoder(kCodecH264, params), nullptr);
}

TEST_F(CodecLibraries, GeneralLibraryHelpers) {
  CodecsFreeCodec(nullptr);  // does nothing
  for (std::int32_t id = 0; id <= 5; ++id) {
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
  EXPECT_EQ(CodecsCreateAudioEncoder(codeclib::kAudioEncoderG711ULaw, params), nullptr);
}

// The library's handle from a second, counted load of the same file.
void* SecondHandle(const std::string& file) { return ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD); }

TEST_F(CodecLibraries, SRTPBindsDebiansLibsrtp2) {
  ASSERT_TRUE(LoadSRTPLibrary());
  EXPECT_TRUE(LoadSRTPLibrary());  // already loaded: nothing more
  EXPECT_EQ(std::string(SRTPLib.srtp_get_version_string()).rfind("libsrtp2", 0), 0u);
  UnloadSRTPLibrary();
  EXPECT_FALSE(SRTPLibraryLoaded());
  EXPECT_TRUE(AllNull(SRTPLib));
}

TEST_F(CodecLibraries, SRTPIsRefusedWithoutEveryRoutineOrAFailedInit) {
  EXPECT_FALSE(LoadVariant(kSRTP, "srtpnoroc"));
  EXPECT_FALSE(LoadVariant(kSRTP, "srtpinitfails"));
  EXPECT_TRUE(AllNull(SRTPLib));

  ASSERT_TRUE(LoadVariant(kSRTP, "srtp"));
  void* kept = SecondHandle(Variant("srtp"));
  ASSERT_NE(kept, nullptr);
  UnloadSRTPLibrary();
  UnloadSRTPLibrary();  // not loaded: nothing
  auto count = reinterpret_cast<int (*)()>(::dlsym(kept, "VariantShutdownCount"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count(), 1);
  ::dlclose(kept);
}

TEST_F(CodecLibraries, AACLoadsWithFloatExceptionsMasked) {
  base::RestoreFloatExceptions();
  const unsigned before = base::GetFloatControlRegister();
  // Unmask division by zero in this thread; the load must not see it.
  _mm_setcsr(before & ~0x0200u);
  ASSERT_TRUE(LoadVariant(kAAC, "aacmxcsr"));
  EXPECT_EQ(base::GetFloatControlRegister(), base::DefaultFloatControlRegister());
  void* kept = SecondHandle(Variant("aacmxcsr"));
  ASSERT_NE(kept, nullptr);
  auto seen = reinterpret_cast<unsigned (*)()>(::dlsym(kept, "VariantLoadMXCSR"));
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(seen() & 0xFFC0u, 0x1F80u);  // control bits; the low six are sticky flags
  ::dlclose(kept);
}

}  // namespace
}  // namespace sentrova::media
