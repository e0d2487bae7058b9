#pragma once
// The shared vocabulary of the media units: the records that carry one
// compressed video or audio frame, and the 16-bit frame-type codes they carry.
#include <cstdint>

#include "lib/base/UFuncoes.h"

namespace sentrova::media {

using sentrova::base::TDateTime;

// One compressed video frame. Data points at bytes owned by whoever filled the
// record; a Timestamp of -1.0 marks a frame without time.
struct TVideoFrame {
  const std::uint8_t* Data = nullptr;
  std::int32_t Len = 0;
  TDateTime Timestamp = -1.0;
  std::uint16_t FrameType = 0;

  void Clear() { *this = TVideoFrame{}; }
};

// One compressed audio frame; the same four fields.
struct TAudioFrame {
  const std::uint8_t* Data = nullptr;
  std::int32_t Len = 0;
  TDateTime Timestamp = -1.0;
  std::uint16_t FrameType = 0;

  void Clear() { *this = TAudioFrame{}; }
};

// Video frame-type codes. Key frames: vftJPEG, vftJPEG10, vftJPEG11,
// vftMPEG4Key, vftH263Key, vftH264I, vftH265I, vftMxPEGKey. The codes of a codec
// without a name of their own are named by their number.
inline constexpr std::uint16_t vftJPEG = 1;
inline constexpr std::uint16_t vftJPEG10 = 10;
inline constexpr std::uint16_t vftJPEG11 = 11;
inline constexpr std::uint16_t vftMPEG4Key = 100;
inline constexpr std::uint16_t vftMPEG4_101 = 101;
inline constexpr std::uint16_t vftMPEG4_102 = 102;
inline constexpr std::uint16_t vftMPEG4_103 = 103;
inline constexpr std::uint16_t vftH263Key = 200;
inline constexpr std::uint16_t vftH263_201 = 201;
inline constexpr std::uint16_t vftH263_202 = 202;
inline constexpr std::uint16_t vftH263_203 = 203;
inline constexpr std::uint16_t vftH263_204 = 204;
inline constexpr std::uint16_t vftH263_205 = 205;
inline constexpr std::uint16_t vftH264I = 300;
inline constexpr std::uint16_t vftH264P = 301;
inline constexpr std::uint16_t vftH264B = 302;
inline constexpr std::uint16_t vftH265I = 400;
inline constexpr std::uint16_t vftH265P = 401;
inline constexpr std::uint16_t vftH265B = 402;
inline constexpr std::uint16_t vftMxPEGKey = 500;
inline constexpr std::uint16_t vftMxPEG_501 = 501;

// Audio frame-type codes. G.726 comes in two bit orders: 400 to 403 and 404 to
// 407 are the same four rates (16, 24, 32 and 40 kbit/s) in the one and the other.
inline constexpr std::uint16_t aftPCM = 1;
inline constexpr std::uint16_t aftG711ALaw = 100;
inline constexpr std::uint16_t aftG711MuLaw = 101;
inline constexpr std::uint16_t aftG726_16 = 400;
inline constexpr std::uint16_t aftG726_24 = 401;
inline constexpr std::uint16_t aftG726_32 = 402;
inline constexpr std::uint16_t aftG726_40 = 403;
inline constexpr std::uint16_t aftG726_16Alt = 404;
inline constexpr std::uint16_t aftG726_24Alt = 405;
inline constexpr std::uint16_t aftG726_32Alt = 406;
inline constexpr std::uint16_t aftG726_40Alt = 407;
inline constexpr std::uint16_t aftAAC800 = 800;
inline constexpr std::uint16_t aftAAC801 = 801;

}  // namespace sentrova::media
