// Binding of the JPEG, Quick Sync, MxPEG, NVML and dewarp libraries: the
// version gates, nulling on refusal, the GPU usage query against a scripted
// NVML, the floating-point mask around the dewarp load, and the switches.
#include <dlfcn.h>
#include <xmmintrin.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lib/base/ULibrarySettings.h"
#include "lib/base/URtti.h"
#include "lib/media/codecs/UCudaSwitches.h"
#include "lib/media/codecs/UNVML.h"
#include "lib/media/codecs/UQuickSyncSwitches.h"
#include "lib/media/codecs/USNVCodecJPEG.h"
#include "lib/media/codecs/USNVCodecMxPEG.h"
#include "lib/media/codecs/USNVDewarp.h"
#include "lib/media/codecs/USNVNVML.h"
#include "lib/media/codecs/USNVQuickSync.h"
#include "lib/media/tests/CodecLibraryBindingTestSupport.h"
#include "lib/media/tests/codec_variants/FakeNVMLScript.h"

namespace sentrova::media {
namespace {

namespace fs = std::filesystem;

using namespace codec_test;

// Each unit bundles one library's name setter, load, unload and loaded check with a check that all
// its bound procedures are null, so shared helpers can drive any of them.
const TUnit kJPEG{"JPEG", &SetCodecJPEGLibraryFileName, &LoadCodecJPEGLibrary, &UnloadCodecJPEGLibrary,
                  &CodecJPEGLibraryLoaded, [] { return AllNull(SNVCodecJPEG); }};
const TUnit kQuickSync{"QuickSync", &SetQuickSyncLibraryFileName, &LoadQuickSyncLibrary, &UnloadQuickSyncLibrary,
                       &QuickSyncLibraryLoaded, [] { return AllNull(SNVQuickSync); }};
const TUnit kMxPEG{"MxPEG", &SetMxPEGLibraryFileName, &LoadMxPEGLibrary, &UnloadMxPEGLibrary, &MxPEGLibraryLoaded,
                   [] { return AllNull(SNVCodecMxPEG); }};
const TUnit kDewarp{"Dewarp", &SetDewarpLibraryFileName, &LoadDewarpLibrary, &UnloadDewarpLibrary,
                    &DewarpLibraryLoaded, [] { return AllNull(SNVDewarp); }};

// Each test leaves every unit bound as the program's load left it.
class LibMediaGPULibraries : public ::testing::Test {
 protected:
  // Unload comes before the name reset and Load after it, so each unit is bound again under the
  // name just set. NVML is reloaded the same way, after the subclass has dropped any override.
  void TearDown() override {
    for (const TUnit* unit : {&kJPEG, &kQuickSync, &kMxPEG, &kDewarp}) {
      unit->Unload();
      unit->SetFileName("");
      unit->Load();
    }
    UnloadNVMLLibrary();
    LoadNVMLLibrary();
  }
};

TEST_F(LibMediaGPULibraries, VersionGates) {
  // The default names keep their DLL form.
  EXPECT_EQ(GetCodecJPEGLibraryFileName(), "SNV64CodecJPEG.dll");
  EXPECT_EQ(GetQuickSyncLibraryFileName(), "SNV64QuickSync.dll");
  EXPECT_EQ(GetMxPEGLibraryFileName(), "SNV64CodecMxPEG.dll");
  // Each row names a unit, a built variant of its library and whether the load must accept it.
  // QuickSync accepts only v11, JPEG accepts v10 and v11, and MxPEG accepts v10. A variant missing
  // its minor or major version, or with no version, is refused.
  ExpectGates({
      {&kQuickSync, "v10", false},   {&kQuickSync, "v11", true},     {&kQuickSync, "v20", false},
      {&kQuickSync, "nominor", false}, {&kQuickSync, "nomajor", false}, {&kQuickSync, "unversioned", false},
      {&kJPEG, "v10", true},         {&kJPEG, "v11", true},          {&kJPEG, "v20", false},
      {&kJPEG, "nominor", false},    {&kJPEG, "nomajor", false},     {&kMxPEG, "v10", true},
      {&kMxPEG, "v20", false},       {&kMxPEG, "nominor", false},    {&kMxPEG, "nomajor", false},
  });
  for (const TUnit* unit : {&kJPEG, &kQuickSync, &kMxPEG}) {
    unit->Unload();
    // Unloading nulls every bound procedure.
    EXPECT_TRUE(unit->AllProcsNull()) << unit->Name;
  }
}

// NVML loaded from a fake through the setting, with the fake's script entry.
class LibMediaNVML : public LibMediaGPULibraries {
 protected:
  // Binds the fake and scripts it; false when it could not be bound.
  bool BindFake(const char* name, const TFakeNVMLScript& s = {}) {
    // The override points nvml_library at the fake, and LoadNVMLLibrary then reads that setting.
    file_ = Variant(name);
    settings_.emplace("nvml_library = " + file_ + "\n");
    UnloadNVMLLibrary();
    if (!LoadNVMLLibrary()) return false;
    // A second handle on the already loaded fake reaches its script and counter entries. Closing
    // it afterwards drops only that extra reference, since the loader keeps its own.
    void* handle = SecondHandle(file_);
    if (handle == nullptr) return false;
    reinterpret_cast<TFakeNVMLSetScript>(::dlsym(handle, "FakeNVMLSetScript"))(&s);
    shutdownCount_ = reinterpret_cast<TFakeNVMLShutdownCount>(::dlsym(handle, "FakeNVMLShutdownCount"));
    ::dlclose(handle);
    // Succeeds only when the fake was loaded and exposes its shutdown counter.
    return shutdownCount_ != nullptr;
  }
  std::int32_t Shutdowns() const { return shutdownCount_(); }
  void TearDown() override {
    settings_.reset();
    LibMediaGPULibraries::TearDown();
  }

