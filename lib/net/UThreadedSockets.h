#pragma once
// The shared socket threads: the "Socket Thread" scheduler that runs the queued
// work of socket threads, and the "Socket Pool TCP" and "Socket Pool UDP" pools.
// The library's start-up procedure makes them from the shared TCP/IP settings;
// its shut-down procedure frees the scheduler, then the UDP pool, then the TCP
// pool. Between the two each is nullptr.
#include "lib/base/UThreads.h"
#include "lib/net/UTThreadedSocketPool.h"

namespace sentrova::net {

sentrova::base::TWorkerThreadsScheduler* SocketScheduler();
TThreadedSocketPool* TCPSocketPool();
TThreadedSocketPool* UDPSocketPool();

}  // namespace sentrova::net
