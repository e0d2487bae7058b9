/*
 * Reads a settings file of key = value lines into a map whose values are kept masked, and resolves
 * the built-in secrets against it. Load and Read both end in Parse. Load treats any open failure
 * as an empty file, while Read opens without blocking, accepts only a regular file, and otherwise
 * throws TSettingsError. ProgramSettings loads the file once from the program folder.
 * DatabasePassword and CipherPassPhrase use a non-empty setting, else the built-in routines of
 * SafeString.
 */
#include "base/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/AsciiCase.h"

namespace dossiva::base {
namespace {

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // If /proc/self/exe cannot be read, the working directory stands in for the program folder.
  if (ec) return std::filesystem::current_path();
  return exe.parent_path();
}

TSettingsFile TSettingsFile::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A missing file and an unreadable one both give the empty set here.
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str());
}

TSettingsFile TSettingsFile::Read(const std::filesystem::path& file) {
  const auto fail = [&](int error) -> TSettingsError {
    return TSettingsError("Cannot read the settings file " + file.string() + ": " +
                          std::generic_category().message(error));
  };
  // Non-blocking, so that a FIFO in its place cannot hold the caller up.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    // Nothing there at all: the defaults. A link to nothing is a file that cannot be read.
    if (error == ENOENT && ::lstat(file.c_str(), &st) != 0 && errno == ENOENT) return {};
    throw fail(error);
  }
  struct Closer {
    int fd;
    // Closes the descriptor on every path out, each throw below included.
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw fail(errno);
  // A folder can be opened read-only, so it is only caught here and reported as EISDIR.
  if (S_ISDIR(st.st_mode)) throw fail(EISDIR);
  // A FIFO or device is refused after the open. O_NONBLOCK lets the open return rather than wait
  // for a writer.
  if (!S_ISREG(st.st_mode))
    throw TSettingsError("Cannot read the settings file " + file.string() + ": it is not a regular file");
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(errno);
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return Parse(text);
}

TSettingsFile TSettingsFile::Parse(std::string_view text) {
  TSettingsFile result;
  while (!text.empty()) {
    const auto eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    line = Trim(line);
    // Only whole lines are comments; a "#" after a value belongs to the value.
    if (line.empty() || line.front() == '#') continue;
    const auto eq = line.find('=');
    // Only the first "=" splits the line, so "a = b=c" gives key "a" and value "b=c".
    if (eq == std::string_view::npos) continue;
    const auto key = Trim(line.substr(0, eq));
    if (key.empty()) continue;
    // A later line with the same key replaces the earlier one.
    result.values_.insert_or_assign(std::string(key), TSafeString(Trim(line.substr(eq + 1))));
  }
  return result;
}

std::optional<std::string> TSettingsFile::Get(std::string_view key) const {
  // The std::less<> comparator finds a string_view key without building a std::string.
  const auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second.AsString();
}

std::string TSettingsFile::Get(std::string_view key, std::string_view fallback) const {
  auto value = Get(key);
  return value ? *value : std::string(fallback);
}

bool TSettingsFile::GetBool(std::string_view key, bool fallback) const {
  auto value = Get(key);
  if (!value) return fallback;
  const std::string v = LowerAscii(*value);
  // Letter case is ignored, so "Yes" is true; any other word gives the fallback.
  if (v == "true" || v == "yes" || v == "1" || v == "on") return true;
  if (v == "false" || v == "no" || v == "0" || v == "off") return false;
  return fallback;
}

const TSettingsFile& ProgramSettings() {
  // Loaded on the first call only, so later changes to the file are not seen. Load is used, so an
  // unreadable file silently gives the defaults.
  static const TSettingsFile settings = TSettingsFile::Load(ProgramFolder() / kSettingsFileName);
  return settings;
}

std::string DatabasePassword(const TSettingsFile& settings) {
  // An empty value counts as absent: an empty secret is never what was meant.
  if (auto v = settings.Get(settings_keys::kDatabasePassword); v && !v->empty()) return *v;
  return GetDatabasePassword();
}

TSafeString CipherPassPhrase(const TSettingsFile& settings) {
  if (auto v = settings.Get(settings_keys::kCipherPassphrase); v && !v->empty()) return TSafeString(*v);
  return GetCipherPassPhrase();
}

}  // namespace dossiva::base
