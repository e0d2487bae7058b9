#pragma once
// Chooses, once at start-up, the library that serves the H263 decoder: our
// H263 library when it is loaded, else the combined decoder library. Until the start-up
// procedure runs, no library is available.
#include <string>

#include "lib/media/codecs/UIPPCodecLibraryTypes.h"

namespace sentrova::media {

extern TIPPLibraryChoice IPPH263Libraries;
bool H263DecoderLibraryAvailable();
std::string GetH263DecoderLibraryName();

// The start-up procedure (registered while the program loads).
void SelectH263DecoderLibrary();

}  // namespace sentrova::media
