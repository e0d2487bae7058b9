/*
 * Implements TBuffer, a byte buffer over a realloc'd block whose capacity is at least its size,
 * and TTimestampedBuffer, which stamps stretches of its bytes with timestamp marks. Each byte
 * write copies the source aside when it lies inside the buffer, grows through GrowForWrite,
 * copies, and resets the bit position used by PutBits. GrowForWrite also shrinks the block down to
 * the size once the trim clock has run out. The timestamped methods lock the buffer and then call
 * base methods that lock it again, so the lock must be re-entrant. Marks are (position, timestamp)
 * pairs in position order; each one stamps the bytes from its position up to the next mark.
 */
#include "lib/base/UTBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "lib/base/UAtomicFile.h"
#include "lib/base/UStreams.h"

namespace sentrova::base {
namespace {

// Compared through TickDiff with the trim clock; a write made more than this many ticks after the
// clock was set shrinks the block to the size.
constexpr std::uint32_t kTrimIntervalMs = 60000;
// Sizes and capacities are int32, so no request may go past this.
constexpr std::int64_t kMaxSize = std::numeric_limits<std::int32_t>::max();

using TGuard = std::lock_guard<const TBuffer>;

std::int32_t CheckedLength(std::size_t size) {
  // Vector sizes are checked before narrowing; a larger one is reported as bad_alloc, like any
  // other oversized request.
  if (size > static_cast<std::size_t>(kMaxSize)) throw std::bad_alloc();
  return static_cast<std::int32_t>(size);
}

}  // namespace

// The block comes from std::realloc, so it is released with std::free.
void TBuffer::TFree::operator()(std::uint8_t* p) const { std::free(p); }

// The constructor cannot reach an override of CurrentTick; the first
// reallocation restarts the clock anyway.
TBuffer::TBuffer() : trimClock_(TickCount()) {}

TBuffer::~TBuffer() = default;

std::int32_t TBuffer::GetSize() const {
  TGuard guard(*this);
  return size_;
}

void TBuffer::SetSize(std::int32_t value) {
  TGuard guard(*this);
  if (value < 0) value = 0;
  // Growing zero-fills the new capacity and restarts the trim clock. Shrinking keeps the capacity
  // and the old bytes, so shrinking and then growing within capacity brings the old bytes back,
  // not zeros.
  if (value > capacity_) IncreasePhysicalBufferMemory(value - capacity_);
  size_ = value;
}

std::int32_t TBuffer::GetCapacity() const {
  TGuard guard(*this);
  return capacity_;
}

TBytes TBuffer::GetBytes() const {
  TGuard guard(*this);
  return TBytes(data_.get(), data_.get() + size_);
}

int TBuffer::BitPosition() const {
  TGuard guard(*this);
  return bitPosition_;
}

// std::less gives a total order even for pointers into unrelated blocks. The range covers the
// whole capacity, not just the size, and the check runs under the caller's lock.
bool TBuffer::Owns(const void* data) const {
  const std::less<const void*> before;
  return data_ && !before(data, data_.get()) && before(data, data_.get() + capacity_);
}

// Data that lies inside the buffer is copied first: growing may move the array
// and an insert moves the bytes under it.
const std::uint8_t* TBuffer::Source(const void* data, std::int32_t len, TBytes& copy) const {
  const auto* source = static_cast<const std::uint8_t*>(data);
  if (!Owns(source)) return source;
  // copy belongs to the caller, so the copied bytes live until the write is done.
  copy.assign(source, source + len);
  return copy.data();
}

void TBuffer::Reallocate(std::int32_t capacity) {
  // Equal capacity returns at once, so the trim step costs nothing when the block already fits.
  if (capacity == capacity_) return;
  if (capacity == 0) {
    data_.reset();
    capacity_ = 0;
    return;
  }
  // realloc keeps the leading bytes and leaves the old block in place on failure, so throwing here
  // leaves data_ still owning it.
  void* p = std::realloc(data_.get(), static_cast<std::size_t>(capacity));
  if (p == nullptr) throw std::bad_alloc();
  (void)data_.release();  // realloc took it over
  data_.reset(static_cast<std::uint8_t*>(p));
  // Only newly gained capacity is zeroed, which is why bytes added by growth read as zeros.
  if (capacity > capacity_)
    std::memset(data_.get() + capacity_, 0, static_cast<std::size_t>(capacity - capacity_));
  capacity_ = capacity;
}

void TBuffer::GrowForWrite(std::int64_t size) {
  if (size < 0) size = 0;
  // The size arrives as int64, so oldSize + len can be checked against kMaxSize without
  // overflowing. Growth asks for exactly the needed size, with no spare room.
  if (size > kMaxSize) throw std::bad_alloc();
  const auto n = static_cast<std::int32_t>(size);
  if (n > capacity_) {
    Reallocate(n);
    size_ = n;
    trimClock_ = CurrentTick();
    return;
  }
  size_ = n;
  const std::uint32_t now = CurrentTick();
  // Capacity 1000 and size 10, then a 20-byte append more than the interval after the clock was
  // set: the size becomes 30 and the capacity is cut to 30.
  if (TickDiff(trimClock_, now) > kTrimIntervalMs) {
    // Giving memory back is optional: a failed shrink keeps the larger array.
    try {
      Reallocate(size_);
    } catch (const std::bad_alloc&) {
    }
    trimClock_ = now;
  }
}

void TBuffer::AddBuffer(const void* data, std::int32_t pos, std::int32_t len) {
  TGuard guard(*this);
  if (len <= 0) return;
  // pos may equal the size, which appends; the check comes before anything changes.
  if (pos < 0 || pos > size_) throw EArgumentOutOfRangeException();
  TBytes copy;
  // Taken before growing, because realloc may move the block that the source points into.
  const std::uint8_t* source = Source(data, len, copy);
  const std::int32_t oldSize = size_;
  GrowForWrite(std::int64_t{oldSize} + len);
  std::uint8_t* memory = data_.get();
  // The tail moves up by len first and the gap is filled afterwards: inserting "XY" at 1 in "abcd"
  // gives "aXYbcd".
  std::memmove(memory + pos + len, memory + pos, static_cast<std::size_t>(oldSize - pos));
  std::memcpy(memory + pos, source, static_cast<std::size_t>(len));
  bitPosition_ = 0;
}

void TBuffer::AppendBuffer(const void* data, std::int32_t len) {
  TGuard guard(*this);
  if (len <= 0) return;
  TBytes copy;
  const std::uint8_t* source = Source(data, len, copy);
  const std::int32_t oldSize = size_;
  GrowForWrite(std::int64_t{oldSize} + len);
  std::memcpy(data_.get() + oldSize, source, static_cast<std::size_t>(len));
  bitPosition_ = 0;
}

void TBuffer::AppendBuffer(const TBytes& data) { AppendBuffer(data.data(), CheckedLength(data.size())); }

void TBuffer::AppendFromBuffer(const TBuffer& buffer) {
  // The source is copied under its own lock, which is released before this buffer locks, so two
  // locks are never held at once and appending a buffer to itself works.
  const TBytes content = buffer.GetBytes();
  AppendBuffer(content.data(), CheckedLength(content.size()));
}

void TBuffer::ClearBuffer(bool releaseMemory) {
  TGuard guard(*this);
  size_ = 0;
  bitPosition_ = 0;
  // Without releaseMemory the capacity stays for reuse.
  if (releaseMemory) Reallocate(0);
}

void TBuffer::DeleteBuffer(std::int32_t len) {
  TGuard guard(*this);
  // Bytes are removed from the front; an oversized len empties the buffer, and the capacity is
  // kept.
  if (len > size_) len = size_;
  if (len <= 0) return;
  std::memmove(data_.get(), data_.get() + len, static_cast<std::size_t>(size_ - len));
  size_ -= len;
  bitPosition_ = 0;
}

void TBuffer::RewriteBuffer(const void* data, std::int32_t len) {
  TGuard guard(*this);
  // A len of 0 or less leaves the buffer as it was; it does not empty it.
  if (len <= 0) return;
  TBytes copy;
  const std::uint8_t* source = Source(data, len, copy);
  // The size becomes len whatever it was before, and this write may also trim the block.
  GrowForWrite(len);
  std::memcpy(data_.get(), source, static_cast<std::size_t>(len));
  bitPosition_ = 0;
}

void TBuffer::RewriteFromBuffer(const TBuffer& buffer) {
  const TBytes content = buffer.GetBytes();
  RewriteBuffer(content.data(), CheckedLength(content.size()));
}

void TBuffer::PutBits(std::uint32_t value, int bitCount) {
  // Arguments are checked before locking. Bits go in most significant first, continuing the partly
  // filled last byte.
  if (bitCount <= 0) return;
  if (bitCount > 32) throw EArgumentOutOfRangeException();
  TGuard guard(*this);
  // A bit position left over from an emptied buffer has no byte to continue.
  const int r = size_ > 0 ? bitPosition_ : 0;
  // Counts the whole bytes needed past the partial one. With r=3 and 10 bits, (10+3-8+7)/8 = 1: 5
  // bits fill the last byte, 5 start a new one, and the bit position ends at 13 % 8 = 5.
  const int newBytes = r > 0 ? (bitCount + r - 8 + 7) / 8 : (bitCount + 7) / 8;
  const std::int32_t oldSize = size_;
  GrowForWrite(std::int64_t{oldSize} + (newBytes > 0 ? newBytes : 0));
  std::uint8_t* p = data_.get() + oldSize;
  // Shifting a 32-bit value by 32 is undefined, hence the special case. Otherwise the bits move to
  // the top, dropping anything above bitCount and leaving zeros below.
  const std::uint32_t v = bitCount == 32 ? value : value << (32 - bitCount);
  if (r == 0) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    if (bitCount > 8) p[1] = static_cast<std::uint8_t>(v >> 16);
    if (bitCount > 16) p[2] = static_cast<std::uint8_t>(v >> 8);
    if (bitCount > 24) p[3] = static_cast<std::uint8_t>(v);
  } else {
    std::uint8_t& last = p[-1];
    // Keeps the r bits already in the byte and fills the rest from the top of v.
    last = static_cast<std::uint8_t>((last & (0xFFu << (8 - r))) | (v >> (24 + r)));
    const std::uint32_t rest = v << (8 - r);
    if (bitCount > 8 - r) p[0] = static_cast<std::uint8_t>(rest >> 24);
    if (bitCount > 16 - r) p[1] = static_cast<std::uint8_t>(rest >> 16);
    if (bitCount > 24 - r) p[2] = static_cast<std::uint8_t>(rest >> 8);
    if (bitCount > 32 - r) p[3] = static_cast<std::uint8_t>(rest);
  }
  // 0 means the last byte is full, so the next call starts a new one.
  bitPosition_ = (r + bitCount) % 8;
}

