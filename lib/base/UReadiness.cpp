/*
 * Guards a single change from loading to ready or failed with a mutex and a condition variable.
 * Settle changes only a loading state, so a SetFailed after SetReady, whether from
 * TReadinessLoader's destructor or from Destroy, does nothing.
 */
#include "lib/base/UReadiness.h"

namespace sentrova::base {

TReadiness::TReadiness(std::chrono::milliseconds loadStartGrace)
    : loadBegun_(false), loadStartDeadline_(std::chrono::steady_clock::now() + loadStartGrace) {}

TReadiness::~TReadiness() { Destroy(); }

void TReadiness::BeginLoad() {
  {
    std::lock_guard guard(lock_);
    loadBegun_ = true;
  }
  changed_.notify_all();
}

TReadinessState TReadiness::State() const {
  std::lock_guard guard(lock_);
  return state_;
}

void TReadiness::Settle(TReadinessState state) {
  {
    std::lock_guard guard(lock_);
    if (state_ != TReadinessState::rsLoading) return;
    state_ = state;
  }
  changed_.notify_all();
}

void TReadiness::SetReady() { Settle(TReadinessState::rsReady); }

void TReadiness::SetFailed() { Settle(TReadinessState::rsFailed); }

bool TReadiness::WaitReady() const {
  std::unique_lock guard(lock_);
  const auto settled = [this] { return state_ != TReadinessState::rsLoading; };
  // The default constructor leaves loadBegun_ true, so this predicate holds at once and no grace
  // applies. On timeout the state stays loading.
  if (!changed_.wait_until(guard, loadStartDeadline_, [&] { return loadBegun_ || settled(); })) return false;
  changed_.wait(guard, settled);
  return state_ == TReadinessState::rsReady;
}

}  // namespace sentrova::base
