#pragma once
// The engine configuration object an analytics session carries: the size of the
// reference frame in which the configuration's zones and points are drawn, and
// in each engine class the engine's own record. The factory makes the class of
// an engine type.
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "lib/analytics/UAnalyticsLibrary.h"
#include "lib/base/USerialization.h"

namespace sentrova::analytics {

using sentrova::base::TCommParams;
using sentrova::base::TSerializableObject;

class TAnalyticsEngineConfigurationData : public TSerializableObject {
 public:
  TAnalyticsEngineConfigurationData() = default;
  TAnalyticsEngineConfigurationData(const TAnalyticsEngineConfigurationData&) = delete;
  TAnalyticsEngineConfigurationData& operator=(const TAnalyticsEngineConfigurationData&) = delete;

  // "WID" then "HEI"; false when writing raises.
  bool SaveParams(TCommParams& params) override;
  // "WID" and "HEI", both required; false when one is missing or mistyped
  // (what was read before stays).
  bool LoadParams(TCommParams& params) override;
  // Copies Width and Height; engine classes first check the source's class
  // ("Invalid configuration data class") and copy their record.
  virtual void Assign(const TAnalyticsEngineConfigurationData& source);
  virtual TAnalyticsEngineType EngineType() const { return TAnalyticsEngineType::atNone; }
  // A new object of the same class holding a copy of this one.
  virtual std::unique_ptr<TAnalyticsEngineConfigurationData> Clone() const;

  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The object for engine types 1 to 3, with zero size and an empty record (the
// record's defaults are not applied); nullptr for every other number.
std::unique_ptr<TAnalyticsEngineConfigurationData> CreateAnalyticsEngineConfigurationData(int engineType);
inline std::unique_ptr<TAnalyticsEngineConfigurationData> CreateAnalyticsEngineConfigurationData(
    TAnalyticsEngineType engineType) {
  return CreateAnalyticsEngineConfigurationData(static_cast<int>(engineType));
}

// One engine's class: the base fields and the engine's record, written under
// "Data" before the base's keys.
template <class Record, TAnalyticsEngineType Type>
class TAnalyticsEngineConfigurationDataOf : public TAnalyticsEngineConfigurationData {
 public:
  static constexpr TAnalyticsEngineType StaticEngineType = Type;

  bool SaveParams(TCommParams& params) override {
    try {
      params.CreateBytesParam("Data", Data.Serialize());
    } catch (const std::exception&) {
      return false;
    }
    return TAnalyticsEngineConfigurationData::SaveParams(params);
  }
  bool LoadParams(TCommParams& params) override {
    try {
      if (!Data.Deserialize(params.ReadBytesParam("Data", true))) return false;
    } catch (const std::exception&) {
      return false;
    }
    return TAnalyticsEngineConfigurationData::LoadParams(params);
  }
  void Assign(const TAnalyticsEngineConfigurationData& source) override {
    const auto* same = dynamic_cast<const TAnalyticsEngineConfigurationDataOf*>(&source);
    if (same == nullptr) throw std::invalid_argument("Invalid configuration data class");
    if (same == this) return;
    Data = same->Data;
    TAnalyticsEngineConfigurationData::Assign(source);
  }
  TAnalyticsEngineType EngineType() const override { return Type; }
  std::unique_ptr<TAnalyticsEngineConfigurationData> Clone() const override {
    auto copy = std::make_unique<TAnalyticsEngineConfigurationDataOf>();
    copy->Assign(*this);
    return copy;
  }

  Record Data;
};

}  // namespace sentrova::analytics
