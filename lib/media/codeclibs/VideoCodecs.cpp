// The per-codec video libraries (H.263, H.264, MPEG-4) and the combined decoder
// library, over libavcodec. CODECLIB_<codec>_DECODER and CODECLIB_<codec>_ENCODER
// choose the names a library exports.
//
// Decoding writes a top-down BGR picture (rows padded to 4 bytes) of the size
// GetVideoParameters last reported, since the caller sizes its memory from
// that. A first picture, or one of a new size, is therefore kept: the call
// answers 2, and the next call with the same data pointer and length writes
// the kept picture and answers 0 without decoding again. Other answers: 1
// while the decoder wants more input, 4 when the data is refused.
//
// Encoding takes the same picture layout; each frame comes out at once (no B
// pictures, no look-ahead), kind 1 for a key frame and 2 for the others.
#include <memory>
#include <string>

extern "C" {
#include <libavutil/opt.h>
}

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/codeclibs/LibavDecoder.h"
#include "lib/media/codeclibs/LibavEncoder.h"

using namespace sentrova::media::codeclib;

namespace {

// Result codes of the decoders' DecodeData; 3 is never returned by decoding.
constexpr std::int32_t kDecoded = 0;
constexpr std::int32_t kMoreInput = 1;
constexpr std::int32_t kReadParameters = 2;
constexpr std::int32_t kRefused = 4;

// Params.Fourth stays 0 until the first picture, which is how DecodeVideoData knows to keep that
// first picture instead of writing it.
struct TVideoDecoder {
  TLibavDecoder Decoder;
  TBgrConverter Converter;
  TVideoDecoderParameters Params;
  // A picture decoded but not yet written, and the call that produced it.
  bool Kept = false;
  // The kept call is recognised only by pointer and length, not by content, so a caller must
  // repeat the call with the same buffer to get the kept picture.
  const std::uint8_t* KeptData = nullptr;
  std::int32_t KeptLen = 0;
};

// If Open fails, the unique_ptr frees the record and no handle is returned.
THandle CreateVideoDecoderFor(AVCodecID id) {
  auto dec = std::make_unique<TVideoDecoder>();
  if (!dec->Decoder.Open(avcodec_find_decoder(id))) return nullptr;
  return dec.release();
}

std::int32_t WritePicture(TVideoDecoder& dec, std::uint8_t* pixels) {
  // The stride comes from Params.Width, which matches the frame because any change of size is kept
  // and reported before it is written.
  const bool ok = dec.Converter.Convert(*dec.Decoder.Frame, pixels, BitmapRowBytes(dec.Params.Width), false);
  // The frame is released whether or not the conversion worked.
  av_frame_unref(dec.Decoder.Frame);
  return ok ? kDecoded : kRefused;
}

std::int32_t DecodeVideoData(THandle handle, const std::uint8_t* data, std::int32_t len, std::uint8_t* pixels) {
  if (handle == nullptr) return kRefused;
  auto& dec = *static_cast<TVideoDecoder*>(handle);
  // A kept picture lasts for one call only: the flag is cleared first, and a call with other data
  // drops the picture and decodes the new data.
  if (dec.Kept) {
    dec.Kept = false;
    if (data == dec.KeptData && len == dec.KeptLen) {
      // A matching call without a buffer answers kRefused and the kept picture is not written.
      return pixels == nullptr ? kRefused : WritePicture(dec, pixels);
    }
    av_frame_unref(dec.Decoder.Frame);
  }
  const int sent = dec.Decoder.Send(data, len);
  // EAGAIN from Send is not an error: Receive may still hand out a picture the decoder already
  // holds.
  if (sent < 0 && sent != AVERROR(EAGAIN)) return kRefused;
  const int received = dec.Decoder.Receive();
  if (received == AVERROR(EAGAIN)) return kMoreInput;
  if (received < 0) return kRefused;
  const AVFrame& frame = *dec.Decoder.Frame;
  // Example: the first 640x480 picture finds Fourth at 0, so Params becomes 640x480, the frame is
  // kept and the call answers 2; the caller reads the parameters, sizes its buffer, repeats the
  // call and gets 0. A later 1280x720 picture goes through the same steps.
  if (dec.Params.Fourth == 0 || frame.width != dec.Params.Width || frame.height != dec.Params.Height) {
    dec.Params.Width = frame.width;
    dec.Params.Height = frame.height;
    dec.Params.Fourth = 1;
    dec.Kept = true;
    dec.KeptData = data;
    dec.KeptLen = len;
    return kReadParameters;
  }
  if (pixels == nullptr) {
    // Without a destination the picture is dropped and the frame is released.
    av_frame_unref(dec.Decoder.Frame);
    return kRefused;
  }
  return WritePicture(dec, pixels);
}

bool GetDecoderParameters(THandle handle, TVideoDecoderParameters* params) {
  if (handle == nullptr || params == nullptr) return false;
  *params = static_cast<TVideoDecoder*>(handle)->Params;
  return true;
}

#if defined(CODECLIB_H264_ENCODER) || defined(CODECLIB_MPEG4_ENCODER)

// Codec, Frame, Packet and Close come from TLibavEncoder. Sws turns the caller's BGR rows into the
// YUV420P frame, and NextPts counts frames in the time base of one frame interval.
struct TVideoEncoder : TLibavEncoder {
  SwsContext* Sws = nullptr;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int64_t NextPts = 0;
  bool HasPacket = false;  // Packet holds the frame GetEncodedData hands out
  ~TVideoEncoder() { sws_freeContext(Sws); }
};

// params7: width, height, frame rate, rate control (0 quality, 1 bit rate), bit
// rate in bits per second, quality 0..100, frames between key frames.
bool OpenVideoEncoder(TVideoEncoder& enc, AVCodecID id, const std::int32_t* p) {
  // params7 is read by position, as in the comment above; the caller must supply all seven values.
  const std::int32_t width = p[0], height = p[1], rateControl = p[3], bitRate = p[4], iDistance = p[6];
  // A frame rate of zero or less falls back to 25.
  const std::int32_t frameRate = p[2] > 0 ? p[2] : 25;
  // Quality is clamped to 0..100; for example 150 gives 100 and -5 gives 0.
  const std::int32_t quality = p[5] < 0 ? 0 : (p[5] > 100 ? 100 : p[5]);
  // The product is taken in 64 bits so that a large width times height cannot overflow 32 bits
  // before the comparison.
  if (width <= 0 || height <= 0 || static_cast<std::int64_t>(width) * height > kMaxPicturePixels) return false;
  // Only rate control 0, or 1 with a positive bit rate, is accepted.
  if (rateControl != 0 && (rateControl != 1 || bitRate <= 0)) return false;
  // H.264 is encoded by libx264, found by name; if it is not built in, opening fails.
  const AVCodec* codec = id == AV_CODEC_ID_H264 ? avcodec_find_encoder_by_name("libx264") : avcodec_find_encoder(id);
  if (codec == nullptr) return false;
  enc.Codec = avcodec_alloc_context3(codec);
  if (enc.Codec == nullptr) return false;
  AVCodecContext& c = *enc.Codec;
  c.width = width;
  c.height = height;
  c.pix_fmt = AV_PIX_FMT_YUV420P;
  c.time_base = AVRational{1, frameRate};
  c.framerate = AVRational{frameRate, 1};
  // A spacing of zero or less falls back to 12. Setting keyint_min to the same value, with no B
  // frames, places key frames only at fixed spacing.
  c.gop_size = iDistance > 0 ? iDistance : 12;
  c.keyint_min = c.gop_size;
  c.max_b_frames = 0;
  // One thread, no B frames and zerolatency are what let EncodeVideoData expect a packet right
  // after each frame it sends.
  c.thread_count = 1;
  // Limited-range BT.601, matching the range and matrix the scaler is given below.
  c.color_range = AVCOL_RANGE_MPEG;
  c.colorspace = AVCOL_SPC_SMPTE170M;
  if (id == AV_CODEC_ID_H264) {
    av_opt_set(c.priv_data, "preset", "veryfast", 0);
    av_opt_set(c.priv_data, "tune", "zerolatency", 0);
    av_opt_set(c.priv_data, "x264-params", "scenecut=0", 0);
    // Quality maps linearly onto crf: 100 gives 10, 50 gives 30.5, and 0 gives 51.
    if (rateControl == 0) av_opt_set_double(c.priv_data, "crf", 10 + (100 - quality) * 0.41, 0);
  } else {
    // Key frames only where the spacing puts them.
    av_opt_set_int(c.priv_data, "sc_threshold", 1000000000, 0);
    if (rateControl == 0) {
      c.flags |= AV_CODEC_FLAG_QSCALE;
      // Quality maps onto a fixed qscale: 100 gives 31-29=2, 50 gives 31-14=17, and 0 gives 31.
      // Lower values mean finer quantization.
      c.global_quality = FF_QP2LAMBDA * (31 - quality * 29 / 100);
    }
  }
  // A bit rate is set only in mode 1; mode 0 relies on crf or qscale alone.
  if (rateControl == 1) c.bit_rate = bitRate;
  if (avcodec_open2(enc.Codec, codec, nullptr) < 0) return false;
  enc.Frame = av_frame_alloc();
  enc.Packet = av_packet_alloc();
  if (enc.Frame == nullptr || enc.Packet == nullptr) return false;
  enc.Frame->format = AV_PIX_FMT_YUV420P;
  enc.Frame->width = width;
  enc.Frame->height = height;
  // The frame's planes are allocated once and reused for every picture.
  if (av_frame_get_buffer(enc.Frame, 0) < 0) return false;
  // The source and destination sizes are equal, so the scaler only converts colour; point sampling
  // does no filtering.
  enc.Sws = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
                           nullptr, nullptr);
  if (enc.Sws == nullptr) return false;
  const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
  // The source is converted from full range to limited range with BT.601 on both sides, leaving
  // brightness, contrast and saturation at their neutral values.
  sws_setColorspaceDetails(enc.Sws, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
  enc.Width = width;
  enc.Height = height;
  return true;
}

bool SetEncodingParameters(THandle handle, const std::int32_t* params7, AVCodecID id) {
  if (handle == nullptr || params7 == nullptr) return false;
  auto& enc = *static_cast<TVideoEncoder*>(handle);
  // Everything is torn down first, so the parameters can be changed at any time; timestamps
  // restart at 0 and a packet not yet fetched is forgotten.
  enc.Close();
  sws_freeContext(enc.Sws);
  enc.Sws = nullptr;
  enc.Width = enc.Height = 0;
  enc.HasPacket = false;
  enc.NextPts = 0;
  return OpenVideoEncoder(enc, id, params7);
}

// Result codes of EncodeData; 0 means a packet is ready, and its length has been written to size.
constexpr std::int32_t kEncodeNotReady = 1;
constexpr std::int32_t kEncodeBadImage = 2;
constexpr std::int32_t kEncodeFailed = 3;
constexpr std::int32_t kEncodeNoRoom = 4;

// pixels: top-down BGR rows padded to 4 bytes, of the size set; size: the
// capacity in, the encoded length out.
std::int32_t EncodeVideoData(THandle handle, const std::uint8_t* pixels, std::int32_t imageSize, std::int32_t* size) {
  if (handle == nullptr || size == nullptr) return kEncodeNotReady;
  auto& enc = *static_cast<TVideoEncoder*>(handle);
  if (enc.Codec == nullptr) return kEncodeNotReady;
  const std::int32_t stride = BitmapRowBytes(enc.Width);
  // For example, a 640x480 encoder has 1920-byte rows, so imageSize must be at least 921600; the
  // check is done in 64 bits.
  if (pixels == nullptr || imageSize < 0 || static_cast<std::int64_t>(imageSize) < std::int64_t{stride} * enc.Height) {
    return kEncodeBadImage;
  }
  // A packet that GetEncodedData never fetched is dropped when the next frame is encoded.
  if (enc.HasPacket) av_packet_unref(enc.Packet);
  enc.HasPacket = false;
  // The encoder may still reference the frame's buffers from the previous call, so the frame is
  // made writable before it is overwritten.
  if (av_frame_make_writable(enc.Frame) < 0) return kEncodeFailed;
  // BGR24 is one packed plane, so only the first entries are used.
  const std::uint8_t* src[4] = {pixels, nullptr, nullptr, nullptr};
  const int srcStride[4] = {stride, 0, 0, 0};
  sws_scale(enc.Sws, src, srcStride, 0, enc.Height, enc.Frame->data, enc.Frame->linesize);
  enc.Frame->pts = enc.NextPts++;
  if (avcodec_send_frame(enc.Codec, enc.Frame) < 0) return kEncodeFailed;
  // Any error here, EAGAIN included, gives kEncodeFailed, because the settings in OpenVideoEncoder
  // make a packet available after each frame.
  if (avcodec_receive_packet(enc.Codec, enc.Packet) < 0) return kEncodeFailed;
  // When the packet is larger than the capacity, the packet and its frame are lost and size is
  // left unchanged.
  if (enc.Packet->size > *size) {
    av_packet_unref(enc.Packet);
    return kEncodeNoRoom;
  }
  enc.HasPacket = true;
  *size = enc.Packet->size;
  return 0;
}

bool GetEncodedVideoData(THandle handle, std::uint8_t* dest, std::int32_t size, std::int32_t* kind) {
  if (handle == nullptr || dest == nullptr || kind == nullptr) return false;
  auto& enc = *static_cast<TVideoEncoder*>(handle);
  // Each packet is handed out once, and only into a buffer at least as large as the packet.
  if (!enc.HasPacket || size < enc.Packet->size) return false;
  std::memcpy(dest, enc.Packet->data, static_cast<std::size_t>(enc.Packet->size));
  *kind = (enc.Packet->flags & AV_PKT_FLAG_KEY) != 0 ? 1 : 2;
  av_packet_unref(enc.Packet);
  enc.HasPacket = false;
  return true;
}

#endif

}  // namespace

