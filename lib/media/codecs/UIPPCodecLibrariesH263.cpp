#include "lib/media/codecs/UIPPCodecLibrariesH263.h"

#include "lib/base/UProcRegistry.h"
#include "lib/media/codecs/USNVDecoders.h"
#include "lib/media/codecs/USNVCodecH263.h"

namespace sentrova::media {

TIPPDecoderProcs IPPH263Decoder;

namespace {

bool decoderAvailable = false;
std::string decoderLibraryName;

void ClearNames() {
  decoderLibraryName.clear();
}

const base::TUnitProcs unitProcs(&SelectH263DecoderLibrary, &ClearNames);

}  // namespace

bool H263DecoderLibraryAvailable() { return decoderAvailable; }
std::string GetH263DecoderLibraryName() { return decoderLibraryName; }

void SelectH263DecoderLibrary() {
  // A new choice replaces an earlier one whole.
  IPPH263Decoder = {};
  decoderAvailable = false;
  decoderLibraryName.clear();
  if (H263LibraryLoaded()) {
    IPPH263Decoder.CreateDecoder = SNVCodecH263.H263CreateDecoder;
    IPPH263Decoder.FreeDecoder = SNVCodecH263.H263FreeDecoder;
    IPPH263Decoder.DecodeData = SNVCodecH263.H263DecodeData;
    IPPH263Decoder.GetVideoParameters = SNVCodecH263.H263GetVideoParameters;
    decoderAvailable = true;
    decoderLibraryName = "SNV64CodecH263.dll";
  } else if (DecodersLibraryLoaded()) {
    IPPH263Decoder.CreateDecoder = SNVDecoders.H263CreateDecoder;
    IPPH263Decoder.FreeDecoder = SNVDecoders.H263FreeDecoder;
    IPPH263Decoder.DecodeData = SNVDecoders.H263DecodeData;
    IPPH263Decoder.GetVideoParameters = SNVDecoders.H263GetVideoParameters;
    decoderAvailable = true;
    decoderLibraryName = "SNVDecoders.dll";
  }
}

}  // namespace sentrova::media
