/*
 * Owns the library's shared socket scheduler and its TCP and UDP socket pools as file-level
 * pointers. A start-up procedure builds them from TCPIPConfig and a shut-down procedure releases
 * them. The accessors hand out raw pointers, which are null outside that span.
 */
#include "lib/net/UThreadedSockets.h"

#include <memory>

#include "lib/base/UProcRegistry.h"
#include "lib/net/UTTCPIPConfig.h"

namespace sentrova::net {

namespace {

std::unique_ptr<sentrova::base::TWorkerThreadsScheduler> scheduler;
std::unique_ptr<TThreadedSocketPool> tcpPool;
std::unique_ptr<TThreadedSocketPool> udpPool;

void StartUp() {
  const TTCPIPConfig& config = TCPIPConfig();
  // Both pools take the same size and priority from the settings; only their names differ.
  scheduler = std::make_unique<sentrova::base::TWorkerThreadsScheduler>(
      config.ThreadedSocketsCount, config.ThreadedSocketsPriority, "Socket Thread", false);
  tcpPool = std::make_unique<TThreadedSocketPool>(config.ThreadedSocketsPoolSize, "Socket Pool TCP",
                                                  config.ThreadedSocketsPoolPriority);
  udpPool = std::make_unique<TThreadedSocketPool>(config.ThreadedSocketsPoolSize, "Socket Pool UDP",
                                                  config.ThreadedSocketsPoolPriority);
}

// Each shared reference is cleared before its object goes.
template <typename T>
void Free(std::unique_ptr<T>& shared) {
  // Moving out first makes the global null before the destructor runs, so code reached from that
  // destructor gets nullptr from the accessors.
  std::unique_ptr<T> going = std::move(shared);
  going.reset();
}

void ShutDown() {
  Free(scheduler);
  Free(udpPool);
  Free(tcpPool);
}

const sentrova::base::TUnitProcs unitProcs(&StartUp, &ShutDown);

}  // namespace

sentrova::base::TWorkerThreadsScheduler* SocketScheduler() { return scheduler.get(); }
TThreadedSocketPool* TCPSocketPool() { return tcpPool.get(); }
TThreadedSocketPool* UDPSocketPool() { return udpPool.get(); }

}  // namespace sentrova::net
