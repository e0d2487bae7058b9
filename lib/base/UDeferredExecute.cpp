#include "lib/base/UDeferredExecute.h"

#include <chrono>
#include <stdexcept>

#include "lib/base/UProcRegistry.h"

namespace sentrova::base {

namespace msgs = dossiva::platform::messages;

// ---------------------------------------------------------------------------
// TPendingProc and its list

TPendingProc::~TPendingProc() { Release(); }

void TPendingProc::Release() {
  if (event_) event_->SetEvent();
  event_ = nullptr;
}

void TPendingProc::Execute() {
  try {
    if (proc_) proc_();
  } catch (...) {
  }
  Release();
}

int TPendingProcList::Add(TDeferredProc proc, TEvent* event) {
  auto entry = std::make_unique<TPendingProc>(std::move(proc), event);
  std::lock_guard lock(*this);
  if (Orphaned) return -1;
  return Add(std::move(entry));
}

void TPendingProcList::Delete(int index) {
  std::lock_guard lock(*this);
  TSimpleLockableObjectList<TPendingProc>::Delete(index);
}

TPendingProcList::TItem TPendingProcList::TakeFirst() {
  std::lock_guard lock(*this);
  if (Count() == 0) return nullptr;
  TItem entry = std::move(Item(0));
  TSimpleLockableObjectList<TPendingProc>::Delete(0);
  return entry;
}

void TPendingProcList::FreeAll() {
  // Entries are freed outside the lock: freeing one wakes its waiter, which may
  // come straight back with another call.
  std::vector<TItem> entries;
  {
    std::lock_guard lock(*this);
    for (int i = 0; i < Count(); ++i) entries.push_back(std::move(Item(i)));
    Clear();
  }
}

// ---------------------------------------------------------------------------
// The "System Thread" and the process-wide queue

namespace {

struct TProcessWide {
  std::unique_ptr<TWorkerThreadsScheduler> SystemThread;
  std::unique_ptr<TDeferredExecute> Main;
  std::atomic<TWorkerThreadsScheduler*> SystemThreadPtr{nullptr};
  std::atomic<TDeferredExecute*> MainPtr{nullptr};
};

TProcessWide& ProcessWide() {
  static TProcessWide state;
  return state;
}

void StartDeferredExecution() {
  TProcessWide& p = ProcessWide();
  if (p.Main) return;
  p.SystemThread = std::make_unique<TWorkerThreadsScheduler>(1, TThreadPriority::tpNormal, "System Thread");
  p.SystemThreadPtr = p.SystemThread.get();
  p.Main = std::make_unique<TDeferredExecute>();
  p.MainPtr = p.Main.get();
}

void StopDeferredExecution() {
  TProcessWide& p = ProcessWide();
  p.MainPtr = nullptr;
  p.Main.reset();
  p.SystemThreadPtr = nullptr;
  p.SystemThread.reset();
}

const TUnitProcs gUnitProcs(&StartDeferredExecution, &StopDeferredExecution);

}  // namespace

TWorkerThreadsScheduler* SystemThreadScheduler() { return ProcessWide().SystemThreadPtr; }

// ---------------------------------------------------------------------------
// TDeferredExecute

TDeferredExecute::TDeferredExecute()
    : list_(std::make_shared<TPendingProcList>()),
      handle_(std::make_unique<TSharedHandle>(
          std::initializer_list<std::uint32_t*>{&executeMsg_},
          [this](TSharedHandle&, TMessage& message) { return HandleMessage(message); }, [this] { WindowGone(); })) {}

TDeferredExecute::~TDeferredExecute() { Close(); }

void TDeferredExecute::Destroy() {
  if (std::this_thread::get_id() != handle_->CreatingThreadID())
    throw std::runtime_error("Handle must be destroyed from the same thread that has created it");
  Close();
}

void TDeferredExecute::Close() {
  std::unique_ptr<TWorkerExecuteThread> fallback;
  std::unique_ptr<TWorkerThreadsScheduler> ownScheduler;
  {
    std::lock_guard lock(fallbackLock_);
    if (closed_) return;
    closed_ = true;
    fallback = std::move(fallback_);
    ownScheduler = std::move(ownScheduler_);
  }
  // A retry that is running finishes first; none starts after.
  fallback.reset();
  ownScheduler.reset();
  handle_->Release();
  // A run of the list that is under way (this queue freed by one of its own
  // procedures) sees the flag and stops; what is left goes unrun.
  list_->Orphaned = true;
  list_->FreeAll();
}

int TDeferredExecute::PendingCount() const {
  std::lock_guard lock(*list_);
  return list_->Count();
}

void TDeferredExecute::Execute(TDeferredProc method, TExecuteType executeType) {
  if (executeType == TExecuteType::etPost) {
    if (list_->Add(std::move(method), nullptr) == 0) PostExecutePending();
    return;
  }
  // etSend, and etPostWait, which on this thread could never be dispatched while
  // its caller waits.
  if (std::this_thread::get_id() == handle_->CreatingThreadID()) {
    try {
      method();
    } catch (...) {
    }
    return;
  }
  TEvent done(true, false);
  const int index = list_->Add(std::move(method), &done);
  if (index < 0) return;
  if (index == 0) PostExecutePending();
  done.WaitFor(INFINITE);
}

void TDeferredExecute::MainExecute(TDeferredProc method, TExecuteType executeType) {
  TDeferredExecute* main = ProcessWide().MainPtr;
  if (!main) throw std::logic_error("Deferred execution is not started");
  main->Execute(std::move(method), executeType);
}

void TDeferredExecute::PostExecutePending() {
  if (handle_->PostMessage(executeMsg_, 0, 0)) return;
  if (!msgs::IsWindow(handle_->Handle())) {
    // The thread has ended: nothing will run these.
    WindowGone();
    return;
  }
  // The thread's queue is full: try again shortly from a worker.
  std::lock_guard lock(fallbackLock_);
  if (closed_) return;
  if (!fallback_) {
    TWorkerThreadsScheduler* scheduler = SystemThreadScheduler();
    if (!scheduler) {
      ownScheduler_ = std::make_unique<TWorkerThreadsScheduler>(1, TThreadPriority::tpNormal, "Deferred Retry");
      scheduler = ownScheduler_.get();
    }
    fallback_ = std::make_unique<TWorkerExecuteThread>(scheduler);
  }
  fallback_->ThreadExecute([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    PostExecutePending();
  });
}

void TDeferredExecute::WindowGone() { list_->FreeAll(); }

bool TDeferredExecute::HandleMessage(TMessage& message) {
  if (message.Msg != executeMsg_) return false;
  // The list is held here: a procedure may free this queue.
  const std::shared_ptr<TPendingProcList> list = list_;
  while (!list->Orphaned) {
    TPendingProcList::TItem entry = list->TakeFirst();
    if (!entry) break;
    entry->Execute();
  }
  return true;
}

}  // namespace sentrova::base
