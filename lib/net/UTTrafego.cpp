/*
 * Keeps process-wide byte and media-frame totals behind one mutex and provides a single shared
 * instance of them. Every increment and read of TTrafego takes lock_ and forwards to the input and
 * output traffic counters or to a list that holds one record per media kind. Procedures hooked to
 * the library's start-up and shut-down make and free the shared instance, and Trafego returns it
 * or nullptr.
 */
#include "lib/net/UTTrafego.h"

#include <memory>

#include "lib/base/UProcRegistry.h"

namespace sentrova::net {

int TMediaFrameCountInfoList::Find(TMediaKind mediaKind) const {
  // Linear search by kind; -1 when no record matches.
  return FindIndex(mediaKind, [](const TMediaFrameCountInfo& info, TMediaKind kind) { return info.MediaKind == kind; });
}

TMediaFrameCountInfo& TMediaFrameCountInfoList::FindOrAdd(TMediaKind mediaKind) {
  int index = Find(mediaKind);
  // A zeroed record is added only on the first increment for a kind.
  if (index < 0) {
    TMediaFrameCountInfo info;
    info.MediaKind = mediaKind;
    index = Add(info);
  }
  return Item(index);
}

void TMediaFrameCountInfoList::IncReceived(TMediaKind mediaKind, int frames) { FindOrAdd(mediaKind).Received += frames; }
void TMediaFrameCountInfoList::IncStored(TMediaKind mediaKind, int frames) { FindOrAdd(mediaKind).Stored += frames; }

std::int64_t TMediaFrameCountInfoList::GetReceived(TMediaKind mediaKind) const {
  // Reads use Find, not FindOrAdd, so asking about an uncounted kind gives 0 and adds no record.
  const int index = Find(mediaKind);
  return index < 0 ? 0 : (*this)[index].Received;
}

std::int64_t TMediaFrameCountInfoList::GetStored(TMediaKind mediaKind) const {
  const int index = Find(mediaKind);
  return index < 0 ? 0 : (*this)[index].Stored;
}

void TTrafego::IncInputTraffic(int amount) {
  // Dropped before the cast to unsigned, which would turn -1 into 4294967295.
  if (amount < 0) return;
  std::lock_guard guard(lock_);
  input_.AddTraffic(static_cast<std::uint32_t>(amount));
}

void TTrafego::IncOutputTraffic(int amount) {
  if (amount < 0) return;
  std::lock_guard guard(lock_);
  output_.AddTraffic(static_cast<std::uint32_t>(amount));
}

void TTrafego::IncReceivedMediaFrames(TMediaKind mediaKind, int frames) {
  std::lock_guard guard(lock_);
  mediaFrames_.IncReceived(mediaKind, frames);
}

void TTrafego::IncStoredMediaFrames(TMediaKind mediaKind, int frames) {
  std::lock_guard guard(lock_);
  mediaFrames_.IncStored(mediaKind, frames);
}

std::int64_t TTrafego::GetReceivedMediaFrames(TMediaKind mediaKind) const {
  std::lock_guard guard(lock_);
  return mediaFrames_.GetReceived(mediaKind);
}

std::int64_t TTrafego::GetStoredMediaFrames(TMediaKind mediaKind) const {
  std::lock_guard guard(lock_);
  return mediaFrames_.GetStored(mediaKind);
}

std::int64_t TTrafego::InputTotal() const {
  std::lock_guard guard(lock_);
  return input_.Total;
}

std::int64_t TTrafego::OutputTotal() const {
  std::lock_guard guard(lock_);
  return output_.Total;
}

namespace {

std::unique_ptr<TTrafego>& SharedTrafego() {
  // A function-local static is initialized on first use, whatever order other files' statics start
  // in.
  static std::unique_ptr<TTrafego> instance;
  return instance;
}

void StartUp() { SharedTrafego() = std::make_unique<TTrafego>(); }
void ShutDown() { SharedTrafego().reset(); }

// Constructing this static hooks StartUp and ShutDown into the library's start-up and shut-down
// procedures.
const sentrova::base::TUnitProcs unitProcs(&StartUp, &ShutDown);

}  // namespace

TTrafego* Trafego() { return SharedTrafego().get(); }

}  // namespace sentrova::net
