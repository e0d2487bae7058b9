/*
 * Tests TTCPIPConfig: its defaults, its loading from and saving to a registry key under the
 * current user, and how Load fits the thread counts to the processor count. The fixture's
 * TTestRegistry member keeps registry writes in a temporary folder. The processor count override
 * is read when the fixture is built and restored in its destructor, so each test may set it
 * freely. Store writes one integer into the "TCPIP" section under kKey, and Loaded sets the
 * processor count and then loads a fresh instance from that key.
 */
#include "lib/net/UTTCPIPConfig.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/base/UConfig.h"
#include "lib/base/URtti.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::net;
using namespace sentrova::base;

namespace {

// The one registry path that both Store and the loaded settings use.
constexpr char kKey[] = "Software\\Tests\\Net";

// A registry in a temporary folder and a fixed processor count.
class LibNetTCPIPConfig : public ::testing::Test {
 protected:
  ~LibNetTCPIPConfig() override { SetProcessorCountOverride(savedProcessors_); }

  static void Store(const char* ident, int value) {
    TConfig config(ctRegistry);
    config.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(config.Open(kKey, true));
    ASSERT_TRUE(config.OpenSection("TCPIP", true));
    config.WriteInteger(ident, value);
  }
  static TTCPIPConfig Loaded(int processors) {
    SetProcessorCountOverride(processors);
    TTCPIPConfig settings;
    settings.Key = kKey;
    settings.Load();
    return settings;
  }

