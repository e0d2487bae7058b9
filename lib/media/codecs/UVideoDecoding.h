#pragma once
// TVideoDecoder: the base of every video decoder, one concrete class per pair of
// codec and implementation. A decoder takes one compressed frame at a time
// through DecodeVideoFrame, which strips the metadata block in front of the
// frame's bytes, decodes into the caller's bitmap (or into an intermediate one
// when the picture must be turned afterwards) and then applies the
// post-processing the metadata and the owner ask for.
//
// Class-level answers (activation, row order, codec, frame types, kind,
// library files) are static members reached through the class reference
// (TVideoDecoderClass, see lib/base/UClassInfo.h), so they can be asked without
// an object. Each concrete decoder's unit registers its class for its kind when
// the program loads; CreateVideoDecoderOfType makes a decoder of a registered,
// activated kind.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include <boost/describe/enum.hpp>

#include "lib/base/UClassInfo.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UVideoFrameMetadata.h"
#include "lib/media/drivers/UVideoPostProcessing.h"

namespace sentrova::media {

enum class TVideoDecoderType : std::uint8_t {
  vdNone,
  vdJPEGIJL15,
  vdJPEGIPP,
  vdJPEGNative,
  vdH263IPP,
  vdH263FFMPEG,
  vdH264IPP,
  vdH264FFMPEG,
  vdH264QuickSync,
  vdH264Cuda,
  vdH265FFMPEG,
  vdH265QuickSync,
  vdH265Cuda,
  vdMPEG4IPP,
  vdMPEG4FFMPEG,
  vdMxPEG,
};
BOOST_DESCRIBE_ENUM(TVideoDecoderType, vdNone, vdJPEGIJL15, vdJPEGIPP, vdJPEGNative, vdH263IPP, vdH263FFMPEG,
                    vdH264IPP, vdH264FFMPEG, vdH264QuickSync, vdH264Cuda, vdH265FFMPEG, vdH265QuickSync, vdH265Cuda,
                    vdMPEG4IPP, vdMPEG4FFMPEG, vdMxPEG)

enum class TDecodeResult : std::uint8_t { drOK, drNotEnoughData, drFailed };
BOOST_DESCRIBE_ENUM(TDecodeResult, drOK, drNotEnoughData, drFailed)

// The row order in which a decoder fills its target bitmap.
enum class TDecodedBitmapOrientation : std::uint8_t { dbBottomUp, dbTopDown };
BOOST_DESCRIBE_ENUM(TDecodedBitmapOrientation, dbBottomUp, dbTopDown)

class TVideoDecoder;

// The class reference of decoder classes. A family below (the FFmpeg decoders)
// derives its own descriptor from this one for its further class operations.
struct TVideoDecoderClassInfo : sentrova::base::TClassInfo {
  bool (*GetDecoderActivated)() = nullptr;
  TDecodedBitmapOrientation (*GetBitmapOrientation)() = nullptr;
  TVideoCompressionType (*GetCompressionType)() = nullptr;
  TVideoFrameTypeSet (*GetSupportedFrames)() = nullptr;
  TVideoDecoderType (*GetDecoderType)() = nullptr;
  TStringArray (*GetDecoderFiles)() = nullptr;
  // A new decoder of the class; nullptr for the abstract classes.
  std::unique_ptr<TVideoDecoder> (*NewInstance)() = nullptr;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TClassInfo::Fill<C>(name, parent);
    GetDecoderActivated = &C::GetDecoderActivated;
    GetBitmapOrientation = &C::GetBitmapOrientation;
    GetCompressionType = &C::GetCompressionType;
    GetSupportedFrames = &C::GetSupportedFrames;
    GetDecoderType = &C::GetDecoderType;
    GetDecoderFiles = &C::GetDecoderFiles;
    if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
      NewInstance = []() -> std::unique_ptr<TVideoDecoder> { return std::make_unique<C>(); };
  }
};
using TVideoDecoderClass = const TVideoDecoderClassInfo*;

class TVideoDecoder {
 public:
  using TInfo = TVideoDecoderClassInfo;

