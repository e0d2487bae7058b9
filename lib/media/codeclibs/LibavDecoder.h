#pragma once
// Shared by our video libraries: an open libavcodec decoder with its reusable
// packet and frame, the conversion of decoded pictures into 24-bit BGR rows
// (BT.601; limited range unless the stream says full range), and into one
// 8-bit 4:2:0 layout.
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "lib/media/codeclibs/LibavScaler.h"

namespace sentrova::media::codeclib {

// Pictures with more pixels than this are refused.
inline constexpr std::int64_t kMaxPicturePixels = 67108864;

// Rows of a 24-bit bitmap are padded to 4 bytes.
inline std::int32_t BitmapRowBytes(std::int32_t width) { return (width * 3 + 3) & ~3; }

struct TLibavDecoder {
  AVCodecContext* Codec = nullptr;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;
  std::vector<std::uint8_t> Input;  // the packet's bytes with the padding libavcodec reads past the end

  TLibavDecoder() = default;
  TLibavDecoder(const TLibavDecoder&) = delete;
  TLibavDecoder& operator=(const TLibavDecoder&) = delete;
  ~TLibavDecoder() {
    av_frame_free(&Frame);
    av_packet_free(&Packet);
    avcodec_free_context(&Codec);
  }

  // Opens the decoder. Without frameThreads, threadCount above 1 uses slice
  // threads only, so that a picture comes out of the packet that completes it;
  // with it, pictures come out threadCount - 1 packets late. options (may be
  // nullptr) are the decoder's own options.
  bool Open(const AVCodec* codec, std::int32_t threadCount = 1, bool frameThreads = false,
            AVDictionary** options = nullptr) {
    if (codec == nullptr) return false;
    Codec = avcodec_alloc_context3(codec);
    Packet = av_packet_alloc();
    Frame = av_frame_alloc();
    if (Codec == nullptr || Packet == nullptr || Frame == nullptr) return false;
    Codec->max_pixels = kMaxPicturePixels;
    Codec->thread_count = threadCount < 1 ? 1 : threadCount;
    Codec->thread_type = frameThreads ? FF_THREAD_FRAME : FF_THREAD_SLICE;
    return avcodec_open2(Codec, codec, options) == 0;
  }

