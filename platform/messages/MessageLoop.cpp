#include "platform/messages/MessageLoop.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace dossiva::platform::messages {

namespace asio = boost::asio;

namespace detail {
// One client of a window: a private window's method, or a shared window's client
// with its ids. callLock is held while its handler runs, so that a release from
// another thread waits for a running handler; it is recursive, so that the
// handler may release its own client.
struct TClient {
  TClient(TWndMethod handler, std::function<void()> onGone)
      : Handler(std::move(handler)), OnGone(std::move(onGone)) {}
  std::recursive_mutex CallLock;
  bool Alive = true;  // under CallLock
  TWndMethod Handler;
  std::function<void()> OnGone;
};
}  // namespace detail

namespace {

using detail::TClient;

// Shared window ids start above the first user message.
constexpr std::uint32_t kFirstSharedId = 0x0401;

std::atomic<std::size_t> gPostedLimit{10000};
std::atomic<int> gMaxPerWindow{400};

// What a loop shares with the messages queued on it, which may outlive it.
struct TQueueState {
  std::atomic<std::size_t> Posted{0};  // posted and not yet dispatched or dropped
};

// A cross-thread SendMessage waiting for its answer.
struct TSendState {
  std::uint32_t Msg = 0;
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  std::int64_t Result = 0;

  void Finish(std::int64_t result) {
    std::lock_guard lock(Lock);
    if (Finished) return;
    Result = result;
    Finished = true;
    Done.notify_all();
  }
  std::int64_t Wait() {
    std::unique_lock lock(Lock);
    Done.wait(lock, [this] { return Finished; });
    return Result;
  }
};

struct TLoop {
  TLoop() : Queue(std::make_shared<TQueueState>()) {}
  asio::io_context Context{1};
  asio::executor_work_guard<asio::io_context::executor_type> Guard{Context.get_executor()};
  const std::thread::id Thread = std::this_thread::get_id();
  std::atomic<bool> Closed{false};
  std::shared_ptr<TQueueState> Queue;
  // Owner thread only.
  bool Quit = false;
  int QuitCode = 0;
  // Under the registry lock.
  std::vector<HWND> Windows;
  HWND OpenShared = 0;  // the shared window that takes new clients
};

struct TWindow {
  HWND Handle = 0;
  std::weak_ptr<TLoop> Loop;
  std::thread::id Thread;
  bool Shared = false;
  // Under the registry lock.
  bool Alive = true;
  std::shared_ptr<TClient> Client;                                 // private window
  std::unordered_map<std::uint32_t, std::shared_ptr<TClient>> Ids;  // shared window
  std::uint32_t NextId = kFirstSharedId;
  int Capacity = 0;
  int HandedOut = 0;
  std::vector<std::weak_ptr<TSendState>> Sends;
};

struct TRegistry {
  std::mutex Lock;
  std::unordered_map<HWND, std::shared_ptr<TWindow>> Windows;
  HWND Next = 1;
  std::weak_ptr<TLoop> MainLoop;
  std::thread::id MainThread;
};

// Lives for the whole process: thread-local loops end after static objects may
// have gone, and still reach it.
TRegistry& Registry() {
  static TRegistry& registry = *new TRegistry;
  return registry;
}

// Takes the sends waiting on the window (all of them, or those for one of ids).
std::vector<std::shared_ptr<TSendState>> TakeSends(TWindow& window, const std::vector<std::uint32_t>* ids) {
  std::vector<std::shared_ptr<TSendState>> taken;
  std::erase_if(window.Sends, [&](const std::weak_ptr<TSendState>& weak) {
    auto send = weak.lock();
    if (!send) return true;
    if (ids && std::find(ids->begin(), ids->end(), send->Msg) == ids->end()) return false;
    taken.push_back(std::move(send));
    return true;
  });
  return taken;
}

void ReleaseSends(const std::vector<std::shared_ptr<TSendState>>& sends) {
  for (const auto& send : sends) send->Finish(0);
}

void KillClient(TClient& client) {
  std::lock_guard lock(client.CallLock);
  client.Alive = false;
}

// Takes a window out of the registry. Under the registry lock.
void UnlinkWindow(TRegistry& r, const std::shared_ptr<TWindow>& window) {
  window->Alive = false;
  r.Windows.erase(window->Handle);
  if (auto loop = window->Loop.lock()) {
    std::erase(loop->Windows, window->Handle);
    if (loop->OpenShared == window->Handle) loop->OpenShared = 0;
  }
}

// A thread's loop ends with the thread: its windows die, their clients hear of
// it, waiting senders are released and queued messages are dropped.
void EndLoop(std::shared_ptr<TLoop> loop) {
  loop->Closed = true;
  std::vector<std::shared_ptr<TWindow>> windows;
  std::vector<std::shared_ptr<TSendState>> sends;
  {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    for (HWND handle : loop->Windows) {
      auto it = r.Windows.find(handle);
      if (it == r.Windows.end()) continue;
      windows.push_back(it->second);
    }
    for (const auto& window : windows) {
      UnlinkWindow(r, window);
      auto taken = TakeSends(*window, nullptr);
      sends.insert(sends.end(), taken.begin(), taken.end());
    }
  }
  for (const auto& window : windows) {
    std::vector<std::shared_ptr<TClient>> clients;
    {
      std::lock_guard lock(Registry().Lock);
      if (window->Client) clients.push_back(window->Client);
      for (const auto& [id, client] : window->Ids)
        if (std::find(clients.begin(), clients.end(), client) == clients.end()) clients.push_back(client);
    }
    for (const auto& client : clients) {
      std::lock_guard lock(client->CallLock);
      if (!client->Alive) continue;
      if (client->OnGone) {
        try {
          client->OnGone();
        } catch (...) {
        }
      }
      client->Alive = false;
    }
  }
  ReleaseSends(sends);
  loop->Guard.reset();
  loop->Context.stop();
  // The handlers still queued are destroyed with the context: dropped messages
  // give their count back and release what waits on them.
}

struct TLoopHolder {
  std::shared_ptr<TLoop> Loop;
  ~TLoopHolder() {
    if (Loop) EndLoop(std::move(Loop));
  }
};

thread_local TLoopHolder tLoop;

TLoop& CurrentLoop() {
  if (!tLoop.Loop) tLoop.Loop = std::make_shared<TLoop>();
  return *tLoop.Loop;
}

std::shared_ptr<TLoop> CurrentLoopShared() {
  CurrentLoop();
  return tLoop.Loop;
}

// The first thread's loop is made while the program loads, so that other
// threads can reach it before it has dispatched anything.
const bool gMainLoopMade = [] {
  TRegistry& r = Registry();
  auto loop = CurrentLoopShared();
  std::lock_guard lock(r.Lock);
  r.MainThread = std::this_thread::get_id();
  r.MainLoop = loop;
  return true;
}();

// A posted message's share of its loop's count, given back once: when the
// message is dispatched or when it is dropped unrun.
class TPostToken {
 public:
  explicit TPostToken(std::shared_ptr<TQueueState> queue) : queue_(std::move(queue)) {}
  TPostToken(TPostToken&& other) noexcept : queue_(std::move(other.queue_)) {}
  TPostToken& operator=(TPostToken&&) = delete;
  ~TPostToken() { GiveBack(); }
  void GiveBack() {
    if (queue_) queue_->Posted.fetch_sub(1, std::memory_order_relaxed);
    queue_.reset();
  }

