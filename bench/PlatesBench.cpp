// Plate readings: one reading with a 1280 x 720 frame written (the frame
// encoded as JPEG at quality 70) and read back (the JPEG decoded into the frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "lib/plates/ULPRData.h"

using namespace sentrova::plates;

namespace {

constexpr int kFrameWidth = 1280;
constexpr int kFrameHeight = 720;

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
  // A street-like picture: gradients with some noise.
  TFastDIB frame(kFrameWidth, kFrameHeight, 24);
  std::uint32_t seed = 2463534242u;
  for (int y = 0; y < kFrameHeight; ++y) {
    std::uint8_t* line = frame.ScanLine(y);
    for (int x = 0; x < kFrameWidth; ++x) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      line[3 * x] = static_cast<std::uint8_t>(x / 6 + (seed & 15));
      line[3 * x + 1] = static_cast<std::uint8_t>(y / 4 + ((seed >> 4) & 15));
      line[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 10 + ((seed >> 8) & 15));
    }
  }
  return TLPRLicensePlateData(45000.5, frame, m);
}

void BM_PlateReadingSerialize(benchmark::State& state) {
  TLPRLicensePlateData reading = Reading();
  for (auto _ : state) benchmark::DoNotOptimize(reading.Serialize());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlateReadingSerialize);

void BM_PlateReadingDeserialize(benchmark::State& state) {
  const TBytes bytes = Reading().Serialize();
  TLPRLicensePlateData reading;
  for (auto _ : state) benchmark::DoNotOptimize(reading.Deserialize(bytes));
  state.SetItemsProcessed(state.iterations());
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
