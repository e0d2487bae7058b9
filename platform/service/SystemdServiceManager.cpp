/*
 * Drives systemd for ServiceManager: Install renders a definition into a unit file, checking that
 * every value would be read back by systemd exactly as given, writes it atomically, then reloads
 * and enables it through systemctl. Every systemctl call goes through RunProcess with the
 * manager's time limit, and a failed start, a timeout or a non-zero exit becomes TServiceError.
 * Query parses the key=value lines of systemctl show into a state and a command line. Each public
 * method first checks the service name.
 */
#include "platform/service/SystemdServiceManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "base/Utf.h"
#include "platform/service/Process.h"

namespace dossiva::platform::service {
namespace {

std::string UnitName(const std::string& name) { return name + ".service"; }

void CheckName(const std::string& name) {
  // Letters, digits and _.-@: only, at most 200 bytes, no leading dot: "db@1" passes, "../x" and
  // "" are refused.
  const bool ok = !name.empty() && name.size() <= 200 && name.front() != '.' &&
                  name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                         "0123456789_.-@:") == std::string::npos;
  if (!ok) throw TServiceError("Invalid service name \"" + name + "\"");
}

// The length of the UTF-8 character at the start of `s` as systemd reads unit files:
// well-formed UTF-8 and no non-characters (U+FDD0..U+FDEF, U+xxFFFE, U+xxFFFF); 0 when
// there is none.
std::size_t Utf8CharLength(std::string_view s) {
  std::size_t length = 0;
  // Only a three-byte U+FFFD is the character itself; any other length means malformed input.
  const char32_t code = base::NextCodePoint(s, length);
  // A malformed sequence reads as U+FFFD from a single byte; the character itself takes three.
  if (code == 0xFFFD && length != 3) return 0;
  // The mask catches U+FFFE and U+FFFF in every plane, e.g. 0x10FFFF & 0xFFFE is 0xFFFE.
  if ((code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE) return 0;
  return length;
}

// Bytes 0x80 and above are not control bytes here; Utf8CharLength judges them.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }

// A text for a message: control characters and bytes that are not UTF-8 as C escapes,
// so that it stays on one line.
std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8CharLength(text.substr(i));
    // Whole valid characters are copied; a control or stray byte becomes \xHH, so "a\tb" reads
    // "a\x09b".
    if (n > 0 && !IsControl(text[i])) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const auto c = static_cast<unsigned char>(text[i++]);
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
  }
  return out;
}

// A plain unit-file value (no quoting, no escapes: systemd takes the line as it is,
// less its surrounding blanks), with systemd's specifier sign escaped. Throws when
// systemd would not read the same text back.
std::string UnitValue(const std::string& service, std::string_view key, std::string_view text) {
  const auto refuse = [&](const char* why) -> TServiceError {
    return TServiceError("Cannot install service " + service + ": its " + std::string(key) + " \"" +
                         Printable(text) + "\" " + why);
  };
  // Empty text passes through as empty.
  if (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' ' || text.back() == '\t'))
    throw refuse("begins or ends with a blank, which systemd drops");
  if (!text.empty() && text.back() == '\\') throw refuse("ends with a backslash, which systemd reads as a line break");
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8CharLength(text.substr(i));
    if (n == 0) throw refuse("is not UTF-8, which systemd refuses");
    if (IsControl(text[i])) throw refuse("holds a control character, which a unit file cannot carry");
    // Doubling keeps a literal percent from being read as a specifier: "50%" becomes "50%%".
    if (text[i] == '%')
      out += "%%";
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

// The value of an Exec line: the program, then its arguments, each read back by systemd
// exactly as given. Where a word holds '$' the line takes systemd's ':' prefix, which
// turns variable expansion off for the whole line (systemd undoes "$$" in the arguments
// only, never in the program path). Throws when systemd cannot carry the program path.
std::string ExecLine(const std::string& service, std::string_view key, const std::vector<std::string>& argv) {
  // Callers pass a non-empty argv; an empty program fails the absolute check before back() is
  // read.
  const std::string& program = argv.front();
  const auto refuse = [&](const std::string& why) -> TServiceError {
    return TServiceError("Cannot install service " + service + ": systemd cannot run the program \"" +
                         Printable(program) + "\" (" + std::string(key) + "): " + why);
  };
  if (!std::filesystem::path(program).is_absolute()) throw refuse("the path must be absolute");
  if (program.back() == '/') throw refuse("the path names a folder");
  for (const char c : program)
    if (c == '"' || c == '\'' || c == '\\' || IsControl(c))
      throw refuse("its path holds a quote, a backslash or a control character, which systemd does not "
                   "take there; move the program to a folder without them");
  // '$' in any word, program included, turns on the ':' prefix; QuoteExecArgument leaves '$' as it
  // is.
  bool dollar = false;
  for (const auto& a : argv) {
    if (a.find('\0') != std::string::npos) throw refuse("an argument holds a NUL character");
    dollar = dollar || a.find('$') != std::string::npos;
  }
  std::string line = dollar ? ":" : "";
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) line += ' ';
    // Every word, program path included, is quoted as needed, so "/opt/my app/x" is written as
    // "\"/opt/my app/x\"".
    line += QuoteExecArgument(argv[i]);
  }
  return line;
}