void TBuffer::SaveToFile(const std::string& fileName) const {
  TGuard guard(*this);
  std::error_code ec;
  // The lock is held while the file is written, so the contents cannot change mid-save; a failure
  // becomes EFCreateError carrying the error_code's message.
  if (!AtomicReplaceFile(fileName, data_.get(), static_cast<std::size_t>(size_), ec))
    throw EFCreateError(fileName, ec.message());
}

void TBuffer::IncreasePhysicalBufferMemory(std::int32_t amount) {
  TGuard guard(*this);
  if (amount <= 0) return;
  // Adds to capacity, not size. Restarting the trim clock keeps writes within the interval from
  // giving the new room back.
  if (std::int64_t{capacity_} + amount > kMaxSize) throw std::bad_alloc();
  Reallocate(capacity_ + amount);
  trimClock_ = CurrentTick();
}

// ---------------------------------------------------------------------------
// Timestamp marks

TBufferTimestampDataList::TBufferTimestampDataList()
    : TSimpleObjectOwnerList(TSimpleDataListOptions{TSimpleDataListOption::loSorted}) {}

int TBufferTimestampDataList::Compare(const TItem& left, const TItem& right) const {
  if (left->Position < right->Position) return -1;
  return left->Position > right->Position ? 1 : 0;
}

