// The decoders over the general codec library: our libraries' fixtures through
// the software kinds, the results and parameters against a scripted fake of
// the library, and the GPU manager against that fake and a scripted NVML.
//
// The manager tests also run under ThreadSanitizer (not part of the default
// run), from the repository root:
//   cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_FLAGS="-fsanitize=thread -Wno-tsan" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DDOSSIVA_BUILD_CONFIGURATOR=OFF -DDOSSIVA_BUILD_BENCH=OFF && cmake --build build-tsan --target sentrova_media_ffmpeg_decoder_tests && build-tsan/bin/sentrova_media_ffmpeg_decoder_tests --gtest_filter='LibMediaCudaManager*'
// and the re-creation case under AddressSanitizer the same way, with
// "-fsanitize=address" and build-asan.
#include "lib/media/codecs/UVideoDecoderFFMPEG.h"

#include <dlfcn.h>

#include <optional>
#include <thread>
#include <vector>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UTickSource.h"
#include "lib/base/tests/TestFolders.h"
#include "lib/media/codecs/UCudaSwitches.h"
#include "lib/media/codecs/UNVML.h"
#include "lib/media/codecs/USNVCodecs.h"
#include "lib/media/codecs/USNVImageUtils.h"
#include "lib/media/tests/CodecLibraryBindingTestSupport.h"
#include "lib/media/tests/CodecLibraryTestSupport.h"
#include "lib/media/tests/H265TestStream.h"
#include "lib/media/tests/codec_variants/FakeGeneralCodecsScript.h"
#include "lib/media/tests/codec_variants/FakeNVMLScript.h"