  // Hands one packet to the decoder: libavcodec's result. H.264 and H.265
  // parameter sets without a picture are taken (libavcodec keeps them but
  // calls the packet invalid): AVERROR(EAGAIN), more input wanted.
  int Send(const std::uint8_t* data, std::int32_t len) {
    if (data == nullptr || len <= 0) return AVERROR(EINVAL);
    Input.resize(static_cast<std::size_t>(len) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(Input.data(), data, static_cast<std::size_t>(len));
    std::memset(Input.data() + len, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    Packet->data = Input.data();
    Packet->size = len;
    const int rc = avcodec_send_packet(Codec, Packet);
    Packet->data = nullptr;
    Packet->size = 0;
    if (rc == AVERROR_INVALIDDATA && !HasPicture(data, len)) return AVERROR(EAGAIN);
    return rc;
  }

  // False only for H.264 and H.265 data whose NAL units hold no slice.
  bool HasPicture(const std::uint8_t* data, std::int32_t len) const {
    const bool hevc = Codec->codec_id == AV_CODEC_ID_HEVC;
    if (!hevc && Codec->codec_id != AV_CODEC_ID_H264) return true;
    for (std::int32_t i = 0; i + 3 < len; ++i) {
      if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
      const int type = hevc ? (data[i + 3] >> 1) & 0x3F : data[i + 3] & 0x1F;
      if (hevc ? type < 32 : (type >= 1 && type <= 5)) return true;
    }
    return false;
  }

  // The next picture into Frame: 0, AVERROR(EAGAIN) while more input is wanted, or another error.
  int Receive() { return avcodec_receive_frame(Codec, Frame); }
};

// The contexts of one owner for the kinds of conversion it used last (a
// picture may need three: its body, a strip on the right and an odd last row).
class TScalerCache {
 public:
  TScalerCache() = default;
  TScalerCache(const TScalerCache&) = delete;
  TScalerCache& operator=(const TScalerCache&) = delete;
  ~TScalerCache() {
    for (TKindScaler& entry : entries_) sws_freeContext(entry.Scaler);
  }

  // The context for kind (made when it is new), or nullptr when swscale cannot make it.
  SwsContext* Get(const TScalerKind& kind) {
    for (TKindScaler& entry : entries_)
      if (entry.Kind == kind) return entry.Scaler;
    SwsContext* scaler = MakeScaler(kind);
    if (scaler == nullptr) return nullptr;
    if (entries_.size() == kEntries) {
      sws_freeContext(entries_.front().Scaler);
      entries_.erase(entries_.begin());
    }
    entries_.push_back({kind, scaler});
    return scaler;
  }

 private:
  static constexpr std::size_t kEntries = 4;
  std::vector<TKindScaler> entries_;
};

// Converts decoded pictures into 24-bit BGR; keeps its contexts between pictures of one kind.
class TBgrConverter {
 public:
  // Writes the picture into rows of dstStride bytes; bottomUp writes the first
  // picture row last in memory.
  bool Convert(const AVFrame& frame, std::uint8_t* dst, std::int32_t dstStride, bool bottomUp) {
    if (dst == nullptr || frame.width <= 0 || frame.height <= 0) return false;
    TSourcePicture src;
    src.FullRange = frame.color_range == AVCOL_RANGE_JPEG;
    src.Format = WithoutJpegRange(static_cast<AVPixelFormat>(frame.format), src.FullRange);
    src.Width = frame.width;
    src.Height = frame.height;
    for (int p = 0; p < 4; ++p) {
      src.Data[p] = frame.data[p];
      src.Stride[p] = frame.linesize[p];
    }
    std::uint8_t* first = bottomUp ? dst + std::ptrdiff_t{dstStride} * (frame.height - 1) : dst;
    return ConvertTo24Bit(src, first, bottomUp ? -std::ptrdiff_t{dstStride} : dstStride, AV_PIX_FMT_BGR24,
                          [this](const TScalerKind& kind) { return scalers_.Get(kind); });
  }

 private:
  TScalerCache scalers_;
};

// Brings decoded pictures into one 8-bit 4:2:0 layout at limited range: planar
// (YUV420P) or semi-planar (NV12). Other chroma subsamplings, depths above 8
// bits, packed and other semi-planar layouts and full-range pictures are
// converted with swscale, whose context is kept while size and format stay.
class TPictureLayout {
 public:
  explicit TPictureLayout(AVPixelFormat target) : target_(target) {}

  // 0 when frame is in the layout, converted when it had to be; otherwise a
  // negative error (a format swscale cannot read, a hardware picture) with
  // frame left as it was.
  int Bring(AVFrame& frame) {
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = WithoutJpegRange(static_cast<AVPixelFormat>(frame.format), fullRange);
    if (format == target_ && !fullRange) return 0;
    if (frame.width <= 0 || frame.height <= 0) return AVERROR(EINVAL);
    // Chroma that is reduced is averaged over the area it covers, not picked.
    SwsContext* sws = scalers_.Get({frame.width, frame.height, format, frame.width, frame.height, target_,
                                    SWS_AREA | SWS_ACCURATE_RND, fullRange});
    if (sws == nullptr) return AVERROR(ENOSYS);
    AVFrame* out = av_frame_alloc();
    if (out == nullptr) return AVERROR(ENOMEM);
    out->format = target_;
    out->width = frame.width;
    out->height = frame.height;
    int rc = av_frame_get_buffer(out, 0);
    if (rc >= 0) rc = av_frame_copy_props(out, &frame);
    if (rc >= 0 && sws_scale(sws, frame.data, frame.linesize, 0, frame.height, out->data, out->linesize) !=
                       frame.height)
      rc = AVERROR(EINVAL);
    if (rc >= 0) {
      out->color_range = AVCOL_RANGE_MPEG;
      av_frame_unref(&frame);
      av_frame_move_ref(&frame, out);
    }
    av_frame_free(&out);
    return rc < 0 ? rc : 0;
  }

 private:
  AVPixelFormat target_;
  TScalerCache scalers_;
};

}  // namespace sentrova::media::codeclib
