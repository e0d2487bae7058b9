#pragma once
// What the fake encoder library answers, set by the tests through its extra
// entry point FakeVideoEncoderSetScript (which also clears the record), and what
// it was asked, read through FakeVideoEncoderCalls.
#include <cstdint>

struct TFakeVideoEncoderScript {
  // What SetGeneralEncodingParameters answers.
  bool ParametersResult = true;
  // What EncodeData answers; on 0 it reports EncodedSize (or 4, no room, when
  // the capacity it is given is smaller).
  std::int32_t EncodeResult = 0;
  std::int32_t EncodedSize = 16;
  // What GetEncodedData answers; on True it writes the bytes 0, 1, 2, ... and
  // the kinds below in turn (the last one repeats).
  bool EncodedResult = true;
  std::int32_t Kinds[8] = {1};
  std::int32_t KindCount = 1;
};

struct TFakeVideoEncoderCalls {
  std::int32_t Creates = 0;
  std::int32_t Frees = 0;
  std::int32_t SetParameters = 0;
  std::int32_t EncodeData = 0;
  std::int32_t GetEncodedData = 0;
  // The record of the last SetGeneralEncodingParameters call.
  std::int32_t Parameters[7] = {0};
  // The image size and the capacity of the last EncodeData call, and the first
  // three bytes of its pixels.
  std::int32_t LastImageSize = 0;
  std::int32_t LastCapacity = 0;
  std::uint8_t FirstPixel[3] = {0};
  // The size of the last GetEncodedData call.
  std::int32_t LastGetSize = 0;
};

extern "C" {
using TFakeVideoEncoderSetScript = void (*)(const TFakeVideoEncoderScript*);
using TFakeVideoEncoderGetCalls = void (*)(TFakeVideoEncoderCalls*);
}
