#pragma once
// The server's log files: "logs/" beside the program, one rotating set of files per
// tag named "{module}.{number}.{tag}.log" (number 00 is the file being written, 01 to
// 05 the older ones), 2000 KB a file, warnings and errors only. A line reads
// "{timestamp}[TID {threadid}][{loglevel}] {message} [{tag}]" with the time stamp
// "YYYY-MM-DD HH:NN:SS:ZZZ" in local time.
#include <cstddef>
#include <filesystem>
#include <string>

#include "server/core/Log.h"

namespace dossiva::server::host {

struct TLoggerOptions {
  std::filesystem::path Folder;  // empty: "logs" in the program's folder
  std::string Module;            // empty: the program's file name
  std::size_t MaxFileSize = 2000 * 1024;
  std::size_t MaxBackupFiles = 5;
  core::TLogLevel MinimumLevel = core::TLogLevel::Warning;
};

class TDossivaServerLogger {
 public:
  // A backend writing the files; usable with core::SetLogBackend.
  static core::TLogBackend Create(TLoggerOptions options = {});
  // Builds the backend and makes it the process's log backend.
  static void Execute(TLoggerOptions options = {});
  // One line as written (without the line end).
  static std::string FormatLine(std::chrono::system_clock::time_point time, std::size_t threadId,
                                core::TLogLevel level, std::string_view message, std::string_view tag);
};

}  // namespace dossiva::server::host