  sentrova::base::testing::TTestRegistry registry_;
  // Read as the fixture is built, before any test changes the override.
  int savedProcessors_ = GetProcessorCountOverride();
};

TEST_F(LibNetTCPIPConfig, DefaultsAndProcessorCounts) {
  const TTCPIPConfig fresh;
  EXPECT_EQ(fresh.TCPConnectionTimeout, 4000);
  EXPECT_EQ(fresh.ThreadedSocketsCount, 2);
  EXPECT_EQ(fresh.ThreadedSocketsPoolSize, 1);
  EXPECT_EQ(fresh.ThreadedSocketsPriority, TThreadPriority::tpNormal);
  EXPECT_EQ(fresh.ThreadedSocketsPoolPriority, TThreadPriority::tpTimeCritical);
  EXPECT_FALSE(fresh.UseNagleAlgorithm);
  EXPECT_EQ(fresh.UDPPortPoolRangeStart, 3000);
  EXPECT_EQ(fresh.TCPPortPoolRangeEnd, 5000);

  // With nothing stored, the counts follow the processors: 8 raises both counts and the default to
  // 8. With 1 processor both counts drop to 1 while the default stays at 2, so the default is only
  // ever raised. The timeout and port ranges keep their defaults.
  const TTCPIPConfig eight = Loaded(8);
  EXPECT_EQ(eight.ThreadedSocketsCount, 8);
  EXPECT_EQ(eight.ThreadedSocketsPoolSize, 8);
  EXPECT_EQ(eight.DefaultThreadedSocketsCount, 8);

  const TTCPIPConfig one = Loaded(1);
  EXPECT_EQ(one.ThreadedSocketsCount, 1);
  EXPECT_EQ(one.ThreadedSocketsPoolSize, 1);
  EXPECT_EQ(one.DefaultThreadedSocketsCount, 2) << "a smaller processor count leaves the default";
  EXPECT_EQ(one.TCPConnectionTimeout, 4000);
  EXPECT_EQ(one.UDPPortPoolRangeEnd, 5000);

  TConfig config(ctRegistry);
  config.SetRootKey(HKEY_CURRENT_USER);
  ASSERT_TRUE(config.Open(kKey, false));
  EXPECT_TRUE(config.OpenSection("TCPIP", false)) << "the first Load creates the section";
}

// Stored values are kept in range on load. A count of 0 or -3 becomes 1, while 5 stays 5 even with
// only 4 processors. Priority 9 is capped at tpTimeCritical, -1 is raised to tpIdle, and 4 reads
// as tpHigher.
TEST_F(LibNetTCPIPConfig, StoredValuesAreBoundedOnLoad) {
  const struct {
    int count;
    int priority;
    int expectedCount;
    TThreadPriority expectedPriority;
  } cases[] = {
      {0, 9, 1, TThreadPriority::tpTimeCritical},
      {-3, -1, 1, TThreadPriority::tpIdle},
      {5, 4, 5, TThreadPriority::tpHigher},
  };
  // Each case writes all four values again, so nothing from the previous case is left to be read.
  for (const auto& c : cases) {
    Store("ThreadedSocketsCount", c.count);
    Store("ThreadedSocketsPoolSize", c.count);
    Store("ThreadedSocketsPriority", c.priority);
    Store("ThreadedSocketsPoolPriority", c.priority);
    const TTCPIPConfig settings = Loaded(4);
    EXPECT_EQ(settings.ThreadedSocketsCount, c.expectedCount) << c.count;
    EXPECT_EQ(settings.ThreadedSocketsPoolSize, c.expectedCount) << c.count;
    EXPECT_EQ(settings.ThreadedSocketsPriority, c.expectedPriority) << c.priority;
    EXPECT_EQ(settings.ThreadedSocketsPoolPriority, c.expectedPriority) << c.priority;
  }
}

// Every field survives a save and a load. The stored counts of 3 and 6 win over the 16 processors
// given to Load, and a TCP port range whose end lies below its start is kept as written.
TEST_F(LibNetTCPIPConfig, SaveThenLoadKeepsEveryValue) {
  TTCPIPConfig saved;
  saved.Key = kKey;
  saved.TCPConnectionTimeout = 1500;
  saved.ThreadedSocketsCount = 3;
  saved.ThreadedSocketsPriority = TThreadPriority::tpLowest;
  saved.ThreadedSocketsPoolSize = 6;
  saved.ThreadedSocketsPoolPriority = TThreadPriority::tpHighest;
  saved.UseNagleAlgorithm = true;
  saved.UDPPortPoolRangeStart = 7000;
  saved.UDPPortPoolRangeEnd = 7100;
  saved.TCPPortPoolRangeStart = 8000;
  saved.TCPPortPoolRangeEnd = 7999;  // no range check
  saved.Save();

  const TTCPIPConfig loaded = Loaded(16);
  EXPECT_EQ(loaded.TCPConnectionTimeout, 1500);
  EXPECT_EQ(loaded.ThreadedSocketsCount, 3);
  EXPECT_EQ(loaded.ThreadedSocketsPriority, TThreadPriority::tpLowest);
  EXPECT_EQ(loaded.ThreadedSocketsPoolSize, 6);
  EXPECT_EQ(loaded.ThreadedSocketsPoolPriority, TThreadPriority::tpHighest);
  EXPECT_TRUE(loaded.UseNagleAlgorithm);
  EXPECT_EQ(loaded.UDPPortPoolRangeStart, 7000);
  EXPECT_EQ(loaded.UDPPortPoolRangeEnd, 7100);
  EXPECT_EQ(loaded.TCPPortPoolRangeStart, 8000);
  EXPECT_EQ(loaded.TCPPortPoolRangeEnd, 7999);
}

// With Key empty, both Load and Save throw std::runtime_error "Key not assigned", and the failed
// Load leaves the value set beforehand as it was.
TEST_F(LibNetTCPIPConfig, EmptyKeyRaisesAndChangesNothing) {
  TTCPIPConfig settings;
  settings.ThreadedSocketsCount = 7;
  // Pointers to the two member functions let one loop check both calls the same way.
  for (const auto& call : {&TTCPIPConfig::Load, &TTCPIPConfig::Save}) {
    try {
      (settings.*call)();
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Key not assigned");
    }
  }
  EXPECT_EQ(settings.ThreadedSocketsCount, 7);
}

// TCPIPConfig() hands back the same object on every call, and its Key stays empty until a caller
// assigns one.
TEST_F(LibNetTCPIPConfig, SharedInstanceExistsFromLoad) {
  EXPECT_EQ(&TCPIPConfig(), &TCPIPConfig());
  EXPECT_TRUE(TCPIPConfig().Key.empty());
}

}  // namespace