// Tabs are not trimmed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// "{ path=/x ; argv[]=/x a b ; ignore_errors=no ; ... }" -> "/x a b"
std::string CommandLineOf(std::string_view execStart) {
  const auto start = execStart.find("argv[]=");
  if (start == std::string_view::npos) return {};
  // 7 is the length of "argv[]="; without a following " ;" the rest of the text is taken.
  auto rest = execStart.substr(start + 7);
  const auto end = rest.find(" ;");
  return std::string(Trim(rest.substr(0, end)));
}

void WriteFileAtomically(const std::filesystem::path& target, const std::string& text) {
  // The temporary file sits beside the target so rename replaces it in one step on one file
  // system.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  const auto fail = [&](const std::string& what) {
    const int e = errno;
    throw TServiceError(what + " " + target.string() + ": " + SystemErrorText(e));
  };
  if (fd < 0) fail("Cannot write");
  // mkostemp creates the file 0600; 0644 lets systemd and other readers open it.
  bool ok = ::fchmod(fd, 0644) == 0;
  std::string_view rest = text;
  while (ok && !rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // fsync puts the content on disk before the name points to it.
  ok = ok && ::fsync(fd) == 0;
  const int e = errno;
  ::close(fd);
  // e keeps the write or fsync errno across close; a rename failure uses its own errno, restored
  // after unlink for fail to read.
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = ok ? errno : e;
    ::unlink(temp.c_str());
    errno = err;
    fail("Cannot write");
  }
}

}  // namespace

std::string QuoteExecArgument(std::string_view argument) {
  // A lone ";" would end the command line, so it is escaped.
  if (argument == ";") return "\\;";
  static constexpr char kHex[] = "0123456789abcdef";
  // An empty argument must be quoted to survive as a word: it becomes "\"\"".
  bool quote = argument.empty();
  std::string body;
  for (std::size_t i = 0; i < argument.size();) {
    const char c = argument[i];
    const std::size_t n = Utf8CharLength(argument.substr(i));
    // Multi-byte characters are copied unchanged.
    if (n > 1) {
      body.append(argument.substr(i, n));
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '%': body += "%%"; break;
      case '\\': body += "\\\\"; quote = true; break;
      case '"': body += "\\\""; quote = true; break;
      case '\'': body += c; quote = true; break;
      case ' ': body += c; quote = true; break;
      case '\n': body += "\\n"; quote = true; break;
      case '\r': body += "\\r"; quote = true; break;
      case '\t': body += "\\t"; quote = true; break;
      default:
        // A byte with n of 0, such as a stray 0xC3 or the start of a non-character, is written as
        // \xHH and forces quoting.
        if (n == 1 && !IsControl(c)) {
          body += c;
        } else {  // a control character, or a byte that is not UTF-8
          const auto b = static_cast<unsigned char>(c);
          body += "\\x";
          body += kHex[b >> 4];
          body += kHex[b & 0xF];
          quote = true;
        }
    }
  }
  // Spaces, quotes, backslashes and escapes force quoting, so "it's" becomes "\"it's\"" while
  // "abc" stays bare.
  return quote ? '"' + body + '"' : body;
}

std::string RenderUnit(const TServiceDefinition& d) {
  std::ostringstream u;
  u << "[Unit]\n";
  // An empty description falls back to the display name.
  u << "Description=" << UnitValue(d.name, "description", d.description.empty() ? d.displayName : d.description)
    << "\n";
  u << "X-DisplayName=" << UnitValue(d.name, "display name", d.displayName) << "\n";
  // network.target always comes first; dependencies {"db"} give "Requires=db.service" and
  // "After=network.target db.service". Their names are checked by Install, not UnitValue.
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
  u << "Type=" << UnitValue(d.name, "type", d.type) << "\n";
  if (!d.user.empty()) u << "User=" << UnitValue(d.name, "account", d.user) << "\n";
  if (!d.pidFile.empty()) u << "PIDFile=" << UnitValue(d.name, "PID file", d.pidFile) << "\n";
  if (d.execStart.empty()) throw TServiceError("Cannot install service " + d.name + ": it names no program");
  u << "ExecStart=" << ExecLine(d.name, "ExecStart", d.execStart) << "\n";
  if (!d.execStop.empty()) u << "ExecStop=" << ExecLine(d.name, "ExecStop", d.execStop) << "\n";
  if (!d.execReload.empty()) u << "ExecReload=" << ExecLine(d.name, "ExecReload", d.execReload) << "\n";
  u << "\n[Install]\n";
  // enable links the unit to this target so it starts with the machine.
  u << "WantedBy=multi-user.target\n";
  return u.str();
}

