/*
 * Holds the kind-to-class table of decoder classes and the activation value names, and implements
 * the base decoder's entry point. DecodeVideoFrame strips the metadata, picks the decode target
 * from FrameFilters, calls the subclass's DecodeFrameData and then post-processes. The decoder
 * units write the table from their static initializers. GetVideoDecoderClass and
 * CreateVideoDecoderOfType read it later from any thread.
 */
#include "lib/media/codecs/UVideoDecoding.h"

#include <array>
#include <typeinfo>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"

namespace sentrova::media {

namespace {

// vdMxPEG is the last enumerator, so the count is 16 with vdNone included; this table and the
// names table must grow with the enumeration.
constexpr std::size_t kDecoderTypeCount = static_cast<std::size_t>(TVideoDecoderType::vdMxPEG) + 1;

// Indexed by kind; entries are set while units load and read from any thread.
std::array<std::atomic<TVideoDecoderClass>, kDecoderTypeCount>& DecoderClasses() {
  // A function-local static is built on first use, so registrations from other units' static
  // initializers find it ready in whatever order the units initialize.
  static std::array<std::atomic<TVideoDecoderClass>, kDecoderTypeCount> classes{};
  return classes;
}

// The table slot of a kind; nullptr for vdNone and values outside the enumeration.
std::atomic<TVideoDecoderClass>* DecoderClassSlot(TVideoDecoderType decoderType) {
  const auto index = static_cast<std::size_t>(decoderType);
  // Index 0 is vdNone, which has no slot, so registering a class of that kind stores nothing.
  if (index == 0 || index >= kDecoderTypeCount) return nullptr;
  return &DecoderClasses()[index];
}

// The entries follow the enumeration's order. Index 0, vdNone, is empty, so its activation reads
// false.
constexpr std::array<std::string_view, kDecoderTypeCount> kActivationValueNames = {
    "",
    "VideoDecoder_JPEG_IJL15_Activated",
    "VideoDecoder_JPEG_IPP_Activated",
    "VideoDecoder_JPEG_Native_Activated",
    "VideoDecoder_H263_IPP_Activated",
    "VideoDecoder_H263_FFMPEG_Activated",
    "VideoDecoder_H264_IPP_Activated",
    "VideoDecoder_H264_FFMPEG_Activated",
    "VideoDecoder_H264_QuickSync_Activated",
    "VideoDecoder_H264_CUDA_Activated",
    "VideoDecoder_H265_FFMPEG_Activated",
    "VideoDecoder_H265_QuickSync_Activated",
    "VideoDecoder_H265_CUDA_Activated",
    "VideoDecoder_MPEG4_IPP_Activated",
    "VideoDecoder_MPEG4_FFMPEG_Activated",
    "VideoDecoder_MXPEG_Activated",
};

}  // namespace

TVideoPostProcessingFilters TVideoDecoder::FrameFilters() const {
  using enum TVideoPostProcessingFilter;
  using enum TVideoFrameMetadataImageFilterRotationType;
  // The set starts from the owner's filters, so items can only add to them.
  TVideoPostProcessingFilters filters = PostProcessingFilters;
  for (int i = 0; i < Metadata.Count(); ++i) {
    const TVideoFrameMetadata* item = Metadata.Items(i);
    // The exact class of the item counts, not its metadata type.
    if (typeid(*item) == typeid(TVideoFrameMetadataFrameInterlace)) {
      filters.Include(pfFrameInterlace);
    } else if (typeid(*item) == typeid(TVideoFrameMetadataImageFilters)) {
      // Each rotation item adds its turn, so two items with different turns leave both filters in
      // the set.
      switch (static_cast<const TVideoFrameMetadataImageFilters*>(item)->Filters.Rotation) {
        case ifr90Clockwise: filters.Include(pfRotate90CW); break;
        case ifr90CounterClockwise: filters.Include(pfRotate90CCW); break;
        case ifr180: filters.Include(pfRotate180); break;
        case ifrNone: break;
      }
    }
  }
  return filters;
}

TDecodeResult TVideoDecoder::DecodeVideoFrame(const TVideoFrame& videoFrame, TBitmap* output) {
  using enum TVideoPostProcessingFilter;
  if (output == nullptr || !IsDecoderReady() || videoFrame.Data == nullptr || videoFrame.Len <= 0)
    return TDecodeResult::drFailed;
  const std::uint8_t* data = videoFrame.Data;
  std::int32_t len = videoFrame.Len;
  // Metadata must hold this frame's items before FrameFilters reads it on the next line.
  StripVideoFrameMetadata(data, len, &Metadata);
  const TVideoPostProcessingFilters filters = FrameFilters();
  TBitmap* target = output;
  // Only turns send decoding to the intermediate bitmap; a frame with interlace alone decodes
  // straight into output.
  if (filters.Contains(pfRotate90CW) || filters.Contains(pfRotate90CCW) || filters.Contains(pfRotate180)) {
    // Made once and kept for later frames, so its memory is reused.
    if (!IntermediateBitmap) IntermediateBitmap = std::make_unique<TBitmap>();
    target = IntermediateBitmap.get();
  }
  const TDecodeResult result = DecodeFrameData(videoFrame.FrameType, data, len, *target);
  if (result == TDecodeResult::drOK) {
    // Without a turn the buffer is not used; an empty one stands in while the
    // intermediate bitmap has not been made.
    TBitmap none;
    PostProcessing.ApplyPostProcessing(*output, IntermediateBitmap ? *IntermediateBitmap : none, filters);
  }
  return result;
}

TVideoDecoderClass GetVideoDecoderClass(TVideoDecoderType decoderType) {
  const auto* slot = DecoderClassSlot(decoderType);
  // An atomic load, since a registration may store while another thread reads.
  return slot ? slot->load() : nullptr;
}

std::unique_ptr<TVideoDecoder> CreateVideoDecoderOfType(TVideoDecoderType decoderType) {
  const TVideoDecoderClass decoderClass = GetVideoDecoderClass(decoderType);
  // Abstract classes have no NewInstance. Activation is asked on each call, so switching a kind
  // off in the configuration stops new decoders of it.
  if (decoderClass == nullptr || decoderClass->NewInstance == nullptr || !decoderClass->GetDecoderActivated())
    return nullptr;
  return decoderClass->NewInstance();
}

TVideoDecoderClass RegisterVideoDecoderClass(TVideoDecoderClass decoderClass) {
  if (decoderClass == nullptr) return nullptr;
  auto* slot = DecoderClassSlot(decoderClass->GetDecoderType());
  // exchange returns the earlier class, so a test can put it back with RestoreVideoDecoderClass.
  return slot ? slot->exchange(decoderClass) : nullptr;
}

void RestoreVideoDecoderClass(TVideoDecoderType decoderType, TVideoDecoderClass decoderClass) {
  // A null decoderClass clears the entry; the kind then reads as unregistered.
  if (auto* slot = DecoderClassSlot(decoderType)) slot->store(decoderClass);
}

std::string_view VideoDecoderActivationValueName(TVideoDecoderType decoderType) {
  const auto index = static_cast<std::size_t>(decoderType);
  // Index 0 falls inside the table and yields the empty name.
  return index < kDecoderTypeCount ? kActivationValueNames[index] : std::string_view{};
}

bool ReadVideoDecoderActivated(TVideoDecoderType decoderType) {
  const std::string_view name = VideoDecoderActivationValueName(decoderType);
  if (name.empty()) return false;
  // A kind whose value is missing counts as activated through the default true.
  return sentrova::base::ReadRegistryBoolean(sentrova::base::kGlobalCodecsKey, name, true);
}

}  // namespace sentrova::media
