#pragma once
// Binding of the Quick Sync decoding library ("SNV64QuickSync.dll", version 1.1
// or a later 1.x). The library is loaded while the program loads and freed when
// it unloads; a missing library, one of another version or one without its
// version routines is not used, and every procedure variable stays nullptr.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVQuickSyncProcs {
  codeclib::TCreateQuickSyncDecoder CreateVideoDecoder = nullptr;
  codeclib::TFreeCodec FreeVideoDecoder = nullptr;
  codeclib::TDecodeVideoFrame DecodeVideoFrame = nullptr;
  codeclib::TGetVersion GetMajorVersion = nullptr;
  codeclib::TGetVersion GetMinorVersion = nullptr;
  codeclib::TGetVersion GetBugfixVersion = nullptr;
};
extern TSNVQuickSyncProcs SNVQuickSync;

bool QuickSyncLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadQuickSyncLibrary();
void UnloadQuickSyncLibrary();
// The file the loader takes ("SNV64QuickSync.dll" unless set; tests set absolute names).
std::string GetQuickSyncLibraryFileName();
void SetQuickSyncLibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
