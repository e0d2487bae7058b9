/*
 * Parses ini text into per-line records that keep each line's original text, so edits touch only
 * the lines they change and Serialize writes the rest back unaltered. Lookups find a section's
 * header, then scan up to the next header; writes replace, insert or erase records in lines_.
 * TIniFile sends each read through WithDocument and each change through Change, to its in-memory
 * document or to the shared store for its file.
 */
#include "lib/base/UIniFile.h"

#include "lib/base/UFuncoes.h"
#include "lib/base/UStoreFile.h"

namespace sentrova::base {
namespace {

// Parse drops these leading bytes and sets bom_, so Serialize writes them back.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The view is built with an explicit length of 3 so the NUL byte is in the set; a plain literal
// would stop before it.
bool HasLineBreak(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

bool IsComment(std::string_view trimmed) { return !trimmed.empty() && (trimmed.front() == ';' || trimmed.front() == '#'); }

std::string Unquote(std::string_view value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// The value as it is written to the file.
std::string QuoteIfNeeded(std::string_view value) {
  const bool outerBlanks = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  const bool outerQuotes = value.size() >= 2 && value.front() == '"' && value.back() == '"';
  if (outerBlanks || outerQuotes) return "\"" + std::string(value) + "\"";
  return std::string(value);
}

using TStore = TSharedStoreFile<TIniDocument>;

}  // namespace

// ---- TIniDocument

std::optional<TIniDocument> TIniDocument::Parse(std::string_view text) {
  TIniDocument doc;
  if (text.starts_with(kBom)) {
    doc.bom_ = true;
    text.remove_prefix(kBom.size());
  }
  const auto firstBreak = text.find('\n');
  // The line-end style comes from the first line only: "a\r\nb\nc" gives "\r\n", and Serialize
  // then ends all three lines with it.
  if (firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r') doc.lineEnd_ = "\r\n";
  while (!text.empty()) {
    const auto eol = text.find('\n');
    std::string_view raw = text.substr(0, eol);
    // A missing final break still yields the last line, and a trailing break adds no empty line,
    // so "a" and "a\n" both serialize as "a\n" by default.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    TLine line;
    line.Text = std::string(raw);
    const std::string_view t = TrimBlanks(raw);
    // A "[" line without "]" stays Other; text after the first "]" is ignored, so "[ Main ] ;
    // note" heads section "Main".
    if (!t.empty() && t.front() == '[') {
      const auto close = t.find(']');
      if (close != std::string_view::npos) {
        line.Kind = TLineKind::Section;
        line.Name = std::string(TrimBlanks(t.substr(1, close - 1)));
      }
    } else if (!IsComment(t)) {
      const auto eq = t.find('=');
      // A line like "=x" has an empty name and stays Other; for k = " x " the name is "k" and the
      // value " x ".
      if (eq != std::string_view::npos && !TrimBlanks(t.substr(0, eq)).empty()) {
        line.Kind = TLineKind::Value;
        line.Name = std::string(TrimBlanks(t.substr(0, eq)));
        line.Value = Unquote(TrimBlanks(t.substr(eq + 1)));
      }
    }
    doc.lines_.push_back(std::move(line));
  }
  return doc;
}

std::string TIniDocument::Serialize() const {
  std::string out;
  if (bom_) out += kBom;
  for (const auto& line : lines_) {
    out += line.Text;
    // A line whose text ends in a CR (it ended in CR CR LF) gets one more CR
    // before an LF end, so that it reads the same again.
    if (!line.Text.empty() && line.Text.back() == '\r' && lineEnd_ == "\n") out += '\r';
    out += lineEnd_;
  }
  return out;
}

// Only the first matching header counts, so with two "[A]" blocks reads and writes use the first.
int TIniDocument::FindSection(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].Kind == TLineKind::Section && SameNameNoCase(lines_[i].Name, section)) return static_cast<int>(i);
  return -1;
}

std::size_t TIniDocument::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && lines_[i].Kind != TLineKind::Section) ++i;
  return i;
}

std::optional<std::string> TIniDocument::ReadValue(std::string_view section, std::string_view name) const {
  const int header = FindSection(section);
  if (header < 0) return std::nullopt;
  const std::size_t end = SectionEnd(static_cast<std::size_t>(header));
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
    if (lines_[i].Kind == TLineKind::Value && SameNameNoCase(lines_[i].Name, name)) return lines_[i].Value;
  return std::nullopt;
}

bool TIniDocument::SectionExists(std::string_view section) const { return FindSection(section) >= 0; }

std::vector<std::string> TIniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& line : lines_) {
    if (line.Kind != TLineKind::Section) continue;
    bool seen = false;
    // Names compare case-insensitively and the first spelling met is kept: "[Main]" then "[MAIN]"
    // give just "Main".
    for (const auto& n : names) seen = seen || SameNameNoCase(n, line.Name);
    if (!seen) names.push_back(line.Name);
  }
  return names;
}

std::vector<std::pair<std::string, std::string>> TIniDocument::SectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> values;
  const int header = FindSection(section);
  if (header < 0) return values;
  const std::size_t end = SectionEnd(static_cast<std::size_t>(header));
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i) {
    if (lines_[i].Kind != TLineKind::Value) continue;
    bool seen = false;  // the first of two equal names is the one that counts
    for (const auto& v : values) seen = seen || SameNameNoCase(v.first, lines_[i].Name);
    if (!seen) values.emplace_back(lines_[i].Name, lines_[i].Value);
  }
  return values;
}