// The DecodeData parameter left unnamed is ignored.
#define CODECLIB_DECODER_NAMES(P, ID)                                                                       \
  CODECLIB_EXPORT THandle P##CreateDecoder() { return CreateVideoDecoderFor(ID); }                          \
  CODECLIB_EXPORT void P##FreeDecoder(THandle handle) { delete static_cast<TVideoDecoder*>(handle); }      \
  CODECLIB_EXPORT std::int32_t P##DecodeData(THandle handle, const std::uint8_t* data, std::int32_t len,    \
                                             std::uint8_t* pixels, std::int32_t) {                          \
    return DecodeVideoData(handle, data, len, pixels);                                                      \
  }                                                                                                         \
  CODECLIB_EXPORT bool P##GetVideoParameters(THandle handle, TVideoDecoderParameters* params) {             \
    return GetDecoderParameters(handle, params);                                                            \
  }

// A new encoder is not opened: EncodeData answers 1 until SetGeneralEncodingParameters succeeds.
#define CODECLIB_ENCODER_NAMES(P, ID)                                                                        \
  CODECLIB_EXPORT THandle P##CreateEncoder() { return new TVideoEncoder; }                                   \
  CODECLIB_EXPORT void P##FreeEncoder(THandle handle) { delete static_cast<TVideoEncoder*>(handle); }       \
  CODECLIB_EXPORT bool P##SetGeneralEncodingParameters(THandle handle, const std::int32_t* params7) {        \
    return SetEncodingParameters(handle, params7, ID);                                                       \
  }                                                                                                          \
  CODECLIB_EXPORT std::int32_t P##EncodeData(THandle handle, const std::uint8_t* pixels, std::int32_t imageSize, \
                                             std::int32_t* size) {                                           \
    return EncodeVideoData(handle, pixels, imageSize, size);                                                 \
  }                                                                                                          \
  CODECLIB_EXPORT bool P##GetEncodedData(THandle handle, std::uint8_t* dest, std::int32_t size, std::int32_t* kind) { \
    return GetEncodedVideoData(handle, dest, size, kind);                                                    \
  }

