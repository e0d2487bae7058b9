#pragma once
// TVideoEncoder: the base of the video encoders (JPEG through the JPEG codec
// library or through the platform's JPEG image; MPEG-4 and H.264 through their
// codec libraries). Every encoder fixes its output size on the first frame it
// sees, brings each input to that size top-down at 24 bits, and hands the
// pixels to its codec. Encoders answer through TEncodeResult and do not raise.
//
// The class reference (TVideoEncoderClass) makes an encoder of its class with
// given parameters; GetVideoEncoderClass maps a kind to its class and
// CreateVideoEncoderOfType makes one. Encoders have no activation switch.
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include <boost/describe/enum.hpp>

#include "lib/base/UClassInfo.h"
#include "lib/base/UStreams.h"
#include "lib/base/UTBuffer.h"
#include "lib/media/codecs/UIPPCodecLibraryTypes.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/codeclibs/UCodecLibraryAbi.h"
#include "platform/bitmap/Graphics.h"

namespace sentrova::media {

using TFastDIB = dossiva::platform::bitmap::TBitmap;
using sentrova::base::TBuffer;
using sentrova::base::TMemoryStream;

enum class TEncodeResult : std::uint8_t { erError, erLibraryNotLoaded, erNotInitialized, erOK, erNotEnoughData };
BOOST_DESCRIBE_ENUM(TEncodeResult, erError, erLibraryNotLoaded, erNotInitialized, erOK, erNotEnoughData)

enum class TVideoEncoderRateControl : std::uint8_t { rcQuality, rcBitrate };
BOOST_DESCRIBE_ENUM(TVideoEncoderRateControl, rcQuality, rcBitrate)

struct TVideoEncodingParameters {
  std::int32_t Width = 320;
  std::int32_t Height = 240;
  bool KeepAspectRatio = false;
  std::int32_t Quality = 70;
  std::int32_t FrameRate = 20;
  TVideoEncoderRateControl RateControl = TVideoEncoderRateControl::rcQuality;
  std::int32_t Bitrate = 1048576;  // bits per second
  std::int32_t IDistance = 20;     // frames between key frames

  void SetDefaults() { *this = TVideoEncodingParameters{}; }
};

// The encoder kinds of the factory; 0 and other values name no encoder.
enum class TVideoEncoderType : std::uint8_t { veNone, veJPEGIPP, veJPEGNative, veMPEG4IPP, veH264IPP };
BOOST_DESCRIBE_ENUM(TVideoEncoderType, veNone, veJPEGIPP, veJPEGNative, veMPEG4IPP, veH264IPP)

class TVideoEncoder;

struct TVideoEncoderClassInfo : sentrova::base::TClassInfo {
  // A new encoder of the class with the parameters; nullptr for the base.
  std::unique_ptr<TVideoEncoder> (*NewInstance)(const TVideoEncodingParameters& parameters) = nullptr;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TClassInfo::Fill<C>(name, parent);
    if constexpr (!std::is_abstract_v<C> && !std::is_same_v<C, TVideoEncoder>)
      NewInstance = [](const TVideoEncodingParameters& parameters) -> std::unique_ptr<TVideoEncoder> {
        return std::make_unique<C>(parameters);
      };
  }
};
using TVideoEncoderClass = const TVideoEncoderClassInfo*;

class TVideoEncoder {
 public:
  using TInfo = TVideoEncoderClassInfo;

  // Keeps a copy of the parameters; the scaled and temporary bitmaps and the
  // output buffer are the encoder's own.
  explicit TVideoEncoder(const TVideoEncodingParameters& encodingParameters);
  TVideoEncoder(const TVideoEncoder&) = delete;
  TVideoEncoder& operator=(const TVideoEncoder&) = delete;
  virtual ~TVideoEncoder() = default;

  // Encodes one picture into buffer (or stream), whose size becomes the frame's
  // length; frameType gets the frame's code. On failure buffer and stream keep
  // their size. The base answers erError.
  virtual TEncodeResult Encode(const TFastDIB& bitmap, TBuffer& buffer, std::uint16_t& frameType);
  virtual TEncodeResult Encode(const TFastDIB& bitmap, TMemoryStream& stream, std::uint16_t& frameType);
  // Clears videoFrame, encodes into the encoder's own output buffer and, on
  // erOK, points the frame at it (valid until the next Encode or the encoder's
  // end) with the current local time.
  virtual TEncodeResult Encode(const TFastDIB& bitmap, TVideoFrame& videoFrame);
  // Part of the interface; asks nothing of any codec.
  virtual void ForceIFrame() {}
  virtual TVideoCompressionType GetCompressionType() const { return TVideoCompressionType::vcNone; }

  // The parameters; Width and Height are the output size once the first frame
  // has been seen.
  const TVideoEncodingParameters& EncodingParameters() const { return parameters_; }

  SENTROVA_ROOT_CLASS_INFO(TVideoEncoder)

 protected:
  // Works out the output size from the first input and stores it in the
  // parameters: with both sides above 0, the box fitted to the input's aspect
  // (KeepAspectRatio) or the smaller of box and input on each side; otherwise
  // the input's size.
  void FixOutputSize(const TFastDIB& input);
  // The picture to encode: input itself when it is 24-bit, top-down and of the
  // output size; else the scaled bitmap, resampled (linear) to the output size.
  // nullptr when input cannot be brought there (empty, or not 24-bit).
  const TFastDIB* ScaleToOutput(const TFastDIB& input);

  TFastDIB ScaledBitmap;
  TFastDIB TemporaryBitmap;
  TBuffer OutputBuffer;

 private:
  TVideoEncodingParameters parameters_;
};

