/*
 * Checks the in-memory directory model (TQFSDirectory, TQFSFile, TQFSFileList), the file handles
 * that keep file sizes and directory totals current, the cache file a directory saves and reloads,
 * and the checked file helpers. Building the model touches no disk, so the model tests use paths
 * that do not exist; handle, cache and helper tests work inside a TTempFolder. The cache is
 * written through a directory built with the cache on and read back with LoadCacheFile. The helper
 * tests check how writes treat links, failures, relative paths, instance folders and the product
 * temp folder.
 */
#include "lib/base/UFileSystem.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "lib/base/UFuncoesCrypt.h"
#include "lib/base/UMultiInstance.h"
#include "lib/base/UQUID.h"
#include "lib/base/UStreams.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;
using sentrova::base::testing::ModeOf;
using sentrova::base::testing::ReadAll;
using sentrova::base::testing::TScopedEnv;
using sentrova::base::testing::TTempFolder;
using sentrova::base::testing::TTestRegistry;
using sentrova::base::testing::WriteAll;

namespace {

namespace fs = std::filesystem;

// Reads the whole file through ReadAll and copies its characters into a byte array, for comparison
// with TBytes values.
TBytes FileBytes(const fs::path& file) {
  const std::string text = ReadAll(file);
  return TBytes(text.begin(), text.end());
}

// Runs action and returns the text of any std::exception it raises, or a marker string if it
// returns normally, so expected errors can sit in a table.
std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(nothing raised)";
}

std::vector<std::string> Names(const TQFSDirectory& dir) {
  std::vector<std::string> names;
  for (int i = 0; i < dir.FileCount(); ++i) names.push_back(dir.Files(i)->Name());
  return names;
}

// ---------------------------------------------------------------------------
// The model

TEST(LibBaseFileSystem, ConstructorsRefuseWhatTheyCannotModel) {
  // The folder does not exist, and the model accepts it because building directories and files
  // does not check the disk; only opening a handle on c.bin shows the failure.
  TQFSDirectory root("/nowhere/model", TQFSDirectoryType::dtRoot, false);
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[] { TQFSDirectory(" \t ", TQFSDirectoryType::dtRoot, false); }, "Invalid directory name"},
      {[&] { root.AddDirectory("  ", TQFSDirectoryType::dtDirectory, false); }, "Invalid directory name"},
      {[] { TQFSFile(nullptr, "a", 0, 0, 0); }, "Invalid owner"},
      {[&] { TQFSFile(&root, "   ", 0, 0, 0); }, "Invalid file name"},
      {[&] { TQFSFile(&root, "a", 0, -1, 0); }, "Invalid file size"},
      {[&] { root.AddFile("b", 0, -5, 0); }, "Invalid file size"},
      {[] { TQFSFileHandle(static_cast<TQFSFile*>(nullptr), fmOpenRead); }, "Invalid owner"},
      {[] { TQFSFileHandle(" /nowhere/x.bin ", fmOpenRead); }, "Error while opening the file /nowhere/x.bin"},
      {[&] { TQFSFileHandle(root.AddFile("c.bin", 0, 0, 0), fmOpenRead); },
       "Error while opening the file /nowhere/model/c.bin"},
      {[] { TQFSFilesCache(nullptr, "FilesCache.qfc"); }, "Invalid directory for cache file"},
  };
  for (const auto& [action, expected] : cases) EXPECT_EQ(Message(action), expected);
  // The one file counted is c.bin, which was added before its handle failed to open; b, with its
  // negative size, was never added.
  EXPECT_EQ(root.FileCount(), 1) << "only the valid file was added";
}

TEST(LibBaseFileSystem, FilesByExactNameInCaseInsensitiveOrder) {
  TQFSDirectory root("/nowhere/model", TQFSDirectoryType::dtRoot, false);
  TQFSFile* b = root.AddFile("b.txt", 0, 10, 0);
  // Names are trimmed, so " A.txt " is stored as A.txt; lookups trim as well but match case
  // exactly.
  root.AddFile(" A.txt ", 0, 20, 0);
  root.AddFile("a.TXT", 0, 30, 0);
  EXPECT_EQ(root.AddFile("b.txt", 0, 99, 1), b) << "an existing file comes back unchanged";
  EXPECT_EQ(b->Size(), 10);
  // Listing order ignores case, so A.txt and a.TXT come before b.txt; the total is 10 + 20 + 30 =
  // 60.
  EXPECT_EQ(Names(root), (std::vector<std::string>{"A.txt", "a.TXT", "b.txt"}));
  EXPECT_EQ(root.TotalSize(), 60);
  EXPECT_EQ(root.FindFile(" a.TXT ")->Size(), 30);
  EXPECT_EQ(root.FindFile("A.TXT"), nullptr) << "names are exact, as on disk";
  EXPECT_EQ(b->FullPath(), "/nowhere/model/b.txt");

  // Grow takes b from 10 to 15 and the total to 65. Shrink(100) stops at zero and removes only
  // those 15, leaving 50.
  b->Grow(5);
  b->Shrink(100);
  EXPECT_EQ(b->Size(), 0);
  EXPECT_EQ(root.TotalSize(), 50) << "only what the file had leaves the total";
  root.ClearFiles();
  EXPECT_EQ(root.FileCount(), 0);
  EXPECT_EQ(root.TotalSize(), 0);
}

