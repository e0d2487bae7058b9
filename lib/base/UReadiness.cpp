#include "lib/base/UReadiness.h"

namespace sentrova::base {

TReadiness::~TReadiness() { Destroy(); }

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
  changed_.wait(guard, [this] { return state_ != TReadinessState::rsLoading; });
  return state_ == TReadinessState::rsReady;
}

}  // namespace sentrova::base
