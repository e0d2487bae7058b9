#pragma once
// Binding of the MxPEG library ("SNV64CodecMxPEG.dll", version 1.0 or a later
// 1.x). The library is loaded while the program loads and freed when it
// unloads; a missing library, one of another version or one without its
// version routines is not used, and every procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVCodecMxPEGProcs {
  codeclib::TCreateCodec MxPEGCreateDecoder = nullptr;
  codeclib::TFreeCodec MxPEGFreeDecoder = nullptr;
  codeclib::TMxPEGDecodeData MxPEGDecodeData = nullptr;
  codeclib::TGetVideoParameters MxPEGGetVideoParameters = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVCodecMxPEGProcs SNVCodecMxPEG;

bool MxPEGLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadMxPEGLibrary();
void UnloadMxPEGLibrary();
// The file the loader takes ("SNV64CodecMxPEG.dll" unless set; tests set absolute names).
std::string GetMxPEGLibraryFileName();
void SetMxPEGLibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
