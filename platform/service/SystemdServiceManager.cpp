#include "platform/service/SystemdServiceManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "platform/service/Process.h"

namespace dossiva::platform::service {
namespace {

std::string UnitName(const std::string& name) { return name + ".service"; }

void CheckName(const std::string& name) {
  const bool ok = !name.empty() && name.size() <= 200 && name.front() != '.' &&
                  name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789_.-@:") == std::string::npos;
  if (!ok) throw TServiceError("Invalid service name \"" + name + "\"");
}

// A unit-file value on one line, with systemd's specifier sign escaped.
std::string UnitValue(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '%')
      out += "%%";
    else if (static_cast<unsigned char>(c) < 0x20)
      out += ' ';
    else
      out += c;
  }
  return out;
}

std::string ExecLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) {
    if (!line.empty()) line += ' ';
    line += QuoteExecArgument(a);
  }
  return line;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "{ path=/x ; argv[]=/x a b ; ignore_errors=no ; ... }" -> "/x a b"
std::string CommandLineOf(std::string_view execStart) {
  const auto start = execStart.find("argv[]=");
  if (start == std::string_view::npos) return {};
  auto rest = execStart.substr(start + 7);
  const auto end = rest.find(" ;");
  return std::string(Trim(rest.substr(0, end)));
}

void WriteFileAtomically(const std::filesystem::path& target, const std::string& text) {
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  const auto fail = [&](const std::string& what) {
    const int e = errno;
    throw TServiceError(what + " " + target.string() + ": " + SystemErrorText(e));
  };
  if (fd < 0) fail("Cannot write");
  bool ok = ::fchmod(fd, 0644) == 0;
  std::string_view rest = text;
  while (ok && !rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else rest.remove_prefix(static_cast<std::size_t>(n));
  }
  ok = ok && ::fsync(fd) == 0;
  const int e = errno;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = ok ? errno : e;
    ::unlink(temp.c_str());
    errno = err;
    fail("Cannot write");
  }
}

}  // namespace

