#pragma once
// Binding of the H.264 library
// ("SNV64CodecH264.dll", version 1.1 or a later 1.x). The library is loaded while
// the program loads and freed when it unloads; a missing library, one of
// another version or one without its version routines is not used, and every
// procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVCodecH264Procs {
  codeclib::TCreateCodec H264CreateDecoder = nullptr;
  codeclib::TFreeCodec H264FreeDecoder = nullptr;
  codeclib::TDecodeData H264DecodeData = nullptr;
  codeclib::TGetVideoParameters H264GetVideoParameters = nullptr;
  codeclib::TChangeVideoDecodingSpeed H264ChangeVideoDecodingSpeed = nullptr;
  codeclib::TCreateCodec H264CreateEncoder = nullptr;
  codeclib::TFreeCodec H264FreeEncoder = nullptr;
  codeclib::TSetGeneralEncodingParameters H264SetGeneralEncodingParameters = nullptr;
  codeclib::TEncodeData H264EncodeData = nullptr;
  codeclib::TGetEncodedData H264GetEncodedData = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVCodecH264Procs SNVCodecH264;

bool H264LibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadH264Library();
void UnloadH264Library();
// The file the loader takes ("SNV64CodecH264.dll" unless set; tests set absolute names).
std::string GetH264LibraryFileName();
void SetH264LibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
