#pragma once
// Binding of one of our codec libraries: loads it from the program folder,
// looks its routines up by name into the caller's procedure variables, checks
// its version and frees it again. Whenever the library is refused or freed,
// every procedure variable goes back to nullptr, so a freed library's routines
// can never be called.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/ULibraryLoader.h"

namespace sentrova::media {

// One routine: its exported name and the procedure variable it is bound to.
struct TCodecEntryPoint {
  const char* Name;
  void** Target;
};

template <class F>
TCodecEntryPoint CodecEntry(const char* name, F& target) {
  return {name, reinterpret_cast<void**>(&target)};
}

// The version a library must report: major exactly, minor at least. A library
// without GetMajorVersion is kept only when AllowUnversioned is set.
struct TCodecLibraryVersion {
  std::int32_t Major = 0;
  std::int32_t MinMinor = 0;
  bool AllowUnversioned = false;
};

class TCodecLibraryBinding {
 public:
  TCodecLibraryBinding(std::string_view defaultFileName, TCodecLibraryVersion version,
                       std::vector<TCodecEntryPoint> entries);

  // Loads, binds and checks the library; does nothing when it is loaded. The
  // library is kept only when the version check passes (when requireAll is
  // set, also only when every routine is present). True when it is loaded.
  bool Load(bool requireAll = false);
  // Frees the library and nulls every procedure variable.
  void Unload();
  bool Loaded() const { return handle_ != nullptr; }

  // The file loaded ("x.dll" stands for "x.so"; an absolute name loads that file).
  std::string FileName() const;
  void SetFileName(std::string_view fileName);
  // Lets a bare file name fall back to the system's search order (off by default).
  void SetSystemSearch(bool allowed) { systemSearch_ = allowed; }

 private:
  void ClearEntries();

  std::string defaultFileName_;
  std::string fileName_;
  TCodecLibraryVersion version_;
  std::vector<TCodecEntryPoint> entries_;
  base::HMODULE handle_ = nullptr;
  bool systemSearch_ = false;
};

}  // namespace sentrova::media