TEST(LibBaseFileSystem, FindFilesByMaskAndDepth) {
  TQFSDirectory root("/nowhere/", TQFSDirectoryType::dtRoot, false);
  root.AddFile("a.txt", 1, 1, 1.5);
  root.AddFile("b.log", 0, 2, 0);
  TQFSDirectory& s1 = root.AddDirectory("s1", TQFSDirectoryType::dtDirectory, false);
  s1.AddFile("C.TXT", 0, 3, 0);
  TQFSDirectory& s2 = s1.AddDirectory("s2", TQFSDirectoryType::dtDirectory, false);
  s2.AddFile("d.txt", 0, 4, 0);
  EXPECT_EQ(s2.FullPath(), "/nowhere/s1/s2");
  EXPECT_EQ(s2.Owner(), &s1);
  EXPECT_EQ(root.DirectoryCount(), 1);

  // Depth 0 searches only root, 1 adds one level of subfolders, and -1 has no limit; -2 behaves
  // like 0 here. C.TXT matches *.txt, so the mask ignores case.
  const std::pair<int, std::vector<std::string>> cases[] = {
      {0, {"/nowhere/a.txt"}},
      {1, {"/nowhere/a.txt", "/nowhere/s1/C.TXT"}},
      {-1, {"/nowhere/a.txt", "/nowhere/s1/C.TXT", "/nowhere/s1/s2/d.txt"}},
      {-2, {"/nowhere/a.txt"}},
  };
  for (const auto& [depth, expected] : cases) {
    TQFSFileList list;
    EXPECT_TRUE(root.FindFiles("*.txt", &list, depth));
    EXPECT_EQ(list.ToArray(), expected) << depth;
  }
  // With no list to fill, the search reports false.
  EXPECT_FALSE(root.FindFiles("*.*", nullptr, 0));

  TQFSFileList list;
  root.FindFiles("*.*", &list, -1);
  ASSERT_EQ(list.Count(), 4);
  // Each record keeps its folder path as given, trailing slash included, along with the attributes
  // and date passed to AddFile. An index past the end gives nullptr.
  EXPECT_EQ(list.Items(0)->Path, "/nowhere/");
  EXPECT_EQ(list.Items(0)->Info.Attr, 1);
  EXPECT_EQ(list.Items(0)->Info.Date, 1.5);
  EXPECT_EQ(list.Items(4), nullptr);
  // Sorting by name ignores case, which puts C.TXT between b.log and d.txt.
  list.Sort(TQFSFileListSortType::fsSortByName);
  EXPECT_EQ(list.ToArray(), (TStringArray{"/nowhere/a.txt", "/nowhere/b.log", "/nowhere/s1/C.TXT",
                                          "/nowhere/s1/s2/d.txt"}));
  // An index past the end leaves the list unchanged; Delete(0) then drops a.txt.
  list.Delete(7);
  list.Delete(0);
  list.Sort(TQFSFileListSortType::fsSortByFullPath);
  EXPECT_EQ(list.ToArray(), (TStringArray{"/nowhere/b.log", "/nowhere/s1/C.TXT", "/nowhere/s1/s2/d.txt"}));
}

