/*
 * Fills the SNVDecoders table from the combined decoder library through a lazily built binding,
 * loaded at program start and unloaded at exit. Its export names match those bound by the separate
 * H.263, H.264 and MPEG-4 bindings, but the entries here name only SNVDecoders fields, so each
 * library fills its own table.
 */
#include "lib/media/codecs/USNVDecoders.h"

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

// All members are nullptr constants, so the table is set before loadAtProgramLoad's constructor
// fills it.
TSNVDecodersProcs SNVDecoders;

namespace {

TCodecLibraryBinding& Binding() {
  // Built on first use in loadAtProgramLoad's constructor, so it is destroyed after that object's
  // destructor has unloaded the library.
  static TCodecLibraryBinding binding("SNVDecoders.dll", {4, 1, false},
      {
          CodecEntry("MPEG4CreateDecoder", SNVDecoders.MPEG4CreateDecoder),
          CodecEntry("MPEG4FreeDecoder", SNVDecoders.MPEG4FreeDecoder),
          CodecEntry("MPEG4DecodeData", SNVDecoders.MPEG4DecodeData),
          CodecEntry("MPEG4GetVideoParameters", SNVDecoders.MPEG4GetVideoParameters),
          CodecEntry("H263CreateDecoder", SNVDecoders.H263CreateDecoder),
          CodecEntry("H263FreeDecoder", SNVDecoders.H263FreeDecoder),
          CodecEntry("H263DecodeData", SNVDecoders.H263DecodeData),
          CodecEntry("H263GetVideoParameters", SNVDecoders.H263GetVideoParameters),
          CodecEntry("H264CreateDecoder", SNVDecoders.H264CreateDecoder),
          CodecEntry("H264FreeDecoder", SNVDecoders.H264FreeDecoder),
          CodecEntry("H264DecodeData", SNVDecoders.H264DecodeData),
          CodecEntry("H264GetVideoParameters", SNVDecoders.H264GetVideoParameters),
          CodecEntry("H264ChangeVideoDecodingSpeed", SNVDecoders.H264ChangeVideoDecodingSpeed),
          CodecEntry("GetMajorVersion", SNVDecoders.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVDecoders.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVDecoders.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() { LoadDecodersLibrary(); }
  ~TLoadAtProgramLoad() { UnloadDecodersLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool DecodersLibraryLoaded() { return Binding().Loaded(); }
bool LoadDecodersLibrary() { return Binding().Load(); }
void UnloadDecodersLibrary() { Binding().Unload(); }
std::string GetDecodersLibraryFileName() { return Binding().FileName(); }
void SetDecodersLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
