#pragma once
// The Quick Sync decoders: H.264 and H.265 decoded on Intel graphics through
// the Quick Sync library ("SNV64QuickSync.dll"), whose semi-planar 4:2:0
// pictures the image-utility library turns into 24-bit BGR, top-down. Both
// need the process-wide Quick Sync switches on besides their activation value.
// Each decoder holds one library decoder for one stream; one picture of delay.
#include "lib/media/codecs/UVideoDecoding.h"

namespace sentrova::media {

// What the two kinds share; in the class tree both derive from TVideoDecoder.
class TVideoDecoderQuickSync : public TVideoDecoder {
 public:
  ~TVideoDecoderQuickSync() override;

  bool IsDecoderReady() const override { return handle_ != nullptr; }
  // From the first start code on; drFailed without one, and for a picture
  // whose sizes are not positive or whose rows and planes would overlap.
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;
  int GetFrameDecodingLatency() const override { return 1; }

  static TDecodedBitmapOrientation GetBitmapOrientation() { return TDecodedBitmapOrientation::dbTopDown; }
  static TStringArray GetDecoderFiles() { return {"SNV64QuickSync.dll", "SNV64ImageUtils.dll"}; }

 protected:
  // codec: the library's selector, 0 for H.264 and 1 for H.265. The library
  // decoder is made when the library is bound and activated is true.
  TVideoDecoderQuickSync(std::int32_t codec, bool activated);

 private:
  std::int32_t codec_;
  void* handle_ = nullptr;
};

class TVideoDecoderH264QuickSync : public TVideoDecoderQuickSync {
 public:
  TVideoDecoderH264QuickSync() : TVideoDecoderQuickSync(0, GetDecoderActivated()) {}

  static bool GetDecoderActivated();
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH264; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftH264I, vftH264P, vftH264B}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH264QuickSync; }

  SENTROVA_CLASS_INFO(TVideoDecoderH264QuickSync, TVideoDecoder)
};

class TVideoDecoderH265QuickSync : public TVideoDecoderQuickSync {
 public:
  TVideoDecoderH265QuickSync() : TVideoDecoderQuickSync(1, GetDecoderActivated()) {}

  static bool GetDecoderActivated();
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH265; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftH265I, vftH265P, vftH265B}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH265QuickSync; }

  SENTROVA_CLASS_INFO(TVideoDecoderH265QuickSync, TVideoDecoder)
};

}  // namespace sentrova::media
