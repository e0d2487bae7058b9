#pragma once
// The analytics server's own records: its health figures, the frame counters of
// a connection to it, and its configuration (general part, plain TCP port and
// the TLS port with its settings). They travel in the generic record form.
#include <cstdint>
#include <string>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/net/USSLVersion.h"

namespace sentrova::analytics {

using sentrova::net::TSSLVersionMethod;

// Units are those of the server that measures them.
struct TAnalyticsServerHealth {
  std::int32_t GlobalCPUUsage = 0;
  std::int32_t GlobalMemory = 0;
  double AverageGlobalCPUUsage = 0;
  friend bool operator==(const TAnalyticsServerHealth&, const TAnalyticsServerHealth&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsServerHealth, (), (GlobalCPUUsage, GlobalMemory, AverageGlobalCPUUsage))

struct TAnalyticsServerStatus {
  std::string Address;
  std::int32_t LostFrames = 0;
  std::int32_t IgnoredFrames = 0;
  std::int32_t ProcessedFrames = 0;
  std::int32_t ErrorFrames = 0;
  void SetDefaults() { *this = {}; }
  friend bool operator==(const TAnalyticsServerStatus&, const TAnalyticsServerStatus&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsServerStatus, (), (Address, LostFrames, IgnoredFrames, ProcessedFrames, ErrorFrames))

struct TAnalyticsServerConfigGeneral {
  std::string Network = "Sentrova Analytics";
  dossiva::base::TSafeString AdminPassword;  // a String on the wire; never logged
  bool SaveAdminPassword = false;
  void SetDefaults() { *this = {}; }
  friend bool operator==(const TAnalyticsServerConfigGeneral&, const TAnalyticsServerConfigGeneral&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsServerConfigGeneral, (), (Network, AdminPassword, SaveAdminPassword))

// The TLS port. A fresh record asks for TLS 1.2 at least; versions received
// from a peer are kept as sent.
struct TAnalyticsServerConfigTCPSsl {
  bool UseSSL = false;
  std::int32_t Port = 8410;
  std::string CipherList;
  std::string CryptoGroups;
  TSSLVersionMethod MinVersion = TSSLVersionMethod::sslVerTLS1_2;
  TSSLVersionMethod MaxVersion = TSSLVersionMethod::sslVerMax;
  void SetDefaults() { *this = {}; }
  // Port when UseSSL is on, else 0.
  std::int32_t GetPort() const { return UseSSL ? Port : 0; }
  friend bool operator==(const TAnalyticsServerConfigTCPSsl&, const TAnalyticsServerConfigTCPSsl&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsServerConfigTCPSsl, (),
                      (UseSSL, Port, CipherList, CryptoGroups, MinVersion, MaxVersion))

struct TAnalyticsServerConfigTCP {
  std::int32_t Port = 8610;
  TAnalyticsServerConfigTCPSsl SSL;
  void SetDefaults() { *this = {}; }
  friend bool operator==(const TAnalyticsServerConfigTCP&, const TAnalyticsServerConfigTCP&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsServerConfigTCP, (), (Port, SSL))

struct TAnalyticsServerConfig {
  TAnalyticsServerConfigGeneral General;
  TAnalyticsServerConfigTCP TCP;
  void SetDefaults() { *this = {}; }
  friend bool operator==(const TAnalyticsServerConfig&, const TAnalyticsServerConfig&) = default;
};
BOOST_DESCRIBE_STRUCT(TAnalyticsServerConfig, (), (General, TCP))

}  // namespace sentrova::analytics
