#pragma once
// Binding of the MPEG-4 library
// ("SNV64CodecMPEG4.dll", version 1.1 or a later 1.x). The library is loaded while
// the program loads and freed when it unloads; a missing library, one of
// another version or one without its version routines is not used, and every
// procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVCodecMPEG4Procs {
  codeclib::TCreateCodec MPEG4CreateDecoder = nullptr;
  codeclib::TFreeCodec MPEG4FreeDecoder = nullptr;
  codeclib::TDecodeData MPEG4DecodeData = nullptr;
  codeclib::TGetVideoParameters MPEG4GetVideoParameters = nullptr;
  codeclib::TCreateCodec MPEG4CreateEncoder = nullptr;
  codeclib::TFreeCodec MPEG4FreeEncoder = nullptr;
  codeclib::TSetGeneralEncodingParameters MPEG4SetGeneralEncodingParameters = nullptr;
  codeclib::TEncodeData MPEG4EncodeData = nullptr;
  codeclib::TGetEncodedData MPEG4GetEncodedData = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVCodecMPEG4Procs SNVCodecMPEG4;

bool MPEG4LibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadMPEG4Library();
void UnloadMPEG4Library();
// The file the loader takes ("SNV64CodecMPEG4.dll" unless set; tests set absolute names).
std::string GetMPEG4LibraryFileName();
void SetMPEG4LibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