 private:
  std::shared_ptr<TQueueState> queue_;
};

// Releases a send with 0 when its queued dispatch is dropped unrun.
class TSendGuard {
 public:
  explicit TSendGuard(std::shared_ptr<TSendState> send) : send_(std::move(send)) {}
  TSendGuard(TSendGuard&& other) noexcept : send_(std::move(other.send_)) {}
  TSendGuard& operator=(TSendGuard&&) = delete;
  ~TSendGuard() {
    if (send_) send_->Finish(0);
  }
  TSendState& State() { return *send_; }

 private:
  std::shared_ptr<TSendState> send_;
};

std::shared_ptr<TClient> ClientFor(const TWindow& window, std::uint32_t msg) {
  if (!window.Alive) return nullptr;
  if (!window.Shared) return window.Client;
  auto it = window.Ids.find(msg);
  return it == window.Ids.end() ? nullptr : it->second;
}

// Runs on the window's thread.
void Dispatch(const TWindow& window, TMessage& message) {
  std::shared_ptr<TClient> client;
  {
    std::lock_guard lock(Registry().Lock);
    client = ClientFor(window, message.Msg);
  }
  if (!client) return;
  std::lock_guard lock(client->CallLock);
  if (!client->Alive) return;
  try {
    client->Handler(message);
  } catch (...) {
  }
}

struct TTarget {
  std::shared_ptr<TWindow> Window;
  std::shared_ptr<TLoop> Loop;
};

// The live window and its live loop, when msg has a client there.
TTarget FindTarget(HWND handle, std::uint32_t msg) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  auto it = r.Windows.find(handle);
  if (it == r.Windows.end() || !ClientFor(*it->second, msg)) return {};
  auto loop = it->second->Loop.lock();
  if (!loop || loop->Closed) return {};
  return {it->second, std::move(loop)};
}

