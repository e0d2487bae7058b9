/*
 * Implements the mobile camera server's records, login values and messages. Each configuration
 * section, the device record and the status go through the shared record rules. The full
 * configuration and the device record store their sections as named byte parameters and read them
 * section by section. Login values use OpenSSL for an HMAC-SHA-256 and for random one-time values.
 * Messages that carry records turn any thrown exception into a false result. A namespace-scope
 * initializer queues RegisterMCSCommands so the 21 message classes are registered when the unit
 * loads.
 */
#include "lib/media/playback/UMobileCameraServerLibrary.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "lib/base/UFuncoes.h"
#include "lib/base/USerialization.h"
#include "lib/media/UPackedLists.h"

namespace sentrova::media {

using namespace sentrova::base;

namespace {

// The comma expression gives a namespace-scope bool whose initializer calls
// AddCommandRegistrationProc during static initialization; the bool itself is not read in this
// file.
const bool kCommandsQueued = (AddCommandRegistrationProc(&RegisterMCSCommands), true);

// The record rules: fields by name, read over the current values; false for
// bytes that are not a parameter set or lack a number.
template <class T>
bool ReadRecordForm(T& record, const TBytes& data) {
  TCommParams params;
  // A set that fails to parse returns here before any field is touched, so the record keeps its
  // current values.
  if (!params.Deserialize(data)) return false;
  return TRecordSerialization::LoadParams(record, params);
}

// Both ends are inclusive: 0 and 65536 fail, 1 and 65535 pass.
bool ValidPort(std::int32_t port) { return port >= 1 && port <= 65535; }

// Compares ordinals, so it depends on the enumeration listing versions in ascending order; only
// the upper bound is tested.
bool ValidVersionBound(TSSLVersionMethod version) {
  return static_cast<int>(version) <= static_cast<int>(TSSLVersionMethod::sslVerTLS1_3);
}

}  // namespace

// ---------------------------------------------------------------------------
// Configuration

TBytes TMobileCameraServerConfigDataGeneral::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerConfigDataGeneral::Deserialize(const TBytes& data) { return ReadRecordForm(*this, data); }

bool TMobileCameraServerConfigDataNetworkSsl::Validate() const {
  return ValidPort(AdminPort) && ValidPort(HTTPPort) && ValidPort(StreamPort) && ValidVersionBound(MinVersion) &&
         ValidVersionBound(MaxVersion);
}
TBytes TMobileCameraServerConfigDataNetworkSsl::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerConfigDataNetworkSsl::Deserialize(const TBytes& data) { return ReadRecordForm(*this, data); }

// Example: MinVersion sslVerTLS1_1 gives sslVerTLS1_2, while sslVerTLS1_3 takes the default branch
// and is returned unchanged.
TSSLVersionMethod TMobileCameraServerConfigDataNetworkSsl::EffectiveMinVersion() const {
  switch (MinVersion) {
    case TSSLVersionMethod::sslVerSSL3:
    case TSSLVersionMethod::sslVerTLS1:
    case TSSLVersionMethod::sslVerTLS1_1:
      return TSSLVersionMethod::sslVerTLS1_2;
    default:
      return MinVersion;
  }
}

bool TMobileCameraServerConfigDataNetwork::Validate() const {
  // Short-circuit order: a bad plain port returns false before the TLS section is looked at.
  return ValidPort(AdminPort) && ValidPort(HTTPPort) && ValidPort(StreamPort) && SSL.Validate();
}
TBytes TMobileCameraServerConfigDataNetwork::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerConfigDataNetwork::Deserialize(const TBytes& data) { return ReadRecordForm(*this, data); }

TBytes TMobileCameraServerConfigDataStreaming::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerConfigDataStreaming::Deserialize(const TBytes& data) { return ReadRecordForm(*this, data); }

TBytes TMobileCameraServerConfigDataAdvanced::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerConfigDataAdvanced::Deserialize(const TBytes& data) { return ReadRecordForm(*this, data); }

bool TMobileCameraServerConfigData::Validate() const {
  // General, Streaming and Advanced always return true, so the result comes down to the network
  // check.
  return General.Validate() && Network.Validate() && Streaming.Validate() && Advanced.Validate();
}

TBytes TMobileCameraServerConfigData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TMobileCameraServerConfigData::Deserialize(const TBytes& data) {
  // Resetting first means sections never reached hold defaults rather than values from an earlier
  // load.
  SetDefaults();
  TCommParams params;
  params.Deserialize(data);  // a damaged set reads as an empty one
  // Each section gets its own bytes by name, and each section's Deserialize reads over the
  // defaults just set.
  return General.Deserialize(params.ReadBytesParam("General", true)) &&
         Network.Deserialize(params.ReadBytesParam("Network", true)) &&
         Streaming.Deserialize(params.ReadBytesParam("Streaming", true)) &&
         Advanced.Deserialize(params.ReadBytesParam("Advanced", true));
}

// ---------------------------------------------------------------------------
// Mobile devices and status

bool TMobileDeviceDataGeneral::Validate() const { return !Trim(Name).empty(); }
TBytes TMobileDeviceDataGeneral::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileDeviceDataGeneral::Deserialize(const TBytes& data) { return ReadRecordForm(*this, data); }

TBytes TMobileDeviceData::Serialize() const { return TRecordSerialization::Serialize(*this); }

bool TMobileDeviceData::Deserialize(const TBytes& data) {
  // Same pattern as the configuration, with a single section.
  SetDefaults();
  TCommParams params;
  params.Deserialize(data);
  return General.Deserialize(params.ReadBytesParam("General", true));
}

TBytes TMobileCameraServerStatus::Serialize() const { return TRecordSerialization::Serialize(*this); }
bool TMobileCameraServerStatus::Deserialize(const TBytes& data) { return ReadRecordForm(*this, data); }

std::int32_t TMobileCameraServerDeviceConnectionInfoList::TotalTraffic() const {
  // Summing as unsigned makes wrapping defined. Two connections of 2,000,000,000 each give
  // 4,000,000,000, which converts back to -294,967,296.
  std::uint32_t total = 0;
  for (const auto& connection : *this) total += static_cast<std::uint32_t>(connection.Traffic);
  return static_cast<std::int32_t>(total);
}

// ---------------------------------------------------------------------------
// Login values

std::string MCSComputeAuth(const TSafeString& password, std::string_view nonce, std::string_view cnonce) {
  // HMAC needs the password as raw bytes with a length, so it is taken out as a plain std::string
  // and its size is passed as int.
  std::string key = password.AsString();
  const dossiva::base::TWipeOnExit wipeKey(key);
  std::string message;
  message.reserve(nonce.size() + 1 + cnonce.size());
  // Example: nonce "ab" and cnonce "cd" give the message "ab:cd".
  message.append(nonce).append(":").append(cnonce);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
  // HMAC returns null on failure. On success, length is the digest size, 32 bytes for SHA-256, so
  // the result is 64 hex digits.
  if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), bytes, message.size(), mac, &length))
    throw std::runtime_error("HMAC-SHA-256 failed");
  return LowerCase(BytesToHexStr(mac, length));
}

