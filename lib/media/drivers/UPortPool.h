#pragma once
// Port pools: local port numbers handed out from two configured ranges so that
// the drivers of one process do not collide. The UDP pool binds a group of
// UDP socket threads to a run of free ports with parity and sequence rules;
// the TCP pool finds a free port on which a caller can listen. Each pool
// remembers the ports it handed out and where its next search starts.
//
// One pool of each kind exists per process between the library's start-up and
// shut-down (made from the shared TCP/IP settings); nullptr otherwise.
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

#include <boost/describe/enum.hpp>

#include "lib/media/drivers/UTUDPSocketThread.h"

namespace sentrova::net {
class TSocketServer;
}

namespace sentrova::media {

// The parity wanted for all ports or for the first port of a run.
enum class TPortRangeType : std::uint8_t { prAny, prAllEven, prAllOdd, prFirstEven, prFirstOdd };
BOOST_DESCRIBE_ENUM(TPortRangeType, prAny, prAllEven, prAllOdd, prFirstEven, prFirstOdd)

// Whether the ports of a run must follow each other.
enum class TPortSequenceType : std::uint8_t { sqDontCare, sqSequence };
BOOST_DESCRIBE_ENUM(TPortSequenceType, sqDontCare, sqSequence)

// Tries to set up a listener on the port and answers whether it works; an
// exception counts as False.
using TTCPPortMethod = std::function<bool(int port)>;

// One flag per port of Initial..final.
class TPortList {
 public:
  // Raises std::invalid_argument "Final port must be higher than initial"
  // unless initial < final.
  TPortList(int initial, int final);

  int Initial() const { return initial_; }
  int Final() const { return initial_ + static_cast<int>(used_.size()) - 1; }
  // Ports outside the range are ignored.
  void Add(int port);
  void Remove(int port);
  // In the range and marked used.
  bool PortExists(int port) const;

 private:
  bool InRange(int port) const { return port >= initial_ && port <= Final(); }
  int initial_;
  std::vector<bool> used_;
};

// What both pools hold: the range with its used ports and where the next
// search starts, under a lock the owning thread may take again.
class TPortPoolRange {
 public:
  TPortPoolRange(int initialPort, int finalPort) : ports_(initialPort, finalPort), nextPort_(initialPort) {}

  int InitialPort() const { return ports_.Initial(); }
  int FinalPort() const { return ports_.Final(); }
  int NextPort() const;
  void SetNextPort(int value);
  bool PortUsed(int port) const;

 protected:
  mutable std::recursive_mutex lock_;
  TPortList ports_;
  int nextPort_;
};

class TUDPPortPool : public TPortPoolRange {
 public:
  // The range "UDPPortPoolRangeStart".."UDPPortPoolRangeEnd" of the shared
  // TCP/IP settings.
  TUDPPortPool();
  TUDPPortPool(int initialPort, int finalPort);

  // Frees the ports the sockets held, finds a run of free ports from NextPort
  // (again from InitialPort when none is left above it) and starts each socket
  // listening on its port. A run that does not bind is searched again one
  // start further on, until every start of the range was tried. True: the
  // ports are marked used and NextPort follows the last one. False (also for
  // no sockets or incFactor < 1): the sockets are left not listening.
  bool GetUDPPorts(std::span<TUDPSocketThread* const> sockets, TPortRangeType rangeType,
                   TPortSequenceType sequenceType, int incFactor = 1);
  // Frees each socket's port and stops it listening.
  void ReleaseUDPPorts(std::span<TUDPSocketThread* const> sockets);
  void ReleaseUDPPorts(std::span<const int> ports);

 private:
  bool AdjustCandidate(int& candidate, bool firstOfRun, TPortRangeType rangeType, int incFactor) const;
  bool FindPortRun(int start, std::vector<int>& run, TPortRangeType rangeType, TPortSequenceType sequenceType,
                   int incFactor) const;
};

class TTCPPortPool : public TPortPoolRange {
 public:
  // The range "TCPPortPoolRangeStart".."TCPPortPoolRangeEnd" of the shared
  // TCP/IP settings.
  TTCPPortPool();
  TTCPPortPool(int initialPort, int finalPort);

  // specificPort other than -1: only that port is tried (whether marked or
  // not). Otherwise every free port of the range once, from NextPort
  // (InitialPort when NextPort lies outside the range), wrapping to
  // InitialPort. The port that works is marked used; NextPort follows it.
  bool GetTCPPort(const TTCPPortMethod& setupPortMethod, int specificPort = -1);
  // Frees the server's port and closes it, then the same with a method that
  // sets the server's ListenPort, starts it and answers whether it listens.
  bool GetTCPPort(sentrova::net::TSocketServer& socket, int specificPort = -1);
  // Frees the server's port and closes it.
  void ReleaseTCPPort(sentrova::net::TSocketServer& socket);
  void ReleaseTCPPort(int portNum);
};

// The process's pools.
TUDPPortPool* UDPPortPool();
TTCPPortPool* TCPPortPool();

}  // namespace sentrova::media
