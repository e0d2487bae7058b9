/*
 * Fills the SNVCodecMxPEG table from the MxPEG library through a lazily built binding, loaded at
 * program start and unloaded at exit; the public functions only forward to that binding.
 */
#include "lib/media/codecs/USNVCodecMxPEG.h"

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TSNVCodecMxPEGProcs SNVCodecMxPEG;

namespace {

TCodecLibraryBinding& Binding() {
  // Built on first use inside loadAtProgramLoad's constructor, so it outlives that object and
  // still exists when UnloadMxPEGLibrary runs at exit.
  static TCodecLibraryBinding binding("SNV64CodecMxPEG.dll", {1, 0, false},
      {
          CodecEntry("MxPEGCreateDecoder", SNVCodecMxPEG.MxPEGCreateDecoder),
          CodecEntry("MxPEGFreeDecoder", SNVCodecMxPEG.MxPEGFreeDecoder),
          CodecEntry("MxPEGDecodeData", SNVCodecMxPEG.MxPEGDecodeData),
          CodecEntry("MxPEGGetVideoParameters", SNVCodecMxPEG.MxPEGGetVideoParameters),
          CodecEntry("GetMajorVersion", SNVCodecMxPEG.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVCodecMxPEG.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVCodecMxPEG.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() { LoadMxPEGLibrary(); }
  ~TLoadAtProgramLoad() { UnloadMxPEGLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool MxPEGLibraryLoaded() { return Binding().Loaded(); }
bool LoadMxPEGLibrary() { return Binding().Load(); }
void UnloadMxPEGLibrary() { Binding().Unload(); }
std::string GetMxPEGLibraryFileName() { return Binding().FileName(); }
// A new name is used only after Unload then Load, since Load does nothing while loaded.
void SetMxPEGLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
