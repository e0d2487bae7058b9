/*
 * Keeps a tree of keys holding typed values (dword, sz, expand_sz, binary) in one text store file
 * per root, either local machine or current user, and gives TRegistry operations to open, read,
 * write, delete, move and export keys. TRegistry holds only the root, its access mask and the open
 * key's path. Every read parses the store through TStore::Read, and every write goes through
 * TStore::Update, whose callback edits a fresh copy of the document. Names match without regard to
 * case. The file holds a header line, then "[path]" sections followed by "name"=kind:data lines,
 * with special characters percent-escaped.
 */
#include "lib/base/URegistry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "base/Encoding.h"
#include "lib/base/ULibrarySettings.h"
#include "lib/base/UStoreFile.h"

namespace sentrova::base {
namespace {

namespace fs = std::filesystem;

// Parse requires this as the first line that is neither blank nor a '#' comment.
constexpr std::string_view kHeader = "SentrovaRegistry 1";
constexpr fs::perms kFileMode = fs::perms::owner_read | fs::perms::owner_write;

bool SameName(std::string_view a, std::string_view b) { return SameNameNoCase(a, b); }

// Type decides which field counts: Int for dword values, Data for string and binary ones.
struct TRegValue {
  explicit TRegValue(std::string name = {}) : Name(std::move(name)) {}
  std::string Name;
  TRegDataType Type = TRegDataType::rdUnknown;
  std::string Data;  // string bytes or binary bytes
  std::int32_t Int = 0;
};

// Pointers into Keys or Values stay valid only until the next push into that same vector, so nodes
// are looked up again after siblings are added.
struct TRegNode {
  explicit TRegNode(std::string name = {}) : Name(std::move(name)) {}
  std::string Name;
  std::vector<TRegValue> Values;
  std::vector<TRegNode> Keys;

  TRegNode* FindKey(std::string_view name) {
    for (auto& k : Keys)
      if (SameName(k.Name, name)) return &k;
    return nullptr;
  }
  const TRegNode* FindKey(std::string_view name) const { return const_cast<TRegNode*>(this)->FindKey(name); }
  TRegValue* FindValue(std::string_view name) {
    for (auto& v : Values)
      if (SameName(v.Name, name)) return &v;
    return nullptr;
  }
  const TRegValue* FindValue(std::string_view name) const { return const_cast<TRegNode*>(this)->FindValue(name); }
  // An existing value is reused whatever its type and keeps the spelling of its stored name.
  // Otherwise a new untyped value is appended.
  TRegValue& SetValue(std::string_view name) {
    if (TRegValue* v = FindValue(name)) return *v;
    Values.push_back(TRegValue{std::string(name)});
    return Values.back();
  }
};

// ---- the store file format

bool NeedsEscape(unsigned char c) { return c < 0x20 || c == 0x7F || c == '%' || c == '"' || c == '[' || c == ']'; }

// Each escaped byte becomes '%' followed by two lower-case hex digits, so '[' (0x5B) becomes
// "%5b".
void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEscape(c)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
}

// Refuses raw characters that AppendEscaped would have escaped, so a stray quote or control byte
// makes the whole text invalid.
std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      if (NeedsEscape(static_cast<unsigned char>(text[i]))) return std::nullopt;
      out.push_back(text[i]);
      continue;
    }
    // Two digits must follow the '%'. For "%4" at i 0 the size is 2, and 2 >= 2 fails, while "%41"
    // passes.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = dossiva::base::HexDigitValue(text[i + 1]), lo = dossiva::base::HexDigitValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// A quoted text at the front of s; s is left after the closing quote.
std::optional<std::string> TakeQuoted(std::string_view& s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  // Quotes inside the text are always escaped, so the first raw quote after the opening one closes
  // it. s is advanced even when unescaping fails, which callers treat as a parse error.
  const auto close = s.find('"', 1);
  if (close == std::string_view::npos) return std::nullopt;
  auto text = Unescape(s.substr(1, close - 1));
  s.remove_prefix(close + 1);
  return text;
}