namespace sentrova::media {
namespace {

using enum TDecodeResult;
using enum TVideoDecoderType;
using codec_test::Variant;
using codectest::ExpectHalves;
using codectest::ReadFixture;
using codectest::SplitStream;
using codectest::TBytes;

// The frame points into bytes without owning them, so bytes must outlive the frame.
TVideoFrame Frame(const TBytes& bytes, std::uint16_t frameType) {
  TVideoFrame frame;
  frame.Data = bytes.data();
  frame.Len = static_cast<std::int32_t>(bytes.size());
  frame.FrameType = frameType;
  return frame;
}

// A symbol of a library the bindings loaded.
template <class F>
F LoadedProc(const std::string& file, const char* name) {
  // Gets a second handle to a library the bindings already loaded. dlclose drops only that extra
  // reference, so the symbol stays usable while the bindings keep the library loaded.
  void* handle = codec_test::SecondHandle(file);
  if (handle == nullptr) return nullptr;
  auto proc = reinterpret_cast<F>(::dlsym(handle, name));
  ::dlclose(handle);
  return proc;
}

// Puts FFMPEGDecodingThreads and the CUDA switches back after a test.
struct TSwitchesGuard {
  // Resets every switch the tests change, even when an ASSERT ends a test early, so later tests
  // start from these values.
  ~TSwitchesGuard() {
    FFMPEGDecodingThreads = 1;
    CudaDecodingEnabled = false;
    CudaH264Enabled = true;
    CudaH265Enabled = true;
    CudaLoadBalancing = true;
    CudaMaxDecoderUsage = 80;
    CudaMaxGPUUsage = 80;
    CudaDelayedOutput = false;
  }
};

// ---------------------------------------------------------------------------
// Our libraries

struct TFixtureCase {
  TVideoDecoderType Kind;
  const char* Fixture;
  AVCodecID Codec;
  std::uint16_t KeyType, OtherType;
  std::int32_t Threads;
};

// Runs every software kind over its fixture, with H.264 twice, once with one thread and once with
// four. Every fifth unit is labelled with the key frame type.
TEST(LibMediaFFMPEGDecoders, FixturesThroughTheSoftwareKinds) {
  base::testing::TTestRegistry registry;
  TSwitchesGuard switches;
  const TFixtureCase cases[] = {
      {vdH263FFMPEG, "halves.h263", AV_CODEC_ID_H263, vftH263Key, vftH263_201, 1},
      {vdH264FFMPEG, "halves.h264", AV_CODEC_ID_H264, vftH264I, vftH264P, 1},
      {vdH264FFMPEG, "halves.h264", AV_CODEC_ID_H264, vftH264I, vftH264P, 4},
      {vdH265FFMPEG, "halves.h265", AV_CODEC_ID_HEVC, vftH265I, vftH265P, 1},
      {vdMPEG4FFMPEG, "halves.m4v", AV_CODEC_ID_MPEG4, vftMPEG4Key, vftMPEG4_101, 1},
  };
  for (const TFixtureCase& c : cases) {
    SCOPED_TRACE(std::string(c.Fixture) + " threads " + std::to_string(c.Threads));
    // Set before the decoder is made, since creation reads the thread count.
    FFMPEGDecodingThreads = c.Threads;
    auto decoder = CreateVideoDecoderOfType(c.Kind);
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(decoder->IsDecoderReady());
    // More than one decoding thread means a latency of one frame.
    EXPECT_EQ(decoder->GetFrameDecodingLatency(), c.Threads > 1 ? 1 : 0);
    const auto units = SplitStream(ReadFixture(c.Fixture), c.Codec);
    ASSERT_EQ(units.size(), 10u);
    int pictures = 0;
    for (std::size_t i = 0; i < units.size(); ++i) {
      TBitmap output;
      const TDecodeResult result = decoder->DecodeVideoFrame(Frame(units[i], i % 5 == 0 ? c.KeyType : c.OtherType),
                                                             &output);
      // One thread gives every picture at once; more hold the first ones back.
      if (c.Threads == 1 || result != drNotEnoughData) {
        ASSERT_EQ(result, drOK) << "frame " << i;
      }
      if (result != drOK) continue;
      ++pictures;
      ASSERT_EQ(output.Width(), 128);
      // The negative height goes with the top-down orientation the class table reports.
      ASSERT_EQ(output.Height(), -96);
      ASSERT_EQ(output.BitsPerPixel(), 24);
      ExpectHalves(output.Pixels(), output.Stride());
    }
    // With several threads, some units may only fill the pipeline, so at least one picture is
    // required.
    EXPECT_GE(pictures, c.Threads == 1 ? 10 : 1);
    TBitmap output;
    const TBytes garbage(64, 0x55);
    // Bytes that are no stream fail outright.
    EXPECT_EQ(decoder->DecodeVideoFrame(Frame(garbage, c.OtherType), &output), drFailed);
  }
}

// The six classes' answers without an object, and the factory's table.
TEST(LibMediaFFMPEGDecoders, ClassTable) {
  // One row per class: its kind, parent class, codec identifier, compression, frame-type codes.
  struct TRow {
    TVideoDecoderFFMPEGClass Class;
    TVideoDecoderType Kind;
    const base::TClassInfo* Parent;
    std::int32_t CodecID;
    TVideoCompressionType Compression;
    TVideoFrameTypeSet Frames;
  };
  // The CUDA classes derive from the software classes for the same codec but use identifiers 4 and
  // 5.
  const TRow rows[] = {
      {TVideoDecoderH263FFMPEG::StaticClass(), vdH263FFMPEG, TVideoDecoderFFMPEG::StaticClass(), 2,
       TVideoCompressionType::vcH263, {200, 201, 202, 203, 204, 205}},
      {TVideoDecoderH264FFMPEG::StaticClass(), vdH264FFMPEG, TVideoDecoderFFMPEG::StaticClass(), 0,
       TVideoCompressionType::vcH264, {300, 301, 302}},
      {TVideoDecoderH265FFMPEG::StaticClass(), vdH265FFMPEG, TVideoDecoderFFMPEG::StaticClass(), 3,
       TVideoCompressionType::vcH265, {400, 401, 402}},
      {TVideoDecoderMPEG4FFMPEG::StaticClass(), vdMPEG4FFMPEG, TVideoDecoderFFMPEG::StaticClass(), 1,
       TVideoCompressionType::vcMPEG4, {100, 101, 102, 103}},
      {TVideoDecoderH264Cuda::StaticClass(), vdH264Cuda, TVideoDecoderH264FFMPEG::StaticClass(), 4,
       TVideoCompressionType::vcH264, {300, 301, 302}},
      {TVideoDecoderH265Cuda::StaticClass(), vdH265Cuda, TVideoDecoderH265FFMPEG::StaticClass(), 5,
       TVideoCompressionType::vcH265, {400, 401, 402}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(std::string(row.Class->Name));
    EXPECT_EQ(GetVideoDecoderClass(row.Kind), row.Class);
    EXPECT_EQ(row.Class->GetDecoderType(), row.Kind);
    EXPECT_EQ(row.Class->Parent, row.Parent);
    EXPECT_EQ(row.Class->GetCodecID(), row.CodecID);
    EXPECT_EQ(row.Class->GetCompressionType(), row.Compression);
    EXPECT_EQ(row.Class->GetSupportedFrames(), row.Frames);
    // Every class decodes top-down and needs the same two library files.
    EXPECT_EQ(row.Class->GetBitmapOrientation(), TDecodedBitmapOrientation::dbTopDown);
    EXPECT_EQ(row.Class->GetDecoderFiles(), (TStringArray{"SNV64Codecs.dll", "SNV64ImageUtils.dll"}));
    EXPECT_NE(row.Class->NewInstance, nullptr);
  }
  // The shared base cannot be instantiated through the table.
  EXPECT_EQ(TVideoDecoderFFMPEG::StaticClass()->NewInstance, nullptr);
}

// A registry switch turned on is not enough. CudaDecodingEnabled and the per-codec switch must
// also allow the kind.
TEST(LibMediaFFMPEGDecoders, CudaKindsNeedTheirSwitches) {
  base::testing::TTestRegistry registry;
  TSwitchesGuard switches;
  // The registry says yes; the process switches come first.
  {
    base::TConfig config(base::ctRegistry);
    ASSERT_TRUE(config.Open(base::kGlobalCodecsKey, true));
    config.WriteBoolean("VideoDecoder_H264_CUDA_Activated", true);
  }
  // CudaDecodingEnabled is still false, so neither GPU kind is made.
  EXPECT_EQ(CreateVideoDecoderOfType(vdH264Cuda), nullptr);
  EXPECT_EQ(CreateVideoDecoderOfType(vdH265Cuda), nullptr);
  CudaDecodingEnabled = true;
  CudaH265Enabled = false;
  // With CUDA on but H.265 switched off, only the H.265 kind stays refused.
  EXPECT_EQ(CreateVideoDecoderOfType(vdH265Cuda), nullptr);
  {
    // No NVIDIA GPU here: made, but not ready.
    auto decoder = CreateVideoDecoderOfType(vdH264Cuda);
    ASSERT_NE(decoder, nullptr);
    EXPECT_FALSE(decoder->IsDecoderReady());
  }
  {
    base::TConfig config(base::ctRegistry);
    ASSERT_TRUE(config.Open(base::kGlobalCodecsKey, true));
    config.WriteBoolean("VideoDecoder_H264_CUDA_Activated", false);
  }
  // The registry switch turned off refuses the kind even with the process switches on.
  EXPECT_EQ(CreateVideoDecoderOfType(vdH264Cuda), nullptr);
  // Drops the shared CUDA manager so it does not outlive this test's registry and switches.
  FreeCudaManager();
}

// ---------------------------------------------------------------------------
// The fake general library (and a scripted NVML for the GPU decoders)

class TFakeGeneralLibrary {
 public:
  // Swaps the bindings to the fake library. The script and count routines are bound only when
  // loading works, so Bound tells SetUp whether the fake is usable.
  TFakeGeneralLibrary() : file_(Variant("fakecodecs")) {
    UnloadCodecsLibrary();
    SetCodecsLibraryFileName(file_);
    if (LoadCodecsLibrary()) {
      setScript_ = LoadedProc<TFakeCodecsSetScript>(file_, "FakeCodecsSetScript");
      getCounts_ = LoadedProc<TFakeCodecsGetCounts>(file_, "FakeCodecsGetCounts");
    }
  }
  // Unloads the fake, clears the file name set in the constructor and loads again.
  ~TFakeGeneralLibrary() {
    UnloadCodecsLibrary();
    SetCodecsLibraryFileName("");
    LoadCodecsLibrary();
  }
  bool Bound() const { return setScript_ != nullptr && getCounts_ != nullptr; }
  // The script governs the fake's following calls.
  void Script(const TFakeCodecsScript& script) const { setScript_(&script); }
  TFakeCodecsCounts Counts() const {
    TFakeCodecsCounts counts;
    getCounts_(&counts);
    return counts;
  }

 private:
  std::string file_;
  TFakeCodecsSetScript setScript_ = nullptr;
  TFakeCodecsGetCounts getCounts_ = nullptr;
};

class LibMediaFFMPEGFake : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the fake library is swapped out before the switches
  // and registry are restored.
  void SetUp() override { ASSERT_TRUE(codecs_.Bound()); }

  base::testing::TTestRegistry registry_;
  TSwitchesGuard switches_;
  TFakeGeneralLibrary codecs_;
};

// An H.264 frame with two bytes in front of its start code.
const TBytes kH264Frame = {0xAA, 0xBB, 0x00, 0x00, 0x01, 0x65, 0x88, 0x84, 0x00, 0x10};

TEST_F(LibMediaFFMPEGFake, ResultsAndPictures) {
  TVideoDecoderH264FFMPEG decoder;
  ASSERT_TRUE(decoder.IsDecoderReady());
  struct TCase {
    std::int32_t Status;
    bool Ready, Picture;
    TDecodeResult Result;
  };
  // Only status 0 with ready set and a picture gives drOK. Status -11 means not enough data
  // whether a picture came or not; every other mix fails.
  const TCase cases[] = {
      {-11, false, false, drNotEnoughData}, {-11, false, true, drNotEnoughData}, {-1, false, true, drFailed},
      {-1, true, true, drFailed},           {0, false, true, drFailed},          {0, true, false, drFailed},
      {0, true, true, drOK},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Status) + (c.Ready ? " ready" : "") + (c.Picture ? " picture" : ""));
    codecs_.Script({.Status = c.Status, .Ready = c.Ready, .Picture = c.Picture, .Width = 6, .Height = 4});
    TBitmap output;
    EXPECT_EQ(decoder.DecodeVideoFrame(Frame(kH264Frame, vftH264I), &output), c.Result);
    const TFakeCodecsCounts counts = codecs_.Counts();
    // Decodes is 1 on each pass, so each Script call starts the counts over.
    EXPECT_EQ(counts.Decodes, 1);
    // The library gets the frame from its start code on: the ten bytes minus the two in front.
    EXPECT_EQ(counts.LastLen, static_cast<std::int32_t>(kH264Frame.size()) - 2);
    // Every picture handed out is freed, whatever the result.
    EXPECT_EQ(counts.PicturesFreed, counts.PicturesOut);
    if (c.Result != drOK) continue;
    ASSERT_EQ(output.Width(), 6);
    ASSERT_EQ(output.Height(), -4);
    // The fake's 6x4 picture converts to red in every pixel.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) ASSERT_TRUE(codectest::Near(output.Row(y) + 3 * x, codectest::TColour::Red));
  }

