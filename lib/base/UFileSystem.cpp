/*
 * Keeps an in-memory tree of folders and file records for a disk folder, plus helpers that touch
 * real files only after the multi-instance policy admits the folder. A TQFSDirectory owns its
 * subfolders and a name-sorted list of TQFSFile records. Size changes on a record also move the
 * running total of its directory. A TQFSFileHandle made from a record registers with it, so its
 * writes and truncations update that size, and the record releases its handles when it goes. Each
 * directory saves its listing to a cache file when destroyed, and LoadCacheFile rebuilds the
 * records from it.
 */
#include "lib/base/UFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "lib/base/UAtomicFile.h"
#include "lib/base/ULibraryLoader.h"
#include "lib/base/UMultiInstance.h"
#include "lib/base/UStreams.h"

namespace sentrova::base {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kLineChunk = 4096;

// Adds a slash only when the folder lacks one: ("a", "b") and ("a/", "b") both give "a/b", and
// ("", "b") gives "/b". An empty name leaves the folder path ending in a slash.
std::string JoinPath(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// Order of file names: TextCompare, the exact bytes breaking ties.
int CompareNames(std::string_view a, std::string_view b) {
  // Returns 0 only for identical bytes, so the sorted file list never treats two different names
  // as one entry.
  const int c = TextCompare(a, b);
  if (c != 0) return c;
  const int exact = a.compare(b);
  return exact < 0 ? -1 : (exact > 0 ? 1 : 0);
}

// Whether the instance policy lets this process use the folder of path: path
// itself when it is a folder, else the folder of the file (of the file a
// symbolic link leads to, when followLinks). Relative paths are refused.
bool Allowed(std::string_view path, bool isFolder, bool followLinks) {
  if (path.empty()) return false;
  const fs::path p(path);
  if (!p.is_absolute()) return false;
  fs::path folder;
  if (isFolder) {
    folder = p;
  } else if (followLinks) {
    std::error_code ec;
    // weakly_canonical resolves links along the part of the path that exists; any error refuses
    // access instead of falling back to the unresolved folder.
    const fs::path target = fs::weakly_canonical(p, ec);
    if (ec) return false;
    folder = target.parent_path();
  } else {
    folder = p.parent_path();
  }
  return TMultiInstance::CanAccessFolder(folder.string());
}

TDateTime ModificationDate(const struct stat& st) {
  const auto since = std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
  return TimePointToDateTime(std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since)));
}

// A private folder of this user: made with mode 0700 when missing; refused when
// it is a symbolic link or not a folder, belongs to another user or is open to
// group or others.
bool EnsurePrivateFolder(const fs::path& folder) {
  // EEXIST is accepted so that an existing folder is checked below. Any other mkdir failure
  // refuses, a missing parent included, since only the last level is made.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// An absolute folder from an environment variable; nothing when unset, empty or relative.
std::optional<fs::path> FolderFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  fs::path folder(value);
  if (!folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

// Returns false, with record untouched, when lstat fails. A link gets faSymLink, and then its
// target's stat replaces its own, so type, size and date describe the target. A dangling link
// keeps its own stat and is not marked faSysFile. Folders get size 0, and faNormal is used when no
// other bit is set.
bool ReadFindRecord(std::string_view fileName, TFindRecord& record) {
  const std::string path(fileName);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  std::int32_t attr = 0;
  if (S_ISLNK(st.st_mode)) {
    attr |= faSymLink;
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0) st = target;
  }
  const std::string name = fs::path(path).filename().string();
  if (S_ISDIR(st.st_mode)) attr |= faDirectory;
  else if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) attr |= faSysFile;
  // Read-only only when none of owner, group or others has a write bit.
  if ((st.st_mode & 0222) == 0) attr |= faReadOnly;
  if (!name.empty() && name[0] == '.') attr |= faHidden;
  if (attr == 0) attr = faNormal;
  record.Name = name;
  record.Attr = attr;
  record.Size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
  record.Date = ModificationDate(st);
  return true;
}

// ---------------------------------------------------------------------------
// TQFSFileList

void TQFSFileList::Add(std::string_view path, const TFindRecord& info) {
  items_.push_back(TQFSFileInfo{std::string(path), info});
}

void TQFSFileList::Delete(int index) {
  if (index >= 0 && index < Count()) items_.erase(items_.begin() + index);
}

