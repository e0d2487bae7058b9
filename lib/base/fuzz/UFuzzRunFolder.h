#pragma once
// For fuzz targets that need files: a folder of the run's own under /tmp, made
// on the first call and removed when the program ends.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace sentrova::base {

inline const std::filesystem::path& FuzzRunFolder() {
  // A plain array, so that it is still there when the removal runs at exit.
  static char name[] = "/tmp/sentrova-fuzz-XXXXXX";
  static const std::filesystem::path folder = [] {
    if (::mkdtemp(name) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(name, ec);
    });
    return std::filesystem::path(name);
  }();
  return folder;
}

}  // namespace sentrova::base