  // Without the image utilities nothing is converted; the picture is still freed.
  codecs_.Script({});
  UnloadImageUtilsLibrary();
  TBitmap output;
  const TDecodeResult withoutUtilities = decoder.DecodeVideoFrame(Frame(kH264Frame, vftH264I), &output);
  // Loaded again before the checks so later decodes have the utilities.
  LoadImageUtilsLibrary();
  EXPECT_EQ(withoutUtilities, drFailed);
  EXPECT_EQ(codecs_.Counts().PicturesFreed, 1);
}

// Input with no 00 00 01 start code, or with one but only one byte after it, is refused before
// reaching the library.
TEST_F(LibMediaFFMPEGFake, StartCodesBeforeTheLibrary) {
  codecs_.Script({});
  TVideoDecoderH264FFMPEG h264;
  TVideoDecoderH265FFMPEG h265;
  TBitmap output;
  const TBytes noStartCode = {0x00, 0x00, 0x02, 0x65, 0x88, 0x84, 0x00, 0x10};
  const TBytes tooShort = {0x00, 0x00, 0x01, 0x65};
  for (const TBytes* bytes : {&noStartCode, &tooShort}) {
    EXPECT_EQ(h264.DecodeVideoFrame(Frame(*bytes, vftH264I), &output), drFailed);
    EXPECT_EQ(h265.DecodeVideoFrame(Frame(*bytes, vftH265I), &output), drFailed);
  }
  // Neither refused input reached the library.
  EXPECT_EQ(codecs_.Counts().Decodes, 0);
  // H.265 takes the first start code with a valid NAL header.
  const TBytes h265Frame = {0x11, 0x00, 0x00, 0x01, 0x26, 0x01, 0xAF, 0x08, 0x40};
  EXPECT_EQ(h265.DecodeVideoFrame(Frame(h265Frame, vftH265I), &output), drOK);
  // Nine bytes minus the one before the start code gives 8.
  EXPECT_EQ(codecs_.Counts().LastLen, 8);
}