// The stable sorts keep entries with equal keys in their current order. The full-path sort
// compares Path followed by Name as one string.
void TQFSFileList::Sort(TQFSFileListSortType sortType) {
  switch (sortType) {
    case TQFSFileListSortType::fsSortByName:
      std::stable_sort(items_.begin(), items_.end(), [](const TQFSFileInfo& a, const TQFSFileInfo& b) {
        return CompareNames(a.Info.Name, b.Info.Name) < 0;
      });
      break;
    case TQFSFileListSortType::fsSortByFullPath:
      std::stable_sort(items_.begin(), items_.end(), [](const TQFSFileInfo& a, const TQFSFileInfo& b) {
        return CompareNames(a.Path + a.Info.Name, b.Path + b.Info.Name) < 0;
      });
      break;
  }
}

TStringArray TQFSFileList::ToArray() const {
  TStringArray out;
  out.reserve(items_.size());
  for (const auto& item : items_) out.push_back(item.Path + item.Info.Name);
  return out;
}

const TQFSFileInfo* TQFSFileList::Items(int index) const {
  return index >= 0 && index < Count() ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

// ---------------------------------------------------------------------------
// TQFSFile

TQFSFile::TQFSFile(TQFSDirectory* owner, std::string_view name, std::int32_t attr, std::int64_t size, TDateTime date)
    : Attr(attr), Date(date), owner_(owner), name_(Trim(name)), size_(size) {
  if (owner == nullptr) throw std::runtime_error("Invalid owner");
  // The name was trimmed first, so an all-blank name throws too.
  if (name_.empty()) throw std::runtime_error("Invalid file name");
  if (size < 0) throw std::runtime_error("Invalid file size");
}

// Releasing the handles first means none keeps a pointer to this record or tries to detach from it
// later.
TQFSFile::~TQFSFile() { CloseHandles(); }

void TQFSFile::Grow(std::int64_t amount) {
  if (amount <= 0) return;
  // Non-positive amounts are ignored. Otherwise the record's size and the directory total change
  // together while the file lock is held.
  const std::lock_guard guard(lock_);
  size_ += amount;
  owner_->ChangeTotal(amount);
}

void TQFSFile::Shrink(std::int64_t amount) {
  if (amount <= 0) return;
  const std::lock_guard guard(lock_);
  // Clamped to the current size: a 10-byte record shrunk by 25 drops to 0 and takes 10 off the
  // directory total.
  const std::int64_t removed = std::min(amount, size_);
  size_ -= removed;
  owner_->ChangeTotal(-removed);
}

std::int64_t TQFSFile::Size() const {
  const std::lock_guard guard(lock_);
  return size_;
}

std::string TQFSFile::FullPath() const { return JoinPath(owner_->FullPath(), name_); }

int TQFSFile::HandleCount() const {
  const std::lock_guard guard(handlesLock_);
  return static_cast<int>(handles_.size());
}

void TQFSFile::Attach(TQFSFileHandle* handle) {
  const std::lock_guard guard(handlesLock_);
  handles_.push_back(handle);
}

void TQFSFile::Detach(TQFSFileHandle* handle) {
  const std::lock_guard guard(handlesLock_);
  std::erase(handles_, handle);
}

// The list is swapped out under handlesLock_ and released outside it. Release clears each handle's
// owner, so a handle destroyed afterwards does not come back to Detach.
void TQFSFile::CloseHandles() {
  std::vector<TQFSFileHandle*> handles;
  {
    const std::lock_guard guard(handlesLock_);
    handles.swap(handles_);
  }
  for (auto* handle : handles) handle->Release();
}

// ---------------------------------------------------------------------------
// TQFSFileHandle

TQFSFileHandle::TQFSFileHandle(TQFSFile* owner, std::uint32_t flags) {
  if (owner == nullptr) throw std::runtime_error("Invalid owner");
  fullPath_ = owner->FullPath();
  fileName_ = owner->Name();
  // Open runs before the owner is stored and the handle attached, so a failed open throws without
  // the record ever listing this handle.
  Open(flags);
  owner_ = owner;
  owner->Attach(this);
}

// A handle with no record: Lock and Unlock do nothing, and writes or truncation change no recorded
// size.
TQFSFileHandle::TQFSFileHandle(std::string_view fileFullPath, std::uint32_t flags) : fullPath_(Trim(fileFullPath)) {
  fileName_ = fs::path(fullPath_).filename().string();
  Open(flags);
}

TQFSFileHandle::~TQFSFileHandle() {
  if (owner_ != nullptr) owner_->Detach(this);
}

void TQFSFileHandle::Open(std::uint32_t flags) {
  int mode = O_CLOEXEC;
  bool valid = true;
  // fmCreate counts only when all its bits are set; it opens for reading and writing and empties
  // an existing file.
  if ((flags & fmCreate) == fmCreate) {
    mode |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    // Otherwise the two low bits choose the access. The remaining value leaves valid false, so
    // nothing is opened and the throw below follows.
    switch (flags & 3u) {
      case fmOpenRead: mode |= O_RDONLY; break;
      case fmOpenWrite: mode |= O_WRONLY; break;
      case fmOpenReadWrite: mode |= O_RDWR; break;
      default: valid = false;
    }
  }
  if (valid && !fullPath_.empty()) fd_.Reset(::open(fullPath_.c_str(), mode, 0600));
  struct stat st {};
  // A folder can be opened read-only, so it is closed here and treated as a failure, as is a
  // failing fstat.
  if (fd_.IsOpen() && (::fstat(fd_.Get(), &st) != 0 || S_ISDIR(st.st_mode))) fd_.Close();
  if (!fd_.IsOpen()) throw std::runtime_error("Error while opening the file " + fullPath_);
}

void TQFSFileHandle::Release() {
  owner_ = nullptr;
  fd_.Close();
}

void TQFSFileHandle::Lock() {
  if (owner_ != nullptr) owner_->Lock();
}

void TQFSFileHandle::Unlock() {
  if (owner_ != nullptr) owner_->Unlock();
}

std::int64_t TQFSFileHandle::Seek(std::int64_t offset, TQFSFileHandleOrigin origin) {
  int whence = SEEK_SET;
  if (origin == TQFSFileHandleOrigin::foCurrent) whence = SEEK_CUR;
  else if (origin == TQFSFileHandleOrigin::foEnd) whence = SEEK_END;
  return ::lseek(fd_.Get(), offset, whence);
}

std::int64_t TQFSFileHandle::Pos() { return ::lseek(fd_.Get(), 0, SEEK_CUR); }

// Reads until count bytes or end of file, retrying on EINTR. Without failRead it returns the bytes
// read (0 at end), or -1 on an error even after partial data. With failRead, an error or a short
// read throws EReadError.
std::int32_t TQFSFileHandle::Read(void* buffer, std::int32_t count, bool failRead) {
  if (count <= 0) return 0;
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_.Get(), p + done, static_cast<std::size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (failRead) throw EReadError();
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::int32_t>(n);
  }
  if (failRead && done < count) throw EReadError();
  return done;
}

