/*
 * Reads and writes settings either in a registry key through TRegistry or in an ini file through
 * TIniFile, chosen once by the constructor's TConfigType. Calls go in order: Open selects the base
 * path, OpenSection optionally selects a section (ini) or subkey (registry), then values are read
 * or written. Close resets everything. Reads give the default when the config is closed, the value
 * is missing or its text does not parse. Writes swallow failures. Ini values are stored as text
 * (decimal integers, shortest round-trip floats, fixed invariant date formats), while the registry
 * keeps dates and floats as the raw 8 bytes of a double. The free Read* helpers open a registry
 * path under HKLM, falling back to HKCU, for a single read.
 */
#include "lib/base/UConfig.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "lib/base/UIniFile.h"
#include "lib/base/UMultiInstance.h"

namespace sentrova::base {
namespace {

namespace fs = std::filesystem;

// Registry doubles are copied byte for byte with memcpy, so the stored value is little-endian only
// on a little-endian host; this stops the build anywhere else.
static_assert(std::endian::native == std::endian::little, "double values are stored little-endian");

// Its ordinals travel as the int kind of ReadFloatBits, where a negative kind means a plain float,
// so reordering these changes which parser a reader gets.
enum class TDateKind { Date, Time, DateTime };

// Output formats of WriteDate, WriteTime and WriteDateTime, always applied with the invariant
// settings so the written text does not depend on the running locale.
constexpr std::string_view kIniDateFormat = "yyyy-mm-dd";
constexpr std::string_view kIniTimeFormat = "hh:nn:ss.zzz";
constexpr std::string_view kIniDateTimeFormat = "yyyy-mm-dd hh:nn:ss.zzz";

// Accepts ASCII digits only: no sign, blank or fraction, so "12a", "-1" and "" are all false. A
// value too large for int makes from_chars fail and also gives false.
bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Keeps empty pieces: "a--b" split at "-" gives "a", "", "b", and a trailing separator adds a
// final empty piece. Empty text yields one empty piece, and an empty separator yields the whole
// text as its only piece.
std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> parts;
  if (separator.empty()) {
    parts.push_back(text);
    return parts;
  }
  for (;;) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + separator.size());
  }
  return parts;
}

// The order of year, month and day in a date format ("ymd", "dmy", ...).
std::string DateOrder(std::string_view format) {
  // OR-ing 0x20 lowercases the letters, and only the first occurrence of each letter counts:
  // "dd/mm/yyyy" gives "dmy". A format lacking one of y, m or d falls back to "ymd".
  std::string order;
  for (const char c : format) {
    const char l = static_cast<char>(c | 0x20);
    if ((l == 'y' || l == 'm' || l == 'd') && order.find(l) == std::string::npos) order.push_back(l);
  }
  return order.size() == 3 ? order : "ymd";
}

// Needs exactly three numeric pieces in the given order. TryEncodeDate then rejects impossible
// dates such as month 13 or 31 April.
bool ParseDatePart(std::string_view text, const std::string& order, std::string_view separator, TDateTime& result) {
  const auto parts = SplitAt(text, separator);
  if (parts.size() != 3) return false;
  int year = 0, month = 0, day = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    int v = 0;
    if (!ParseInt(parts[i], v)) return false;
    (order[i] == 'y' ? year : order[i] == 'm' ? month : day) = v;
    // A year written with one or two digits is pivoted: "49" becomes 2049, "50" becomes 1950 and
    // "5" becomes 2005.
    if (order[i] == 'y' && parts[i].size() <= 2) year += year < 50 ? 2000 : 1900;
  }
  return TryEncodeDate(year, month, day, result);
}

