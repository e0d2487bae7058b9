#pragma once
// TMemoryReferenceStream: a read-only stream over memory the caller owns, so
// that stream readers can parse it without a copy. Nothing is copied and nothing
// is freed; the memory must stay put while the stream reads it.
#include <cstdint>
#include <vector>

#include "lib/base/UStreams.h"

namespace sentrova::base {

class TMemoryReferenceStream : public TCustomMemoryStream {
 public:
  TMemoryReferenceStream(const void* data, std::int32_t len) { SetData(data, len); }
  // The array's own memory and length; the array must not change meanwhile.
  explicit TMemoryReferenceStream(const std::vector<std::uint8_t>& data) {
    SetPointer(data.data(), static_cast<std::int64_t>(data.size()));
  }
  // A temporary array would be gone before the stream reads it.
  explicit TMemoryReferenceStream(std::vector<std::uint8_t>&&) = delete;

  // Points the stream at other memory, from its start.
  void SetData(const void* data, std::int32_t len) { SetPointer(data, len); }
};

}  // namespace sentrova::base
