#pragma once
// Binding of the image-utility library (resizing and YUV to 24-bit conversion)
// ("SNV64ImageUtils.dll", version 1.2 or a later 1.x). The library is loaded while
// the program loads and freed when it unloads; a missing library, one of
// another version or one without GetMinorVersion is not used (one without any
// version routine is kept), and every procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVImageUtilsProcs {
  codeclib::TResizeRGB24 ResizeRGB24Nearest = nullptr;
  codeclib::TResizeRGB24 ResizeRGB24Linear = nullptr;
  codeclib::TConvertYUV420 ConvertYUV420ToBGR = nullptr;
  codeclib::TConvertYUV420 ConvertYUV420ToRGB = nullptr;
  codeclib::TConvertYCbCr420 ConvertYCbCr420ToBGR = nullptr;
  codeclib::TConvertYCbCr420 ConvertYCbCr420ToRGB = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVImageUtilsProcs SNVImageUtils;

bool ImageUtilsLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadImageUtilsLibrary();
void UnloadImageUtilsLibrary();
// The file the loader takes ("SNV64ImageUtils.dll" unless set; tests set absolute names).
std::string GetImageUtilsLibraryFileName();
void SetImageUtilsLibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
