#pragma once
// The mobile camera server (MCS): a server for mobile devices, each registered
// with a name and a password, administered by a client through the messages
// below. This unit holds the server's configuration with its defaults and
// checks, the mobile-device record, the server status with its connected
// devices, the login values, and the twenty-one messages; the server itself is
// not here.
//
// Passwords (the administrator's and each device's) are TSafeString fields:
// never logged or shown. A server sends stored passwords empty; a client
// sends one only to set it.
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

#include "base/SafeString.h"
#include "lib/base/UCommCommand.h"
#include "lib/base/URegistrationResult.h"
#include "lib/base/USimpleDataList.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/net/USSLVersion.h"

namespace sentrova::media {

using dossiva::base::TSafeString;
using sentrova::base::TBytes;
using sentrova::base::TCommCommand;
using sentrova::base::TCommParams;
using sentrova::net::TSSLVersionMethod;

// ---------------------------------------------------------------------------
// Configuration. Every section: SetDefaults, Validate, and Serialize and
// Deserialize by the record rules (fields by name, Booleans and version bounds
// as identifiers); Deserialize reads over the current values and is false for
// bytes that are not a parameter set or lack a number.

struct TMobileCameraServerConfigDataGeneral {
  TSafeString AdminPassword;
  bool SaveAdminPassword = false;

  void SetDefaults() { *this = {}; }
  bool Validate() const { return true; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TMobileCameraServerConfigDataGeneral, (), (AdminPassword, SaveAdminPassword))

// The TLS ports are checked whether or not UseSSL is on.
struct TMobileCameraServerConfigDataNetworkSsl {
  bool UseSSL = false;
  std::int32_t AdminPort = 8450;
  std::int32_t HTTPPort = 8451;
  std::int32_t StreamPort = 8452;
  std::string CipherList;
  std::string CryptoGroups;
  TSSLVersionMethod MinVersion = TSSLVersionMethod::sslVerTLS1_2;
  TSSLVersionMethod MaxVersion = TSSLVersionMethod::sslVerMax;

  void SetDefaults() { *this = {}; }
  // Ports in 1..65535, versions at most TLS 1.3.
  bool Validate() const;
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);

  // The TLS port when UseSSL is on, else 0.
  std::int32_t GetAdminPort() const { return UseSSL ? AdminPort : 0; }
  std::int32_t GetHTTPPort() const { return UseSSL ? HTTPPort : 0; }
  std::int32_t GetStreamPort() const { return UseSSL ? StreamPort : 0; }
  // The lowest version spoken: bounds below TLS 1.2 act as TLS 1.2, as in
  // every TLS context of the library.
  TSSLVersionMethod EffectiveMinVersion() const;
};
BOOST_DESCRIBE_STRUCT(TMobileCameraServerConfigDataNetworkSsl, (),
                      (UseSSL, AdminPort, HTTPPort, StreamPort, CipherList, CryptoGroups, MinVersion, MaxVersion))

struct TMobileCameraServerConfigDataNetwork {
  std::int32_t AdminPort = 8650;
  std::int32_t HTTPPort = 8651;
  std::int32_t StreamPort = 8652;
  TMobileCameraServerConfigDataNetworkSsl SSL;

  void SetDefaults() { *this = {}; }
  // The plain ports in 1..65535 and the TLS section's check.
  bool Validate() const;
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TMobileCameraServerConfigDataNetwork, (), (AdminPort, HTTPPort, StreamPort, SSL))

struct TMobileCameraServerConfigDataStreaming {
  bool WaitingInputMessage = true;

  void SetDefaults() { *this = {}; }
  bool Validate() const { return true; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TMobileCameraServerConfigDataStreaming, (), (WaitingInputMessage))

struct TMobileCameraServerConfigDataAdvanced {
  bool DoNotShowCameraList = false;

  void SetDefaults() { *this = {}; }
  bool Validate() const { return true; }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TMobileCameraServerConfigDataAdvanced, (), (DoNotShowCameraList))

// Bytes "General", "Network", "Streaming", "Advanced": each section's form.
struct TMobileCameraServerConfigData {
  TMobileCameraServerConfigDataGeneral General;
  TMobileCameraServerConfigDataNetwork Network;
  TMobileCameraServerConfigDataStreaming Streaming;
  TMobileCameraServerConfigDataAdvanced Advanced;

