#pragma once
// Chooses, once at start-up, the library that serves the H264 decoder: our
// H264 library when it is loaded, else the combined decoder library. The
// H264 encoder comes only from the H264 library. Until the start-up
// procedure runs, no library is available.
#include <string>

#include "lib/media/codecs/UIPPCodecLibraryTypes.h"

namespace sentrova::media {

extern TIPPLibraryChoice IPPH264Libraries;
bool H264DecoderLibraryAvailable();
std::string GetH264DecoderLibraryName();
bool H264EncoderLibraryAvailable();
std::string GetH264EncoderLibraryName();

// The start-up procedure (registered while the program loads).
void SelectH264Libraries();

}  // namespace sentrova::media