int TBufferTimestampDataList::Add(std::int32_t position, TDateTime timestamp) {
  return Add(std::make_unique<TBufferTimestampData>(position, timestamp));
}

// Marks at or after origin move by amount, which may be negative.
void TBufferTimestampDataList::MovePosition(std::int32_t origin, std::int32_t amount) {
  for (int i = 0; i < Count(); ++i) {
    auto& mark = Item(i);
    if (mark->Position >= origin) mark->Position += amount;
  }
}

void TBufferTimestampDataList::DeleteTimestamps(std::int32_t origin, std::int32_t amount) {
  // Marks in [origin, origin + amount) go. end is 64-bit so the sum cannot overflow, and the loop
  // runs backwards so that deletions do not skip marks.
  const std::int64_t end = std::int64_t{origin} + amount;
  for (int i = Count() - 1; i >= 0; --i) {
    const std::int32_t p = (*this)[i]->Position;
    if (p >= origin && p < end) Delete(i);
  }
}

TDateTime TBufferTimestampDataList::GetTimestamp(std::int32_t origin) const {
  // The marks are in position order: the last one at or before origin.
  int lo = 0, hi = Count();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if ((*this)[mid]->Position <= origin) lo = mid + 1;
    else hi = mid;
  }
  // With marks at 0 (T1) and 10 (T2), origin 9 gives T1 and 10 gives T2; before the first mark, or
  // with no marks, the result is 0.
  return lo > 0 ? (*this)[lo - 1]->Timestamp : 0;
}

