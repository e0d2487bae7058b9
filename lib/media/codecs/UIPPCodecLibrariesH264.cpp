#include "lib/media/codecs/UIPPCodecLibrariesH264.h"

#include "lib/base/UProcRegistry.h"
#include "lib/media/codecs/USNVDecoders.h"
#include "lib/media/codecs/USNVCodecH264.h"

namespace sentrova::media {

TIPPDecoderProcs IPPH264Decoder;
TIPPEncoderProcs IPPH264Encoder;

namespace {

bool decoderAvailable = false;
std::string decoderLibraryName;
bool encoderAvailable = false;
std::string encoderLibraryName;

void ClearNames() {
  decoderLibraryName.clear();
  encoderLibraryName.clear();
}

const base::TUnitProcs unitProcs(&SelectH264Libraries, &ClearNames);

}  // namespace

bool H264DecoderLibraryAvailable() { return decoderAvailable; }
std::string GetH264DecoderLibraryName() { return decoderLibraryName; }
bool H264EncoderLibraryAvailable() { return encoderAvailable; }
std::string GetH264EncoderLibraryName() { return encoderLibraryName; }

void SelectH264Libraries() {
  // A new choice replaces an earlier one whole.
  IPPH264Decoder = {};
  decoderAvailable = false;
  decoderLibraryName.clear();
  IPPH264Encoder = {};
  encoderAvailable = false;
  encoderLibraryName.clear();
  if (H264LibraryLoaded()) {
    IPPH264Decoder.CreateDecoder = SNVCodecH264.H264CreateDecoder;
    IPPH264Decoder.FreeDecoder = SNVCodecH264.H264FreeDecoder;
    IPPH264Decoder.DecodeData = SNVCodecH264.H264DecodeData;
    IPPH264Decoder.GetVideoParameters = SNVCodecH264.H264GetVideoParameters;
    IPPH264Decoder.ChangeVideoDecodingSpeed = SNVCodecH264.H264ChangeVideoDecodingSpeed;
    decoderAvailable = true;
    decoderLibraryName = "SNV64CodecH264.dll";
  } else if (DecodersLibraryLoaded()) {
    IPPH264Decoder.CreateDecoder = SNVDecoders.H264CreateDecoder;
    IPPH264Decoder.FreeDecoder = SNVDecoders.H264FreeDecoder;
    IPPH264Decoder.DecodeData = SNVDecoders.H264DecodeData;
    IPPH264Decoder.GetVideoParameters = SNVDecoders.H264GetVideoParameters;
    IPPH264Decoder.ChangeVideoDecodingSpeed = SNVDecoders.H264ChangeVideoDecodingSpeed;
    decoderAvailable = true;
    decoderLibraryName = "SNVDecoders.dll";
  }
  if (H264LibraryLoaded()) {
    IPPH264Encoder.CreateEncoder = SNVCodecH264.H264CreateEncoder;
    IPPH264Encoder.FreeEncoder = SNVCodecH264.H264FreeEncoder;
    IPPH264Encoder.SetGeneralEncodingParameters = SNVCodecH264.H264SetGeneralEncodingParameters;
    IPPH264Encoder.EncodeData = SNVCodecH264.H264EncodeData;
    IPPH264Encoder.GetEncodedData = SNVCodecH264.H264GetEncodedData;
    encoderAvailable = true;
    encoderLibraryName = "SNV64CodecH264.dll";
  }
}

}  // namespace sentrova::media