// The codec's creation parameters come from the switches. Software decoders get the thread count,
// never delayed output, and GPU index 0.
TEST_F(LibMediaFFMPEGFake, ParametersAndLatency) {
  codecs_.Script({});
  FFMPEGDecodingThreads = 4;
  CudaDelayedOutput = true;
  TVideoDecoderMPEG4FFMPEG mpeg4;
  TFakeCodecsCounts counts = codecs_.Counts();
  // 1 is the MPEG-4 identifier from the class table.
  EXPECT_EQ(counts.LastCodecId, 1);
  EXPECT_EQ(counts.LastParams.ThreadCount, 4);
  EXPECT_FALSE(counts.LastParams.DelayedOutput);
  EXPECT_EQ(counts.LastParams.GPUIndex, 0);
  // The cache is fixed by the first call.
  EXPECT_EQ(mpeg4.GetDecoderParams(3).GPUIndex, 0);
  EXPECT_EQ(mpeg4.GetFrameDecodingLatency(), 1);
  FFMPEGDecodingThreads = 1;
  // Latency follows the current thread switch, not the value at creation.
  EXPECT_EQ(mpeg4.GetFrameDecodingLatency(), 0);

  // GPU decoders (not made here: CUDA decoding is off) go by delayed output alone.
  TVideoDecoderH265Cuda cuda;
  EXPECT_FALSE(cuda.IsDecoderReady());
  FFMPEGDecodingThreads = 4;
  EXPECT_EQ(cuda.GetFrameDecodingLatency(), 1);
  CudaDelayedOutput = false;
  EXPECT_EQ(cuda.GetFrameDecodingLatency(), 0);
  // This decoder never made a codec, so this first call fixes its GPU index at 2.
  EXPECT_EQ(cuda.GetDecoderParams(2).GPUIndex, 2);

  // Re-creation keeps the parameters.
  mpeg4.RecreateCodec();
  counts = codecs_.Counts();
  // Re-creation frees the old codec and makes a new one with the same thread count.
  EXPECT_EQ(counts.Creates, 2);
  EXPECT_EQ(counts.CodecsFreed, 1);
  EXPECT_EQ(counts.LastParams.ThreadCount, 4);
}

// ---------------------------------------------------------------------------
// Load averages

