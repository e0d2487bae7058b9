#pragma once
// Test support for the library: a temporary folder, and library settings that
// point the configuration store's machine root (and, on request, the user's
// root) into it.
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "lib/base/ULibrarySettings.h"
#include "testing/TempFolder.h"

namespace sentrova::base::testing {

inline std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteAll(const std::filesystem::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The permission bits of a file or folder.
inline mode_t ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A unique empty folder under the system's temporary folder, removed with everything in it.
using TTempFolder = dossiva::testing::TTempFolder;

// Sets an environment variable while it lives (tests run their cases on one thread).
class TScopedEnv {
 public:
  TScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~TScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Both roots of the configuration store inside a temporary folder: the machine
// root through the library settings (plus any extra settings lines), the user's
// root through XDG_CONFIG_HOME.
class TTestRegistry {
 public:
  explicit TTestRegistry(const std::string& extraSettings = {})
      : settings_("registry_folder = " + (folder_.Path() / "machine").string() + "\n" + extraSettings),
        userRoot_("XDG_CONFIG_HOME", (folder_.Path() / "user").string()) {}
  const std::filesystem::path& Folder() const { return folder_.Path(); }
  std::filesystem::path MachineFolder() const { return folder_.Path() / "machine"; }
  std::filesystem::path UserFolder() const { return folder_.Path() / "user" / "dossiva" / "registry"; }

 private:
  TTempFolder folder_;
  TLibrarySettingsOverride settings_;
  TScopedEnv userRoot_;
};

}  // namespace sentrova::base::testing
