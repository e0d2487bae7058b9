// sentrova_playback_bench: the timeline form of a playback reply, measured.
//
//   sentrova_playback_bench [--benchmark_filter=...]
//
// A timeline of 100000 recorded spans (video, one frame-type code, spans of
// ten seconds one after another) written in the compressed form and read back
// from it (argument 1), and the same without compression (argument 0); the
// size of the form is reported as a counter.
#include <benchmark/benchmark.h>

#include <memory>

#include "lib/media/playback/UPlaybackLibrary.h"

namespace {

using namespace sentrova::media;

constexpr int kSpans = 100000;

TPlaybackTimelineDataList MakeTimeline() {
  TPlaybackTimelineDataList data;
  data.reserve(kSpans);
  const double tenSeconds = 10.0 / 86400.0;
  for (int i = 0; i < kSpans; ++i) {
    auto span = std::make_shared<TPlaybackTimelineRecordingData>();
    span->FrameType = 300 + i % 3;
    span->StartTimestamp = 45292.0 + i * tenSeconds;
    span->EndTimestamp = span->StartTimestamp + tenSeconds * 0.9;
    data.push_back(std::move(span));
  }
  return data;
}

void BM_TimelineWrite(benchmark::State& state) {
  const bool compress = state.range(0) != 0;
  const TPlaybackTimelineDataList data = MakeTimeline();
  std::size_t size = 0;
  for (auto _ : state) {
    const auto bytes = SerializePlaybackTimelineDataList(data, compress);
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetItemsProcessed(state.iterations() * kSpans);
  state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_TimelineWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_TimelineRead(benchmark::State& state) {
  const bool compressed = state.range(0) != 0;
  const auto bytes = SerializePlaybackTimelineDataList(MakeTimeline(), compressed);
  TPlaybackTimelineDataList back;
  for (auto _ : state) {
    if (!DeserializePlaybackTimelineDataList(bytes, back, compressed) || back.size() != kSpans)
      state.SkipWithError("the timeline did not read back");
    benchmark::DoNotOptimize(back.data());
  }
  state.SetItemsProcessed(state.iterations() * kSpans);
}
BENCHMARK(BM_TimelineRead)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
