#pragma once
// TBuffer: the library's growable byte buffer: append, insert, delete from the
// front, rewrite, and a bit writer for building bitstreams. TTimestampedBuffer
// also remembers which timestamp each stretch of bytes came with, for media data
// that is queued and consumed in pieces.
//
// Memory: a write that needs more room grows the array to exactly the size
// needed (nothing spare). Unused room is given back at most once a minute: a
// write that finds more than 60000 ms passed since the last reallocation or trim
// cuts the array to the logical size. A buffer filled and drained over and over
// so keeps its largest allocation instead of reallocating on every cycle.
//
// Threads: every operation takes the buffer's own re-entrant lock, so one thread
// may fill a buffer while another drains it. Work that must see the buffer
// unchanged across several calls (read Memory(), then DeleteBuffer) is
// bracketed with Lock and Unlock (or a std::lock_guard on the buffer); a
// pointer from Memory() is valid only until the next write.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "lib/base/UFuncoes.h"
#include "lib/base/USimpleObjectList.h"

namespace sentrova::base {

class TBuffer {
 public:
  // Empty, no capacity, bit position 0.
  TBuffer();
  TBuffer(const TBuffer&) = delete;
  TBuffer& operator=(const TBuffer&) = delete;
  virtual ~TBuffer();

  std::int32_t GetSize() const;
  // Negative gives 0. A size above the capacity grows the capacity by the
  // shortfall; new room reads as zero bytes, room the buffer held before keeps
  // what it held. Never trims.
  void SetSize(std::int32_t value);
  // The length of the array.
  std::int32_t GetCapacity() const;
  // A copy of the first GetSize() bytes.
  TBytes GetBytes() const;
  // The first byte (nullptr without capacity).
  std::uint8_t* Memory() { return data_.get(); }
  const std::uint8_t* Memory() const { return data_.get(); }
  // The bits of the last byte PutBits has filled (0 to 7; 0: the next bit starts a new byte).
  int BitPosition() const;

  // Every write below sets the bit position to 0 and does nothing for a length
  // of 0 or less. Data may point into the buffer itself.

  // Inserts len bytes at pos; pos outside 0..GetSize() raises
  // EArgumentOutOfRangeException and changes nothing.
  virtual void AddBuffer(const void* data, std::int32_t pos, std::int32_t len);
  virtual void AppendBuffer(const void* data, std::int32_t len);
  virtual void AppendBuffer(const TBytes& data);
  // Appends a copy of the other buffer's content, taken under the other's lock.
  virtual void AppendFromBuffer(const TBuffer& buffer);
  // Size and bit position 0; releaseMemory frees the array, else the capacity stays.
  virtual void ClearBuffer(bool releaseMemory);
  // Removes len bytes from the front (len clamped to 0..GetSize()).
  virtual void DeleteBuffer(std::int32_t len);
  // Replaces the whole content (a length of 0 or less keeps the old content).
  virtual void RewriteBuffer(const void* data, std::int32_t len);
  virtual void RewriteFromBuffer(const TBuffer& buffer);
  // Appends the low bitCount bits (1 to 32) of value, most significant first,
  // filling the last byte's free bits before adding bytes; 0 writes nothing,
  // above 32 raises EArgumentOutOfRangeException.
  virtual void PutBits(std::uint32_t value, int bitCount);

  // Writes the content to the file, replacing it whole; raises EFCreateError.
  void SaveToFile(const std::string& fileName) const;
  // Grows the array by amount bytes (nothing for 0 or less).
  void IncreasePhysicalBufferMemory(std::int32_t amount);

  void Lock() const { lock_.lock(); }
  void Unlock() const { lock_.unlock(); }
  void lock() const { Lock(); }
  void unlock() const { Unlock(); }

 protected:
  // The tick the trim check measures with.
  virtual std::uint32_t CurrentTick() const { return TickCount(); }

