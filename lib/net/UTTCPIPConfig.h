#pragma once
// The library's TCP/IP tuning values: socket worker threads and their priority,
// the Nagle switch, the port ranges of the port pools and a connection time-out.
// One shared instance exists from the moment the library loads; a host that
// wants stored values sets its Key and calls Load.
#include <cstdint>
#include <string>

#include "lib/base/URegistry.h"
#include "platform/messages/Thread.h"

namespace sentrova::net {

using dossiva::platform::messages::TThreadPriority;

class TTCPIPConfig {
 public:
  TTCPIPConfig();

  // What a missing value reads as (declared first: the values start from them). Load raises the two thread-count defaults to
  // the processor count when that is larger.
  int DefaultTCPConnectionTimeout = 4000;
  int DefaultThreadedSocketsCount = 2;
  TThreadPriority DefaultThreadedSocketsPriority = TThreadPriority::tpNormal;
  int DefaultThreadedSocketsPoolSize = 1;
  TThreadPriority DefaultThreadedSocketsPoolPriority = TThreadPriority::tpTimeCritical;
  bool DefaultUseNagleAlgorithm = false;
  int DefaultUDPPortPoolRangeStart = 3000;
  int DefaultUDPPortPoolRangeEnd = 5000;
  int DefaultTCPPortPoolRangeStart = 3000;
  int DefaultTCPPortPoolRangeEnd = 5000;

  // Values as last loaded or set.
  int TCPConnectionTimeout;
  int ThreadedSocketsCount;
  TThreadPriority ThreadedSocketsPriority;
  int ThreadedSocketsPoolSize;
  TThreadPriority ThreadedSocketsPoolPriority;
  bool UseNagleAlgorithm;
  int UDPPortPoolRangeStart;
  int UDPPortPoolRangeEnd;
  int TCPPortPoolRangeStart;
  int TCPPortPoolRangeEnd;

  sentrova::base::HKEY RootKey = sentrova::base::HKEY_CURRENT_USER;
  // The owner's path; the values live in its "TCPIP" section.
  std::string Key;

  // Both raise std::runtime_error "Key not assigned" when Key is empty; a key or
  // section that cannot be opened or created leaves everything as it was.
  void Load();
  void Save();
};

// The shared instance.
TTCPIPConfig& TCPIPConfig();

}  // namespace sentrova::net
