// dossiva_crypt_bench: the server's stored-credential cipher (AES-256 in 8-bit cipher
// feedback), on a 1 MiB buffer and on a short credential, where the per-call key
// derivation and set-up dominate; the library's TCrypt.Encrypt (8-bit cipher feedback)
// with each of its four ciphers on 1 MiB, and TCrypter's whole-block feedback.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/SafeString.h"
#include "lib/base/UFuncoesCrypt.h"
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

constexpr std::int64_t kMiB = 1 << 20;

// The argument is the TCryptAlgorithm value: 0 Blowfish, 1 RC5, 2 RC6, 3 AES.
void LibraryCfb8(benchmark::State& state) {
  using namespace sentrova::base;
  const TBytes plain = Pattern(kMiB);
  const auto algorithm = static_cast<TCryptAlgorithm>(state.range(0));
  for (auto _ : state)
    benchmark::DoNotOptimize(TCrypt::Encrypt(plain, "bench key", algorithm, TCryptHashAlgorithm::chSHA512));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMiB);
}
BENCHMARK(LibraryCfb8)->ArgName("cipher")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void LibraryCrypterCfb(benchmark::State& state) {
  using namespace sentrova::base;
  const TBytes plain = Pattern(kMiB);
  TCrypter crypter(static_cast<TCryptAlgorithm>(state.range(0)), TCryptHashAlgorithm::chSHA256, TCrypterMode::cmCFB);
  crypter.Initialize("bench key", 1000);
  for (auto _ : state) benchmark::DoNotOptimize(crypter.Encrypt(plain));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kMiB);
}
BENCHMARK(LibraryCrypterCfb)->ArgName("cipher")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
