#pragma once
// ServiceManager on systemd: units in /etc/systemd/system, controlled with systemctl
// (started by absolute path with an argument vector).
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/service/ServiceManager.h"

namespace dossiva::platform::service {

struct TSystemdPaths {
  std::filesystem::path systemctl;      // empty: /usr/bin/systemctl, else /bin/systemctl
  std::filesystem::path unitFolder = "/etc/systemd/system";
  std::filesystem::path runtimeMarker = "/run/systemd/system";  // present when systemd runs
};

// The text of the unit file for a definition. Throws TServiceError when systemd could
// not read a value back as given: a program path with a quote, a backslash or a control
// character (systemd refuses them there), a relative one, an argument with a NUL, or a
// plain value with a control character, bytes that are not UTF-8 or blanks at its ends.
std::string RenderUnit(const TServiceDefinition& definition);

// One word of an Exec line, quoted and escaped so systemd reads it back unchanged (its
// specifier sign escaped; control characters and bytes that are not UTF-8 as C escapes).
// '$' is left as it is: an Exec line with a '$' in any word carries the ':' prefix, which
// turns systemd's variable expansion off.
std::string QuoteExecArgument(std::string_view argument);

// Maps systemd's LoadState/ActiveState to the configurator's states.
TServiceState StateFromSystemd(std::string_view loadState, std::string_view activeState);

// How long one systemctl call may take before it is ended and counted as failed.
inline constexpr std::chrono::milliseconds kSystemctlTimeLimit{10000};

class TSystemdServiceManager final : public ServiceManager {
 public:
  explicit TSystemdServiceManager(TSystemdPaths paths = {},
                                  std::chrono::milliseconds timeLimit = kSystemctlTimeLimit);

  bool Connect() override;
  // Changing units needs root.
  bool CanControl() override;
  std::optional<TServiceStatus> Query(const std::string& name) override;
  void Start(const std::string& name) override;
  void Stop(const std::string& name) override;
  void Install(const TServiceDefinition& definition) override;
  void Uninstall(const std::string& name) override;

  std::filesystem::path UnitFile(const std::string& name) const;

 private:
  std::string Systemctl(const std::vector<std::string>& arguments);  // throws TServiceError
  TSystemdPaths paths_;
  std::chrono::milliseconds timeLimit_;
};

}  // namespace dossiva::platform::service
