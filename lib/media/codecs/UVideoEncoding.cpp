/*
 * Turns 24-bit bitmaps into compressed frames. JPEG goes through the codec library or the
 * platform's JPEG graphic, and MPEG-4 and H.264 go through the IPP encoder libraries. Each encoder
 * fixes its output size from the first bitmap it gets (FixOutputSize). It then brings every input
 * to that size before encoding into a caller's TBuffer or TMemoryStream. The TVideoFrame overload
 * goes through the TBuffer one into the encoder's OutputBuffer. GetVideoEncoderClass maps a kind
 * to its class, and CreateVideoEncoderOfType makes an encoder of it.
 */
#include "lib/media/codecs/UVideoEncoding.h"

#include <algorithm>
#include <limits>
#include <mutex>

#include "lib/media/codecs/UIPPCodecLibrariesH264.h"
#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"
#include "lib/media/codecs/UImageUtils.h"
#include "lib/media/codecs/USNVCodecJPEG.h"

namespace sentrova::media {

using dossiva::platform::graphics::TJPEGPerformance;
using dossiva::platform::graphics::TJPEGPixelFormat;

namespace {

// The pixel memory's size as a 32-bit count; -1 when it does not fit.
std::int32_t ImageSize(const TFastDIB& picture) {
  // For example, 640 by 480 at 24 bits with rows of 1920 bytes is 921,600 bytes; the encoders use
  // this raw size as the room an encoded picture may fill.
  const std::size_t size = picture.SizeInBytes();
  return size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ? -1
                                                                                   : static_cast<std::int32_t>(size);
}

}  // namespace

// ---------------------------------------------------------------------------
// TVideoEncoder

TVideoEncoder::TVideoEncoder(const TVideoEncodingParameters& encodingParameters)
    : ScaledBitmap(0, 0, 24), TemporaryBitmap(0, 0, 24), parameters_(encodingParameters) {}

// The base answers erError for both targets; a subclass overrides the ones it supports.
TEncodeResult TVideoEncoder::Encode(const TFastDIB&, TBuffer&, std::uint16_t&) { return TEncodeResult::erError; }

TEncodeResult TVideoEncoder::Encode(const TFastDIB&, TMemoryStream&, std::uint16_t&) {
  return TEncodeResult::erError;
}

TEncodeResult TVideoEncoder::Encode(const TFastDIB& bitmap, TVideoFrame& videoFrame) {
  // The frame is cleared first, so a failed encode leaves it cleared.
  videoFrame.Clear();
  const TEncodeResult result = Encode(bitmap, OutputBuffer, videoFrame.FrameType);
  if (result == TEncodeResult::erOK) {
    // The frame points into this encoder's OutputBuffer, so its bytes are replaced by the next
    // call through this overload.
    videoFrame.Data = OutputBuffer.Memory();
    videoFrame.Len = OutputBuffer.GetSize();
    videoFrame.Timestamp = sentrova::base::NowDateTime();
  }
  return result;
}

// This changes parameters_ itself, so callers run it once, on the first bitmap; later inputs of
// another size are scaled to the size fixed here.
void TVideoEncoder::FixOutputSize(const TFastDIB& input) {
  const std::int32_t inputWidth = input.Width();
  const std::int32_t inputHeight = input.AbsHeight();
  if (parameters_.Width > 0 && parameters_.Height > 0) {
    if (parameters_.KeepAspectRatio) {
      // Both sizes come from the rectangle FitRect returns for the input within the requested box.
      const TRect fitted = FitRect({0, 0, inputWidth, inputHeight}, {0, 0, parameters_.Width, parameters_.Height});
      parameters_.Width = fitted.Right - fitted.Left;
      parameters_.Height = fitted.Bottom - fitted.Top;
    } else {
      // Each side is capped at the input's, so the picture is never enlarged: asking for 2000 by
      // 500 with a 1920 by 1080 input gives 1920 by 500.
      parameters_.Width = std::min(parameters_.Width, inputWidth);
      parameters_.Height = std::min(parameters_.Height, inputHeight);
    }
  } else {
    // A width or height of zero or less asks for the input's own size.
    parameters_.Width = inputWidth;
    parameters_.Height = inputHeight;
  }
}

const TFastDIB* TVideoEncoder::ScaleToOutput(const TFastDIB& input) {
  const std::int32_t width = parameters_.Width;
  const std::int32_t height = parameters_.Height;
  // Returns nullptr, which callers report as erError, for an empty or non-24-bit input or an
  // output size that is not set.
  if (input.IsEmpty() || input.BitsPerPixel() != 24 || width <= 0 || height <= 0) return nullptr;
  // Height() is negative for top-down rows, so only a top-down input already at the output size
  // passes through; a bottom-up one of the same size still goes through the copy below.
  if (input.Width() == width && input.Height() == -height) return &input;
  // ScaledBitmap is resized only when its size or depth differs, so a steady stream keeps one
  // allocation.
  if (ScaledBitmap.Width() != width || ScaledBitmap.Height() != -height || ScaledBitmap.BitsPerPixel() != 24)
    ScaledBitmap.SetSize(width, -height, 24);
  // The temporary bitmap takes the input's row order for resampling, and the Draw then copies it
  // into the top-down ScaledBitmap.
  TemporaryBitmap.SetSize(width, input.IsTopDown() ? -height : height, 24);
  if (!ResampleDIB(input, TemporaryBitmap, kResampleLinear)) return nullptr;
  TemporaryBitmap.Draw(ScaledBitmap);
  // The pointer is to a member and is valid until the next call.
  return &ScaledBitmap;
}

// ---------------------------------------------------------------------------
// TVideoEncoderJPEGIPP

TVideoEncoderJPEGIPP::TVideoEncoderJPEGIPP(const TVideoEncodingParameters& encodingParameters)
    : TVideoEncoder(encodingParameters) {
  // The encoder is made only when both the create and the encode entries are bound; otherwise
  // handle_ stays null and Prepare answers erLibraryNotLoaded.
  if (CodecJPEGLibraryLoaded() && SNVCodecJPEG.JPEGCreateEncoder != nullptr && SNVCodecJPEG.JPEGEncode != nullptr)
    handle_ = SNVCodecJPEG.JPEGCreateEncoder();
}

TVideoEncoderJPEGIPP::~TVideoEncoderJPEGIPP() {
  if (handle_ != nullptr && SNVCodecJPEG.JPEGFreeEncoder != nullptr) SNVCodecJPEG.JPEGFreeEncoder(handle_);
}

TEncodeResult TVideoEncoderJPEGIPP::Prepare(const TFastDIB& bitmap, const TFastDIB*& picture,
                                            std::int32_t& imageSize) {
  if (handle_ == nullptr) return TEncodeResult::erLibraryNotLoaded;
  // The output size is fixed from the first bitmap that gets this far.
  if (!prepared_) {
    FixOutputSize(bitmap);
    prepared_ = true;
  }
  picture = ScaleToOutput(bitmap);
  if (picture == nullptr) return TEncodeResult::erError;
  // The raw picture size serves as the room for the encoded JPEG.
  imageSize = ImageSize(*picture);
  return imageSize < 0 ? TEncodeResult::erError : TEncodeResult::erOK;
}

std::int32_t TVideoEncoderJPEGIPP::EncodeInto(const TFastDIB& picture, std::uint8_t* dest, std::int32_t capacity) {
  // Holds the scaled picture's width and absolute height, a fixed 1, and the quality from the
  // parameters.
  const std::int32_t params[4] = {picture.Width(), picture.AbsHeight(), 1, EncodingParameters().Quality};
  // size goes in as the room in dest and comes back as the encoded length; a length outside 0 to
  // capacity counts as failure.
  std::int32_t size = capacity;
  if (!SNVCodecJPEG.JPEGEncode(handle_, picture.Pixels(), params, dest, &size)) return -1;
  return size >= 0 && size <= capacity ? size : -1;
}

TEncodeResult TVideoEncoderJPEGIPP::Encode(const TFastDIB& bitmap, TBuffer& buffer, std::uint16_t& frameType) {
  const TFastDIB* picture = nullptr;
  std::int32_t imageSize = 0;
  if (const TEncodeResult prepared = Prepare(bitmap, picture, imageSize); prepared != TEncodeResult::erOK)
    return prepared;
  // The lock is held while the buffer is grown, encoded into and sized.
  std::lock_guard lock(buffer);
  // The buffer grows by the shortfall, so its capacity reaches at least imageSize.
  if (buffer.GetCapacity() < imageSize) buffer.IncreasePhysicalBufferMemory(imageSize - buffer.GetCapacity());
  const std::int32_t size = EncodeInto(*picture, buffer.Memory(), buffer.GetCapacity());
  if (size < 0) return TEncodeResult::erError;
  buffer.SetSize(size);
  frameType = vftJPEG;
  return TEncodeResult::erOK;
}

TEncodeResult TVideoEncoderJPEGIPP::Encode(const TFastDIB& bitmap, TMemoryStream& stream, std::uint16_t& frameType) {
  const TFastDIB* picture = nullptr;
  std::int32_t imageSize = 0;
  if (const TEncodeResult prepared = Prepare(bitmap, picture, imageSize); prepared != TEncodeResult::erOK)
    return prepared;
  const std::int64_t previousSize = stream.Size();
  // The stream is sized to the raw picture as room, then cut to the encoded length, or set back to
  // its earlier size on failure.
  stream.SetSize(imageSize);
  const std::int32_t size = EncodeInto(*picture, stream.Memory(), imageSize);
  if (size < 0) {
    stream.SetSize(previousSize);
    return TEncodeResult::erError;
  }
  stream.SetSize(size);
  frameType = vftJPEG;
  return TEncodeResult::erOK;
}

// ---------------------------------------------------------------------------
// TVideoEncoderJPEGNative

TVideoEncoderJPEGNative::TVideoEncoderJPEGNative(const TVideoEncodingParameters& encodingParameters)
    : TVideoEncoder(encodingParameters), temporary_(0, 0, 24) {
  // Quality is read at construction; FixOutputSize later changes only the width and height.
  jpeg_.CompressionQuality = EncodingParameters().Quality;
  jpeg_.SetPixelFormat(TJPEGPixelFormat::jf24Bit);
  jpeg_.Performance = TJPEGPerformance::jpBestSpeed;
}

TEncodeResult TVideoEncoderJPEGNative::Encode(const TFastDIB& bitmap, TMemoryStream& stream,
                                              std::uint16_t& frameType) {
  try {
    if (!prepared_) {
      FixOutputSize(bitmap);
      // bitmap_ is sized once, from the fixed output size.
      bitmap_.SetSize(EncodingParameters().Width, EncodingParameters().Height);
      prepared_ = true;
    }
    if (bitmap.IsEmpty() || bitmap_.Empty()) return TEncodeResult::erError;
    // An input of the output size is drawn straight in; any other is first resampled into
    // temporary_, which keeps the input's row order and depth.
    if (bitmap_.Height() == bitmap.AbsHeight() && bitmap_.Width() == bitmap.Width()) {
      bitmap_.Canvas().Draw(0, 0, bitmap);
    } else {
      temporary_.SetSize(bitmap_.Width(), bitmap.IsTopDown() ? -bitmap_.Height() : bitmap_.Height(),
                         bitmap.BitsPerPixel());
      if (!ResampleDIB(bitmap, temporary_, kResampleLinear)) return TEncodeResult::erError;
      bitmap_.Canvas().Draw(0, 0, temporary_);
    }
    // Compressed before the stream is touched, so a failure leaves it as it was.
    jpeg_.Assign(bitmap_);
    jpeg_.Compress();
    stream.Clear();
    jpeg_.SaveToStream(stream);
  } catch (const std::exception&) {
    // Exceptions from sizing, drawing or compressing become erError, and frameType is then left as
    // it was.
    return TEncodeResult::erError;
  }
  frameType = vftJPEG;
  return TEncodeResult::erOK;
}

TEncodeResult TVideoEncoderJPEGNative::Encode(const TFastDIB& bitmap, TBuffer& buffer, std::uint16_t& frameType) {
  // Encodes into the member stream_ first, so on failure the buffer is not touched.
  const TEncodeResult result = Encode(bitmap, stream_, frameType);
  if (result != TEncodeResult::erOK) return result;
  std::lock_guard lock(buffer);
  buffer.ClearBuffer(false);
  // The stream's 64-bit size is cast to 32 bits for AppendBuffer.
  buffer.AppendBuffer(stream_.Memory(), static_cast<std::int32_t>(stream_.Size()));
  return result;
}

// ---------------------------------------------------------------------------
// TVideoEncoderMPEG4IPP and TVideoEncoderH264IPP

TVideoEncoderIPPLibrary::TVideoEncoderIPPLibrary(const TVideoEncodingParameters& encodingParameters,
                                                 const TIPPLibraryChoice& choice, std::uint16_t keyFrameType,
                                                 std::uint16_t otherFrameType)
    : TVideoEncoder(encodingParameters), keyFrameType_(keyFrameType), otherFrameType_(otherFrameType) {
  // Without an available encoder, procs_ is not copied and handle_ stays null.
  if (!choice.EncoderAvailable) return;
  procs_ = choice.Encoder;
  // All four entries used for encoding must be bound before an encoder is made; FreeEncoder is
  // checked separately at destruction.
  if (procs_.CreateEncoder != nullptr && procs_.SetGeneralEncodingParameters != nullptr &&
      procs_.EncodeData != nullptr && procs_.GetEncodedData != nullptr)
    handle_ = procs_.CreateEncoder();
}

TVideoEncoderIPPLibrary::~TVideoEncoderIPPLibrary() {
  if (handle_ != nullptr && procs_.FreeEncoder != nullptr) procs_.FreeEncoder(handle_);
}

const TFastDIB* TVideoEncoderIPPLibrary::Prepare(const TFastDIB& bitmap, TEncodeResult& result) {
  if (handle_ == nullptr) {
    result = TEncodeResult::erLibraryNotLoaded;
    return nullptr;
  }
  // Set-up is retried on every call until the library accepts the parameters; sized_ keeps
  // FixOutputSize to the first call even when set-up fails.
  if (!initialized_) {
    if (!sized_) {
      FixOutputSize(bitmap);
      sized_ = true;
    }
    const TVideoEncodingParameters& p = EncodingParameters();
    // In order: width, height, frame rate, 1 for bitrate rate control and 0 otherwise, bitrate,
    // quality, IDistance.
    const std::int32_t general[7] = {p.Width, p.Height, p.FrameRate,
                                     p.RateControl == TVideoEncoderRateControl::rcBitrate ? 1 : 0,
                                     p.Bitrate, p.Quality, p.IDistance};
    initialized_ = procs_.SetGeneralEncodingParameters(handle_, general);
    if (!initialized_) {
      result = TEncodeResult::erNotInitialized;
      return nullptr;
    }
  }
  // Preset so that a nullptr from ScaleToOutput is reported as erError.
  result = TEncodeResult::erError;
  try {
    return ScaleToOutput(bitmap);
  } catch (const std::exception&) {
    // An output size the bitmaps cannot take.
    return nullptr;
  }
}

std::int32_t TVideoEncoderIPPLibrary::EncodeInto(const TFastDIB& picture, std::uint8_t* dest,
                                                 std::int32_t capacity, std::uint16_t& frameType) {
  std::int32_t size = capacity;
  // A nonzero answer is failure; size carries the room in and the frame's length out.
  if (procs_.EncodeData(handle_, picture.Pixels(), ImageSize(picture), &size) != 0) return -1;
  // The library answers with the frame's length, which must fit where it goes.
  if (size < 0 || size > capacity) return -1;
  std::int32_t kind = 0;
  // Copies the frame into dest and gives its kind: 1 maps to the key frame type, 2 to the other
  // frame type, and any other value to 0.
  if (!procs_.GetEncodedData(handle_, dest, size, &kind)) return -1;
  frameType = kind == 1 ? keyFrameType_ : kind == 2 ? otherFrameType_ : 0;
  return size;
}

TEncodeResult TVideoEncoderIPPLibrary::Encode(const TFastDIB& bitmap, TBuffer& buffer, std::uint16_t& frameType) {
  TEncodeResult result;
  const TFastDIB* picture = Prepare(bitmap, result);
  if (picture == nullptr) return result;
  const std::int32_t imageSize = ImageSize(*picture);
  if (imageSize < 0) return TEncodeResult::erError;
  const std::lock_guard lock(buffer);
  // Room of the raw picture size, as in the JPEG encoder.
  if (buffer.GetCapacity() < imageSize) buffer.IncreasePhysicalBufferMemory(imageSize - buffer.GetCapacity());
  const std::int32_t size = EncodeInto(*picture, buffer.Memory(), buffer.GetCapacity(), frameType);
  if (size < 0) return TEncodeResult::erError;
  buffer.SetSize(size);
  return TEncodeResult::erOK;
}

TEncodeResult TVideoEncoderIPPLibrary::Encode(const TFastDIB& bitmap, TMemoryStream& stream,
                                              std::uint16_t& frameType) {
  TEncodeResult result;
  const TFastDIB* picture = Prepare(bitmap, result);
  if (picture == nullptr) return result;
  const std::int32_t imageSize = ImageSize(*picture);
  if (imageSize < 0) return TEncodeResult::erError;
  const std::int64_t previousSize = stream.Size();
  stream.SetSize(imageSize);
  const std::int32_t size = EncodeInto(*picture, stream.Memory(), imageSize, frameType);
  // On failure the stream returns to its earlier size; on success it is cut to the frame's length.
  stream.SetSize(size < 0 ? previousSize : size);
  return size < 0 ? TEncodeResult::erError : TEncodeResult::erOK;
}

TVideoEncoderMPEG4IPP::TVideoEncoderMPEG4IPP(const TVideoEncodingParameters& encodingParameters)
    : TVideoEncoderIPPLibrary(encodingParameters, IPPMPEG4Libraries, vftMPEG4_101, vftMPEG4_102) {}

TVideoEncoderH264IPP::TVideoEncoderH264IPP(const TVideoEncodingParameters& encodingParameters)
    : TVideoEncoderIPPLibrary(encodingParameters, IPPH264Libraries, vftH264I, vftH264P) {}

// ---------------------------------------------------------------------------
// The factory

TVideoEncoderClass GetVideoEncoderClass(TVideoEncoderType encoderType) {
  // Every enumerator has a case; the return after the switch covers values outside the
  // enumeration.
  switch (encoderType) {
    case TVideoEncoderType::veJPEGIPP: return TVideoEncoderJPEGIPP::StaticClass();
    case TVideoEncoderType::veJPEGNative: return TVideoEncoderJPEGNative::StaticClass();
    case TVideoEncoderType::veMPEG4IPP: return TVideoEncoderMPEG4IPP::StaticClass();
    case TVideoEncoderType::veH264IPP: return TVideoEncoderH264IPP::StaticClass();
    case TVideoEncoderType::veNone: return nullptr;
  }
  return nullptr;
}

std::unique_ptr<TVideoEncoder> CreateVideoEncoderOfType(TVideoEncoderType encoderType,
                                                        const TVideoEncodingParameters& parameters) {
  const TVideoEncoderClass encoderClass = GetVideoEncoderClass(encoderType);
  // Unlike the decoder factory, no activation is asked; a class without NewInstance yields
  // nullptr.
  if (encoderClass == nullptr || encoderClass->NewInstance == nullptr) return nullptr;
  return encoderClass->NewInstance(parameters);
}

TVideoEncoderType SelectJPEGEncoderType(std::int32_t width, std::int32_t height) {
  // Either side under 16 pixels picks the native encoder: 8 by 720 gives veJPEGNative, and 16 by
  // 16 gives veJPEGIPP.
  return width < 16 || height < 16 ? TVideoEncoderType::veJPEGNative : TVideoEncoderType::veJPEGIPP;
}

}  // namespace sentrova::media
