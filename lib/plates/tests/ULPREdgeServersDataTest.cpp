/*
 * Tests the edge server model catalogue. A loader run through ThreadedLoad fills and sorts it and
 * marks it ready, and lookups wait for that mark. Model lookups ignore letter case, and version
 * lookups fall back to the latest version. A loader that throws leaves the catalogue failed, so
 * lookups then return nothing.
 */
#include <atomic>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "lib/plates/ULPREdgeServersData.h"

namespace sentrova::plates {
namespace {

TEST(LibPlatesEdgeModels, SortedLookupAndVersions) {
  TLPREdgeServerModelsManager manager;
  manager.ThreadedLoad([&] {
    for (const char* name : {"B", "a", "C"}) manager.AddModelData()->Name = name;
    // Sorted before SetReady, since lookups proceed only once the catalogue is ready.
    manager.SortModels();
    manager.SetReady();
  });
  // "A" finds the model added as "a", so name lookup ignores case.
  TLPREdgeServerModel* a = manager.LocateModel("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name, "a");
  EXPECT_EQ(manager.LocateModel("d"), nullptr);
  EXPECT_EQ(manager.LocateModel("c")->Name, "C");

  TLPREdgeServerModel model;
  EXPECT_EQ(model.LocateVersionOrLatest("1.0"), nullptr);
  for (const char* v : {"1.0", "1.5"}) model.AddVersionData(v);
  // "2.0" is absent, so the lookup falls back to "1.5", the latest of the two.
  EXPECT_EQ(model.LocateVersionOrLatest("2.0")->Name, "1.5");
  model.AddVersionData("3.0");
  model.Versions[1]->Name = "2.0";
  // Once a version is named "2.0", the exact match wins over the fallback.
  EXPECT_EQ(model.LocateVersionOrLatest("2.0")->Name, "2.0");
  EXPECT_EQ(model.LocateVersionOrLatest("1.0")->Name, "1.0");
}

TEST(LibPlatesEdgeModels, LookupsWaitForTheLoader) {
  TLPREdgeServerModelsManager manager;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> readySet{false};
  manager.ThreadedLoad([&] {
    released.wait();
    manager.AddModelData()->Name = "X";
    manager.SortModels();
    // Set just before SetReady: a lookup that returns true saw the model only after the ready
    // mark, so it had waited.
    readySet = true;
    manager.SetReady();
  });
  auto lookup = std::async(std::launch::async, [&] {
    TLPREdgeServerModel* found = manager.LocateModel("x");
    return found != nullptr && readySet.load();
  });
  // The loader is still blocked on released, so the catalogue is not ready yet.
  EXPECT_FALSE(manager.Ready());
  release.set_value();
  EXPECT_TRUE(lookup.get());

  // A loader that ends without marking the catalogue ready fails it: lookups
  // answer nothing instead of waiting for ever.
  TLPREdgeServerModelsManager failed;
  failed.ThreadedLoad([&] { throw std::runtime_error("no catalogue"); });
  EXPECT_EQ(failed.LocateModel("x"), nullptr);
  EXPECT_FALSE(failed.CheckReady());
}

TEST(LibPlatesEdgeModels, ProcessWideManager) {
  CreateLPREdgeServerModelsManager();
  ASSERT_NE(LPREdgeServerModels(), nullptr);
  FreeLPREdgeServerModelsManager();
  EXPECT_EQ(LPREdgeServerModels(), nullptr);
}

}  // namespace
}  // namespace sentrova::plates
