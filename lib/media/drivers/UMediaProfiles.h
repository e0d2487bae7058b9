#pragma once
// TMediaProfileVideo: the base of the driver-specific objects that read and
// write a video profile text (the video input driver makes one of its driver's
// class). The class reference (TMediaProfileVideoClass) makes objects of the
// class it names, empty or from a text.
#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

#include "lib/base/UClassInfo.h"
#include "lib/media/drivers/UMediaProfilesLibrary.h"

namespace sentrova::media {

class TMediaProfile {
 public:
  using TInfo = sentrova::base::TClassInfo;

  TMediaProfile() = default;
  TMediaProfile(const TMediaProfile&) = delete;
  TMediaProfile& operator=(const TMediaProfile&) = delete;
  virtual ~TMediaProfile() = default;

  // The base reads nothing and writes an empty text.
  virtual void Load(const TVideoProfileRawData& rawData) {}
  virtual TVideoProfileRawData Save() const { return {}; }

  SENTROVA_ROOT_CLASS_INFO(TMediaProfile)
};

class TMediaProfileVideo;

// The class reference of video profile classes.
struct TMediaProfileVideoClassInfo : sentrova::base::TClassInfo {
  // A new profile of the class; nullptr for classes that need arguments to be made.
  std::unique_ptr<TMediaProfileVideo> (*NewInstance)() = nullptr;

  std::unique_ptr<TMediaProfileVideo> Create() const { return NewInstance ? NewInstance() : nullptr; }
  // Create, then Load(rawData) (the class's own Load).
  std::unique_ptr<TMediaProfileVideo> Create(const TVideoProfileRawData& rawData) const;

  template <class C>
  void Fill(std::string_view name, const TClassInfo* parent) {
    TClassInfo::Fill<C>(name, parent);
    if constexpr (std::is_default_constructible_v<C> && !std::is_abstract_v<C>)
      NewInstance = []() -> std::unique_ptr<TMediaProfileVideo> { return std::make_unique<C>(); };
  }
};
using TMediaProfileVideoClass = const TMediaProfileVideoClassInfo*;

class TMediaProfileVideo : public TMediaProfile {
 public:
  using TInfo = TMediaProfileVideoClassInfo;

  // True (equal) in the base.
  virtual bool Compare(const TMediaProfileVideo& videoProfile, bool compareFrameRate) const { return true; }
  // -1: the profile gives no frame rate.
  virtual std::int32_t GetFrameRate() const { return -1; }
  virtual TFrameRateMetric GetFrameRateMetric() const { return TFrameRateMetric::frmSecond; }

  SENTROVA_CLASS_INFO(TMediaProfileVideo, TMediaProfile)
};

}  // namespace sentrova::media
