#pragma once
// The Quick Sync decoders: H.264 and H.265 decoded on Intel graphics through
// the Quick Sync library ("SNV64QuickSync.dll"), whose semi-planar 4:2:0
// pictures the image-utility library turns into 24-bit BGR, top-down. Both
// need the process-wide Quick Sync switches on besides their activation value.
// Each decoder holds one library decoder for one stream; one picture of delay.
#include "lib/media/codecs/UVideoDecoding.h"

namespace sentrova::media {

class TVideoDecoderH264QuickSync : public TVideoDecoder {
 public:
  TVideoDecoderH264QuickSync();
  ~TVideoDecoderH264QuickSync() override;

  bool IsDecoderReady() const override { return handle_ != nullptr; }
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;
  int GetFrameDecodingLatency() const override { return 1; }

  static bool GetDecoderActivated();
  static TDecodedBitmapOrientation GetBitmapOrientation() { return TDecodedBitmapOrientation::dbTopDown; }
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH264; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftH264I, vftH264P, vftH264B}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH264QuickSync; }
  static TStringArray GetDecoderFiles();

  SENTROVA_CLASS_INFO(TVideoDecoderH264QuickSync, TVideoDecoder)

 private:
  void* handle_ = nullptr;
};

class TVideoDecoderH265QuickSync : public TVideoDecoder {
 public:
  TVideoDecoderH265QuickSync();
  ~TVideoDecoderH265QuickSync() override;

  bool IsDecoderReady() const override { return handle_ != nullptr; }
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;
  int GetFrameDecodingLatency() const override { return 1; }

  static bool GetDecoderActivated();
  static TDecodedBitmapOrientation GetBitmapOrientation() { return TDecodedBitmapOrientation::dbTopDown; }
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH265; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftH265I, vftH265P, vftH265B}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH265QuickSync; }
  static TStringArray GetDecoderFiles();

  SENTROVA_CLASS_INFO(TVideoDecoderH265QuickSync, TVideoDecoder)

 private:
  void* handle_ = nullptr;
};

}  // namespace sentrova::media
