// dossiva_crypt_bench: the server's stored-credential cipher (AES-256 in 8-bit cipher
// feedback), on a 1 MiB buffer and on a short credential, where the per-call key
// derivation and set-up dominate.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/SafeString.h"
#include "server/core/Crypt.h"

namespace {

using dossiva::base::TBytes;
using dossiva::base::TSafeString;

TBytes Pattern(std::size_t size) {
  TBytes data(size);
  std::uint32_t x = 0x12345678;
  for (auto& b : data) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return data;
}

void ServerCrypt(benchmark::State& state) {
  const TBytes plain = Pattern(static_cast<std::size_t>(state.range(0)));
  const TSafeString phrase("bench pass phrase");
  for (auto _ : state) benchmark::DoNotOptimize(dossiva::server::core::TCrypt::Encrypt(plain, phrase));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(ServerCrypt)->Arg(32)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
