#pragma once
// The routines a video decoder or encoder class calls, as a choosing unit
// hands them over from whichever library serves the codec.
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

}  // namespace sentrova::media
