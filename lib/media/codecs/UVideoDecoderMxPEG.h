#pragma once
// The MxPEG decoder: accepts a frame that TMxPEGSimpleFrameParser finds a
// whole MxPEG picture in and decodes the buffer with the MxPEG library
// ("SNV64CodecMxPEG.dll") into a 24-bit bottom-up bitmap.
#include "lib/media/codecs/UVideoDecoding.h"

namespace sentrova::media {

class TVideoDecoderMxPEG : public TVideoDecoder {
 public:
  TVideoDecoderMxPEG();
  ~TVideoDecoderMxPEG() override;

  bool IsDecoderReady() const override { return handle_ != nullptr; }
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;

  static bool GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcMxPEG; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftMxPEGKey, vftMxPEG_501}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdMxPEG; }
  static TStringArray GetDecoderFiles() { return {"SNV64CodecMxPEG.dll"}; }

  SENTROVA_CLASS_INFO(TVideoDecoderMxPEG, TVideoDecoder)

 private:
  void* handle_ = nullptr;
};

}  // namespace sentrova::media