TEST(LibBaseFileSystem, HandlesKeepSizesAndCloseWithTheDirectory) {
  TTempFolder dir;
  auto root = std::make_unique<TQFSDirectory>(dir.Path().string(), TQFSDirectoryType::dtRoot, false);
  TQFSFile* file = root->AddFile("data.bin", 0, 0, 0);
  // fmCreate makes the file on disk and registers the handle on the TQFSFile, which lets writes
  // update its size and the directory total.
  auto handle = std::make_unique<TQFSFileHandle>(file, fmCreate);
  EXPECT_EQ(file->HandleCount(), 1);
  const std::string bytes(100, 'x');
  EXPECT_EQ(handle->Write(bytes.data(), 100), 100);
  EXPECT_EQ(file->Size(), 100);
  handle->Seek(50, TQFSFileHandleOrigin::foBegin);
  // The position is 50, so ten bytes end at 60, inside the existing 100 bytes.
  EXPECT_EQ(handle->Write(bytes.data(), 10), 10);
  EXPECT_EQ(file->Size(), 100) << "a write inside the file does not grow it";
  // 90 bytes from position 60 end at 150, growing the file by 50.
  EXPECT_EQ(handle->Write(bytes.data(), 90), 90);
  EXPECT_EQ(file->Size(), 150);
  // A zero-length write counts as a failure and returns -1.
  EXPECT_EQ(handle->Write(bytes.data(), 0), -1);
  EXPECT_EQ(root->TotalSize(), 150);

  // A negative amount larger than the file truncates it to zero instead of failing; the following
  // Grow(30) extends the real file to 30 bytes.
  EXPECT_TRUE(handle->Grow(-200));
  EXPECT_EQ(fs::file_size(dir.Path() / "data.bin"), 0u);
  EXPECT_EQ(file->Size(), 0);
  EXPECT_TRUE(handle->Grow(30));
  EXPECT_EQ(fs::file_size(dir.Path() / "data.bin"), 30u);
  EXPECT_EQ(root->TotalSize(), 30);
  EXPECT_EQ(handle->Pos(), 150) << "the position stays";

  handle->Seek(0, TQFSFileHandleOrigin::foBegin);
  char buffer[40];
  EXPECT_EQ(handle->Read(buffer, 40), 30);
  // Ten bytes from the end of the 30-byte file is position 20. Only 10 of the 40 requested bytes
  // exist there, so the raising form of Read throws.
  handle->Seek(-10, TQFSFileHandleOrigin::foEnd);
  EXPECT_THROW(handle->Read(buffer, 40, true), EReadError);

  // The handle is read-only, so writes fail: -1 in the plain form, EWriteError in the raising
  // form.
  auto reader = std::make_unique<TQFSFileHandle>(file, fmOpenRead | fmShareDenyNone);
  EXPECT_EQ(reader->Write("y", 1), -1);
  EXPECT_THROW(reader->Write("y", 1, true), EWriteError);

  // Destroying the directory closes and detaches every handle on its files; the handle objects
  // stay usable and are freed afterwards.
  root.reset();
  EXPECT_FALSE(handle->IsOpen()) << "closed when the directory went";
  EXPECT_EQ(handle->Owner(), nullptr);
  EXPECT_EQ(handle->Read(buffer, 1), -1);
  handle.reset();
  reader.reset();
}

TEST(LibBaseFileSystem, HandlesOnSeveralThreadsKeepOneTotal) {
  TTempFolder dir;
  TQFSDirectory root(dir.Path().string(), TQFSDirectoryType::dtRoot, false);
  // Each thread writes 1000 ten-byte chunks to its own file, so both update the shared root total
  // at the same time. The total must end at 2 × 10000 = 20000.
  auto writeFile = [](TQFSFile* file) {
    TQFSFileHandle handle(file, fmCreate);
    for (int i = 0; i < 1000; ++i) handle.Write("0123456789", 10, true);
  };
  std::thread a(writeFile, root.AddFile("one", 0, 0, 0)), b(writeFile, root.AddFile("two", 0, 0, 0));
  a.join();
  b.join();
  EXPECT_EQ(root.TotalSize(), 20000);
}

