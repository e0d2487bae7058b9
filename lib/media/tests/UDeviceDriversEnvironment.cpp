// The library started the way a host starts it (translations, the deferred
// queues' system thread) with the shared timer manager running, for every
// driver test of this program.
#include <gtest/gtest.h>

#include "lib/base/UProcRegistry.h"
#include "lib/base/USharedTimer.h"

namespace {

class TDeviceDriversEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    sentrova::base::RunInitializationProcs();
    sentrova::base::StartSharedTimerManager();
  }
  void TearDown() override {
    sentrova::base::StopSharedTimerManager();
    sentrova::base::RunFinalizationProcs();
  }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new TDeviceDriversEnvironment);

}  // namespace
