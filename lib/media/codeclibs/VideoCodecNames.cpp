// The video names of our per-codec libraries and of the combined decoder
// library. Their decoding and encoding insides come later; until then every
// creator gives no handle, every test answers False and every coding routine
// answers 4, so callers treat the codec as unavailable.
// CODECLIB_DECODERS lists the prefixes whose decoder names are exported,
// CODECLIB_ENCODERS those whose encoder names are.
#include "lib/media/codeclibs/CodecLibExport.h"

using namespace sentrova::media::codeclib;

#define CODECLIB_DECODER_NAMES(P)                                                                     \
  CODECLIB_EXPORT THandle P##CreateDecoder() { return nullptr; }                                     \
  CODECLIB_EXPORT void P##FreeDecoder(THandle) {}                                                     \
  CODECLIB_EXPORT std::int32_t P##DecodeData(THandle, const std::uint8_t*, std::int32_t, std::uint8_t*, \
                                             std::int32_t) {                                         \
    return kNotAvailable;                                                                             \
  }                                                                                                   \
  CODECLIB_EXPORT bool P##GetVideoParameters(THandle, TVideoDecoderParameters*) { return false; }

#define CODECLIB_ENCODER_NAMES(P)                                                                          \
  CODECLIB_EXPORT THandle P##CreateEncoder() { return nullptr; }                                          \
  CODECLIB_EXPORT void P##FreeEncoder(THandle) {}                                                          \
  CODECLIB_EXPORT bool P##SetGeneralEncodingParameters(THandle, const std::int32_t*) { return false; }    \
  CODECLIB_EXPORT std::int32_t P##EncodeData(THandle, const std::uint8_t*, std::int32_t, std::int32_t*) { \
    return kNotAvailable;                                                                                  \
  }                                                                                                        \
  CODECLIB_EXPORT bool P##GetEncodedData(THandle, std::uint8_t*, std::int32_t, std::int32_t*) { return false; }

#ifdef CODECLIB_H263_DECODER
CODECLIB_DECODER_NAMES(H263)
#endif
#ifdef CODECLIB_H264_DECODER
CODECLIB_DECODER_NAMES(H264)
CODECLIB_EXPORT bool H264ChangeVideoDecodingSpeed(THandle, std::int32_t) { return false; }
#endif
#ifdef CODECLIB_H264_ENCODER
CODECLIB_ENCODER_NAMES(H264)
#endif
#ifdef CODECLIB_MPEG4_DECODER
CODECLIB_DECODER_NAMES(MPEG4)
#endif
#ifdef CODECLIB_MPEG4_ENCODER
CODECLIB_ENCODER_NAMES(MPEG4)
#endif
