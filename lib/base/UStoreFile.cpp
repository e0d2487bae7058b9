/*
 * Provides the file helpers the shared store relies on: case-insensitive name matching, a
 * stat-based signature that tells one state of a file from another, and a whole-file read. The
 * read reports a missing file as success, so callers can treat it as an empty document.
 */
#include "lib/base/UStoreFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

bool SameNameNoCase(std::string_view a, std::string_view b) {
  // Equal-length all-ASCII names are folded byte by byte; any byte of 0x80 or more falls back to
  // LowerCase on both whole strings.
  if (a.size() == b.size()) {
    bool ascii = true, equal = true;
    for (std::size_t i = 0; i < a.size() && equal; ++i) {
      const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 0x80 || y >= 0x80) {
        ascii = false;
        break;
      }
      // Only 'A'..'Z' fold: 'Q' (81) becomes 'q' (113).
      equal = (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
    }
    if (ascii) return equal;
  } else {
    // Texts of another length can still be equal once folded only outside ASCII.
    bool ascii = true;
    for (const char c : a) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    for (const char c : b) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    // ASCII texts of different lengths can never match.
    if (ascii) return false;
  }
  return LowerCase(a) == LowerCase(b);
}

TFileSignature FileSignatureOf(const std::filesystem::path& file) {
  struct stat st {};
  // A failed stat, including a missing file, yields an all-zero signature with Exists false, so
  // two missing states compare equal.
  if (::stat(file.c_str(), &st) != 0) return {};
  TFileSignature s;
  s.Exists = true;
  s.Device = st.st_dev;
  s.Inode = st.st_ino;
  s.Size = static_cast<unsigned long long>(st.st_size);
  // 2 s and 500 ns give 2000000500.
  s.ModifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  s.ChangedNs = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec;
  return s;
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& text, bool& exists, std::error_code& ec) {
  text.clear();
  exists = false;
  ec.clear();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return true;
    ec = {errno, std::system_category()};
    return false;
  }
  exists = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal is retried, not reported.
      if (errno == EINTR) continue;
      ec = {errno, std::system_category()};
      ::close(fd);
      return false;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

}  // namespace sentrova::base
