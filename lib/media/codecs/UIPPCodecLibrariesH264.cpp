/*
 * Chooses the H.264 decoder and encoder entry points and records them, with their library's file
 * name, in IPPH264Libraries, which the four query functions read. The decoder comes from the
 * dedicated H.264 library when it is loaded, else from the combined decoders library. The encoder
 * comes only from the dedicated library, so with just the combined library loaded a decoder is
 * available and no encoder is.
 */
#include "lib/media/codecs/UIPPCodecLibrariesH264.h"

#include "lib/base/UProcRegistry.h"
#include "lib/media/codecs/USNVDecoders.h"
#include "lib/media/codecs/USNVCodecH264.h"

namespace sentrova::media {

TIPPLibraryChoice IPPH264Libraries;

namespace {

// Pairs the selection with a procedure that clears the recorded names.
const base::TUnitProcs unitProcs(&SelectH264Libraries, [] { IPPH264Libraries.ClearNames(); });

}  // namespace

bool H264DecoderLibraryAvailable() { return IPPH264Libraries.DecoderAvailable; }
std::string GetH264DecoderLibraryName() { return IPPH264Libraries.DecoderLibraryName; }
bool H264EncoderLibraryAvailable() { return IPPH264Libraries.EncoderAvailable; }
std::string GetH264EncoderLibraryName() { return IPPH264Libraries.EncoderLibraryName; }

void SelectH264Libraries() {
  IPPH264Libraries.Reset();
  // After the single Reset, the decoder and the encoder are chosen independently.
  if (H264LibraryLoaded())
    IPPH264Libraries.TakeDecoder({
        SNVCodecH264.H264CreateDecoder,
        SNVCodecH264.H264FreeDecoder,
        SNVCodecH264.H264DecodeData,
        SNVCodecH264.H264GetVideoParameters,
        SNVCodecH264.H264ChangeVideoDecodingSpeed},
        "SNV64CodecH264.dll");
  else if (DecodersLibraryLoaded())
    IPPH264Libraries.TakeDecoder({
        SNVDecoders.H264CreateDecoder,
        SNVDecoders.H264FreeDecoder,
        SNVDecoders.H264DecodeData,
        SNVDecoders.H264GetVideoParameters,
        SNVDecoders.H264ChangeVideoDecodingSpeed},
        "SNVDecoders.dll");
  // The encoder comes from the H.264 library only.
  if (H264LibraryLoaded())
    IPPH264Libraries.TakeEncoder({
        SNVCodecH264.H264CreateEncoder,
        SNVCodecH264.H264FreeEncoder,
        SNVCodecH264.H264SetGeneralEncodingParameters,
        SNVCodecH264.H264EncodeData,
        SNVCodecH264.H264GetEncodedData},
        "SNV64CodecH264.dll");
}

}  // namespace sentrova::media