TEST(LibBaseFileSystem, LinesAcrossReadsAndEncodings) {
  TTempFolder dir;
  const fs::path file = dir.Path() / "lines.txt";
  const std::string longLine(4095, 'x');
  // The CRLF ending is removed, the last line needs no ending, and reading past the end gives an
  // empty string.
  WriteAll(file, "a\r\nb");
  {
    TQFSFileHandle handle(file.string(), fmOpenRead);
    EXPECT_EQ(handle.FileName(), "lines.txt");
    EXPECT_EQ(handle.ReadUTF8Line(), "a");
    EXPECT_EQ(handle.ReadUTF8Line(), "b");
    EXPECT_EQ(handle.ReadUTF8Line(), "");
  }
  // 4095 x's put the CR at the last byte of the first 4096-byte read and the LF first in the next
  // read. The reader must still treat them as one line ending rather than yielding an extra empty
  // line.
  WriteAll(file, longLine + "\r\ny\n\xE9t\xE9");  // CR and LF fall into two reads of 4096 bytes
  TQFSFileHandle handle(file.string(), fmOpenRead);
  EXPECT_EQ(handle.ReadUTF8Line(), longLine);
  EXPECT_EQ(handle.ReadUTF8Line(), "y");
  // ReadAnsiLine takes each byte as one character and returns UTF-8, so each single high byte
  // becomes a two-byte sequence.
  EXPECT_EQ(handle.ReadAnsiLine(), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(handle.ReadAnsiLine(), "");
}

TEST(LibBaseFileSystem, FindRecordsFromDisk) {
  TTempFolder dir;
  const fs::path plain = dir.Path() / "plain.txt";
  WriteAll(plain, "12345");
  WriteAll(dir.Path() / ".hidden", "");
  WriteAll(dir.Path() / "locked", "");
  ::chmod((dir.Path() / "locked").c_str(), 0444);
  fs::create_directory(dir.Path() / "sub");
  fs::create_symlink(plain, dir.Path() / "link");
  ::mkfifo((dir.Path() / "pipe").c_str(), 0600);
  // The expected attribute follows the entry's type or mode: a leading dot means hidden, mode 0444
  // means read-only, a FIFO is a system file, and a symbolic link is reported as a link rather
  // than as its target.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"plain.txt", faNormal}, {".hidden", faHidden},      {"locked", faReadOnly},
      {"sub", faDirectory},    {"link", faSymLink},        {"pipe", faSysFile},
  };
  for (const auto& [name, attr] : cases) {
    TFindRecord record;
    ASSERT_TRUE(ReadFindRecord((dir.Path() / name).string(), record)) << name;
    EXPECT_EQ(record.Name, name);
    EXPECT_EQ(record.Attr, attr) << name;
  }
  // The access and modification times differ only by half a second, so a Date carrying the 500 ms
  // shows that the modification time is used.
  const timespec times[2] = {{1704164645, 0}, {1704164645, 500000000}};
  ::utimensat(AT_FDCWD, plain.c_str(), times, 0);
  TFindRecord record;
  // Read through the link, both the size and the date checked below come from plain.txt, the
  // link's target.
  ASSERT_TRUE(ReadFindRecord((dir.Path() / "link").string(), record));
  EXPECT_EQ(record.Size, 5) << "a link tells the size of what it leads to";
  EXPECT_EQ(record.Date, TimePointToDateTime(std::chrono::system_clock::from_time_t(1704164645) +
                                             std::chrono::milliseconds(500)))
      << "the modification time, local";
  EXPECT_FALSE(ReadFindRecord((dir.Path() / "missing").string(), record));
}

// ---------------------------------------------------------------------------
// The cache file

class LibBaseFilesCache : public ::testing::Test {
 protected:
  std::string Folder() const { return dir_.Path().string(); }
  fs::path CacheFile() const { return dir_.Path() / "FilesCache.qfc"; }

  // Saves a listing of the given files through a directory that uses the cache.
  void SaveListing(const std::vector<TFindRecord>& files) {
    // A directory built with the cache on leaves its listing in FilesCache.qfc in the folder by
    // the time this function returns.
    TQFSDirectory directory(Folder(), TQFSDirectoryType::dtRoot, true);
    for (const auto& f : files) directory.AddFile(f.Name, f.Attr, f.Size, f.Date);
  }
  std::unique_ptr<TQFSDirectory> Loaded(bool& loaded) {
    auto directory = std::make_unique<TQFSDirectory>(Folder(), TQFSDirectoryType::dtRoot, true);
    // LoadCacheFile fills the directory from the cache file and reports whether it did;
    // UseFilesCache is turned off before the directory is handed back.
    loaded = directory->FilesCache().LoadCacheFile();
    directory->UseFilesCache = false;
    return directory;
  }
  // A cache file with a valid digest over the given header and entries.
  void WriteWithDigest(TBytes body) {
    // The MD5 over everything before it is appended at the end. A body built here therefore passes
    // the digest check, and only the content rules can refuse it.
    const TBytes digest = TCrypt::HashBytes(body, TCryptHashAlgorithm::chMD5);
    body.insert(body.end(), digest.begin(), digest.end());
    WriteAll(CacheFile(), std::string(body.begin(), body.end()));
  }

  // A size of 1 << 40 exercises the 64-bit size field, and the dates carry fractions.
  const std::vector<TFindRecord> three_ = {
      {"alpha.txt", 0x20, 12345, 45000.25}, {"Beta.bin", 0x01, 1ll << 40, 45001.5}, {"gamma", 0x80, 0, 0}};
  TTempFolder dir_;
};

// Pins the exact bytes for one entry, so any change in field order, width, byte order or digest
// shows up here.
TEST_F(LibBaseFilesCache, OneEntryByteForByte) {
  SaveListing({{"report.txt", 0x20, 0x0102030405060708, 45000.5}});
  const std::string golden =
      "01010000000A7265706F72742E74787400000000000000000000000000000000"
      "0000000000000000000000000000000000000000000000000000000000000000"
      "0000000000002000000008070605040302010000000010F9E5407CC8BCCCCF39"
      "8EABFF040EA0B51D292B";
  EXPECT_EQ(BytesToHexStr(FileBytes(CacheFile())), golden);
}

