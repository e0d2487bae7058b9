#pragma once
// Video media drivers: TMediaDriverVideo, and TMediaDriverVideoInput, the base
// of drivers that receive a camera's video. A video input runs on a video port
// the camera model has, keeps the video profile its class declares, and hands
// each received frame to its owner with the camera's rotation put into the
// frame's metadata block.
//
// A driver class declares its profile class with
//   using TVideoProfileType = TMyProfile;   // TMediaProfileVideo or derived
// in its body; the class descriptor carries it (checked when compiled).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UMediaDriver.h"
#include "lib/media/drivers/UMediaProfiles.h"

namespace sentrova::media {

class TMediaDriverVideo : public TMediaDriver {
 public:
  using TMediaDriver::TMediaDriver;
  SENTROVA_CLASS_INFO(TMediaDriverVideo, TMediaDriver)
};

struct TMediaDriverVideoInputClassInfo : TMediaDriverClassInfo {
  bool (*GetFrameRateControlSupport)() = nullptr;
  TDeviceDriverClass (*GetGenericLinkableAudioDriver)() = nullptr;
  // The declared video profile class: VideoProfileDeclared false when the class
  // declares none; VideoProfileClass nullptr when the declared type has no
  // class descriptor.
  bool VideoProfileDeclared = false;
  TMediaProfileVideoClass VideoProfileClass = nullptr;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TMediaDriverClassInfo::Fill<C>(name, parent);
    GetFrameRateControlSupport = &C::GetFrameRateControlSupport;
    GetGenericLinkableAudioDriver = &C::GetGenericLinkableAudioDriver;
    if constexpr (requires { typename C::TVideoProfileType; }) {
      static_assert(std::is_base_of_v<TMediaProfileVideo, typename C::TVideoProfileType>,
                    "Video profile class is not derived from TMediaProfileVideo");
      VideoProfileDeclared = true;
      VideoProfileClass = C::TVideoProfileType::StaticClass();
    }
  }
};
using TMediaDriverVideoInputClass = const TMediaDriverVideoInputClassInfo*;

// The video profile class that driverClass declares. Raises "Video profile
// function not found" when it declares none, "Could not find RttiData for "
// followed by the class name when the declared type has no descriptor, and
// "Video profile class is not derived from TMediaProfileVideo" when the
// descriptor is not of a video profile class.
TMediaProfileVideoClass GetVideoProfileClass(TMediaDriverVideoInputClass driverClass);

class TMediaDriverVideoInput : public TMediaDriverVideo {
 public:
  using TInfo = TMediaDriverVideoInputClassInfo;
  using TVideoProfileType = TMediaProfileVideo;
  using TVideoFrameEvent = std::function<void(TMediaDriverVideoInput& sender, const TVideoFrame& frame)>;

  // The media driver; VideoPort clamped into 1 .. the model's video inputs.
  // Its profile is of the class that the object's own class declares (also
  // for a driver that inherits this constructor), made from the record's
  // video profile text.
  explicit TMediaDriverVideoInput(const TCameraConnectionData& connectionData)
      : TMediaDriverVideoInput(connectionData, StaticClass()) {}
  ~TMediaDriverVideoInput() override;

  // Called by the derived driver for every received frame: notes its
  // compression and values, counts activity and media, and raises OnVideoFrame
  // with the frame, rebuilt in FrameBuffer with the rotation metadata when the
  // camera rotates its picture (a frame without data raises nothing).
  virtual void DoVideoFrame(const TVideoFrame& frame, std::int32_t value1, std::int32_t value2);
  virtual std::int32_t GetVideoInputValue() { return -1; }
  // The driver's own profile, of the class VideoProfileClass() names (made on
  // the first call: a constructor does not see the class of the object it
  // builds); callers do not free it.
  virtual TMediaProfileVideo* GetVideoProfile();

  static bool GetFrameRateControlSupport() { return false; }
  static TDeviceDriverClass GetGenericLinkableAudioDriver() { return nullptr; }
  // GetVideoProfileClass of this object's class.
  TMediaProfileVideoClass VideoProfileClass() const { return GetVideoProfileClass(ClassType()); }

  TVideoCompressionType LastFrameCompression() const { return lastFrameCompression_; }
  std::int32_t LastFrameValue1() const { return lastFrameValue1_; }
  std::int32_t LastFrameValue2() const { return lastFrameValue2_; }

  // Raised on the thread that delivers the frame; the frame's bytes are valid
  // during the call only.
  TVideoFrameEvent OnVideoFrame;

  SENTROVA_CLASS_INFO(TMediaDriverVideoInput, TMediaDriverVideo)

 protected:
  // A derived driver may name its own class, whose profile class declaration
  // is then checked here (raising as GetVideoProfileClass does):
  //   TMyDriver(const TCameraConnectionData& d) : TMediaDriverVideoInput(d, StaticClass()) {}
  TMediaDriverVideoInput(const TCameraConnectionData& connectionData, TMediaDriverVideoInputClass actualClass);

  sentrova::base::TBytes FrameBuffer;

 private:
  std::string videoProfileText_;
  std::once_flag videoProfileMade_;
  std::unique_ptr<TMediaProfileVideo> videoProfile_;
  std::atomic<TVideoCompressionType> lastFrameCompression_{TVideoCompressionType::vcNone};
  std::atomic<std::int32_t> lastFrameValue1_{0};
  std::atomic<std::int32_t> lastFrameValue2_{0};
};

}  // namespace sentrova::media