#ifdef CODECLIB_H263_DECODER
CODECLIB_DECODER_NAMES(H263, AV_CODEC_ID_H263)
#endif
#ifdef CODECLIB_H264_DECODER
CODECLIB_DECODER_NAMES(H264, AV_CODEC_ID_H264)
// Speed 0 decodes fully; 1 skips the loop filter on non-reference pictures, 2
// on all; 3 also skips non-reference pictures.
CODECLIB_EXPORT bool H264ChangeVideoDecodingSpeed(THandle handle, std::int32_t speed) {
  // Speeds outside 0..3 are refused and leave the decoder unchanged.
  if (handle == nullptr || speed < 0 || speed > 3) return false;
  AVCodecContext& c = *static_cast<TVideoDecoder*>(handle)->Decoder.Codec;
  // Speeds 2 and 3 both skip the loop filter on all pictures; speed 3 also skips non-reference
  // pictures through skip_frame.
  static constexpr AVDiscard kLoopFilter[4] = {AVDISCARD_DEFAULT, AVDISCARD_NONREF, AVDISCARD_ALL, AVDISCARD_ALL};
  c.skip_loop_filter = kLoopFilter[speed];
  c.skip_frame = speed == 3 ? AVDISCARD_NONREF : AVDISCARD_DEFAULT;
  return true;
}
#endif
#ifdef CODECLIB_H264_ENCODER
CODECLIB_ENCODER_NAMES(H264, AV_CODEC_ID_H264)
#endif
#ifdef CODECLIB_MPEG4_DECODER
CODECLIB_DECODER_NAMES(MPEG4, AV_CODEC_ID_MPEG4)
#endif
#ifdef CODECLIB_MPEG4_ENCODER
CODECLIB_ENCODER_NAMES(MPEG4, AV_CODEC_ID_MPEG4)
#endif
