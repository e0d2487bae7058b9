#include "lib/base/UAtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <utility>

namespace sentrova::base {
namespace {

namespace fs = std::filesystem;

std::error_code LastError() { return {errno, std::system_category()}; }

// Closes a descriptor when it goes out of scope.
class TFd {
 public:
  explicit TFd(int fd = -1) : fd_(fd) {}
  ~TFd() { Reset(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }
  void Reset(int fd) {
    Reset();
    fd_ = fd;
  }
  // Closes now; false when close reports an error (the data may not have reached the disk).
  bool Reset() {
    if (fd_ < 0) return true;
    const bool ok = ::close(std::exchange(fd_, -1)) == 0;
    return ok;
  }

 private:
  int fd_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string RandomSuffix() {
  thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t value = generator();
  std::string text(12, '0');
  for (auto& c : text) {
    c = kDigits[value & 15];
    value >>= 4;
  }
  return text;
}

}  // namespace

bool AtomicReplaceFile(const fs::path& target, const void* data, std::size_t size, std::error_code& ec,
                       std::optional<fs::perms> mode) {
  ec.clear();
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  // The name itself, links not followed: a symbolic link there is replaced like
  // a missing file, and what it points to is neither written nor asked about.
  struct stat existing {};
  const bool present = ::lstat(target.c_str(), &existing) == 0;
  const bool link = present && S_ISLNK(existing.st_mode);
  if (present && !link && !S_ISREG(existing.st_mode)) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  const bool exists = present && !link;
  // In place of a link to a regular file, the new file takes the permission
  // bits readers found there, never its owner.
  struct stat pointed {};
  const bool linkedFile = link && ::stat(target.c_str(), &pointed) == 0 && S_ISREG(pointed.st_mode);

  fs::path temp;
  TFd fd;
  for (int attempt = 0; attempt < 16 && fd.Get() < 0; ++attempt) {
    temp = folder / ("." + target.filename().string() + "." + RandomSuffix() + ".tmp");
    // Without an explicit mode a new file gets what the umask leaves of 0666.
    const mode_t openMode = mode || exists || linkedFile ? 0600 : 0666;
    fd.Reset(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, openMode));
    if (fd.Get() < 0 && errno != EEXIST) break;
  }
  if (fd.Get() < 0) {
    ec = LastError();
    return false;
  }

  bool ok = true;
  if (mode) {
    ok = ::fchmod(fd.Get(), static_cast<mode_t>(*mode) & 07777) == 0;
  } else if (exists) {
    ok = ::fchmod(fd.Get(), existing.st_mode & 07777) == 0;
    // Keep the owner where we may; a process that may not change it leaves it at its own.
    if (ok && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid()))
      (void)::fchown(fd.Get(), existing.st_uid, existing.st_gid);
  } else if (linkedFile) {
    ok = ::fchmod(fd.Get(), pointed.st_mode & 07777) == 0;
  }
  ok = ok && WriteAll(fd.Get(), static_cast<const std::uint8_t*>(data), size);
  ok = ok && ::fsync(fd.Get()) == 0;
  if (!ok) ec = LastError();
  if (!fd.Reset() && ok) {
    ok = false;
    ec = LastError();
  }
  if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
    ok = false;
    ec = LastError();
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename reaches the disk with the folder.
  const TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() >= 0) (void)::fsync(dir.Get());
  return true;
}

bool AtomicReplaceFile(const fs::path& target, std::string_view data, std::error_code& ec,
                       std::optional<fs::perms> mode) {
  return AtomicReplaceFile(target, data.data(), data.size(), ec, mode);
}

bool AtomicReplaceFile(const fs::path& target, const std::vector<std::uint8_t>& data, std::error_code& ec,
                       std::optional<fs::perms> mode) {
  return AtomicReplaceFile(target, data.data(), data.size(), ec, mode);
}

TFolderLock::TFolderLock(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    ec = LastError();
    return;
  }
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    ec = LastError();
    ::close(std::exchange(fd_, -1));
    return;
  }
}

TFolderLock::~TFolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

}  // namespace sentrova::base