// Takes "h:m" or "h:m:s", where the seconds may carry up to three fraction digits after '.' or the
// locale's decimal separator. Hours above 23 and minutes or seconds above 59 are rejected.
bool ParseTimePart(std::string_view text, std::string_view separator, std::string_view decimalSeparator,
                   TDateTime& result) {
  auto parts = SplitAt(text, separator);
  if (parts.size() < 2 || parts.size() > 3) return false;
  int msec = 0;
  if (parts.size() == 3) {
    std::string_view seconds = parts[2];
    auto dot = seconds.find('.');
    // '.' is searched first, so a seconds text with a dot is split there even when the locale uses
    // another separator.
    if (dot == std::string_view::npos && !decimalSeparator.empty()) dot = seconds.find(decimalSeparator);
    if (dot != std::string_view::npos) {
      // Skips one character for '.', or the whole separator when the locale separator matched.
      std::string_view fraction = seconds.substr(dot + (seconds[dot] == '.' ? 1 : decimalSeparator.size()));
      if (fraction.empty() || fraction.size() > 3 || !ParseInt(fraction, msec)) return false;
      // Scales the fraction to milliseconds by its digit count: ".5" gives 500, ".05" gives 50 and
      // ".123" gives 123.
      for (std::size_t n = fraction.size(); n < 3; ++n) msec *= 10;
      parts[2] = seconds.substr(0, dot);
    }
  }
  int hour = 0, minute = 0, second = 0;
  if (!ParseInt(parts[0], hour) || !ParseInt(parts[1], minute)) return false;
  if (parts.size() == 3 && !ParseInt(parts[2], second)) return false;
  if (hour > 23 || minute > 59 || second > 59) return false;
  result = EncodeTime(hour, minute, second, msec);
  return true;
}

// The trimmed text is split at its first blank into a date part and a time part. With no blank,
// the text counts as a date if it contains the date separator (or if both separators are the
// same), otherwise as a time. Date and Time kinds demand exactly their own part, while DateTime
// accepts either part or both.
bool ParseDateTimeText(std::string_view text, TDateKind kind, const TFormatSettings& fs, TDateTime& result) {
  const std::string trimmed = Trim(text);
  std::string_view t = trimmed;
  const auto blank = t.find(' ');
  std::string_view datePart, timePart;
  if (blank != std::string_view::npos) {
    datePart = t.substr(0, blank);
    timePart = t.substr(blank + 1);
    while (!timePart.empty() && timePart.front() == ' ') timePart.remove_prefix(1);
  } else if (t.find(fs.DateSeparator) != std::string_view::npos || fs.DateSeparator == fs.TimeSeparator) {
    datePart = t;
  } else {
    timePart = t;
  }
  if (kind == TDateKind::Date && (datePart.empty() || !timePart.empty())) return false;
  if (kind == TDateKind::Time && (timePart.empty() || !datePart.empty())) return false;
  TDateTime date = 0, time = 0;
  if (!datePart.empty() && !ParseDatePart(datePart, DateOrder(fs.ShortDateFormat), fs.DateSeparator, date))
    return false;
  if (!timePart.empty() && !ParseTimePart(timePart, fs.TimeSeparator, fs.DecimalSeparator, time)) return false;
  // For dates before the zero point the time is subtracted, so date -1 with time 0.25 (06:00)
  // gives -1.25.
  result = date < 0 ? date - time : date + time;
  return true;
}

// The invariant text first, then the running locale's.
bool ParseIniDateTime(std::string_view text, TDateKind kind, TDateTime& result) {
  // Result is written only on a successful parse, so a failed invariant attempt does not disturb
  // the locale attempt or the caller's value.
  return ParseDateTimeText(text, kind, InvariantFormatSettings(), result) ||
         ParseDateTimeText(text, kind, GetFormatSettings(), result);
}