  TVideoDecoder() = default;
  TVideoDecoder(const TVideoDecoder&) = delete;
  TVideoDecoder& operator=(const TVideoDecoder&) = delete;
  // A subclass releases its library instance in its own destructor; the members
  // below go after it, post-processing first, then the intermediate bitmap, then
  // the metadata list.
  virtual ~TVideoDecoder() = default;

  // False while the decoder cannot decode (its library is missing).
  virtual bool IsDecoderReady() const { return false; }
  // Decodes one frame's bytes (metadata already stripped) into target.
  virtual TDecodeResult DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data, std::int32_t len,
                                        TBitmap& target) = 0;
  // Frames of delay between input and picture.
  virtual int GetFrameDecodingLatency() const { return 0; }

  // Class-level answers; a concrete class redeclares those it answers
  // differently.
  static bool GetDecoderActivated() { return false; }
  static TDecodedBitmapOrientation GetBitmapOrientation() { return TDecodedBitmapOrientation::dbBottomUp; }
  static TVideoCompressionType GetCompressionType() { return TVideoCompressionType::vcNone; }
  static TVideoFrameTypeSet GetSupportedFrames() { return {}; }
  static TVideoDecoderType GetDecoderType() { return TVideoDecoderType::vdNone; }
  static TStringArray GetDecoderFiles() { return {}; }

  // The one decoding entry. drFailed, touching nothing, for a null output, a
  // decoder that is not ready or a frame without bytes. Otherwise the frame's
  // metadata block is stripped into Metadata and the rest decoded, into
  // IntermediateBitmap when the frame's filters turn the picture and into
  // output otherwise; after drOK the filters are applied, leaving the picture in
  // output. drNotEnoughData and drFailed leave output as the decoder left it.
  TDecodeResult DecodeVideoFrame(const TVideoFrame& videoFrame, TBitmap* output);
  // Asks the owner to make this decoder again (another thread may call it).
  void MarkForRecreation() { RecreationRequested.store(true); }
  // The filters for the frame whose metadata is in Metadata: the owner's
  // PostProcessingFilters, plus interlacing and turns from the items.
  TVideoPostProcessingFilters FrameFilters() const;

  // The metadata items found in front of the last frame.
  TVideoFrameMetadataList Metadata;
  // The decode target of frames that are turned afterwards; made on first need.
  std::unique_ptr<TBitmap> IntermediateBitmap;
  TVideoPostProcessing PostProcessing;
  // Only ever goes from false to true; the owner tests it and makes the decoder
  // again.
  std::atomic<bool> RecreationRequested{false};
  // Filters the owner wants on every frame.
  TVideoPostProcessingFilters PostProcessingFilters;

  SENTROVA_ROOT_CLASS_INFO(TVideoDecoder)
};

// The class registered for a kind; nullptr for vdNone, an unregistered kind or
// a value outside the enumeration.
TVideoDecoderClass GetVideoDecoderClass(TVideoDecoderType decoderType);
// A new decoder of the kind's class when the class answers that it is
// activated; nullptr otherwise. The decoder may still not be ready.
std::unique_ptr<TVideoDecoder> CreateVideoDecoderOfType(TVideoDecoderType decoderType);

// Enters decoderClass in the kind-to-class table under its own kind (each
// concrete decoder unit does so while the program loads) and returns the class
// the kind had before. Nothing for nullptr or a class of kind vdNone.
TVideoDecoderClass RegisterVideoDecoderClass(TVideoDecoderClass decoderClass);
// Puts a kind's entry back (a test's registration undone).
void RestoreVideoDecoderClass(TVideoDecoderType decoderType, TVideoDecoderClass decoderClass);

// The activation switch of a kind: its Boolean value (named in
// VideoDecoderActivationValueName) under the codecs key of the configuration
// store, read on every call, true when missing or unreadable. Concrete classes
// answer GetDecoderActivated with it (the hardware ones after their process
// switches). False for vdNone and values outside the enumeration.
bool ReadVideoDecoderActivated(TVideoDecoderType decoderType);
// "VideoDecoder_JPEG_IJL15_Activated" and so on; empty for vdNone and values
// outside the enumeration.
std::string_view VideoDecoderActivationValueName(TVideoDecoderType decoderType);

}  // namespace sentrova::media
