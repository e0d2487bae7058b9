/*
 * Binds the speech codec library's decoder and encoder exports, each created, initialized, fed
 * data and freed through separate routines, into the global SNVSpeechCodecs table. It loads during
 * static initialization and is freed at exit, both through one function-local binding that the
 * loader object builds on its first call, so the binding is still alive when the loader's
 * destructor unloads it.
 */
#include "lib/media/codecs/USNVSpeechCodecs.h"

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TSNVSpeechCodecsProcs SNVSpeechCodecs;

namespace {

TCodecLibraryBinding& Binding() {
  // {1, 0, false} is the version requirement the header describes; the version routines are bound
  // alongside the codec entries.
  static TCodecLibraryBinding binding("SNV64SpeechCodecs.dll", {1, 0, false},
      {
          CodecEntry("CreateSpeechDecoder", SNVSpeechCodecs.CreateSpeechDecoder),
          CodecEntry("FreeSpeechDecoder", SNVSpeechCodecs.FreeSpeechDecoder),
          CodecEntry("InitSpeechDecoder", SNVSpeechCodecs.InitSpeechDecoder),
          CodecEntry("SpeechDecodeData", SNVSpeechCodecs.SpeechDecodeData),
          CodecEntry("CreateSpeechEncoder", SNVSpeechCodecs.CreateSpeechEncoder),
          CodecEntry("FreeSpeechEncoder", SNVSpeechCodecs.FreeSpeechEncoder),
          CodecEntry("InitSpeechEncoder", SNVSpeechCodecs.InitSpeechEncoder),
          CodecEntry("SpeechEncodeData", SNVSpeechCodecs.SpeechEncodeData),
          CodecEntry("GetMajorVersion", SNVSpeechCodecs.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVSpeechCodecs.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVSpeechCodecs.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() { LoadSpeechCodecsLibrary(); }
  ~TLoadAtProgramLoad() { UnloadSpeechCodecsLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool SpeechCodecsLibraryLoaded() { return Binding().Loaded(); }
bool LoadSpeechCodecsLibrary() { return Binding().Load(); }
void UnloadSpeechCodecsLibrary() { Binding().Unload(); }
std::string GetSpeechCodecsLibraryFileName() { return Binding().FileName(); }
void SetSpeechCodecsLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
