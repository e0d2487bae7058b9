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
#include <condition_variable>
#include <mutex>

namespace sentrova::base {

enum class TReadinessState { rsLoading, rsReady, rsFailed };

class TReadiness {
 public:
  TReadiness() = default;
  // Destroy.
  ~TReadiness();
  TReadiness(const TReadiness&) = delete;
  TReadiness& operator=(const TReadiness&) = delete;

  TReadinessState State() const;
  // Loading to ready; wakes the waiters. Nothing once ready or failed.
  void SetReady();
  // Loading to failed; wakes the waiters. Nothing once ready or failed.
  void SetFailed();
  // Waits while loading; true when ready.
  bool WaitReady() const;
  // Fails a loading state and frees every waiter; the owner calls it before it
  // goes away so no waiter is left behind.
  void Destroy() { SetFailed(); }

 private:
  void Settle(TReadinessState state);

  mutable std::mutex lock_;
  mutable std::condition_variable changed_;
  TReadinessState state_ = TReadinessState::rsLoading;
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