std::int32_t TQFSFileHandle::Write(const void* buffer, std::int32_t count, bool failWrite) {
  if (count <= 0) return -1;
  // The owner's size is compared and grown in one piece with the write.
  std::unique_lock<std::recursive_mutex> guard;
  // The lock is recursive because owner_->Grow takes it again while this one is held.
  if (owner_ != nullptr) guard = std::unique_lock(owner_->lock_);
  const std::int64_t start = Pos();
  const std::int64_t size = owner_ != nullptr ? owner_->Size() : 0;
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_.Get(), p + done, static_cast<std::size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<std::int32_t>(n);
  }
  // Only bytes past the recorded size count. With size 100, a write of 20 at position 90 ends at
  // 110 and grows the record by 10. An overwrite inside the file grows nothing, and a failed Pos
  // (start -1) skips the update.
  if (owner_ != nullptr && done > 0 && start >= 0 && start + done > size) owner_->Grow(start + done - size);
  if (done == 0) {
    if (failWrite) throw EWriteError();
    return -1;
  }
  // With failWrite, a short write throws only after the record has been grown for the bytes that
  // did land.
  if (failWrite && done < count) throw EWriteError();
  return done;
}

std::string TQFSFileHandle::ReadLine(bool ansi) {
  // Remembered so that the file can be left just after the line, however far ahead the chunks were
  // read.
  const std::int64_t start = Pos();
  if (start < 0) return {};
  std::string gathered;
  std::string line;
  char chunk[kLineChunk];
  for (;;) {
    const std::int32_t n = Read(chunk, kLineChunk);
    // A read error (-1) is treated as end of file; with nothing gathered, an empty string is
    // returned.
    const bool end = n <= 0;
    if (!end) gathered.append(chunk, static_cast<std::size_t>(n));
    if (gathered.empty()) return {};
    // A negative result, or a CR still open, sends the loop round for another chunk, and the whole
    // gathered buffer is parsed again.
    const int consumed = sentrova::base::ReadUTF8Line(gathered.data(), static_cast<int>(gathered.size()), line, !end);
    // A CR that closes what was read may have its LF in the next piece.
    const bool openCR = !end && consumed == static_cast<int>(gathered.size()) && gathered.back() == '\r';
    if (consumed >= 0 && !openCR) {
      Seek(start + consumed, TQFSFileHandleOrigin::foBegin);
      return ansi ? AnsiToUtf8(line) : line;
    }
  }
}

