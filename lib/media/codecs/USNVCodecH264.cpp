/*
 * Fills the SNVCodecH264 table from the H.264 library through a lazily built binding, loaded at
 * program start and unloaded at exit; the public functions only forward to that binding.
 */
#include "lib/media/codecs/USNVCodecH264.h"

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

// Its default member initializers are all nullptr constants, so the table is set before the loader
// object's constructor writes into it.
TSNVCodecH264Procs SNVCodecH264;

namespace {

TCodecLibraryBinding& Binding() {
  // Each CodecEntry names an export and the SNVCodecH264 field it fills; the first two numbers are
  // the required major and minor version, 1.1.
  static TCodecLibraryBinding binding("SNV64CodecH264.dll", {1, 1, false},
      {
          CodecEntry("H264CreateDecoder", SNVCodecH264.H264CreateDecoder),
          CodecEntry("H264FreeDecoder", SNVCodecH264.H264FreeDecoder),
          CodecEntry("H264DecodeData", SNVCodecH264.H264DecodeData),
          CodecEntry("H264GetVideoParameters", SNVCodecH264.H264GetVideoParameters),
          CodecEntry("H264ChangeVideoDecodingSpeed", SNVCodecH264.H264ChangeVideoDecodingSpeed),
          CodecEntry("H264CreateEncoder", SNVCodecH264.H264CreateEncoder),
          CodecEntry("H264FreeEncoder", SNVCodecH264.H264FreeEncoder),
          CodecEntry("H264SetGeneralEncodingParameters", SNVCodecH264.H264SetGeneralEncodingParameters),
          CodecEntry("H264EncodeData", SNVCodecH264.H264EncodeData),
          CodecEntry("H264GetEncodedData", SNVCodecH264.H264GetEncodedData),
          CodecEntry("GetMajorVersion", SNVCodecH264.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVCodecH264.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVCodecH264.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  // Runs during static initialization and ignores the result; a failed load leaves the table
  // nullptr for callers to test.
  TLoadAtProgramLoad() { LoadH264Library(); }
  ~TLoadAtProgramLoad() { UnloadH264Library(); }
} loadAtProgramLoad;

}  // namespace

bool H264LibraryLoaded() { return Binding().Loaded(); }
bool LoadH264Library() { return Binding().Load(); }
void UnloadH264Library() { Binding().Unload(); }
std::string GetH264LibraryFileName() { return Binding().FileName(); }
void SetH264LibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