TServiceState StateFromSystemd(std::string_view loadState, std::string_view activeState) {
  // A unit whose file is gone but which still runs is not reported as not installed.
  if (loadState == "not-found" && activeState == "inactive") return TServiceState::NotInstalled;
  if (activeState == "active" || activeState == "reloading") return TServiceState::Running;
  if (activeState == "activating") return TServiceState::StartPending;
  if (activeState == "deactivating") return TServiceState::StopPending;
  // For example ("loaded", "failed") gives Stopped.
  if (activeState == "inactive" || activeState == "failed") return TServiceState::Stopped;
  return TServiceState::Other;
}

TSystemdServiceManager::TSystemdServiceManager(TSystemdPaths paths, std::chrono::milliseconds timeLimit)
    : paths_(std::move(paths)), timeLimit_(timeLimit) {
  // Without a configured path, /usr/bin/systemctl is taken when executable, else /bin/systemctl.
  if (paths_.systemctl.empty())
    paths_.systemctl = ::access("/usr/bin/systemctl", X_OK) == 0 ? "/usr/bin/systemctl" : "/bin/systemctl";
}

std::filesystem::path TSystemdServiceManager::UnitFile(const std::string& name) const {
  return paths_.unitFolder / UnitName(name);
}

bool TSystemdServiceManager::Connect() {
  // The error_code overload keeps a failed check from throwing.
  std::error_code ec;
  return std::filesystem::is_directory(paths_.runtimeMarker, ec) &&
         ::access(paths_.systemctl.c_str(), X_OK) == 0;
}

bool TSystemdServiceManager::CanControl() { return ::geteuid() == 0; }

std::string TSystemdServiceManager::Systemctl(const std::vector<std::string>& arguments) {
  TProcessResult result;
  try {
    // A failed start or a timeout keeps its message as a TServiceError.
    result = RunProcess({paths_.systemctl, arguments, std::nullopt, {}}, timeLimit_);
  } catch (const TProcessError& e) {
    throw TServiceError(e.what());
  }
  // The output holds standard error too, so it usually carries systemctl's reason.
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
  // "--" keeps the unit name from being read as an option.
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
    // Values are trimmed, so a trailing carriage return is dropped.
    const auto value = std::string(Trim(std::string_view(line).substr(eq + 1)));
    if (key == "LoadState") loadState = value;
    else if (key == "ActiveState") activeState = value;
    else if (key == "ExecStart") execStart = value;
  }
  // No LoadState line means the output was not understood.
  if (loadState.empty()) return std::nullopt;
  const auto state = StateFromSystemd(loadState, activeState);
  // A unit systemd does not know gives a default status with no command line.
  if (state == TServiceState::NotInstalled) return TServiceStatus{};
  return TServiceStatus{state, CommandLineOf(execStart)};
}

void TSystemdServiceManager::Start(const std::string& name) {
  CheckName(name);
  // --no-block returns once the job is queued.
  Systemctl({"start", "--no-block", "--", UnitName(name)});
}

void TSystemdServiceManager::Stop(const std::string& name) {
  CheckName(name);
  Systemctl({"stop", "--no-block", "--", UnitName(name)});
}

void TSystemdServiceManager::Install(const TServiceDefinition& definition) {
  CheckName(definition.name);
  for (const auto& dep : definition.dependencies) CheckName(dep);
  // A definition systemd could not read back as given is refused before anything is written.
  const std::string unit = RenderUnit(definition);
  const auto file = UnitFile(definition.name);
  WriteFileAtomically(file, unit);
  // daemon-reload must come first so systemd knows the new file before enable.
  try {
    Systemctl({"daemon-reload"});
    Systemctl({"enable", "--", UnitName(definition.name)});
  } catch (const TServiceError&) {
    // Leave nothing half-installed behind.
    ::unlink(file.c_str());
    // The error of this second reload is dropped so the original one is rethrown.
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
  // A missing unit file is reported with its errno before systemctl runs.
  if (::access(file.c_str(), F_OK) != 0) {
    const int e = errno;
    throw TServiceError("Cannot remove " + file.string() + ": " + SystemErrorText(e));
  }
  // Disabling first removes the links while the unit file still exists.
  Systemctl({"disable", "--", UnitName(name)});
  // A file already gone counts as removed.
  if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
    const int e = errno;
    throw TServiceError("Cannot remove " + file.string() + ": " + SystemErrorText(e));
  }
  Systemctl({"daemon-reload"});
}

}  // namespace dossiva::platform::service