std::shared_ptr<TWindow> NewWindow(TRegistry& r, const std::shared_ptr<TLoop>& loop, bool shared) {
  auto window = std::make_shared<TWindow>();
  window->Handle = r.Next++;
  window->Loop = loop;
  window->Thread = loop->Thread;
  window->Shared = shared;
  r.Windows.emplace(window->Handle, window);
  loop->Windows.push_back(window->Handle);
  return window;
}

}  // namespace

asio::io_context& ThreadContext() { return CurrentLoop().Context; }

std::thread::id MainThreadId() {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  return r.MainThread;
}

bool IsMainThread() { return std::this_thread::get_id() == MainThreadId(); }

void ProcessMessages() {
  TLoop& loop = CurrentLoop();
  if (loop.Quit) return;
  loop.Context.poll();
}

bool WaitMessage(std::chrono::milliseconds timeout) {
  TLoop& loop = CurrentLoop();
  if (loop.Quit) return false;
  if (loop.Context.run_one_for(timeout) == 0) return false;
  if (!loop.Quit) loop.Context.poll();
  return true;
}

int RunMessageLoop() {
  TLoop& loop = CurrentLoop();
  while (!loop.Quit) loop.Context.run();
  // The quit stopped the context (and every dispatch running on it); the next
  // dispatch starts it again.
  loop.Quit = false;
  loop.Context.restart();
  return loop.QuitCode;
}

void PostQuitMessage(int exitCode) {
  TLoop& loop = CurrentLoop();
  asio::post(loop.Context, [&loop, exitCode] {
    loop.Quit = true;
    loop.QuitCode = exitCode;
    loop.Context.stop();
  });
}

HWND AllocateHWnd(TWndMethod method) {
  auto loop = CurrentLoopShared();
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  auto window = NewWindow(r, loop, false);
  window->Client = std::make_shared<TClient>(std::move(method), nullptr);
  return window->Handle;
}

void DeallocateHWnd(HWND handle) {
  std::shared_ptr<TWindow> window;
  std::vector<std::shared_ptr<TClient>> clients;
  std::vector<std::shared_ptr<TSendState>> sends;
  {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    auto it = r.Windows.find(handle);
    if (it == r.Windows.end()) return;
    window = it->second;
    UnlinkWindow(r, window);
    if (window->Client) clients.push_back(window->Client);
    for (const auto& [id, client] : window->Ids) clients.push_back(client);
    sends = TakeSends(*window, nullptr);
  }
  for (const auto& client : clients) KillClient(*client);
  ReleaseSends(sends);
}

bool IsWindow(HWND handle) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  return r.Windows.contains(handle);
}

std::thread::id WindowThread(HWND handle) {
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  auto it = r.Windows.find(handle);
  return it == r.Windows.end() ? std::thread::id() : it->second->Thread;
}

bool PostMessage(HWND handle, std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) {
  TTarget target = FindTarget(handle, msg);
  if (!target.Window) return false;
  TQueueState& queue = *target.Loop->Queue;
  if (queue.Posted.fetch_add(1, std::memory_order_relaxed) >= gPostedLimit.load(std::memory_order_relaxed)) {
    queue.Posted.fetch_sub(1, std::memory_order_relaxed);
    return false;
  }
  asio::post(target.Loop->Context,
             [window = target.Window, token = TPostToken(target.Loop->Queue), msg, wParam, lParam]() mutable {
               token.GiveBack();
               TMessage message{msg, wParam, lParam, 0};
               Dispatch(*window, message);
             });
  return true;
}

std::int64_t SendMessage(HWND handle, std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) {
  TTarget target = FindTarget(handle, msg);
  if (!target.Window) return 0;
  TMessage message{msg, wParam, lParam, 0};
  if (target.Window->Thread == std::this_thread::get_id()) {
    Dispatch(*target.Window, message);
    return message.Result;
  }
  auto send = std::make_shared<TSendState>();
  send->Msg = msg;
  {
    std::lock_guard lock(Registry().Lock);
    if (!target.Window->Alive) return 0;
    target.Window->Sends.push_back(send);
  }
  asio::post(target.Loop->Context, [window = target.Window, guard = TSendGuard(send), message]() mutable {
    Dispatch(*window, message);
    guard.State().Finish(message.Result);
  });
  target = {};
  return send->Wait();
}

