/*
 * Turns engine corners into rectangles, fills metadata defaults and derived values (lowest tip
 * confidence, reliability grades, the bridge's key/value text), and carries readings and lists of
 * readings to and from parameter sets. A reading writes five keys; its metadata and engine
 * properties go in as nested byte blobs. A list writes a count under "CO", then wraps each
 * reading's own Serialize bytes in a small per-item set stored as "REC<i>". Serialize and
 * Deserialize on the list only build or parse a set and then call the virtual SaveParams or
 * LoadParams.
 */
#include "lib/plates/ULPRData.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/Convert.h"
#include "lib/base/USerialization.h"

namespace sentrova::plates {

using sentrova::base::TRecordSerialization;

// ---------------------------------------------------------------------------
// Corners

TRect TLPRCoordinates::GetRect() const {
  // Example: corners (10,5), (50,7), (52,30), (8,28) give Left 8, Top 5, Right 52, Bottom 30.
  return {std::min(X1, X4), std::min(Y1, Y2), std::max(X2, X3), std::max(Y3, Y4)};
}

// Example: corners that make Left equal to Right give width 0 and false, though rect is still
// filled.
bool TLPRCoordinates::GetRect(TRect& rect) const {
  rect = GetRect();
  // Sides as 64-bit numbers, so that extreme corners cannot wrap into a valid size.
  return static_cast<std::int64_t>(rect.Right) - rect.Left >= 1 &&
         static_cast<std::int64_t>(rect.Bottom) - rect.Top >= 1;
}

// ---------------------------------------------------------------------------
// Engine properties

TBytes TLPREngineProperties::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TLPREngineProperties::Deserialize(const TBytes& data) {
  // Defaults first, so keys missing from data leave default values rather than those of an earlier
  // load.
  SetDefaults();
  return TRecordSerialization::Deserialize(*this, data);
}

// ---------------------------------------------------------------------------
// Metadata

void TLPRLicensePlateMetadata::SetDefaults() {
  *this = {};
  LicensePlate = "-";
  BackgroundColor = -1;
  Color = -1;
  // The vehicle colour is unknown (-1) with confidence 0.
  VehicleColor = TLPRValueWithConfidence<std::int32_t>::Create(-1, 0);
}

bool TLPRLicensePlateMetadata::Deserialize(const TBytes& data) {
  try {
    SetDefaults();
    // After this, a set without "LicensePlate" yields an empty plate text, which IsEmpty still
    // treats as empty.
    LicensePlate.clear();
    TCommParams params;
    params.Deserialize(data);
    return sentrova::base::ReadParamRecord(*this, params);
  } catch (const std::exception&) {
    return false;
  }
}

std::int32_t TLPRLicensePlateMetadata::PlateConfidence() const {
  if (Tips.empty()) return -1;
  // Starts from the first tip rather than a sentinel. Example: tips 95, 60, 88 give 60.
  std::int32_t lowest = Tips.front().Confidence;
  for (const auto& tip : Tips) lowest = std::min(lowest, tip.Confidence);
  return lowest;
}

TLPRReliability TLPRLicensePlateMetadata::ReliabilityValue() const {
  const std::int32_t c = PlateConfidence();
  if (c == -1) return TLPRReliability::ccNone;
  // Example: 69 gives ccLow, 90 gives ccMedium and 91 gives ccHigh.
  if (c < 70) return TLPRReliability::ccLow;
  if (c <= 90) return TLPRReliability::ccMedium;
  return TLPRReliability::ccHigh;
}

std::string TLPRLicensePlateMetadata::Reliability() const {
  std::string text;
  // Example: tips 65, 89, 90 give "321".
  for (const auto& tip : Tips) text += tip.Confidence < 70 ? '3' : tip.Confidence < 90 ? '2' : '1';
  return text;
}

std::int32_t TLPRLicensePlateMetadata::GetTipsConfidenceSum() const {
  // Summed in 64 bits, then cut to the low 32 bits. Example: three tips of 100 give 300.
  std::int64_t sum = 0;
  for (const auto& tip : Tips) sum += tip.Confidence;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum));  // wraps as a 32-bit sum does
}

