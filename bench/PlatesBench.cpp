// Plate readings: one reading written and read back. Until the picture side
// lands the reading carries a block of the size a 1280 x 720 frame at JPEG
// quality 70 typically takes (about 120 KiB) in place of an encoded frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "lib/plates/ULPRData.h"

using namespace sentrova::plates;

namespace {

constexpr std::size_t kJpegSize = 120 * 1024;

TLPRLicensePlateData Reading() {
  TLPRLicensePlateMetadata m = TLPRLicensePlateMetadata::Empty();
  m.LicensePlate = "ABC1D23";
  m.Coordinates = TLPRCoordinates::FromRect({600, 400, 760, 450});
  for (int i = 0; i < 7; ++i) {
    TLPRPlateChar tip;
    tip.Coordinates = TLPRCoordinates::FromRect({600 + 20 * i, 405, 618 + 20 * i, 445});
    tip.Code = 'A' + i;
    tip.Confidence = 80 + i;
    m.Tips.push_back(tip);
  }
  m.LPRBridgeDataJSON = R"({"data":[{"key":"owner","value":"fleet"}]})";
  TLPRLicensePlateData reading(45000.5, m);
  TBytes jpeg(kJpegSize);
  std::uint32_t x = 2463534242u;
  for (auto& b : jpeg) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  reading.SetJPEGData(std::move(jpeg));
  return reading;
}

void BM_PlateReadingSerialize(benchmark::State& state) {
  TLPRLicensePlateData reading = Reading();
  for (auto _ : state) benchmark::DoNotOptimize(reading.Serialize());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kJpegSize));
}
BENCHMARK(BM_PlateReadingSerialize);

void BM_PlateReadingDeserialize(benchmark::State& state) {
  const TBytes bytes = Reading().Serialize();
  TLPRLicensePlateData reading;
  for (auto _ : state) benchmark::DoNotOptimize(reading.Deserialize(bytes));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kJpegSize));
}
BENCHMARK(BM_PlateReadingDeserialize);

// The metadata alone (seven tips), the part every stored reading embeds.
void BM_PlateMetadataRoundTrip(benchmark::State& state) {
  const TLPRLicensePlateMetadata m = Reading().Metadata;
  TLPRLicensePlateMetadata back;
  for (auto _ : state) benchmark::DoNotOptimize(back.Deserialize(m.Serialize()));
}
BENCHMARK(BM_PlateMetadataRoundTrip);

}  // namespace

BENCHMARK_MAIN();