TEST_F(LibBaseFilesCache, ThreeFilesReadBackOnce) {
  SaveListing(three_);
  const TBytes saved = FileBytes(CacheFile());
  // 276 bytes = a 5-byte header (version byte 1, then the count 3 as four little-endian bytes) + 3
  // entries × 85 bytes + a 16-byte MD5 over the first 260 bytes.
  ASSERT_EQ(saved.size(), 276u);
  EXPECT_EQ(TBytes(saved.begin(), saved.begin() + 5), (TBytes{0x01, 0x03, 0x00, 0x00, 0x00}));
  EXPECT_EQ(TBytes(saved.begin() + 260, saved.end()),
            TCrypt::HashBytes(saved.data(), 260, TCryptHashAlgorithm::chMD5));
  // The cache file is created readable and writable by its owner only.
  EXPECT_EQ(ModeOf(CacheFile()), 0600u);

  bool loaded = false;
  auto directory = Loaded(loaded);
  ASSERT_TRUE(loaded);
  ASSERT_EQ(directory->FileCount(), 3);
  for (const auto& expected : three_) {
    const TQFSFile* file = directory->FindFile(expected.Name);
    ASSERT_NE(file, nullptr) << expected.Name;
    EXPECT_EQ(file->Attr, expected.Attr);
    EXPECT_EQ(file->Size(), expected.Size);
    EXPECT_EQ(file->Date, expected.Date);
  }
  EXPECT_EQ(directory->TotalSize(), 12345 + (1ll << 40));
  // The load itself deletes the file, so the next LoadCacheFile returns false.
  EXPECT_FALSE(fs::exists(CacheFile())) << "a listing loads once";
  EXPECT_FALSE(directory->FilesCache().LoadCacheFile());
}

TEST_F(LibBaseFilesCache, AnyChangedByteLoadsNothing) {
  SaveListing(three_);
  const TBytes saved = FileBytes(CacheFile());
  // Each byte in turn, digest bytes included, has its low bit flipped. Every such load must fail
  // and leave the directory empty, and so must a copy one byte short.
  for (std::size_t i = 0; i < saved.size(); ++i) {
    TBytes damaged = saved;
    damaged[i] ^= 0x01;
    WriteAll(CacheFile(), std::string(damaged.begin(), damaged.end()));
    bool loaded = true;
    auto directory = Loaded(loaded);
    EXPECT_FALSE(loaded) << "byte " << i;
    EXPECT_EQ(directory->FileCount(), 0) << "byte " << i;
  }
  WriteAll(CacheFile(), std::string(saved.begin(), saved.end() - 1));
  bool loaded = true;
  Loaded(loaded);
  EXPECT_FALSE(loaded) << "one byte short";
}

TEST_F(LibBaseFilesCache, HostileCachesWithValidDigestsAreRefused) {
  // An entry is 85 bytes: a length byte, then the name in up to 64 bytes, then the eight-byte size
  // at offsets 69..76; the remaining bytes are zero here.
  auto entry = [](std::string_view name, std::uint8_t length) {
    TBytes e(85, 0);
    e[0] = length;
    std::copy(name.begin(), name.end(), e.begin() + 1);
    return e;
  };
  // Builds the header, version byte 1 then count as four little-endian bytes, and appends the
  // entries after it.
  auto withHeader = [](std::int32_t count, const std::vector<TBytes>& entries) {
    TBytes body{1};
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(count) >> (8 * i)));
    for (const auto& e : entries) body.insert(body.end(), e.begin(), e.end());
    return body;
  };
  const std::pair<const char*, TBytes> cases[] = {
      {"a name leaving the folder", withHeader(1, {entry("../x", 4)})},
      {"a path", withHeader(1, {entry("a/b", 3)})},
      {"a Windows path", withHeader(1, {entry("a\\b", 3)})},
      {"the folder itself", withHeader(1, {entry("..", 2)})},
      {"an empty name", withHeader(1, {entry("", 0)})},
      {"a NUL inside the name", withHeader(1, {entry(std::string_view("a\0b", 3), 3)})},
      {"a negative size", [&] {
         TBytes e = entry("a", 1);
         // All-ones size bytes read as a negative 64-bit size.
         std::fill(e.begin() + 69, e.begin() + 77, 0xFF);
         return withHeader(1, {e});
       }()},
      {"a count the bytes cannot hold", withHeader(1000, {entry("a", 1), entry("b", 1), entry("c", 1)})},
      {"a negative count", withHeader(-1, {})},
      {"another version", [&] {
         TBytes body = withHeader(1, {entry("a", 1)});
         body[0] = 2;
         return body;
       }()},
  };
  for (const auto& [name, body] : cases) {
    WriteWithDigest(body);
    bool loaded = true;
    auto directory = Loaded(loaded);
    EXPECT_FALSE(loaded) << name;
    EXPECT_EQ(directory->FileCount(), 0) << name;
  }
  // A length byte of 200 with a 64-byte name is accepted as 64, and the name then matches exactly.
  WriteWithDigest(withHeader(1, {entry(std::string(64, 'n'), 200)}));
  bool loaded = false;
  auto directory = Loaded(loaded);
  EXPECT_TRUE(loaded) << "a length above 64 is read as 64";
  EXPECT_NE(directory->FindFile(std::string(64, 'n')), nullptr);
}

