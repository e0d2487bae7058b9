/*
 * Fills the SNVCodecH263 table from the H.263 library through a lazily built binding, loaded at
 * program start and unloaded at exit; the public functions only forward to that binding.
 */
#include "lib/media/codecs/USNVCodecH263.h"

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TSNVCodecH263Procs SNVCodecH263;

namespace {

// Built on first use inside loadAtProgramLoad's constructor, so it outlives that object and still
// exists when UnloadH263Library runs at exit.
TCodecLibraryBinding& Binding() {
  static TCodecLibraryBinding binding("SNV64CodecH263.dll", {1, 0, false},
      {
          CodecEntry("H263CreateDecoder", SNVCodecH263.H263CreateDecoder),
          CodecEntry("H263FreeDecoder", SNVCodecH263.H263FreeDecoder),
          CodecEntry("H263DecodeData", SNVCodecH263.H263DecodeData),
          CodecEntry("H263GetVideoParameters", SNVCodecH263.H263GetVideoParameters),
          CodecEntry("GetMajorVersion", SNVCodecH263.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVCodecH263.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVCodecH263.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() { LoadH263Library(); }
  ~TLoadAtProgramLoad() { UnloadH263Library(); }
} loadAtProgramLoad;

}  // namespace

bool H263LibraryLoaded() { return Binding().Loaded(); }
bool LoadH263Library() { return Binding().Load(); }
void UnloadH263Library() { Binding().Unload(); }
std::string GetH263LibraryFileName() { return Binding().FileName(); }
// Load does nothing while a library is loaded, so a new name takes effect only after Unload then
// Load.
void SetH263LibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