// ---------------------------------------------------------------------------
// TTimestampedBuffer

void TTimestampedBuffer::AddBuffer(const void* data, std::int32_t pos, std::int32_t len) {
  TGuard guard(*this);
  if (len <= 0) return;
  // An out-of-range pos throws here, before any mark moves.
  TBuffer::AddBuffer(data, pos, len);
  // The inserted bytes join the stretch of the byte they push ahead: a mark at
  // pos stays where it is.
  marks_.MovePosition(pos + 1, len);
}

void TTimestampedBuffer::AddBuffer(const void* data, std::int32_t pos, std::int32_t len, TDateTime timestamp) {
  TGuard guard(*this);
  if (len <= 0) return;
  const std::int32_t oldSize = GetSize();
  // The stamp of the byte at pos, read before that byte is pushed ahead.
  const TDateTime before = marks_.GetTimestamp(pos);
  TBuffer::AddBuffer(data, pos, len);
  marks_.MovePosition(pos, len);
  // Marks {0:T1} over 10 bytes, inserting 3 at 4 with T2: 4:T2 is added, position 7 then reads T2
  // rather than T1, so 7:T1 follows, giving {0:T1, 4:T2, 7:T1}. A mark already at 4 would have
  // moved to 7, and nothing more is added.
  marks_.Add(pos, timestamp);
  // Bytes after the insertion (not at the end) keep their timestamp.
  if (before > 0 && pos < oldSize && marks_.GetTimestamp(pos + len) != before) marks_.Add(pos + len, before);
}

void TTimestampedBuffer::AppendBuffer(const void* data, std::int32_t len, TDateTime timestamp) {
  TGuard guard(*this);
  if (len <= 0) return;
  const std::int32_t oldSize = GetSize();
  TBuffer::AppendBuffer(data, len);
  // The new mark stamps the appended bytes from the old end on; earlier bytes keep their stamps.
  marks_.Add(oldSize, timestamp);
}

