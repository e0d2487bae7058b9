/*
 * Routes log calls to a replaceable backend kept in a function-local static and guarded by a
 * reader-writer lock. With no backend set, only warnings and errors are printed, to standard
 * error.
 */
#include "server/core/Log.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace dossiva::server::core {
namespace {

std::shared_mutex& BackendLock() {
  static std::shared_mutex lock;
  return lock;
}

TLogBackend& Backend() {
  static TLogBackend backend;
  return backend;
}

const char* LevelName(TLogLevel level) {
  switch (level) {
    case TLogLevel::Debug: return "DEBUG";
    case TLogLevel::Info: return "INFO";
    case TLogLevel::Warning: return "WARNING";
    case TLogLevel::Error: return "ERROR";
  }
  return "?";
}

}  // namespace

void SetLogBackend(TLogBackend backend) {
  std::unique_lock lock(BackendLock());
  Backend() = std::move(backend);
}

void Log(TLogLevel level, std::string_view message, std::string_view tag) {
  // The shared lock lets threads log concurrently. SetLogBackend's exclusive lock waits for calls
  // in progress, so a backend must not call SetLogBackend itself.
  std::shared_lock lock(BackendLock());
  if (Backend()) {
    Backend()(level, message, tag);
    return;
  }
  // Relies on the enum's declaration order to drop Debug and Info.
  if (level < TLogLevel::Warning) return;
  std::fprintf(stderr, "[%s] %.*s [%.*s]\n", LevelName(level), static_cast<int>(message.size()),
               message.data(), static_cast<int>(tag.size()), tag.data());
}

std::string CurrentExceptionText() {
  try {
    // Rethrows the exception being handled; with none active, throw; calls std::terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown failure";
  }
}

}  // namespace dossiva::server::core