TEST(LibMediaCudaManager, Averages) {
  // Fixed to the expected means, the average divides by five slots. One sample of 7 gives 7 / 5 =
  // 1. Five samples of 10 give 50 / 5 = 10 once the 7 has been overwritten.
  TAverageGPUUsage one;
  one.Add(7);
  EXPECT_EQ(one.GetMean(), 1);
  for (int v : {10, 10, 10, 10, 10}) one.Add(v);
  EXPECT_EQ(one.GetMean(), 10);  // the 7 was overwritten
  one.Reset();
  EXPECT_EQ(one.GetMean(), 0);

  TAverageGPUsUsage all;
  // Adding for index 2 grows the list to three GPUs; that one gets 50 / 5 = 10.
  all.Add(2, 50);
  ASSERT_EQ(all.GPUs.size(), 3u);
  EXPECT_EQ(all.GetMean(2), 10);
  // Indexes without samples, past the end, or negative read as 0.
  EXPECT_EQ(all.GetMean(0), 0);
  EXPECT_EQ(all.GetMean(3), 0);
  EXPECT_EQ(all.GetMean(-1), 0);
  // A negative index adds nothing and does not grow the list.
  all.Add(-1, 50);
  EXPECT_EQ(all.GPUs.size(), 3u);
}

// ---------------------------------------------------------------------------
// The manager on the fakes, with a clock that moves only when told. The
// timer is switched off as soon as the manager is made; the tests run its
// passes themselves.

TBytes Join(std::initializer_list<TBytes> parts) {
  // Concatenates the parts in order.
  TBytes out;
  for (const auto& part : parts) testing::Append(out, part);
  return out;
}

// An H.264 key frame (SPS, PPS, IDR slice) announcing width x height.
TBytes H264KeyFrame(int width, int height) {
  // The width is given in 16-pixel macroblocks and the height rounded up to whole macroblock rows,
  // with the excess cropped at the bottom in two-row units. For 1080: 68 rows make 1088, so the
  // crop is on with CropBottom (1088 - 1080) / 2 = 4. For 720, 45 rows fit exactly and nothing is
  // cropped.
  testing::TSpsFields sps;
  sps.WidthInMbsMinus1 = static_cast<std::uint64_t>(width / 16 - 1);
  const int mbRows = (height + 15) / 16;
  sps.HeightInMapUnitsMinus1 = static_cast<std::uint64_t>(mbRows - 1);
  sps.Crop = mbRows * 16 != height;
  sps.CropBottom = static_cast<std::uint64_t>((mbRows * 16 - height) / 2);
  return Join({testing::Sps(sps), testing::Pps(), testing::Slice({.Idr = true})});
}

TBytes H265KeyFrame(int width, int height) {
  testing::TSps265Fields sps;
  sps.Width = static_cast<std::uint64_t>(width);
  sps.Height = static_cast<std::uint64_t>(height);
  return Join({testing::MakeVps(), testing::MakeSps(sps), testing::MakePps(),
               testing::MakeSlice({.NalType = 19, .SliceType = 2})});
}

class LibMediaCudaManagerFakes : public ::testing::Test {
 protected:
  // Each test starts with the fake codecs scripted for success, NVML reloaded from the fake named
  // in the registry, and two idle GPUs. CUDA decoding is on, and no manager exists until Manager()
  // makes one.
  void SetUp() override {
    ASSERT_TRUE(codecs_.Bound());
    codecs_.Script({});
    UnloadNVMLLibrary();
    ASSERT_TRUE(LoadNVMLLibrary());
    setNVML_ = LoadedProc<TFakeNVMLSetScript>(nvmlFile_, "FakeNVMLSetScript");
    ASSERT_NE(setNVML_, nullptr);
    ScriptNVML({10, 10}, {0, 0});
    CudaDecodingEnabled = true;
    FreeCudaManager();
  }
  void TearDown() override {
    // Frees the manager before unloading the NVML it reads from.
    FreeCudaManager();
    UnloadNVMLLibrary();
  }

  // Two GPUs with these processor and decoder loads.
  void ScriptNVML(std::array<std::uint32_t, 2> processor, std::array<std::uint32_t, 2> decoders,
                  std::int32_t failMemory = -1) {
    TFakeNVMLScript script;
    script.Count = 2;
    // A negative index makes no memory reading fail.
    script.FailMemoryIndex = failMemory;
    for (int i = 0; i < 2; ++i) {
      script.GPUUsage[i] = processor[i];
      script.DecoderUsage[i] = decoders[i];
      script.Total[i] = 100;
    }
    setNVML_(&script);
  }
  TVideoDecoderFFMPEGCudaManager& Manager() {
    TVideoDecoderFFMPEGCudaManager& manager = GetCudaManager();
    // The timer is switched off on every access, so only the tests' own TimerPass calls take
    // samples.
    manager.Timer().SetEnabled(false);
    return manager;
  }
  void Passes(int count) {
    // Each pass takes one sample of the scripted loads.
    for (int i = 0; i < count; ++i) Manager().TimerPass();
  }
  // The manager first: its lock comes before the list's.
  int ListCount() {
    TVideoDecoderFFMPEGList& list = Manager().Decoders();
    std::lock_guard lock(list);
    return list.Count();
  }
  // Decodes one picture (16x16 from the fake) so that the rate meter counts it.
  static void DecodeOne(TVideoDecoder& decoder) {
    TBitmap output;
    const TBytes frame = {0x00, 0x00, 0x01, 0x41, 0x9A, 0x00, 0x10, 0x20};
    ASSERT_EQ(decoder.DecodeVideoFrame(Frame(frame, vftH264P), &output), drOK);
  }

