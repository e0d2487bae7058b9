#pragma once
// Binding of the combined decoder library (H.263, H.264 and MPEG-4 decoding)
// ("SNVDecoders.dll", version 4.1 or a later 4.x). The library is loaded while
// the program loads and freed when it unloads; a missing library, one of
// another version or one without its version routines is not used, and every
// procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVDecodersProcs {
  codeclib::TCreateCodec MPEG4CreateDecoder = nullptr;
  codeclib::TFreeCodec MPEG4FreeDecoder = nullptr;
  codeclib::TDecodeData MPEG4DecodeData = nullptr;
  codeclib::TGetVideoParameters MPEG4GetVideoParameters = nullptr;
  codeclib::TCreateCodec H263CreateDecoder = nullptr;
  codeclib::TFreeCodec H263FreeDecoder = nullptr;
  codeclib::TDecodeData H263DecodeData = nullptr;
  codeclib::TGetVideoParameters H263GetVideoParameters = nullptr;
  codeclib::TCreateCodec H264CreateDecoder = nullptr;
  codeclib::TFreeCodec H264FreeDecoder = nullptr;
  codeclib::TDecodeData H264DecodeData = nullptr;
  codeclib::TGetVideoParameters H264GetVideoParameters = nullptr;
  codeclib::TChangeVideoDecodingSpeed H264ChangeVideoDecodingSpeed = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVDecodersProcs SNVDecoders;

bool DecodersLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadDecodersLibrary();
void UnloadDecodersLibrary();
// The file the loader takes ("SNVDecoders.dll" unless set; tests set absolute names).
std::string GetDecodersLibraryFileName();
void SetDecodersLibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