void SetPostedMessageLimit(std::size_t limit) { gPostedLimit = limit; }
std::size_t PostedMessageLimit() { return gPostedLimit; }

void SetMaxMessagesPerWindow(int count) { gMaxPerWindow = count; }
int MaxMessagesPerWindow() { return gMaxPerWindow; }

TSharedMessages::TSharedMessages(int count, TWndMethod handler, std::function<void()> onWindowGone) {
  const int budget = MaxMessagesPerWindow();
  if (count < 1 || count > budget)
    throw std::invalid_argument("A shared window client needs 1 to " + std::to_string(budget) + " message ids");
  auto loop = CurrentLoopShared();
  auto client = std::make_shared<TClient>(std::move(handler), std::move(onWindowGone));
  TRegistry& r = Registry();
  std::lock_guard lock(r.Lock);
  std::shared_ptr<TWindow> window;
  if (auto it = r.Windows.find(loop->OpenShared); it != r.Windows.end()) window = it->second;
  if (!window || window->Capacity - window->HandedOut < count) {
    window = NewWindow(r, loop, true);
    window->Capacity = budget;
    loop->OpenShared = window->Handle;
  }
  for (int i = 0; i < count; ++i) {
    const std::uint32_t id = window->NextId++;
    window->Ids.emplace(id, client);
    ids_.push_back(id);
  }
  window->HandedOut += count;
  window_ = window->Handle;
  thread_ = loop->Thread;
  client_ = std::move(client);
}

TSharedMessages::~TSharedMessages() { Release(); }

void TSharedMessages::Release() {
  if (!client_) return;
  std::vector<std::shared_ptr<TSendState>> sends;
  {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    if (auto it = r.Windows.find(window_); it != r.Windows.end()) {
      auto window = it->second;
      for (std::uint32_t id : ids_) window->Ids.erase(id);
      sends = TakeSends(*window, &ids_);
      // A used-up window whose last client has gone takes no one again.
      if (window->Ids.empty() && window->HandedOut >= window->Capacity) UnlinkWindow(r, window);
    }
  }
  KillClient(*client_);
  ReleaseSends(sends);
  client_.reset();
}

bool RunOnMainThread(const std::function<void()>& fn, std::stop_token giveUp) {
  if (IsMainThread()) {
    fn();
    return true;
  }
  std::shared_ptr<TLoop> loop;
  {
    TRegistry& r = Registry();
    std::lock_guard lock(r.Lock);
    loop = r.MainLoop.lock();
  }
  if (!loop || loop->Closed) return false;

  enum class TState { Queued, Running, Done, Dropped };
  struct TCall {
    std::mutex Lock;
    std::condition_variable_any Changed;
    TState State = TState::Queued;
    std::exception_ptr Error;
    void Drop() {
      std::lock_guard lock(Lock);
      if (State == TState::Queued) State = TState::Dropped;
      Changed.notify_all();
    }
  };
  // Drops the call when its queued dispatch is destroyed unrun.
  struct TCallGuard {
    std::shared_ptr<TCall> Call;
    explicit TCallGuard(std::shared_ptr<TCall> call) : Call(std::move(call)) {}
    TCallGuard(TCallGuard&& other) noexcept : Call(std::move(other.Call)) {}
    TCallGuard& operator=(TCallGuard&&) = delete;
    ~TCallGuard() {
      if (Call) Call->Drop();
    }
  };

  auto call = std::make_shared<TCall>();
  // fn is reached only while this caller waits: a given-up call never starts it.
  asio::post(loop->Context, [guard = TCallGuard(call), fn = &fn]() mutable {
    TCall& c = *guard.Call;
    {
      std::lock_guard lock(c.Lock);
      if (c.State != TState::Queued) return;
      c.State = TState::Running;
    }
    std::exception_ptr error;
    try {
      (*fn)();
    } catch (...) {
      error = std::current_exception();
    }
    std::lock_guard lock(c.Lock);
    c.Error = error;
    c.State = TState::Done;
    c.Changed.notify_all();
  });
  loop.reset();

  std::unique_lock lock(call->Lock);
  const auto finished = [&] { return call->State == TState::Done || call->State == TState::Dropped; };
  call->Changed.wait(lock, giveUp, finished);
  if (call->State == TState::Queued) {
    call->State = TState::Dropped;
    return false;
  }
  // Given up too late: it is running, and may use what the caller holds.
  call->Changed.wait(lock, finished);
  if (call->State == TState::Dropped) return false;
  if (call->Error) std::rethrow_exception(call->Error);
  return true;
}

}  // namespace dossiva::platform::messages
