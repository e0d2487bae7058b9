#pragma once
// The routines a video decoder or encoder class calls, as a choosing unit
// hands them over from whichever library serves the codec.
#include <string>
#include <string_view>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

namespace sentrova::media {

struct TIPPDecoderProcs {
  codeclib::TCreateCodec CreateDecoder = nullptr;
  codeclib::TFreeCodec FreeDecoder = nullptr;
  codeclib::TDecodeData DecodeData = nullptr;
  codeclib::TGetVideoParameters GetVideoParameters = nullptr;
  codeclib::TChangeVideoDecodingSpeed ChangeVideoDecodingSpeed = nullptr;  // H.264 only
};

struct TIPPEncoderProcs {
  codeclib::TCreateCodec CreateEncoder = nullptr;
  codeclib::TFreeCodec FreeEncoder = nullptr;
  codeclib::TSetGeneralEncodingParameters SetGeneralEncodingParameters = nullptr;
  codeclib::TEncodeData EncodeData = nullptr;
  codeclib::TGetEncodedData GetEncodedData = nullptr;
};

// What one choosing unit holds: the decoder (and, for H.264 and MPEG-4, the
// encoder) routines, whether they are available and the library they come from.
struct TIPPLibraryChoice {
  TIPPDecoderProcs Decoder;
  bool DecoderAvailable = false;
  std::string DecoderLibraryName;
  TIPPEncoderProcs Encoder;
  bool EncoderAvailable = false;
  std::string EncoderLibraryName;

  // A new choice replaces an earlier one whole.
  void Reset() { *this = TIPPLibraryChoice{}; }
  void ClearNames() {
    DecoderLibraryName.clear();
    EncoderLibraryName.clear();
  }
  void TakeDecoder(const TIPPDecoderProcs& procs, std::string_view libraryName) {
    Decoder = procs;
    DecoderAvailable = true;
    DecoderLibraryName = libraryName;
  }
  void TakeEncoder(const TIPPEncoderProcs& procs, std::string_view libraryName) {
    Encoder = procs;
    EncoderAvailable = true;
    EncoderLibraryName = libraryName;
  }
};

}  // namespace sentrova::media
