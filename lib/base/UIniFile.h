#pragma once
// Ini files: "[section]" lines and "name=value" lines below them. Section and
// value names are compared without regard to letter case; names and values are
// trimmed, and a value in double quotes loses one pair of them (values with
// outer blanks or outer quotes are written quoted, so they read back as written).
// Lines before the first section, comments (";" or "#") and any other lines are
// kept as they are when the file is rewritten. Text is UTF-8; a leading BOM is
// skipped and kept, and so is the file's line-end style ("\r\n" or "\n"). The
// section named "" is the one headed "[]".
//
// A file-backed ini reads the file as it stands (parsed again only when it
// changed) and writes each change at once: the file is re-read under its
// folder's lock, changed and replaced atomically. An in-memory ini holds its
// own text, parsed with the same rules; its changes go nowhere.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sentrova::base {

// An ini change could not be made; the message carries the system's text.
class EIniFileException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed lines of one ini text.
class TIniDocument {
 public:
  static std::optional<TIniDocument> Parse(std::string_view text);
  std::string Serialize() const;

  std::optional<std::string> ReadValue(std::string_view section, std::string_view name) const;
  bool SectionExists(std::string_view section) const;
  std::vector<std::string> SectionNames() const;
  // The section's values in file order, names as written.
  std::vector<std::pair<std::string, std::string>> SectionValues(std::string_view section) const;

  // Raise EIniFileException for names or values the format cannot hold (line
  // breaks, a "]" in a section name, an empty or "="-holding value name, ...).
  void WriteValue(std::string_view section, std::string_view name, std::string_view value);
  // Whether anything was removed.
  bool DeleteValue(std::string_view section, std::string_view name);
  bool EraseSection(std::string_view section);

 private:
  enum class TLineKind { Other, Section, Value };
  struct TLine {
    TLineKind Kind = TLineKind::Other;
    std::string Text;   // the line as it stands in the file
    std::string Name;   // section or value name
    std::string Value;  // value lines: the value as read
  };
  // Index of the section's header line, or -1.
  int FindSection(std::string_view section) const;
  // One past the section's last line (the next header or the end).
  std::size_t SectionEnd(std::size_t header) const;

  bool bom_ = false;
  std::string lineEnd_ = "\n";
  std::vector<TLine> lines_;
};

class TIniFile {
 public:
  // An ini over a file (which need not exist yet).
  explicit TIniFile(std::filesystem::path file);
  // An in-memory ini over a UTF-8 text.
  static TIniFile FromText(std::string_view text);

  bool IsMemory() const { return file_.empty(); }
  const std::filesystem::path& FileName() const { return file_; }

  std::optional<std::string> ReadValue(std::string_view section, std::string_view name) const;
  bool ValueExists(std::string_view section, std::string_view name) const {
    return ReadValue(section, name).has_value();
  }
  bool SectionExists(std::string_view section) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

  // Raise EIniFileException when the change cannot be made.
  void WriteString(std::string_view section, std::string_view name, std::string_view value);
  void DeleteKey(std::string_view section, std::string_view name);
  void EraseSection(std::string_view section);

 private:
  TIniFile() = default;
  template <class F>
  void Change(std::string_view what, F&& change);

  std::filesystem::path file_;
  TIniDocument memory_;
};

}  // namespace sentrova::base
