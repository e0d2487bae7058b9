#pragma once
// The library started for a test of its sockets or HTTP client: two worker threads
// in each socket pool, the start-up procedures run and, when asked, the shared timer
// manager; all of it undone, and the TCP/IP settings put back, when the object goes.
#include "lib/base/UProcRegistry.h"
#include "lib/base/USharedTimer.h"
#include "lib/net/UTTCPIPConfig.h"

namespace sentrova::net::testing {

class TStartedLibrary {
 public:
  explicit TStartedLibrary(bool sharedTimers = false) : sharedTimers_(sharedTimers) {
    TCPIPConfig().ThreadedSocketsCount = 2;
    TCPIPConfig().ThreadedSocketsPoolSize = 2;
    sentrova::base::RunInitializationProcs();
    if (sharedTimers_) sentrova::base::StartSharedTimerManager();
  }
  ~TStartedLibrary() {
    if (sharedTimers_) sentrova::base::StopSharedTimerManager();
    sentrova::base::RunFinalizationProcs();
    TCPIPConfig() = TTCPIPConfig();
  }
  TStartedLibrary(const TStartedLibrary&) = delete;
  TStartedLibrary& operator=(const TStartedLibrary&) = delete;

 private:
  bool sharedTimers_;
};

}  // namespace sentrova::net::testing
