/*
 * Fills the SNVCodecJPEG table from the JPEG library through a lazily built binding, loaded at
 * program start and unloaded at exit; the public functions only forward to that binding.
 */
#include "lib/media/codecs/USNVCodecJPEG.h"

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TSNVCodecJPEGProcs SNVCodecJPEG;

namespace {

TCodecLibraryBinding& Binding() {
  // A function-local static built at its first call inside loadAtProgramLoad's constructor, so by
  // reverse destruction order it outlives that object and is alive for UnloadCodecJPEGLibrary at
  // exit.
  static TCodecLibraryBinding binding("SNV64CodecJPEG.dll", {1, 0, false},
      {
          CodecEntry("JPEGCreateDecoder", SNVCodecJPEG.JPEGCreateDecoder),
          CodecEntry("JPEGFreeDecoder", SNVCodecJPEG.JPEGFreeDecoder),
          CodecEntry("JPEGRead", SNVCodecJPEG.JPEGRead),
          CodecEntry("JPEGDecode", SNVCodecJPEG.JPEGDecode),
          CodecEntry("JPEGCreateEncoder", SNVCodecJPEG.JPEGCreateEncoder),
          CodecEntry("JPEGFreeEncoder", SNVCodecJPEG.JPEGFreeEncoder),
          CodecEntry("JPEGEncode", SNVCodecJPEG.JPEGEncode),
          CodecEntry("GetMajorVersion", SNVCodecJPEG.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVCodecJPEG.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVCodecJPEG.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() { LoadCodecJPEGLibrary(); }
  ~TLoadAtProgramLoad() { UnloadCodecJPEGLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool CodecJPEGLibraryLoaded() { return Binding().Loaded(); }
bool LoadCodecJPEGLibrary() { return Binding().Load(); }
void UnloadCodecJPEGLibrary() { Binding().Unload(); }
std::string GetCodecJPEGLibraryFileName() { return Binding().FileName(); }
// Takes effect on the next load only; Load skips its work while a library is loaded, so Unload
// first.
void SetCodecJPEGLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
