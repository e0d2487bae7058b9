#pragma once
// TStringIndexedObjectDictionary<T>: objects by name. Keys are equal when they
// are equal with A-Z folded to a-z (nothing else folded) and are hashed with
// TextHash. Entries keep the order in which they were added.
//
// A dictionary that owns its objects takes them as std::unique_ptr and frees
// each one when it is removed, replaced or the dictionary goes; one that does not
// own them takes plain pointers and never frees anything.
// TStringIndexedObjectOwnerDictionary<T> always owns its objects.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

// Add of a key the dictionary holds already.
class EDuplicateKey : public std::invalid_argument {
 public:
  EDuplicateKey() : std::invalid_argument("Duplicates not allowed") {}
};

template <class T>
class TStringIndexedObjectDictionary {
 public:
  // Frees the object only when the dictionary owns it.
  struct TDeleter {
    bool Owns = false;
    void operator()(T* object) const {
      if (Owns) delete object;
    }
  };
  struct TEntry {
    std::string Key;
    std::unique_ptr<T, TDeleter> Object;
  };

  explicit TStringIndexedObjectDictionary(bool ownsObjects = false) : owns_(ownsObjects) {}
  TStringIndexedObjectDictionary(const TStringIndexedObjectDictionary&) = delete;
  TStringIndexedObjectDictionary& operator=(const TStringIndexedObjectDictionary&) = delete;
  virtual ~TStringIndexedObjectDictionary() = default;

  bool OwnsObjects() const { return owns_; }
  int Count() const { return static_cast<int>(entries_.size()); }

  // An owning dictionary: raises std::logic_error (use the unique_ptr form).
  void Add(std::string_view key, T* object) {
    RequireOwnership(false);
    Insert(key, std::unique_ptr<T, TDeleter>(object, TDeleter{false}));
  }
  // A dictionary that does not own its objects: raises std::logic_error.
  void Add(std::string_view key, std::unique_ptr<T> object) {
    RequireOwnership(true);
    Insert(key, std::unique_ptr<T, TDeleter>(object.release(), TDeleter{true}));
  }
  // Replaces the object of a key that exists (freeing an owned one), else adds.
  void AddOrSetValue(std::string_view key, T* object) {
    RequireOwnership(false);
    Set(key, std::unique_ptr<T, TDeleter>(object, TDeleter{false}));
  }
  void AddOrSetValue(std::string_view key, std::unique_ptr<T> object) {
    RequireOwnership(true);
    Set(key, std::unique_ptr<T, TDeleter>(object.release(), TDeleter{true}));
  }

  // The object, or nullptr.
  T* GetValue(std::string_view key) const {
    const auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : entries_[it->second].Object.get();
  }
  bool ContainsKey(std::string_view key) const { return index_.find(std::string(key)) != index_.end(); }

  // Whether the key was there.
  bool Remove(std::string_view key) {
    const auto it = index_.find(std::string(key));
    if (it == index_.end()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(it->second));
    Reindex();
    return true;
  }
  void Clear() {
    index_.clear();
    entries_.clear();
  }

  // Entries in the order they were added.
  auto begin() const { return entries_.cbegin(); }
  auto end() const { return entries_.cend(); }

 private:
  struct THash {
    std::size_t operator()(const std::string& s) const { return TextHash(s); }
  };
  struct TEqual {
    bool operator()(const std::string& a, const std::string& b) const { return TextEqualsAscii(a, b); }
  };

  void RequireOwnership(bool owned) const {
    if (owned != owns_)
      throw std::logic_error(owns_ ? "The dictionary owns its objects: hand them over"
                                   : "The dictionary does not own its objects");
  }
  void Insert(std::string_view key, std::unique_ptr<T, TDeleter> object) {
    if (ContainsKey(key)) throw EDuplicateKey();
    index_.emplace(std::string(key), entries_.size());
    entries_.push_back(TEntry{std::string(key), std::move(object)});
  }
  void Set(std::string_view key, std::unique_ptr<T, TDeleter> object) {
    const auto it = index_.find(std::string(key));
    if (it == index_.end()) Insert(key, std::move(object));
    else entries_[it->second].Object = std::move(object);
  }
  void Reindex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(entries_[i].Key, i);
  }

  bool owns_;
  std::vector<TEntry> entries_;
  std::unordered_map<std::string, std::size_t, THash, TEqual> index_;
};

template <class T>
class TStringIndexedObjectOwnerDictionary : public TStringIndexedObjectDictionary<T> {
 public:
  TStringIndexedObjectOwnerDictionary() : TStringIndexedObjectDictionary<T>(true) {}
};

}  // namespace sentrova::base
