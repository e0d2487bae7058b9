#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"

#include "lib/base/UProcRegistry.h"
#include "lib/media/codecs/USNVDecoders.h"
#include "lib/media/codecs/USNVCodecMPEG4.h"

namespace sentrova::media {

TIPPDecoderProcs IPPMPEG4Decoder;
TIPPEncoderProcs IPPMPEG4Encoder;

namespace {

bool decoderAvailable = false;
std::string decoderLibraryName;
bool encoderAvailable = false;
std::string encoderLibraryName;

void ClearNames() {
  decoderLibraryName.clear();
  encoderLibraryName.clear();
}

const base::TUnitProcs unitProcs(&SelectMPEG4Libraries, &ClearNames);

}  // namespace

bool MPEG4DecoderLibraryAvailable() { return decoderAvailable; }
std::string GetMPEG4DecoderLibraryName() { return decoderLibraryName; }
bool MPEG4EncoderLibraryAvailable() { return encoderAvailable; }
std::string GetMPEG4EncoderLibraryName() { return encoderLibraryName; }

void SelectMPEG4Libraries() {
  // A new choice replaces an earlier one whole.
  IPPMPEG4Decoder = {};
  decoderAvailable = false;
  decoderLibraryName.clear();
  IPPMPEG4Encoder = {};
  encoderAvailable = false;
  encoderLibraryName.clear();
  if (MPEG4LibraryLoaded()) {
    IPPMPEG4Decoder.CreateDecoder = SNVCodecMPEG4.MPEG4CreateDecoder;
    IPPMPEG4Decoder.FreeDecoder = SNVCodecMPEG4.MPEG4FreeDecoder;
    IPPMPEG4Decoder.DecodeData = SNVCodecMPEG4.MPEG4DecodeData;
    IPPMPEG4Decoder.GetVideoParameters = SNVCodecMPEG4.MPEG4GetVideoParameters;
    decoderAvailable = true;
    decoderLibraryName = "SNV64CodecMPEG4.dll";
  } else if (DecodersLibraryLoaded()) {
    IPPMPEG4Decoder.CreateDecoder = SNVDecoders.MPEG4CreateDecoder;
    IPPMPEG4Decoder.FreeDecoder = SNVDecoders.MPEG4FreeDecoder;
    IPPMPEG4Decoder.DecodeData = SNVDecoders.MPEG4DecodeData;
    IPPMPEG4Decoder.GetVideoParameters = SNVDecoders.MPEG4GetVideoParameters;
    decoderAvailable = true;
    decoderLibraryName = "SNVDecoders.dll";
  }
  if (MPEG4LibraryLoaded()) {
    IPPMPEG4Encoder.CreateEncoder = SNVCodecMPEG4.MPEG4CreateEncoder;
    IPPMPEG4Encoder.FreeEncoder = SNVCodecMPEG4.MPEG4FreeEncoder;
    IPPMPEG4Encoder.SetGeneralEncodingParameters = SNVCodecMPEG4.MPEG4SetGeneralEncodingParameters;
    IPPMPEG4Encoder.EncodeData = SNVCodecMPEG4.MPEG4EncodeData;
    IPPMPEG4Encoder.GetEncodedData = SNVCodecMPEG4.MPEG4GetEncodedData;
    encoderAvailable = true;
    encoderLibraryName = "SNV64CodecMPEG4.dll";
  }
}

}  // namespace sentrova::media