// 70 ASCII bytes are cut to 64. The 33 two-byte characters make 66 bytes, cut to 64 bytes, which
// is 32 whole characters.
TEST_F(LibBaseFilesCache, LongNamesAreCutAtWholeCharacters) {
  std::string accented;
  for (int i = 0; i < 33; ++i) accented += "\xC3\xA9";
  SaveListing({{std::string(70, 'a'), 0, 1, 0}, {accented, 0, 2, 0}});
  bool loaded = false;
  auto directory = Loaded(loaded);
  ASSERT_TRUE(loaded);
  EXPECT_NE(directory->FindFile(std::string(64, 'a')), nullptr);
  EXPECT_NE(directory->FindFile(accented.substr(0, 64)), nullptr) << "32 whole characters";
}

TEST_F(LibBaseFilesCache, DirectoryWithoutTheCacheDeletesItsFile) {
  SaveListing(three_);
  ASSERT_TRUE(fs::exists(CacheFile()));
  { TQFSDirectory directory(Folder(), TQFSDirectoryType::dtRoot, false); }
  EXPECT_FALSE(fs::exists(CacheFile()));
  { TQFSDirectory gone((dir_.Path() / "missing").string(), TQFSDirectoryType::dtRoot, true); }
  EXPECT_FALSE(fs::exists(dir_.Path() / "missing")) << "no folder is made for a cache";
}

// ---------------------------------------------------------------------------
// The file helpers

TEST(LibBaseFileHelpers, WriteFileBytesReplacesWhole) {
  TTempFolder dir;
  const fs::path file = dir.Path() / "a" / "b" / "data.bin";
  // The missing folders a and b are created along the way.
  ASSERT_TRUE(WriteFileBytes(file.string(), TBytes{1, 2, 3}));
  EXPECT_EQ(FileBytes(file), (TBytes{1, 2, 3}));
  EXPECT_EQ(ModeOf(file), 0600u) << "a new file is the user's alone";
  ::chmod(file.c_str(), 0640);
  // Replacing an existing file keeps its mode of 0640 rather than resetting it to 0600.
  ASSERT_TRUE(WriteFileBytes(file.string(), TBytes{4}));
  EXPECT_EQ(FileBytes(file), TBytes{4});
  EXPECT_EQ(ModeOf(file), 0640u);
  // An empty array reports false yet leaves the file in place with zero length. The folder still
  // holds only data.bin, so no temporary file is left behind.
  EXPECT_FALSE(WriteFileBytes(file.string(), TBytes{}));
  EXPECT_TRUE(fs::exists(file));
  EXPECT_EQ(fs::file_size(file), 0u) << "an empty array leaves an empty file";
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  // read starts non-empty, so the failed reads below can show that they leave it untouched.
  TBytes read{9};
  EXPECT_TRUE(WriteFileBytes(file.string(), TBytes{5, 6}));
  EXPECT_TRUE(ReadFileBytes(file.string(), read));
  EXPECT_EQ(read, (TBytes{5, 6}));
  EXPECT_FALSE(ReadFileBytes((dir.Path() / "missing").string(), read));
  EXPECT_FALSE(ReadFileBytes(dir.Path().string(), read)) << "a folder is not a file";
  EXPECT_EQ(read, (TBytes{5, 6})) << "a failed read leaves the data";
}

