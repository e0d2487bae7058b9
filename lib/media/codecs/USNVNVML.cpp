/*
 * Reads per-GPU processor, memory and decoder load through the bound NVML routines. TNVMLQuery
 * initializes NVML once in its constructor and records the device count; GetUsage then walks every
 * device index, and the destructor shuts NVML down only if initialization succeeded and the
 * library is still loaded. NVMLMemoryUsage turns byte counts into a rounded percentage.
 */
#include "lib/media/codecs/USNVNVML.h"

#include <cmath>

#include "lib/media/codecs/UNVML.h"

namespace sentrova::media {

void TNVMLData::Clear() {
  for (auto& gpu : GPUs) gpu = TNVMLUsageData{};
}

std::int32_t NVMLMemoryUsage(std::uint64_t used, std::uint64_t total) {
  // Guards the division, so a device reporting no total memory shows 0 percent. Example: used 1
  // and total 8 give 12.5, which rounds to 12.
  if (total == 0) return 0;
  // nearbyint rounds halves to even in the default rounding mode.
  return static_cast<std::int32_t>(
      std::nearbyint(static_cast<double>(used) * 100.0 / static_cast<double>(total)));
}

TNVMLQuery::TNVMLQuery() {
  if (!NVMLLibraryLoaded() || NVML.nvmlInit() != nvml::NVML_SUCCESS) return;
  if (NVML.nvmlDeviceGetCount == nullptr || NVML.nvmlDeviceGetCount(&FGPUCount) != nvml::NVML_SUCCESS) {
    FGPUCount = 0;
    // nvmlInit succeeded, so it is balanced here; FInitialized stays false and the destructor will
    // not shut down.
    NVML.nvmlShutdown();
    return;
  }
  FInitialized = true;
}

TNVMLQuery::~TNVMLQuery() {
  // The library may have been freed since; its shutdown went with it.
  if (FInitialized && NVMLLibraryLoaded()) NVML.nvmlShutdown();
}

TNVMLQueryResult TNVMLQuery::GetUsage(TNVMLData& data) {
  // The library may have been unloaded after construction, so its presence is checked again on
  // every call.
  if (!FInitialized || !NVMLLibraryLoaded()) return qrErrorOpeningLibrary;
  if (FGPUCount == 0) return qrErrorNoNVidiaGPUFound;
  data.GPUs.resize(FGPUCount);
  // resize keeps old values in existing elements, so Clear zeroes them; a failure part way leaves
  // the unread GPUs at zero.
  data.Clear();
  if (NVML.nvmlDeviceGetHandleByIndex == nullptr || NVML.nvmlDeviceGetUtilizationRates == nullptr ||
      NVML.nvmlDeviceGetMemoryInfo == nullptr || NVML.nvmlDeviceGetDecoderUtilization == nullptr)
    return qrErrorUnknown;
  for (std::uint32_t i = 0; i < FGPUCount; ++i) {
    nvml::nvmlDevice_t device = nullptr;
    nvml::nvmlUtilization_t utilization{};
    nvml::nvmlMemory_t memory{};
    std::uint32_t decoder = 0;
    std::uint32_t samplingPeriod = 0;
    if (NVML.nvmlDeviceGetHandleByIndex(i, &device) != nvml::NVML_SUCCESS ||
        NVML.nvmlDeviceGetUtilizationRates(device, &utilization) != nvml::NVML_SUCCESS ||
        NVML.nvmlDeviceGetMemoryInfo(device, &memory) != nvml::NVML_SUCCESS ||
        NVML.nvmlDeviceGetDecoderUtilization(device, &decoder, &samplingPeriod) != nvml::NVML_SUCCESS)
      return qrErrorUnknown;
    auto& gpu = data.GPUs[i];
    gpu.ProcessorUsage = static_cast<std::int32_t>(utilization.gpu);
    gpu.TotalMemory = static_cast<std::int64_t>(memory.total);
    gpu.FreeMemory = static_cast<std::int64_t>(memory.free);
    gpu.UsedMemory = static_cast<std::int64_t>(memory.used);
    gpu.MemoryUsage = NVMLMemoryUsage(memory.used, memory.total);
    gpu.DecoderUsage = static_cast<std::int32_t>(decoder);
  }
  return qrOK;
}

}  // namespace sentrova::media