  void SetDefaults() { *this = {}; }
  bool Validate() const;
  TBytes Serialize() const;
  // Defaults, then the sections in order up to the first that fails (the
  // later ones keep their defaults); true only when all four were read.
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TMobileCameraServerConfigData, (), (General, Network, Streaming, Advanced))

// ---------------------------------------------------------------------------
// Mobile devices

struct TMobileDeviceDataGeneral {
  std::string Name;  // the device messages find a device by it
  std::string Description;
  TSafeString Password;
  bool Active = true;

  void SetDefaults() { *this = {}; }
  // A name that is not blank.
  bool Validate() const;
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TMobileDeviceDataGeneral, (), (Name, Description, Password, Active))

// Bytes "General".
struct TMobileDeviceData {
  TMobileDeviceDataGeneral General;

  void SetDefaults() { *this = {}; }
  bool Validate() const { return General.Validate(); }
  TBytes Serialize() const;
  // Defaults, then the general section's result.
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TMobileDeviceData, (), (General))

// ---------------------------------------------------------------------------
// Status

struct TMobileCameraServerStatus {
  std::int32_t DeviceConnections = 0;
  std::int32_t DeviceTraffic = 0;

  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TMobileCameraServerStatus, (), (DeviceConnections, DeviceTraffic))

struct TMobileCameraServerDeviceConnectionInfo {
  std::int32_t ID = 0;
  std::string Device;
  std::string Address;
  std::int32_t Traffic = 0;
  std::uint32_t ConnectionTime = 0;
};
BOOST_DESCRIBE_STRUCT(TMobileCameraServerDeviceConnectionInfo, (), (ID, Device, Address, Traffic, ConnectionTime))

class TMobileCameraServerDeviceConnectionInfoList
    : public sentrova::base::TSerializableSimpleDataList<TMobileCameraServerDeviceConnectionInfo> {
 public:
  using TSerializableSimpleDataList::TSerializableSimpleDataList;
  // The sum of Traffic over the items, wrapping at 32 bits.
  std::int32_t TotalTraffic() const;
};

// ---------------------------------------------------------------------------
// Login values

// The login's Auth: lower-case hexadecimal HMAC-SHA-256 keyed by the
// password's UTF-8 over NOnce ":" CNOnce.
std::string MCSComputeAuth(const TSafeString& password, std::string_view nonce, std::string_view cnonce);
// Auth against the expected value, compared in constant time (letter case of
// the hexadecimal digits aside).
bool MCSCheckAuth(const TSafeString& password, std::string_view nonce, std::string_view cnonce,
                  std::string_view auth);
// A one-time value: 16 random bytes in lower-case hexadecimal.
std::string MCSNewNOnce();

// ---------------------------------------------------------------------------
// Messages by the default rules

class TCommCommandMCSLoginRequired : public TCommCommand {
 public:
  TCommCommandMCSLoginRequired() = default;
  TCommCommandMCSLoginRequired(std::string nonce, std::string version)
      : NOnce(std::move(nonce)), Version(std::move(version)) {}
  std::string NOnce;
  std::string Version;
  SENTROVA_CLASS(TCommCommandMCSLoginRequired, (TCommCommand), (NOnce, Version))
};

class TCommCommandMCSLogin : public TCommCommand {
 public:
  TCommCommandMCSLogin() = default;
  TCommCommandMCSLogin(std::string username, std::string cnonce, std::string auth, std::string version)
      : Username(std::move(username)), CNOnce(std::move(cnonce)), Auth(std::move(auth)), Version(std::move(version)) {}
  std::string Username;
  std::string CNOnce;
  std::string Auth;
  std::string Version;
  SENTROVA_CLASS(TCommCommandMCSLogin, (TCommCommand), (Username, CNOnce, Auth, Version))
};

class TCommCommandMCSLoginResponse : public sentrova::base::TCommCommandOK {
 public:
  using TCommCommandOK::TCommCommandOK;
  SENTROVA_CLASS(TCommCommandMCSLoginResponse, (sentrova::base::TCommCommandOK), ())
};

class TCommCommandMCSPing : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandMCSPing, (TCommCommand), ())
};

class TCommCommandMCSPong : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandMCSPong, (TCommCommand), ())
};

class TCommCommandMCSGetMobileDeviceList : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandMCSGetMobileDeviceList, (TCommCommand), ())
};

// Bytes "List": the object-description list's form.
class TCommCommandMCSMobileDeviceList : public sentrova::events::TCommCommandObjectDescriptionList {
 public:
  SENTROVA_CLASS(TCommCommandMCSMobileDeviceList, (sentrova::events::TCommCommandObjectDescriptionList), ())
};

