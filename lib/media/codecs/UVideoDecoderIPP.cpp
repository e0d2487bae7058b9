/*
 * Implements the JPEG, H.263, MPEG-4 and H.264 decoders declared alongside it, plus the
 * platform-JPEG and old-library JPEG classes. Library decoders call a routine table through an
 * opaque handle. They size the 24-bit top-down target from the frame, or from the last reported
 * video parameters, before the library writes into its pixels. Library status codes map onto drOK,
 * drNotEnoughData or drFailed, and any exception from sizing or loading becomes drFailed. All six
 * classes are registered while static objects are initialised.
 */
#include "lib/media/codecs/UVideoDecoderIPP.h"

#include <exception>
#include <mutex>

#include "lib/base/UMemoryReferenceStream.h"
#include "lib/media/codecs/IJL15.h"
#include "lib/media/codecs/UIPPCodecLibrariesH263.h"
#include "lib/media/codecs/UIPPCodecLibrariesH264.h"
#include "lib/media/codecs/UIPPCodecLibrariesMPEG4.h"
#include "lib/media/codecs/USNVCodecJPEG.h"

namespace sentrova::media {

namespace {

using enum TDecodeResult;
namespace graphics = dossiva::platform::graphics;

// What the video libraries' DecodeData answers.
constexpr std::int32_t kPictureWritten = 0;
// Packet accepted without a picture yet; only this status becomes drNotEnoughData in the first
// pass.
constexpr std::int32_t kMoreData = 1;
constexpr std::int32_t kParametersChanged = 2;
constexpr std::int32_t kParametersRead = 3;

// Sizes target to width x height, 24-bit, top-down.
void SizeTopDown(TBitmap& target, std::int32_t width, std::int32_t height) { target.SetSize(width, -height, 24); }

}  // namespace

bool CopyCanvasToDC(TBitmap& dc, int x, int y, int width, int height, TCanvas& canvas, int sourceX, int sourceY) {
  // The canvas lock is held until CopyRect returns, so the handle is read and copied under one
  // lock.
  const std::lock_guard lock(canvas);
  return dossiva::platform::bitmap::CopyRect(dc, x, y, width, height, canvas.Handle(), sourceX, sourceY);
}

// --- JPEG through the JPEG codec library

TVideoDecoderJPEGIPP::TVideoDecoderJPEGIPP() {
  // The decoder is made only when every routine DecodeFrameData calls is bound, so a ready decoder
  // never meets a missing read or decode routine; FreeDecoder is checked separately on
  // destruction.
  if (CodecJPEGLibraryLoaded() && SNVCodecJPEG.JPEGCreateDecoder != nullptr && SNVCodecJPEG.JPEGRead != nullptr &&
      SNVCodecJPEG.JPEGDecode != nullptr && GetDecoderActivated())
    handle_ = SNVCodecJPEG.JPEGCreateDecoder();
}

TVideoDecoderJPEGIPP::~TVideoDecoderJPEGIPP() {
  if (handle_ != nullptr && SNVCodecJPEG.JPEGFreeDecoder != nullptr) SNVCodecJPEG.JPEGFreeDecoder(handle_);
}

bool TVideoDecoderJPEGIPP::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }

TDecodeResult TVideoDecoderJPEGIPP::DecodeFrameData(std::uint16_t, const std::uint8_t* data, std::int32_t len,
                                                    TBitmap& target) {
  std::int32_t width = 0, height = 0;
  // The size is read before decoding because JPEGDecode writes straight into target.Pixels(); a
  // 640x480 frame gives SetSize(640, -480, 24) first.
  if (!SNVCodecJPEG.JPEGRead(handle_, data, len, &width, &height)) return drFailed;
  try {
    SizeTopDown(target, width, height);
  } catch (const std::exception&) {
    return drFailed;
  }
  return SNVCodecJPEG.JPEGDecode(handle_, data, len, target.Pixels()) ? drOK : drFailed;
}

// --- H.263, MPEG-4 and H.264 through the chosen video library

TVideoDecoderIPPLibrary::TVideoDecoderIPPLibrary(const TIPPLibraryChoice& choice, bool activated) {
  // Returning here leaves handle_ null, so IsDecoderReady stays false and procs_ keeps its
  // defaults.
  if (!choice.DecoderAvailable || !activated) return;
  procs_ = choice.Decoder;
  if (procs_.CreateDecoder != nullptr && procs_.DecodeData != nullptr && procs_.GetVideoParameters != nullptr)
    handle_ = procs_.CreateDecoder();
}

TVideoDecoderIPPLibrary::~TVideoDecoderIPPLibrary() {
  if (handle_ != nullptr && procs_.FreeDecoder != nullptr) procs_.FreeDecoder(handle_);
}