TEST(LibBaseFileHelpers, ALinkAtTheNameIsReplacedNeverFollowed) {
  struct TCase {
    const char* Name;
    std::function<bool(const std::string& file)> Write;
    TBytes Expected;
  };
  const TCase cases[] = {
      {"WriteFileBytes", [](const std::string& f) { return WriteFileBytes(f, TBytes{1, 2}); }, TBytes{1, 2}},
      {"CreateEmptyFileChecked", [](const std::string& f) { return CreateEmptyFileChecked(f); }, TBytes{}},
  };
  for (const auto& c : cases) {
    TTempFolder dir, elsewhere;
    const fs::path victim = elsewhere.Path() / "victim.bin";
    WriteAll(victim, "precious");
    ::chmod(victim.c_str(), 0644);
    const fs::path toFile = dir.Path() / "to-file";
    const fs::path dangling = dir.Path() / "dangling";
    const fs::path toFolder = dir.Path() / "to-folder";
    fs::create_symlink(victim, toFile);
    fs::create_symlink(elsewhere.Path() / "created-there", dangling);
    fs::create_symlink(elsewhere.Path(), toFolder);
    // There are three kinds of link: to an existing file, to a name that does not exist, and to a
    // folder. Each must become a new regular file at the link's own path with mode 0600, and
    // nothing may be written through the link.
    for (const fs::path& link : {toFile, dangling, toFolder}) {
      SCOPED_TRACE(std::string(c.Name) + " over " + link.filename().string());
      EXPECT_TRUE(c.Write(link.string()));
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
      EXPECT_EQ(FileBytes(link), c.Expected);
      EXPECT_EQ(ModeOf(link), 0600u) << "a new file, whatever the link pointed at";
    }
    EXPECT_EQ(ReadAll(victim), "precious") << c.Name;
    EXPECT_EQ(ModeOf(victim), 0644u) << c.Name;
    // elsewhere still holds only victim.bin, so the dangling link's target was never created.
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere.Path()), fs::directory_iterator()), 1) << c.Name;
  }
}

// Lowers the file-size limit of the calling process and ignores SIGXFSZ before writing. It runs
// only inside the death-test child, so the limit never reaches the test process.
bool WriteUnderSizeLimit(const std::string& file, rlim_t limit, const TBytes& data) {
  const rlimit fileSize{limit, limit};
  ::setrlimit(RLIMIT_FSIZE, &fileSize);
  ::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
  return WriteFileBytes(file, data);
}

TEST(LibBaseFileHelpers, WriteFailingHalfWayKeepsTheOldFile) {
  TTempFolder dir;
  const fs::path file = dir.Path() / "keep.bin";
  WriteAll(file, "old content");
  // In a child process that may not write more than 1000 bytes to a file.
  EXPECT_EXIT(std::_Exit(WriteUnderSizeLimit(file.string(), 1000, TBytes(5000, 7)) ? 1 : 0),
              ::testing::ExitedWithCode(0), "");
  // The child exits 0 only when WriteFileBytes reported failure. The unchanged content shows the
  // cut-short write never replaced the old file.
  EXPECT_EQ(ReadAll(file), "old content");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1)
      << "no temporary file is left";
}

TEST(LibBaseFileHelpers, SmallHelpersAndRelativePaths) {
  TTempFolder dir;
  const std::string file = (dir.Path() / "x" / "f.txt").string();
  // The parent folder x does not exist yet, so creating the empty file fails.
  EXPECT_FALSE(CreateEmptyFileChecked(file)) << "the folder is missing";
  EXPECT_TRUE(ForceDirectoriesChecked((dir.Path() / "x").string()));
  WriteAll(file, "content");
  // On an existing file CreateEmptyFileChecked truncates it to zero bytes.
  EXPECT_TRUE(CreateEmptyFileChecked(file));
  EXPECT_EQ(fs::file_size(file), 0u);
  EXPECT_TRUE(FileExistsChecked(file));
  EXPECT_FALSE(FileExistsChecked((dir.Path() / "x").string())) << "a folder";
  // OpenFileChecked returns an owning handle, or nullptr when the file cannot be opened.
  auto handle = OpenFileChecked(file, fmOpenReadWrite);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->Write("abc", 3), 3);
  handle.reset();
  EXPECT_EQ(OpenFileChecked((dir.Path() / "none").string(), fmOpenRead), nullptr);
  EXPECT_TRUE(DeleteFileChecked(file));
  // Deleting a file that is already gone reports false.
  EXPECT_FALSE(DeleteFileChecked(file));
  EXPECT_FALSE(FileExistsChecked(file));

  // Relative paths depend on the current folder: every helper refuses them.
  TBytes data;
  // Each helper refuses a relative path, and neither relative.bin nor relative gets created in the
  // current folder.
  EXPECT_FALSE(WriteFileBytes("relative.bin", TBytes{1}));
  EXPECT_FALSE(ReadFileBytes("relative.bin", data));
  EXPECT_FALSE(ForceDirectoriesChecked("relative"));
  EXPECT_FALSE(CreateEmptyFileChecked("relative.bin"));
  EXPECT_FALSE(FileExistsChecked("relative.bin"));
  EXPECT_EQ(OpenFileChecked("relative.bin", fmCreate), nullptr);
  EXPECT_FALSE(fs::exists("relative.bin"));
  EXPECT_FALSE(fs::exists("relative"));
}

