/*
 * Keeps the library's settings as either a process-wide replacement or the host's program
 * settings, and hands out shared pointers so that a reader's copy stays valid after a swap. Every
 * swap goes through Exchange under one mutex. TLibrarySettingsOverride stores what it displaced
 * and swaps it back when destroyed, so nested overrides must end in the reverse order of their
 * creation.
 */
#include "lib/base/ULibrarySettings.h"

#include <mutex>
#include <utility>

namespace sentrova::base {
namespace {

using dossiva::base::TSettingsFile;

std::mutex& SettingsLock() {
  static std::mutex lock;
  return lock;
}

// The replacement, nullptr while the host's file is in force.
std::shared_ptr<const TSettingsFile>& Replacement() {
  static std::shared_ptr<const TSettingsFile> settings;
  return settings;
}

std::shared_ptr<const TSettingsFile> HostSettings() {
  // The host's settings live for the whole process: hand them out without owning them.
  static const std::shared_ptr<const TSettingsFile> host(std::shared_ptr<const TSettingsFile>{},
                                                         &dossiva::base::ProgramSettings());
  return host;
}

std::shared_ptr<const TSettingsFile> Exchange(std::shared_ptr<const TSettingsFile> settings) {
  std::lock_guard guard(SettingsLock());
  return std::exchange(Replacement(), std::move(settings));
}

}  // namespace

std::shared_ptr<const TSettingsFile> LibrarySettings() {
  {
    std::lock_guard guard(SettingsLock());
    // The copy is taken under the lock, so the caller keeps that file alive even if another thread
    // replaces it right after.
    if (Replacement()) return Replacement();
  }
  return HostSettings();
}

std::optional<std::string> FindLibrarySetting(std::string_view key) { return LibrarySettings()->Get(key); }

std::string LibrarySetting(std::string_view key, std::string_view fallback) {
  return LibrarySettings()->Get(key, fallback);
}

void SetLibrarySettings(std::shared_ptr<const TSettingsFile> settings) { Exchange(std::move(settings)); }

TLibrarySettingsOverride::TLibrarySettingsOverride(std::string_view settingsText)
    : TLibrarySettingsOverride(TSettingsFile::Parse(settingsText)) {}

TLibrarySettingsOverride::TLibrarySettingsOverride(TSettingsFile settings)
    : previous_(Exchange(std::make_shared<const TSettingsFile>(std::move(settings)))) {}

TLibrarySettingsOverride::~TLibrarySettingsOverride() { Exchange(std::move(previous_)); }

}  // namespace sentrova::base
