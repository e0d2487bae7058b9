// A fake encoder library (version 1.1) with the MPEG-4 and the H.264 encoder
// entry points, both answering as the test's script says and recording what
// they are asked. It loads in place of either library.
#include <algorithm>

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/tests/codec_variants/FakeVideoEncoderScript.h"

using namespace sentrova::media::codeclib;

namespace {
TFakeVideoEncoderScript script;
TFakeVideoEncoderCalls calls;
// Its address is the one handle every create call returns, under both name sets.
int instance = 0;
// The position in script.Kinds; it only advances on successful GetEncodedData calls.
int nextKind = 0;

// These helpers serve both the MPEG4 and H264 names, so the calls through either set add to one
// shared record.
THandle CreateEncoder() {
  ++calls.Creates;
  return &instance;
}
void FreeEncoder(THandle) { ++calls.Frees; }
// Exactly seven values are copied into the record, whatever the answer.
bool SetParameters(THandle, const std::int32_t* params7) {
  ++calls.SetParameters;
  std::copy(params7, params7 + 7, calls.Parameters);
  return script.ParametersResult;
}
// The call is recorded before answering. FirstPixel keeps its previous value when imageSize is
// below 3. A nonzero EncodeResult wins over the capacity check. With capacity 10 and EncodedSize
// 16 the answer is 4 and *size stays 10.
std::int32_t EncodeData(THandle, const std::uint8_t* pixels, std::int32_t imageSize, std::int32_t* size) {
  ++calls.EncodeData;
  calls.LastImageSize = imageSize;
  calls.LastCapacity = *size;
  if (imageSize >= 3) std::copy(pixels, pixels + 3, calls.FirstPixel);
  if (script.EncodeResult != 0) return script.EncodeResult;
  if (*size < script.EncodedSize) return 4;
  *size = script.EncodedSize;
  return 0;
}
// The bytes 0, 1, 2, ... wrap at 256, since each is cast to one byte. A false answer leaves dest
// and kind untouched.
bool GetEncodedData(THandle, std::uint8_t* dest, std::int32_t size, std::int32_t* kind) {
  ++calls.GetEncodedData;
  calls.LastGetSize = size;
  if (!script.EncodedResult) return false;
  for (std::int32_t i = 0; i < size; ++i) dest[i] = static_cast<std::uint8_t>(i);
  *kind = script.Kinds[nextKind];
  if (nextKind + 1 < script.KindCount) ++nextKind;
  return true;
}
}  // namespace

// Restarts the kind sequence at Kinds[0].
CODECLIB_EXPORT void FakeVideoEncoderSetScript(const TFakeVideoEncoderScript* s) {
  script = *s;
  calls = TFakeVideoEncoderCalls{};
  nextKind = 0;
}
CODECLIB_EXPORT void FakeVideoEncoderCalls(TFakeVideoEncoderCalls* out) { *out = calls; }

// Defines the five exported encoder entry points under prefix P, each forwarding to the shared
// helper of the same role.
#define FAKE_ENCODER_NAMES(P)                                                                                   \
  CODECLIB_EXPORT THandle P##CreateEncoder() { return CreateEncoder(); }                                       \
  CODECLIB_EXPORT void P##FreeEncoder(THandle handle) { FreeEncoder(handle); }                                 \
  CODECLIB_EXPORT bool P##SetGeneralEncodingParameters(THandle handle, const std::int32_t* params7) {          \
    return SetParameters(handle, params7);                                                                     \
  }                                                                                                            \
  CODECLIB_EXPORT std::int32_t P##EncodeData(THandle handle, const std::uint8_t* pixels, std::int32_t imageSize, \
                                             std::int32_t* size) {                                             \
    return EncodeData(handle, pixels, imageSize, size);                                                        \
  }                                                                                                            \
  CODECLIB_EXPORT bool P##GetEncodedData(THandle handle, std::uint8_t* dest, std::int32_t size, std::int32_t* kind) { \
    return GetEncodedData(handle, dest, size, kind);                                                           \
  }

// Both prefixes share one script and one record, so the library answers the same whichever one it
// is loaded as.
FAKE_ENCODER_NAMES(MPEG4)
FAKE_ENCODER_NAMES(H264)
