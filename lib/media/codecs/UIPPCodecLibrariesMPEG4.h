#pragma once
// Chooses, once at start-up, the library that serves the MPEG4 decoder: our
// MPEG4 library when it is loaded, else the combined decoder library. The
// MPEG4 encoder comes only from the MPEG4 library. Until the start-up
// procedure runs, no library is available.
#include <string>

#include "lib/media/codecs/UIPPCodecLibraryTypes.h"

namespace sentrova::media {

extern TIPPLibraryChoice IPPMPEG4Libraries;
bool MPEG4DecoderLibraryAvailable();
std::string GetMPEG4DecoderLibraryName();
bool MPEG4EncoderLibraryAvailable();
std::string GetMPEG4EncoderLibraryName();

// The start-up procedure (registered while the program loads).
void SelectMPEG4Libraries();

}  // namespace sentrova::media
