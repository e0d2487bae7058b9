#pragma once
// Received bytes put at the end of a TBuffer whose array grows geometrically. A
// TBuffer on its own grows to exactly the size each write needs; a buffer that
// a peer fills piece by piece would so be reallocated, and copied whole, for
// every piece. Here the array at least doubles (up to a ceiling, the most the
// owner lets the buffer hold; beyond it, to the size needed), so filling a
// buffer costs time in proportion to its size.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>

#include "lib/base/UTBuffer.h"

namespace sentrova::net {

// Room for len more bytes after the content.
inline void ReserveReceived(sentrova::base::TBuffer& buffer, std::int32_t len, std::int64_t ceiling) {
  std::lock_guard lock(buffer);
  const std::int64_t needed = std::int64_t{buffer.GetSize()} + std::max(len, 0);
  const std::int64_t capacity = buffer.GetCapacity();
  if (needed <= capacity || needed > std::numeric_limits<std::int32_t>::max()) return;
  const std::int64_t grown = std::min<std::int64_t>(std::max(needed, std::min(2 * capacity, ceiling)),
                                                    std::numeric_limits<std::int32_t>::max());
  buffer.IncreasePhysicalBufferMemory(static_cast<std::int32_t>(grown - capacity));
}

inline void AppendReceived(sentrova::base::TBuffer& buffer, const void* data, std::int32_t len, std::int64_t ceiling) {
  if (len <= 0) return;
  std::lock_guard lock(buffer);
  ReserveReceived(buffer, len, ceiling);
  buffer.AppendBuffer(data, len);
}

// Up to len bytes that read(destination, len) puts straight after the content;
// what read answers (the bytes it put there, or 0 or less for none).
template <typename TRead>
std::int32_t ReceiveInto(sentrova::base::TBuffer& buffer, std::int32_t len, std::int64_t ceiling, TRead&& read) {
  if (len <= 0) return 0;
  std::lock_guard lock(buffer);
  ReserveReceived(buffer, len, ceiling);
  const std::int32_t at = buffer.GetSize();
  buffer.SetSize(at + len);
  const std::int32_t got = read(buffer.Memory() + at, len);
  buffer.SetSize(at + std::clamp(got, 0, len));
  return got;
}

}  // namespace sentrova::net
