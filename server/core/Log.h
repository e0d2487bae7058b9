#pragma once
// The server's log calls. The service host plugs in the rotating-file backend at
// start-up; until then (and in tests) lines go to standard error.
#include <functional>
#include <string>
#include <string_view>

namespace dossiva::server::core {

enum class TLogLevel { Debug, Info, Warning, Error };

// The tag of the server's own messages; it also names their log file.
inline constexpr std::string_view kDefaultLogTag = "dmvcframework";

using TLogBackend = std::function<void(TLogLevel, std::string_view message, std::string_view tag)>;

// Replaces the backend; an empty function restores the standard-error backend.
void SetLogBackend(TLogBackend backend);

void Log(TLogLevel level, std::string_view message, std::string_view tag = kDefaultLogTag);
inline void LogDebug(std::string_view m, std::string_view tag = kDefaultLogTag) { Log(TLogLevel::Debug, m, tag); }
inline void LogInfo(std::string_view m, std::string_view tag = kDefaultLogTag) { Log(TLogLevel::Info, m, tag); }
inline void LogWarning(std::string_view m, std::string_view tag = kDefaultLogTag) { Log(TLogLevel::Warning, m, tag); }
inline void LogError(std::string_view m, std::string_view tag = kDefaultLogTag) { Log(TLogLevel::Error, m, tag); }

// The message of the exception being handled, for a log line: what() of a
// std::exception, "unknown failure" for anything else. Only inside a catch block.
std::string CurrentExceptionText();

}  // namespace dossiva::server::core
