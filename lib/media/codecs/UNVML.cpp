/*
 * Binds the NVML management library's routines into the shared NVML table. A file-scope object
 * loads the library while the program loads and frees it when the program unloads. The file comes
 * from the library setting, or the system library name when that setting is absent or empty.
 * LoadNVMLLibrary keeps a library only if both nvmlInit and nvmlShutdown were found in it.
 */
#include "lib/media/codecs/UNVML.h"

#include <cstdlib>

#include "lib/base/ULibrarySettings.h"
#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TNVMLProcs NVML;

namespace {

TCodecLibraryBinding& Binding() {
  // The binding is made on first use, so it exists whichever static object asks for it first.
  static TCodecLibraryBinding binding(kNvmlSystemLibrary, {},
      {
          CodecEntry("nvmlInit", NVML.nvmlInit),
          CodecEntry("nvmlShutdown", NVML.nvmlShutdown),
          CodecEntry("nvmlDeviceGetCount", NVML.nvmlDeviceGetCount),
          CodecEntry("nvmlDeviceGetHandleByIndex", NVML.nvmlDeviceGetHandleByIndex),
          CodecEntry("nvmlDeviceGetUtilizationRates", NVML.nvmlDeviceGetUtilizationRates),
          CodecEntry("nvmlDeviceGetMemoryInfo", NVML.nvmlDeviceGetMemoryInfo),
          CodecEntry("nvmlDeviceGetTemperature", NVML.nvmlDeviceGetTemperature),
          CodecEntry("nvmlDeviceGetClockInfo", NVML.nvmlDeviceGetClockInfo),
          CodecEntry("nvmlDeviceGetFanSpeed", NVML.nvmlDeviceGetFanSpeed),
          CodecEntry("nvmlDeviceGetDecoderUtilization", NVML.nvmlDeviceGetDecoderUtilization)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() { LoadNVMLLibrary(); }
  ~TLoadAtProgramLoad() { UnloadNVMLLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool NVMLLibraryLoaded() { return Binding().Loaded(); }

std::string NVMLLibraryFileName() {
  auto file = base::FindLibrarySetting(library_settings_keys::kNvmlLibrary);
  return file && !file->empty() ? *file : std::string(kNvmlSystemLibrary);
}

bool LoadNVMLLibrary() {
  auto& binding = Binding();
  // The setting is read again only while no load has succeeded; once loaded, calls return at once.
  if (binding.Loaded()) return true;
  const std::string file = NVMLLibraryFileName();
  binding.SetFileName(file);
  // Only the system's library is looked up along the system's search order.
  binding.SetSystemSearch(file == kNvmlSystemLibrary);
  // A library lacking either of these two routines is unloaded again and counts as not loaded.
  if (binding.Load() && (NVML.nvmlInit == nullptr || NVML.nvmlShutdown == nullptr)) binding.Unload();
  return binding.Loaded();
}

void UnloadNVMLLibrary() { Binding().Unload(); }

std::string GetProgramFilesFolder() {
  const char* folder = std::getenv("PROGRAMFILES");
  // An unset PROGRAMFILES gives an empty string.
  return folder != nullptr ? folder : "";
}

std::string GetSystemFolder() { return {}; }

}  // namespace sentrova::media
