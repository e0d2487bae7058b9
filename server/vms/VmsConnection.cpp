/*
 * Keeps the process-wide VMS connection settings and the syntax checks for server addresses and
 * file names. VmsConnectionSettings reads the program settings file under gSettingsLock on its
 * first call, unless SetVmsConnectionSettings stored a value earlier, and both then hand out
 * copies of that one stored value. IsValidServerAddress accepts a bracketed IPv6 literal or
 * point-joined labels, and CheckServerAddress turns a rejection into an EErrorUnableSaveData.
 */
#include "server/vms/VmsConnection.h"

#include <arpa/inet.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <optional>

#include "server/core/Errors.h"
#include "base/Settings.h"

namespace dossiva::server::vms {

// Only the TLS options come from the file, so the time-outs keep the struct's defaults.
// Verification stays on when the key is absent.
TVmsConnectionSettings TVmsConnectionSettings::FromSettings(const base::TSettingsFile& settings) {
  TVmsConnectionSettings result;
  result.Tls.VerifyPeer = settings.GetBool(settings_keys::kVmsTlsVerify, true);
  result.Tls.CaFile = settings.Get(settings_keys::kVmsCaFile, "");
  return result;
}

namespace {
std::mutex gSettingsLock;
std::optional<TVmsConnectionSettings> gSettings;
}  // namespace

TVmsConnectionSettings VmsConnectionSettings() {
  std::lock_guard lock(gSettingsLock);
  // Once gSettings holds a value, later changes to the file are not seen until
  // SetVmsConnectionSettings replaces it.
  if (!gSettings) gSettings = TVmsConnectionSettings::FromSettings(base::ProgramSettings());
  return *gSettings;
}

void SetVmsConnectionSettings(const TVmsConnectionSettings& settings) {
  std::lock_guard lock(gSettingsLock);
  gSettings = settings;
}

bool IsValidServerAddress(std::string_view address) {
  if (address.empty()) return false;
  if (address.front() == '[') {
    if (address.size() < 3 || address.back() != ']') return false;
    std::string inner(address.substr(1, address.size() - 2));
    in6_addr out{};
    return inet_pton(AF_INET6, inner.c_str(), &out) == 1;
  }
  if (address.size() > 253) return false;
  // Labels of letters, digits and hyphens joined by points; a dotted IPv4 form is
  // such a name too, but then it must also be a valid address.
  bool allDigitsAndDots = true;
  std::size_t labelStart = 0;
  // The loop runs one past the end so that the last label is closed like the others. An empty
  // label, from a leading, trailing or doubled point, fails.
  for (std::size_t i = 0; i <= address.size(); ++i) {
    if (i == address.size() || address[i] == '.') {
      const std::size_t len = i - labelStart;
      if (len == 0 || len > 63) return false;
      if (address[labelStart] == '-' || address[i - 1] == '-') return false;
      labelStart = i + 1;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(address[i]);
    if (!std::isalnum(c) && c != '-') return false;
    if (!std::isdigit(c)) allDigitsAndDots = false;
  }
  if (allDigitsAndDots) {
    std::string text(address);
    in_addr out{};
    return inet_pton(AF_INET, text.c_str(), &out) == 1;
  }
  return true;
}

void CheckServerAddress(std::string_view address, std::string_view reference) {
  if (IsValidServerAddress(address)) return;
  std::unique_ptr<core::TErrorResponse> response;
  core::TErrorResponse::AddErrorToList(response, std::string(reference));
  throw core::EErrorUnableSaveData(std::move(response));
}

bool IsBareFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

}  // namespace dossiva::server::vms
