#pragma once
// Whole-file writes that never leave a file half-written, and a lock that the
// writers of one folder take while they re-read and replace a file there.
//
// AtomicReplaceFile writes the new content to a temporary file beside the
// target, flushes it to disk, renames it over the target and flushes the folder:
// a reader sees either the old content or the new one, also after a crash.
// Links are never followed: a symbolic link at the target's name is itself
// replaced by the new file, and the file it pointed to stays as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace sentrova::base {

// mode: the permission bits of the new file. When unset, an existing regular
// file's bits (and, where permitted, its owner) are kept; a file in place of a
// link to a regular file takes that file's bits (not its owner); a new file
// gets 0666 less the process's umask. False with ec set when anything fails; the target is then
// unchanged and no temporary file is left behind.
bool AtomicReplaceFile(const std::filesystem::path& target, const void* data, std::size_t size,
                       std::error_code& ec, std::optional<std::filesystem::perms> mode = std::nullopt);
bool AtomicReplaceFile(const std::filesystem::path& target, std::string_view data, std::error_code& ec,
                       std::optional<std::filesystem::perms> mode = std::nullopt);
bool AtomicReplaceFile(const std::filesystem::path& target, const std::vector<std::uint8_t>& data,
                       std::error_code& ec, std::optional<std::filesystem::perms> mode = std::nullopt);

// An advisory lock (flock) on a folder, held while the object lives. Writers
// that re-read, change and replace a file of the folder hold it exclusively, so
// that no writer's change is lost to another's. Readers need none: the content
// they see is always whole.
class TFolderLock {
 public:
  // Waits for the lock. Locked() is false when the folder cannot be opened or
  // locked (ec says why).
  TFolderLock(const std::filesystem::path& folder, std::error_code& ec);
  ~TFolderLock();
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

  bool Locked() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace sentrova::base
