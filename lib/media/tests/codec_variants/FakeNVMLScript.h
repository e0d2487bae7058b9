#pragma once
// What the fake NVML library answers, set by the tests through its extra entry
// point FakeNVMLSetScript; FakeNVMLShutdownCount counts nvmlShutdown calls.
#include <cstdint>

struct TFakeNVMLScript {
  std::int32_t InitResult = 0;
  std::int32_t CountResult = 0;
  std::uint32_t Count = 0;
  // The device whose memory query fails (-1: none).
  std::int32_t FailMemoryIndex = -1;
  // Per device (at most two).
  std::uint32_t GPUUsage[2] = {};
  std::uint64_t Total[2] = {};
  std::uint64_t Free[2] = {};
  std::uint64_t Used[2] = {};
  std::uint32_t DecoderUsage[2] = {};
};

extern "C" {
using TFakeNVMLSetScript = void (*)(const TFakeNVMLScript*);
using TFakeNVMLShutdownCount = std::int32_t (*)();
}
