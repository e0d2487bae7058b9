#pragma once
// Test support: waiting (and dispatching the calling thread's loop) until
// something happens, and a thread with its own message loop that runs functions
// of the test.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "platform/messages/MessageLoop.h"

namespace dossiva::platform::messages::testing {

// Every wait of the tests ends after this long; reaching it is a failure.
inline constexpr std::chrono::seconds kWaitLimit{30};
inline constexpr std::uint32_t kWaitLimitMs = 30000;

// Dispatches the calling thread's messages until ready() holds or the limit
// passes; answers ready().
inline bool PumpUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = kWaitLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return ready();
    WaitMessage(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits (without dispatching) until ready() holds or the limit passes; answers
// ready(). For states another thread reaches that give no event of their own.
inline bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = kWaitLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= end) return ready();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The number of threads the process has now. A thread is started and joined
// first: a runtime that adds a thread of its own when the process starts its
// first one (ThreadSanitizer does) has then done so.
inline std::size_t ProcessThreadCount() {
  std::thread([] {}).join();
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Runs fn on a new thread (with its own loop and shared windows) and joins it.
inline void OnFreshThread(const std::function<void()>& fn) { std::thread(fn).join(); }

// A thread with its own message loop: it runs setUp, then dispatches until
// Quit. Run hands it a function and waits until it has run there. Joined by
// Quit or the destructor.
class TLoopThread {
 public:
  explicit TLoopThread(std::function<void()> setUp = {}) {
    std::promise<HWND> ready;
    auto made = ready.get_future();
    thread_ = std::thread([&ready, setUp = std::move(setUp)] {
      const HWND window = AllocateHWnd([](TMessage& message) {
        if (message.Msg == kRunMsg) (*reinterpret_cast<const std::function<void()>*>(message.LParam))();
      });
      if (setUp) setUp();
      ready.set_value(window);
      RunMessageLoop();
      DeallocateHWnd(window);
    });
    window_ = made.get();
  }
  ~TLoopThread() { Quit(); }
  TLoopThread(const TLoopThread&) = delete;
  TLoopThread& operator=(const TLoopThread&) = delete;

  void Run(const std::function<void()>& fn) {
    SendMessage(window_, kRunMsg, 0, reinterpret_cast<std::int64_t>(&fn));
  }
  void Quit() {
    if (!thread_.joinable()) return;
    Run([] { PostQuitMessage(0); });
    thread_.join();
  }
  std::thread::id Id() const { return thread_.get_id(); }

 private:
  static constexpr std::uint32_t kRunMsg = 0x8000;
  std::thread thread_;
  HWND window_ = 0;
};

}  // namespace dossiva::platform::messages::testing