// An empty path means the root and yields no parts. An empty part from a leading, trailing or
// doubled backslash makes the path invalid, so "A\B" gives A and B but "A\\B" fails.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    const auto end = path.find('\\', start);
    const auto part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty()) return std::nullopt;
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

struct TRegistryDoc {
  TRegNode Root;

  // A section line walks from the root and creates missing keys, so a repeated or case-variant
  // section adds to the same key. Value lines before any section, or text without the header, make
  // the whole parse fail.
  static std::optional<TRegistryDoc> Parse(std::string_view text) {
    TRegistryDoc doc;
    bool header = false;
    TRegNode* key = nullptr;
    while (!text.empty()) {
      const auto eol = text.find('\n');
      std::string_view line = text.substr(0, eol);
      text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty() || line.front() == '#') continue;
      if (!header) {
        if (line != kHeader) return std::nullopt;
        header = true;
        continue;
      }
      if (line.front() == '[') {
        if (line.back() != ']') return std::nullopt;
        const auto path = Unescape(line.substr(1, line.size() - 2));
        if (!path) return std::nullopt;
        const auto parts = SplitKeyPath(*path);
        if (!parts) return std::nullopt;
        key = &doc.Root;
        for (const auto& part : *parts) {
          TRegNode* next = key->FindKey(part);
          if (next == nullptr) {
            key->Keys.push_back(TRegNode{part});
            next = &key->Keys.back();
          }
          key = next;
        }
        continue;
      }
      if (key == nullptr || !ParseValue(line, *key)) return std::nullopt;
    }
    if (!header) return std::nullopt;
    return doc;
  }

  // Reads "name"=kind:data. A dword is signed decimal that must fill the data and fit in 32 bits.
  // A string is one quoted text with nothing after it. Binary is accepted only when the decoded
  // byte count is exactly half the text length.
  static bool ParseValue(std::string_view line, TRegNode& key) {
    const auto name = TakeQuoted(line);
    if (!name || line.empty() || line.front() != '=') return false;
    line.remove_prefix(1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view kind = line.substr(0, colon);
    std::string_view data = line.substr(colon + 1);
    TRegValue value{*name};
    if (kind == "dword") {
      const auto r = std::from_chars(data.data(), data.data() + data.size(), value.Int);
      if (r.ec != std::errc() || r.ptr != data.data() + data.size()) return false;
      value.Type = TRegDataType::rdInteger;
    } else if (kind == "sz" || kind == "expand_sz") {
      auto text = TakeQuoted(data);
      if (!text || !data.empty()) return false;
      value.Data = std::move(*text);
      value.Type = kind == "sz" ? TRegDataType::rdString : TRegDataType::rdExpandString;
    } else if (kind == "binary") {
      const TBytes bytes = HexStrToBytes(data);
      if (bytes.size() * 2 != data.size()) return false;
      value.Data.assign(bytes.begin(), bytes.end());
      value.Type = TRegDataType::rdBinary;
    } else {
      return false;
    }
    // When a key lists the same name twice (ignoring case), the first value is kept and later ones
    // are dropped.
    if (key.FindValue(value.Name) == nullptr) key.Values.push_back(std::move(value));
    return true;
  }

  // Writes keys depth first with full paths, starting with the root as "[]", so Parse rebuilds the
  // same tree.
  std::string Serialize() const {
    std::string out(kHeader);
    out.push_back('\n');
    WriteKey(out, Root, "");
    return out;
  }

  static void WriteKey(std::string& out, const TRegNode& key, const std::string& path) {
    out.push_back('[');
    AppendEscaped(out, path);
    out += "]\n";
    for (const auto& v : key.Values) {
      out.push_back('"');
      AppendEscaped(out, v.Name);
      out += "\"=";
      switch (v.Type) {
        case TRegDataType::rdInteger:
          out += "dword:" + std::to_string(v.Int);
          break;
        case TRegDataType::rdString:
        case TRegDataType::rdExpandString:
          out += v.Type == TRegDataType::rdString ? "sz:\"" : "expand_sz:\"";
          AppendEscaped(out, v.Data);
          out.push_back('"');
          break;
        // Every type other than the integer and string ones, rdUnknown included, is written as
        // binary.
        default:
          out += "binary:" + BytesToHexStr(v.Data.data(), v.Data.size());
          break;
      }
      out.push_back('\n');
    }
    for (const auto& k : key.Keys) WriteKey(out, k, path.empty() ? k.Name : path + "\\" + k.Name);
  }
};

