/*
 * Tests for TSecretFile, which writes a secret into a file inside a new folder under a given
 * parent and removes both when it goes out of scope. The first test checks the file's 0600 mode,
 * the folder's 0700 mode and the file's contents, and that a constructor that throws leaves the
 * parent empty. The second test runs only as root with a postgres account. It checks that the file
 * and folder belong to the reading account and that this account can read the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/service/Process.h"
#include "platform/service/SecretFile.h"
#include "testing/TempFolder.h"

using namespace dossiva::platform::service;
using dossiva::testing::TTempFolder;

TEST(SecretFile, PrivateWhileItLivesAndGoneAfterwards) {
  TTempFolder dir;
  std::filesystem::path file, folder;
  {
    TSecretFile secret(dir.Path(), "s3cret\n", nullptr);
    file = secret.Path();
    folder = secret.Folder();
    EXPECT_EQ(folder.parent_path(), dir.Path());
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "s3cret\n");
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

  // A parent folder that does not exist makes the constructor throw std::system_error.
  EXPECT_THROW(TSecretFile(dir.Path() / "missing", "x", nullptr), std::system_error);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(SecretFile, OwnedByTheReadingAccount) {
  const auto postgres = LookupUser("postgres");
  if (::geteuid() != 0 || !postgres) GTEST_SKIP() << "needs root and the postgres account";
  TTempFolder dir;
  ::chmod(dir.Path().c_str(), 0755);
  TSecretFile secret(dir.Path(), "pw\n", &*postgres);
  struct stat st {};
  ASSERT_EQ(::stat(secret.Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, postgres->uid);
  ASSERT_EQ(::stat(secret.Folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, postgres->uid);
  const auto r = RunProcess({"/bin/cat", {secret.Path().string()}, postgres, "/"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "pw\n");
}
