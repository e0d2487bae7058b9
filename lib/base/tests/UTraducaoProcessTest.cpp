// The process-wide translation module, in a program of its own: nothing here
// translates before the first test.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/UProcRegistry.h"
#include "lib/base/UTraducao.h"

using namespace sentrova::base;

namespace {

TEST(LibBaseTraducaoProcess, ThreadsRacingTheFirstTranslationMakeOneModule) {
  // The count is zero only if nothing in this program translated earlier, so this test must run
  // first.
  ASSERT_EQ(TD_Traducao::InstancesCreated(), 0);
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<std::string> texts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      // The latch releases all eight threads together, so their first TranslateText calls race for
      // the module.
      start.arrive_and_wait();
      texts[static_cast<std::size_t>(i)] = TranslateText("IDS_11002");
    });
  for (auto& t : threads) t.join();
  // However the race went, exactly one module was made and every thread got the same text.
  EXPECT_EQ(TD_Traducao::InstancesCreated(), 1);
  EXPECT_TRUE(std::all_of(texts.begin(), texts.end(), [](const std::string& t) { return t == "Sim"; }));
}

TEST(LibBaseTraducaoProcess, TheUnitsProceduresMakeAndFreeTheModule) {
  const auto& startUp = GetInitializationProcs();
  EXPECT_NE(std::find(startUp.begin(), startUp.end(), &CreateTraducaoIfNeeded), startUp.end());
  EXPECT_TRUE(RunInitializationProcs().empty());
  EXPECT_EQ(TD_Traducao::InstancesCreated(), 1);
  EXPECT_EQ(TranslateText("IDS_11003"), "Não");

  EXPECT_TRUE(RunFinalizationProcs().empty());
  // After the finalization procedures, translation falls back to returning the key.
  EXPECT_EQ(TranslateText("IDS_11003"), "IDS_11003");
  CreateTraducaoIfNeeded();  // freed for good
  EXPECT_EQ(TranslateText("IDS_11002"), "IDS_11002");
  // The CreateTraducaoIfNeeded call after finalization made no second module: the count stays at
  // 1.
  EXPECT_EQ(TD_Traducao::InstancesCreated(), 1);
}

}  // namespace
