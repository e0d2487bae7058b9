/*
 * Maps plate-recognition engines between their enum values, display names and keys through one
 * table, turns processing and activation types into translated text, gives the server
 * configuration records their defaults, and builds the display columns of API keys and session
 * status. The engine functions walk kEngines in order, so its row order decides the default
 * Engines text of an API key and which row a key lookup meets first. Column building clears the
 * target and adds columns in a fixed order, and the byte overloads serialize that result. Session
 * columns show each frame count with its share, computed by Percent.
 */
#include "lib/plates/ULPRTypes.h"

#include <array>

#include "lib/base/UFuncoes.h"
#include "lib/base/UStringArrays.h"
#include "lib/base/UTraducao.h"

namespace sentrova::plates {

namespace {

// One row per engine: the enum value, the name shown to users, and the key stored in Engines texts
// and matched without regard to case.
struct TEngineNames {
  TLPREngineType Engine;
  std::string_view Text;
  std::string_view Key;
};

// lprNone's row has an empty text and key, so KeyToLPREngineType maps an empty key to lprNone, and
// LPREngineKeysToText turns an empty item into an empty name.
constexpr std::array<TEngineNames, 5> kEngines{{
    {TLPREngineType::lprNone, "", ""},
    {TLPREngineType::lprOstrel, "Ostrel", "OSTREL"},
    {TLPREngineType::lprCarmen, "Carmen", "CARMEN"},
    {TLPREngineType::lprNeuralLabs, "Neural Labs", "NEURAL_LABS"},
    {TLPREngineType::lprOpenALPR, "OpenALPR", "OPEN_ALPR"},
}};

// Linear search; for a value outside the table it returns nullptr, which both text functions turn
// into an empty string.
const TEngineNames* Find(TLPREngineType engine) {
  for (const auto& e : kEngines)
    if (e.Engine == engine) return &e;
  return nullptr;
}

}  // namespace

std::string LPREngineTypeToText(TLPREngineType engine) {
  const TEngineNames* e = Find(engine);
  return e ? std::string(e->Text) : std::string();
}

std::string LPREngineTypeToKey(TLPREngineType engine) {
  const TEngineNames* e = Find(engine);
  return e ? std::string(e->Key) : std::string();
}

// The first matching row wins, so the table order decides the result if two keys ever compare
// equal.
bool KeyToLPREngineType(std::string_view key, TLPREngineType& engine) {
  for (const auto& e : kEngines) {
    if (sentrova::base::TextEquals(e.Key, key)) {
      engine = e.Engine;
      return true;
    }
  }
  return false;
}

bool IsAPIKeyLPREngine(TLPREngineType engine) {
  return engine == TLPREngineType::lprCarmen || engine == TLPREngineType::lprNeuralLabs ||
         engine == TLPREngineType::lprOpenALPR;
}

std::string LPRProcessingTypeToText(TLPRProcessingType value) {
  switch (value) {
    case TLPRProcessingType::lpServer: return sentrova::base::TranslateText("IDS_210000");
    case TLPRProcessingType::lpEdge: return sentrova::base::TranslateText("IDS_210001");
    case TLPRProcessingType::lpEdgeServer: return sentrova::base::TranslateText("IDS_210002");
    default: return {};
  }
}

std::string LPRActivationTypeToText(TLPRActivationType value) {
  switch (value) {
    case TLPRActivationType::laContinuous: return sentrova::base::TranslateText("IDS_210035");
    case TLPRActivationType::laConditionalByPreset: return sentrova::base::TranslateText("IDS_210036");
    default: return {};
  }
}

// ---------------------------------------------------------------------------
// Server configuration

void TLPRServerConfigGeneral::SetDefaults() {
  Network = "Sentrova LPR";
  AdminPassword = TSafeString();
  SaveAdminPassword = false;
}

void TLPRServerConfigTCPSsl::SetDefaults() {
  UseSSL = false;
  // This port is used only when UseSSL is set, because GetPort returns 0 otherwise; the plain TCP
  // port is set separately to 8611.
  Port = 8411;
  CipherList.clear();
  CryptoGroups.clear();
  MinVersion = TSSLVersionMethod::sslVerTLS1_2;
  MaxVersion = TSSLVersionMethod::sslVerMax;
}

void TLPRServerConfigTCP::SetDefaults() {
  Port = 8611;
  SSL.SetDefaults();
}

void TLPRServerConfig::SetDefaults() {
  General.SetDefaults();
  TCP.SetDefaults();
  Sessions.SetDefaults();
  Sensors.SetDefaults();
}

// ---------------------------------------------------------------------------
// API keys

void TLPRServerAPIKeyData::SetDefaults() {
  *this = {};
  // The reset to {} just before this line empties Engines, so the loop below appends to an empty
  // text and repeated calls do not grow it.
  Activated = true;
  for (const auto& e : kEngines)
    if (IsAPIKeyLPREngine(e.Engine)) Engines += std::string(e.Key) + ",";
}

std::string LPREngineKeysToText(std::string_view engines) {
  sentrova::base::TStringArray items;
  sentrova::base::TStringArrayHelper::Split(items, engines, ',');
  std::string text;
  for (const std::string& item : items) {
    TLPREngineType engine{};
    // Each recognized key adds its name and ", ": "CARMEN,OPEN_ALPR" gives "Carmen, OpenALPR, "
    // before the trim.
    if (KeyToLPREngineType(item, engine)) text += LPREngineTypeToText(engine) + ", ";
  }
  // Drops the last separator, so "Carmen, OpenALPR, " becomes "Carmen, OpenALPR"; a text with no
  // recognized key stays empty.
  if (text.size() >= 2) text.resize(text.size() - 2);
  return text;
}

void TLPRServerAPIKeyData::GetExtendedColumns(TRegistrationExtendedColumns& columns) const {
  using enum sentrova::events::TRegistrationExtendedColumnType;
  columns.Clear();
  columns.Add(rcName, Name, true, false, 150);
  columns.Add(rcDescription, Description, true, false, 300);
  columns.Add(rcAPIKey, Key.ToString(), true, true, 200);
  columns.AddInteger(rcSessions, Sessions, true, true, 150);
  columns.Add(rcEngine, LPREngineKeysToText(Engines), false, true, 150);
  columns.Add(rcActivated, sentrova::base::BoolToLocalizedText(Activated), false, true, 150);
}

// Builds the columns through the overload above and returns their serialized bytes.
TBytes TLPRServerAPIKeyData::GetExtendedColumns() const {
  TRegistrationExtendedColumns columns;
  GetExtendedColumns(columns);
  return columns.Serialize();
}

int TLPRServerAPIKeyDataList::IndexOf(const TQUID& key) const {
  return FindIndex(key, [](const TLPRServerAPIKeyData& item, const TQUID& k) { return item.Key == k; });
}

// ---------------------------------------------------------------------------
// Session status

namespace {

// part of whole in percent, rounded half to even; 0 when whole is not above 0.
std::int64_t Percent(std::int64_t part, std::int64_t whole) {
  // Guards the division against a zero or negative whole.
  if (whole <= 0) return 0;
  // Example: part 1 of whole 8 is 12.5, which rounds to 12; part 3 of 8 is 37.5, which rounds to
  // 38.
  return static_cast<std::int64_t>(
      sentrova::base::RoundHalfEven(static_cast<double>(part) / static_cast<double>(whole) * 100.0));
}

// Example: value 45 with percent 90 gives "45 (90%)".
std::string WithPercent(std::int64_t value, std::int64_t percent) {
  return std::to_string(value) + " (" + std::to_string(percent) + "%)";
}

}  // namespace

void TLPRServerSessionStatus::SetDefaults() {
  *this = {};
  // Resolution is the only field that differs from the zeroed record.
  Resolution = "0x0";
}

void TLPRServerSessionStatus::GetExtendedColumns(TRegistrationExtendedColumns& columns,
                                                 std::int64_t totalCPUTime) const {
  using enum sentrova::events::TRegistrationExtendedColumnType;
  // The frame total behind the processed, lost and error shares. For example, 90 processed, 8 lost
  // and 2 error frames give 100, so the columns read "90 (90%)", "8 (8%)" and "2 (2%)".
  const std::int64_t total = ProcessedFrames + LostFrames + ErrorFrames;
  // With no total given, the suffix is empty and the CPU column shows only the duration.
  const std::string cpu = totalCPUTime > 0 ? " (" + std::to_string(Percent(CPUTime, totalCPUTime)) + "%)" : "";
  columns.Clear();
  columns.Add(rcName, Name, true, false, 150);
  columns.Add(rcAPIKey, APIKeyName, true, true, 150);
  columns.Add(rcAddress, IP, true, true, 150);
  columns.AddInteger(rcProcessedFrames, WithPercent(ProcessedFrames, Percent(ProcessedFrames, total)),
                     ProcessedFrames, true, true, 150);
  // Engine-processed frames are measured against processed frames, not against the total: 45 of 90
  // shows "45 (50%)".
  columns.AddInteger(rcProcessedFramesByEngine,
                     WithPercent(ProcessedFramesByEngine, Percent(ProcessedFramesByEngine, ProcessedFrames)),
                     ProcessedFramesByEngine, true, true, 150);
  columns.AddInteger(rcLostFrames, WithPercent(LostFrames, Percent(LostFrames, total)), LostFrames, true, true,
                     150);
  columns.AddInteger(rcErrorFrames, WithPercent(ErrorFrames, Percent(ErrorFrames, total)), ErrorFrames, true, true,
                     150);
  columns.AddInteger(rcFPS, FPS, true, true, 150);
  columns.Add(rcResolution, Resolution, true, true, 150);
  columns.Add(rcLastRecognizedPlate, LastRecognizedPlate, false, true, 150);
  columns.AddInteger(rcBufferSize, BufferSize, true, true, 150);
  columns.Add(rcEngine, Engine, false, true, 150);
  // SessionTime is in milliseconds. Dividing by 1000 gives seconds for FormatDuration (125000
  // becomes 125), while the raw milliseconds go in as the integer value.
  columns.AddInteger(rcActiveTime, sentrova::base::FormatDuration(SessionTime / 1000, 0), SessionTime, false, true,
                     150);
  // The same for CPU time, with the share appended: a CPUTime of 30000 out of a totalCPUTime of
  // 120000 adds " (25%)".
  columns.AddInteger(rcCPUTime, sentrova::base::FormatDuration(CPUTime / 1000, 0) + cpu, CPUTime, false, true, 150);
}

TBytes TLPRServerSessionStatus::GetExtendedColumns(std::int64_t totalCPUTime) const {
  TRegistrationExtendedColumns columns;
  GetExtendedColumns(columns, totalCPUTime);
  return columns.Serialize();
}

}  // namespace sentrova::plates