  // Starts at 100000 ticks; it moves only by Advance.
  base::TManualTickSource clock_{100000};
  std::string nvmlFile_ = Variant("nvml");
  // nvmlFile_ is declared above this member, so it is set before the registry text is built from
  // it.
  base::testing::TTestRegistry registry_{"nvml_library = " + nvmlFile_ + "\n"};
  TSwitchesGuard switches_;
  TFakeGeneralLibrary codecs_;
  TFakeNVMLSetScript setNVML_ = nullptr;
};

TEST_F(LibMediaCudaManagerFakes, GPUChoice) {
  TVideoDecoderFFMPEGCudaManager& manager = Manager();
  TNVMLData usage;
  // With no GPU data the answer is index 0.
  EXPECT_EQ(manager.GetLeastUsedGPUIndex(usage), 0);
  usage.GPUs = {{.ProcessorUsage = 20}, {.ProcessorUsage = 20}};
  EXPECT_EQ(manager.GetLeastUsedGPUIndex(usage), 0);  // a tie keeps the lower index

  // Decoder loads of 50 and 90 over five samples.
  ScriptNVML({30, 10}, {50, 90});
  // Five passes fill the averages, so the means equal the scripted loads.
  Passes(5);
  EXPECT_EQ(manager.GetDecoderUsageMean(0), 50);
  EXPECT_EQ(manager.GetDecoderUsageMean(1), 90);
  usage.GPUs = {{.ProcessorUsage = 30}, {.ProcessorUsage = 10}};
  EXPECT_EQ(manager.GetGPUScore(usage, 0), 40);
  // GPU 1, with a decoder mean of 90, scores 100, the same as index 2, which has no data.
  EXPECT_EQ(manager.GetGPUScore(usage, 1), 100);
  EXPECT_EQ(manager.GetGPUScore(usage, 2), 100);
  EXPECT_EQ(manager.GetLeastUsedGPUIndex(usage), 0);
  {
    TVideoDecoderH264Cuda decoder;
    ASSERT_TRUE(decoder.IsDecoderReady());
    EXPECT_EQ(decoder.GPUIndex(), 0);
    // 4 is the CUDA H.264 identifier from the class table.
    EXPECT_EQ(codecs_.Counts().LastCodecId, 4);
    EXPECT_EQ(codecs_.Counts().LastParams.GPUIndex, 0);
  }
  // Without balancing only the processor counts, and GPU 1 fits.
  CudaLoadBalancing = false;
  EXPECT_EQ(manager.GetGPUScore(usage, 1), 50);
  EXPECT_EQ(manager.GetLeastUsedGPUIndex(usage), 0);
  CudaLoadBalancing = true;

  // Every GPU at 80 % processor use: no decoder.
  ScriptNVML({80, 95}, {0, 0});
  usage.GPUs = {{.ProcessorUsage = 80}, {.ProcessorUsage = 95}};
  // The index comes back as 0 even though every GPU is busy, yet the decoder made next is refused.
  EXPECT_EQ(manager.GetLeastUsedGPUIndex(usage), 0);
  TVideoDecoderH265Cuda refused;
  EXPECT_FALSE(refused.IsDecoderReady());
  // A refused decoder is neither listed nor given a codec; the one create came from the decoder
  // above.
  EXPECT_EQ(ListCount(), 0);
  EXPECT_EQ(codecs_.Counts().Creates, 1);
}

TEST_F(LibMediaCudaManagerFakes, DecodersJoinAndLeaveTheList) {
  // Lower processor use on GPU 1 draws the decoder there.
  ScriptNVML({30, 10}, {0, 0});
  CudaDelayedOutput = true;
  auto decoder = std::make_unique<TVideoDecoderH265Cuda>();
  ASSERT_TRUE(decoder->IsDecoderReady());
  EXPECT_EQ(decoder->GPUIndex(), 1);
  const TFakeCodecsCounts counts = codecs_.Counts();
  EXPECT_EQ(counts.LastCodecId, 5);
  EXPECT_EQ(counts.LastParams.GPUIndex, 1);
  // CUDA decoders pass CudaDelayedOutput on to the codec.
  EXPECT_TRUE(counts.LastParams.DelayedOutput);
  // Making a GPU decoder adds it to the manager's list.
  EXPECT_EQ(ListCount(), 1);
  // GPU pictures come as luma and interleaved chroma.
  TBitmap output;
  const TBytes frame = H265KeyFrame(1280, 720);
  ASSERT_EQ(decoder->DecodeVideoFrame(Frame(frame, vftH265I), &output), drOK);
  EXPECT_TRUE(codectest::Near(output.Row(15) + 3 * 15, codectest::TColour::Red));
  decoder.reset();
  // Destroying it removes it from the list and frees its codec.
  EXPECT_EQ(ListCount(), 0);
  EXPECT_EQ(codecs_.Counts().CodecsFreed, 1);
}