std::string TQFSFileHandle::ReadUTF8Line() { return ReadLine(false); }

std::string TQFSFileHandle::ReadAnsiLine() { return ReadLine(true); }

// Changes the real length by amount, starting from the size fstat reports rather than the record's
// size. A shrink past zero is clamped: length 30 with amount -50 truncates to 0 and shrinks the
// record by 30. A failed fstat, a failed ftruncate or an int64 overflow returns false and leaves
// the record alone.
bool TQFSFileHandle::Grow(std::int64_t amount) {
  std::unique_lock<std::recursive_mutex> guard;
  if (owner_ != nullptr) guard = std::unique_lock(owner_->lock_);
  struct stat st {};
  if (::fstat(fd_.Get(), &st) != 0) return false;
  const std::int64_t size = st.st_size;
  if (amount < 0 && -amount > size) amount = -size;
  if (amount > std::numeric_limits<std::int64_t>::max() - size) return false;
  if (::ftruncate(fd_.Get(), size + amount) != 0) return false;
  if (owner_ != nullptr) {
    if (amount > 0) owner_->Grow(amount);
    else owner_->Shrink(-amount);
  }
  return true;
}

// ---------------------------------------------------------------------------
// TQFSFilesCache

TQFSFilesCache::TQFSFilesCache(TQFSDirectory* directory, std::string_view fileName)
    : directory_(directory), fileName_(fileName) {
  if (directory == nullptr) throw std::runtime_error("Invalid directory for cache file");
}

std::string TQFSFilesCache::CacheFileFullPath() const { return JoinPath(directory_->FullPath(), fileName_); }

// Goes through DeleteFileChecked, so the policy applies and its result is ignored.
void TQFSFilesCache::InvalidateCacheFile() { DeleteFileChecked(CacheFileFullPath()); }

void TQFSFilesCache::SaveCacheFile() {
  std::error_code ec;
  if (!fs::is_directory(directory_->FullPath(), ec)) return;
  TQFSFileList list;
  // Depth 0 takes only this directory's own records, from memory rather than from disk.
  directory_->FindFiles("*.*", &list, 0);
  std::vector<TFindRecord> files;
  files.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) files.push_back(list.Items(i)->Info);
  // WriteFileBytes also answers false for empty data; whenever it answers false, the cache file is
  // deleted.
  if (!WriteFileBytes(CacheFileFullPath(), MakeFilesCacheData(files))) InvalidateCacheFile();
}

bool TQFSFilesCache::LoadCacheFile() {
  // Records are cleared first, so any failure below leaves the directory with no files and a total
  // of 0.
  directory_->ClearFiles();
  TBytes data;
  std::vector<TFindRecord> files;
  if (!ReadFileBytes(CacheFileFullPath(), data) || !ReadFilesCacheData(data, files)) return false;
  try {
    // AddFile throws for an empty name or a negative size read from the cache, and the records
    // added so far are then dropped.
    for (const auto& file : files) directory_->AddFile(file.Name, file.Attr, file.Size, file.Date);
  } catch (const std::exception&) {
    directory_->ClearFiles();
    return false;
  }
  // A loaded cache is deleted, so each listing is used once until SaveCacheFile writes another.
  InvalidateCacheFile();
  return true;
}

// ---------------------------------------------------------------------------
// TQFSDirectory

TQFSDirectory::TFileList::TFileList() : TSimpleObjectOwnerList(TSimpleDataListOptions{TSimpleDataListOption::loSorted}) {}

int TQFSDirectory::TFileList::Compare(const TItem& left, const TItem& right) const {
  return CompareNames(left->Name(), right->Name());
}

