#pragma once
// What the fake general codec library answers, set by the tests through its
// extra entry point FakeCodecsSetScript (which also zeroes the counts), and
// what it counted, read through FakeCodecsGetCounts. It takes every codec
// identifier from 0 to 5, the GPU ones (4, 5) included, and hands out pictures
// of one colour: three planes for 0 to 3, luma and interleaved chroma for 4
// and 5.
#include <cstdint>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

struct TFakeCodecsScript {
  // CreateVideoDecoder answers nullptr.
  bool FailCreate = false;
  // What DecodeVideoPacket answers: its status and ready flag, and whether it
  // hands out a picture (also alongside a failure, which the caller must free).
  std::int32_t Status = 0;
  bool Ready = true;
  bool Picture = true;
  std::int32_t Width = 16;
  std::int32_t Height = 16;
  // The picture's colour (BT.601, limited range; the default is pure red).
  std::uint8_t Y = 81, Cb = 90, Cr = 240;
};

struct TFakeCodecsCounts {
  std::int32_t Creates = 0;       // decoders handed out
  std::int32_t CodecsFreed = 0;
  std::int32_t Decodes = 0;
  std::int32_t PicturesOut = 0;
  std::int32_t PicturesFreed = 0;
  // The length of the last packet.
  std::int32_t LastLen = -1;
  // The last CreateVideoDecoder call.
  std::int32_t LastCodecId = -1;
  sentrova::media::codeclib::TCodecVideoDecoderParams LastParams;
};

extern "C" {
using TFakeCodecsSetScript = void (*)(const TFakeCodecsScript*);
using TFakeCodecsGetCounts = void (*)(TFakeCodecsCounts*);
}
