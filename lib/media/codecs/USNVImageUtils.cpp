/*
 * Binds the image-utility library's resize and YUV-conversion exports into the global
 * SNVImageUtils table, loading it during static initialization and freeing it at exit. One
 * function-local binding, created on first use, backs every public function, and the loader
 * object's first call constructs it, so it outlives that object's destructor.
 */
#include "lib/media/codecs/USNVImageUtils.h"

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TSNVImageUtilsProcs SNVImageUtils;

namespace {

TCodecLibraryBinding& Binding() {
  // {1, 2, true} is the version requirement the header describes; GetMajorVersion, GetMinorVersion
  // and GetBugfixVersion are bound like any other export.
  static TCodecLibraryBinding binding("SNV64ImageUtils.dll", {1, 2, true},
      {
          CodecEntry("ResizeRGB24Nearest", SNVImageUtils.ResizeRGB24Nearest),
          CodecEntry("ResizeRGB24Linear", SNVImageUtils.ResizeRGB24Linear),
          CodecEntry("ConvertYUV420ToBGR", SNVImageUtils.ConvertYUV420ToBGR),
          CodecEntry("ConvertYUV420ToRGB", SNVImageUtils.ConvertYUV420ToRGB),
          CodecEntry("ConvertYCbCr420ToBGR", SNVImageUtils.ConvertYCbCr420ToBGR),
          CodecEntry("ConvertYCbCr420ToRGB", SNVImageUtils.ConvertYCbCr420ToRGB),
          CodecEntry("GetMajorVersion", SNVImageUtils.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVImageUtils.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVImageUtils.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() { LoadImageUtilsLibrary(); }
  ~TLoadAtProgramLoad() { UnloadImageUtilsLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool ImageUtilsLibraryLoaded() { return Binding().Loaded(); }
bool LoadImageUtilsLibrary() { return Binding().Load(); }
void UnloadImageUtilsLibrary() { Binding().Unload(); }
std::string GetImageUtilsLibraryFileName() { return Binding().FileName(); }
void SetImageUtilsLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