// from_chars rejects a leading '+', so one is dropped first. The whole text must be consumed, so
// "1.5x" fails.
bool ParseDouble(std::string_view text, double& value) {
  if (text.empty()) return false;
  if (text.front() == '+') text.remove_prefix(1);
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Tries '.' notation first. If that fails, the first locale decimal separator is replaced by '.',
// but only when the text has no '.' already: with "," as separator, "1,5" becomes "1.5" and gives
// 1.5.
bool ParseIniFloat(std::string_view text, double& value) {
  const std::string t = Trim(text);
  if (ParseDouble(t, value)) return true;
  const std::string separator = GetFormatSettings().DecimalSeparator;
  if (separator.empty() || separator == "." || t.find('.') != std::string::npos) return false;
  const auto at = t.find(separator);
  if (at == std::string::npos) return false;
  std::string local = t.substr(0, at);
  local += '.';
  local += std::string_view(t).substr(at + separator.size());
  return ParseDouble(local, value);
}

// Decimal, or hexadecimal after "$" or "0x" (32 bits, read as signed).
bool ParseIniInteger(std::string_view text, std::int32_t& value) {
  const std::string trimmed = Trim(text);
  std::string_view t = trimmed;
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  int base = 10;
  if (t.starts_with("$")) {
    base = 16;
    t.remove_prefix(1);
  } else if (t.starts_with("0x") || t.starts_with("0X")) {
    base = 16;
    t.remove_prefix(2);
  }
  if (t.empty()) return false;
  std::uint64_t magnitude = 0;
  const auto r = std::from_chars(t.data(), t.data() + t.size(), magnitude, base);
  if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
  if (base == 16) {
    if (magnitude > 0xFFFFFFFFull) return false;
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    // Unsigned negation wraps instead of overflowing: "-$80000000" gives -2147483648.
    value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
    return true;
  }
  if (magnitude > (negative ? 2147483648ull : 2147483647ull)) return false;
  // Negating in 64 bits lets magnitude 2147483648 become INT32_MIN without signed overflow.
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude)) : static_cast<std::int32_t>(magnitude);
  return true;
}

// to_chars with no format writes the shortest text that reads back to the same double, always with
// '.', so ParseDouble restores the exact value: 0.1 becomes "0.1".
std::string FloatText(double value) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, r.ptr);
}

// Removes at most one trailing '\' or '/': "a//" becomes "a/".
std::string StripTrailingDelimiter(std::string_view path) {
  if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path.remove_suffix(1);
  return std::string(path);
}

}  // namespace

// Only registry mode owns a TRegistry, opened with full access in the 64-bit view and rooted at
// HKLM. In ini mode registry_ stays null, which makes SetRootKey do nothing.
TConfig::TConfig(TConfigType configType) : type_(configType) {
  if (type_ == ctRegistry) {
    registry_ = std::make_unique<TRegistry>(KEY_ALL_ACCESS | KEY_WOW64_64KEY);
    registry_->SetRootKey(HKEY_LOCAL_MACHINE);
  }
}

TConfig::~TConfig() { Close(); }

void TConfig::SetRootKey(HKEY root) {
  if (registry_) registry_->SetRootKey(root);
}

// Closes first, so any failed Open leaves the config closed. For ini, a missing file is created
// empty only when canCreate is set, and the path must end up naming a regular file. path_ and
// open_ are set only once everything has succeeded.
bool TConfig::Open(std::string_view path, bool canCreate) {
  Close();
  const std::string p = StripTrailingDelimiter(path);
  if (p.empty()) return false;
  if (type_ == ctRegistry) {
    if (!registry_->OpenKey(p, canCreate)) return false;
  } else {
    const fs::path file(p);
    std::error_code ec;
    if (!TMultiInstance::CanAccessFolder(file.parent_path().string())) return false;
    if (!fs::exists(fs::status(file, ec))) {
      if (!canCreate) return false;
      // O_EXCL never truncates an existing file. EEXIST means another process created the file
      // after the exists check, which is fine because the file now exists.
      const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) return false;
      if (fd >= 0) ::close(fd);
    }
    if (!fs::is_regular_file(fs::status(file, ec))) return false;
    ini_ = std::make_unique<TIniFile>(file);
  }
  path_ = p;
  open_ = true;
  return true;
}

// Ini mode only. Empty data leaves the config closed. path_ stays empty because the content comes
// from memory.
void TConfig::OpenMemIni(const TBytes& data) {
  Close();
  if (data.empty() || type_ != ctIniFile) return;
  ini_ = std::make_unique<TIniFile>(
      TIniFile::FromText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size())));
  open_ = true;
}

