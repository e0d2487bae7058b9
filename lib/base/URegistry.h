#pragma once
// The library's registry: a typed key tree kept in files of our own, with two
// roots. HKEY_LOCAL_MACHINE lives in the folder named by the library setting
// "registry_folder" (default "/var/lib/dossiva/registry"), HKEY_CURRENT_USER in
// "$XDG_CONFIG_HOME/dossiva/registry" (else "~/.config/dossiva/registry"). Each
// root is one file, "local_machine.store" or "current_user.store"; the folders
// are made with mode 0700, the files with 0600.
//
// Keys are paths split at "\"; key and value names are compared without regard
// to letter case and kept as first written. Values are strings, expandable
// strings, 32-bit integers or byte arrays. There is one view of the store: the
// 64-bit view flag is accepted and changes nothing.
//
// Store file format (UTF-8 text, one item per line, "\n" line ends):
//
//   SentrovaRegistry 1
//   []                                         the root key's own values follow
//   [Software\Sentrova\Global\Libraries]       a key: its path from the root
//   "LoadLibrariesFromSearchPath"=dword:1      32-bit signed integer, decimal
//   "Name"=sz:"text"                           string
//   "Path"=expand_sz:"%25HOME%25/files"        expandable string
//   "Blob"=binary:00FF10                       bytes, two hex digits each ("" empty)
//
// Every key has its own line, parents before their sub-keys; values follow
// their key's line. In names and quoted texts the characters "%", '"', "[",
// "]", and bytes below 0x20 and 0x7F are written "%" and two hex digits. Blank
// lines and lines beginning with "#" are ignored. A file that does not follow
// the format is left alone: reads see no values and writes fail.
//
// Reading and writing: every open key is looked up afresh in the file as it
// stands (re-read only when it changed); every change re-reads the file under
// the folder's lock and replaces it atomically, so that registry objects and
// processes writing one key never lose each other's values.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/UFuncoes.h"

namespace sentrova::base {

using HKEY = std::uint32_t;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Access masks. Any mask that allows setting values asks for full access: the
// process must be able to write the root's store, else OpenKey fails.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;
inline constexpr std::uint32_t KEY_WOW64_64KEY = 0x0100;

enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// A registry operation failed; the message names the value or key and, for
// failures of the system, carries the system's text.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The store file of a root; empty for a root we do not have.
std::filesystem::path RegistryStoreFile(HKEY root);

class TRegistry {
 public:
  explicit TRegistry(std::uint32_t access = KEY_ALL_ACCESS);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  // Closes the open key.
  void SetRootKey(HKEY root);
  std::uint32_t Access() const { return access_; }
  void SetAccess(std::uint32_t access) { access_ = access; }

  // A key beginning with "\" is taken from the root, any other from the open key
  // (the root when none is open). Missing keys are created (parents too) when
  // canCreate is set. False when the key is missing, a name is empty, or the
  // access asked for cannot be had; the open key is then unchanged.
  bool OpenKey(std::string_view key, bool canCreate);
  void CloseKey();
  bool HasCurrentKey() const { return open_; }
  // The open key's path from the root, "\"-separated.
  std::string CurrentPath() const;

  bool KeyExists(std::string_view key) const;
  bool ValueExists(std::string_view name) const;
  TRegDataType GetDataType(std::string_view name) const;  // rdUnknown when missing
  std::vector<std::string> GetValueNames() const;
  std::vector<std::string> GetKeyNames() const;

  // Raise ERegistryException when the value is missing or of another kind.
  std::string ReadString(std::string_view name) const;  // string or expandable string
  std::int32_t ReadInteger(std::string_view name) const;
  TBytes ReadBinaryData(std::string_view name) const;

  // Raise ERegistryException when the value cannot be stored.
  void WriteString(std::string_view name, std::string_view value);
  void WriteExpandString(std::string_view name, std::string_view value);
  void WriteInteger(std::string_view name, std::int32_t value);
  void WriteBinaryData(std::string_view name, const TBytes& value);

  // False when there was nothing to delete; ERegistryException when the store
  // cannot be changed.
  bool DeleteValue(std::string_view name);
  // Deletes a sub-key of the open key with all its content.
  bool DeleteKey(std::string_view key);
  // Copies the sub-key oldName (with its content) to newName and, with
  // deleteOld, removes oldName. False when oldName is missing or newName exists.
  bool MoveKey(std::string_view oldName, std::string_view newName, bool deleteOld);
  // Writes the sub-key and its content as a store file of its own, whose root is
  // that key (mode 0600). False when the key is missing or the file cannot be
  // written.
  bool SaveKey(std::string_view key, const std::filesystem::path& file) const;

 private:
  struct TState;
  std::vector<std::string> Resolve(std::string_view key) const;

  HKEY root_ = HKEY_CURRENT_USER;
  std::uint32_t access_;
  bool open_ = false;
  std::vector<std::string> path_;  // the open key, names as the caller wrote them
};

}  // namespace sentrova::base
