// The speech codec library. Nothing in the system calls it; every creator gives
// no handle, every set-up answers False and every coding routine answers 4.
#include "lib/media/codeclibs/CodecLibExport.h"

using namespace sentrova::media::codeclib;

CODECLIB_EXPORT THandle CreateSpeechDecoder() { return nullptr; }
CODECLIB_EXPORT void FreeSpeechDecoder(THandle) {}
CODECLIB_EXPORT bool InitSpeechDecoder(THandle, std::int32_t, std::int32_t) { return false; }
CODECLIB_EXPORT std::int32_t SpeechDecodeData(THandle, const std::uint8_t*, std::int32_t, std::uint8_t*,
                                              std::int32_t*) {
  return kNotAvailable;
}
CODECLIB_EXPORT THandle CreateSpeechEncoder() { return nullptr; }
CODECLIB_EXPORT void FreeSpeechEncoder(THandle) {}
CODECLIB_EXPORT bool InitSpeechEncoder(THandle, std::int32_t, std::int32_t) { return false; }
CODECLIB_EXPORT std::int32_t SpeechEncodeData(THandle, const std::uint8_t*, std::int32_t, std::uint8_t*,
                                              std::int32_t*) {
  return kNotAvailable;
}
