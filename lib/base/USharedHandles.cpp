/*
 * Wraps a thread's shared message window: the constructor reserves message ids and writes them
 * into the caller's variables, and each incoming message goes through WndProc to a copy of the
 * handler. Posts and sends first check that the id is one of this handle's own before reaching the
 * platform. A load-time initializer sets how many ids one window carries from configuration.
 */
#include "lib/base/USharedHandles.h"

#include <algorithm>
#include <stdexcept>

#include "lib/base/UConfig.h"
#include "lib/base/UConfigKeys.h"

namespace sentrova::base {

namespace msgs = dossiva::platform::messages;

namespace {

int CountOf(std::initializer_list<std::uint32_t*> messages) { return static_cast<int>(messages.size()); }

}  // namespace

TSharedHandle::TSharedHandle(std::initializer_list<std::uint32_t*> messages, TMessageEvent handler,
                             std::function<void()> onWindowGone)
    : handler_(std::move(handler)),
      messages_(CountOf(messages), [this](TMessage& message) { WndProc(message); }, std::move(onWindowGone)) {
  std::size_t i = 0;
  // A null slot still uses up its id, so ids keep their positions: {&a, nullptr, &b} gives a
  // Ids()[0] and b Ids()[2].
  for (std::uint32_t* slot : messages)
    if (slot) *slot = messages_.Ids()[i++];
    else ++i;
}

TSharedHandle::~TSharedHandle() { messages_.Release(); }

void TSharedHandle::WndProc(TMessage& message) {
  // The handler may free this handle: it runs from a copy, and nothing here
  // touches the handle after it.
  try {
    if (handler_) {
      const TMessageEvent handler = handler_;
      handler(*this, message);
    }
  } catch (...) {
  }
}

// This is a linear search, bounded by the per-window budget of at most 1000 ids.
void TSharedHandle::CheckRegistered(std::uint32_t msg) const {
  const auto& ids = messages_.Ids();
  if (std::find(ids.begin(), ids.end(), msg) == ids.end()) throw std::runtime_error("Message not registered");
}

bool TSharedHandle::PostMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) {
  CheckRegistered(msg);
  return msgs::PostMessage(messages_.Window(), msg, wParam, lParam);
}

void TSharedHandle::SendMessage(std::uint32_t msg, std::uint64_t wParam, std::int64_t lParam) {
  CheckRegistered(msg);
  msgs::SendMessage(messages_.Window(), msg, wParam, lParam);
}

void TSharedHandle::Destroy() {
  if (std::this_thread::get_id() != messages_.Thread())
    throw std::runtime_error("Handle must be destroyed from the same thread that has created it");
  messages_.Release();
}

void SetMaxMessagesPerHandle() {
  try {
    const std::int32_t value = ReadRegistryInteger(kGlobalHandlesKey, "MaxMsgPerHandle", 400);
    // A stored 2000 becomes 1000, and 10 becomes 50.
    msgs::SetMaxMessagesPerWindow(std::clamp<std::int32_t>(value, 50, 1000));
  } catch (...) {
  }
}

namespace {
// The budget is read while the program loads.
const bool gBudgetRead = (SetMaxMessagesPerHandle(), true);
}  // namespace

}  // namespace sentrova::base
