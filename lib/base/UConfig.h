#pragma once
// TConfig: the library's one way to read and write settings, over the library's
// registry (URegistry.h) or an ini file (on disk, or held in memory). Open a
// path, optionally a section below it, and read or write named values. Reads
// never fail: they give the caller's default. Writes never report failure.
//
// Value layout. Registry: strings as string values, integers and Booleans as
// 32-bit integers (a Boolean as 1 or 0; any non-zero value reads True), byte
// arrays as binary values, and floating-point numbers, dates and times as binary
// values holding the 8-byte IEEE double. Ini: every value is text: integers in
// decimal, Booleans "1" and "0", byte arrays two hex digits a byte, numbers with
// "." and dates "yyyy-mm-dd hh:nn:ss.zzz" whatever the running locale; reads take
// that form first and then the running locale's.
//
// A store object is used by one thread at a time.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UFuncoes.h"
#include "lib/base/UIniFile.h"
#include "lib/base/URegistry.h"

namespace sentrova::base {


enum TConfigType { ctRegistry = 0, ctIniFile = 1 };
enum TConfigDataType { cdUnknown = 0, cdString = 1, cdExpandString = 2, cdInteger = 3, cdBinary = 4 };

// An operation the store's back end does not have.
class ENotSupported : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kNotSupportedInIniFile = "Not supported in Ini File";
inline constexpr std::string_view kOnlySupportedInRegistry = "Only supported in Registry";

class TConfig {
 public:
  // ctRegistry: the machine root (HKEY_LOCAL_MACHINE) with full access.
  explicit TConfig(TConfigType configType);
  ~TConfig();  // closes first
  TConfig(const TConfig&) = delete;
  TConfig& operator=(const TConfig&) = delete;

  TConfigType ConfigType() const { return type_; }
  // Registry only; call before Open.
  void SetRootKey(HKEY root);

  // Closes what was open; drops one trailing "\" or "/"; an empty path gives
  // False. Registry: the key below the root (made with its parents when missing
  // and canCreate is set). Ini: the file when it exists, else (canCreate) a new
  // empty one; a file whose folder the running instance may not use is refused.
  bool Open(std::string_view path, bool canCreate);
  // An in-memory ini over UTF-8 bytes (ini stores); empty data leaves the store
  // closed. Changes stay in memory.
  void OpenMemIni(const TBytes& data);
  void Close();
  bool IsOpen() const { return open_; }
  const std::string& Path() const { return path_; }

  // Registry: reopens the path (made when missing), then the section below it.
  // Ini: always True; the name becomes the section later calls use.
  bool OpenSection(std::string_view section, bool canCreate);
  void CloseSection();
  bool IsSectionOpen() const { return sectionOpen_; }
  const std::string& Section() const { return section_; }

  std::string ReadString(std::string_view ident, std::string_view defaultValue) const;
  TBytes ReadBytes(std::string_view ident, const TBytes& defaultValue) const;
  std::int32_t ReadInteger(std::string_view ident, std::int32_t defaultValue) const;
  double ReadFloat(std::string_view ident, double defaultValue) const;
  bool ReadBoolean(std::string_view ident, bool defaultValue) const;
  TDateTime ReadDate(std::string_view ident, TDateTime defaultValue) const;
  TDateTime ReadTime(std::string_view ident, TDateTime defaultValue) const;
  TDateTime ReadDateTime(std::string_view ident, TDateTime defaultValue) const;

  void WriteString(std::string_view ident, std::string_view value);
  void WriteBytes(std::string_view ident, const TBytes& value);
  void WriteInteger(std::string_view ident, std::int32_t value);
  void WriteFloat(std::string_view ident, double value);
  void WriteBoolean(std::string_view ident, bool value);
  void WriteDate(std::string_view ident, TDateTime value);
  void WriteTime(std::string_view ident, TDateTime value);
  void WriteDateTime(std::string_view ident, TDateTime value);

  // Registry: the value names of the open key. Ini: "name=value" lines of the
  // current section.
  void ReadValueNames(std::vector<std::string>& list) const;
  // Registry: the sub-keys of the open key. Ini: every section of the file.
  void ReadSectionNames(std::vector<std::string>& list) const;
  // Raise ERegistryException or EIniFileException when the store cannot be changed.
  void DeleteValue(std::string_view ident);
  void DeleteSection(std::string_view section);
  // Ini: ENotSupported (kNotSupportedInIniFile) when the move could happen.
  bool RenameSection(std::string_view oldSection, std::string_view newSection);
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view ident) const;
  // Ini: ENotSupported (kNotSupportedInIniFile).
  TConfigDataType GetDataType(std::string_view ident) const;
  // Registry, open or not: the sub-key and its content as a store file of its
  // own. Ini: ENotSupported (kOnlySupportedInRegistry).
  bool ExportSection(std::string_view section, std::string_view fileName) const;

 private:
  bool IsIni() const { return ini_ != nullptr; }
  // The ini section later calls use.
  const std::string& IniSection() const { return section_; }
  std::string ReadText(std::string_view ident, bool& found) const;
  void WriteFloatBits(std::string_view ident, double value);
  double ReadFloatBits(std::string_view ident, double defaultValue, int kind) const;

  TConfigType type_;
  std::unique_ptr<TRegistry> registry_;
  std::unique_ptr<TIniFile> ini_;
  std::string path_;
  bool open_ = false;
  std::string section_;
  bool sectionOpen_ = false;
};

// One-call reads: open path in the machine root (creating the key when
// missing); when that fails, in the user's root the same way; read ident with
// the caller's default. Never raise.
bool ReadRegistryBoolean(std::string_view path, std::string_view ident, bool defaultValue);
std::int32_t ReadRegistryInteger(std::string_view path, std::string_view ident, std::int32_t defaultValue);
std::string ReadRegistryString(std::string_view path, std::string_view ident, std::string_view defaultValue);

}  // namespace sentrova::base
