#pragma once
// Binding of the JPEG library ("SNV64CodecJPEG.dll", version 1.0 or a later
// 1.x). The library is loaded while the program loads and freed when it
// unloads; a missing library, one of another version or one without its
// version routines is not used, and every procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVCodecJPEGProcs {
  codeclib::TCreateCodec JPEGCreateDecoder = nullptr;
  codeclib::TFreeCodec JPEGFreeDecoder = nullptr;
  codeclib::TJPEGRead JPEGRead = nullptr;
  codeclib::TJPEGDecode JPEGDecode = nullptr;
  codeclib::TCreateCodec JPEGCreateEncoder = nullptr;
  codeclib::TFreeCodec JPEGFreeEncoder = nullptr;
  codeclib::TJPEGEncode JPEGEncode = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVCodecJPEGProcs SNVCodecJPEG;

bool CodecJPEGLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadCodecJPEGLibrary();
void UnloadCodecJPEGLibrary();
// The file the loader takes ("SNV64CodecJPEG.dll" unless set; tests set absolute names).
std::string GetCodecJPEGLibraryFileName();
void SetCodecJPEGLibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