using TStore = TSharedStoreFile<TRegistryDoc>;

template <class Node>
Node* FindPath(Node& root, const std::vector<std::string>& path) {
  Node* node = &root;
  for (const auto& part : path) {
    node = node->FindKey(part);
    if (node == nullptr) return nullptr;
  }
  return node;
}

// Missing parts are appended and existing ones are reused by case-insensitive match, so no
// duplicate siblings arise.
TRegNode& CreatePath(TRegNode& root, const std::vector<std::string>& path) {
  TRegNode* node = &root;
  for (const auto& part : path) {
    TRegNode* next = node->FindKey(part);
    if (next == nullptr) {
      node->Keys.push_back(TRegNode{part});
      next = &node->Keys.back();
    }
    node = next;
  }
  return *node;
}

fs::path HomeFolder() {
  // HOME is used only when it is absolute. Otherwise the password database entry of the effective
  // user supplies the folder, and the result is empty when both fail.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr)
    return found->pw_dir;
  return {};
}

// Local machine reads the library setting and falls back to the default when it is empty. Current
// user uses XDG_CONFIG_HOME when it is absolute, else ~/.config. Any other root gets an empty
// path, so opens and reads find nothing and writes throw.
fs::path RootFolder(HKEY root) {
  if (root == HKEY_LOCAL_MACHINE) {
    std::string folder = LibrarySetting(library_settings_keys::kRegistryFolder, kDefaultRegistryFolder);
    if (folder.empty()) folder = kDefaultRegistryFolder;
    return folder;
  }
  if (root == HKEY_CURRENT_USER) {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
      return fs::path(xdg) / "dossiva" / "registry";
    const fs::path home = HomeFolder();
    if (home.empty()) return {};
    return home / ".config" / "dossiva" / "registry";
  }
  return {};
}

