/*
 * Tests how TSettingsFile parses key = value text and how DatabasePassword and CipherPassPhrase
 * fall back to the built-in secrets when a key is missing or blank. Load on a path that does not
 * exist gives settings with no keys. Read must tell a file that is absent, which gives defaults,
 * from one that exists but cannot be read, which throws TSettingsError with a message that names
 * the file and the system's reason.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "base/Settings.h"

using namespace dossiva::base;

TEST(Settings, ParsesKeyValueLinesAndFallsBack) {
  // The text holds a comment line, blanks and a \r around a value that itself contains '=', an
  // upper-case boolean, a line without '=' and a line with an empty key.
  const auto s = TSettingsFile::Parse(
      "# comment\n database_password = s3cr=et \r\nvms_tls_verify=FALSE\nbroken line\n=x\n");
  // Blanks and the trailing \r are trimmed, and only the first '=' separates key from value, so
  // the value keeps its own '='.
  EXPECT_EQ(s.Get("database_password").value(), "s3cr=et");
  // "FALSE" in capitals is read as false, so the default true passed here is not used.
  EXPECT_FALSE(s.GetBool("vms_tls_verify", true));
  EXPECT_TRUE(s.GetBool("missing", true));
  // A line without '=' yields no key, not even one named after the whole line.
  EXPECT_FALSE(s.Get("broken line").has_value());
  EXPECT_EQ(s.Get("cipher_passphrase", "def"), "def");
  EXPECT_EQ(DatabasePassword(s), "s3cr=et");
  // With no key at all, the wrappers return the built-in secrets.
  EXPECT_EQ(DatabasePassword(TSettingsFile{}), GetDatabasePassword());
  EXPECT_EQ(CipherPassPhrase(TSettingsFile{}), GetCipherPassPhrase());
  // A value that is empty or only blanks counts as missing, so both wrappers fall back here too.
  const auto empty = TSettingsFile::Parse("database_password =\ncipher_passphrase=  \n");
  EXPECT_EQ(DatabasePassword(empty), GetDatabasePassword());
  EXPECT_EQ(CipherPassPhrase(empty), GetCipherPassPhrase());
}

TEST(Settings, MissingFileGivesDefaults) {
  const auto s = TSettingsFile::Load("/nonexistent/DossivaServer.conf");
  EXPECT_FALSE(s.Get("database_password").has_value());
  EXPECT_FALSE(ProgramFolder().empty());
}

// Read tells a settings file that is not there (the defaults) from one that is there
// and cannot be read, whose message names it.
TEST(Settings, ReadRefusesAFileThatIsThereButCannotBeRead) {
  // The process id in the folder name keeps concurrent runs apart; remove_all first clears
  // anything left by an earlier run.
  const auto dir = std::filesystem::temp_directory_path() / ("dossiva-settings-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto file = dir / "DossivaServer.conf";

  // Before the file exists, Read returns empty settings instead of throwing.
  EXPECT_FALSE(TSettingsFile::Read(file).Get("database_password").has_value());  // absent
  std::ofstream(file) << "database_password = pw\n";
  EXPECT_EQ(TSettingsFile::Read(file).Get("database_password"), "pw");

  // Each case puts something unreadable at the settings path; reason is the text expected after
  // the final colon of the error message.
  const struct {
    const char* name;
    std::function<void()> make;
    std::string reason;
  } cases[] = {
      {"folder", [&] { std::filesystem::create_directory(file); }, "Is a directory"},
      {"pipe", [&] { ::mkfifo(file.c_str(), 0600); }, "it is not a regular file"},
      {"link to nothing", [&] { std::filesystem::create_symlink(dir / "gone", file); }, "No such file or directory"},
      {"unreadable file", [&] { std::ofstream(file) << "x = 1\n"; std::filesystem::permissions(file, std::filesystem::perms::none); },
       "Permission denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing the path first removes what the previous case made, whether a directory, a pipe or
    // a dangling link, so each make starts from nothing.
    std::filesystem::remove_all(file);
    c.make();
    if (c.reason == "Permission denied" && ::geteuid() == 0) continue;  // root reads it all the same
    try {
      TSettingsFile::Read(file);
      ADD_FAILURE() << "read as if it were not there";
    } catch (const TSettingsError& e) {
      // The message is the fixed prefix, the full path, a colon and the reason.
      EXPECT_EQ(std::string(e.what()), "Cannot read the settings file " + file.string() + ": " + c.reason);
    }
  }
  // The unreadable file is still removed here because only its folder needs write permission.
  std::filesystem::remove_all(dir);
}
