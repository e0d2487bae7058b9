/*
 * Implements the two port pools and their process-wide instances. TPortList is a flag per port of
 * the configured range. TPortPoolRange wraps it with a recursive mutex and the next-search
 * position, which both pools read and advance. The UDP pool searches for a run of free ports with
 * AdjustCandidate and FindPortRun, then proves the run by binding each socket, and marks the ports
 * only once every socket is bound. The TCP pool probes ports through a caller's setup method and
 * marks the first one that works. The pools are made and destroyed by the start and stop
 * procedures handed to kUnitProcs.
 */
#include "lib/media/drivers/UPortPool.h"

#include <memory>
#include <stdexcept>

#include "lib/base/UProcRegistry.h"
#include "lib/net/USockets.h"
#include "lib/net/UTTCPIPConfig.h"

namespace sentrova::media {

namespace {

// Owned here. UDPPortPool and TCPPortPool hand out raw pointers, which are nullptr before
// StartPortPools and after StopPortPools, so callers must check them.
std::unique_ptr<TUDPPortPool> gUDPPortPool;
std::unique_ptr<TTCPPortPool> gTCPPortPool;

void StartPortPools() {
  gUDPPortPool = std::make_unique<TUDPPortPool>();
  gTCPPortPool = std::make_unique<TTCPPortPool>();
}

void StopPortPools() {
  gUDPPortPool.reset();
  gTCPPortPool.reset();
}

// Hands the start and stop procedures to the unit registry; this is the only reference to them in
// this code.
const sentrova::base::TUnitProcs kUnitProcs(&StartPortPools, &StopPortPools);

// The setup method's answer; an exception counts as a port that cannot be used.
bool TryPort(const TTCPPortMethod& method, int port) {
  try {
    // An empty std::function counts as unusable instead of throwing bad_function_call. Any
    // exception from the method also counts as a failed port, so the search moves on.
    return method && method(port);
  } catch (...) {
    return false;
  }
}

}  // namespace

TUDPPortPool* UDPPortPool() { return gUDPPortPool.get(); }
TTCPPortPool* TCPPortPool() { return gTCPPortPool.get(); }

// ---------------------------------------------------------------------------
// TPortList

TPortList::TPortList(int initial, int final) : initial_(initial) {
  // Equal bounds throw as well, so a single-port range cannot be made. Example: 5000..5003 gives
  // four flags, each at index port - 5000.
  if (initial >= final) throw std::invalid_argument("Final port must be higher than initial");
  used_.assign(static_cast<std::size_t>(final - initial) + 1, false);
}

void TPortList::Add(int port) {
  if (InRange(port)) used_[static_cast<std::size_t>(port - initial_)] = true;
}

void TPortList::Remove(int port) {
  if (InRange(port)) used_[static_cast<std::size_t>(port - initial_)] = false;
}

bool TPortList::PortExists(int port) const {
  return InRange(port) && used_[static_cast<std::size_t>(port - initial_)];
}

// ---------------------------------------------------------------------------
// TPortPoolRange

int TPortPoolRange::NextPort() const {
  // The accessors take the same recursive lock as the pool operations, so they never see nextPort_
  // or the flags halfway through an update.
  std::lock_guard lock(lock_);
  return nextPort_;
}

void TPortPoolRange::SetNextPort(int value) {
  std::lock_guard lock(lock_);
  nextPort_ = value;
}

bool TPortPoolRange::PortUsed(int port) const {
  std::lock_guard lock(lock_);
  return ports_.PortExists(port);
}

// ---------------------------------------------------------------------------
// TUDPPortPool

TUDPPortPool::TUDPPortPool()
    : TUDPPortPool(sentrova::net::TCPIPConfig().UDPPortPoolRangeStart, sentrova::net::TCPIPConfig().UDPPortPoolRangeEnd) {}

TUDPPortPool::TUDPPortPool(int initialPort, int finalPort) : TPortPoolRange(initialPort, finalPort) {}

// Moves candidate to the next free port with the wanted parity. It returns false when a port other
// than the first had to skip a used port, which breaks a contiguous run. A used port advances by
// incFactor and a wrong parity by one, repeating while the result is still used; going past
// FinalPort sets -1. Example with prFirstEven and 5001 free: the first port becomes 5002, and the
// next call takes 5003 as it is.
bool TUDPPortPool::AdjustCandidate(int& candidate, bool firstOfRun, TPortRangeType rangeType, int incFactor) const {
  bool ok = true;
  do {
    if (ports_.PortExists(candidate)) {
      candidate += incFactor;
      if (!firstOfRun) ok = false;
    }
    const bool odd = (candidate & 1) != 0;
    if ((rangeType == TPortRangeType::prAllEven && odd) || (rangeType == TPortRangeType::prAllOdd && !odd) ||
        (firstOfRun && rangeType == TPortRangeType::prFirstEven && odd) ||
        (firstOfRun && rangeType == TPortRangeType::prFirstOdd && !odd))
      ++candidate;
  } while (ports_.PortExists(candidate) && candidate <= FinalPort());
  if (candidate > FinalPort()) candidate = -1;
  return ok;
}

bool TUDPPortPool::FindPortRun(int start, std::vector<int>& run, TPortRangeType rangeType,
                               TPortSequenceType sequenceType, int incFactor) const {
  if (start < InitialPort()) return false;
  int candidate = start;
  // Each retry begins one port later than the last (start + 1, start + 2, ...). Once a restart
  // lies past FinalPort, the first port comes back -1 with ok still true, and the search returns
  // false, so the loop ends.
  for (int retry = 1;; ++retry) {
    bool found = true;
    for (std::size_t i = 0; i < run.size(); ++i) {
      const bool ok = AdjustCandidate(candidate, i == 0, rangeType, incFactor);
      if (candidate != -1 && (sequenceType == TPortSequenceType::sqDontCare || ok)) {
        run[i] = candidate++;
        continue;
      }
      // A broken run is searched again one port further on; a range passed
      // without meeting a used port is exhausted.
      if (sequenceType == TPortSequenceType::sqDontCare || ok) return false;
      candidate = start + retry;
      found = false;
      break;
    }
    if (found) return true;
  }
}

bool TUDPPortPool::GetUDPPorts(std::span<TUDPSocketThread* const> sockets, TPortRangeType rangeType,
                               TPortSequenceType sequenceType, int incFactor) {
  // Bad input is rejected before locking, so nothing is released for it.
  if (sockets.empty() || incFactor < 1) return false;
  for (const TUDPSocketThread* socket : sockets)
    if (!socket) return false;
  std::lock_guard lock(lock_);
  // Frees the sockets' previous ports so they can be chosen again. ReleaseUDPPorts takes lock_ a
  // second time, which the recursive mutex allows.
  ReleaseUDPPorts(sockets);
  std::vector<int> run(sockets.size());
  int start = nextPort_;
  // Searches from start and, failing that, wraps both nextPort_ and start to InitialPort for one
  // more search. A second failure means no run exists and ends the loop below.
  const auto find = [&] {
    if (FindPortRun(start, run, rangeType, sequenceType, incFactor)) return true;
    nextPort_ = InitialPort();
    start = InitialPort();
    return FindPortRun(start, run, rangeType, sequenceType, incFactor);
  };
  // Each failed bind moves start by only one, so the number of attempts is capped at the number of
  // ports in the range.
  const int starts = FinalPort() - InitialPort() + 1;
  for (int attempt = 0; attempt < starts && find(); ++attempt) {
    // All sockets are stopped before any SetPort, so a socket can take a port another member of
    // the group held.
    for (TUDPSocketThread* socket : sockets) socket->StopListen();
    for (std::size_t i = 0; i < sockets.size(); ++i) {
      sockets[i]->SetPort(run[i]);
      sockets[i]->StartListen();
    }
    bool bound = true;
    for (const TUDPSocketThread* socket : sockets) bound = bound && socket->IsSocketBound();
    if (bound) {
      for (const TUDPSocketThread* socket : sockets) ports_.Add(socket->Port());
      // The next search starts just past the last socket's port; for example, a run of 5002 and
      // 5003 leaves NextPort at 5004.
      nextPort_ = sockets.back()->Port() + 1;
      return true;
    }
    ++start;  // some port would not bind (another program holds it)
  }
  // Reached when no run is left or no start bound; no port has been marked.
  for (TUDPSocketThread* socket : sockets) socket->StopListen();
  return false;
}

void TUDPPortPool::ReleaseUDPPorts(std::span<TUDPSocketThread* const> sockets) {
  std::lock_guard lock(lock_);
  for (TUDPSocketThread* socket : sockets) {
    if (!socket) continue;
    ports_.Remove(socket->Port());
    socket->StopListen();
  }
}

void TUDPPortPool::ReleaseUDPPorts(std::span<const int> ports) {
  std::lock_guard lock(lock_);
  for (const int port : ports) ports_.Remove(port);
}

// ---------------------------------------------------------------------------
// TTCPPortPool

TTCPPortPool::TTCPPortPool()
    : TTCPPortPool(sentrova::net::TCPIPConfig().TCPPortPoolRangeStart, sentrova::net::TCPIPConfig().TCPPortPoolRangeEnd) {}

TTCPPortPool::TTCPPortPool(int initialPort, int finalPort) : TPortPoolRange(initialPort, finalPort) {}

bool TTCPPortPool::GetTCPPort(const TTCPPortMethod& setupPortMethod, int specificPort) {
  std::lock_guard lock(lock_);
  if (specificPort != -1) {
    const bool ok = TryPort(setupPortMethod, specificPort);
    if (ok) ports_.Add(specificPort);
    return ok;
  }
  const int initial = InitialPort(), count = FinalPort() - initial + 1;
  // A NextPort past FinalPort, as after taking the last port (port + 1), restarts the search at
  // InitialPort.
  const int first = (nextPort_ < initial || nextPort_ > FinalPort()) ? initial : nextPort_;
  for (int k = 0; k < count; ++k) {
    // Walks the range as a ring, visiting each port once: with 6000..6003 and first 6002, the
    // order is 6002, 6003, 6000, 6001.
    const int port = initial + (first - initial + k) % count;
    if (ports_.PortExists(port) || !TryPort(setupPortMethod, port)) continue;
    ports_.Add(port);
    nextPort_ = port + 1;
    return true;
  }
  return false;
}

bool TTCPPortPool::GetTCPPort(sentrova::net::TSocketServer& socket, int specificPort) {
  std::lock_guard lock(lock_);
  // Releasing the server's own port first lets the same port be found again; the nested locking is
  // allowed by the recursive mutex.
  ReleaseTCPPort(socket);
  return GetTCPPort(
      [&socket](int port) {
        socket.ListenPort = port;
        socket.StartListen();
        return socket.IsListening();
      },
      specificPort);
}

void TTCPPortPool::ReleaseTCPPort(sentrova::net::TSocketServer& socket) {
  std::lock_guard lock(lock_);
  ports_.Remove(socket.ListenPort);
  socket.StopListen();
}

void TTCPPortPool::ReleaseTCPPort(int portNum) {
  std::lock_guard lock(lock_);
  ports_.Remove(portNum);
}

}  // namespace sentrova::media
