#pragma once
// An in-memory model of a directory tree (TQFSDirectory with its files
// TQFSFile), file handles that keep the model's sizes up to date
// (TQFSFileHandle), a flat list of found files (TQFSFileList), and the cache file
// "FilesCache.qfc" in which a directory's listing is kept between runs
// (TQFSFilesCache). Also the library's whole-file helpers, each of which first
// asks the instance policy (TMultiInstance::CanAccessFolder) whether the file's
// folder may be used, and fails quietly when not.
//
// Paths use "/". A directory's name is its path below its owner; a root's name
// is its whole path ("/srv/media"). File names compare exactly, as the file
// system does; listings are ordered by TextCompare (letter case ignored), equal
// names by their exact bytes. Masks ignore letter case.
//
// Threads: a directory's total size and a file's size are kept under locks of
// their own, so handles on several threads may write to files of one directory.
// The lists themselves are not locked: a listing is built, loaded and saved on
// one thread, and a directory is destroyed only when no other thread uses its
// files or handles.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UFileDescriptor.h"
#include "lib/base/UFilesCacheData.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/USimpleObjectList.h"

namespace sentrova::base {

// File attribute bits (TFindRecord.Attr).
inline constexpr std::int32_t faReadOnly = 0x01;   // nobody may write it
inline constexpr std::int32_t faHidden = 0x02;     // the name starts with "."
inline constexpr std::int32_t faSysFile = 0x04;    // neither a regular file nor a directory
inline constexpr std::int32_t faDirectory = 0x10;
inline constexpr std::int32_t faNormal = 0x80;     // none of the others
inline constexpr std::int32_t faSymLink = 0x400;   // the name is a symbolic link

// File open modes: one access mode, optionally with one share mode, or fmCreate
// (create or empty the file, then read and write). Share modes are accepted and
// not enforced. New files get mode 0600. Descriptors are not inherited by
// programs this process starts.
inline constexpr std::uint32_t fmOpenRead = 0x0000;
inline constexpr std::uint32_t fmOpenWrite = 0x0001;
inline constexpr std::uint32_t fmOpenReadWrite = 0x0002;
inline constexpr std::uint32_t fmShareCompat = 0x0000;
inline constexpr std::uint32_t fmShareExclusive = 0x0010;
inline constexpr std::uint32_t fmShareDenyWrite = 0x0020;
inline constexpr std::uint32_t fmShareDenyRead = 0x0030;
inline constexpr std::uint32_t fmShareDenyNone = 0x0040;
inline constexpr std::uint32_t fmCreate = 0xFF00;

struct TQFSFileInfo {
  std::string Path;  // the folder, ending in "/"
  TFindRecord Info;
};

enum class TQFSDirectoryType { dtRoot = 0, dtDirectory = 1 };
enum class TQFSFileListSortType { fsSortByName = 0, fsSortByFullPath = 1 };
enum class TQFSFileHandleOrigin { foBegin = 0, foCurrent = 1, foEnd = 2 };

// The find record of a file on disk (attributes from lstat / stat, the date from
// the modification time); false when it cannot be read.
bool ReadFindRecord(std::string_view fileName, TFindRecord& record);

class TQFSDirectory;
class TQFSFileHandle;

// A found-files list.
class TQFSFileList {
 public:
  void Add(std::string_view path, const TFindRecord& info);
  void Clear() { items_.clear(); }
  // Nothing for an index out of range.
  void Delete(int index);
  // By name, or by path and name (TextCompare, exact bytes breaking ties); other
  // values leave the order.
  void Sort(TQFSFileListSortType sortType);
  // Each entry's path followed by its name.
  TStringArray ToArray() const;
  int Count() const { return static_cast<int>(items_.size()); }
  // nullptr out of range.
  const TQFSFileInfo* Items(int index) const;

 private:
  std::vector<TQFSFileInfo> items_;
};

// A file of a directory model. Its open handles are closed when it goes.
class TQFSFile {
 public:
  // Raises std::runtime_error "Invalid owner" (no owner), "Invalid file name"
  // (empty once trimmed) or "Invalid file size" (negative). Files made here are
  // not listed by the owner: TQFSDirectory::AddFile lists them.
  TQFSFile(TQFSDirectory* owner, std::string_view name, std::int32_t attr, std::int64_t size, TDateTime date);
  ~TQFSFile();
  TQFSFile(const TQFSFile&) = delete;
  TQFSFile& operator=(const TQFSFile&) = delete;

