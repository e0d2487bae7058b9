#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

// A temporary folder removed with everything in it at the end of the test.
class TTempDir {
 public:
  TTempDir() {
    std::string t = (std::filesystem::temp_directory_path() / "dossiva_t_XXXXXX").string();
    path_ = ::mkdtemp(t.data());
  }
  ~TTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};
