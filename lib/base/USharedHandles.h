#pragma once
// TSharedHandle: a message target that owns a few message ids on its thread's
// shared message window, so that many such objects on one thread cost one
// window (see platform/messages). Its handler runs on the creating thread when
// that thread dispatches; an exception from it is swallowed.
//
// A handle belongs to the thread that made it: Destroy there releases its ids;
// Destroy on another thread raises and changes nothing. The destructor releases
// whatever is left and never raises (from another thread it waits for a running
// handler to return).
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

#include "platform/messages/MessageLoop.h"

namespace sentrova::base {

using dossiva::platform::messages::HWND;
using dossiva::platform::messages::TMessage;

class TSharedHandle;

// Answers true when it handled the message.
using TMessageEvent = std::function<bool(TSharedHandle& sender, TMessage& message)>;

class TSharedHandle {
 public:
  // Each variable of messages receives one message id; onWindowGone (optional)
  // is called on the creating thread if that thread ends while the handle still
  // holds its ids. Raises std::invalid_argument for no ids or more than a shared
  // window carries.
  TSharedHandle(std::initializer_list<std::uint32_t*> messages, TMessageEvent handler,
                std::function<void()> onWindowGone = {});
  ~TSharedHandle();
  TSharedHandle(const TSharedHandle&) = delete;
  TSharedHandle& operator=(const TSharedHandle&) = delete;

  // The system's post: false when the window (or this handle's ids) is gone or
  // its thread's queue is full. Raises "Message not registered" for an id that is
  // not this handle's.
  bool PostMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam);
  // The system's send; raises as PostMessage.
  void SendMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam);
  // Releases the ids; on another thread than the creating one raises "Handle
  // must be destroyed from the same thread that has created it".
  void Destroy();
  // Releases the ids on any thread (waiting for a running handler there).
  void Release() { messages_.Release(); }

  std::thread::id CreatingThreadID() const { return messages_.Thread(); }
  HWND Handle() const { return messages_.Window(); }
  const std::vector<std::uint32_t>& Ids() const { return messages_.Ids(); }

 private:
  void CheckRegistered(std::uint32_t msg) const;
  void WndProc(TMessage& message);

  TMessageEvent handler_;
  dossiva::platform::messages::TSharedMessages messages_;
};

// Reads "MaxMsgPerHandle" (default 400) under "Software\Sentrova\Global\Handles",
// clamps it to 50..1000 and makes it the number of message ids one shared window
// carries. A failure leaves the window budget as it was. Runs once while the
// program loads.
void SetMaxMessagesPerHandle();

}  // namespace sentrova::base