std::string QuoteExecArgument(std::string_view argument) {
  if (argument == ";") return "\\;";
  const bool quote =
      argument.empty() || argument.find_first_of(" \t\n\r\"'\\") != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (const char c : argument) {
    switch (c) {
      case '%': out += "%%"; break;
      case '$': out += "$$"; break;
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

std::string RenderUnit(const TServiceDefinition& d) {
  std::ostringstream u;
  u << "[Unit]\n";
  u << "Description=" << UnitValue(d.description.empty() ? d.displayName : d.description) << "\n";
  u << "X-DisplayName=" << UnitValue(d.displayName) << "\n";
  std::string after = "network.target";
  if (!d.dependencies.empty()) {
    std::string required;
    for (const auto& dep : d.dependencies) {
      required += (required.empty() ? "" : " ") + UnitName(dep);
      after += " " + UnitName(dep);
    }
    u << "Requires=" << required << "\n";
  }
  u << "After=" << after << "\n";
  u << "\n[Service]\n";
  u << "Type=" << d.type << "\n";
  if (!d.user.empty()) u << "User=" << d.user << "\n";
  if (!d.pidFile.empty()) u << "PIDFile=" << UnitValue(d.pidFile) << "\n";
  u << "ExecStart=" << ExecLine(d.execStart) << "\n";
  if (!d.execStop.empty()) u << "ExecStop=" << ExecLine(d.execStop) << "\n";
  if (!d.execReload.empty()) u << "ExecReload=" << ExecLine(d.execReload) << "\n";
  u << "\n[Install]\n";
  u << "WantedBy=multi-user.target\n";
  return u.str();
}

TServiceState StateFromSystemd(std::string_view loadState, std::string_view activeState) {
  if (loadState == "not-found" && activeState == "inactive") return TServiceState::NotInstalled;
  if (activeState == "active" || activeState == "reloading") return TServiceState::Running;
  if (activeState == "activating") return TServiceState::StartPending;
  if (activeState == "deactivating") return TServiceState::StopPending;
  if (activeState == "inactive" || activeState == "failed") return TServiceState::Stopped;
  return TServiceState::Other;
}

TSystemdServiceManager::TSystemdServiceManager(TSystemdPaths paths, std::chrono::milliseconds timeLimit)
    : paths_(std::move(paths)), timeLimit_(timeLimit) {
  if (paths_.systemctl.empty())
    paths_.systemctl = ::access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
}

std::filesystem::path TSystemdServiceManager::UnitFile(const std::string& name) const {
  return paths_.unitFolder / UnitName(name);
}

bool TSystemdServiceManager::Connect() {
  std::error_code ec;
  return std::filesystem::is_directory(paths_.runtimeMarker, ec) &&
         ::access(paths_.systemctl.c_str(), X_OK) == 0;
}

bool TSystemdServiceManager::CanControl() { return ::geteuid() == 0; }

std::string TSystemdServiceManager::Systemctl(const std::vector<std::string>& arguments) {
  TProcessResult result;
  try {
    result = RunProcess({paths_.systemctl, arguments, std::nullopt, {}}, timeLimit_);
  } catch (const TProcessError& e) {
    throw TServiceError(e.what());
  }
  if (result.exitCode != 0) {
    const auto text = Trim(result.output);
    throw TServiceError(text.empty() ? "systemctl ended with exit code " + std::to_string(result.exitCode)
                                     : std::string(text));
  }
  return result.output;
}

std::optional<TServiceStatus> TSystemdServiceManager::Query(const std::string& name) {
  CheckName(name);
  std::string output;
  try {
    output = Systemctl({"show", "--property=LoadState", "--property=ActiveState",
                        "--property=ExecStart", "--", UnitName(name)});
  } catch (const TServiceError&) {
    return std::nullopt;
  }
  std::string loadState, activeState, execStart;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    const auto key = std::string_view(line).substr(0, eq);
    const auto value = std::string(Trim(std::string_view(line).substr(eq + 1)));
    if (key == "LoadState") loadState = value;
    else if (key == "ActiveState") activeState = value;
    else if (key == "ExecStart") execStart = value;
  }
  if (loadState.empty()) return std::nullopt;
  const auto state = StateFromSystemd(loadState, activeState);
  if (state == TServiceState::NotInstalled) return TServiceStatus{};
  return TServiceStatus{state, CommandLineOf(execStart)};
}

void TSystemdServiceManager::Start(const std::string& name) {
  CheckName(name);
  Systemctl({"start", "--no-block", "--", UnitName(name)});
}

void TSystemdServiceManager::Stop(const std::string& name) {
  CheckName(name);
  Systemctl({"stop", "--no-block", "--", UnitName(name)});
}

void TSystemdServiceManager::Install(const TServiceDefinition& definition) {
  CheckName(definition.name);
  for (const auto& dep : definition.dependencies) CheckName(dep);
  if (definition.execStart.empty() || !std::filesystem::path(definition.execStart.front()).is_absolute())
    throw TServiceError("The program of service " + definition.name + " must be an absolute path");

  const auto file = UnitFile(definition.name);
  WriteFileAtomically(file, RenderUnit(definition));
  try {
    Systemctl({"daemon-reload"});
    Systemctl({"enable", "--", UnitName(definition.name)});
  } catch (const TServiceError&) {
    // Leave nothing half-installed behind.
    ::unlink(file.c_str());
    try {
      Systemctl({"daemon-reload"});
    } catch (const TServiceError&) {
    }
    throw;
  }
}

void TSystemdServiceManager::Uninstall(const std::string& name) {
  CheckName(name);
  const auto file = UnitFile(name);
  if (::access(file.c_str(), F_OK) != 0) {
    const int e = errno;
    throw TServiceError("Cannot remove " + file.string() + ": " + SystemErrorText(e));
  }
  Systemctl({"disable", "--", UnitName(name)});
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    const int e = errno;
    throw TServiceError("Cannot remove " + file.string() + ": " + SystemErrorText(e));
  }
  Systemctl({"daemon-reload"});
}

}  // namespace dossiva::platform::service
