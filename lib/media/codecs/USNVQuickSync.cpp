/*
 * Binds the Quick Sync decoding library's create, free and decode exports, plus its version
 * routines, into the global SNVQuickSync table, loading it during static initialization and
 * freeing it at exit. Every public function forwards to one function-local binding, which the
 * loader object's first call constructs and which therefore outlives that object.
 */
#include "lib/media/codecs/USNVQuickSync.h"

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TSNVQuickSyncProcs SNVQuickSync;

namespace {

TCodecLibraryBinding& Binding() {
  // {1, 1, false} is the version requirement the header describes, with the version routines
  // required.
  static TCodecLibraryBinding binding("SNV64QuickSync.dll", {1, 1, false},
      {
          CodecEntry("CreateVideoDecoder", SNVQuickSync.CreateVideoDecoder),
          CodecEntry("FreeVideoDecoder", SNVQuickSync.FreeVideoDecoder),
          CodecEntry("DecodeVideoFrame", SNVQuickSync.DecodeVideoFrame),
          CodecEntry("GetMajorVersion", SNVQuickSync.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVQuickSync.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVQuickSync.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() { LoadQuickSyncLibrary(); }
  ~TLoadAtProgramLoad() { UnloadQuickSyncLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool QuickSyncLibraryLoaded() { return Binding().Loaded(); }
bool LoadQuickSyncLibrary() { return Binding().Load(); }
void UnloadQuickSyncLibrary() { Binding().Unload(); }
std::string GetQuickSyncLibraryFileName() { return Binding().FileName(); }
void SetQuickSyncLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
