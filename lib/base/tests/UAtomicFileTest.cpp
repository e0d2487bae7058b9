/*
 * Checks AtomicReplaceFile on four points: a write replaces the whole content and leaves no other
 * file in the folder; a new file gets the permissions passed in, while an existing file keeps its
 * own; a link at the name becomes a plain file and its target is left alone; a failed write sets
 * the error and changes nothing.
 */
#include "lib/base/UAtomicFile.h"

#include <gtest/gtest.h>

#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;
using namespace sentrova::base::testing;

namespace {

namespace fs = std::filesystem;

TEST(LibBaseAtomicFile, ReplacesWholeAndLeavesNothingBeside) {
  TTempFolder dir;
  const fs::path file = dir.Path() / "data.txt";
  std::error_code ec;
  ASSERT_TRUE(AtomicReplaceFile(file, std::string_view("first"), ec, fs::perms::owner_read | fs::perms::owner_write));
  // owner_read | owner_write gives 0600.
  EXPECT_EQ(ModeOf(file), 0600u);
  ::chmod(file.c_str(), 0640);
  // No permissions are passed here, so the 0640 set by chmod must stay.
  ASSERT_TRUE(AtomicReplaceFile(file, std::string_view("second, longer"), ec));
  EXPECT_EQ(ReadAll(file), "second, longer");
  EXPECT_EQ(ModeOf(file), 0640u) << "an existing file keeps its mode";
  // A single entry means no temporary file was left beside the target.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(LibBaseAtomicFile, ALinkAtTheNameIsReplacedAndItsTargetLeftAlone) {
  TTempFolder dir;
  const fs::path real = dir.Path() / "real.txt";
  const fs::path link = dir.Path() / "link.txt";
  std::error_code ec;
  ASSERT_TRUE(AtomicReplaceFile(real, std::string_view("old"), ec, fs::perms::owner_read));
  fs::create_symlink(real, link);
  ASSERT_TRUE(AtomicReplaceFile(link, std::string_view("new"), ec));
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(link), "new");
  EXPECT_EQ(ReadAll(real), "old");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms::owner_read) << "nothing of the target was changed";
  EXPECT_EQ(fs::status(link).permissions(), fs::perms::owner_read) << "the bits readers found at the name";
}

TEST(LibBaseAtomicFile, FailureLeavesTheTargetAsItWas) {
  TTempFolder dir;
  std::error_code ec;
  // The parent folder does not exist.
  EXPECT_FALSE(AtomicReplaceFile(dir.Path() / "missing" / "x.txt", std::string_view("x"), ec));
  EXPECT_TRUE(ec);
  // A folder is not a file to replace.
  fs::create_directory(dir.Path() / "sub");
  EXPECT_FALSE(AtomicReplaceFile(dir.Path() / "sub", std::string_view("x"), ec));
  EXPECT_TRUE(fs::is_directory(dir.Path() / "sub"));
}

}  // namespace
