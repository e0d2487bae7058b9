#pragma once
// An open libavcodec encoder with its reusable frame and packet, freed together.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace sentrova::media::codeclib {

struct TLibavEncoder {
  AVCodecContext* Codec = nullptr;
  AVFrame* Frame = nullptr;
  AVPacket* Packet = nullptr;

  TLibavEncoder() = default;
  TLibavEncoder(const TLibavEncoder&) = delete;
  TLibavEncoder& operator=(const TLibavEncoder&) = delete;
  ~TLibavEncoder() { Close(); }

  void Close() {
    av_packet_free(&Packet);
    av_frame_free(&Frame);
    avcodec_free_context(&Codec);
  }
};

}  // namespace sentrova::media::codeclib
