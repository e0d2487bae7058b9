#pragma once
// The configuration hints a media driver class can show the user: what its
// camera cannot set per media stream and what must be set on the camera itself.
// One process-wide table of 29 rows, rebuilt in the active language on every
// change of language. A rebuild puts a new immutable table in place at once;
// readers keep the table they took for as long as they hold it.
#include <boost/describe/enum.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sentrova::media {

enum class TMediaDriverMessageID : std::uint8_t {
  midNone,
  midNotSupFrameRateResolutionImageQuality,
  midConfigFrameRateResolutionImageQuality,
  midObsFrameRateResolutionImageQuality,
  midNotSupResolutionImageQuality,
  midConfigResolutionImageQuality,
  midObsResolutionImageQuality,
  midNotSupHTTPPushFrameRateResolutionImageQuality,
  midFrameRateLimiter,
  midNotSupFrameRate,
  midObsFrameRate,
  midNotSupImageQuality,
  midConfigImageQuality,
  midObsImageQuality,
  midNotSupFrameRateImageQuality,
  midConfigFrameRateImageQuality,
  midObsFrameRateImageQuality,
  midNotSupResolution,
  midConfigResolution,
  midObsResolution,
  midMPEG4Compliant,
  midConfigMJPEG,
  midConfigMPEG4,
  midConfigH264,
  midConfigH265,
  midNotSupNativeMJPEG,
  midStreamMethodTCP,
  midDisableRTSP,
  midEnableRTSP,
  midDisableHTTPTransport,
};
BOOST_DESCRIBE_ENUM(TMediaDriverMessageID, midNone, midNotSupFrameRateResolutionImageQuality,
                    midConfigFrameRateResolutionImageQuality, midObsFrameRateResolutionImageQuality,
                    midNotSupResolutionImageQuality, midConfigResolutionImageQuality, midObsResolutionImageQuality,
                    midNotSupHTTPPushFrameRateResolutionImageQuality, midFrameRateLimiter, midNotSupFrameRate,
                    midObsFrameRate, midNotSupImageQuality, midConfigImageQuality, midObsImageQuality,
                    midNotSupFrameRateImageQuality, midConfigFrameRateImageQuality, midObsFrameRateImageQuality,
                    midNotSupResolution, midConfigResolution, midObsResolution, midMPEG4Compliant, midConfigMJPEG,
                    midConfigMPEG4, midConfigH264, midConfigH265, midNotSupNativeMJPEG, midStreamMethodTCP,
                    midDisableRTSP, midEnableRTSP, midDisableHTTPTransport)

enum class TMediaDriverMessageType : std::uint8_t { cmtInfo, cmtAttention };
BOOST_DESCRIBE_ENUM(TMediaDriverMessageType, cmtInfo, cmtAttention)

struct TMediaDriverMessage {
  TMediaDriverMessageID ID = TMediaDriverMessageID::midNone;
  TMediaDriverMessageType MsgType = TMediaDriverMessageType::cmtInfo;
  std::string Msg;
  friend bool operator==(const TMediaDriverMessage&, const TMediaDriverMessage&) = default;
};
using TMediaDriverMessageList = std::vector<TMediaDriverMessage>;

inline constexpr std::size_t kMediaDriverMessageCount = 29;

// The table in force (built in the active language on first use when no
// language change has built it yet). Any thread.
std::shared_ptr<const TMediaDriverMessageList> MediaDriverMessages();
// The row of id; midNone (or an id out of range) gives an empty message.
TMediaDriverMessage MediaDriverMessage(TMediaDriverMessageID id);
// The rows of ids, in that order (a driver class's GetMessageList).
TMediaDriverMessageList MediaDriverMessageList(std::initializer_list<TMediaDriverMessageID> ids);
// Rebuilds the table in the active language and puts it in place (the unit
// calls it on every change of language).
void BuildMediaDriverMessages();

}  // namespace sentrova::media
