#pragma once
// What the fake H.264 library answers, set by the tests through its extra entry
// point FakeVideoCodecSetScript (which also clears the counts), and what it was
// asked, read through FakeVideoCodecCalls.
#include <cstdint>

struct TFakeVideoCodecScript {
  // DecodeData answers these in turn; the last one repeats.
  std::int32_t Results[8] = {0};
  std::int32_t ResultCount = 1;
  // What GetVideoParameters reports.
  bool ParametersResult = true;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Fourth = 1;
  // What H264ChangeVideoDecodingSpeed answers (where it exists).
  bool SpeedResult = true;
};

struct TFakeVideoCodecCalls {
  std::int32_t Creates = 0;
  std::int32_t Frees = 0;
  std::int32_t DecodeData = 0;
  std::int32_t GetVideoParameters = 0;
  std::int32_t ChangeSpeed = 0;
  std::int32_t LastSpeed = 0;
  // The data, length, pixels and fourth value of the last DecodeData call.
  const std::uint8_t* LastData = nullptr;
  std::int32_t LastLen = 0;
  const std::uint8_t* LastPixels = nullptr;
  std::int32_t LastFourth = 0;
};

extern "C" {
using TFakeVideoCodecSetScript = void (*)(const TFakeVideoCodecScript*);
using TFakeVideoCodecGetCalls = void (*)(TFakeVideoCodecCalls*);
}