void TTimestampedBuffer::AppendFromBuffer(const TBuffer& buffer, TDateTime timestamp) {
  const TBytes content = buffer.GetBytes();
  AppendBuffer(content.data(), CheckedLength(content.size()), timestamp);
}

void TTimestampedBuffer::RewriteBuffer(const void* data, std::int32_t len) {
  TGuard guard(*this);
  if (len <= 0) return;
  TBuffer::RewriteBuffer(data, len);
  // Every mark is dropped, so every position then reads 0.
  marks_.Clear();
}

void TTimestampedBuffer::RewriteBuffer(const void* data, std::int32_t len, TDateTime timestamp) {
  TGuard guard(*this);
  if (len <= 0) return;
  TBuffer::RewriteBuffer(data, len);
  marks_.Clear();
  marks_.Add(0, timestamp);
}

void TTimestampedBuffer::RewriteFromBuffer(const TTimestampedBuffer& buffer) {
  TBytes content;
  std::vector<std::pair<std::int32_t, TDateTime>> marks;
  {
    // Bytes and marks are copied under the source's lock alone, and this buffer is locked
    // separately afterwards, so rewriting a buffer from itself works.
    TGuard source(buffer);
    content = buffer.GetBytes();
    marks.reserve(static_cast<std::size_t>(buffer.marks_.Count()));
    for (const auto& mark : buffer.marks_) marks.emplace_back(mark->Position, mark->Timestamp);
  }
  // An empty source leaves this buffer and its marks unchanged.
  if (content.empty()) return;
  TGuard guard(*this);
  TBuffer::RewriteBuffer(content.data(), CheckedLength(content.size()));
  marks_.Clear();
  for (const auto& [position, timestamp] : marks) marks_.Add(position, timestamp);
}

void TTimestampedBuffer::ClearBuffer(bool releaseMemory) {
  TGuard guard(*this);
  marks_.Clear();
  TBuffer::ClearBuffer(releaseMemory);
}

void TTimestampedBuffer::DeleteBuffer(std::int32_t len) {
  TGuard guard(*this);
  const std::int32_t size = GetSize();
  if (len > size) len = size;
  if (len <= 0) return;
  // The stamp of the first byte that survives, read before any mark moves.
  const TDateTime atLen = marks_.GetTimestamp(len);
  marks_.DeleteTimestamps(0, len);
  marks_.MovePosition(0, -len);
  const bool markAtFront = marks_.Count() > 0 && marks_[0]->Position == 0;
  // Marks {0:T1, 10:T2} and deleting 4: the mark at 0 goes, 10 moves to 6, and 0:T1 is re-added,
  // giving {0:T1, 6:T2}. Nothing is added when every byte goes.
  if (!markAtFront && atLen > 0 && size > len) marks_.Add(0, atLen);
  // Marks are adjusted first, using the size read above; the bytes go last.
  TBuffer::DeleteBuffer(len);
}

void TTimestampedBuffer::PutBits(std::uint32_t, int) {
  throw std::runtime_error("PutBits is not supported in TTimestampedBuffer");
}

TDateTime TTimestampedBuffer::GetTimestamp(std::int32_t pos) const {
  // Checked before locking; a position past the end gets the stamp of the last mark.
  if (pos < 0) return 0;
  TGuard guard(*this);
  return marks_.GetTimestamp(pos);
}

TDateTime TTimestampedBuffer::GetTimestamp(const void* pnt) const {
  TGuard guard(*this);
  const auto* start = Memory();
  // A buffer with no block, or a pointer before its start, reads 0; other pointers become an
  // offset clamped to kMaxSize.
  if (start == nullptr || std::less<const void*>()(pnt, start)) return 0;
  const auto offset = static_cast<const std::uint8_t*>(pnt) - start;
  return marks_.GetTimestamp(static_cast<std::int32_t>(std::min<std::ptrdiff_t>(offset, kMaxSize)));
}

int TTimestampedBuffer::MarkCount() const {
  TGuard guard(*this);
  return marks_.Count();
}

}  // namespace sentrova::base