  std::string file_;
  std::optional<base::TLibrarySettingsOverride> settings_;
  TFakeNVMLShutdownCount shutdownCount_ = nullptr;
};

// Three GPUs with every field 7, so a check can tell whether GetUsage wrote the data.
TNVMLData Sentinel() {
  TNVMLData data;
  data.GPUs.resize(3, TNVMLUsageData{7, 7, 7, 7, 7, 7});
  return data;
}

TEST_F(LibMediaNVML, BindingAndFolders) {
  EXPECT_EQ(NVMLLibraryFileName(), "libnvidia-ml.so.1");
  EXPECT_EQ(GetSystemFolder(), "");

  // Without nvmlShutdown the library is released at once.
  EXPECT_FALSE(BindFake("nvmlnoshutdown"));
  // Once the fake is refused, the library is unloaded and every procedure nulled. A query then
  // reports it cannot open the library and leaves the data untouched.
  EXPECT_FALSE(NVMLLibraryLoaded());
  EXPECT_TRUE(AllNull(NVML));
  TNVMLQuery query;
  TNVMLData data = Sentinel();
  EXPECT_EQ(query.GetUsage(data), qrErrorOpeningLibrary);
  EXPECT_EQ(data.GPUs, Sentinel().GPUs);

  // The NVML folder under "PROGRAMFILES" is not where this system looks.
  const fs::path folder = fs::temp_directory_path() / ("nvml-" + std::to_string(::getpid()));
  fs::create_directories(folder / "NVIDIA Corporation" / "NVSMI");
  fs::copy_file(Variant("nvml"), folder / "NVIDIA Corporation" / "NVSMI" / "nvml.so",
                fs::copy_options::overwrite_existing);
  ::setenv("PROGRAMFILES", folder.c_str(), 1);
  // GetProgramFilesFolder reads the PROGRAMFILES variable and returns empty once it is unset.
  EXPECT_EQ(GetProgramFilesFolder(), folder.string());
  settings_.reset();
  UnloadNVMLLibrary();
  LoadNVMLLibrary();
  // A second handle on the copy comes back null, so the load after the override was dropped did
  // not open it.
  EXPECT_EQ(SecondHandle((folder / "NVIDIA Corporation" / "NVSMI" / "nvml.so").string()), nullptr);
  ::unsetenv("PROGRAMFILES");
  EXPECT_EQ(GetProgramFilesFolder(), "");
  fs::remove_all(folder);
}

TEST_F(LibMediaNVML, FailedStartsLeaveTheQueryUninitialized) {
  TFakeNVMLScript initFails;
  initFails.InitResult = 1;
  // With initialization failing, the query stays uninitialized and reports the library unopened,
  // and no shutdown follows because nothing started.
  ASSERT_TRUE(BindFake("nvml", initFails));
  {
    TNVMLQuery query;
    EXPECT_FALSE(query.Initialized());
    TNVMLData data = Sentinel();
    EXPECT_EQ(query.GetUsage(data), qrErrorOpeningLibrary);
    EXPECT_EQ(data.GPUs, Sentinel().GPUs);
  }
  EXPECT_EQ(Shutdowns(), 0);

  TFakeNVMLScript countFails;
  countFails.CountResult = 3;
  countFails.Count = 1;
  // Initialization succeeds but the device count fails, so the constructor shuts NVML down at
  // once, and destroying the query adds no second shutdown.
  ASSERT_TRUE(BindFake("nvml", countFails));
  {
    TNVMLQuery query;
    EXPECT_FALSE(query.Initialized());
    EXPECT_EQ(Shutdowns(), 1);
    TNVMLData data;
    EXPECT_EQ(query.GetUsage(data), qrErrorOpeningLibrary);
  }
  EXPECT_EQ(Shutdowns(), 1);
}

TEST_F(LibMediaNVML, NoGPU) {
  ASSERT_TRUE(BindFake("nvml"));
  {
    TNVMLQuery query;
    EXPECT_TRUE(query.Initialized());
    TNVMLData data = Sentinel();
    // With no GPU the query is initialized, reports none found and leaves the data as it was;
    // shutdown happens only when the query is destroyed.
    EXPECT_EQ(query.GetUsage(data), qrErrorNoNVidiaGPUFound);
    EXPECT_EQ(data.GPUs, Sentinel().GPUs);
    EXPECT_EQ(Shutdowns(), 0);
  }
  EXPECT_EQ(Shutdowns(), 1);
}

TEST_F(LibMediaNVML, UsageOfEveryGPU) {
  TFakeNVMLScript s;
  s.Count = 2;
  s.GPUUsage[0] = 55;
  s.Total[0] = 8;
  s.Free[0] = 5;
  s.Used[0] = 3;
  s.DecoderUsage[0] = 21;
  s.GPUUsage[1] = 9;
  s.Total[1] = 8;
  s.Free[1] = 7;
  s.Used[1] = 1;
  s.DecoderUsage[1] = 4;
  ASSERT_TRUE(BindFake("nvml", s));
  TNVMLQuery query;
  TNVMLData data = Sentinel();
  ASSERT_EQ(query.GetUsage(data), qrOK);
  ASSERT_EQ(data.GPUs.size(), 2u);
  // The fields run GPU usage, memory usage, decoder usage, total, free and used. Memory usage is
  // used over total as a percentage: 3/8 is 37.5, giving 38. The list shrinks from the sentinel's
  // 3 GPUs to the 2 reported.
  EXPECT_EQ(data.GPUs[0], (TNVMLUsageData{55, 38, 21, 8, 5, 3}));  // 37.5 rounds to even
  EXPECT_EQ(data.GPUs[1], (TNVMLUsageData{9, 12, 4, 8, 7, 1}));    // 12.5 rounds to even

  // The second GPU's memory query fails: the first keeps its values.
  s.FailMemoryIndex = 1;
  ASSERT_TRUE(BindFake("nvml", s));
  TNVMLQuery failing;
  data = Sentinel();
  // A failure on one GPU fails the whole call with an unknown error and zeroes that GPU's entry.
  EXPECT_EQ(failing.GetUsage(data), qrErrorUnknown);
  ASSERT_EQ(data.GPUs.size(), 2u);
  EXPECT_EQ(data.GPUs[0], (TNVMLUsageData{55, 38, 21, 8, 5, 3}));
  EXPECT_EQ(data.GPUs[1], TNVMLUsageData{});
}

TEST(LibMediaNVMLData, MemoryUsageAndRecords) {
  // A zero total gives 0 instead of dividing, and the largest 64-bit used and total still give
  // 100.
  EXPECT_EQ(NVMLMemoryUsage(3, 8), 38);
  EXPECT_EQ(NVMLMemoryUsage(1, 8), 12);
  EXPECT_EQ(NVMLMemoryUsage(0, 0), 0);
  EXPECT_EQ(NVMLMemoryUsage(5, 0), 0);
  EXPECT_EQ(NVMLMemoryUsage(~0ull, ~0ull), 100);

  TNVMLData from = Sentinel(), to;
  to.Assign(from);
  EXPECT_EQ(to.GPUs, from.GPUs);
  // Clear zeroes each entry but keeps the count.
  to.Clear();
  ASSERT_EQ(to.GPUs.size(), 3u);
  for (const auto& gpu : to.GPUs) EXPECT_EQ(gpu, TNVMLUsageData{});
}

TEST_F(LibMediaGPULibraries, DewarpLoadsWithFloatExceptionsMaskedAndPutsTheThreadsSettingBack) {
  // The default name is a relative path with backslashes. The test places a .so copy under the
  // same folders, and that copy is the one loaded, as the SecondHandle check below shows.
  EXPECT_EQ(GetDewarpLibraryFileName(), "Fisheye\\64bit\\SNV64DewarpImmervision1.dll");
  const fs::path folder = fs::temp_directory_path() / ("dewarp-" + std::to_string(::getpid()));
  const fs::path file = folder / "Fisheye" / "64bit" / "SNV64DewarpImmervision1.so";
  fs::create_directories(file.parent_path());
  fs::copy_file(Variant("dewarp"), file, fs::copy_options::overwrite_existing);

  // Starts from the thread's restored default, so the unmasking below is the only change.
  base::RestoreFloatExceptions();
  // Unmask division by zero in this thread; the load must not see it.
  const unsigned before = base::GetFloatControlRegister() & ~0x0200u;
  base::SetFloatControlRegister(before);
  const bool loaded = LoadVariantFile(kDewarp, (folder / "Fisheye" / "64bit" / "SNV64DewarpImmervision1.dll").string());
  // Control bits; the low six are sticky flags.
  EXPECT_EQ(base::GetFloatControlRegister() & 0xFFC0u, before & 0xFFC0u);
  // Puts the default back before the asserts, so a failed assert leaves no unmasked state for
  // later tests.
  base::RestoreFloatExceptions();
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(DewarpLibraryLoaded());
  EXPECT_NE(SNVDewarp.GetPositionFromOutputVideoPolygon_1, nullptr);
  EXPECT_NE(SNVDewarp.SetFoV, nullptr);

  void* kept = SecondHandle(file.string());
  ASSERT_NE(kept, nullptr);
  // The fake records the control register as it found it during its load.
  auto seen = reinterpret_cast<unsigned (*)()>(::dlsym(kept, "VariantLoadMXCSR"));
  ASSERT_NE(seen, nullptr);
  // Only the control bits are compared. They must be 0x1F80 rather than the word set above with
  // division by zero unmasked, which shows the load ran masked.
  EXPECT_EQ(seen() & 0xFFC0u, 0x1F80u);
  ::dlclose(kept);

  UnloadDewarpLibrary();
  EXPECT_FALSE(DewarpLibraryLoaded());
  // Unloading nulls the dewarp procedures too.
  EXPECT_TRUE(AllNull(SNVDewarp));
  fs::remove_all(folder);
}

TEST(LibMediaHardwareSwitches, Defaults) {
  // Quick Sync and CUDA decoding both start off while their H.264 and H.265 toggles start on. CUDA
  // load balancing starts on, and both CUDA usage limits start at 80.
  EXPECT_FALSE(QuickSyncDecodingEnabled.load());
  EXPECT_TRUE(QuickSyncH264Enabled.load());
  EXPECT_TRUE(QuickSyncH265Enabled.load());
  EXPECT_FALSE(CudaDecodingEnabled.load());
  EXPECT_TRUE(CudaH264Enabled.load());
  EXPECT_TRUE(CudaH265Enabled.load());
  EXPECT_TRUE(CudaLoadBalancing.load());
  EXPECT_EQ(CudaMaxDecoderUsage.load(), 80);
  EXPECT_EQ(CudaMaxGPUUsage.load(), 80);
  EXPECT_FALSE(CudaDelayedOutput.load());
}

}  // namespace
}  // namespace sentrova::media