class TCommCommandMCSGetMobileDevice : public TCommCommand {
 public:
  TCommCommandMCSGetMobileDevice() = default;
  explicit TCommCommandMCSGetMobileDevice(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandMCSGetMobileDevice, (TCommCommand), (Name))
};

class TCommCommandMCSDelMobileDevice : public TCommCommand {
 public:
  TCommCommandMCSDelMobileDevice() = default;
  explicit TCommCommandMCSDelMobileDevice(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandMCSDelMobileDevice, (TCommCommand), (Name))
};

// String "RegistrationError": the identifier ("reNone").
class TCommCommandMCSMobileDeviceResponse : public sentrova::base::TCommCommandRegistrationResult {
 public:
  SENTROVA_CLASS(TCommCommandMCSMobileDeviceResponse, (sentrova::base::TCommCommandRegistrationResult), ())
};

// String "Active" ("True"/"False"), String "Devices": the devices to switch.
class TCommCommandMCSSetMobileDeviceActive : public TCommCommand {
 public:
  TCommCommandMCSSetMobileDeviceActive() = default;
  TCommCommandMCSSetMobileDeviceActive(bool active, std::string devices)
      : Active(active), Devices(std::move(devices)) {}
  bool Active = false;
  std::string Devices;
  SENTROVA_CLASS(TCommCommandMCSSetMobileDeviceActive, (TCommCommand), (Active, Devices))
};

class TCommCommandMCSGetConfig : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandMCSGetConfig, (TCommCommand), ())
};

class TCommCommandMCSSetConfigResponse : public sentrova::base::TCommCommandOK {
 public:
  using TCommCommandOK::TCommCommandOK;
  SENTROVA_CLASS(TCommCommandMCSSetConfigResponse, (sentrova::base::TCommCommandOK), ())
};

class TCommCommandMCSResetAdminPassword : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandMCSResetAdminPassword, (TCommCommand), ())
};

class TCommCommandMCSResetAdminPasswordResponse : public sentrova::base::TCommCommandOK {
 public:
  using TCommCommandOK::TCommCommandOK;
  SENTROVA_CLASS(TCommCommandMCSResetAdminPasswordResponse, (sentrova::base::TCommCommandOK), ())
};

class TCommCommandMCSGetStatus : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandMCSGetStatus, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Messages with their own parameters

// Bytes "Data" (the device record), then Integer "RegistrationError" (the
// ordinal). Loading needs the registration result and a readable record.
class TCommCommandMCSMobileDevice : public sentrova::base::TCommCommandRegistrationResult {
 public:
  TCommCommandMCSMobileDevice() = default;
  explicit TCommCommandMCSMobileDevice(const TMobileDeviceData& data) : Data(data) {}
  TMobileDeviceData Data;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandMCSMobileDevice, (sentrova::base::TCommCommandRegistrationResult), (Data))
};

// Bytes "Data" (the device record).
class TCommCommandMCSSetMobileDevice : public TCommCommand {
 public:
  TCommCommandMCSSetMobileDevice() = default;
  explicit TCommCommandMCSSetMobileDevice(const TMobileDeviceData& data) : Data(data) {}
  TMobileDeviceData Data;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandMCSSetMobileDevice, (TCommCommand), (Data))
};

// Bytes "Config" (the configuration's form); loading gives its result.
class TCommCommandMCSConfig : public TCommCommand {
 public:
  TCommCommandMCSConfig() = default;
  explicit TCommCommandMCSConfig(const TMobileCameraServerConfigData& config) : Config(config) {}
  TMobileCameraServerConfigData Config;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandMCSConfig, (TCommCommand), (Config))
};

class TCommCommandMCSSetConfig : public TCommCommand {
 public:
  TCommCommandMCSSetConfig() = default;
  explicit TCommCommandMCSSetConfig(const TMobileCameraServerConfigData& config) : Config(config) {}
  TMobileCameraServerConfigData Config;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandMCSSetConfig, (TCommCommand), (Config))
};

// Bytes "Status" (the record form), Bytes "DeviceConnections" (the list form,
// zlib-compressed). Loading needs both.
class TCommCommandMCSStatus : public TCommCommand {
 public:
  TMobileCameraServerStatus Status;
  TMobileCameraServerDeviceConnectionInfoList DeviceConnections;

  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandMCSStatus, (TCommCommand), (Status, DeviceConnections))
};

// Registers the twenty-one messages; handed to the command-registration list
// when the unit loads.
void RegisterMCSCommands();

}  // namespace sentrova::media
