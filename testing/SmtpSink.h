#pragma once
// A loopback SMTP server for the tests (smtp_sink.py on Debian's Python with aiosmtpd),
// running as a child process with its own output folder.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace dossiva::testing {

struct TSmtpSinkOptions {
  std::string CertFile;      // offered through STARTTLS when set
  std::string KeyFile;
  bool RequireStartTls = false;
  std::string User;          // login required when set
  std::string Password;
  bool Hold = false;         // DATA answered only after Release()
  bool Silent = false;       // connections accepted and never answered, not even greeted
};

struct TSmtpSinkStats {
  int Current = 0;
  int Peak = 0;
  int Total = 0;
};

class TSmtpSink {
 public:
  explicit TSmtpSink(TSmtpSinkOptions options = {});
  ~TSmtpSink();
  TSmtpSink(const TSmtpSink&) = delete;
  TSmtpSink& operator=(const TSmtpSink&) = delete;

  int Port() const { return port_; }
  // The received messages so far, in order (see smtp_sink.py for the fields).
  std::vector<nlohmann::json> Messages() const;
  // Waits until at least count messages have arrived (fails the test after the limit).
  std::vector<nlohmann::json> WaitForMessages(std::size_t count,
                                              std::chrono::seconds limit = std::chrono::seconds(30)) const;
  TSmtpSinkStats Stats() const;
  // Waits until the number of open connections reaches count; false after the limit.
  bool WaitForConnections(int count, std::chrono::seconds limit = std::chrono::seconds(30)) const;
  void Release();

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

std::filesystem::path TestFile(const std::string& name);

}  // namespace dossiva::testing
