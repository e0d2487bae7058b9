// A stand-in for NVIDIA's management library, answering what the tests script.
// FAKE_NVML_WITHOUT_SHUTDOWN builds one that lacks nvmlShutdown.
#include "lib/media/codecs/UNVML.h"
#include "lib/media/tests/codec_variants/FakeNVMLScript.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace sentrova::media::nvml;

namespace {
// Set only by FakeNVMLSetScript; the NVML entry points read it unlocked.
TFakeNVMLScript script;
std::int32_t shutdowns = 0;
// A code other than NVML_SUCCESS, returned for every failure.
constexpr nvmlReturn_t kError = 999;

// Device handles are index + 1, so that none is null.
std::uintptr_t Index(nvmlDevice_t device) { return reinterpret_cast<std::uintptr_t>(device) - 1; }
// A device is usable only below both script.Count and 2, the size of the per-device arrays. With
// Count 5, indices 2 to 4 still fail.
bool Valid(nvmlDevice_t device) { return device != nullptr && Index(device) < script.Count && Index(device) < 2; }
}  // namespace

// Also zeroes the shutdown count, so FakeNVMLShutdownCount reflects only calls since.
FAKE_EXPORT void FakeNVMLSetScript(const TFakeNVMLScript* s) {
  script = *s;
  shutdowns = 0;
}
FAKE_EXPORT std::int32_t FakeNVMLShutdownCount() { return shutdowns; }

FAKE_EXPORT nvmlReturn_t nvmlInit() { return script.InitResult; }
#ifndef FAKE_NVML_WITHOUT_SHUTDOWN
FAKE_EXPORT nvmlReturn_t nvmlShutdown() {
  ++shutdowns;
  return NVML_SUCCESS;
}
#endif
// The count is written even when CountResult reports a failure.
FAKE_EXPORT nvmlReturn_t nvmlDeviceGetCount(std::uint32_t* count) {
  *count = script.Count;
  return script.CountResult;
}
// The handle is written even for an invalid index: index 0 gives handle 1, and the return value
// says whether it can be used.
FAKE_EXPORT nvmlReturn_t nvmlDeviceGetHandleByIndex(std::uint32_t index, nvmlDevice_t* device) {
  *device = reinterpret_cast<nvmlDevice_t>(static_cast<std::uintptr_t>(index) + 1);
  return Valid(*device) ? NVML_SUCCESS : kError;
}
FAKE_EXPORT nvmlReturn_t nvmlDeviceGetUtilizationRates(nvmlDevice_t device, nvmlUtilization_t* rates) {
  if (!Valid(device)) return kError;
  *rates = {script.GPUUsage[Index(device)], 0};
  return NVML_SUCCESS;
}
FAKE_EXPORT nvmlReturn_t nvmlDeviceGetMemoryInfo(nvmlDevice_t device, nvmlMemory_t* memory) {
  // FailMemoryIndex -1 never matches an index, so by default no device fails this query.
  if (!Valid(device) || static_cast<std::int32_t>(Index(device)) == script.FailMemoryIndex) return kError;
  const auto i = Index(device);
  *memory = {script.Total[i], script.Free[i], script.Used[i]};
  return NVML_SUCCESS;
}
FAKE_EXPORT nvmlReturn_t nvmlDeviceGetDecoderUtilization(nvmlDevice_t device, std::uint32_t* usage,
                                                         std::uint32_t* period) {
  if (!Valid(device)) return kError;
  *usage = script.DecoderUsage[Index(device)];
  *period = 1000;
  return NVML_SUCCESS;
}
// Temperature, clock and fan queries always fail, so callers must cope without them.
FAKE_EXPORT nvmlReturn_t nvmlDeviceGetTemperature(nvmlDevice_t, std::int32_t, std::uint32_t*) { return kError; }
FAKE_EXPORT nvmlReturn_t nvmlDeviceGetClockInfo(nvmlDevice_t, std::int32_t, std::uint32_t*) { return kError; }
FAKE_EXPORT nvmlReturn_t nvmlDeviceGetFanSpeed(nvmlDevice_t, std::uint32_t*) { return kError; }
