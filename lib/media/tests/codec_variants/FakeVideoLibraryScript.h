#pragma once
// What the fake Quick Sync and MxPEG library answers, set by the tests through
// its extra entry point FakeVideoSetScript (which also zeroes the record of
// calls that FakeVideoCalls returns).
//
// Quick Sync pictures are semi-planar 4:2:0 in BT.601 limited range: the upper
// half of the picture red, the lower half blue; the luma rows between Height
// and PlaneHeight are white, so chroma read from there comes out wrong.
// MxPEG pixels are PixelBytes bytes counting up from 0 (modulo 256).
#include <cstdint>

struct TFakeVideoScript {
  // Quick Sync DecodeVideoFrame.
  std::int32_t QuickSyncAnswer = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Pitch = 0;
  std::int32_t PlaneHeight = 0;
  // MxPEG: MxPEGDecodeData answers with PixelBytes bytes, MxPEGGetVideoParameters
  // with Width and Height.
  std::int32_t MxPEGAnswer = 0;
  std::int32_t PixelBytes = 0;
};

struct TFakeVideoCalls {
  std::int32_t Created = 0;
  std::int32_t Freed = 0;
  std::int32_t LastCodec = -1;
  std::int32_t Decodes = 0;
  // What the last decode call was given.
  const std::uint8_t* LastData = nullptr;
  std::int32_t LastLen = 0;
  bool LastKeyFrame = false;
};

extern "C" {
using TFakeVideoSetScript = void (*)(const TFakeVideoScript*);
using TFakeVideoCallsProc = const TFakeVideoCalls* (*)();
}
