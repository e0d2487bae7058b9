// A stand-in for the Quick Sync and MxPEG libraries (it exports both families
// and answers version 1.1), answering what the tests script and recording the
// calls it gets.
#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/tests/codec_variants/FakeVideoLibraryScript.h"

using namespace sentrova::media::codeclib;

namespace {
// The answers every exported call reads; FakeVideoSetScript replaces it as a whole.
TFakeVideoScript script;
// FakeVideoCalls hands out the address of this object, so a test reads the counts live, with no
// further call after each decode.
TFakeVideoCalls calls;
// Backs the pointer that both decode families hand out; the next decode reassigns or resizes it,
// which may move the bytes, so a test reads one picture before asking for the next.
std::vector<std::uint8_t> picture;
// Every created decoder, of either family, is the address of this int, and the handles passed back
// in are ignored.
int decoder = 0;

// Fills rows [from, to) of the block at pitch bytes with value pairs.
void FillRows(std::int32_t from, std::int32_t to, std::uint8_t first, std::uint8_t second) {
  // A negative from is clamped to row 0, and an empty range (to <= from) writes nothing; with
  // Height 5, the red rows are 0 and 1 (Height / 2 = 2) and the blue rows are 2 to 4.
  for (std::int32_t y = std::max(from, 0); y < to; ++y)
    for (std::int32_t x = 0; x < script.Pitch; ++x)
      picture[static_cast<std::size_t>(y) * script.Pitch + x] = x % 2 == 0 ? first : second;
}

// Decodes counts the calls of both families, and the Last fields hold only the latest one; MxPEG
// calls always record keyFrame as false.
void Record(const std::uint8_t* data, std::int32_t len, bool keyFrame) {
  ++calls.Decodes;
  calls.LastData = data;
  calls.LastLen = len;
  calls.LastKeyFrame = keyFrame;
}
}  // namespace

CODECLIB_EXPORT void FakeVideoSetScript(const TFakeVideoScript* s) {
  script = *s;
  // Each new script also starts a fresh record, so the counts cover only the calls made after it.
  calls = TFakeVideoCalls{};
}
CODECLIB_EXPORT const TFakeVideoCalls* FakeVideoCalls() { return &calls; }

CODECLIB_EXPORT THandle CreateVideoDecoder(std::int32_t codec) {
  ++calls.Created;
  calls.LastCodec = codec;
  // LastCodec holds only the codec of the latest create; Created counts every create, MxPEG ones
  // included.
  return &decoder;
}
CODECLIB_EXPORT void FreeVideoDecoder(THandle) { ++calls.Freed; }

CODECLIB_EXPORT std::int32_t DecodeVideoFrame(THandle, const std::uint8_t* data, std::int32_t len, bool keyFrame,
                                              std::int32_t* reserved, std::uint8_t** planes, std::int32_t* width,
                                              std::int32_t* height, std::int32_t* pitch, std::int32_t* planeHeight) {
  Record(data, len, keyFrame);
  *reserved = 7;
  // A nonzero scripted answer returns before any picture is made, leaving every output except
  // reserved untouched.
  if (script.QuickSyncAnswer != 0) return script.QuickSyncAnswer;
  // Luma: red above the middle, blue below, white padding; chroma below PlaneHeight.
  const std::int32_t chromaRows = std::max((script.Height + 1) / 2, 0);
  // The buffer is Pitch * (PlaneHeight + chromaRows) zero bytes, with negatives clamped to 0:
  // Pitch 8, PlaneHeight 6 and Height 5 give 8 * 9 = 72 bytes.
  picture.assign(static_cast<std::size_t>(std::max(script.Pitch, 0)) * std::max(script.PlaneHeight + chromaRows, 0), 0);
  FillRows(0, script.Height / 2, 81, 81);
  FillRows(script.Height / 2, script.Height, 41, 41);
  FillRows(script.Height, script.PlaneHeight, 235, 235);
  // The first chromaRows / 2 chroma rows carry the pairs for the upper half and the rest carry
  // those for the lower half; with 3 chroma rows that is 1 row, then 2.
  FillRows(script.PlaneHeight, script.PlaneHeight + chromaRows / 2, 90, 240);
  FillRows(script.PlaneHeight + chromaRows / 2, script.PlaneHeight + chromaRows, 240, 110);
  *planes = picture.data();
  *width = script.Width;
  *height = script.Height;
  *pitch = script.Pitch;
  *planeHeight = script.PlaneHeight;
  return 0;
}

CODECLIB_EXPORT THandle MxPEGCreateDecoder() {
  ++calls.Created;
  return &decoder;
}
CODECLIB_EXPORT void MxPEGFreeDecoder(THandle) { ++calls.Freed; }

CODECLIB_EXPORT std::int32_t MxPEGDecodeData(THandle, const std::uint8_t* data, std::int32_t len,
                                             std::uint8_t** pixels, std::int32_t* pixelBytes) {
  Record(data, len, false);
  // A negative PixelBytes gives an empty buffer, yet *pixelBytes still reports the negative value.
  picture.resize(static_cast<std::size_t>(std::max(script.PixelBytes, 0)));
  // The cast wraps, so byte 256 is 0 again.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i);
  *pixels = picture.data();
  *pixelBytes = script.PixelBytes;
  // The pixels and their count are filled even when the scripted answer is nonzero.
  return script.MxPEGAnswer;
}

CODECLIB_EXPORT bool MxPEGGetVideoParameters(THandle, TVideoDecoderParameters* params) {
  params->Width = script.Width;
  params->Height = script.Height;
  // Always succeeds, for any handle.
  return true;
}
