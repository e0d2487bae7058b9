#pragma once
// The calling conventions of our codec libraries: the records they take and the
// types of their exported routines. The binding units and the libraries
// themselves both include this header, so the two sides cannot drift apart.
// Handles are opaque pointers; nullptr means none. Sizes are 32-bit signed.
#include <cstdint>

namespace sentrova::media::codeclib {

using THandle = void*;

// Parameters of the general library's video decoders.
struct TCodecVideoDecoderParams {
  std::int32_t ThreadCount = 1;
  bool DelayedOutput = false;
  std::int64_t GPUIndex = 0;
  void SetDefaults() { *this = TCodecVideoDecoderParams{}; }
};

// Parameters of the general library's audio encoders (and decoders).
struct TCodecAudioParams {
  std::int32_t Channels = 1;
  std::int32_t SampleRate = 8000;
  std::int32_t BitsPerSample = 16;
  std::int32_t BitRate = 64000;
  void SetDefaults() { *this = TCodecAudioParams{}; }
};

// What the AAC library's encoder is set up with (packed, as handed over).
#pragma pack(push, 1)
struct TAACEncoderParams {
  std::int32_t SampleRate = 8000;
  std::int32_t Channels = 1;
  std::int32_t BitRate = 0;
  bool Stereo = false;
};
#pragma pack(pop)

// Picture parameters a video decoder reports.
struct TVideoDecoderParameters {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Third = 0;
  std::int32_t Fourth = 0;
};

// General codec library audio encoder identifiers.
inline constexpr std::int32_t kAudioEncoderG726 = 0;
inline constexpr std::int32_t kAudioEncoderG711ALaw = 1;
inline constexpr std::int32_t kAudioEncoderG711ULaw = 2;

// Results of the packet routines.
inline constexpr std::int32_t kPacketDone = 0;
inline constexpr std::int32_t kPacketMoreInput = 1;
inline constexpr std::int32_t kPacketFailed = 2;
inline constexpr std::int32_t kPacketError = 3;
// What the routines without insides (speech codecs, audio decoding) answer.
inline constexpr std::int32_t kNotAvailable = 4;

extern "C" {
// Every library.
using TGetVersion = std::int32_t (*)();
// Per-codec video libraries (prefix H263, H264 or MPEG4).
using TCreateCodec = THandle (*)();
using TFreeCodec = void (*)(THandle);
using TDecodeData = std::int32_t (*)(THandle, const std::uint8_t* data, std::int32_t len, std::uint8_t* pixels,
                                     std::int32_t fourth);
using TGetVideoParameters = bool (*)(THandle, TVideoDecoderParameters* params);
using TChangeVideoDecodingSpeed = bool (*)(THandle, std::int32_t speed);
using TSetGeneralEncodingParameters = bool (*)(THandle, const std::int32_t* params7);
using TEncodeData = std::int32_t (*)(THandle, const std::uint8_t* pixels, std::int32_t imageSize,
                                     std::int32_t* size);
using TGetEncodedData = bool (*)(THandle, std::uint8_t* dest, std::int32_t size, std::int32_t* kind);
// General codec library.
using TGetDataPointerCount = std::int32_t (*)(THandle frame);
using TCreateVideoDecoder = THandle (*)(std::int32_t codecId, const TCodecVideoDecoderParams* params);
using TDecodeVideoPacket = THandle (*)(THandle ctx, const std::uint8_t* data, std::int32_t len,
                                       std::int32_t* width, std::int32_t* height, bool* ready,
                                       std::int32_t* status);
using TCreateAudioCodec = THandle (*)(std::int32_t codecId, const TCodecAudioParams* params);
using TAudioPacket = std::int32_t (*)(THandle ctx, const std::uint8_t* in, std::int32_t* inLen,
                                      std::uint8_t* out, std::int32_t* outLen);
using TGetAVFrameData = void (*)(THandle frame, std::int32_t plane, std::uint8_t** data, std::int32_t* stride);
using TFreeHandle = void (*)(THandle);
// Speech codecs (nothing in the system calls them).
using TInitSpeechCodec = bool (*)(THandle, std::int32_t codec, std::int32_t rate);
using TSpeechData = std::int32_t (*)(THandle, const std::uint8_t* in, std::int32_t inLen, std::uint8_t* out,
                                     std::int32_t* outLen);
// AAC library.
using TAACInitEncoder = bool (*)(THandle, const TAACEncoderParams* params, std::int32_t* inputFrameSize,
                                 std::int32_t* second);
using TAACEncodeData = std::int32_t (*)(THandle, const std::uint8_t* in, std::int32_t inLen, std::uint8_t* out,
                                        std::int32_t* outLen);
using TAACInitDecoder = bool (*)(THandle, const std::uint8_t* config, std::int32_t configLen);
using TAACDecodeData = std::int32_t (*)(THandle, const std::uint8_t* in, std::int32_t inLen, std::uint8_t* out,
                                        std::int32_t* outLen);
using TAACGetAudioParameters = bool (*)(THandle, TCodecAudioParams* params);
// Image utilities.
using TResizeRGB24 = bool (*)(const std::uint8_t* src, std::int32_t srcStride, std::int32_t srcWidth,
                              std::int32_t srcHeight, std::uint8_t* dst, std::int32_t dstStride,
                              std::int32_t dstWidth, std::int32_t dstHeight);
using TConvertYUV420 = bool (*)(const std::uint8_t* const planes[3], const std::int32_t strides[3],
                                std::uint8_t* dst, std::int32_t dstStride, std::int32_t width,
                                std::int32_t height);
using TConvertYCbCr420 = bool (*)(const std::uint8_t* luma, std::int32_t lumaStride, const std::uint8_t* chroma,
                                  std::int32_t chromaStride, std::uint8_t* dst, std::int32_t dstStride,
                                  std::int32_t width, std::int32_t height);
}

// JPEG, Quick Sync and MxPEG libraries.
extern "C" {
// JPEG: decoders and encoders are created and freed with TCreateCodec / TFreeCodec.
using TJPEGRead = bool (*)(THandle, const std::uint8_t* data, std::int32_t len, std::int32_t* width,
                           std::int32_t* height);
using TJPEGDecode = bool (*)(THandle, const std::uint8_t* data, std::int32_t len, std::uint8_t* pixels);
// params4: width, height, 1, quality; size: capacity in, JPEG length out.
using TJPEGEncode = bool (*)(THandle, const std::uint8_t* pixels, const std::int32_t* params4, std::uint8_t* dest,
                             std::int32_t* size);
// Quick Sync: codec 0 H.264, 1 H.265.
using TCreateQuickSyncDecoder = THandle (*)(std::int32_t codec);
using TDecodeVideoFrame = std::int32_t (*)(THandle, const std::uint8_t* data, std::int32_t len, bool keyFrame,
                                           std::int32_t* unused, std::uint8_t** plane, std::int32_t* width,
                                           std::int32_t* height, std::int32_t* pitch, std::int32_t* planeHeight);
// MxPEG: the pixels stay the library's.
using TMxPEGDecodeData = std::int32_t (*)(THandle, const std::uint8_t* data, std::int32_t len,
                                          std::uint8_t** pixels, std::int32_t* pixelBytes);
}

}  // namespace sentrova::media::codeclib