int TQFSDirectory::TFileList::Find(std::string_view name) const {
  return Locate(name, [](const TItem& item, std::string_view value) { return CompareNames(item->Name(), value); }, 0);
}

TQFSDirectory::TQFSDirectory(std::string_view name, TQFSDirectoryType dirType, bool useFilesCache)
    : TQFSDirectory(nullptr, name, dirType, useFilesCache) {}

TQFSDirectory::TQFSDirectory(TQFSDirectory* owner, std::string_view name, TQFSDirectoryType dirType,
                             bool useFilesCache)
    : UseFilesCache(useFilesCache), owner_(owner), name_(Trim(name)), dirType_(dirType) {
  // An empty or all-blank trimmed name throws before the cache object is made. The cache file
  // lives inside this directory.
  if (name_.empty()) throw std::runtime_error("Invalid directory name");
  filesCache_ = std::make_unique<TQFSFilesCache>(this, kFilesCacheName);
}

TQFSDirectory::~TQFSDirectory() {
  // Handles are released first. The save must run before files_ is cleared, since it lists those
  // records.
  for (const auto& file : files_) file->CloseHandles();
  try {
    if (UseFilesCache) filesCache_->SaveCacheFile();
    else filesCache_->InvalidateCacheFile();
  } catch (...) {
    // the listing is lost, nothing else
  }
  filesCache_.reset();
  files_.Clear();
  // Children are freed inside this body, while this directory still stands, because their
  // destructors save their own caches through paths built from this owner.
  directories_.Clear();
}

TQFSDirectory& TQFSDirectory::AddDirectory(std::string_view name, TQFSDirectoryType dirType, bool useFilesCache) {
  // Unlike AddFile, this does not check for duplicate names. The returned reference stays valid
  // while this directory owns the child.
  std::unique_ptr<TQFSDirectory> child(new TQFSDirectory(this, name, dirType, useFilesCache));
  TQFSDirectory& result = *child;
  directories_.Add(std::move(child));
  return result;
}

TQFSFile* TQFSDirectory::AddFile(std::string_view name, std::int32_t attr, std::int64_t size, TDateTime date) {
  // An existing name (after trimming, equal bytes) is returned as it is: the new attributes and
  // size are dropped and the total is unchanged.
  if (TQFSFile* existing = FindFile(name)) return existing;
  auto file = std::make_unique<TQFSFile>(this, name, attr, size, date);
  TQFSFile* result = file.get();
  files_.Add(std::move(file));
  ChangeTotal(size);
  return result;
}

TQFSFile* TQFSDirectory::FindFile(std::string_view name) const {
  const int index = files_.Find(Trim(name));
  return index < 0 ? nullptr : files_[index].get();
}

void TQFSDirectory::ClearFiles() {
  files_.Clear();
  const std::lock_guard guard(sizeLock_);
  totalSize_ = 0;
}

// Adds matching records with a Path ending in a slash, then recurses. Depth -1 is unlimited and 0
// stops here; depth 1 also lists the children, which get depth 0 and stop. Returns false only for
// a null list.
bool TQFSDirectory::FindFiles(std::string_view mask, TQFSFileList* list, int depth) const {
  if (list == nullptr) return false;
  const std::string path = JoinPath(FullPath(), "");
  for (const auto& file : files_)
    if (MatchesFileMask(file->Name(), mask))
      list->Add(path, TFindRecord{file->Name(), file->Attr, file->Size(), file->Date});
  const int next = depth == -1 ? -1 : depth - 1;
  if (depth == -1 || next >= 0)
    for (const auto& directory : directories_) directory->FindFiles(mask, list, next);
  return true;
}

std::string TQFSDirectory::FullPath() const { return owner_ == nullptr ? name_ : JoinPath(owner_->FullPath(), name_); }

std::int64_t TQFSDirectory::TotalSize() const {
  const std::lock_guard guard(sizeLock_);
  return totalSize_;
}

void TQFSDirectory::ChangeTotal(std::int64_t delta) {
  const std::lock_guard guard(sizeLock_);
  // The total never drops below 0, whatever negative delta arrives.
  totalSize_ = std::max<std::int64_t>(totalSize_ + delta, 0);
}

// ---------------------------------------------------------------------------
// File helpers

