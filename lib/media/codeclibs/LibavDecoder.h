#pragma once
// Shared by our video libraries: an open libavcodec decoder with its reusable
// packet and frame, and the conversion of decoded pictures into 24-bit BGR
// rows (BT.601; limited range unless the stream says full range).
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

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

// Converts decoded pictures into 24-bit BGR; keeps its scaler between pictures of one kind.
class TBgrConverter {
 public:
  TBgrConverter() = default;
  TBgrConverter(const TBgrConverter&) = delete;
  TBgrConverter& operator=(const TBgrConverter&) = delete;
  ~TBgrConverter() { sws_freeContext(sws_); }

  // Writes the picture into rows of dstStride bytes; bottomUp writes the first
  // picture row last in memory.
  bool Convert(const AVFrame& frame, std::uint8_t* dst, std::int32_t dstStride, bool bottomUp) {
    if (dst == nullptr || frame.width <= 0 || frame.height <= 0) return false;
    auto format = static_cast<AVPixelFormat>(frame.format);
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    // The full-range formats of JPEG: their layout, with the range set below.
    switch (format) {
      case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P; fullRange = true; break;
      case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P; fullRange = true; break;
      case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P; fullRange = true; break;
      case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P; fullRange = true; break;
      default: break;
    }
    sws_ = sws_getCachedContext(sws_, frame.width, frame.height, format, frame.width, frame.height, AV_PIX_FMT_BGR24,
                                SWS_POINT, nullptr, nullptr, nullptr);
    if (sws_ == nullptr) return false;
    const TKind kind{frame.width, frame.height, format, fullRange};
    if (!(kind == kind_)) {
      const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
      sws_setColorspaceDetails(sws_, bt601, fullRange ? 1 : 0, bt601, 1, 0, 1 << 16, 1 << 16);
      kind_ = kind;
    }
    std::uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
    int dstStrides[4] = {dstStride, 0, 0, 0};
    if (bottomUp) {
      dstPlanes[0] = dst + static_cast<std::ptrdiff_t>(dstStride) * (frame.height - 1);
      dstStrides[0] = -dstStride;
    }
    return sws_scale(sws_, frame.data, frame.linesize, 0, frame.height, dstPlanes, dstStrides) == frame.height;
  }

 private:
  SwsContext* sws_ = nullptr;
  // The pictures the scaler's colour details are set for.
  struct TKind {
    int Width = 0, Height = 0, Format = -1;
    bool FullRange = false;
    bool operator==(const TKind&) const = default;
  };
  TKind kind_;
};

}  // namespace sentrova::media::codeclib