TDecodeResult TVideoDecoderIPPLibrary::DecodeFrameData(std::uint16_t, const std::uint8_t* data, std::int32_t len,
                                                       TBitmap& target) {
  try {
    // The first pass uses the size last reported, so a stream whose size never changes decodes in
    // a single library call.
    SizeTopDown(target, parameters_.Width, parameters_.Height);
    switch (procs_.DecodeData(handle_, data, len, target.Pixels(), parameters_.Fourth)) {
      case kMoreData: return drNotEnoughData;
      case kPictureWritten:
      case kParametersChanged:
      case kParametersRead: break;
      default: return drFailed;
    }
    // Every non-failing status, including a plain written picture, is followed by a parameter
    // read; a zero Fourth counts as failure.
    BeforeParameterRead();
    if (!procs_.GetVideoParameters(handle_, &parameters_) || parameters_.Fourth == 0) return drFailed;
    // When the reported size matches the target, the first pass stands. If a stream moves from
    // 640x480 to 1280x720, the first call writes into 640x480, the read reports 1280x720, and the
    // target is resized and the same packet decoded again.
    if (parameters_.Width == target.Width() && parameters_.Height == target.AbsHeight()) return drOK;
    SizeTopDown(target, parameters_.Width, parameters_.Height);
    switch (procs_.DecodeData(handle_, data, len, target.Pixels(), parameters_.Fourth)) {
      case kPictureWritten: return drOK;
      case kMoreData: return drNotEnoughData;
      default: return drFailed;
    }
  } catch (const std::exception&) {
    // A size the bitmap cannot take.
    return drFailed;
  }
}

TVideoDecoderH263IPP::TVideoDecoderH263IPP() : TVideoDecoderIPPLibrary(IPPH263Libraries, GetDecoderActivated()) {}
bool TVideoDecoderH263IPP::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }
TStringArray TVideoDecoderH263IPP::GetDecoderFiles() { return {GetH263DecoderLibraryName()}; }

TVideoDecoderMPEG4IPP::TVideoDecoderMPEG4IPP()
    : TVideoDecoderIPPLibrary(IPPMPEG4Libraries, GetDecoderActivated()) {}
bool TVideoDecoderMPEG4IPP::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }
TStringArray TVideoDecoderMPEG4IPP::GetDecoderFiles() { return {GetMPEG4DecoderLibraryName()}; }

TVideoDecoderH264IPP::TVideoDecoderH264IPP() : TVideoDecoderIPPLibrary(IPPH264Libraries, GetDecoderActivated()) {}
bool TVideoDecoderH264IPP::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }
TStringArray TVideoDecoderH264IPP::GetDecoderFiles() { return {GetH264DecoderLibraryName()}; }

TDecodeResult TVideoDecoderH264IPP::DecodeFrameData(std::uint16_t frameType, const std::uint8_t* data,
                                                    std::int32_t len, TBitmap& target) {
  // The first start code at a position from 0 to len - 5.
  for (std::int32_t pos = 0; pos <= len - 5; ++pos) {
    // A len below 5 skips the loop and fails. For 00 00 00 01 the match is at pos 1, and one byte
    // is dropped from both data and len.
    if (data[pos] == 0 && data[pos + 1] == 0 && data[pos + 2] == 1)
      return TVideoDecoderIPPLibrary::DecodeFrameData(frameType, data + pos, len - pos, target);
  }
  return drFailed;
}

void TVideoDecoderH264IPP::BeforeParameterRead() {
  // The requested speed is read on every frame. appliedSpeed_ moves only when the library accepts
  // the change, so a refused speed is tried again on the next frame.
  const std::int32_t speed = DecodingSpeed.load();
  if (speed != appliedSpeed_ && procs_.ChangeVideoDecodingSpeed != nullptr &&
      procs_.ChangeVideoDecodingSpeed(handle_, speed))
    appliedSpeed_ = speed;
}

// --- JPEG through the platform's JPEG image

bool TVideoDecoderJPEGNative::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }

TDecodeResult TVideoDecoderJPEGNative::DecodeFrameData(std::uint16_t, const std::uint8_t* data, std::int32_t len,
                                                       TBitmap& target) {
  try {
    base::TMemoryReferenceStream stream(data, len);
    jpeg_.LoadFromStream(stream);
    int bits = 0;
    // Only 24-bit and 8-bit pixel formats are accepted, and the target takes the same depth so the
    // copy below can match it.
    switch (jpeg_.PixelFormat()) {
      case graphics::TJPEGPixelFormat::jf24Bit: bits = 24; break;
      case graphics::TJPEGPixelFormat::jf8Bit: bits = 8; break;
      default: return drFailed;
    }
    const int width = jpeg_.Width(), height = jpeg_.Height();
    // A positive height gives a bottom-up target, unlike the library decoders' negative height.
    target.SetSize(width, height, bits);
    graphics::TBitmap& picture = jpeg_.Bitmap();
    // CopyCanvasToDC answers false when the two bitmaps differ in pixel size, and that becomes
    // drFailed.
    return CopyCanvasToDC(target, 0, 0, width, height, picture.Canvas(), 0, 0) ? drOK : drFailed;
  } catch (const std::exception&) {
    return drFailed;
  }
}

// --- JPEG through the old JPEG library

bool TVideoDecoderJPEGIJL15::IsDecoderReady() const { return IJL15LibraryLoaded() && GetDecoderActivated(); }
bool TVideoDecoderJPEGIJL15::GetDecoderActivated() { return ReadVideoDecoderActivated(GetDecoderType()); }

namespace {

// The lambda runs once during static initialisation, so all six classes are registered before any
// decoder is looked up by kind.
const bool registered = [] {
  RegisterVideoDecoderClass(TVideoDecoderJPEGIJL15::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderJPEGIPP::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderJPEGNative::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderH263IPP::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderH264IPP::StaticClass());
  RegisterVideoDecoderClass(TVideoDecoderMPEG4IPP::StaticClass());
  return true;
}();

}  // namespace

}  // namespace sentrova::media
