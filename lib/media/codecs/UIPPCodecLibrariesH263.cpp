/*
 * Chooses which loaded library supplies the program's H.263 decoder entry points, and records them
 * with that library's file name in IPPH263Libraries, which the two query functions read. The
 * dedicated H.263 library is preferred over the combined decoders library.
 */
#include "lib/media/codecs/UIPPCodecLibrariesH263.h"

#include "lib/base/UProcRegistry.h"
#include "lib/media/codecs/USNVDecoders.h"
#include "lib/media/codecs/USNVCodecH263.h"

namespace sentrova::media {

TIPPLibraryChoice IPPH263Libraries;

namespace {

// Registers SelectH263DecoderLibrary together with a second procedure that clears the recorded
// library names.
const base::TUnitProcs unitProcs(&SelectH263DecoderLibrary, [] { IPPH263Libraries.ClearNames(); });

}  // namespace

bool H263DecoderLibraryAvailable() { return IPPH263Libraries.DecoderAvailable; }
std::string GetH263DecoderLibraryName() { return IPPH263Libraries.DecoderLibraryName; }

void SelectH263DecoderLibrary() {
  IPPH263Libraries.Reset();
  if (H263LibraryLoaded())
    IPPH263Libraries.TakeDecoder({
        SNVCodecH263.H263CreateDecoder,
        SNVCodecH263.H263FreeDecoder,
        SNVCodecH263.H263DecodeData,
        SNVCodecH263.H263GetVideoParameters},
        "SNV64CodecH263.dll");
  else if (DecodersLibraryLoaded())
    IPPH263Libraries.TakeDecoder({
        SNVDecoders.H263CreateDecoder,
        SNVDecoders.H263FreeDecoder,
        SNVDecoders.H263DecodeData,
        SNVDecoders.H263GetVideoParameters},
        "SNVDecoders.dll");
}

}  // namespace sentrova::media
