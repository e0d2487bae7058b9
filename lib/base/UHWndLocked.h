#pragma once
// Hidden message windows made and released under one process-wide lock. The
// lock exists from the first call on, so neither routine ever fails for want of
// it.
#include "platform/messages/MessageLoop.h"

namespace sentrova::base {

using dossiva::platform::messages::HWND;
using dossiva::platform::messages::TWndMethod;

// A private window of the calling thread whose messages go to method.
HWND AllocateHWndLocked(TWndMethod method);
// Releases the window; nothing for 0 or a window already gone.
void DeallocateHWndLocked(HWND window);

}  // namespace sentrova::base
