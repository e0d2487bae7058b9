// General helpers of the class library: path texts and file masks.
#include "lib/base/UFuncoes.h"

#include <string>

#include "base/Utf.h"

namespace sentrova::base {

// ---------------------------------------------------------------------------
// Paths and masks

bool IsPathDelimiter(char c) { return c == '/' || c == '\\'; }

// Trims and appends a delimiter when none ends the path, using a backslash only if the path has
// backslashes and no slashes, e.g. "C:\data" gives "C:\data\"; blank input comes back untouched.
std::string NormalizeDirPath(std::string_view path) {
  std::string t = Trim(path);
  if (t.empty()) return std::string(path);
  if (!IsPathDelimiter(t.back())) {
    const bool backslashes = t.find('\\') != std::string::npos && t.find('/') == std::string::npos;
    t.push_back(backslashes ? '\\' : '/');
  }
  return t;
}

namespace {

// Case-folded path text in which both delimiters are the same.
std::u16string PathKey(std::string_view path) {
  // Normalizing first makes "a/b" and "a/b/" give the same key, and the trailing '/' stops
  // "c:/ab/" from starting with "c:/a/".
  std::u16string u = dossiva::base::Utf8ToUtf16(NormalizeDirPath(path));
  for (auto& c : u) c = LowerChar(c);
  for (auto& c : u)
    if (c == u'\\') c = u'/';
  return u;
}

}  // namespace

bool SamePath(std::string_view a, std::string_view b) { return PathKey(a) == PathKey(b); }

bool IsPathInside(std::string_view parent, std::string_view child) {
  const std::u16string p = PathKey(parent);
  const std::u16string c = PathKey(child);
  // Without this check the empty key would be a prefix of every child.
  if (Trim(parent).empty()) return false;  // an empty parent contains nothing
  // Strict containment: a child equal to the parent is not inside it.
  return c.size() > p.size() && c.compare(0, p.size(), p) == 0;
}

bool SameOrInsidePath(std::string_view parent, std::string_view child) {
  return SamePath(parent, child) || IsPathInside(parent, child);
}

bool GetDriveRoot(std::string_view path, std::string& root) {
  // Only a letter, a colon and a backslash count as a root; "C:/x" does not.
  if (path.size() < 3) return false;
  const char l = path[0];
  if (!((l >= 'A' && l <= 'Z') || (l >= 'a' && l <= 'z')) || path[1] != ':' || path[2] != '\\')
    return false;
  root = std::string(path.substr(0, 3));
  return true;
}

bool HasDriveRoot(std::string_view path) {
  std::string root;
  return GetDriveRoot(path, root);
}

// E.g. "C:\a\b\c" gives "a" with rest "b\c"; a path with no delimiter is returned whole with rest
// cleared, and a leading delimiter gives an empty name.
std::string ExtractFirstDirName(std::string_view path, std::string& rest) {
  const std::string t = Trim(path);
  std::string_view s = t;
  std::string root;
  if (GetDriveRoot(s, root)) s.remove_prefix(3);
  std::size_t i = 0;
  while (i < s.size() && !IsPathDelimiter(s[i])) ++i;
  if (i == s.size()) {
    rest.clear();
    return std::string(s);
  }
  rest = std::string(s.substr(i + 1));
  return std::string(s.substr(0, i));
}

// Each half of the name and mask, split at the last dot, matches if the mask half is exactly "*"
// or equal ignoring case; "*.txt" matches "Notes.TXT", but "a*.txt" only matches the name "a*".
bool MatchesFileMask(std::string_view fileName, std::string_view mask) {
  auto split = [](std::string_view s, std::string_view& name, std::string_view& ext) {
    const auto dot = s.rfind('.');
    if (dot == std::string_view::npos) {
      name = s;
      ext = {};
    } else {
      name = s.substr(0, dot);
      ext = s.substr(dot + 1);
    }
  };
  std::string_view fn, fe, mn, me;
  split(fileName, fn, fe);
  split(mask, mn, me);
  auto part = [](std::string_view value, std::string_view m) {
    return m == "*" || TextEquals(value, m);
  };
  return part(fn, mn) && part(fe, me);
}

}  // namespace sentrova::base
