/*
 * Builds the TLS checking policy for a device connection and copies it onto an HTTP client or a
 * socket. A pinned fingerprint settles the policy without reading any settings. Otherwise the
 * library settings decide whether verification is on, and if it is, which extra CA file to trust.
 * ApplyPolicy writes the three results into the client's SSL fields, which take effect on the
 * client's next connection.
 */
#include "lib/net/UDeviceTLS.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Settings.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/net/UBaseSocket.h"
#include "lib/net/UHTTPProtocol.h"

namespace sentrova::net {

namespace {

std::string ReadCALines(const std::string& fileName) {
  std::filesystem::path path(fileName);
  // A relative name is resolved against the program's folder, not the working directory.
  if (path.is_relative()) path = dossiva::base::ProgramFolder() / path;
  std::ifstream file(path, std::ios::binary);
  // An unreadable or missing file yields no CA lines, so only the system store is trusted.
  if (!file) return {};
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

TDeviceTLSPolicy DeviceTLSPolicy(std::string_view fingerprint) {
  TDeviceTLSPolicy policy;
  policy.PeerFingerprint = fingerprint;
  // With a pin, the defaults stand: VerifyPeer stays true and no CA file is read.
  if (!fingerprint.empty()) return policy;
  const auto settings = sentrova::base::LibrarySettings();
  policy.VerifyPeer = settings->GetBool(library_settings_keys::kDeviceTLSVerify, true);
  // With checking off, the CA file is never read, so CALines stays empty.
  if (!policy.VerifyPeer) return policy;
  if (auto file = settings->Get(library_settings_keys::kDeviceCAFile); file && !file->empty())
    policy.CALines = ReadCALines(*file);
  return policy;
}

namespace {

template <class Client>
void ApplyPolicy(Client& client, std::string_view fingerprint) {
  TDeviceTLSPolicy policy = DeviceTLSPolicy(fingerprint);
  client.SSLVerifyPeer = policy.VerifyPeer;
  client.SSLPeerFingerprint = std::move(policy.PeerFingerprint);
  client.SSLCALines = std::move(policy.CALines);
}

}  // namespace

void ApplyDeviceTLS(THTTPProtocol& http, std::string_view fingerprint) { ApplyPolicy(http, fingerprint); }

void ApplyDeviceTLS(TBaseSocket& socket, std::string_view fingerprint) { ApplyPolicy(socket, fingerprint); }

}  // namespace sentrova::net
