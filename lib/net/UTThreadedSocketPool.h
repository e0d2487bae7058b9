#pragma once
// TThreadedSocketPool: a fixed set of worker threads, each running its own
// message loop with a hidden window, that own raw sockets. The pool hands out
// sockets bound to the least loaded worker; connecting, closing, listening and
// destroying a socket are posted to that worker, and all of the socket's work
// and events run there.
//
// A worker keeps the sockets it holds by their unique id: work still queued for
// a socket that has been destroyed in between is ignored. Destroying waits for
// the worker, except on the worker's own thread, where the socket is muted and
// freed from the worker's loop once what runs there has returned (an event of
// that very socket, say), and once the worker has stopped, where it is freed at
// once. A worker that stops frees the sockets it still holds, on its own thread.
// A listen that fails on the worker raises the socket's OnError there. A pool
// may be freed by work running on one of its workers (an event of one of its
// sockets): that worker's sockets are then muted and freed once the running
// work has returned, and its thread ends and is reaped as TThread describes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/base/UThreads.h"
#include "lib/net/URawSocket.h"
#include "platform/messages/MessageLoop.h"

namespace sentrova::net {

using dossiva::platform::messages::HWND;
using sentrova::base::TThreadPriority;

// Messages of a worker's window (the first parameter is the socket's id).
inline constexpr std::uint32_t kSocketConnectMessage = 1026;
inline constexpr std::uint32_t kSocketCloseMessage = 1027;
inline constexpr std::uint32_t kSocketListenMessage = 1028;
inline constexpr std::uint32_t kSocketDestroyMessage = 1029;
// Runs a procedure with the socket (the second parameter), for CallSocket.
inline constexpr std::uint32_t kSocketCallMessage = 1031;
// Runs a procedure the worker keeps under the number in the second parameter,
// for PostCallSocket.
inline constexpr std::uint32_t kSocketPostedCallMessage = 1032;

class TThreadedSocketPoolWorker final : public sentrova::base::TSimpleThread {
 public:
  // Starts at once.
  TThreadedSocketPoolWorker(std::string debugName, TThreadPriority priority);
  // Ends the loop and waits for the thread; on the worker's own thread, lets
  // its sockets go after the running work and leaves the loop to end.
  ~TThreadedSocketPoolWorker() override;

  HWND Window() const { return window_; }
  int SocketCount() const { return socketCount_; }
  TThreadPriority Priority() const { return priority_; }

  // A new detached socket bound to this worker; nullptr when it cannot be made.
  TRawSocket* GetSocket();
  void ConnectSocket(TRawSocket* socket);
  // With wait, returns once the worker has handled it.
  void DisconnectSocket(TRawSocket* socket, bool wait);
  void ListenSocket(TRawSocket* socket, bool wait);
  // Frees the socket on the worker and clears the reference.
  void DestroySocket(TRawSocket*& socket);
  // Runs fn with the socket on the worker and waits for it (at once on the
  // worker itself); false, without running it, when the socket is gone.
  bool CallSocket(const TRawSocket* socket, const std::function<void(TRawSocket&)>& fn);
  // Runs fn with the socket on the worker later, in the order of the posts,
  // without waiting; not at all when the socket is gone by then. What fn
  // carries is handed over with it: fn may set the socket's fields there.
  void PostCallSocket(const TRawSocket* socket, std::function<void(TRawSocket&)> fn);

 protected:
  void Execute() override;

 private:
  void WaitForWindow() const;
  void Deliver(std::uint32_t message, const TRawSocket* socket, bool wait, std::int64_t lParam = 0);
  void Handle(dossiva::platform::messages::TMessage& message);
  std::unique_ptr<TRawSocket> Take(std::uint64_t uid);

  const TThreadPriority priority_;
  std::atomic<HWND> window_{0};
  std::atomic<bool> stopped_{false};
  std::atomic<int> socketCount_{0};
  std::mutex lock_;  // guards sockets_, posted_ and lastPosted_
  std::unordered_map<std::uint64_t, std::unique_ptr<TRawSocket>> sockets_;
  // The procedures of PostCallSocket by number, until their message is handled
  // (or, dropped with the loop, until the worker goes).
  std::unordered_map<std::uint64_t, std::function<void(TRawSocket&)>> posted_;
  std::uint64_t lastPosted_ = 0;
};

class TThreadedSocketPool {
 public:
  // max(workerThreads, 1) workers named debugName + " #" + n (n from 1).
  TThreadedSocketPool(int workerThreads, const std::string& debugName, TThreadPriority priority);
  ~TThreadedSocketPool();
  TThreadedSocketPool(const TThreadedSocketPool&) = delete;
  TThreadedSocketPool& operator=(const TThreadedSocketPool&) = delete;

  int WorkerCount() const { return static_cast<int>(workers_.size()); }
  TThreadedSocketPoolWorker& Workers(int index) const { return *workers_.at(static_cast<std::size_t>(index)); }

  // A socket of the worker with the fewest (the first of equals); nullptr when
  // none can be made.
  TRawSocket* GetSocket();
  // Passed to the socket's worker; nothing for a socket without one.
  void ConnectSocket(TRawSocket* socket);
  void DisconnectSocket(TRawSocket* socket, bool wait);
  void ListenSocket(TRawSocket* socket, bool wait);
  void DestroySocket(TRawSocket*& socket);
  // Runs fn with the socket on its worker and waits; false for a socket without
  // a worker or one that is gone.
  bool CallSocket(const TRawSocket* socket, const std::function<void(TRawSocket&)>& fn);
  // Runs fn with the socket on its worker later, without waiting (see the
  // worker's); nothing for a socket without a worker.
  void PostCallSocket(const TRawSocket* socket, std::function<void(TRawSocket&)> fn);

 private:
  std::vector<std::unique_ptr<TThreadedSocketPoolWorker>> workers_;
};

}  // namespace sentrova::net