std::string TLPRLicensePlateMetadata::LPRBridgeDataValues() const {
  // An empty text returns at once, without parsing.
  if (LPRBridgeDataJSON.empty()) return {};
  nlohmann::json document;
  try {
    document = nlohmann::json::parse(LPRBridgeDataJSON);
  } catch (const nlohmann::json::exception&) {
    // Any parse error from the JSON library is turned into EConvertError, so callers catch only
    // one kind.
    throw dossiva::base::EConvertError("Invalid LPR bridge data JSON");
  }
  // The literal document null gives an empty text, not an error.
  if (document.is_null()) return {};
  if (!document.is_object()) throw dossiva::base::EConvertError("LPR bridge data is not a JSON object");
  std::string text;
  const auto data = document.find("data");
  // A document without a "data" array gives an empty text, not an error.
  if (data == document.end() || !data->is_array()) return text;
  const auto member = [](const nlohmann::json& item, const char* name) -> std::string {
    if (!item.is_object()) return {};
    const auto it = item.find(name);
    if (it == item.end() || it->is_null()) return {};
    // Values that are not strings appear as their JSON text. Example: {"key":"speed","value":42}
    // becomes "speed: 42\r\n". A missing or null member is empty, so an item that is not an object
    // gives ": \r\n".
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  for (const auto& item : *data) text += member(item, "key") + ": " + member(item, "value") + "\r\n";
  return text;
}

// ---------------------------------------------------------------------------
// Readings

TLPRLicensePlateData::TLPRLicensePlateData(TDateTime timestamp, const TLPRLicensePlateMetadata& metadata)
    : DateTime(timestamp), LicensePlate(metadata.LicensePlate), Metadata(metadata) {}

// Frame is not among the copied fields; only the JPEG bytes in jpegData_ are copied.
void TLPRLicensePlateData::Assign(const TLPRLicensePlateData& source) {
  DateTime = source.DateTime;
  LicensePlate = source.LicensePlate;
  Metadata = source.Metadata;
  EngineProperties = source.EngineProperties;
  jpegData_ = source.jpegData_;
}

bool TLPRLicensePlateData::SaveParams(TCommParams& params) {
  try {
    params.CreateDateTimeParam("DateTime", DateTime);
    params.CreateBytesParam("JPEGData", jpegData_);
    params.CreateStringParam("LicensePlate", LicensePlate);
    params.CreateBytesParam("Metadata", Metadata.Serialize());
    params.CreateBytesParam("EngineProperties", EngineProperties.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TLPRLicensePlateData::LoadParams(TCommParams& params) {
  try {
    DateTime = params.ReadDateTimeParam("DateTime");
    // The JPEG is held in a local and stored only after every key has been read, so a missing
    // later key leaves the old picture in place.
    TBytes jpeg = params.ReadBytesParam("JPEGData");
    LicensePlate = params.ReadStringParam("LicensePlate");
    const TBytes metadata = params.ReadBytesParam("Metadata");
    const TBytes properties = params.ReadBytesParam("EngineProperties");
    Metadata.Deserialize(metadata);
    EngineProperties.Deserialize(properties);
    jpegData_ = std::move(jpeg);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Lists

std::unique_ptr<TLPRLicensePlateData> TLPRLicensePlateDataList::CreateItem(std::string_view) {
  // The class name is ignored; a subclass can override this to build other reading types.
  return std::make_unique<TLPRLicensePlateData>();
}

bool TLPRLicensePlateDataList::SaveParams(TCommParams& params) const {
  try {
    // The count goes first, so that LoadParams knows how many "REC" keys to read.
    params.CreateIntegerParam("CO", Count());
    for (int i = 0; i < Count(); ++i) {
      TCommParams item;
      item.CreateStringParam("ClassName", "TLPRLicensePlateData");
      item.CreateBytesParam("Data", (*this)[i]->Serialize());
      params.CreateBytesParam("REC" + std::to_string(i), item.Serialize());
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TLPRLicensePlateDataList::LoadParams(const TCommParams& params) {
  try {
    Clear();
    // A zero or negative count loads nothing and returns true.
    const std::int32_t count = params.ReadIntegerParam("CO", true, 0);
    for (std::int32_t i = 0; i < count; ++i) {
      TCommParams item;
      // An item whose bytes do not parse ends the load with false; readings already added stay in
      // the list.
      if (!item.Deserialize(params.ReadBytesParam("REC" + std::to_string(i), true))) return false;
      std::unique_ptr<TLPRLicensePlateData> reading = CreateItem(item.ReadStringParam("ClassName", true, ""));
      if (!reading || !reading->Deserialize(item.ReadBytesParam("Data", true))) return false;
      // The list takes ownership of the reading.
      Add(std::move(reading));
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TBytes TLPRLicensePlateDataList::Serialize() const {
  TCommParams params;
  // This goes through the virtual SaveParams, so a subclass that overrides it changes these bytes
  // too.
  SaveParams(params);
  return params.Serialize();
}

bool TLPRLicensePlateDataList::Deserialize(const TBytes& data) {
  TCommParams params;
  params.Deserialize(data);
  return LoadParams(params);
}

}  // namespace sentrova::plates
