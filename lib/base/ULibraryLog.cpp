/*
 * Sends the library's own error lines to one process-wide handler, or to standard error when none
 * is set; swapping the handler and writing a line share one lock.
 */
#include "lib/base/ULibraryLog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace sentrova::base {
namespace {

struct TLibraryLog {
  std::mutex Lock;
  TLibraryLogHandler Handler;
};

TLibraryLog& Log() {
  static TLibraryLog log;
  return log;
}

}  // namespace

TLibraryLogHandler SetLibraryLogHandler(TLibraryLogHandler handler) {
  auto& log = Log();
  std::lock_guard guard(log.Lock);
  return std::exchange(log.Handler, std::move(handler));
}

void LibraryLogError(std::string_view message) {
  auto& log = Log();
  std::lock_guard guard(log.Lock);
  try {
    if (log.Handler) {
      // The handler is called under the non-recursive Lock, so it must not log or swap handlers
      // itself.
      log.Handler(message);
      return;
    }
  } catch (...) {
    // A failing handler loses the line; the caller goes on.
  }
  std::fprintf(stderr, "[ERROR] %.*s [sentrova]\n", static_cast<int>(message.size()), message.data());
}

}  // namespace sentrova::base
