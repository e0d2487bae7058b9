/*
 * Both routines hold one function-local static mutex while calling the platform's AllocateHWnd or
 * DeallocateHWnd, so calls made through them never overlap between threads.
 */
#include "lib/base/UHWndLocked.h"

#include <mutex>

namespace sentrova::base {

namespace {

std::mutex& WindowLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

HWND AllocateHWndLocked(TWndMethod method) {
  std::lock_guard lock(WindowLock());
  return dossiva::platform::messages::AllocateHWnd(std::move(method));
}

void DeallocateHWndLocked(HWND window) {
  std::lock_guard lock(WindowLock());
  dossiva::platform::messages::DeallocateHWnd(window);
}

}  // namespace sentrova::base