  // Under the file lock: the size grows by amount (nothing for 0 or less), and
  // the directory's total with it.
  void Grow(std::int64_t amount);
  // Under the file lock: the size shrinks by amount, not below 0, and the
  // directory's total by what was removed.
  void Shrink(std::int64_t amount);
  std::string FullPath() const;

  TQFSDirectory& Owner() const { return *owner_; }
  const std::string& Name() const { return name_; }
  std::int64_t Size() const;
  std::int32_t Attr = 0;
  TDateTime Date = 0;
  int HandleCount() const;

  // The file lock (re-entrant), which handles take for Lock / Unlock and writes.
  void Lock() const { lock_.lock(); }
  void Unlock() const { lock_.unlock(); }

 private:
  friend class TQFSFileHandle;
  friend class TQFSDirectory;
  void Attach(TQFSFileHandle* handle);
  void Detach(TQFSFileHandle* handle);
  // Closes every open handle and lets it go.
  void CloseHandles();

  TQFSDirectory* owner_;
  std::string name_;
  std::int64_t size_;
  std::vector<TQFSFileHandle*> handles_;  // not owned: each handle leaves when it goes
  mutable std::mutex handlesLock_;
  mutable std::recursive_mutex lock_;
};

// An open file: of a TQFSFile, whose size it keeps up to date, or of a path.
class TQFSFileHandle {
 public:
  // Opens the file's full path and joins its handle list. Raises
  // std::runtime_error "Invalid owner" without a file and "Error while opening
  // the file <path>" when the open fails.
  TQFSFileHandle(TQFSFile* owner, std::uint32_t flags);
  // Opens the trimmed path; raises "Error while opening the file <path>".
  TQFSFileHandle(std::string_view fileFullPath, std::uint32_t flags);
  ~TQFSFileHandle();
  TQFSFileHandle(const TQFSFileHandle&) = delete;
  TQFSFileHandle& operator=(const TQFSFileHandle&) = delete;

  // The owner file's lock; nothing without an owner.
  void Lock();
  void Unlock();

  // The new position; -1 on failure.
  std::int64_t Seek(std::int64_t offset, TQFSFileHandleOrigin origin);
  std::int64_t Pos();
  // The bytes read (-1 on failure); with failRead a short read or a failure
  // raises EReadError.
  std::int32_t Read(void* buffer, std::int32_t count, bool failRead = false);
  // The bytes written; -1 for a count of 0 or less and for a failure. A failure
  // raises EWriteError with failWrite, and so does a short write. A write past
  // the owner's size grows the owner.
  std::int32_t Write(const void* buffer, std::int32_t count, bool failWrite = false);
  // The next line, from the position: the bytes up to CR or LF (one CR and then
  // one LF consumed); the rest of the file when no line end follows; empty at
  // the end. The position moves past what was consumed.
  std::string ReadUTF8Line();
  // The same, the bytes read as Windows-1252 (returned as UTF-8).
  std::string ReadAnsiLine();
  // Moves the end of the file by amount (a negative amount shortens it, at most
  // to 0); the owner grows or shrinks with it; the position stays.
  bool Grow(std::int64_t amount);

  TQFSFile* Owner() const { return owner_; }
  bool IsOpen() const { return fd_.IsOpen(); }
  const std::string& FileName() const { return fileName_; }
  const std::string& FullPath() const { return fullPath_; }

 private:
  friend class TQFSFile;
  void Open(std::uint32_t flags);
  // The file goes: close, and forget it.
  void Release();
  std::string ReadLine(bool ansi);

  TQFSFile* owner_ = nullptr;
  TFileDescriptor fd_;
  std::string fileName_;
  std::string fullPath_;
};

class TQFSFilesCache {
 public:
  // Raises std::runtime_error "Invalid directory for cache file" without a directory.
  TQFSFilesCache(TQFSDirectory* directory, std::string_view fileName);

  // Writes the directory's own files to the cache file (UFilesCacheData.h),
  // replacing it whole; a failed save leaves no cache file. Nothing when the
  // folder does not exist.
  void SaveCacheFile();
  // Replaces the directory's files by those of the cache file, then deletes the
  // file (a listing loads once). A cache file that is missing, of another
  // version or length, with a wrong digest, a negative size or a name that is
  // not a bare file name loads as false with no files.
  bool LoadCacheFile();
  void InvalidateCacheFile();
  std::string CacheFileFullPath() const;

