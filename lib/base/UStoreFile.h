#pragma once
// Settings files that several stores and processes read and change at once (the
// configuration store's registry roots and ini files).
//
// Readers get the parsed document as it stands on disk, parsed again only when
// the file changed (its identity, size or times). A change takes the folder's
// lock, parses the file afresh, applies the change and replaces the file
// atomically, so that two writers never lose each other's values and no reader
// ever sees half a file.
//
// Doc provides:
//   static std::optional<Doc> Parse(std::string_view text);  // nothing when damaged
//   std::string Serialize() const;
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "lib/base/UAtomicFile.h"

namespace sentrova::base {

// Names of values, keys and sections: equal without regard to letter case.
bool SameNameNoCase(std::string_view a, std::string_view b);

// What tells one state of a file from another.
struct TFileSignature {
  bool Exists = false;
  unsigned long long Device = 0, Inode = 0, Size = 0;
  long long ModifiedNs = 0, ChangedNs = 0;
  friend bool operator==(const TFileSignature&, const TFileSignature&) = default;
};

TFileSignature FileSignatureOf(const std::filesystem::path& file);
// The whole file; false with ec set when it cannot be read (a missing file
// gives true, exists false and an empty text).
bool ReadWholeFile(const std::filesystem::path& file, std::string& text, bool& exists, std::error_code& ec);

template <class Doc>
class TSharedStoreFile {
 public:
  using TDocPtr = std::shared_ptr<const Doc>;

  // The document now on disk: an empty document when the file is missing,
  // nullptr when it cannot be read or is damaged.
  static TDocPtr Read(const std::filesystem::path& file) {
    const TFileSignature signature = FileSignatureOf(file);
    {
      std::lock_guard guard(CacheLock());
      const auto it = Cache().find(file);
      if (it != Cache().end() && it->second.Signature == signature) return it->second.Document;
    }
    TFileSignature readSignature;
    TDocPtr doc = Load(file, readSignature);
    if (doc) Remember(file, readSignature, doc);
    return doc;
  }

  // Re-reads the file under the folder's lock and hands a copy of its document
  // to change; when change returns true the file is replaced with the result
  // (mode for a new file; an existing one keeps its own). False with ec set when
  // the file cannot be locked, read, parsed or written; change's own false leaves
  // the file as it was and returns true. Exceptions of change pass through.
  static bool Update(const std::filesystem::path& file, const std::function<bool(Doc&)>& change,
                     std::filesystem::perms mode, std::error_code& ec) {
    const TFolderLock lock(file.parent_path(), ec);
    if (!lock.Locked()) return false;
    TFileSignature signature;
    TDocPtr current = Load(file, signature, &ec);
    if (!current) {
      if (!ec) ec = std::make_error_code(std::errc::illegal_byte_sequence);
      return false;
    }
    auto next = std::make_shared<Doc>(*current);
    if (!change(*next)) return true;
    const std::optional<std::filesystem::perms> newMode =
        signature.Exists ? std::nullopt : std::optional<std::filesystem::perms>(mode);
    if (!AtomicReplaceFile(file, next->Serialize(), ec, newMode)) return false;
    Remember(file, FileSignatureOf(file), std::move(next));
    return true;
  }

 private:
  struct TEntry {
    TFileSignature Signature;
    TDocPtr Document;
  };

  static std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
  }
  static std::map<std::filesystem::path, TEntry>& Cache() {
    static std::map<std::filesystem::path, TEntry> cache;
    return cache;
  }

  static void Remember(const std::filesystem::path& file, const TFileSignature& signature, TDocPtr doc) {
    std::lock_guard guard(CacheLock());
    Cache()[file] = TEntry{signature, std::move(doc)};
  }

  // The signature is taken before the read: a change racing the read shows as a
  // changed signature on the next Read, never as a stale document kept for good.
  static TDocPtr Load(const std::filesystem::path& file, TFileSignature& signature,
                      std::error_code* error = nullptr) {
    signature = FileSignatureOf(file);
    std::string text;
    bool exists = false;
    std::error_code ec;
    if (!ReadWholeFile(file, text, exists, ec)) {
      if (error) *error = ec;
      return nullptr;
    }
    if (!exists) return std::make_shared<const Doc>();
    std::optional<Doc> doc = Doc::Parse(text);
    if (!doc) return nullptr;
    return std::make_shared<const Doc>(std::move(*doc));
  }
};

}  // namespace sentrova::base