void TIniDocument::WriteValue(std::string_view section, std::string_view name, std::string_view value) {
  // Each check keeps the header parseable: a "]" would end it early and outer blanks would be
  // trimmed on reading; "" is allowed and writes "[]".
  if (HasLineBreak(section) || section.find(']') != std::string_view::npos || TrimBlanks(section) != section)
    throw EIniFileException("Invalid section name \"" + std::string(section) + "\"");
  const std::string_view t = TrimBlanks(name);
  // A name starting with "[", ";" or "#" would read back as a header or comment, and an "=" would
  // split the line at the wrong place.
  if (t.empty() || t != name || HasLineBreak(name) || name.find('=') != std::string_view::npos ||
      name.front() == '[' || IsComment(name))
    throw EIniFileException("Invalid value name \"" + std::string(name) + "\"");
  if (HasLineBreak(value)) throw EIniFileException("A value of \"" + std::string(name) + "\" holds a line break");

  // Text is the form written to the file, Value the raw value: writing " a" under k gives Text k="
  // a" and Value " a".
  TLine line{TLineKind::Value, std::string(name) + "=" + QuoteIfNeeded(value), std::string(name), std::string(value)};
  int header = FindSection(section);
  // A new section goes after every existing line, including comments at the end of the file.
  if (header < 0) {
    lines_.push_back(TLine{TLineKind::Section, "[" + std::string(section) + "]", std::string(section), {}});
    lines_.push_back(std::move(line));
    return;
  }
  const std::size_t end = SectionEnd(static_cast<std::size_t>(header));
  // insertAt tracks one past the section's last value line, so for "[s]", "a=1", ";c" a new value
  // lands between "a=1" and ";c".
  std::size_t insertAt = static_cast<std::size_t>(header) + 1;
  for (std::size_t i = insertAt; i < end; ++i) {
    if (lines_[i].Kind != TLineKind::Value) continue;
    if (SameNameNoCase(lines_[i].Name, name)) {
      line.Name = lines_[i].Name;  // the name stays as first written
      line.Text = line.Name + "=" + QuoteIfNeeded(value);
      lines_[i] = std::move(line);
      return;
    }
    insertAt = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
}

bool TIniDocument::DeleteValue(std::string_view section, std::string_view name) {
  const int header = FindSection(section);
  if (header < 0) return false;
  const std::size_t end = SectionEnd(static_cast<std::size_t>(header));
  for (std::size_t i = static_cast<std::size_t>(header) + 1; i < end; ++i)
    if (lines_[i].Kind == TLineKind::Value && SameNameNoCase(lines_[i].Name, name)) {
      // Only the first match goes; a later line of the same name in the section then becomes the
      // one ReadValue finds.
      lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  return false;
}

bool TIniDocument::EraseSection(std::string_view section) {
  bool erased = false;
  // FindSection runs again after each erase because indices shift, and the loop ends only when no
  // header of that name is left, so duplicate blocks go too.
  for (int header = FindSection(section); header >= 0; header = FindSection(section)) {
    const std::size_t end = SectionEnd(static_cast<std::size_t>(header));
    lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<std::ptrdiff_t>(end));
    erased = true;
  }
  return erased;
}

// ---- TIniFile

TIniFile::TIniFile(std::filesystem::path file) : file_(std::move(file)) {}

TIniFile TIniFile::FromText(std::string_view text) {
  TIniFile ini;
  ini.memory_ = *TIniDocument::Parse(text);
  return ini;
}

namespace {

// The document a read works on; an unreadable file reads as empty.
template <class F>
auto WithDocument(const std::filesystem::path& file, const TIniDocument& memory, F&& read) {
  // An empty path marks an in-memory ini; when the file cannot be read, the callback gets an empty
  // document.
  if (file.empty()) return read(memory);
  const auto doc = TStore::Read(file);
  return read(doc ? *doc : TIniDocument());
}

}  // namespace

std::optional<std::string> TIniFile::ReadValue(std::string_view section, std::string_view name) const {
  return WithDocument(file_, memory_, [&](const TIniDocument& d) { return d.ReadValue(section, name); });
}

bool TIniFile::SectionExists(std::string_view section) const {
  return WithDocument(file_, memory_, [&](const TIniDocument& d) { return d.SectionExists(section); });
}

std::vector<std::string> TIniFile::ReadSections() const {
  return WithDocument(file_, memory_, [&](const TIniDocument& d) { return d.SectionNames(); });
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const {
  return WithDocument(file_, memory_, [&](const TIniDocument& d) { return d.SectionValues(section); });
}

template <class F>
void TIniFile::Change(std::string_view what, F&& change) {
  // In memory the callback's result is not used.
  if (IsMemory()) {
    change(memory_);
    return;
  }
  std::error_code ec;
  const auto mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  // The callback's bool is handed on to TStore::Update; when Update returns false, ec's message
  // goes into the exception, with what naming the operation.
  if (!TStore::Update(file_, [&](TIniDocument& d) { return change(d); }, mode, ec))
    throw EIniFileException("Unable to write to " + file_.string() + " (" + std::string(what) + "): " + ec.message());
}

void TIniFile::WriteString(std::string_view section, std::string_view name, std::string_view value) {
  Change("write", [&](TIniDocument& d) {
    // An equal stored value returns false and writes nothing; a missing value compares unequal, so
    // it is written.
    if (d.ReadValue(section, name) == std::optional<std::string>(value)) return false;
    d.WriteValue(section, name, value);
    return true;
  });
}

void TIniFile::DeleteKey(std::string_view section, std::string_view name) {
  Change("delete", [&](TIniDocument& d) { return d.DeleteValue(section, name); });
}

void TIniFile::EraseSection(std::string_view section) {
  Change("erase", [&](TIniDocument& d) { return d.EraseSection(section); });
}

}  // namespace sentrova::base
