#pragma once
// Binding of the H.263 library
// ("SNV64CodecH263.dll", version 1.0 or a later 1.x). The library is loaded while
// the program loads and freed when it unloads; a missing library, one of
// another version or one without its version routines is not used, and every
// procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVCodecH263Procs {
  codeclib::TCreateCodec H263CreateDecoder = nullptr;
  codeclib::TFreeCodec H263FreeDecoder = nullptr;
  codeclib::TDecodeData H263DecodeData = nullptr;
  codeclib::TGetVideoParameters H263GetVideoParameters = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVCodecH263Procs SNVCodecH263;

bool H263LibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadH263Library();
void UnloadH263Library();
// The file the loader takes ("SNV64CodecH263.dll" unless set; tests set absolute names).
std::string GetH263LibraryFileName();
void SetH263LibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
