/*
 * Binds a codec library's exported routines into procedure variables owned by the caller. Load
 * opens the file, looks each entry name up and then checks the version routines; a refused library
 * is unloaded again. Every fresh Load and every Unload first resets all bound variables to
 * nullptr.
 */
#include "lib/media/codecs/UCodecLibraryBinding.h"

#include <utility>

namespace sentrova::media {

TCodecLibraryBinding::TCodecLibraryBinding(std::string_view defaultFileName, TCodecLibraryVersion version,
                                           std::vector<TCodecEntryPoint> entries)
    : defaultFileName_(defaultFileName), fileName_(defaultFileName), version_(version), entries_(std::move(entries)) {}

std::string TCodecLibraryBinding::FileName() const { return fileName_; }

void TCodecLibraryBinding::SetFileName(std::string_view fileName) {
  // An empty name restores the default file name.
  fileName_ = fileName.empty() ? defaultFileName_ : std::string(fileName);
}

void TCodecLibraryBinding::ClearEntries() {
  for (const auto& entry : entries_) *entry.Target = nullptr;
}

bool TCodecLibraryBinding::Load(bool requireAll) {
  // A library already loaded is neither rebound nor checked again.
  if (handle_ != nullptr) return true;
  ClearEntries();
  handle_ = base::LoadLibraryFromAppDir(fileName_, !systemSearch_);
  if (handle_ == nullptr) return false;
  bool complete = true;
  for (const auto& entry : entries_) {
    *entry.Target = base::GetProcAddress(handle_, entry.Name);
    if (*entry.Target == nullptr) complete = false;
  }
  bool accepted = !requireAll || complete;
  if (accepted && version_.Major > 0) {
    using TVersion = std::int32_t (*)();
    auto major = reinterpret_cast<TVersion>(base::GetProcAddress(handle_, "GetMajorVersion"));
    auto minor = reinterpret_cast<TVersion>(base::GetProcAddress(handle_, "GetMinorVersion"));
    // Without GetMajorVersion, the library passes only under AllowUnversioned. Otherwise the minor
    // routine must also exist, the major must match and the minor must be at least MinMinor. For
    // example, Major 2 with MinMinor 3 accepts 2.5 but rejects 2.2 and 3.0.
    if (major == nullptr)
      accepted = version_.AllowUnversioned;
    else
      accepted = minor != nullptr && major() == version_.Major && minor() >= version_.MinMinor;
  }
  if (!accepted) Unload();
  return Loaded();
}

void TCodecLibraryBinding::Unload() {
  ClearEntries();
  // handle_ is set to nullptr here when FreeLibraryAndNil returns false.
  if (handle_ != nullptr && !base::FreeLibraryAndNil(handle_)) handle_ = nullptr;
}

}  // namespace sentrova::media
