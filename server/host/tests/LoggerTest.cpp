/*
 * Tests the server's file logger. TDossivaServerLogger::Create returns a callable backend that
 * writes each tag to its own file. The backend drops Info messages and writes Warning and Error
 * lines with a local millisecond timestamp, thread id, level, message and tag. The tests also
 * check size-based rotation into numbered older files, and that Execute installs the logger behind
 * the core log calls until SetLogBackend({}) replaces it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "testing/TestTls.h"
#include "server/host/Logger.h"

using namespace dossiva::server::host;
namespace core = dossiva::server::core;

namespace {

// Reads the file one line at a time. A file that does not exist gives an empty vector, because the
// stream simply fails.
std::vector<std::string> Lines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(ServerLogger, FileNamesAndLineFormat) {
  dossiva::testing::TTempFolder folder;
  auto backend = TDossivaServerLogger::Create({folder.Path() / "logs", "DossivaServer"});
  backend(core::TLogLevel::Info, "not written", "dmvcframework");
  backend(core::TLogLevel::Warning, "disk almost full", "dmvcframework");
  backend(core::TLogLevel::Error, "E: broken", "dmvcframework");
  backend(core::TLogLevel::Error, "other tag", "mail");

  const auto lines = Lines(folder.Path() / "logs" / "DossivaServer.00.dmvcframework.log");
  // The Info line is below the level and the "mail" line goes to its own file, so only two lines
  // land here.
  ASSERT_EQ(lines.size(), 2u);
  const std::regex format(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}:\d{3}\[TID \d+\]\[(WARNING|ERROR)\] (.*) \[dmvcframework\]$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, format)) << lines[0];
  EXPECT_EQ(m[1], "WARNING");
  EXPECT_EQ(m[2], "disk almost full");
  ASSERT_TRUE(std::regex_match(lines[1], m, format)) << lines[1];
  EXPECT_EQ(m[1], "ERROR");
  EXPECT_EQ(Lines(folder.Path() / "logs" / "DossivaServer.00.mail.log").size(), 1u);
}

TEST(ServerLogger, TimestampIsLocalTimeWithMilliseconds) {
  using namespace std::chrono;
  std::tm tm{};
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 2;
  tm.tm_hour = 3;
  tm.tm_min = 4;
  tm.tm_sec = 5;
  // A value of -1 lets mktime choose daylight saving itself, so the local wall time shown below
  // comes back unchanged in any season.
  tm.tm_isdst = -1;
  const auto time = system_clock::from_time_t(std::mktime(&tm)) + milliseconds(7);
  EXPECT_EQ(TDossivaServerLogger::FormatLine(time, 42, core::TLogLevel::Error, "m", "t"),
            "2024-01-02 03:04:05:007[TID 42][ERROR] m [t]");
}

TEST(ServerLogger, RotatesAndKeepsFiveOlderFiles) {
  dossiva::testing::TTempFolder folder;
  TLoggerOptions options{folder.Path(), "Srv", 1000, 5};
  auto backend = TDossivaServerLogger::Create(options);
  const std::string message(100, 'x');
  // Each line is over 100 bytes, so 200 lines far exceed six files of 1000 bytes, and rotation
  // must discard the oldest.
  for (int i = 0; i < 200; ++i) backend(core::TLogLevel::Warning, message + std::to_string(i), "dmvcframework");
  for (int n = 0; n <= 5; ++n) {
    const auto file = folder.Path() / ("Srv.0" + std::to_string(n) + ".dmvcframework.log");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_LE(std::filesystem::file_size(file), 1000u) << file;
  }
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Srv.06.dmvcframework.log"));
  // The newest line is in file 00, older ones in 01.
  const auto current = Lines(folder.Path() / "Srv.00.dmvcframework.log");
  ASSERT_FALSE(current.empty());
  // The trailing space pins the number to exactly 199, just before " [dmvcframework]".
  EXPECT_NE(current.back().find(message + "199 "), std::string::npos);
  const auto older = Lines(folder.Path() / "Srv.01.dmvcframework.log");
  ASSERT_FALSE(older.empty());
  // File 01 ends just before file 00's first line. For example, if file 00 holds 7 lines (193 to
  // 199), file 01 ends with 192, which is 199 - 7.
  EXPECT_NE(older.back().find(message + std::to_string(199 - static_cast<int>(current.size())) + " "),
            std::string::npos);
}

TEST(ServerLogger, PluggedInThroughTheCoreLogCalls) {
  dossiva::testing::TTempFolder folder;
  TDossivaServerLogger::Execute({folder.Path(), "Srv"});
  core::LogError("through core", "dmvcframework");
  core::LogInfo("dropped", "dmvcframework");
  // Clears the global backend so that later core log calls in this process no longer write into
  // this temporary folder.
  core::SetLogBackend({});
  const auto lines = Lines(folder.Path() / "Srv.00.dmvcframework.log");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[ERROR] through core [dmvcframework]"), std::string::npos);
}

}  // namespace
