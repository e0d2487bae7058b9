// The edge analytics server model catalogue: lookups by name and version, and
// lookups that wait for the loading thread.
#include "lib/analytics/UAnalyticsEdgeServersData.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

namespace sentrova::analytics {
namespace {

// Adds a catalogue entry through the manager and names it, returning the entry so the caller can
// attach versions to it.
TAnalyticsEdgeServerModel* AddModel(TAnalyticsEdgeServerModelsManager& manager, const char* name) {
  TAnalyticsEdgeServerModel* model = manager.AddModelData();
  model->Name = name;
  return model;
}

TEST(LibAnalyticsEdgeModels, LookupsByNameAndVersion) {
  TAnalyticsEdgeServerModelsManager manager;
  // The loader fills, sorts and then marks the catalogue ready. Lookups from the test thread are
  // expected to see the finished, sorted state.
  manager.ThreadedLoad([&] {
    AddModel(manager, "B");
    TAnalyticsEdgeServerModel* a = AddModel(manager, "a");
    a->AddVersionData("1.0");
    a->AddVersionData("1.5");
    TAnalyticsEdgeServerModel* c = AddModel(manager, "C");
    TAnalyticsEdgeServerVersionInfo* first = c->AddVersionData("1.0");
    first->VersionData = 0x1122334455667788;
    // The second argument copies an existing version's data into the new one; the distinctive
    // VersionData set just above is checked on "2.0" at 48.
    c->AddVersionData("2.0", *first);
    c->AddVersionData("3.0");
    manager.SortModels();
    manager.SetReady();
  });
  // Asking for "A" finds the entry stored as "a", so lookup ignores case, and the stored spelling
  // is kept.
  TAnalyticsEdgeServerModel* a = manager.LocateModel("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name, "a");
  EXPECT_EQ(a->Kind, 3);
  EXPECT_EQ(manager.LocateModel("d"), nullptr);
  // Added as B, a, C, the models come out a, B, C. A plain byte order would put "a" last, so the
  // sort ignores case like the lookup.
  EXPECT_EQ(manager.Models[0]->Name, "a");
  EXPECT_EQ(manager.Models[2]->Name, "C");

  // An unknown version name falls back to the most recently added version of that model, here
  // "1.5".
  EXPECT_EQ(a->LocateVersionOrLatest("2.0")->Name, "1.5") << "unknown: the latest";
  TAnalyticsEdgeServerModel* c = manager.LocateModel("c");
  ASSERT_NE(c, nullptr);
  TAnalyticsEdgeServerVersionInfo* two = c->LocateVersionOrLatest("2.0");
  EXPECT_EQ(two->Name, "2.0");
  EXPECT_EQ(two->VersionData, 0x1122334455667788u) << "copied from 1.0";
  // A model with no versions has nothing to fall back to, so the lookup gives nullptr.
  EXPECT_EQ(manager.LocateModel("B")->LocateVersionOrLatest("1.0"), nullptr) << "no versions";
}

TEST(LibAnalyticsEdgeModels, LookupWaitsForTheLoader) {
  TAnalyticsEdgeServerModelsManager manager;
  std::promise<void> release;
  // The loader blocks on the shared future after adding "M", holding SetReady back until the test
  // releases it at 62.
  manager.ThreadedLoad([&, go = release.get_future().share()] {
    AddModel(manager, "M");
    go.wait();
    manager.SetReady();
  });
  // The lookup runs on its own thread because LocateModel waits for the loader; calling it here
  // directly would block the test before the release.
  auto lookup = std::async(std::launch::async, [&] { return manager.LocateModel("m"); });
  EXPECT_FALSE(manager.Ready());
  release.set_value();
  TAnalyticsEdgeServerModel* model = lookup.get();
  ASSERT_NE(model, nullptr) << "answered only once the loader was done";
  EXPECT_EQ(model->Name, "M");
}

TEST(LibAnalyticsEdgeModels, AFailedLoaderAnswersNothing) {
  // The loader either throws or simply returns, and neither path calls SetReady. Lookups must
  // still return nullptr rather than wait forever, and the loop finishing shows the exception does
  // not reach the test.
  for (const bool raise : {true, false}) {
    TAnalyticsEdgeServerModelsManager manager;
    manager.ThreadedLoad([&] {
      AddModel(manager, "M");
      if (raise) throw std::runtime_error("no list");
    });
    EXPECT_EQ(manager.LocateModel("M"), nullptr) << (raise ? "raised" : "returned") << " without SetReady";
    EXPECT_FALSE(manager.Ready());
  }
}

TEST(LibAnalyticsEdgeModels, ProcessCatalogueFromStartUpToShutDown) {
  CreateAnalyticsEdgeServerModelsManager();
  ASSERT_NE(AnalyticsEdgeServerModels, nullptr);
  EXPECT_FALSE(AnalyticsEdgeServerModels->Ready());
  FreeAnalyticsEdgeServerModelsManager();
  EXPECT_EQ(AnalyticsEdgeServerModels, nullptr);
}

}  // namespace
}  // namespace sentrova::analytics
