#pragma once
// Binding of NVIDIA's management library (NVML), through which the CUDA
// decoders read each GPU's load. The library is loaded while the program loads
// and freed when it unloads: the file named by the library setting
// `nvml_library` when it is set (an absolute name, or one beside the program),
// else the system's "libnvidia-ml.so.1" through the system's search order.
// There is no version test; a library without nvmlInit or nvmlShutdown is
// freed at once, and a library not bound leaves every procedure variable nullptr.
#include <cstdint>
#include <string>
#include <string_view>

namespace sentrova::media {

namespace library_settings_keys {
// The NVML library file to load in place of the system's.
inline constexpr std::string_view kNvmlLibrary = "nvml_library";
}  // namespace library_settings_keys

inline constexpr std::string_view kNvmlSystemLibrary = "libnvidia-ml.so.1";

// The library's calling conventions, as far as this system calls it.
namespace nvml {
using nvmlReturn_t = std::int32_t;
inline constexpr nvmlReturn_t NVML_SUCCESS = 0;
using nvmlDevice_t = void*;
struct nvmlUtilization_t {
  std::uint32_t gpu;     // percent
  std::uint32_t memory;  // percent
};
struct nvmlMemory_t {
  std::uint64_t total;  // bytes
  std::uint64_t free;
  std::uint64_t used;
};
extern "C" {
using TNvmlInit = nvmlReturn_t (*)();
using TNvmlShutdown = nvmlReturn_t (*)();
using TNvmlDeviceGetCount = nvmlReturn_t (*)(std::uint32_t* count);
using TNvmlDeviceGetHandleByIndex = nvmlReturn_t (*)(std::uint32_t index, nvmlDevice_t* device);
using TNvmlDeviceGetUtilizationRates = nvmlReturn_t (*)(nvmlDevice_t device, nvmlUtilization_t* utilization);
using TNvmlDeviceGetMemoryInfo = nvmlReturn_t (*)(nvmlDevice_t device, nvmlMemory_t* memory);
using TNvmlDeviceGetTemperature = nvmlReturn_t (*)(nvmlDevice_t device, std::int32_t sensor, std::uint32_t* temp);
using TNvmlDeviceGetClockInfo = nvmlReturn_t (*)(nvmlDevice_t device, std::int32_t clockType, std::uint32_t* clock);
using TNvmlDeviceGetFanSpeed = nvmlReturn_t (*)(nvmlDevice_t device, std::uint32_t* speed);
using TNvmlDeviceGetDecoderUtilization = nvmlReturn_t (*)(nvmlDevice_t device, std::uint32_t* utilization,
                                                          std::uint32_t* samplingPeriodUs);
}
}  // namespace nvml

// The library's routines (nullptr when not loaded or not exported).
struct TNVMLProcs {
  nvml::TNvmlInit nvmlInit = nullptr;
  nvml::TNvmlShutdown nvmlShutdown = nullptr;
  nvml::TNvmlDeviceGetCount nvmlDeviceGetCount = nullptr;
  nvml::TNvmlDeviceGetHandleByIndex nvmlDeviceGetHandleByIndex = nullptr;
  nvml::TNvmlDeviceGetUtilizationRates nvmlDeviceGetUtilizationRates = nullptr;
  nvml::TNvmlDeviceGetMemoryInfo nvmlDeviceGetMemoryInfo = nullptr;
  nvml::TNvmlDeviceGetTemperature nvmlDeviceGetTemperature = nullptr;
  nvml::TNvmlDeviceGetClockInfo nvmlDeviceGetClockInfo = nullptr;
  nvml::TNvmlDeviceGetFanSpeed nvmlDeviceGetFanSpeed = nullptr;
  nvml::TNvmlDeviceGetDecoderUtilization nvmlDeviceGetDecoderUtilization = nullptr;
};
extern TNVMLProcs NVML;

bool NVMLLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadNVMLLibrary();
void UnloadNVMLLibrary();
// The file the next load takes: the setting, else kNvmlSystemLibrary.
std::string NVMLLibraryFileName();

// The folder named by the environment variable "PROGRAMFILES" (empty when unset).
std::string GetProgramFilesFolder();
// The Windows system folder: always empty here, there is none.
std::string GetSystemFolder();

}  // namespace sentrova::media
