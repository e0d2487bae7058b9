/*
 * Implements the stream base helpers and the memory streams. TStream derives Size by seeking to
 * the end and back, and ReadBuffer and WriteBuffer raise when fewer bytes than requested were
 * moved. TCustomMemoryStream reads from a buffer set through SetPointer, and its Write stores
 * nothing. TMemoryStream keeps its bytes in data_. After each change of data_ it calls Repoint, so
 * the base's pointer follows the vector's storage while the position is kept.
 */
#include "lib/base/UStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace sentrova::base {

std::int64_t TStream::Size() {
  const std::int64_t position = Position();
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  // The position is restored so asking for the size does not move the stream.
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::int32_t count) {
  // A count of zero or less does nothing and never raises.
  if (count > 0 && Read(buffer, count) != count) throw EReadError();
}

void TStream::WriteBuffer(const void* buffer, std::int32_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EWriteError();
}

std::int32_t TCustomMemoryStream::Read(void* buffer, std::int32_t count) {
  if (count <= 0 || position_ >= size_) return 0;
  // With size 10, position 7 and count 8, only 3 bytes are copied.
  const auto n = static_cast<std::int32_t>(std::min<std::int64_t>(count, size_ - position_));
  std::memcpy(buffer, memory_ + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int32_t TCustomMemoryStream::Write(const void*, std::int32_t) { return 0; }

std::int64_t TCustomMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case TSeekOrigin::soBeginning: base = 0; break;
    case TSeekOrigin::soCurrent: base = position_; break;
    case TSeekOrigin::soEnd: base = size_; break;
  }
  // A target below 0 raises, for example base 10 with offset -11; a position past the end is
  // accepted and reads nothing.
  if (offset < -base || offset > std::numeric_limits<std::int64_t>::max() - base)
    throw EStreamError("Invalid stream position");
  position_ = base + offset;
  return position_;
}

void TCustomMemoryStream::SetPointer(const void* memory, std::int64_t size) {
  memory_ = static_cast<const std::uint8_t*>(memory);
  // Null memory gives size 0, and a negative size clamps to 0.
  size_ = memory_ == nullptr ? 0 : std::max<std::int64_t>(size, 0);
  position_ = 0;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  const std::int64_t position = Position();
  const std::int64_t end = position + count;
  // Writing past the end grows the data: position 5 and count 4 on 6 bytes resize it to 9.
  if (end > static_cast<std::int64_t>(data_.size())) {
    if (end > static_cast<std::int64_t>(data_.max_size())) return 0;
    data_.resize(static_cast<std::size_t>(end));
  }
  std::memcpy(data_.data() + position, buffer, static_cast<std::size_t>(count));
  // Resizing may move the vector's storage, so the base pointer is reset before the next read.
  Repoint(static_cast<std::int64_t>(data_.size()));
  SetPosition(end);
  return count;
}

void TMemoryStream::SetSize(std::int64_t size) {
  const std::int64_t position = Position();
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  Repoint(static_cast<std::int64_t>(data_.size()));
  // Shrinking below the position clamps it to the new size.
  SetPosition(std::min<std::int64_t>(position, static_cast<std::int64_t>(data_.size())));
}

void TMemoryStream::Repoint(std::int64_t size) {
  const std::int64_t position = Position();
  // SetPointer resets the position to 0, hence the saved position is put back.
  SetPointer(data_.data(), size);
  SetPosition(position);
}

}  // namespace sentrova::base
