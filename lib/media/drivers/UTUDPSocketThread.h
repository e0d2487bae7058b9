#pragma once
// TUDPSocketThread: one UDP endpoint of a media driver. Its socket comes from
// the shared "Socket Pool UDP" and lives on a pool worker; it either connects
// to Address:Port or listens on Address:Port (as a member of the multicast
// group Address with Multicast). Datagrams are taken off the socket on its
// worker and handed to OnData, one call per datagram in arrival order, by a
// work item of the shared "Socket Thread" scheduler.
//
// Without a pool socket (before the library's start-up, or when the pool made
// none) the object still exists and every socket operation does nothing.
//
// The socket's settings belong to its worker: Connect and StartListen hand
// Address, Port, Multicast and ReuseAddr over to it, so the owner may change
// them while the worker handles an earlier call.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "lib/base/UThreads.h"
#include "lib/net/UListsLibrary.h"
#include "lib/net/URawSocket.h"
#include "lib/net/UTThreadedSocketPool.h"

namespace sentrova::media {

class TUDPSocketThread : public sentrova::base::TWorkerThread {
 public:
  using TNotifyEvent = std::function<void(TUDPSocketThread& sender)>;
  // The bytes are valid during the call only: a handler copies what it keeps.
  using TDataEvent = std::function<void(TUDPSocketThread& sender, std::span<const std::uint8_t> data)>;

  // Receive and send buffer sizes asked of the socket once it is bound.
  static constexpr int kReceiveBufferSize = 5242880;
  static constexpr int kSendBufferSize = 1048576;

  // On the shared scheduler and UDP pool; raises std::runtime_error "Scheduler
  // not supplied" before the library's start-up.
  TUDPSocketThread();
  // On the given scheduler, with a socket of pool (none when pool is nullptr).
  TUDPSocketThread(sentrova::base::TWorkerThreadsScheduler* scheduler, sentrova::net::TThreadedSocketPool* pool);
  // Ends the work item, then returns the socket to the pool.
  ~TUDPSocketThread() override;

  // Listening: allow address reuse (a multicast listener always does).
  bool ReuseAddr = false;
  // The remote address to connect to, or the local address (or multicast
  // group) to listen on.
  std::string Address = "0.0.0.0";
  bool Multicast = false;

  // Set before connecting or listening; raised on the socket's worker.
  TNotifyEvent OnConnected;
  TDataEvent OnData;

  // The socket reported the connected state and has not closed since.
  bool Connected() const { return connected_; }
  int Port() const { return port_; }
  // A new port disconnects; the current one changes nothing.
  void SetPort(int value);
  bool HasSocket() const { return socket_ != nullptr; }

  // Connects to Address:Port unless connected; does not wait. The address and
  // port are those of the call: each call while the connection is not yet made
  // connects anew (the latest wins), and a change takes effect on the next.
  void Connect();
  // Closes without waiting when connected.
  void Disconnect();
  // Binds Address:Port (0.0.0.0 and the group for multicast) and waits for the
  // socket's worker to have done it.
  void StartListen();
  // Closes and waits for the socket's worker.
  void StopListen();

  // 0 without data, socket or connection; else what the socket sent.
  int Send(const void* data, int len);
  // One datagram to address; 0 without data or socket.
  int SendTo(const sockaddr_in& address, const void* data, int len);
  // Connects first (which completes on the socket's worker), then sends:
  // 0 while the connection is not yet made.
  int SendStr(const std::string& data);

  // The socket is in the connected state. Any thread.
  bool IsSocketConnected() const;
  // The socket is bound: connected or listening. Any thread.
  bool IsSocketBound() const;
  // The port the socket is bound to; 0 when none. Asked on the socket's worker
  // (waiting for it).
  int BoundPort() const;

 protected:
  void Execute() override;

 private:
  void BindEvents();
  void TakeDatagrams(dossiva::platform::net::TAsyncSocket& socket);

  // Queued datagrams beyond this many bytes are dropped until OnData catches up.
  static constexpr std::size_t kMaxQueuedBytes = std::size_t{16} * 1024 * 1024;

  sentrova::net::TThreadedSocketPool* pool_ = nullptr;
  sentrova::net::TRawSocket* socket_ = nullptr;
  std::atomic<bool> connected_{false};
  int port_ = 0;
  std::vector<std::uint8_t> receiveBuffer_ = std::vector<std::uint8_t>(65536);  // the worker's
  std::mutex queueLock_;
  std::deque<std::vector<std::uint8_t>> datagrams_;
  std::vector<std::vector<std::uint8_t>> spare_;  // emptied datagram buffers, kept for reuse
  std::size_t queuedBytes_ = 0;
};

using TUDPSocketThreadList = sentrova::net::TSortedObjectList<TUDPSocketThread>;

}  // namespace sentrova::media