// Making both decoders counts 2 creates. The H.264 steps show the first key frame keeps the codec.
// A changed size re-creates once, and repeating that size changes nothing more. H.265 follows the
// same rule.
TEST_F(LibMediaCudaManagerFakes, KeyFrameSizeChangesRecreate) {
  TVideoDecoderH264Cuda h264;
  TVideoDecoderH265Cuda h265;
  ASSERT_TRUE(h264.IsDecoderReady() && h265.IsDecoderReady());
  TBitmap output;
  const TBytes p = {0x00, 0x00, 0x01, 0x41, 0x9A, 0x00, 0x10, 0x20};
  struct TStep {
    int Width, Height;
    std::int32_t Creates;
  };
  // The first key frame never re-creates; a new size does, once.
  for (const TStep step : {TStep{1280, 720, 2}, TStep{1280, 720, 2}, TStep{1920, 1080, 3}, TStep{1920, 1080, 3}}) {
    SCOPED_TRACE(std::to_string(step.Width) + "x" + std::to_string(step.Height));
    const TBytes key = H264KeyFrame(step.Width, step.Height);
    EXPECT_EQ(h264.DecodeVideoFrame(Frame(key, vftH264I), &output), drOK);
    EXPECT_EQ(h264.DecodeVideoFrame(Frame(p, vftH264P), &output), drOK);
    EXPECT_EQ(codecs_.Counts().Creates, step.Creates);
  }
  // Exactly one re-creation so far, so one codec freed.
  EXPECT_EQ(codecs_.Counts().CodecsFreed, 1);
  for (const TStep step : {TStep{1280, 720, 3}, TStep{1920, 1080, 4}}) {
    const TBytes key = H265KeyFrame(step.Width, step.Height);
    EXPECT_EQ(h265.DecodeVideoFrame(Frame(key, vftH265I), &output), drOK);
    EXPECT_EQ(codecs_.Counts().Creates, step.Creates);
  }
  // Still listed, on the same GPU.
  EXPECT_EQ(ListCount(), 2);
  // Re-creation keeps the decoder listed and ready.
  EXPECT_TRUE(h264.IsDecoderReady());
}

TEST_F(LibMediaCudaManagerFakes, FailedRecreationThenDestroyLeavesTheList) {
  auto decoder = std::make_unique<TVideoDecoderH264Cuda>();
  TBitmap output;
  const TBytes small = H264KeyFrame(1280, 720);
  ASSERT_EQ(decoder->DecodeVideoFrame(Frame(small, vftH264I), &output), drOK);
  codecs_.Script({.FailCreate = true});
  const TBytes big = H264KeyFrame(1920, 1080);
  // The new size needs a new codec, and the scripted create fails.
  EXPECT_EQ(decoder->DecodeVideoFrame(Frame(big, vftH264I), &output), drFailed);
  EXPECT_FALSE(decoder->IsDecoderReady());
  // The failed decoder stays listed until it is destroyed.
  EXPECT_EQ(ListCount(), 1);
  decoder.reset();
  EXPECT_EQ(ListCount(), 0);
  // A pass over the list after it touches nothing freed.
  ScriptNVML({10, 10}, {95, 95});
  // Over a second later, with both decoder loads over the limit, these passes walk the list after
  // the decoder is gone.
  clock_.Advance(1001);
  Passes(5);
}