 private:
  TQFSDirectory* directory_;
  std::string fileName_;
};

class TQFSDirectory {
 public:
  // A directory without an owner. Raises std::runtime_error "Invalid directory
  // name" when the trimmed name is empty.
  TQFSDirectory(std::string_view name, TQFSDirectoryType dirType, bool useFilesCache);
  // Closes the files' open handles; saves the cache file when UseFilesCache,
  // else deletes it; then frees files and sub-directories.
  ~TQFSDirectory();
  TQFSDirectory(const TQFSDirectory&) = delete;
  TQFSDirectory& operator=(const TQFSDirectory&) = delete;

  // A sub-directory, owned by this one (it goes with it).
  TQFSDirectory& AddDirectory(std::string_view name, TQFSDirectoryType dirType, bool useFilesCache);
  // The file of that (trimmed) name: an existing one unchanged, else a new one,
  // whose size joins the total. Raises as TQFSFile does.
  TQFSFile* AddFile(std::string_view name, std::int32_t attr, std::int64_t size, TDateTime date);
  // nullptr when none has that (trimmed) name.
  TQFSFile* FindFile(std::string_view name) const;
  void ClearFiles();
  // Adds each file matching mask (MatchesFileMask), in order, then searches the
  // sub-directories while depth (-1: unlimited) stays 0 or more after taking
  // one off. False only without a list.
  bool FindFiles(std::string_view mask, TQFSFileList* list, int depth) const;
  std::string FullPath() const;

  TQFSDirectory* Owner() const { return owner_; }
  const std::string& Name() const { return name_; }
  TQFSDirectoryType DirType() const { return dirType_; }
  std::int64_t TotalSize() const;
  bool UseFilesCache = false;
  TQFSFilesCache& FilesCache() { return *filesCache_; }
  int FileCount() const { return files_.Count(); }
  TQFSFile* Files(int index) const { return files_[index].get(); }
  int DirectoryCount() const { return directories_.Count(); }
  TQFSDirectory* Directories(int index) const { return directories_[index].get(); }

  static constexpr std::string_view kFilesCacheName = "FilesCache.qfc";

 private:
  friend class TQFSFile;

  // Files in name order (see the unit's comment).
  class TFileList : public TSimpleObjectOwnerList<TQFSFile> {
   public:
    TFileList();
    int Find(std::string_view name) const;

   protected:
    int Compare(const TItem& left, const TItem& right) const override;
  };

  TQFSDirectory(TQFSDirectory* owner, std::string_view name, TQFSDirectoryType dirType, bool useFilesCache);
  // Adds delta to the total, which never goes below 0.
  void ChangeTotal(std::int64_t delta);

  TQFSDirectory* owner_;
  std::string name_;
  TQFSDirectoryType dirType_;
  std::int64_t totalSize_ = 0;
  mutable std::mutex sizeLock_;
  TSimpleObjectOwnerList<TQFSDirectory> directories_;
  TFileList files_;
  std::unique_ptr<TQFSFilesCache> filesCache_;
};

// ---------------------------------------------------------------------------
// File helpers. Each takes an absolute path (a relative one fails) and fails
// when the instance policy refuses the folder of the file it would touch (for
// the readers and openers, the file a symbolic link leads to). None raises.
// The helpers that replace a file's content never follow a link at the name:
// the link itself is replaced and the file it pointed to stays as it was.

// The folder and its parents exist or were made.
bool ForceDirectoriesChecked(std::string_view folder);
// The file was created (mode 0600) or emptied (replaced by an empty file that
// keeps its mode).
bool CreateEmptyFileChecked(std::string_view fileName);
bool DeleteFileChecked(std::string_view fileName);
// nullptr when refused or when the file cannot be opened.
std::unique_ptr<TQFSFileHandle> OpenFileChecked(std::string_view fileName, std::uint32_t flags);
// A file (not a folder) of that name exists, links followed.
bool FileExistsChecked(std::string_view fileName);
// The whole regular file; data is left as it was on failure.
bool ReadFileBytes(std::string_view fileName, TBytes& data);
// Makes the folder, then replaces the file whole (a temporary file beside it,
// flushed and renamed over it): on failure the old file stays as it was. A new
// file (also one in place of a symbolic link) gets mode 0600, a replaced
// regular file keeps its mode. An empty array writes an
// empty file and answers false.
bool WriteFileBytes(std::string_view fileName, const TBytes& data);
// The library's temporary folder, ending in "/": "Sentrova" in the folder named
// by TEMP (else TMPDIR), else "Temp" in the program's folder; then the instance
// sub-folder. Folders are made with mode 0700; one that is a symbolic link,
// belongs to another user or is open to group or others is refused, and the
// result is empty.
std::string GetProductTempDir();

}  // namespace sentrova::base