 private:
  // Sets the size for a write (negative gives 0): reallocates exactly when the
  // capacity is short, else runs the trim check.
  void GrowForWrite(std::int64_t size);
  void Reallocate(std::int32_t capacity);
  bool Owns(const void* data) const;
  const std::uint8_t* Source(const void* data, std::int32_t len, TBytes& copy) const;

  struct TFree {
    void operator()(std::uint8_t* p) const;
  };

  std::unique_ptr<std::uint8_t, TFree> data_;  // from malloc / realloc
  std::int32_t size_ = 0;
  std::int32_t capacity_ = 0;
  int bitPosition_ = 0;
  std::uint32_t trimClock_ = 0;
  mutable std::recursive_mutex lock_;
};

// A timestamp mark: the bytes from Position up to the next mark carry Timestamp.
class TBufferTimestampData {
 public:
  TBufferTimestampData(std::int32_t position, TDateTime timestamp) : Position(position), Timestamp(timestamp) {}
  std::int32_t Position;
  TDateTime Timestamp;
};

// Marks sorted by position (equal positions compare equal); owns them.
class TBufferTimestampDataList : public TSimpleObjectOwnerList<TBufferTimestampData> {
 public:
  TBufferTimestampDataList();
  using TSimpleObjectOwnerList::Add;
  // Sorted insert of a new mark.
  int Add(std::int32_t position, TDateTime timestamp);
  // Every mark at origin or after moves by amount.
  void MovePosition(std::int32_t origin, std::int32_t amount);
  // Deletes the marks with origin <= Position < origin + amount.
  void DeleteTimestamps(std::int32_t origin, std::int32_t amount);
  // The timestamp of the last mark at or before origin; 0 when none.
  TDateTime GetTimestamp(std::int32_t origin) const;

 protected:
  int Compare(const TItem& left, const TItem& right) const override;
};

// A buffer whose bytes carry timestamps: the timestamped writes add marks, and
// inserts and deletes keep the marks in step with the bytes (under the buffer's
// lock). Bytes written without a timestamp carry the one in force where they go
// (an insert: that of the byte it pushes ahead; an append: the last one); a
// rewrite without one leaves the buffer without marks.
class TTimestampedBuffer : public TBuffer {
 public:
  TTimestampedBuffer() = default;

  using TBuffer::AppendBuffer;
  using TBuffer::AppendFromBuffer;
  using TBuffer::RewriteFromBuffer;

  void AddBuffer(const void* data, std::int32_t pos, std::int32_t len) override;
  // The bytes after the insertion keep their timestamp.
  void AddBuffer(const void* data, std::int32_t pos, std::int32_t len, TDateTime timestamp);
  // Marks the old end with timestamp.
  void AppendBuffer(const void* data, std::int32_t len, TDateTime timestamp);
  void AppendFromBuffer(const TBuffer& buffer, TDateTime timestamp);
  void RewriteBuffer(const void* data, std::int32_t len) override;
  // One mark at 0.
  void RewriteBuffer(const void* data, std::int32_t len, TDateTime timestamp);
  // Copies of the other buffer's bytes and marks; nothing when it is empty.
  void RewriteFromBuffer(const TTimestampedBuffer& buffer);
  void ClearBuffer(bool releaseMemory) override;
  // The timestamp in force at len moves to the new front.
  void DeleteBuffer(std::int32_t len) override;
  // Raises std::runtime_error "PutBits is not supported in TTimestampedBuffer".
  void PutBits(std::uint32_t value, int bitCount) override;

  // The timestamp in force at pos; 0 for a negative pos or without a mark at or before it.
  TDateTime GetTimestamp(std::int32_t pos) const;
  // The same for the offset of pnt from Memory(); 0 when pnt lies before it.
  TDateTime GetTimestamp(const void* pnt) const;
  int MarkCount() const;

 private:
  TBufferTimestampDataList marks_;
};

}  // namespace sentrova::base
