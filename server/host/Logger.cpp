/*
 * Routes the core log calls into spdlog, with one spdlog logger per tag and a single shared sink
 * that gives each tag its own rotating set of files. Create fills in the default folder and
 * module, builds the sink and a shared state, and returns a backend closure. That closure drops
 * messages below the minimum level, then logs through the tag's logger, which is created on first
 * use. The sink formats each message with FormatLine, writes and flushes it at once, and rotates
 * the tag's files when the next line would pass the size limit.
 */
#include "server/host/Logger.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include "base/Settings.h"

namespace dossiva::server::host {

namespace {

// A value outside the four named levels gives an empty name.
const char* LevelName(core::TLogLevel level) {
  switch (level) {
    case core::TLogLevel::Debug: return "DEBUG";
    case core::TLogLevel::Info: return "INFO";
    case core::TLogLevel::Warning: return "WARNING";
    case core::TLogLevel::Error: return "ERROR";
  }
  return "";
}

// Trace is folded into Debug, and critical, off and any other spdlog level become Error.
core::TLogLevel FromSpd(spdlog::level::level_enum l) {
  switch (l) {
    case spdlog::level::trace:
    case spdlog::level::debug: return core::TLogLevel::Debug;
    case spdlog::level::info: return core::TLogLevel::Info;
    case spdlog::level::warn: return core::TLogLevel::Warning;
    default: return core::TLogLevel::Error;
  }
}

spdlog::level::level_enum ToSpd(core::TLogLevel l) {
  switch (l) {
    case core::TLogLevel::Debug: return spdlog::level::debug;
    case core::TLogLevel::Info: return spdlog::level::info;
    case core::TLogLevel::Warning: return spdlog::level::warn;
    case core::TLogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::err;
}

// Slashes, backslashes and NUL bytes become '_' so a tag cannot leave the log folder or cut the
// file name short, and an empty tag, "." or ".." becomes "log". For example, "api/users" gives
// "api_users".
std::string SafeTag(std::string_view tag) {
  std::string out;
  for (char c : tag) out.push_back(c == '/' || c == '\0' || c == '\\' ? '_' : c);
  if (out.empty() || out == "." || out == "..") out = "log";
  return out;
}

// A sink that keeps one rotating file set per tag (the logger's name).
class TTaggedRotatingFileSink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  TTaggedRotatingFileSink(std::filesystem::path folder, std::string module, std::size_t maxSize, std::size_t backups)
      : folder_(std::move(folder)), module_(std::move(module)), maxSize_(maxSize), backups_(backups) {}
  ~TTaggedRotatingFileSink() override {
    for (auto& [tag, f] : files_)
      if (f.Handle) std::fclose(f.Handle);
  }

 protected:
  // spdlog's base_sink holds its mutex around this call, so files_ and the sizes are changed by
  // one thread at a time.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string tag(msg.logger_name.data(), msg.logger_name.size());
    const std::string line =
        TDossivaServerLogger::FormatLine(msg.time, msg.thread_id, FromSpd(msg.level),
                                         std::string_view(msg.payload.data(), msg.payload.size()), tag) +
        "\n";
    // The map entry is made on a tag's first line. If opening fails, that line is dropped and the
    // open is retried on the next line.
    TFile& file = files_[tag];
    if (!file.Handle) Open(tag, file);
    if (!file.Handle) return;
    // The Size > 0 test lets a single line larger than the limit go into an empty file instead of
    // rotating again and again. For example, with a limit of 2048000 bytes, a file of 2047990
    // bytes and a 20-byte line, the total 2048010 exceeds the limit, so the files rotate first.
    if (file.Size > 0 && file.Size + line.size() > maxSize_) {
      Rotate(tag, file);
      if (!file.Handle) return;
    }
    std::fwrite(line.data(), 1, line.size(), file.Handle);
    std::fflush(file.Handle);
    file.Size += line.size();
  }
  void flush_() override {
    for (auto& [tag, f] : files_)
      if (f.Handle) std::fflush(f.Handle);
  }

 private:
  struct TFile {
    std::FILE* Handle = nullptr;
    std::size_t Size = 0;
  };

  // The number is zero-padded to two digits. For example, module "DossivaServer", tag "api" and
  // number 1 give "DossivaServer.01.api.log".
  std::filesystem::path PathOf(const std::string& tag, std::size_t number) const {
    char n[16];
    std::snprintf(n, sizeof n, "%02zu", number);
    return folder_ / (module_ + "." + n + "." + SafeTag(tag) + ".log");
  }