bool MCSCheckAuth(const TSafeString& password, std::string_view nonce, std::string_view cnonce,
                  std::string_view auth) {
  // Exceptions from MCSComputeAuth pass through to the caller rather than becoming false.
  const std::string expected = MCSComputeAuth(password, nonce, cnonce);
  const std::string given = LowerCase(auth);
  // The length test comes first because CRYPTO_memcmp compares a fixed byte count. An Auth of 63
  // or 65 digits fails before the compare. Only letter case is normalised, so "A1F0" matches
  // "a1f0".
  return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), expected.size()) == 0;
}

std::string MCSNewNOnce() {
  unsigned char bytes[16];
  // RAND_bytes returns 1 only on success; any other result throws instead of returning a value
  // built from unfilled bytes.
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("No random bytes for a one-time value");
  // 16 bytes become 32 lower-case hexadecimal characters.
  return LowerCase(BytesToHexStr(bytes, sizeof bytes));
}

// ---------------------------------------------------------------------------
// Messages

bool TCommCommandMCSMobileDevice::SaveParams(TCommParams& params) {
  try {
    // Data is written before the registration result; an exception from either becomes false.
    params.CreateBytesParam("Data", Data.Serialize());
    return SaveRegistrationResult(params);
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandMCSMobileDevice::LoadParams(TCommParams& params) {
  try {
    // The registration result is read first; when it fails, && stops before Data is touched.
    return LoadRegistrationResult(params) && Data.Deserialize(params.ReadBytesParam("Data", true));
  } catch (const std::exception&) {
    return false;
  }
}

// Save and load use the same key "Data", so a saved message loads back into the same record.
bool TCommCommandMCSSetMobileDevice::SaveParams(TCommParams& params) { return SaveRecordParam(params, "Data", Data); }
bool TCommCommandMCSSetMobileDevice::LoadParams(TCommParams& params) { return LoadRecordParam(params, "Data", Data); }

bool TCommCommandMCSConfig::SaveParams(TCommParams& params) { return SaveRecordParam(params, "Config", Config); }
bool TCommCommandMCSConfig::LoadParams(TCommParams& params) { return LoadRecordParam(params, "Config", Config); }

bool TCommCommandMCSSetConfig::SaveParams(TCommParams& params) { return SaveRecordParam(params, "Config", Config); }
bool TCommCommandMCSSetConfig::LoadParams(TCommParams& params) { return LoadRecordParam(params, "Config", Config); }

bool TCommCommandMCSStatus::SaveParams(TCommParams& params) {
  try {
    // An exception from the list write gives false after "Status" has already been added to
    // params.
    params.CreateBytesParam("Status", Status.Serialize());
    sentrova::events::WritePackedList(params, "DeviceConnections", DeviceConnections);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandMCSStatus::LoadParams(TCommParams& params) {
  try {
    // Status is read first, and the connection list is read with kMaxConnectionListSize as its
    // bound.
    return Status.Deserialize(params.ReadBytesParam("Status", true)) &&
           ReadPackedListStrict(params, "DeviceConnections", DeviceConnections,
                                sentrova::base::kMaxConnectionListSize);
  } catch (const std::exception&) {
    return false;
  }
}

// Each of the 21 message classes is registered once; this runs through the queue set up by
// kCommandsQueued.
void RegisterMCSCommands() {
  RegisterCommandClass(CommandClassOf<TCommCommandMCSLoginRequired>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSLogin>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSLoginResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSPing>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSPong>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSGetMobileDeviceList>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSMobileDeviceList>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSGetMobileDevice>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSMobileDevice>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSSetMobileDevice>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSDelMobileDevice>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSMobileDeviceResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSSetMobileDeviceActive>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSGetConfig>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSConfig>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSSetConfig>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSSetConfigResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSResetAdminPassword>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSResetAdminPasswordResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSGetStatus>());
  RegisterCommandClass(CommandClassOf<TCommCommandMCSStatus>());
}

}  // namespace sentrova::media
