// A fake H.264 library (version 1.1) whose decoder answers as the test's script
// says and counts what it is asked. Built with FAKE_VIDEO_WITHOUT_SPEED it lacks
// H264ChangeVideoDecodingSpeed.
#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/tests/codec_variants/FakeVideoCodecScript.h"

using namespace sentrova::media::codeclib;

namespace {
TFakeVideoCodecScript script;
TFakeVideoCodecCalls calls;
// Its address is the one handle that every H264CreateDecoder call returns.
int instance = 0;
int nextResult = 0;
}  // namespace

// Restarts the result sequence at Results[0].
CODECLIB_EXPORT void FakeVideoCodecSetScript(const TFakeVideoCodecScript* s) {
  script = *s;
  calls = TFakeVideoCodecCalls{};
  nextResult = 0;
}
CODECLIB_EXPORT void FakeVideoCodecCalls(TFakeVideoCodecCalls* out) { *out = calls; }

CODECLIB_EXPORT THandle H264CreateDecoder() {
  ++calls.Creates;
  return &instance;
}
CODECLIB_EXPORT void H264FreeDecoder(THandle) { ++calls.Frees; }
// The arguments are recorded before answering. With ResultCount 3, successive calls answer
// Results[0], Results[1], Results[2], then Results[2] again.
CODECLIB_EXPORT std::int32_t H264DecodeData(THandle, const std::uint8_t* data, std::int32_t len,
                                            std::uint8_t* pixels, std::int32_t fourth) {
  ++calls.DecodeData;
  calls.LastData = data;
  calls.LastLen = len;
  calls.LastPixels = pixels;
  calls.LastFourth = fourth;
  const std::int32_t result = script.Results[nextResult];
  if (nextResult + 1 < script.ResultCount) ++nextResult;
  return result;
}
CODECLIB_EXPORT bool H264GetVideoParameters(THandle, TVideoDecoderParameters* params) {
  ++calls.GetVideoParameters;
  // On failure the parameters are left untouched.
  if (!script.ParametersResult) return false;
  params->Width = script.Width;
  params->Height = script.Height;
  params->Fourth = script.Fourth;
  return true;
}
#ifndef FAKE_VIDEO_WITHOUT_SPEED
// Records the speed and answers SpeedResult whatever the speed.
CODECLIB_EXPORT bool H264ChangeVideoDecodingSpeed(THandle, std::int32_t speed) {
  ++calls.ChangeSpeed;
  calls.LastSpeed = speed;
  return script.SpeedResult;
}
#endif