  // The file is opened for appending, and its size is read from disk so the limit also counts
  // lines from earlier runs. Directory errors are ignored and any failure of the size query counts
  // as size 0.
  void Open(const std::string& tag, TFile& file) {
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const auto path = PathOf(tag, 0);
    file.Handle = std::fopen(path.c_str(), "ab");
    file.Size = file.Handle ? static_cast<std::size_t>(std::filesystem::file_size(path, ec)) : 0;
    if (ec) file.Size = 0;
  }

  // With no backups the current file is simply deleted. Otherwise the oldest number is deleted and
  // each file moves up one number, highest first, so nothing is overwritten. With 5 backups, 04
  // becomes 05 and so on down to 00 becoming 01, and then Open starts a new 00.
  void Rotate(const std::string& tag, TFile& file) {
    std::fclose(file.Handle);
    file.Handle = nullptr;
    std::error_code ec;
    if (backups_ == 0) {
      std::filesystem::remove(PathOf(tag, 0), ec);
    } else {
      std::filesystem::remove(PathOf(tag, backups_), ec);
      for (std::size_t n = backups_; n >= 1; --n) {
        if (std::filesystem::exists(PathOf(tag, n - 1), ec))
          std::filesystem::rename(PathOf(tag, n - 1), PathOf(tag, n), ec);
      }
    }
    Open(tag, file);
  }

  std::filesystem::path folder_;
  std::string module_;
  std::size_t maxSize_;
  std::size_t backups_;
  std::map<std::string, TFile> files_;
};

// Shared by every copy of the backend closure. Lock guards only the Loggers map, and the sink does
// its own locking.
struct TBackendState {
  std::shared_ptr<TTaggedRotatingFileSink> Sink;
  core::TLogLevel Minimum;
  std::mutex Lock;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> Loggers;

  // The transparent std::less<> lets a string_view tag be looked up without building a string.
  // Each new logger also flushes at warning level and above.
  std::shared_ptr<spdlog::logger> LoggerFor(std::string_view tag) {
    std::lock_guard lock(Lock);
    auto it = Loggers.find(tag);
    if (it != Loggers.end()) return it->second;
    auto logger = std::make_shared<spdlog::logger>(std::string(tag), Sink);
    logger->set_level(ToSpd(Minimum));
    logger->flush_on(spdlog::level::warn);
    Loggers.emplace(std::string(tag), logger);
    return logger;
  }
};

}  // namespace

// The milliseconds are the epoch count modulo 1000, and a negative remainder for times before the
// epoch is moved into 0 to 999. The result reads like "...[TID 7][WARNING] text [api]".
std::string TDossivaServerLogger::FormatLine(std::chrono::system_clock::time_point time, std::size_t threadId,
                                             core::TLogLevel level, std::string_view message, std::string_view tag) {
  const std::time_t t = std::chrono::system_clock::to_time_t(time);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d:%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms < 0 ? ms + 1000 : ms));
  std::string line = stamp;
  line += "[TID " + std::to_string(threadId) + "][" + LevelName(level) + "] ";
  line.append(message);
  line += " [";
  line.append(tag);
  line += "]";
  return line;
}

// The default module name is the file name behind the link /proc/self/exe, with "DossivaServer"
// when the link cannot be read.
core::TLogBackend TDossivaServerLogger::Create(TLoggerOptions options) {
  if (options.Folder.empty()) options.Folder = dossiva::base::ProgramFolder() / "logs";
  if (options.Module.empty()) {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    options.Module = ec ? std::string("DossivaServer") : exe.filename().string();
  }
  auto state = std::make_shared<TBackendState>();
  state->Sink = std::make_shared<TTaggedRotatingFileSink>(options.Folder, options.Module, options.MaxFileSize,
                                                          options.MaxBackupFiles);
  state->Minimum = options.MinimumLevel;
  return [state](core::TLogLevel level, std::string_view message, std::string_view tag) {
    // Filtering before the lookup means that a tag whose messages are all filtered out never gets
    // a logger or a file.
    if (level < state->Minimum) return;
    // The message is passed as an argument to "{}", so braces inside it are not read as format
    // fields.
    state->LoggerFor(tag)->log(ToSpd(level), "{}", message);
  };
}

// Each call replaces the process's backend with a new one, with its own sink and open files.
void TDossivaServerLogger::Execute(TLoggerOptions options) { core::SetLogBackend(Create(std::move(options))); }

}  // namespace dossiva::server::host
