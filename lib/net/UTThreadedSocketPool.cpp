/*
 * Runs raw sockets on worker threads, each with its own message loop and hidden window, and routes
 * every operation on a socket to the worker that made it. Each worker owns its sockets in
 * sockets_, keyed by unique id. Connect, close, listen, destroy and calls travel as window
 * messages carrying that id, and Handle looks the id up under lock_, so work for a socket taken in
 * between is dropped. Posted calls wait in posted_ under a number until their message runs.
 * Callers wait for window_ before sending, because Execute creates it on the new thread after the
 * constructor has returned.
 */
#include "lib/net/UTThreadedSocketPool.h"

#include <thread>

namespace sentrova::net {

namespace msgs = dossiva::platform::messages;

namespace {

// Ends a worker's loop; handled on the worker.
constexpr std::uint32_t kQuitMessage = 1030;

}  // namespace

TThreadedSocketPoolWorker::TThreadedSocketPoolWorker(std::string debugName, TThreadPriority priority)
    : TSimpleThread(std::move(debugName)), priority_(priority) {
  // Start comes last, so every member is initialized before Execute can run on the new thread.
  Start();
}

TThreadedSocketPoolWorker::~TThreadedSocketPoolWorker() {
  if (OnItsThread()) {
    // Freed by its own work (an event of one of its sockets frees the pool):
    // the sockets it holds are muted and left to this thread's loop, which frees
    // them once what runs has returned; then the loop ends and the thread is
    // reaped.
    std::unordered_map<std::uint64_t, std::unique_ptr<TRawSocket>> left;
    std::unordered_map<std::uint64_t, std::function<void(TRawSocket&)>> unrun;
    {
      std::lock_guard lock(lock_);
      left.swap(sockets_);
      unrun.swap(posted_);
      // Setting stopped_ under the same lock makes GetSocket and PostCallSocket, which test it
      // under lock_, refuse new entries from here on.
      stopped_ = true;
    }
    for (auto& [uid, socket] : left) FreeRawSocket(std::move(socket), true);
    msgs::DeallocateHWnd(window_);
    // The quit ends RunMessageLoop once the running handler returns; Execute then takes its
    // FreedOnItsThread branch. A thread cannot join itself, so this branch skips Terminate and
    // Stop.
    msgs::PostQuitMessage(0);
    return;
  }
  Terminate();
  // The window must exist before the quit message has a target.
  WaitForWindow();
  // Retried every 1 ms until the post succeeds; the stopped_ test ends the retries when Execute
  // has already ended the loop and swapped the maps out.
  while (!stopped_ && !msgs::PostMessage(window_, kQuitMessage, 0, 0))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Stop();
}

void TThreadedSocketPoolWorker::Execute() {
  // Once window_ is nonzero, WaitForWindow callers are released; every message of the window
  // reaches Handle on this thread.
  window_ = msgs::AllocateHWnd([this](msgs::TMessage& message) { Handle(message); });
  msgs::RunMessageLoop();
  if (FreedOnItsThread()) {
    // The object is gone: only what its sockets left to this thread remains.
    FreeSocketsLeftFromEvents();
    return;
  }
  msgs::DeallocateHWnd(window_);
  FreeSocketsLeftFromEvents();
  // The sockets still held go with this thread's loop, on this thread.
  std::unordered_map<std::uint64_t, std::unique_ptr<TRawSocket>> left;
  std::unordered_map<std::uint64_t, std::function<void(TRawSocket&)>> unrun;
  {
    std::lock_guard lock(lock_);
    left.swap(sockets_);
    unrun.swap(posted_);
    stopped_ = true;
  }
  // Only what was still held is subtracted, since Take already decremented for sockets removed
  // earlier. Clearing the maps outside lock_ runs the sockets' destructors and drops unrun posted
  // calls on this thread.
  socketCount_ -= static_cast<int>(left.size());
  left.clear();
  unrun.clear();
}

// Returns once Execute has published window_ or the worker has stopped, so callers do not spin on
// a worker whose loop has ended.
void TThreadedSocketPoolWorker::WaitForWindow() const {
  while (window_ == 0 && !stopped_) std::this_thread::yield();
}

TRawSocket* TThreadedSocketPoolWorker::GetSocket() {
  try {
    // The socket is built outside lock_; when the worker has stopped, the unique_ptr frees it on
    // return. An exception from construction or from emplace gives nullptr instead of escaping.
    auto socket = std::make_unique<TRawSocket>(TRawSocket::TDetached{});
    socket->Worker = this;
    TRawSocket* handed = socket.get();
    std::lock_guard lock(lock_);
    if (stopped_) return nullptr;
    sockets_.emplace(handed->FUID(), std::move(socket));
    ++socketCount_;
    return handed;
  } catch (...) {
    return nullptr;
  }
}

// wParam carries the socket's id, not its pointer, so Handle ignores messages for sockets taken in
// between. With wait, SendMessage blocks until Handle has returned; otherwise the call returns at
// once.
void TThreadedSocketPoolWorker::Deliver(std::uint32_t message, const TRawSocket* socket, bool wait,
                                        std::int64_t lParam) {
  if (!socket) return;
  WaitForWindow();
  if (wait) msgs::SendMessage(window_, message, socket->FUID(), lParam);
  else msgs::PostMessage(window_, message, socket->FUID(), lParam);
}

void TThreadedSocketPoolWorker::ConnectSocket(TRawSocket* socket) { Deliver(kSocketConnectMessage, socket, false); }

void TThreadedSocketPoolWorker::DisconnectSocket(TRawSocket* socket, bool wait) {
  Deliver(kSocketCloseMessage, socket, wait);
}

void TThreadedSocketPoolWorker::ListenSocket(TRawSocket* socket, bool wait) {
  Deliver(kSocketListenMessage, socket, wait);
}

// Hands ownership back and decrements socketCount_. Gives nullptr for an unknown id, such as a
// second destroy of the same socket or one the worker freed when it stopped.
std::unique_ptr<TRawSocket> TThreadedSocketPoolWorker::Take(std::uint64_t uid) {
  std::lock_guard lock(lock_);
  const auto found = sockets_.find(uid);
  if (found == sockets_.end()) return nullptr;
  auto socket = std::move(found->second);
  sockets_.erase(found);
  --socketCount_;
  return socket;
}

void TThreadedSocketPoolWorker::DestroySocket(TRawSocket*& socket) {
  if (!socket) return;
  // Only the id is used from here on, because the caller's reference is cleared and the socket may
  // be freed by another thread.
  const std::uint64_t uid = socket->FUID();
  socket = nullptr;
  WaitForWindow();
  if (std::this_thread::get_id() == ThreadID()) {
    // Whatever runs here may be an event of this very socket.
    FreeRawSocket(Take(uid), true);
    return;
  }
  if (stopped_) {
    Take(uid).reset();
    return;
  }
  sentrova::base::TEvent done;
  // Handle signals done through the pointer in lParam. Posting is retried every 1 ms while it
  // fails and the worker is running with a live window.
  while (!msgs::PostMessage(window_, kSocketDestroyMessage, uid, reinterpret_cast<std::int64_t>(&done))) {
    if (stopped_ || !msgs::IsWindow(window_)) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A worker that stops first frees the socket itself and drops the message.
  while (done.WaitFor(50) == sentrova::base::TWaitResult::wrTimeout)
    if (stopped_) break;
  // When the message was never handled and the worker still holds the socket, the reset frees it
  // on this thread. The 50 ms waits above recheck stopped_, so a worker that ended without
  // handling the message does not hold this caller.
  Take(uid).reset();  // nothing left when the worker has freed it
}

void TThreadedSocketPoolWorker::Handle(msgs::TMessage& message) {
  // Quit and destroy are handled before the lookup because neither needs a live socket. Destroy
  // signals its waiting caller even when Take finds nothing.
  if (message.Msg == kQuitMessage) {
    msgs::PostQuitMessage(0);
    return;
  }
  if (message.Msg == kSocketDestroyMessage) {
    FreeRawSocket(Take(message.WParam));
    reinterpret_cast<sentrova::base::TEvent*>(message.LParam)->SetEvent();
    return;
  }
  TRawSocket* socket = nullptr;
  std::function<void(TRawSocket&)> posted;
  {
    // The lookup and the removal of a posted call happen under one lock, and the socket's work
    // runs after it is released. That way fn may call back into this worker (PostCallSocket,
    // GetSocket) without locking lock_ twice.
    std::lock_guard lock(lock_);
    const auto found = sockets_.find(message.WParam);
    if (found != sockets_.end()) socket = found->second.get();
    // The posted procedure leaves posted_ even when its socket is gone; it is then destroyed unrun
    // when this handler returns.
    if (message.Msg == kSocketPostedCallMessage) {
      if (const auto call = posted_.find(static_cast<std::uint64_t>(message.LParam)); call != posted_.end()) {
        posted = std::move(call->second);
        posted_.erase(call);
      }
    }
  }
  if (!socket) return;  // destroyed in between
  // Only this thread frees the socket's of this worker while it runs, so the
  // socket stays alive through the call.
  switch (message.Msg) {
    case kSocketConnectMessage: socket->Connect(); break;
    case kSocketCloseMessage: socket->Close(); break;
    case kSocketListenMessage:
      // An exception from Listen becomes the socket's error event instead of escaping the message
      // loop.
      try {
        socket->Listen();
      } catch (const std::exception&) {
        socket->RaiseError();
      }
      break;
    case kSocketCallMessage:
      (*reinterpret_cast<const std::function<void(TRawSocket&)>*>(message.LParam))(*socket);
      message.Result = 1;
      break;
    case kSocketPostedCallMessage:
      if (posted) posted(*socket);
      break;
    default: break;
  }
}

bool TThreadedSocketPoolWorker::CallSocket(const TRawSocket* socket, const std::function<void(TRawSocket&)>& fn) {
  if (!socket) return false;
  WaitForWindow();
  return msgs::SendMessage(window_, kSocketCallMessage, socket->FUID(), reinterpret_cast<std::int64_t>(&fn)) == 1;
}

void TThreadedSocketPoolWorker::PostCallSocket(const TRawSocket* socket, std::function<void(TRawSocket&)> fn) {
  if (!socket || !fn) return;
  WaitForWindow();
  std::uint64_t number = 0;
  {
    std::lock_guard lock(lock_);
    // Refused once stopped, since no loop would run the call or drop it.
    if (stopped_) return;
    // Numbers start at 1 and only grow under lock_ (the third post gets 3), so each message finds
    // only its own entry.
    number = ++lastPosted_;
    posted_.emplace(number, std::move(fn));
  }
  if (msgs::PostMessage(window_, kSocketPostedCallMessage, socket->FUID(), static_cast<std::int64_t>(number))) return;
  // Not queued: it never runs (and goes here, outside the lock).
  std::function<void(TRawSocket&)> unrun;
  std::lock_guard lock(lock_);
  if (const auto call = posted_.find(number); call != posted_.end()) {
    unrun = std::move(call->second);
    posted_.erase(call);
  }
}

TThreadedSocketPool::TThreadedSocketPool(int workerThreads, const std::string& debugName, TThreadPriority priority) {
  // A workerThreads of 0 or -3 still gives one worker, named debugName + " #1".
  const int count = std::max(workerThreads, 1);
  for (int i = 1; i <= count; ++i)
    workers_.push_back(std::make_unique<TThreadedSocketPoolWorker>(debugName + " #" + std::to_string(i), priority));
}

// Each worker's destructor ends its loop and waits for its thread, or, when run on that worker's
// own thread, leaves its sockets to the loop.
TThreadedSocketPool::~TThreadedSocketPool() { workers_.clear(); }

TRawSocket* TThreadedSocketPool::GetSocket() {
  // SocketCount is read without a lock, so the choice rests on a snapshot. With counts 3, 1, 1 the
  // second worker wins, because only a strictly smaller count replaces best.
  TThreadedSocketPoolWorker* best = nullptr;
  for (const auto& worker : workers_)
    if (!best || worker->SocketCount() < best->SocketCount()) best = worker.get();
  return best ? best->GetSocket() : nullptr;
}

void TThreadedSocketPool::ConnectSocket(TRawSocket* socket) {
  // socket->Worker, set by the worker's GetSocket, routes each call to the worker that owns the
  // socket.
  if (socket && socket->Worker) socket->Worker->ConnectSocket(socket);
}

void TThreadedSocketPool::DisconnectSocket(TRawSocket* socket, bool wait) {
  if (socket && socket->Worker) socket->Worker->DisconnectSocket(socket, wait);
}

void TThreadedSocketPool::ListenSocket(TRawSocket* socket, bool wait) {
  if (socket && socket->Worker) socket->Worker->ListenSocket(socket, wait);
}

void TThreadedSocketPool::DestroySocket(TRawSocket*& socket) {
  if (socket && socket->Worker) socket->Worker->DestroySocket(socket);
}

bool TThreadedSocketPool::CallSocket(const TRawSocket* socket, const std::function<void(TRawSocket&)>& fn) {
  return socket && socket->Worker && socket->Worker->CallSocket(socket, fn);
}

void TThreadedSocketPool::PostCallSocket(const TRawSocket* socket, std::function<void(TRawSocket&)> fn) {
  if (socket && socket->Worker) socket->Worker->PostCallSocket(socket, std::move(fn));
}

}  // namespace sentrova::net
