#pragma once
// The plate-recognition engines: their display names and keys; the processing
// and activation types of a plate configuration; the plate-recognition
// server's configuration, health, API keys and session status.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/base/UQUID.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/net/USSLVersion.h"

namespace sentrova::plates {

using dossiva::base::TSafeString;
using sentrova::base::TBytes;
using sentrova::base::TQUID;
using sentrova::events::TRegistrationExtendedColumns;
using sentrova::net::TSSLVersionMethod;

enum class TLPREngineType : std::uint8_t { lprNone, lprOstrel, lprCarmen, lprNeuralLabs, lprOpenALPR };
BOOST_DESCRIBE_ENUM(TLPREngineType, lprNone, lprOstrel, lprCarmen, lprNeuralLabs, lprOpenALPR)

// "", "Ostrel", "Carmen", "Neural Labs", "OpenALPR"; empty for any other value.
std::string LPREngineTypeToText(TLPREngineType engine);
// "", "OSTREL", "CARMEN", "NEURAL_LABS", "OPEN_ALPR"; empty for any other value.
std::string LPREngineTypeToKey(TLPREngineType engine);
// The engine whose key equals key without regard to case (the empty key is
// lprNone's); false, engine untouched, when none does.
bool KeyToLPREngineType(std::string_view key, TLPREngineType& engine);
// The engines an API key of the plate-recognition server grants by default:
// Carmen, Neural Labs and OpenALPR.
bool IsAPIKeyLPREngine(TLPREngineType engine);

// ---------------------------------------------------------------------------
// Processing and activation of a plate configuration

enum class TLPRProcessingType : std::uint8_t { lpNone, lpServer, lpEdge, lpEdgeServer };
BOOST_DESCRIBE_ENUM(TLPRProcessingType, lpNone, lpServer, lpEdge, lpEdgeServer)
enum class TLPRActivationType : std::uint8_t { laNone, laContinuous, laConditionalByPreset };
BOOST_DESCRIBE_ENUM(TLPRActivationType, laNone, laContinuous, laConditionalByPreset)

// The translated "IDS_210000" .. "IDS_210002"; empty for lpNone and any other value.
std::string LPRProcessingTypeToText(TLPRProcessingType value);
// The translated "IDS_210035", "IDS_210036"; empty for laNone and any other value.
std::string LPRActivationTypeToText(TLPRActivationType value);

// ---------------------------------------------------------------------------
// The plate-recognition server as the video-management side sees it. These
// records travel in the generic record form (field names are the keys).

// What a driver reports of its server connection.
struct TLPRServerStatus {
  std::string Address;
  std::int32_t LostFramesLocal = 0;
  std::int32_t LostFramesServer = 0;
  std::int32_t IgnoredFrames = 0;
  std::int32_t ProcessedFrames = 0;
  std::int32_t ErrorFrames = 0;
  void SetDefaults() { *this = {}; }
  friend bool operator==(const TLPRServerStatus&, const TLPRServerStatus&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRServerStatus, (),
                      (Address, LostFramesLocal, LostFramesServer, IgnoredFrames, ProcessedFrames, ErrorFrames))

struct TLPRServerHealth {
  std::int32_t GlobalCPUUsage = 0;
  std::int32_t GlobalMemory = 0;
  double AverageGlobalCPUUsage = 0;
  void SetDefaults() { *this = {}; }
};
BOOST_DESCRIBE_STRUCT(TLPRServerHealth, (), (GlobalCPUUsage, GlobalMemory, AverageGlobalCPUUsage))

// The administrator password is masked in memory and never logged; it travels
// as a plain String like any other text.
struct TLPRServerConfigGeneral {
  std::string Network;
  TSafeString AdminPassword;
  bool SaveAdminPassword = false;
  void SetDefaults();
};
BOOST_DESCRIBE_STRUCT(TLPRServerConfigGeneral, (), (Network, AdminPassword, SaveAdminPassword))

struct TLPRServerConfigTCPSsl {
  bool UseSSL = false;
  std::int32_t Port = 0;
  std::string CipherList;
  std::string CryptoGroups;
  TSSLVersionMethod MinVersion = TSSLVersionMethod::sslVerMax;
  TSSLVersionMethod MaxVersion = TSSLVersionMethod::sslVerMax;
  void SetDefaults();
  // The TLS listening port in effect: Port when UseSSL, else 0 (no TLS listener).
  std::int32_t GetPort() const { return UseSSL ? Port : 0; }
};
BOOST_DESCRIBE_STRUCT(TLPRServerConfigTCPSsl, (), (UseSSL, Port, CipherList, CryptoGroups, MinVersion, MaxVersion))

struct TLPRServerConfigTCP {
  std::int32_t Port = 0;
  TLPRServerConfigTCPSsl SSL;
  void SetDefaults();
};
BOOST_DESCRIBE_STRUCT(TLPRServerConfigTCP, (), (Port, SSL))

struct TLPRServerConfigSessions {
  std::int32_t BufferSize = 0;
  void SetDefaults() { BufferSize = 2; }
};
BOOST_DESCRIBE_STRUCT(TLPRServerConfigSessions, (), (BufferSize))

struct TLPRServerConfigSensors {
  std::int32_t PhysicalImages = 0;
  std::int32_t ExternalImages = 0;
  void SetDefaults() { PhysicalImages = ExternalImages = 3; }
};
BOOST_DESCRIBE_STRUCT(TLPRServerConfigSensors, (), (PhysicalImages, ExternalImages))

struct TLPRServerConfig {
  TLPRServerConfigGeneral General;
  TLPRServerConfigTCP TCP;
  TLPRServerConfigSessions Sessions;
  TLPRServerConfigSensors Sensors;
  void SetDefaults();
};
BOOST_DESCRIBE_STRUCT(TLPRServerConfig, (), (General, TCP, Sessions, Sensors))

// An API key the server issues: how many sessions it allows and which engines
// (comma-separated engine keys).
struct TLPRServerAPIKeyData {
  TQUID Key;
  std::string Name;
  std::string Description;
  std::int32_t Sessions = 0;
  std::string Engines;
  bool Activated = false;
  // Zero key, no texts, no sessions, activated, every API-key engine's key
  // each followed by "," ("CARMEN,NEURAL_LABS,OPEN_ALPR,").
  void SetDefaults();
  // Clears columns, then name, description, the key's text (administrators
  // copy it from there), sessions, engine names and activation.
  void GetExtendedColumns(TRegistrationExtendedColumns& columns) const;
  TBytes GetExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TLPRServerAPIKeyData, (), (Key, Name, Description, Sessions, Engines, Activated))

// The display names of a comma-separated engine-key text, joined by ", ": an
// empty item is lprNone's empty name; keys of no engine are skipped.
std::string LPREngineKeysToText(std::string_view engines);

// One recognition session the server runs; times in milliseconds.
struct TLPRServerSessionStatus {
  std::string Name;
  std::string APIKeyName;
  std::string IP;
  std::int64_t ProcessedFrames = 0;
  std::int64_t ProcessedFramesByEngine = 0;
  std::int64_t LostFrames = 0;
  std::int64_t ErrorFrames = 0;
  std::int32_t FPS = 0;
  std::string Resolution;
  std::string LastRecognizedPlate;
  std::int32_t BufferSize = 0;
  std::string Engine;
  std::int64_t SessionTime = 0;
  std::int64_t CPUTime = 0;
  // Everything empty or 0, Resolution "0x0".
  void SetDefaults();
  // Clears columns and fills them; a totalCPUTime above 0 adds the CPU share.
  void GetExtendedColumns(TRegistrationExtendedColumns& columns, std::int64_t totalCPUTime = 0) const;
  TBytes GetExtendedColumns(std::int64_t totalCPUTime = 0) const;
};
BOOST_DESCRIBE_STRUCT(TLPRServerSessionStatus, (),
                      (Name, APIKeyName, IP, ProcessedFrames, ProcessedFramesByEngine, LostFrames, ErrorFrames, FPS,
                       Resolution, LastRecognizedPlate, BufferSize, Engine, SessionTime, CPUTime))

class TLPRServerAPIKeyDataList : public sentrova::base::TSerializableSimpleDataList<TLPRServerAPIKeyData> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  // The first item whose Key equals key; -1 when none.
  int IndexOf(const TQUID& key) const;
};

class TLPRServerSessionStatusList : public sentrova::base::TSerializableSimpleDataList<TLPRServerSessionStatus> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
};

}  // namespace sentrova::plates