bool ForceDirectoriesChecked(std::string_view folder) {
  // The policy is asked about the folder itself. Creation errors are not checked; the answer is
  // whether a folder stands there afterwards, so an existing one succeeds.
  try {
    if (!Allowed(folder, true, false)) return false;
    std::error_code ec;
    fs::create_directories(fs::path(folder), ec);
    return fs::is_directory(fs::path(folder), ec);
  } catch (...) {
    return false;
  }
}

namespace {

// Replaces the file at the name, never what a link there points to: a regular
// file keeps its mode, anything new (also in place of a link) gets 0600.
bool ReplaceFileAtName(std::string_view fileName, const TBytes& data) {
  const fs::path file(fileName);
  std::error_code ec;
  // symlink_status does not follow links, so a link at the name, or a failed status read, counts
  // as not a regular file and its replacement gets 0600.
  const bool exists = fs::is_regular_file(fs::symlink_status(file, ec));
  const std::optional<fs::perms> mode =
      exists ? std::nullopt : std::optional<fs::perms>(fs::perms::owner_read | fs::perms::owner_write);
  return AtomicReplaceFile(file, data, ec, mode);
}

}  // namespace

bool CreateEmptyFileChecked(std::string_view fileName) {
  try {
    // The replace result is returned, so an empty file counts as success here, unlike
    // WriteFileBytes.
    return Allowed(fileName, false, false) && ReplaceFileAtName(fileName, {});
  } catch (...) {
    return false;
  }
}

bool DeleteFileChecked(std::string_view fileName) {
  try {
    // The policy is checked without following links, and unlink removes a link itself, not its
    // target.
    return Allowed(fileName, false, false) && ::unlink(std::string(fileName).c_str()) == 0;
  } catch (...) {
    return false;
  }
}

std::unique_ptr<TQFSFileHandle> OpenFileChecked(std::string_view fileName, std::uint32_t flags) {
  try {
    // Here the policy is checked on the folder of the link's target. A failed open throws in the
    // handle constructor and comes back as nullptr.
    if (!Allowed(fileName, false, true)) return nullptr;
    return std::make_unique<TQFSFileHandle>(fileName, flags);
  } catch (...) {
    return nullptr;
  }
}

bool FileExistsChecked(std::string_view fileName) {
  try {
    if (!Allowed(fileName, false, true)) return false;
    struct stat st {};
    return ::stat(std::string(fileName).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  } catch (...) {
    return false;
  }
}

bool ReadFileBytes(std::string_view fileName, TBytes& data) {
  try {
    if (!Allowed(fileName, false, true)) return false;
    const TFileDescriptor fd(::open(std::string(fileName).c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    // Only regular files are read, and on any failure data is left unchanged. The size only sizes
    // the reservation; reading goes on to end of file.
    if (fd.Get() < 0 || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    TBytes out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    std::uint8_t piece[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd.Get(), piece, sizeof piece);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (n == 0) break;
      out.insert(out.end(), piece, piece + n);
    }
    data = std::move(out);
    return true;
  } catch (...) {
    return false;
  }
}

bool WriteFileBytes(std::string_view fileName, const TBytes& data) {
  try {
    if (!Allowed(fileName, false, false)) return false;
    if (!ForceDirectoriesChecked(fs::path(fileName).parent_path().string())) return false;
    // Missing parent folders are made first. Empty data answers false even though the file has
    // been replaced with an empty one.
    return ReplaceFileAtName(fileName, data) && !data.empty();
  } catch (...) {
    return false;
  }
}

std::string GetProductTempDir() {
  try {
    fs::path folder;
    // TEMP is tried before TMPDIR, each only when absolute, with a product folder beneath it; with
    // neither, the folder is Temp under the module folder.
    if (auto temp = FolderFromEnvironment("TEMP")) folder = *temp / "Sentrova";
    else if (auto tmpdir = FolderFromEnvironment("TMPDIR")) folder = *tmpdir / "Sentrova";
    else folder = fs::path(GetModuleDir()) / "Temp";
    // Only the last level is made, so a TEMP or TMPDIR folder that does not exist ends in an empty
    // string, as does any refused level. The result ends with a slash.
    if (!EnsurePrivateFolder(folder)) return {};
    const std::string instance = TMultiInstance::InstanceSubDir();
    if (!instance.empty()) {
      folder /= instance;
      if (!EnsurePrivateFolder(folder)) return {};
    }
    return JoinPath(folder.string(), "");
  } catch (...) {
    return {};
  }
}

}  // namespace sentrova::base
