#include "lib/base/ULibraryLoader.h"

#include <dlfcn.h>
#include <link.h>

#include <filesystem>

#include "base/AsciiCase.h"
#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/UFuncoes.h"

namespace sentrova::base {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSearchPathSwitch = "LoadLibrariesFromSearchPath";

// "x.dll" (any letter case) becomes "x.so".
std::string MapLibraryName(std::string name) {
  constexpr std::string_view kDll = ".dll";
  if (name.size() > kDll.size() && dossiva::base::EndsWithIgnoreCase(name, kDll))
    name.replace(name.size() - kDll.size(), kDll.size(), ".so");
  return name;
}

// Under AddressSanitizer a library stays loaded until the program ends: unloading
// one that still holds memory (FFmpeg's, the SRTP library's) would leave that
// memory unreachable and the leak check at exit would blame it on the program.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKeepLoaded = RTLD_NODELETE;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr int kKeepLoaded = RTLD_NODELETE;
#else
constexpr int kKeepLoaded = 0;
#endif
#else
constexpr int kKeepLoaded = 0;
#endif

HMODULE Open(const std::string& file) { return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | kKeepLoaded); }

}  // namespace

std::string GetModulePath() {
  Dl_info info{};
  link_map* map = nullptr;
  static const int anchor = 0;  // an address inside this module
  if (::dladdr1(&anchor, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || map == nullptr)
    return {};
  // The program itself has no name in its link map: ask the kernel for it.
  if (map->l_name == nullptr || map->l_name[0] == '\0') {
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
  }
  std::error_code ec;
  const auto path = fs::absolute(map->l_name, ec);
  return ec ? std::string() : path.lexically_normal().string();
}

std::string GetModuleDir() {
  const std::string path = GetModulePath();
  if (path.empty()) return {};
  std::string dir = fs::path(path).parent_path().string();
  if (dir.empty() || dir.back() != '/') dir.push_back('/');
  return dir;
}

HMODULE LoadLibraryFromAppDir(std::string_view fileName, bool strict) {
  try {
    std::string name = MapLibraryName(std::string(fileName));
    const bool absolute = !name.empty() && name.front() == '/';
    if (!absolute)
      for (auto& c : name)
        if (c == '\\') c = '/';
    const fs::path requested(name);
    if (requested.filename().empty()) return nullptr;

    fs::path folder = absolute ? requested.parent_path() : fs::path(GetModuleDir()) / requested.parent_path();
    if (HMODULE handle = Open((folder / requested.filename()).lexically_normal().string())) return handle;

    const bool bare = !requested.has_parent_path();
    if (bare && (!strict || ReadRegistryBoolean(kGlobalLibrariesKey, kSearchPathSwitch, false)))
      return Open(name);
  } catch (...) {
    // A name the path layer cannot take loads nothing.
  }
  return nullptr;
}

bool FreeLibraryAndNil(HMODULE& handle) {
  if (handle == nullptr || ::dlclose(handle) != 0) return false;
  handle = nullptr;
  return true;
}

void* GetProcAddress(HMODULE handle, const char* name) {
  if (handle == nullptr || name == nullptr) return nullptr;
  return ::dlsym(handle, name);
}

}  // namespace sentrova::base
