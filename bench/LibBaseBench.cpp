// sentrova_base_bench: the library base's buffers and digests, measured.
//
//   sentrova_base_bench [--benchmark_filter=...]
//
// 1. A TBuffer used as a queue: 1 KiB blocks appended at the back and drained at
//    the front over a standing backlog of 64 KiB.
// 2. A million PutBits of 1 to 32 bits each into one buffer.
// 3. MD5 of 1 MiB through TCrypt::HashBytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "lib/base/UFuncoesCrypt.h"
#include "lib/base/UTBuffer.h"

namespace {

using sentrova::base::TBuffer;
using sentrova::base::TBytes;
using sentrova::base::TCrypt;
using sentrova::base::TCryptHashAlgorithm;

void BM_BufferAppendAndDrain(benchmark::State& state) {
  constexpr int kBlock = 1024;
  const TBytes block(kBlock, 0x5A);
  TBuffer buffer;
  for (int i = 0; i < 64; ++i) buffer.AppendBuffer(block);
  for (auto _ : state) {
    buffer.AppendBuffer(block.data(), kBlock);
    buffer.Lock();
    benchmark::DoNotOptimize(buffer.Memory()[0]);
    buffer.DeleteBuffer(kBlock);
    buffer.Unlock();
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_BufferAppendAndDrain);

void BM_PutBitsMillion(benchmark::State& state) {
  constexpr int kWrites = 1000000;
  TBuffer buffer;
  for (auto _ : state) {
    buffer.ClearBuffer(false);
    for (int i = 0; i < kWrites; ++i) buffer.PutBits(static_cast<std::uint32_t>(i) * 2654435761u, i % 32 + 1);
    benchmark::DoNotOptimize(buffer.GetSize());
  }
  state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_PutBitsMillion)->Unit(benchmark::kMillisecond);

void BM_Md5OneMiB(benchmark::State& state) {
  const TBytes data(1024 * 1024, 0xA5);
  for (auto _ : state) benchmark::DoNotOptimize(TCrypt::HashBytes(data, TCryptHashAlgorithm::chMD5));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_Md5OneMiB)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
