/*
 * Exercises the library loader: finding the program's own path and folder, loading a shared
 * library from the program folder by bare, relative, back-slashed and absolute names, falling back
 * to the system search path only when a configuration switch allows it, and freeing a handle
 * through a reference that is then nulled. Each loaded handle is wrapped in TLoaded so that it is
 * freed at scope end. Tests that read configuration hold a TTestRegistry for their whole run.
 */
#include "lib/base/ULibraryLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;
using sentrova::base::testing::TTestRegistry;

namespace {

namespace fs = std::filesystem;

constexpr const char* kLibrary = "sentrova_loader_test.so";

// Which copy of the test library a handle holds: 1 beside the program, 2 in the sub-folder.
int CopyOf(HMODULE handle) {
  // GetProcAddress gives null when the export is absent, and -1 then marks a library that is
  // neither test copy.
  auto* copy = reinterpret_cast<int (*)()>(GetProcAddress(handle, "LoaderTestLibraryCopy"));
  return copy != nullptr ? copy() : -1;
}

struct TLoaded {
  HMODULE Handle = nullptr;
  // Frees the handle even when an ASSERT ends the test early; a null handle is a no-op that
  // returns false, as the last test shows.
  ~TLoaded() { FreeLibraryAndNil(Handle); }
};

TEST(LibBaseLibraryLoading, ModulePathIsTheProgram) {
  EXPECT_EQ(GetModulePath(), fs::read_symlink("/proc/self/exe").string());
  const std::string dir = GetModuleDir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  // Appending an empty component adds the trailing separator, so this is the same form
  // GetModuleDir returns.
  EXPECT_EQ(fs::path(dir), fs::read_symlink("/proc/self/exe").parent_path() / "");
}

TEST(LibBaseLibraryLoading, LoadsFromTheProgramFolderByEveryFormOfName) {
  TTestRegistry registry;  // a failed strict load reads the search-path switch
  const fs::path before = fs::current_path();
  struct TCase {
    std::string Name;
    int Copy;
  };
  const std::vector<TCase> cases = {
      {kLibrary, 1},
      {"sentrova_loader_test.dll", 1},
      {"SENTROVA_LOADER_TEST.DLL", -1},  // file names keep their case; only the extension maps
      {"loader_sub/sentrova_loader_test.so", 2},
      {"loader_sub\\sentrova_loader_test.dll", 2},
      {GetModuleDir() + "loader_sub/" + kLibrary, 2},
      {"no_such_library.so", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLoaded lib{LoadLibraryFromAppDir(c.Name, true)};
    if (c.Copy < 0) {
      EXPECT_EQ(lib.Handle, nullptr);
    } else {
      ASSERT_NE(lib.Handle, nullptr);
      EXPECT_EQ(CopyOf(lib.Handle), c.Copy);
    }
    // Loading must leave the working directory as it was, whether the name resolved or failed.
    EXPECT_EQ(fs::current_path(), before);
  }
}

TEST(LibBaseLibraryLoading, SearchPathOnlyWhenAllowed) {
  TTestRegistry registry;
  {
    // libz.so.1 is not beside the program, so only the non-strict load, which may use the system
    // search path, is expected to find it.
    TLoaded strict{LoadLibraryFromAppDir("libz.so.1", true)};
    EXPECT_EQ(strict.Handle, nullptr);
    TLoaded loose{LoadLibraryFromAppDir("libz.so.1", false)};
    EXPECT_NE(loose.Handle, nullptr);
  }
  {
    TConfig config(ctRegistry);
    ASSERT_TRUE(config.Open(kGlobalLibrariesKey, true));
    // The inner scope ends this TConfig before the next load reads the switch; once it is set,
    // even a strict load may use the search path.
    config.WriteBoolean("LoadLibrariesFromSearchPath", true);
  }
  TLoaded strict{LoadLibraryFromAppDir("libz.so.1", true)};
  EXPECT_NE(strict.Handle, nullptr);
}

TEST(LibBaseLibraryLoading, FreeLibraryAndNil) {
  TTestRegistry registry;
  HMODULE handle = LoadLibraryFromAppDir(kLibrary, true);
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(FreeLibraryAndNil(handle));
  EXPECT_EQ(handle, nullptr);
  EXPECT_FALSE(FreeLibraryAndNil(handle));
}

}  // namespace
