#pragma once
// How the server reaches video-management servers: certificate checking, time-outs,
// the address and file-name checks shared by every exchange.
#include <chrono>
#include <string>
#include <string_view>

#include "platform/http/HttpClient.h"

namespace dossiva::base {
class TSettingsFile;
}

namespace dossiva::server::vms {

namespace settings_keys {
// Path of an extra CA file trusted besides the system trust store.
inline constexpr std::string_view kVmsCaFile = "vms_ca_file";
// "false" accepts every server certificate (installations with self-signed servers).
inline constexpr std::string_view kVmsTlsVerify = "vms_tls_verify";
}  // namespace settings_keys

struct TVmsConnectionSettings {
  platform::http::TTlsOptions Tls;
  std::chrono::milliseconds ConnectTimeout{15000};
  std::chrono::seconds LowSpeedTime{60};  // a transfer with no progress for this long fails
  std::chrono::milliseconds CloseTimeout{15000};  // whole limit of the close-export request

  static TVmsConnectionSettings FromSettings(const base::TSettingsFile& settings);
};

// The process-wide settings: read from the program's settings file on first use,
// unless set before.
TVmsConnectionSettings VmsConnectionSettings();
void SetVmsConnectionSettings(const TVmsConnectionSettings& settings);

// A host name (labels of letters, digits and "-" joined by "."), a dotted IPv4
// address or a bracketed IPv6 address ("[::1]").
bool IsValidServerAddress(std::string_view address);

// Raises EErrorUnableSaveData with one item 1002 "Invalid field" for reference
// when the address is not valid.
void CheckServerAddress(std::string_view address, std::string_view reference = "ip");

// A bare file name: not empty, no "/" or "\", not "." or "..", no NUL.
bool IsBareFileName(std::string_view name);

}  // namespace dossiva::server::vms
