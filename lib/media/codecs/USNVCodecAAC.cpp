/*
 * Fills the process-wide SNVCodecAAC table from the AAC library through one lazily built binding,
 * and loads it at program start. Every public function reaches the binding through Binding(), so
 * whichever caller comes first builds it.
 */
#include "lib/media/codecs/USNVCodecAAC.h"

#include "lib/base/URtti.h"
#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

// Its members are all nullptr constants, so the table is set before any dynamic initialization and
// the loader object cannot run ahead of it.
TSNVCodecAACProcs SNVCodecAAC;

namespace {

// A function-local static: it is built on the first call, inside loadAtProgramLoad's constructor,
// so it is complete before that object and, by reverse destruction order, still exists when
// UnloadAACLibrary runs at exit.
TCodecLibraryBinding& Binding() {
  static TCodecLibraryBinding binding("SNV64CodecAAC.dll", {2, 0, false},
      {
          CodecEntry("AACCreateDecoder", SNVCodecAAC.AACCreateDecoder),
          CodecEntry("AACFreeDecoder", SNVCodecAAC.AACFreeDecoder),
          CodecEntry("AACInitDecoder", SNVCodecAAC.AACInitDecoder),
          CodecEntry("AACDecodeData", SNVCodecAAC.AACDecodeData),
          CodecEntry("AACGetAudioParameters", SNVCodecAAC.AACGetAudioParameters),
          CodecEntry("AACCreateEncoder", SNVCodecAAC.AACCreateEncoder),
          CodecEntry("AACFreeEncoder", SNVCodecAAC.AACFreeEncoder),
          CodecEntry("AACInitEncoder", SNVCodecAAC.AACInitEncoder),
          CodecEntry("AACEncodeData", SNVCodecAAC.AACEncodeData),
          CodecEntry("GetMajorVersion", SNVCodecAAC.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVCodecAAC.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVCodecAAC.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() { LoadAACLibrary(); }
  ~TLoadAtProgramLoad() { UnloadAACLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool AACLibraryLoaded() { return Binding().Loaded(); }

bool LoadAACLibrary() {
  // The library's start-up code runs with all floating-point exceptions
  // masked; the process's own setting is back afterwards on every path.
  struct TMaskedFloatExceptions {
    TMaskedFloatExceptions() { base::MaskFloatExceptions(); }
    ~TMaskedFloatExceptions() { base::RestoreFloatExceptions(); }
  } masked;
  // On the first call Binding() is also built here, inside the masked span, and the guard is
  // destroyed only after Load returns.
  return Binding().Load();
}
void UnloadAACLibrary() { Binding().Unload(); }
std::string GetAACLibraryFileName() { return Binding().FileName(); }
void SetAACLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
