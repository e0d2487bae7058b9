// DoVideoFrame of a video input on 256 KiB frames: with the camera's rotation
// (the metadata block built in front of each frame) and without it (the frame
// passed on as it is). Frames per second (Google Benchmark).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "lib/media/devices/UMediaDeviceModels.h"
#include "lib/media/drivers/UMediaDriverVideo.h"

namespace {

using namespace sentrova::media;

// Registers one IP camera model named Bench, with one video input and firmware 1.0, for the driver
// below to connect to; later calls return at once because the catalogue already exists.
void Catalogue() {
  if (MediaDeviceModels() != nullptr) return;
  InitializeMediaDeviceModels();
  TMediaDeviceModel* model = MediaDeviceModels()->AddModelData(TMediaDeviceType::dtIPCamera, 0, "Bench", "Bench");
  model->VideoInputs = 1;
  model->AddFirmwareData("1.0");
  MediaDeviceModels()->SetReady();
}

void DoVideoFrame(benchmark::State& state, TVideoFrameMetadataImageFilterRotationType rotation) {
  Catalogue();
  TCameraConnectionData data;
  data.Model = "Bench";
  data.Firmware = "1.0";
  data.VideoPort = 1;
  data.Timeout = 5000;
  data.CodecFilters.Rotation = rotation;
  TMediaDriverVideoInput driver(data);
  std::int64_t delivered = 0;
  // The callback adds up the length of each frame it receives; passing that total to DoNotOptimize
  // in the loop keeps the delivery work from being optimized away.
  driver.OnVideoFrame = [&](TMediaDriverVideoInput&, const TVideoFrame& frame) { delivered += frame.Len; };
  std::vector<std::uint8_t> bytes(256 * 1024);
  // Fills the frame with a repeating pattern: i times 31, cut to a byte, so byte 1 is 31 and byte
  // 9 is 23.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31);
  const TVideoFrame frame{bytes.data(), static_cast<std::int32_t>(bytes.size()), -1.0, vftH264I};
  for (auto _ : state) {
    driver.DoVideoFrame(frame, 0, 0);
    benchmark::DoNotOptimize(delivered);
  }
  // kIsRate divides the iteration count by elapsed time, and each iteration passes one frame.
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // Counts 262144 input bytes per iteration, not what the callback received.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}

void BM_DoVideoFrameRotated(benchmark::State& state) {
  DoVideoFrame(state, TVideoFrameMetadataImageFilterRotationType::ifr90Clockwise);
}
void BM_DoVideoFrameUnrotated(benchmark::State& state) {
  DoVideoFrame(state, TVideoFrameMetadataImageFilterRotationType::ifrNone);
}
BENCHMARK(BM_DoVideoFrameRotated);
BENCHMARK(BM_DoVideoFrameUnrotated);

}  // namespace

BENCHMARK_MAIN();
