#pragma once
// How the library's clients check a device's TLS certificate (cameras, I/O
// devices and every other device peer):
// - a device record with a certificate fingerprint (SHA-256 of the DER form, in
//   hexadecimal) accepts exactly that certificate;
// - otherwise the certificate must chain to the system trust store or to the
//   CA certificates of the setting `device_ca_file` and name the address the
//   client connects to;
// - the setting `device_tls_verify` = false switches that check off for every
//   device without a fingerprint (devices with self-signed certificates and no
//   pin).
#include <string>
#include <string_view>

namespace sentrova::net {

class THTTPProtocol;
class TBaseSocket;

namespace library_settings_keys {
// File of extra CA certificates (PEM) trusted for devices; relative: beside the program.
inline constexpr std::string_view kDeviceCAFile = "device_ca_file";
// "false" switches the device certificate check off (default true).
inline constexpr std::string_view kDeviceTLSVerify = "device_tls_verify";
}  // namespace library_settings_keys

struct TDeviceTLSPolicy {
  bool VerifyPeer = true;
  std::string PeerFingerprint;
  // Extra trusted CA certificates (PEM); empty when none are set or the file
  // cannot be read (then only the system store is trusted).
  std::string CALines;
};

// The policy for a device with the given fingerprint (empty: none), from the
// settings now in force.
TDeviceTLSPolicy DeviceTLSPolicy(std::string_view fingerprint);
// Puts that policy on an HTTP client.
void ApplyDeviceTLS(THTTPProtocol& http, std::string_view fingerprint);
// Puts that policy on a socket (from its next connect).
void ApplyDeviceTLS(TBaseSocket& socket, std::string_view fingerprint);

}  // namespace sentrova::net
