#include <gtest/gtest.h>

#include "base/Settings.h"

using namespace dossiva::base;

TEST(Settings, ParsesKeyValueLinesAndFallsBack) {
  const auto s = TSettingsFile::Parse(
      "# comment\n database_password = s3cr=et \r\nvms_tls_verify=FALSE\nbroken line\n=x\n");
  EXPECT_EQ(s.Get("database_password").value(), "s3cr=et");
  EXPECT_FALSE(s.GetBool("vms_tls_verify", true));
  EXPECT_TRUE(s.GetBool("missing", true));
  EXPECT_FALSE(s.Get("broken line").has_value());
  EXPECT_EQ(s.Get("cipher_passphrase", "def"), "def");
  EXPECT_EQ(DatabasePassword(s), "s3cr=et");
  EXPECT_EQ(DatabasePassword(TSettingsFile{}), GetDatabasePassword());
  EXPECT_EQ(CipherPassPhrase(TSettingsFile{}), GetCipherPassPhrase());
  const auto empty = TSettingsFile::Parse("database_password =\ncipher_passphrase=  \n");
  EXPECT_EQ(DatabasePassword(empty), GetDatabasePassword());
  EXPECT_EQ(CipherPassPhrase(empty), GetCipherPassPhrase());
}

TEST(Settings, MissingFileGivesDefaults) {
  const auto s = TSettingsFile::Load("/nonexistent/DossivaServer.conf");
  EXPECT_FALSE(s.Get("database_password").has_value());
  EXPECT_FALSE(ProgramFolder().empty());
}
