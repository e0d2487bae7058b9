#pragma once
// Process-wide totals of the bytes the library's sockets send and receive, and
// of media frames received and stored per media kind, behind one lock. The
// shared instance exists between the library's start-up and shut-down.
#include <cstdint>
#include <mutex>

#include "lib/base/UMediaKinds.h"
#include "lib/base/USimpleDataList.h"
#include "lib/net/UTrafficCounter.h"

namespace sentrova::net {

using sentrova::base::TMediaKind;

struct TMediaFrameCountInfo {
  TMediaKind MediaKind = TMediaKind::mkVideo;
  std::int64_t Received = 0;
  std::int64_t Stored = 0;

  void Clear() { *this = TMediaFrameCountInfo{}; }
};

// At most one record per media kind, in order of first use.
class TMediaFrameCountInfoList : public sentrova::base::TSimpleDataList<TMediaFrameCountInfo> {
 public:
  void IncReceived(TMediaKind mediaKind, int frames);
  void IncStored(TMediaKind mediaKind, int frames);
  // 0 for a kind without a record.
  std::int64_t GetReceived(TMediaKind mediaKind) const;
  std::int64_t GetStored(TMediaKind mediaKind) const;

 private:
  int Find(TMediaKind mediaKind) const;
  TMediaFrameCountInfo& FindOrAdd(TMediaKind mediaKind);
};

class TTrafego {
 public:
  // A negative amount is ignored.
  void IncInputTraffic(int amount);
  void IncOutputTraffic(int amount);
  void IncReceivedMediaFrames(TMediaKind mediaKind, int frames);
  void IncStoredMediaFrames(TMediaKind mediaKind, int frames);
  std::int64_t GetReceivedMediaFrames(TMediaKind mediaKind) const;
  std::int64_t GetStoredMediaFrames(TMediaKind mediaKind) const;

  std::int64_t InputTotal() const;
  std::int64_t OutputTotal() const;

  // Read under Lock only while other threads may count.
  const TTrafficCounter& InputTraffic() const { return input_; }
  const TTrafficCounter& OutputTraffic() const { return output_; }
  const TMediaFrameCountInfoList& MediaFrames() const { return mediaFrames_; }
  std::mutex& Lock() const { return lock_; }

 private:
  mutable std::mutex lock_;
  TTrafficCounter input_;
  TTrafficCounter output_;
  TMediaFrameCountInfoList mediaFrames_;
};

// The shared instance; nullptr before the library's start-up and after its
// shut-down (callers then count nothing).
TTrafego* Trafego();

}  // namespace sentrova::net
