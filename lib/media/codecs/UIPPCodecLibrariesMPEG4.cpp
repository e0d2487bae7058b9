/*
 * Fills the shared IPPMPEG4Libraries with the routines that serve the MPEG-4 decoder and encoder,
 * and the four accessors read that state. The unit's start-up procedure makes the choice. The
 * decoder comes from the MPEG-4 library when it is loaded, else from the combined decoder library,
 * else from neither. The encoder comes only from the MPEG-4 library.
 */
#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"

#include "lib/base/UProcRegistry.h"
#include "lib/media/codecs/USNVDecoders.h"
#include "lib/media/codecs/USNVCodecMPEG4.h"

namespace sentrova::media {

TIPPLibraryChoice IPPMPEG4Libraries;

namespace {

// The closing step clears only the two names, so the routines and the availability flags stay as
// they were chosen.
const base::TUnitProcs unitProcs(&SelectMPEG4Libraries, [] { IPPMPEG4Libraries.ClearNames(); });

}  // namespace

bool MPEG4DecoderLibraryAvailable() { return IPPMPEG4Libraries.DecoderAvailable; }
std::string GetMPEG4DecoderLibraryName() { return IPPMPEG4Libraries.DecoderLibraryName; }
bool MPEG4EncoderLibraryAvailable() { return IPPMPEG4Libraries.EncoderAvailable; }
std::string GetMPEG4EncoderLibraryName() { return IPPMPEG4Libraries.EncoderLibraryName; }

void SelectMPEG4Libraries() {
  // Starting from the empty choice means a rerun never keeps routines or names from a library that
  // is no longer loaded.
  IPPMPEG4Libraries.Reset();
  if (MPEG4LibraryLoaded())
    IPPMPEG4Libraries.TakeDecoder({
        SNVCodecMPEG4.MPEG4CreateDecoder,
        SNVCodecMPEG4.MPEG4FreeDecoder,
        SNVCodecMPEG4.MPEG4DecodeData,
        SNVCodecMPEG4.MPEG4GetVideoParameters},
        "SNV64CodecMPEG4.dll");
  else if (DecodersLibraryLoaded())
    IPPMPEG4Libraries.TakeDecoder({
        SNVDecoders.MPEG4CreateDecoder,
        SNVDecoders.MPEG4FreeDecoder,
        SNVDecoders.MPEG4DecodeData,
        SNVDecoders.MPEG4GetVideoParameters},
        "SNVDecoders.dll");
  // The encoder comes from the MPEG-4 library only.
  if (MPEG4LibraryLoaded())
    IPPMPEG4Libraries.TakeEncoder({
        SNVCodecMPEG4.MPEG4CreateEncoder,
        SNVCodecMPEG4.MPEG4FreeEncoder,
        SNVCodecMPEG4.MPEG4SetGeneralEncodingParameters,
        SNVCodecMPEG4.MPEG4EncodeData,
        SNVCodecMPEG4.MPEG4GetEncodedData},
        "SNV64CodecMPEG4.dll");
}

}  // namespace sentrova::media
