/*
 * Installs a logging backend that appends each line's level and message to a mutex-guarded list
 * and ignores the third argument. The destructor clears the backend by passing an empty one. The
 * query helpers take a copied snapshot first, so they never hold the lock while matching.
 */
#pragma once
// Collects the log lines written while it exists.
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "server/core/Log.h"

namespace dossiva::testing {

class TLogCapture {
 public:
  struct TLine {
    server::core::TLogLevel Level;
    std::string Message;
  };

  TLogCapture() {
    // The lock is there because log lines can arrive from any thread.
    server::core::SetLogBackend([this](server::core::TLogLevel level, std::string_view message, std::string_view) {
      std::lock_guard guard(lock_);
      lines_.push_back({level, std::string(message)});
    });
  }
  ~TLogCapture() { server::core::SetLogBackend({}); }

  std::vector<TLine> Lines() const {
    std::lock_guard guard(lock_);
    return lines_;
  }
  // Error lines that start with the prefix.
  int ErrorsStartingWith(std::string_view prefix) const {
    const auto lines = Lines();
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const TLine& line) {
      return line.Level == server::core::TLogLevel::Error && line.Message.starts_with(prefix);
    }));
  }
  // Matches at any level and anywhere in the message.
  bool AnyContains(std::string_view text) const {
    const auto lines = Lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const TLine& line) { return line.Message.find(text) != std::string::npos; });
  }

 private:
  mutable std::mutex lock_;
  std::vector<TLine> lines_;
};

}  // namespace dossiva::testing
