/*
 * Builds the connections that device drivers open towards a camera record's device: an HTTP
 * client, a TCP socket and a TCP socket thread. Each one takes the record's address through
 * FormatURLHost, its port and its SSL switch. It also gets a TLS peer rule built from the record's
 * certificate fingerprint, turned into hexadecimal text. The HTTP client gets the rule through
 * ApplyDeviceTLS, while the socket and the thread have it copied field by field by ApplyTLSPolicy.
 * CreateDeviceHTTPProtocol only allocates a client and hands it to SetUpDeviceHTTPProtocol, so
 * clients made here and elsewhere are set up the same way.
 */
#include "lib/media/devices/UDeviceConnections.h"

#include <string>

#include "lib/base/UFuncoes.h"
#include "lib/net/UBaseSocket.h"
#include "lib/net/UDeviceTLS.h"
#include "lib/net/UHTTPProtocol.h"
#include "lib/net/UTTCPSocketThread.h"
#include "lib/net/UURLFunctions.h"

namespace sentrova::media {

namespace {

// The record's raw fingerprint bytes become hexadecimal text, which is the form the TLS rules
// take.
std::string Fingerprint(const TCameraConnectionData& data) {
  const auto& fingerprint = data.Fingerprint;
  // An empty fingerprint is passed on as an empty string, with no hexadecimal conversion.
  return fingerprint.empty() ? std::string() : sentrova::base::BytesToHexStr(fingerprint.data(), fingerprint.size());
}

// Serves any connection type that has SSLVerifyPeer, SSLPeerFingerprint and SSLCALines members, so
// TTCPSocket and TTCPSocketThread share it.
template <class TConnection>
void ApplyTLSPolicy(TConnection& connection, const TCameraConnectionData& data) {
  sentrova::net::TDeviceTLSPolicy policy = sentrova::net::DeviceTLSPolicy(Fingerprint(data));
  connection.SSLVerifyPeer = policy.VerifyPeer;
  // The policy is a local, so its strings are moved into the connection rather than copied.
  connection.SSLPeerFingerprint = std::move(policy.PeerFingerprint);
  connection.SSLCALines = std::move(policy.CALines);
}

}  // namespace

void SetUpDeviceHTTPProtocol(sentrova::net::THTTPProtocol& http, const TCameraConnectionData& data,
                             std::uint8_t connectionMode) {
  http.Address = sentrova::net::FormatURLHost(data.Address);
  http.Port = data.Port;
  http.SetUsername(data.User);
  http.SetPassword(std::string(data.Password));
  http.SetUseSSL(data.UseSSL);
  http.ConnectionMode = connectionMode;
  sentrova::net::ApplyDeviceTLS(http, Fingerprint(data));
}

std::unique_ptr<sentrova::net::THTTPProtocol> CreateDeviceHTTPProtocol(const TCameraConnectionData& data,
                                                                       std::uint8_t connectionMode) {
  auto http = std::make_unique<sentrova::net::THTTPProtocol>(sentrova::net::hsNormal);
  SetUpDeviceHTTPProtocol(*http, data, connectionMode);
  return http;
}

std::unique_ptr<sentrova::net::TTCPSocket> CreateDeviceTCPSocket(const TCameraConnectionData& data) {
  auto socket = std::make_unique<sentrova::net::TTCPSocket>(nullptr);
  socket->Addr = sentrova::net::FormatURLHost(data.Address);
  // The socket takes its port as text, while the thread below takes the number as it stands.
  socket->Port = std::to_string(data.Port);
  socket->SetUseSSL(data.UseSSL);
  ApplyTLSPolicy(*socket, data);
  socket->OnError = [](sentrova::net::TBaseSocket&) {};
  socket->OnBgException = [](sentrova::net::TBaseSocket&, const std::exception&, bool& canClose) { canClose = false; };
  return socket;
}

std::unique_ptr<sentrova::net::TTCPSocketThread> CreateDeviceTCPSocketThread(const TCameraConnectionData& data) {
  auto thread = std::make_unique<sentrova::net::TTCPSocketThread>();
  thread->Host = sentrova::net::FormatURLHost(data.Address);
  thread->Port = data.Port;
  thread->SetUseSSL(data.UseSSL);
  ApplyTLSPolicy(*thread, data);
  return thread;
}

}  // namespace sentrova::media
