#pragma once
// Binding of the general codec library (video decoding, audio encoding)
// ("SNV64Codecs.dll", version 4.0 or a later 4.x). The library is loaded while
// the program loads and freed when it unloads; a missing library, one of
// another version or one without its version routines is not used, and every
// procedure variable stays nullptr.
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVCodecsProcs {
  codeclib::TGetDataPointerCount GetDataPointerCount = nullptr;
  codeclib::TCreateVideoDecoder CreateVideoDecoder = nullptr;
  codeclib::TDecodeVideoPacket DecodeVideoPacket = nullptr;
  codeclib::TCreateAudioCodec CreateAudioDecoder = nullptr;
  codeclib::TAudioPacket DecodeAudioPacket = nullptr;
  codeclib::TCreateAudioCodec CreateAudioEncoder = nullptr;
  codeclib::TAudioPacket EncodeAudioPacket = nullptr;
  codeclib::TGetAVFrameData GetAVFrameData = nullptr;
  codeclib::TFreeHandle FreeAVFrame = nullptr;
  codeclib::TFreeHandle FreeAVCodec = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVCodecsProcs SNVCodecs;

bool CodecsLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadCodecsLibrary();
void UnloadCodecsLibrary();
// The file the loader takes ("SNV64Codecs.dll" unless set; tests set absolute names).
std::string GetCodecsLibraryFileName();
void SetCodecsLibraryFileName(std::string_view fileName);

// Video codec identifiers of CreateVideoDecoder.
inline constexpr std::int32_t kCodecH264 = 0;
inline constexpr std::int32_t kCodecMPEG4 = 1;
inline constexpr std::int32_t kCodecH263 = 2;
inline constexpr std::int32_t kCodecH265 = 3;
inline constexpr std::int32_t kCodecH264NVIDIA = 4;
inline constexpr std::int32_t kCodecH265NVIDIA = 5;

// True for the codecs decoded on an NVIDIA GPU.
constexpr bool IsGPUVideoCodec(std::int32_t codecId) {
  return codecId == kCodecH264NVIDIA || codecId == kCodecH265NVIDIA;
}
constexpr bool IsGPUVideoCodec(std::uint32_t codecId) {
  return codecId == static_cast<std::uint32_t>(kCodecH264NVIDIA) ||
         codecId == static_cast<std::uint32_t>(kCodecH265NVIDIA);
}

// Create a decoder or audio encoder under the codec lock; nullptr when the
// library lacks the routine or it fails.
codeclib::THandle CodecsCreateVideoDecoder(std::int32_t codecId, const codeclib::TCodecVideoDecoderParams& params);
codeclib::THandle CodecsCreateAudioEncoder(std::int32_t codecId, const codeclib::TCodecAudioParams& params);
// Frees a context under the codec lock; nothing for nullptr.
void CodecsFreeCodec(codeclib::THandle handle);

}  // namespace sentrova::media