TEST(LibBaseFileHelpers, InstancePolicyRefusesForeignFolders) {
  TTestRegistry registry;
  TTempFolder dir;
  const std::string file = (dir.Path() / "f.bin").string();
  WriteAll(file, "x");
  // An -instance argument with a fresh QUID switches the process into multi-instance mode. In that
  // mode every helper refuses files in this folder and leaves f.bin untouched.
  TMultiInstance::ReadArgumentsForTesting({"-instance", TQUID::CreateNew().ToString()});
  ASSERT_TRUE(TMultiInstance::IsMultiInstance());
  TBytes data;
  EXPECT_FALSE(ReadFileBytes(file, data));
  EXPECT_FALSE(WriteFileBytes(file, TBytes{1}));
  EXPECT_FALSE(FileExistsChecked(file));
  EXPECT_FALSE(DeleteFileChecked(file));
  EXPECT_FALSE(CreateEmptyFileChecked(file));
  EXPECT_EQ(OpenFileChecked(file, fmOpenRead), nullptr);
  EXPECT_FALSE(ForceDirectoriesChecked((dir.Path() / "sub").string()));
  EXPECT_EQ(ReadAll(file), "x");
  // Empty arguments switch back to single-instance mode for the tests that follow.
  TMultiInstance::ReadArgumentsForTesting({});
}

TEST(LibBaseFileHelpers, ProductTempFolderIsPrivate) {
  TTempFolder dir;
  const TScopedEnv temp("TEMP", dir.Path().string());
  const std::string folder = GetProductTempDir();
  // The product folder is a Sentrova subfolder of TEMP, returned with a trailing slash and created
  // with mode 0700.
  EXPECT_EQ(folder, (dir.Path() / "Sentrova").string() + "/");
  EXPECT_EQ(ModeOf(folder), 0700u);

  {
    TTempFolder other;
    ::unsetenv("TEMP");
    const TScopedEnv tmpdir("TMPDIR", other.Path().string());
    // With TEMP unset, TMPDIR is used instead.
    EXPECT_EQ(GetProductTempDir(), (other.Path() / "Sentrova").string() + "/");
    ::setenv("TEMP", dir.Path().string().c_str(), 1);
  }

  TTestRegistry registry;
  const TQUID id = TQUID::CreateNew();
  // The --instance= form is accepted too, and it adds an "Instance <id>" subfolder under the
  // product folder.
  TMultiInstance::ReadArgumentsForTesting({"--instance=" + id.ToString()});
  EXPECT_EQ(GetProductTempDir(), (dir.Path() / "Sentrova" / ("Instance " + id.ToString())).string() + "/");
  TMultiInstance::ReadArgumentsForTesting({});
}

TEST(LibBaseFileHelpers, UnsafeTempFoldersAreRefused) {
  struct TCase {
    const char* Name;
    std::function<void(const fs::path& folder, const fs::path& elsewhere)> Prepare;
  };
  const TCase cases[] = {
      {"a symbolic link", [](const fs::path& f, const fs::path& e) { fs::create_symlink(e, f); }},
      {"open to everyone", [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         ::chmod(f.c_str(), 0777);
       }},
      {"open to the group", [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         ::chmod(f.c_str(), 0750);
       }},
      {"a file", [](const fs::path& f, const fs::path&) { WriteAll(f, ""); }},
      {"another user's", [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         ::chmod(f.c_str(), 0700);
         // Only root can change a folder's owner, so this case does the chown only then.
         if (::geteuid() == 0) (void)::chown(f.c_str(), 65534, 65534);
       }},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.Name) == "another user's" && ::geteuid() != 0) continue;  // only root can give it away
    TTempFolder dir, elsewhere;
    ::chmod(elsewhere.Path().c_str(), 0700);
    c.Prepare(dir.Path() / "Sentrova", elsewhere.Path());
    const TScopedEnv temp("TEMP", dir.Path().string());
    const std::string folder = GetProductTempDir();
    // Every case must give an empty product folder. Writing to the resulting bare name SSLKey then
    // fails as a relative path, so no key file lands in elsewhere or in the current folder.
    EXPECT_EQ(folder, "") << c.Name;
    EXPECT_FALSE(WriteFileBytes(folder + "SSLKey", TBytes{1})) << c.Name;
    EXPECT_FALSE(fs::exists(elsewhere.Path() / "SSLKey")) << c.Name;
  }
  EXPECT_FALSE(fs::exists("SSLKey"));
}

}  // namespace