// The TRegistry object survives Close, so a registry config can be opened again.
void TConfig::Close() {
  if (registry_) registry_->CloseKey();
  ini_.reset();  // every ini change is in its file already
  path_.clear();
  section_.clear();
  open_ = false;
  sectionOpen_ = false;
}

// For ini, only the name is recorded: the section is not checked or created and canCreate is
// unused. For the registry, the base key is reopened before the subkey is opened relative to it,
// so sections do not nest. A failed subkey open leaves the config open on its base key.
bool TConfig::OpenSection(std::string_view section, bool canCreate) {
  if (!open_) return false;
  if (IsIni()) {
    section_ = std::string(section);
    sectionOpen_ = true;
    return true;
  }
  section_.clear();
  sectionOpen_ = false;
  registry_->CloseKey();
  if (!registry_->OpenKey(path_, true)) {
    open_ = false;  // the base key is gone and cannot be made again
    path_.clear();
    return false;
  }
  const std::string s = StripTrailingDelimiter(section);
  if (s.empty() || !registry_->OpenKey(s, canCreate)) return false;
  section_ = s;
  sectionOpen_ = true;
  return true;
}

// In registry mode, reopens the base key so later calls act on it again. If that fails, the config
// ends up closed.
void TConfig::CloseSection() {
  if (!sectionOpen_) return;
  section_.clear();
  sectionOpen_ = false;
  if (!IsIni()) {
    registry_->CloseKey();
    if (!registry_->OpenKey(path_, true)) {
      open_ = false;
      path_.clear();
    }
  }
}

// ---- reads

std::string TConfig::ReadText(std::string_view ident, bool& found) const {
  // Ini only. found tells a missing value apart from an empty one, and a TIniFile exception is
  // treated as not found.
  found = false;
  if (!open_ || !IsIni()) return {};
  try {
    if (auto value = ini_->ReadValue(IniSection(), ident)) {
      found = true;
      return *value;
    }
  } catch (...) {
  }
  return {};
}

std::string TConfig::ReadString(std::string_view ident, std::string_view defaultValue) const {
  if (!open_) return std::string(defaultValue);
  if (IsIni()) {
    bool found = false;
    std::string text = ReadText(ident, found);
    return found ? text : std::string(defaultValue);
  }
  try {
    if (registry_->ValueExists(ident)) return registry_->ReadString(ident);
  } catch (...) {
  }
  return std::string(defaultValue);
}

// Ini values are hex text, accepted only when the decoded byte count is exactly half the text
// length: "A1B2" gives two bytes, anything else gives the default.
TBytes TConfig::ReadBytes(std::string_view ident, const TBytes& defaultValue) const {
  if (!open_) return defaultValue;
  if (IsIni()) {
    bool found = false;
    const std::string text = Trim(ReadText(ident, found));
    if (!found) return defaultValue;
    TBytes bytes = HexStrToBytes(text);
    return bytes.size() * 2 == text.size() ? bytes : defaultValue;
  }
  try {
    if (registry_->ValueExists(ident)) return registry_->ReadBinaryData(ident);
  } catch (...) {
  }
  return defaultValue;
}

std::int32_t TConfig::ReadInteger(std::string_view ident, std::int32_t defaultValue) const {
  if (!open_) return defaultValue;
  if (IsIni()) {
    bool found = false;
    const std::string text = ReadText(ident, found);
    std::int32_t value = 0;
    return found && ParseIniInteger(text, value) ? value : defaultValue;
  }
  try {
    if (registry_->ValueExists(ident)) return registry_->ReadInteger(ident);
  } catch (...) {
  }
  return defaultValue;
}

// Any nonzero integer reads as true, for example ini text "2". Text that does not parse gives
// defaultValue.
bool TConfig::ReadBoolean(std::string_view ident, bool defaultValue) const {
  return ReadInteger(ident, defaultValue ? 1 : 0) != 0;
}

