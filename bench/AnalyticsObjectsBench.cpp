// The analytics objects list as it travels in the objects message: 100 tracked
// objects with 50-point trails and a few properties each, written to bytes and
// read back (Google Benchmark).
#include <benchmark/benchmark.h>

#include "lib/analytics/UAnalyticsObjects.h"

using namespace sentrova::analytics;

namespace {

// Every object has a 50-point trail and three properties (speed, classification, height); every
// seventh one, index 0, 7, …, 98, is alarmed, 15 of the 100.
void FillList(TAnalyticsObjectsList& list) {
  list.Width = 1920;
  list.Height = 1080;
  for (int i = 0; i < 100; ++i) {
    auto object = std::make_unique<TAnalyticsObject>();
    object->ID = "object-" + std::to_string(i);
    // The rectangles shift by one pixel per object, so no two objects are identical.
    object->Rect = {i, i, i + 80, i + 160};
    object->Alarmed = i % 7 == 0;
    for (int p = 0; p < 50; ++p) object->AddTrailPoint({i + p, i + 2 * p});
    object->Properties.Add(std::make_unique<TAnalyticsObjectPropertySpeed>(i, TAnalyticsObjectPropertyUnitSystem::asMetric));
    object->Properties.Add(std::make_unique<TAnalyticsObjectPropertyClassification>("Person"));
    object->Properties.Add(
        std::make_unique<TAnalyticsObjectPropertyHeight>(1.7f, TAnalyticsObjectPropertyUnitSystem::asMetric));
    list.Add(std::move(object));
  }
}

// The list is built once; each iteration serializes it again, and the last size feeds both the
// bytes counter and the throughput.
void BM_ObjectsListSerialize(benchmark::State& state) {
  TAnalyticsObjectsList list;
  FillList(list);
  std::size_t size = 0;
  for (auto _ : state) {
    const TBytes bytes = list.Serialize();
    size = bytes.size();
    // Passing the data pointer to DoNotOptimize keeps the compiler from discarding the
    // serialization.
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ObjectsListSerialize);

void BM_ObjectsListDeserialize(benchmark::State& state) {
  TAnalyticsObjectsList list;
  FillList(list);
  // Serializing once outside the loop means only the reading is timed.
  const TBytes bytes = list.Serialize();
  for (auto _ : state) {
    // A new list each round means every Deserialize starts from an empty list.
    TAnalyticsObjectsList back;
    // A failed read or any count other than 100 marks the run as an error instead of timing a
    // broken read.
    if (!back.Deserialize(bytes) || back.Count() != 100) state.SkipWithError("the list did not read back");
    benchmark::DoNotOptimize(back.Count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ObjectsListDeserialize);

}  // namespace

BENCHMARK_MAIN();
