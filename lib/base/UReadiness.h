#pragma once
// TReadiness: the state of something filled once by a loader (a catalogue read
// from disk or from a peer) and looked up by other threads meanwhile. It is
// loading, then ready or failed; it never goes back. A lookup that comes while
// it loads waits for the outcome; once it failed (or was destroyed) a lookup
// answers at once, with nothing.
//
//   TReadiness ready;
//   // loader thread
//   { TReadinessLoader loading(ready); Fill(); loading.SetReady(); }
//   // any thread
//   if (!ready.WaitReady()) return nullptr;
//
// A loader scope that ends without SetReady (an exception, an early return)
// fails the state, so no lookup waits for a loader that is gone.
//
// Made with a load-start grace, it also bounds the wait for a loader that never
// comes: until BeginLoad (or an outcome), a lookup waits at most until the grace
// after construction has passed and then answers with nothing, while the state
// stays loading for a loader that starts late.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace sentrova::base {

enum class TReadinessState { rsLoading, rsReady, rsFailed };

// How long the catalogues filled at start-up wait for their loader to begin.
inline constexpr std::chrono::milliseconds kDefaultLoadStartGrace{10000};

class TReadiness {
 public:
  // Lookups wait for the outcome however long the loader takes to start.
  TReadiness() = default;
  // Lookups wait for a loader to begin no longer than loadStartGrace from now.
  explicit TReadiness(std::chrono::milliseconds loadStartGrace);
  // Destroy.
  ~TReadiness();
  TReadiness(const TReadiness&) = delete;
  TReadiness& operator=(const TReadiness&) = delete;

  TReadinessState State() const;
  // Loading to ready; wakes the waiters. Nothing once ready or failed.
  void SetReady();
  // Loading to failed; wakes the waiters. Nothing once ready or failed.
  void SetFailed();
  // A loader has begun: from now on lookups wait for its outcome.
  void BeginLoad();
  // Waits while loading (before BeginLoad, at most until the load-start grace
  // has passed); true when ready.
  bool WaitReady() const;
  // Fails a loading state and frees every waiter; the owner calls it before it
  // goes away so no waiter is left behind.
  void Destroy() { SetFailed(); }

 private:
  void Settle(TReadinessState state);

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  TReadinessState state_ = TReadinessState::rsLoading;
  bool loadBegun_ = true;
  std::chrono::steady_clock::time_point loadStartDeadline_;
};

// The loader's scope: SetReady marks success; leaving the scope without it
// fails the state.
class TReadinessLoader {
 public:
  explicit TReadinessLoader(TReadiness& readiness) : readiness_(readiness) {}
  ~TReadinessLoader() { readiness_.SetFailed(); }
  TReadinessLoader(const TReadinessLoader&) = delete;
  TReadinessLoader& operator=(const TReadinessLoader&) = delete;

  void SetReady() { readiness_.SetReady(); }

 private:
  TReadiness& readiness_;
};

}  // namespace sentrova::base
