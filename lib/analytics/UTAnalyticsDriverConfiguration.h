#pragma once
// The configuration an analytics driver may carry (loaded from and saved to a
// byte blob) and the list of which alarm actions each of the driver's events
// triggers, with the rule that finds the entry of an event.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "lib/analytics/UAnalyticsEvents.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UEventActions.h"

namespace sentrova::analytics {

// An operation a class leaves to its descendants was called on it.
class EAbstractError : public std::logic_error {
 public:
  EAbstractError() : std::logic_error("Abstract Error") {}
};

struct TAnalyticsDriverConfigurationEventAlarmActionData {
  std::string EventName;
  TAnalyticsEventType EventType{};
  std::string ZoneName;
  std::string RuleName;
  sentrova::events::TEventActions EventActions;
  std::int32_t RearmTime = 0;
};

// The criteria Locate compares (bits of LocateOptions).
inline constexpr std::uint8_t kAlarmActionLocateZoneName = 1;
inline constexpr std::uint8_t kAlarmActionLocateRuleName = 2;
inline constexpr std::uint8_t kAlarmActionLocateEventType = 4;

class TAnalyticsDriverConfigurationEventAlarmActionDataList
    : public sentrova::base::TSimpleDataList<TAnalyticsDriverConfigurationEventAlarmActionData> {
  using TBase = sentrova::base::TSimpleDataList<TAnalyticsDriverConfigurationEventAlarmActionData>;

 public:
  // Zone name and event type.
  std::uint8_t LocateOptions = kAlarmActionLocateZoneName | kAlarmActionLocateEventType;

  // The first entry that meets every criterion set in LocateOptions (names
  // without regard to letter case), -1 when none.
  int Locate(std::string_view zoneName, std::string_view ruleName, TAnalyticsEventType eventType) const;
  // The entries of list, then its options.
  void Assign(const TBase* list) override;
  using TBase::Assign;
};

class TAnalyticsDriverConfiguration;
// A driver's configuration class: what makes a new, empty one (nullptr: none).
using TAnalyticsDriverConfigurationClass = std::unique_ptr<TAnalyticsDriverConfiguration> (*)();

class TAnalyticsDriverConfiguration {
 public:
  TAnalyticsDriverConfiguration() = default;
  virtual ~TAnalyticsDriverConfiguration() = default;
  TAnalyticsDriverConfiguration(const TAnalyticsDriverConfiguration&) = delete;
  TAnalyticsDriverConfiguration& operator=(const TAnalyticsDriverConfiguration&) = delete;

  // A concrete configuration loads and saves its own blob; here both raise
  // EAbstractError.
  virtual void Load(const TBytes& data);
  virtual TBytes Save();
  // The base keeps no alarm-action list: False, list untouched.
  virtual bool GetEventAlarmActionList(TAnalyticsDriverConfigurationEventAlarmActionDataList& list);
  virtual void SetEventAlarmActionList(const TAnalyticsDriverConfigurationEventAlarmActionDataList& list);
};

// A configuration of class C made from a blob: construction, then Load (a
// constructor cannot reach the class's own Load).
template <class C>
std::unique_ptr<C> CreateAnalyticsDriverConfiguration(const TBytes& data) {
  auto configuration = std::make_unique<C>();
  configuration->Load(data);
  return configuration;
}

}  // namespace sentrova::analytics