// A negative kind parses a float, otherwise the TDateKind of that ordinal. A registry value must
// be exactly 8 bytes, which are taken as the double as stored.
double TConfig::ReadFloatBits(std::string_view ident, double defaultValue, int kind) const {
  if (!open_) return defaultValue;
  if (IsIni()) {
    bool found = false;
    const std::string text = ReadText(ident, found);
    if (!found) return defaultValue;
    double value = 0;
    const bool ok = kind < 0 ? ParseIniFloat(text, value)
                             : ParseIniDateTime(text, static_cast<TDateKind>(kind), value);
    return ok ? value : defaultValue;
  }
  try {
    if (!registry_->ValueExists(ident)) return defaultValue;
    const TBytes bytes = registry_->ReadBinaryData(ident);
    if (bytes.size() != sizeof(double)) return defaultValue;
    double value = 0;
    std::memcpy(&value, bytes.data(), sizeof value);
    return value;
  } catch (...) {
  }
  return defaultValue;
}

// -1 selects the float parser.
double TConfig::ReadFloat(std::string_view ident, double defaultValue) const {
  return ReadFloatBits(ident, defaultValue, -1);
}
TDateTime TConfig::ReadDate(std::string_view ident, TDateTime defaultValue) const {
  return ReadFloatBits(ident, defaultValue, static_cast<int>(TDateKind::Date));
}
TDateTime TConfig::ReadTime(std::string_view ident, TDateTime defaultValue) const {
  return ReadFloatBits(ident, defaultValue, static_cast<int>(TDateKind::Time));
}
TDateTime TConfig::ReadDateTime(std::string_view ident, TDateTime defaultValue) const {
  return ReadFloatBits(ident, defaultValue, static_cast<int>(TDateKind::DateTime));
}

// ---- writes: every failure is swallowed

void TConfig::WriteString(std::string_view ident, std::string_view value) {
  if (!open_) return;
  try {
    if (IsIni()) ini_->WriteString(IniSection(), ident, value);
    else registry_->WriteString(ident, value);
  } catch (...) {
  }
}

void TConfig::WriteBytes(std::string_view ident, const TBytes& value) {
  if (!open_) return;
  try {
    // Stored as hex text, which ReadBytes decodes.
    if (IsIni()) ini_->WriteString(IniSection(), ident, BytesToHexStr(value));
    else registry_->WriteBinaryData(ident, value);
  } catch (...) {
  }
}

void TConfig::WriteInteger(std::string_view ident, std::int32_t value) {
  if (!open_) return;
  try {
    // Decimal text, which ParseIniInteger reads back.
    if (IsIni()) ini_->WriteString(IniSection(), ident, std::to_string(value));
    else registry_->WriteInteger(ident, value);
  } catch (...) {
  }
}

void TConfig::WriteBoolean(std::string_view ident, bool value) { WriteInteger(ident, value ? 1 : 0); }

// Registry only: ini callers go through WriteString with a text form instead.
void TConfig::WriteFloatBits(std::string_view ident, double value) {
  if (!open_ || IsIni()) return;
  try {
    TBytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    registry_->WriteBinaryData(ident, bytes);
  } catch (...) {
  }
}

void TConfig::WriteFloat(std::string_view ident, double value) {
  if (IsIni()) WriteString(ident, FloatText(value));
  else WriteFloatBits(ident, value);
}

// In the registry the whole double is kept, time part included, and ReadDate returns it unchanged.
void TConfig::WriteDate(std::string_view ident, TDateTime value) {
  if (IsIni()) WriteString(ident, FormatDateTime(kIniDateFormat, value, InvariantFormatSettings()));
  else WriteFloatBits(ident, value);
}

void TConfig::WriteTime(std::string_view ident, TDateTime value) {
  if (IsIni()) WriteString(ident, FormatDateTime(kIniTimeFormat, value, InvariantFormatSettings()));
  else WriteFloatBits(ident, value);
}

void TConfig::WriteDateTime(std::string_view ident, TDateTime value) {
  if (IsIni()) WriteString(ident, FormatDateTime(kIniDateTimeFormat, value, InvariantFormatSettings()));
  else WriteFloatBits(ident, value);
}

// ---- other operations

