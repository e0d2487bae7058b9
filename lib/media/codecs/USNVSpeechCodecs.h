#pragma once
// Binding of the speech codec library (nothing in the system calls it)
// ("SNV64SpeechCodecs.dll", version 1.0 or a later 1.x). The library is loaded while
// the program loads and freed when it unloads; a missing library, one of
// another version or one without its version routines is not used, and every
// procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVSpeechCodecsProcs {
  codeclib::TCreateCodec CreateSpeechDecoder = nullptr;
  codeclib::TFreeCodec FreeSpeechDecoder = nullptr;
  codeclib::TInitSpeechCodec InitSpeechDecoder = nullptr;
  codeclib::TSpeechData SpeechDecodeData = nullptr;
  codeclib::TCreateCodec CreateSpeechEncoder = nullptr;
  codeclib::TFreeCodec FreeSpeechEncoder = nullptr;
  codeclib::TInitSpeechCodec InitSpeechEncoder = nullptr;
  codeclib::TSpeechData SpeechEncodeData = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVSpeechCodecsProcs SNVSpeechCodecs;

bool SpeechCodecsLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadSpeechCodecsLibrary();
void UnloadSpeechCodecsLibrary();
// The file the loader takes ("SNV64SpeechCodecs.dll" unless set; tests set absolute names).
std::string GetSpeechCodecsLibraryFileName();
void SetSpeechCodecsLibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
