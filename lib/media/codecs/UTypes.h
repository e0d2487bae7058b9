#pragma once
// The shared vocabulary of the media units: the records that carry one
// compressed video or audio frame, the 16-bit frame-type codes they carry and
// their groupings into codecs and key frames, the codec enumerations with their
// display names, a minimum/maximum pair, rectangle-list texts and the names of
// the two default media profiles.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe/enum.hpp>

#include "lib/base/UFuncoes.h"
#include "lib/base/UMediaKinds.h"

namespace sentrova::base {
class TCommParams;
}

namespace sentrova::media {

using sentrova::base::TBytes;
using sentrova::base::TDateTime;
using sentrova::base::TMediaKind;
using sentrova::base::TMediaKinds;
using sentrova::base::TPoint;
using sentrova::base::TRect;
using sentrova::base::TStringArray;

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

// Ordinals are what stored profiles and records carry.
enum class TVideoCompressionType : std::uint8_t { vcNone, vcJPEG, vcJPEG2000, vcMPEG4, vcH263, vcH264, vcH265, vcMxPEG };
BOOST_DESCRIBE_ENUM(TVideoCompressionType, vcNone, vcJPEG, vcJPEG2000, vcMPEG4, vcH263, vcH264, vcH265, vcMxPEG)
using TVideoCompressionTypes = sentrova::base::TSet<TVideoCompressionType>;

enum class TAudioCompressionType : std::uint8_t {
  actNone, actPCM, actG711, actG722, actG723, actG726, actG728, actG729, actGSM, actAAC
};
BOOST_DESCRIBE_ENUM(TAudioCompressionType, actNone, actPCM, actG711, actG722, actG723, actG726, actG728, actG729,
                    actGSM, actAAC)

enum class TTransportType : std::uint8_t { ttAuto, ttTCP, ttUDP };
BOOST_DESCRIBE_ENUM(TTransportType, ttAuto, ttTCP, ttUDP)

enum class TEstadoAtivoInativo : std::uint8_t { toInativo, toAtivo };
BOOST_DESCRIBE_ENUM(TEstadoAtivoInativo, toInativo, toAtivo)

// How a motion-detection area is used: not at all, included in detection,
// excluded from it, or hidden from the picture.
enum class TTipoDeteccaoMovimento : std::uint8_t { tdmNone, tdmIncluir, tdmExcluir, tdmEsconde };
BOOST_DESCRIBE_ENUM(TTipoDeteccaoMovimento, tdmNone, tdmIncluir, tdmExcluir, tdmEsconde)

// The severity of a message a server shows: information, warning, error.
enum class TTipoMensagemServidor : std::uint8_t { tmInformacao, tmAtencao, tmErro };
BOOST_DESCRIBE_ENUM(TTipoMensagemServidor, tmInformacao, tmAtencao, tmErro)

// Frame-type codes, for a decoder's list of the codes it takes.
using TVideoFrameTypeSet = std::vector<std::uint16_t>;
using TPointArray = std::vector<TPoint>;

// "Auto", "TCP", "UDP"; the empty text for any other value.
std::string TransportTypeToString(TTransportType type);
// "Motion JPEG", "JPEG 2000", "MPEG-4", "H.263", "H.264", "H.265", "MxPEG"; the
// empty text for vcNone and any other value.
std::string VideoCompressionTypeToString(TVideoCompressionType type);

// The codec of a video frame-type code; vcNone for codes of no video codec.
TVideoCompressionType VideoFrameTypeToCompression(std::uint16_t frameType);
// The code marks a frame that decodes on its own.
bool IsKeyVideoFrameType(std::uint16_t frameType);
// The codec of an audio frame-type code (both G.726 bit orders are actG726);
// actNone for codes of no audio codec.
TAudioCompressionType AudioFrameTypeToCompression(std::uint16_t frameType);
// A G.726 code in the one bit order to the same rate in the other; every other
// code comes back unchanged.
std::uint16_t G726ToAlternateBitOrder(std::uint16_t frameType);
std::uint16_t G726FromAlternateBitOrder(std::uint16_t frameType);

// A minimum and maximum pair.
struct TScale {
  std::int32_t Min = 0;
  std::int32_t Max = 0;

  void Clear() { *this = TScale{}; }
  // Integer prefix + "Min" and prefix + "Max", the prefix after the set's dotted
  // naming.
  void SaveParams(sentrova::base::TCommParams& params, std::string prefix) const;
  // Reads them back; a missing or mistyped value keeps the current one.
  void ReadParams(const sentrova::base::TCommParams& params, std::string prefix);
  // A parameter set holding "Min" and "Max", in its binary form.
  TBytes Serialize() const;
  // Clear, then the values found in the bytes; bytes that do not read leave
  // both 0. Always true.
  bool Deserialize(const TBytes& data);
};

// A singly linked list of rectangles, owned from its head. Freeing walks the
// list, however long it is.
struct TRectListItem {
  TRect Rect;
  std::unique_ptr<TRectListItem> Next;

  TRectListItem() = default;
  TRectListItem(const TRectListItem&) = delete;
  TRectListItem& operator=(const TRectListItem&) = delete;
  ~TRectListItem();
};
using TRectList = std::unique_ptr<TRectListItem>;

// Parses a rectangle-list text, "RefWidthxRefHeight," followed by rectangles
// "X1,X2,Y1,Y2-" (the last "-" may be left out), scaling each from the
// reference size to the target size. The rectangles come out in reverse text
// order. Returns their number, or 0 on any error (a part that is not a decimal
// 32-bit number, a zero reference size, a scaled value beyond 32 bits); the
// rectangles read before an error stay in list, which FreeRectList empties.
int AreasTextToRectList(std::string_view text, int targetHeight, int targetWidth, TRectList& list);
// Frees every item and leaves list empty.
void FreeRectList(TRectList& list);

// The names of the default recording and viewing media profiles: the texts of
// "IDS_16000" and "IDS_16002" in the active language, taken again on every
// change of language (and on first use when no language has been set yet).
// Any thread may read them.
std::string RecordingProfileName();
std::string ViewingProfileName();
// Takes both names from the translations now; the language notifier calls it.
void UpdateProfileNameTexts();

}  // namespace sentrova::media