TEST_F(LibMediaCudaManagerFakes, BalancingMarksTheLeastDemandingDecoder) {
  // List order: zero (rate 0), busy (positive), idle (rate 0).
  std::vector<std::unique_ptr<TVideoDecoderH264Cuda>> decoders;
  for (int i = 0; i < 3; ++i) decoders.push_back(std::make_unique<TVideoDecoderH264Cuda>());
  TVideoDecoderH264Cuda& zero = *decoders[0];
  TVideoDecoderH264Cuda& busy = *decoders[1];
  TVideoDecoderH264Cuda& idle = *decoders[2];
  // Two 16x16 pictures of 256 pixels each, one second apart, give the rate of 512 below.
  DecodeOne(busy);
  clock_.Advance(1000);
  DecodeOne(busy);
  EXPECT_EQ(busy.PixelRate(), 512);
  EXPECT_EQ(zero.PixelRate(), 0);
  EXPECT_EQ(idle.PixelRate(), 0);
  {
    TVideoDecoderFFMPEGList& list = Manager().Decoders();
    std::lock_guard lock(list);
    // Of the two decoders at rate 0, the later one in the list is returned.
    EXPECT_EQ(list.GetLowestDemandingDecoder(0), &idle);
    // No decoder is on GPU 1.
    EXPECT_EQ(list.GetLowestDemandingDecoder(1), nullptr);
  }
  // Counts the decoders marked for re-creation.
  auto marked = [&] {
    int n = 0;
    for (const auto& d : decoders) n += d->RecreationRequested ? 1 : 0;
    return n;
  };

  // Exactly at the limit: nothing is marked.
  ScriptNVML({10, 10}, {80, 0});
  Passes(5);
  clock_.Advance(1001);
  Passes(1);
  EXPECT_EQ(marked(), 0);
  // Above it: within the second nothing, then one decoder.
  ScriptNVML({10, 10}, {90, 0});
  Passes(5);
  // Above the limit, no mark comes within the same second.
  EXPECT_EQ(marked(), 0);
  clock_.Advance(1001);
  Passes(1);
  EXPECT_EQ(marked(), 1);
  EXPECT_TRUE(idle.RecreationRequested);
  // Once the lowest is gone, the next pass a second later takes the next lowest.
  decoders.pop_back();
  // Removing idle also takes it off the list. This pass falls within the same second, so nothing
  // new is marked.
  Passes(1);
  EXPECT_FALSE(busy.RecreationRequested);
  clock_.Advance(1001);
  Passes(1);
  EXPECT_TRUE(busy.RecreationRequested);
  EXPECT_FALSE(zero.RecreationRequested);
}

TEST_F(LibMediaCudaManagerFakes, FailedReadingStopsTheTimer) {
  TVideoDecoderFFMPEGCudaManager& manager = Manager();
  manager.Timer().SetEnabled(true);
  // The memory reading for GPU 1 fails on the next pass.
  ScriptNVML({10, 10}, {0, 0}, 1);
  manager.TimerPass();
  EXPECT_FALSE(manager.Timer().Enabled());
  // The interval stays at 200 even though the timer is off.
  EXPECT_EQ(manager.Timer().Interval(), 200u);
}

// A P frame through a decoder, whatever comes of it.
void DecodeOneQuietly(TVideoDecoder& decoder) {
  TBitmap output;
  const TBytes frame = {0x00, 0x00, 0x01, 0x41, 0x9A, 0x00, 0x10, 0x20};
  // The result is ignored, since on these threads a decoder may be refused or not ready.
  decoder.DecodeVideoFrame(Frame(frame, vftH264P), &output);
}

// The real timer thread, and decoders made, used and freed on several threads
// while passes run: for ThreadSanitizer.
TEST(LibMediaCudaManager, TimerThreadAndDecodersOnSeveralThreads) {
  const std::string nvmlFile = Variant("nvml");
  base::testing::TTestRegistry registry("nvml_library = " + nvmlFile + "\n");
  TSwitchesGuard switches;
  TFakeGeneralLibrary codecs;
  ASSERT_TRUE(codecs.Bound());
  codecs.Script({});
  UnloadNVMLLibrary();
  ASSERT_TRUE(LoadNVMLLibrary());
  TFakeNVMLScript script;
  script.Count = 2;
  // Decoder loads of 95 keep the passes marking decoders while threads create and destroy them.
  script.DecoderUsage[0] = script.DecoderUsage[1] = 95;
  LoadedProc<TFakeNVMLSetScript>(nvmlFile, "FakeNVMLSetScript")(&script);
  CudaDecodingEnabled = true;
  FreeCudaManager();
  TVideoDecoderFFMPEGCudaManager& manager = GetCudaManager();

  std::vector<std::thread> threads;
  // Four threads each make, use and destroy 25 decoders while one more runs 50 passes.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([] {
      for (int i = 0; i < 25; ++i) {
        TVideoDecoderH264Cuda decoder;
        if (decoder.IsDecoderReady()) DecodeOneQuietly(decoder);
      }
    });
  }
  threads.emplace_back([&manager] {
    for (int i = 0; i < 50; ++i) manager.TimerPass();
  });
  for (auto& thread : threads) thread.join();
  {
    std::lock_guard lock(manager.Decoders());
    // Every decoder is gone, so the list ends empty.
    EXPECT_EQ(manager.Decoders().Count(), 0);
  }

  // A failed reading on the timer's own thread switches it off.
  script.InitResult = 1;
  // The manager is freed before rescripting, so the next one starts its timer against a failing
  // NVML start.
  FreeCudaManager();
  LoadedProc<TFakeNVMLSetScript>(nvmlFile, "FakeNVMLSetScript")(&script);
  TVideoDecoderFFMPEGCudaManager& failing = GetCudaManager();
  // Waits at most 1000 times 10 ms for the manager's own timer to switch itself off.
  for (int i = 0; i < 1000 && failing.Timer().Enabled(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(failing.Timer().Enabled());
  FreeCudaManager();
  // Leaves no manager or NVML loaded for later tests.
  UnloadNVMLLibrary();
}

}  // namespace
}  // namespace sentrova::media
