// PCM through EncodePCMData of the G.711, G.726 and AAC encoders on our codec
// libraries (8 kHz mono 16-bit speech-like tone, 20 ms blocks); bytes/s is PCM in.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lib/media/codecs/UAudioEncoding.h"

namespace {

using namespace sentrova::media;

// Skips the benchmark when the encoder type is not available or does not initialize for 8 kHz mono
// 16-bit input; otherwise it encodes 320-byte blocks, 160 samples, or 20 ms at 8 kHz.
void Encode(benchmark::State& state, TAudioCompressionType type, TAudioLaw law, std::int32_t bitrate) {
  auto encoder = NewAudioEncoder(type);
  if (encoder == nullptr || !encoder->Initialize({1, 8000, 16}, {law, bitrate})) {
    state.SkipWithError("encoder not available");
    return;
  }
  // 320 bytes × 50 blocks = 16000 bytes, 8000 samples, one second.
  std::vector<std::uint8_t> pcm(320 * 50);  // one second
  for (std::size_t i = 0; i < pcm.size() / 2; ++i) {
    // A sine of amplitude 8000 advancing 0.07 rad per sample, about 89 Hz at 8 kHz.
    const auto s = static_cast<std::int16_t>(8000 * std::sin(static_cast<double>(i) * 0.07));
    std::memcpy(&pcm[i * 2], &s, 2);
  }
  TPCMAudioData data;
  data.Info = {1, 8000, 16};
  data.Len = 320;
  TAudioFrame frame;
  std::size_t offset = 0;
  for (auto _ : state) {
    data.Data = pcm.data() + offset;
    // The offset wraps at 16000, so the blocks cycle through the same second of sound.
    offset = (offset + 320) % pcm.size();
    benchmark::DoNotOptimize(encoder->EncodePCMData(data, frame));
    benchmark::DoNotOptimize(frame.Len);
  }
  // Throughput counts the 320 PCM bytes fed in per iteration, not the encoded output.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 320);
}

void BM_G711ULaw(benchmark::State& state) { Encode(state, TAudioCompressionType::actG711, TAudioLaw::alULaw, 64000); }
void BM_G726_32k(benchmark::State& state) { Encode(state, TAudioCompressionType::actG726, TAudioLaw::alNone, 32000); }
void BM_AAC_16k(benchmark::State& state) { Encode(state, TAudioCompressionType::actAAC, TAudioLaw::alNone, 16000); }
BENCHMARK(BM_G711ULaw);
BENCHMARK(BM_G726_32k);
BENCHMARK(BM_AAC_16k);

}  // namespace

BENCHMARK_MAIN();
