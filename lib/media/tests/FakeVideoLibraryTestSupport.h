#pragma once
// Support for the tests of the Quick Sync and MxPEG decoders: a binding unit
// bound to the fake Quick Sync and MxPEG library for a test's lifetime, with
// the fake's script and call record (the unit is bound to its own library
// again afterwards), and frames over test bytes.
#include <dlfcn.h>

#include <vector>

#include <gtest/gtest.h>

#include "lib/base/tests/TestFolders.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/tests/CodecLibraryBindingTestSupport.h"
#include "lib/media/tests/codec_variants/FakeVideoLibraryScript.h"

namespace sentrova::media::codec_test {

// A frame of the given type over bytes.
inline TVideoFrame VideoFrameOf(const std::vector<std::uint8_t>& bytes, std::uint16_t frameType) {
  TVideoFrame frame;
  frame.Data = bytes.data();
  frame.Len = static_cast<std::int32_t>(bytes.size());
  frame.FrameType = frameType;
  return frame;
}

class TFakeVideoLibraryTest : public ::testing::Test {
 protected:
  explicit TFakeVideoLibraryTest(const TUnit& unit) : unit_(unit) {}

  void SetUp() override {
    const std::string file = Variant("fakevideo");
    ASSERT_TRUE(LoadVariantFile(unit_, file));
    void* lib = SecondHandle(file);
    ASSERT_NE(lib, nullptr);
    setScript_ = reinterpret_cast<TFakeVideoSetScript>(::dlsym(lib, "FakeVideoSetScript"));
    auto calls = reinterpret_cast<TFakeVideoCallsProc>(::dlsym(lib, "FakeVideoCalls"));
    ::dlclose(lib);
    ASSERT_NE(setScript_, nullptr);
    ASSERT_NE(calls, nullptr);
    Calls = calls();
  }
  void TearDown() override {
    unit_.Unload();
    unit_.SetFileName("");
    unit_.Load();
  }

  // Sets what the fake answers and zeroes its call record.
  void Script(const TFakeVideoScript& script) { setScript_(&script); }

  const TFakeVideoCalls* Calls = nullptr;

 private:
  const TUnit& unit_;
  base::testing::TTestRegistry registry_;
  TFakeVideoSetScript setScript_ = nullptr;
};

}  // namespace sentrova::media::codec_test
