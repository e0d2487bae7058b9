// The camera configuration record's byte form and the camera list's search.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/media/cameras/UCameraDataList.h"

using namespace sentrova::media;
using sentrova::base::TCommParams;
using sentrova::base::TSimpleDataListOption;

namespace {

// Each index gives its own name and address; the third octet is i / 250 and the fourth i % 250, so
// 617 becomes 10.0.2.117.
TCameraData Camera(int i) {
  TCameraData c;
  c.General.Name = "Camera " + std::to_string(i);
  c.General.Connection.Address = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
  c.General.Connection.Username = "admin";
  c.Rights.LiveView.Users = "ana,bruno,carla";
  return c;
}

void FillList(TCameraDataList& list, int count) {
  // Since 7919 shares no factor with 1000, i × 7919 % 1000 visits every value from 0 to 999 once,
  // so each camera is added once in a scrambled order.
  for (int i = 0; i < count; ++i) list.Add(Camera((i * 7919) % count));
}

void BM_CameraSerialize(benchmark::State& state) {
  const TCameraData c = Camera(1);
  for (auto _ : state) benchmark::DoNotOptimize(c.Serialize(TCameraDataSerializationMode::cdsFull));
}
BENCHMARK(BM_CameraSerialize);

void BM_CameraDeserialize(benchmark::State& state) {
  const TBytes bytes = Camera(1).Serialize(TCameraDataSerializationMode::cdsFull);
  // One record is reused and deserialized into on every iteration.
  TCameraData c;
  for (auto _ : state) benchmark::DoNotOptimize(c.Deserialize(bytes));
}
BENCHMARK(BM_CameraDeserialize);

void BM_CameraListSerialize(benchmark::State& state) {
  TCameraDataList list;
  FillList(list, 1000);
  for (auto _ : state) {
    TCommParams p;
    // A fresh parameter set each round so saved values do not pile up.
    list.SaveParams(p);
    benchmark::DoNotOptimize(p.Serialize());
  }
}
BENCHMARK(BM_CameraListSerialize)->Unit(benchmark::kMillisecond);

void BM_CameraListDeserialize(benchmark::State& state) {
  TCameraDataList list;
  FillList(list, 1000);
  TCommParams saved;
  list.SaveParams(saved);
  // The bytes are made once; each round times parsing them and loading a new list from them.
  const TBytes bytes = saved.Serialize();
  for (auto _ : state) {
    TCommParams p;
    p.Deserialize(bytes);
    TCameraDataList back;
    benchmark::DoNotOptimize(back.LoadParams(p));
  }
}
BENCHMARK(BM_CameraListDeserialize)->Unit(benchmark::kMillisecond);

void BM_CameraListIndexOf(benchmark::State& state) {
  // Argument 0 measures an unsorted list, 1 a list created with the sorted option.
  TCameraDataList list = state.range(0) ? TCameraDataList({TSimpleDataListOption::loSorted}) : TCameraDataList();
  FillList(list, 1000);
  int i = 0;
  // The searched names are upper-case forms of the stored "Camera n" names, cycling through all
  // 1000.
  for (auto _ : state) benchmark::DoNotOptimize(list.IndexOf("CAMERA " + std::to_string(i++ % 1000)));
}
BENCHMARK(BM_CameraListIndexOf)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