void TConfig::ReadValueNames(std::vector<std::string>& list) const {
  // Ini entries come back as "name=value" lines, registry entries as bare value names.
  list.clear();
  if (!open_) return;
  if (IsIni()) {
    for (auto& [name, value] : ini_->ReadSectionValues(IniSection())) list.push_back(name + "=" + value);
  } else {
    list = registry_->GetValueNames();
  }
}

void TConfig::ReadSectionNames(std::vector<std::string>& list) const {
  list.clear();
  if (!open_) return;
  list = IsIni() ? ini_->ReadSections() : registry_->GetKeyNames();
}

void TConfig::DeleteValue(std::string_view ident) {
  if (!open_) return;
  if (IsIni()) ini_->DeleteKey(IniSection(), ident);
  else registry_->DeleteValue(ident);
}

// Refused while a section is open, because section names are relative to the base key.
void TConfig::DeleteSection(std::string_view section) {
  if (!open_ || sectionOpen_) return;
  if (IsIni()) ini_->EraseSection(section);
  else registry_->DeleteKey(section);
}

// A closed config, an open section or an existing target returns false before the ini check, so
// ENotSupported is thrown only for an open ini config. Registry errors during the move give false.
bool TConfig::RenameSection(std::string_view oldSection, std::string_view newSection) {
  if (!open_ || sectionOpen_ || SectionExists(newSection)) return false;
  if (IsIni()) throw ENotSupported(std::string(kNotSupportedInIniFile));
  try {
    return registry_->MoveKey(oldSection, newSection, true);
  } catch (const ERegistryException&) {
    return false;
  }
}

bool TConfig::SectionExists(std::string_view section) const {
  if (!open_ || sectionOpen_) return false;
  return IsIni() ? ini_->SectionExists(section) : registry_->KeyExists(section);
}

bool TConfig::ValueExists(std::string_view ident) const {
  if (!open_) return false;
  return IsIni() ? ini_->ValueExists(IniSection(), ident) : registry_->ValueExists(ident);
}

// A closed config returns cdUnknown before the ini check, so only an open ini config throws.
TConfigDataType TConfig::GetDataType(std::string_view ident) const {
  if (!open_) return cdUnknown;
  if (IsIni()) throw ENotSupported(std::string(kNotSupportedInIniFile));
  return static_cast<TConfigDataType>(registry_->GetDataType(ident));
}

// Checks the type but not open_, so an ini config throws even when closed.
bool TConfig::ExportSection(std::string_view section, std::string_view fileName) const {
  if (type_ == ctIniFile) throw ENotSupported(std::string(kOnlySupportedInRegistry));
  return registry_->SaveKey(section, fs::path(fileName));
}

// ---- one-call reads

namespace {

// Open is called with canCreate set, so the key may be created under HKLM. If that fails, HKCU is
// tried. read runs even when both opens failed, and then yields the default through the
// closed-config checks. Any exception, including one from constructing TConfig, gives
// defaultValue.
template <class T, class Read>
T ReadRegistryValue(std::string_view path, T defaultValue, Read read) {
  try {
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!config.Open(path, true)) {
      config.SetRootKey(HKEY_CURRENT_USER);
      config.Open(path, true);
    }
    return read(config);
  } catch (...) {
    return defaultValue;
  }
}

}  // namespace

bool ReadRegistryBoolean(std::string_view path, std::string_view ident, bool defaultValue) {
  return ReadRegistryValue(path, defaultValue, [&](TConfig& c) { return c.ReadBoolean(ident, defaultValue); });
}

std::int32_t ReadRegistryInteger(std::string_view path, std::string_view ident, std::int32_t defaultValue) {
  return ReadRegistryValue(path, defaultValue, [&](TConfig& c) { return c.ReadInteger(ident, defaultValue); });
}

// The default is copied into a std::string so the fallback matches the lambda's return type.
std::string ReadRegistryString(std::string_view path, std::string_view ident, std::string_view defaultValue) {
  return ReadRegistryValue(path, std::string(defaultValue),
                           [&](TConfig& c) { return c.ReadString(ident, defaultValue); });
}

}  // namespace sentrova::base
