#pragma once
// Binding of the AAC library; it is loaded with all floating-point exceptions masked
// ("SNV64CodecAAC.dll", version 2.0 or a later 2.x). The library is loaded while
// the program loads and freed when it unloads; a missing library, one of
// another version or one without its version routines is not used, and every
// procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVCodecAACProcs {
  codeclib::TCreateCodec AACCreateDecoder = nullptr;
  codeclib::TFreeCodec AACFreeDecoder = nullptr;
  codeclib::TAACInitDecoder AACInitDecoder = nullptr;
  codeclib::TAACDecodeData AACDecodeData = nullptr;
  codeclib::TAACGetAudioParameters AACGetAudioParameters = nullptr;
  codeclib::TCreateCodec AACCreateEncoder = nullptr;
  codeclib::TFreeCodec AACFreeEncoder = nullptr;
  codeclib::TAACInitEncoder AACInitEncoder = nullptr;
  codeclib::TAACEncodeData AACEncodeData = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVCodecAACProcs SNVCodecAAC;

bool AACLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadAACLibrary();
void UnloadAACLibrary();
// The file the loader takes ("SNV64CodecAAC.dll" unless set; tests set absolute names).
std::string GetAACLibraryFileName();
void SetAACLibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