// JPEG through the JPEG codec library (when it is bound at creation).
class TVideoEncoderJPEGIPP : public TVideoEncoder {
 public:
  explicit TVideoEncoderJPEGIPP(const TVideoEncodingParameters& encodingParameters);
  ~TVideoEncoderJPEGIPP() override;

  using TVideoEncoder::Encode;
  TEncodeResult Encode(const TFastDIB& bitmap, TBuffer& buffer, std::uint16_t& frameType) override;
  TEncodeResult Encode(const TFastDIB& bitmap, TMemoryStream& stream, std::uint16_t& frameType) override;
  TVideoCompressionType GetCompressionType() const override { return TVideoCompressionType::vcJPEG; }

  SENTROVA_CLASS_INFO(TVideoEncoderJPEGIPP, TVideoEncoder)

 private:
  // Prepares once and scales: erOK with the picture to encode and its pixel
  // memory's size, else the result to answer.
  TEncodeResult Prepare(const TFastDIB& bitmap, const TFastDIB*& picture, std::int32_t& imageSize);
  // Encodes picture into dest (capacity bytes); the JPEG length, or -1.
  std::int32_t EncodeInto(const TFastDIB& picture, std::uint8_t* dest, std::int32_t capacity);

  codeclib::THandle handle_ = nullptr;
  bool prepared_ = false;
};

// JPEG through the platform's JPEG image, at the parameters' Quality, speed
// first. Always available.
class TVideoEncoderJPEGNative : public TVideoEncoder {
 public:
  explicit TVideoEncoderJPEGNative(const TVideoEncodingParameters& encodingParameters);

  using TVideoEncoder::Encode;
  TEncodeResult Encode(const TFastDIB& bitmap, TBuffer& buffer, std::uint16_t& frameType) override;
  TEncodeResult Encode(const TFastDIB& bitmap, TMemoryStream& stream, std::uint16_t& frameType) override;
  TVideoCompressionType GetCompressionType() const override { return TVideoCompressionType::vcJPEG; }

  SENTROVA_CLASS_INFO(TVideoEncoderJPEGNative, TVideoEncoder)

 private:
  dossiva::platform::graphics::TJPEGImage jpeg_;
  dossiva::platform::graphics::TBitmap bitmap_;
  TFastDIB temporary_;
  TMemoryStream stream_;
  bool prepared_ = false;
};

// What the MPEG-4 and H.264 library encoders share: the routines of the library
// the start-up choice took (the codec's own library; the combined decoder
// library has no encoders), the library's instance, and whether the library
// took the general parameters. The frame kinds the library reports, 1 and 2,
// become the codec's key and other frame types; any other kind gives 0.
class TVideoEncoderIPPLibrary : public TVideoEncoder {
 public:
  ~TVideoEncoderIPPLibrary() override;

  using TVideoEncoder::Encode;
  TEncodeResult Encode(const TFastDIB& bitmap, TBuffer& buffer, std::uint16_t& frameType) override;
  TEncodeResult Encode(const TFastDIB& bitmap, TMemoryStream& stream, std::uint16_t& frameType) override;

 protected:
  // Makes the library instance when the choice has an encoder.
  TVideoEncoderIPPLibrary(const TVideoEncodingParameters& encodingParameters, const TIPPLibraryChoice& choice,
                          std::uint16_t keyFrameType, std::uint16_t otherFrameType);

 private:
  // The steps before the codec: the picture to encode, or nullptr with result
  // set (no instance, the general parameters refused, a picture that cannot be
  // brought to the output size).
  const TFastDIB* Prepare(const TFastDIB& bitmap, TEncodeResult& result);
  // Hands picture to the library and takes the frame into dest (capacity
  // bytes); the frame's length, or -1.
  std::int32_t EncodeInto(const TFastDIB& picture, std::uint8_t* dest, std::int32_t capacity,
                          std::uint16_t& frameType);

  TIPPEncoderProcs procs_;
  codeclib::THandle handle_ = nullptr;
  bool sized_ = false;
  bool initialized_ = false;
  std::uint16_t keyFrameType_;
  std::uint16_t otherFrameType_;
};

// MPEG-4 through the MPEG-4 library: frame types 101 (key) and 102.
class TVideoEncoderMPEG4IPP : public TVideoEncoderIPPLibrary {
 public:
  explicit TVideoEncoderMPEG4IPP(const TVideoEncodingParameters& encodingParameters);
  TVideoCompressionType GetCompressionType() const override { return TVideoCompressionType::vcMPEG4; }

  SENTROVA_CLASS_INFO(TVideoEncoderMPEG4IPP, TVideoEncoder)
};

// H.264 through the H.264 library: frame types 300 (key) and 301.
class TVideoEncoderH264IPP : public TVideoEncoderIPPLibrary {
 public:
  explicit TVideoEncoderH264IPP(const TVideoEncodingParameters& encodingParameters);
  TVideoCompressionType GetCompressionType() const override { return TVideoCompressionType::vcH264; }

  SENTROVA_CLASS_INFO(TVideoEncoderH264IPP, TVideoEncoder)
};

// The class of a kind; nullptr for veNone and values outside the enumeration.
TVideoEncoderClass GetVideoEncoderClass(TVideoEncoderType encoderType);
// A new encoder of the kind's class; nullptr for a kind without class. The
// encoder may still lack its library (it then answers erLibraryNotLoaded).
std::unique_ptr<TVideoEncoder> CreateVideoEncoderOfType(TVideoEncoderType encoderType,
                                                        const TVideoEncodingParameters& parameters);
// veJPEGNative when a side is below 16 pixels, else veJPEGIPP.
TVideoEncoderType SelectJPEGEncoderType(std::int32_t width, std::int32_t height);

}  // namespace sentrova::media
