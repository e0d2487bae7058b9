#pragma once
// The decoders that hand each frame to a codec library through a small
// handle-based interface (JPEG, H.263, MPEG-4 and H.264 through our codec
// libraries), the built-in JPEG decoder over the platform's JPEG image, and the
// decoder over the old JPEG library, which nothing loads. Each registers its
// class for its kind while the program loads.
//
// A library decoder makes its library instance when it is created, provided
// its library is bound (JPEG) or chosen at start-up (H.263, MPEG-4, H.264) and
// its kind is activated; it is ready while it holds one.
#include <atomic>
#include <cstdint>

#include "lib/media/codecs/UIPPCodecLibraryTypes.h"
#include "lib/media/codecs/UVideoDecoding.h"
#include "platform/bitmap/Graphics.h"

namespace sentrova::media {

using dossiva::platform::graphics::TCanvas;

// Copies the width x height rectangle at (sourceX, sourceY) of canvas to (x, y)
// of dc, clipped to both, holding the canvas locked meanwhile. False when the
// two differ in pixel size.
bool CopyCanvasToDC(TBitmap& dc, int x, int y, int width, int height, TCanvas& canvas, int sourceX, int sourceY);

// JPEG through the JPEG codec library; top-down 24-bit pictures.
class TVideoDecoderJPEGIPP : public TVideoDecoder {
 public:
  TVideoDecoderJPEGIPP();
  ~TVideoDecoderJPEGIPP() override;

  bool IsDecoderReady() const override { return handle_ != nullptr; }
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;

  static bool GetDecoderActivated();
  static TDecodedBitmapOrientation GetBitmapOrientation() { return TDecodedBitmapOrientation::dbTopDown; }
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcJPEG; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftJPEG, vftJPEG10, vftJPEG11}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdJPEGIPP; }
  static TStringArray GetDecoderFiles() { return {"SNV64CodecJPEG.dll"}; }

  SENTROVA_CLASS_INFO(TVideoDecoderJPEGIPP, TVideoDecoder)

 private:
  codeclib::THandle handle_ = nullptr;
};

// What the H.263, MPEG-4 and H.264 library decoders share: the library's
// routines as chosen when the decoder was made, its instance and the last
// video parameters it reported. The first frame of a stream, and the first
// after a change of picture size, go to the library twice: once to learn the
// size, once into a target of that size.
class TVideoDecoderIPPLibrary : public TVideoDecoder {
 public:
  ~TVideoDecoderIPPLibrary() override;

  bool IsDecoderReady() const override { return handle_ != nullptr; }
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;

 protected:
  // Makes the library instance when the choice has a decoder and activated holds.
  TVideoDecoderIPPLibrary(const TIPPLibraryChoice& choice, bool activated);
  // Between the first library call and the parameter read (H.264: the speed).
  virtual void BeforeParameterRead() {}

  TIPPDecoderProcs procs_;
  codeclib::THandle handle_ = nullptr;
  codeclib::TVideoDecoderParameters parameters_;
};

class TVideoDecoderH263IPP : public TVideoDecoderIPPLibrary {
 public:
  TVideoDecoderH263IPP();

  static bool GetDecoderActivated();
  static TDecodedBitmapOrientation GetBitmapOrientation() { return TDecodedBitmapOrientation::dbTopDown; }
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH263; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {200, 201, 202, 203, 204, 205}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH263IPP; }
  static TStringArray GetDecoderFiles();

  SENTROVA_CLASS_INFO(TVideoDecoderH263IPP, TVideoDecoder)
};

class TVideoDecoderMPEG4IPP : public TVideoDecoderIPPLibrary {
 public:
  TVideoDecoderMPEG4IPP();

  static bool GetDecoderActivated();
  static TDecodedBitmapOrientation GetBitmapOrientation() { return TDecodedBitmapOrientation::dbTopDown; }
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcMPEG4; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {100, 101, 102, 103}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdMPEG4IPP; }
  static TStringArray GetDecoderFiles();

  SENTROVA_CLASS_INFO(TVideoDecoderMPEG4IPP, TVideoDecoder)
};

// H.264: decoding starts at the first start code 00 00 01; a frame without one
// in its first Len - 4 bytes fails untouched.
class TVideoDecoderH264IPP : public TVideoDecoderIPPLibrary {
 public:
  TVideoDecoderH264IPP();

  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;

  static bool GetDecoderActivated();
  static TDecodedBitmapOrientation GetBitmapOrientation() { return TDecodedBitmapOrientation::dbTopDown; }
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcH264; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {300, 301, 302}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdH264IPP; }
  static TStringArray GetDecoderFiles();

  // The speed the owner asks for (the library's own scale; 0 at creation),
  // applied before the next parameter read when the library can change it.
  std::atomic<std::int32_t> DecodingSpeed{0};
  // The speed the library last accepted.
  std::int32_t AppliedDecodingSpeed() const { return appliedSpeed_; }

  SENTROVA_CLASS_INFO(TVideoDecoderH264IPP, TVideoDecoder)

 protected:
  void BeforeParameterRead() override;

 private:
  std::int32_t appliedSpeed_ = 0;
};

// JPEG through the platform's JPEG image: bottom-up pictures, 24-bit (grey
// JPEGs too). Always ready.
class TVideoDecoderJPEGNative : public TVideoDecoder {
 public:
  bool IsDecoderReady() const override { return true; }
  TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                TBitmap& target) override;

  static bool GetDecoderActivated();
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcJPEG; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftJPEG, vftJPEG10, vftJPEG11}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdJPEGNative; }

  SENTROVA_CLASS_INFO(TVideoDecoderJPEGNative, TVideoDecoder)

 private:
  dossiva::platform::graphics::TJPEGImage jpeg_;
};

// JPEG through the old JPEG library. Nothing loads that library, so the decoder
// is never ready; its decoding steps would need the library's own properties
// block, and every frame fails.
class TVideoDecoderJPEGIJL15 : public TVideoDecoder {
 public:
  bool IsDecoderReady() const override;
  TDecodeResult DecodeFrameData(std::uint16_t, const std::uint8_t*, std::int32_t, TBitmap&) override {
    return TDecodeResult::drFailed;
  }

  static bool GetDecoderActivated();
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcJPEG; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {vftJPEG, vftJPEG10}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdJPEGIJL15; }
  static TStringArray GetDecoderFiles() { return {"IJL15fix.dll"}; }

  SENTROVA_CLASS_INFO(TVideoDecoderJPEGIJL15, TVideoDecoder)
};

}  // namespace sentrova::media
