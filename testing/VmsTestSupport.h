#pragma once
// Shared set-up of the client tests: the stand-in server's certificate (made once per
// test process) and connection settings with short time-outs.
#include <filesystem>

#include "server/vms/VmsConnection.h"
#include "testing/StandInVms.h"
#include "testing/TempFolder.h"

namespace dossiva::testing {

struct TTestCertificate {
  std::filesystem::path Cert;
  std::filesystem::path Key;
};

// Made on first use in a temporary folder that lives as long as the test process.
inline const TTestCertificate& TestCertificate() {
  static TTempFolder dir;
  static TTestCertificate cert = [] {
    TTestCertificate c{dir.Path() / "vms-cert.pem", dir.Path() / "vms-key.pem"};
    TStandInVms::MakeTestCertificate(c.Cert, c.Key);
    return c;
  }();
  return cert;
}

// Settings for loopback tests: a stalled transfer fails after lowSpeedSeconds.
inline void UseTestConnectionSettings(bool verify = false, std::string caFile = {}, int lowSpeedSeconds = 20) {
  server::vms::TVmsConnectionSettings s;
  s.Tls.VerifyPeer = verify;
  s.Tls.CaFile = std::move(caFile);
  s.ConnectTimeout = std::chrono::milliseconds(5000);
  s.LowSpeedTime = std::chrono::seconds(lowSpeedSeconds);
  s.CloseTimeout = std::chrono::milliseconds(5000);
  server::vms::SetVmsConnectionSettings(s);
}

}  // namespace dossiva::testing