// Makes the missing folders of a root (the root's own folder with mode 0700,
// parents as the umask leaves them) and tells whether this process may write its
// store.
bool EnsureWritableRoot(const fs::path& file) {
  // Walks the folder's components from the top and creates each one. Only the last gets 0700, and
  // an existing folder (EEXIST) is accepted.
  const fs::path folder = file.parent_path();
  fs::path partial;
  for (const auto& part : folder) {
    partial /= part;
    const mode_t mode = partial == folder ? 0700 : 0777;
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  // These checks use the effective ids. The store itself must be readable and writable, or must
  // not exist yet.
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  return ::faccessat(AT_FDCWD, file.c_str(), R_OK | W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

std::string JoinPath(const std::vector<std::string>& path) {
  std::string text;
  for (const auto& part : path) {
    if (!text.empty()) text.push_back('\\');
    text += part;
  }
  return text;
}

std::string Quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

fs::path RegistryStoreFile(HKEY root) {
  const fs::path folder = RootFolder(root);
  if (folder.empty()) return {};
  return folder / (root == HKEY_LOCAL_MACHINE ? "local_machine.store" : "current_user.store");
}

TRegistry::TRegistry(std::uint32_t access) : access_(access) {}
TRegistry::~TRegistry() = default;

// The open path belongs to the old root, so it is closed first.
void TRegistry::SetRootKey(HKEY root) {
  CloseKey();
  root_ = root;
}

void TRegistry::CloseKey() {
  open_ = false;
  path_.clear();
}

std::string TRegistry::CurrentPath() const { return JoinPath(path_); }

// A leading backslash makes the name absolute. Otherwise it is appended to the open key's path,
// which is empty when none is open. With "A\B" open, "C" gives A\B\C, "\C" gives C, "" gives the
// open key and "\" gives the root.
std::vector<std::string> TRegistry::Resolve(std::string_view key) const {
  std::vector<std::string> path;
  if (key.empty() || key.front() != '\\') path = path_;
  else key.remove_prefix(1);
  auto parts = SplitKeyPath(key);
  if (!parts) throw ERegistryException("Invalid key name " + Quoted(key));
  path.insert(path.end(), parts->begin(), parts->end());
  return path;
}

namespace {

// The state a read works on: the document and the open key in it.
struct TReadView {
  TStore::TDocPtr Doc;
  const TRegNode* Key = nullptr;
};

// With no open key or no store file the view is empty, and reads through it find nothing. Each
// call reads the store anew.
TReadView ReadKey(HKEY root, const std::vector<std::string>& path, bool open) {
  TReadView view;
  if (!open) return view;
  const fs::path file = RegistryStoreFile(root);
  if (file.empty()) return view;
  view.Doc = TStore::Read(file);
  if (view.Doc) view.Key = FindPath(view.Doc->Root, path);
  return view;
}

// Applies change to a fresh copy of the store (its root key); change returns
// whether it changed anything.
void ChangeStore(HKEY root, std::uint32_t access, const std::string& what,
                 const std::function<bool(TRegNode&)>& change) {
  const fs::path file = RegistryStoreFile(root);
  // Writes need KEY_SET_VALUE in the access mask. A failed update is reported with the error
  // code's message.
  if (file.empty() || (access & KEY_SET_VALUE) == 0) throw ERegistryException(what + ": access denied");
  std::error_code ec;
  const bool ok = TStore::Update(file, [&](TRegistryDoc& doc) { return change(doc.Root); }, kFileMode, ec);
  if (!ok) throw ERegistryException(what + ": " + ec.message());
}

// The same on the key at path, which must exist.
void ChangeKey(HKEY root, std::uint32_t access, const std::vector<std::string>& path, const std::string& what,
               const std::function<bool(TRegNode&)>& change) {
  ChangeStore(root, access, what, [&](TRegNode& rootKey) {
    // The key is looked up in the fresh copy, so a key removed by another writer since it was
    // opened makes the change throw.
    TRegNode* key = FindPath(rootKey, path);
    if (key == nullptr) throw ERegistryException(what + ": the key does not exist");
    return change(*key);
  });
}

}  // namespace

// On any failure the previously open key stays open, since path_ and open_ change only at the end.
bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  std::vector<std::string> target;
  try {
    target = Resolve(key);
  } catch (const ERegistryException&) {
    return false;
  }
  const fs::path file = RegistryStoreFile(root_);
  if (file.empty()) return false;
  const bool write = (access_ & KEY_SET_VALUE) != 0;
  // With write access the folders are created and checked before reading, so an unwritable store
  // refuses the open.
  if (write && !EnsureWritableRoot(file)) return false;
  const auto doc = TStore::Read(file);
  if (!doc) return false;
  if (FindPath(doc->Root, target) == nullptr) {
    if (!canCreate || !write) return false;
    std::error_code ec;
    const bool created = TStore::Update(
        file,
        [&](TRegistryDoc& fresh) {
          // Checked again on the fresh copy, since another writer may have created the key after
          // the read above.
          if (FindPath(fresh.Root, target) != nullptr) return false;
          CreatePath(fresh.Root, target);
          return true;
        },
        kFileMode, ec);
    if (!created) return false;
  }
  path_ = std::move(target);
  open_ = true;
  return true;
}

// Works whether or not a key is open. It reads the whole store and resolves the name against the
// open path, and an invalid name gives false.
bool TRegistry::KeyExists(std::string_view key) const {
  try {
    const auto view = ReadKey(root_, {}, true);
    return view.Doc && FindPath(view.Doc->Root, Resolve(key)) != nullptr;
  } catch (const ERegistryException&) {
    return false;
  }
}

bool TRegistry::ValueExists(std::string_view name) const {
  const auto view = ReadKey(root_, path_, open_);
  return view.Key != nullptr && view.Key->FindValue(name) != nullptr;
}

TRegDataType TRegistry::GetDataType(std::string_view name) const {
  const auto view = ReadKey(root_, path_, open_);
  const TRegValue* value = view.Key != nullptr ? view.Key->FindValue(name) : nullptr;
  return value != nullptr ? value->Type : TRegDataType::rdUnknown;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  const auto view = ReadKey(root_, path_, open_);
  if (view.Key != nullptr)
    for (const auto& v : view.Key->Values) names.push_back(v.Name);
  return names;
}

std::vector<std::string> TRegistry::GetKeyNames() const {
  std::vector<std::string> names;
  const auto view = ReadKey(root_, path_, open_);
  if (view.Key != nullptr)
    for (const auto& k : view.Key->Keys) names.push_back(k.Name);
  return names;
}

namespace {

// A missing open key, a missing value and a wrong type all raise the same error. Callers that want
// one type pass it twice.
const TRegValue& ValueOfType(const TReadView& view, std::string_view name, TRegDataType a, TRegDataType b) {
  const TRegValue* value = view.Key != nullptr ? view.Key->FindValue(name) : nullptr;
  if (value == nullptr || (value->Type != a && value->Type != b))
    throw ERegistryException("Invalid data type for " + Quoted(name));
  return *value;
}

}  // namespace

std::string TRegistry::ReadString(std::string_view name) const {
  const auto view = ReadKey(root_, path_, open_);
  // Expand strings are returned as stored, with no expansion here.
  return ValueOfType(view, name, TRegDataType::rdString, TRegDataType::rdExpandString).Data;
}

std::int32_t TRegistry::ReadInteger(std::string_view name) const {
  const auto view = ReadKey(root_, path_, open_);
  return ValueOfType(view, name, TRegDataType::rdInteger, TRegDataType::rdInteger).Int;
}

TBytes TRegistry::ReadBinaryData(std::string_view name) const {
  const auto view = ReadKey(root_, path_, open_);
  const auto& data = ValueOfType(view, name, TRegDataType::rdBinary, TRegDataType::rdBinary).Data;
  return TBytes(data.begin(), data.end());
}

namespace {

// Any existing value of that name is overwritten, whatever its type. Writing with no key open, or
// without KEY_SET_VALUE, throws.
void Store(HKEY root, std::uint32_t access, bool open, const std::vector<std::string>& path, std::string_view name,
           const std::function<void(TRegValue&)>& set) {
  const std::string what = "Failed to set data for " + Quoted(name);
  if (!open) throw ERegistryException(what + ": no key is open");
  ChangeKey(root, access, path, what, [&](TRegNode& key) {
    set(key.SetValue(name));
    return true;
  });
}

}  // namespace

void TRegistry::WriteString(std::string_view name, std::string_view value) {
  Store(root_, access_, open_, path_, name, [&](TRegValue& v) {
    v.Type = TRegDataType::rdString;
    v.Data = std::string(value);
  });
}

void TRegistry::WriteExpandString(std::string_view name, std::string_view value) {
  Store(root_, access_, open_, path_, name, [&](TRegValue& v) {
    v.Type = TRegDataType::rdExpandString;
    v.Data = std::string(value);
  });
}

void TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
  Store(root_, access_, open_, path_, name, [&](TRegValue& v) {
    v.Type = TRegDataType::rdInteger;
    // Data is cleared so a former string's bytes do not remain beside the integer.
    v.Data.clear();
    v.Int = value;
  });
}

void TRegistry::WriteBinaryData(std::string_view name, const TBytes& value) {
  Store(root_, access_, open_, path_, name, [&](TRegValue& v) {
    v.Type = TRegDataType::rdBinary;
    v.Data.assign(value.begin(), value.end());
  });
}

// Returns false with no key open or no such value, and erases only the first case-insensitive
// match. A vanished open key or missing write access throws.
bool TRegistry::DeleteValue(std::string_view name) {
  if (!open_) return false;
  bool found = false;
  ChangeKey(root_, access_, path_, "Failed to delete the value " + Quoted(name), [&](TRegNode& key) {
    for (auto it = key.Values.begin(); it != key.Values.end(); ++it)
      if (SameName(it->Name, name)) {
        key.Values.erase(it);
        found = true;
        return true;
      }
    return false;
  });
  return found;
}

bool TRegistry::DeleteKey(std::string_view key) {
  // Unlike OpenKey, an invalid name throws here instead of returning false. The key's whole
  // subtree is removed.
  std::vector<std::string> target = Resolve(key);
  if (target.empty()) return false;  // the root stays
  const std::string leaf = target.back();
  target.pop_back();
  bool found = false;
  ChangeStore(root_, access_, "Failed to delete the key " + Quoted(key), [&](TRegNode& root) {
    TRegNode* parent = FindPath(root, target);
    if (parent == nullptr) return false;
    for (auto it = parent->Keys.begin(); it != parent->Keys.end(); ++it)
      if (SameName(it->Name, leaf)) {
        parent->Keys.erase(it);
        found = true;
        return true;
      }
    return false;
  });
  return found;
}

// Copies the key's subtree to newName, creating missing parents, and removes the source when
// deleteOld is set. Returns false when either name is invalid or the root, the source is missing
// or the target exists.
bool TRegistry::MoveKey(std::string_view oldName, std::string_view newName, bool deleteOld) {
  std::vector<std::string> from, to;
  try {
    from = Resolve(oldName);
    to = Resolve(newName);
  } catch (const ERegistryException&) {
    return false;
  }
  if (from.empty() || to.empty()) return false;
  // A key cannot move into itself.
  bool inside = to.size() >= from.size();
  // Moving A to a\B is refused, since A matches a without regard to case. Moving a key onto itself
  // is refused too.
  for (std::size_t i = 0; inside && i < from.size(); ++i) inside = SameName(from[i], to[i]);
  if (inside) return false;
  bool moved = false;
  ChangeStore(root_, access_, "Failed to move the key " + Quoted(oldName), [&](TRegNode& root) {
    const TRegNode* source = FindPath(root, from);
    if (source == nullptr || FindPath(root, to) != nullptr) return false;
    // Copied before CreatePath appends, because the push may reallocate the vector that source
    // points into.
    TRegNode copy = *source;
    copy.Name = to.back();
    std::vector<std::string> parentPath(to.begin(), to.end() - 1);
    CreatePath(root, parentPath).Keys.push_back(std::move(copy));
    if (deleteOld) {
      // Looked up again because the insertion above may have moved nodes. The parent exists
      // because the source was found.
      TRegNode* parent = FindPath(root, std::vector<std::string>(from.begin(), from.end() - 1));
      for (auto it = parent->Keys.begin(); it != parent->Keys.end(); ++it)
        if (SameName(it->Name, from.back())) {
          parent->Keys.erase(it);
          break;
        }
    }
    moved = true;
    return true;
  });
  return moved;
}

// Exports the key and its subtree as a standalone store whose root is that key, written through
// AtomicReplaceFile with the owner-only mode. Returns false for an invalid or missing key or a
// failed write.
bool TRegistry::SaveKey(std::string_view key, const fs::path& file) const {
  try {
    const auto view = ReadKey(root_, {}, true);
    const TRegNode* node = view.Doc ? FindPath(view.Doc->Root, Resolve(key)) : nullptr;
    if (node == nullptr) return false;
    TRegistryDoc out;
    out.Root = *node;
    out.Root.Name.clear();
    std::error_code ec;
    return AtomicReplaceFile(file, out.Serialize(), ec, kFileMode);
  } catch (const ERegistryException&) {
    return false;
  }
}

}  // namespace sentrova::base
