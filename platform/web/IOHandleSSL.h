#pragma once
// The listener's TLS set-up: TLS 1.2 only, server mode, the certificate, root
// certificate and private key read from one folder ("sslcert.crt",
// "sslrootcert.crt", "ssl.key"), the key's pass phrase empty. Every port of the
// listener is a TLS port.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/web/Http.h"

namespace dossiva::platform::web {

inline constexpr std::string_view kCertificateFileName = "sslcert.crt";
inline constexpr std::string_view kRootCertificateFileName = "sslrootcert.crt";
inline constexpr std::string_view kPrivateKeyFileName = "ssl.key";

using TWebLogSink = std::function<void(TWebLogLevel, std::string_view message)>;

class TIOHandleSSL {
 public:
  // Builds the TLS context with the fixed settings; the files are read by Open.
  explicit TIOHandleSSL(std::filesystem::path folder, TWebLogSink log = {});
  ~TIOHandleSSL();
  TIOHandleSSL(const TIOHandleSSL&) = delete;
  TIOHandleSSL& operator=(const TIOHandleSSL&) = delete;

  // Loads certificate, root certificate (when present) and key. Throws
  // std::runtime_error naming the file when one is missing or unreadable.
  void Open();
  bool IsOpen() const;

  const std::filesystem::path& Folder() const { return folder_; }
  static bool OnQuerySSLPort(std::uint16_t /*port*/) { return true; }

  struct TImpl;
  TImpl& Impl() { return *impl_; }

 private:
  std::filesystem::path folder_;
  std::unique_ptr<TImpl> impl_;
};

}  // namespace dossiva::platform::web
