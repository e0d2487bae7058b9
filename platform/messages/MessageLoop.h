#pragma once
// One message loop per thread, on a boost::asio::io_context, with the hidden
// windows that receive messages on it.
//
//  * Every thread that uses this unit gets its own loop, made on first use and
//    ended when the thread ends. The loop runs only while its thread dispatches:
//    ProcessMessages (whatever is ready, no wait), WaitMessage (waits for
//    something, then dispatches what is ready) or RunMessageLoop (until
//    PostQuitMessage). Sockets and timers of other layers run on the same loop:
//    they take ThreadContext() of the thread that creates them.
//  * A window is a message target owned by the thread that made it. A private
//    window (AllocateHWnd) hands every message to its one method. A shared window
//    carries message ids for many clients (TSharedMessages): each client gets a
//    few ids of one window of its thread, and a window carries at most
//    MaxMessagesPerWindow() ids; when the open one is used up, the next client
//    opens another. Ids are not handed out twice on one window, so a message
//    still queued for a client that has gone is dropped, never delivered to a
//    newcomer.
//  * Handles are never reused. A window dies with its thread (or when it is
//    released); posting to a dead window answers false, and a SendMessage waiting
//    for it is released with 0.
//  * Handlers run on the owner thread. An exception from a handler is swallowed:
//    nothing escapes a loop. A handler may release its own window or
//    registration while it runs; a release from another thread waits until a
//    handler of that window or registration that is running has returned.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace boost::asio {
class io_context;
}

namespace dossiva::platform::messages {

// Handle of a window; 0 is none.
using HWND = std::uint64_t;

struct TMessage {
  std::uint32_t Msg = 0;
  std::uint64_t WParam = 0;
  std::int64_t LParam = 0;
  std::int64_t Result = 0;
};

using TWndMethod = std::function<void(TMessage& message)>;

// The calling thread's loop context (made on first use). Objects whose
// completions must run on this thread's loop are created on it.
boost::asio::io_context& ThreadContext();

// The process's first thread: the one that loaded the program.
std::thread::id MainThreadId();
bool IsMainThread();

// Runs every handler that is ready on the calling thread's loop, without waiting.
void ProcessMessages();
// Waits at most timeout for a handler to become ready and runs it and every other
// ready one. False when nothing ran (time-out, or a quit is pending).
bool WaitMessage(std::chrono::milliseconds timeout);
// Dispatches until PostQuitMessage is handled on this thread; returns its code.
int RunMessageLoop();
// Queues the end of RunMessageLoop on the calling thread's loop, behind what is
// already queued.
void PostQuitMessage(int exitCode);

// Private windows of the calling thread.
HWND AllocateHWnd(TWndMethod method);
// Releases a window; nothing for 0 or a window already gone. Any thread.
void DeallocateHWnd(HWND window);
bool IsWindow(HWND window);
// The thread that owns the window (a default id when it is gone).
std::thread::id WindowThread(HWND window);

// Queues a message for the window. False when the window is gone (or has no
// client for msg) or its thread already holds PostedMessageLimit() undispatched
// posted messages.
bool PostMessage(HWND window, std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam);
// Dispatches the message and answers its result: at once on the window's own
// thread, else once that thread has dispatched it. 0 when the window is gone or
// goes before dispatching it. A thread waiting here dispatches nothing.
std::int64_t SendMessage(HWND window, std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam);

// Limit of undispatched posted messages per thread (10000 by default).
void SetPostedMessageLimit(std::size_t limit);
std::size_t PostedMessageLimit();

// Largest number of message ids one shared window carries (400 by default).
void SetMaxMessagesPerWindow(int count);
int MaxMessagesPerWindow();

namespace detail {
struct TClient;
}

// A client of a shared window: Count message ids on one shared window of the
// thread that creates it, each message for them handed to the handler on that
// thread. Released by its destructor or Release on any thread.
class TSharedMessages {
 public:
  // Raises std::invalid_argument when count is below 1 or above
  // MaxMessagesPerWindow(). onWindowGone, when given, is called once if the
  // window dies with its thread while the client still holds its ids (on that
  // thread, while it ends).
  TSharedMessages(int count, TWndMethod handler, std::function<void()> onWindowGone = {});
  ~TSharedMessages();
  TSharedMessages(const TSharedMessages&) = delete;
  TSharedMessages& operator=(const TSharedMessages&) = delete;

  HWND Window() const { return window_; }
  const std::vector<std::uint32_t>& Ids() const { return ids_; }
  std::thread::id Thread() const { return thread_; }
  // Gives the ids back; messages still queued for them are dropped. Idempotent.
  void Release();

 private:
  HWND window_ = 0;
  std::vector<std::uint32_t> ids_;
  std::thread::id thread_;
  std::shared_ptr<detail::TClient> client_;
};

// Runs fn on the process's first thread and waits for it: at once when called
// there, else once that thread dispatches it. An exception from fn is raised
// again here. The wait is given up when giveUp is stopped before fn has begun
// (fn then never runs). False when fn did not run: given up, or the first
// thread's loop is gone.
bool RunOnMainThread(const std::function<void()>& fn, std::stop_token giveUp = {});

}  // namespace dossiva::platform::messages
