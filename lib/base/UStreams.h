#pragma once
// The library's stream layer: TStream (read, write and seek over some storage),
// TCustomMemoryStream (a stream over a block of memory it does not own) and the
// stream errors, and TMemoryStream (a growable block of memory of its own). Positions and sizes are 64-bit; one call moves at most a 32-bit
// count of bytes.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace sentrova::base {

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Fewer bytes could be read than were asked for.
class EReadError : public EStreamError {
 public:
  EReadError() : EStreamError("Stream read error") {}
  using EStreamError::EStreamError;
};

// Fewer bytes could be written than were given.
class EWriteError : public EStreamError {
 public:
  EWriteError() : EStreamError("Stream write error") {}
  using EStreamError::EStreamError;
};

// A file could not be created: "Cannot create file "<name>". <reason>".
class EFCreateError : public EStreamError {
 public:
  EFCreateError(const std::string& fileName, const std::string& reason)
      : EStreamError("Cannot create file \"" + fileName + "\". " + reason) {}
};

enum class TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Up to count bytes from the position, which moves past them; the number read
  // (0 at the end, and for a count of 0 or less).
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  // Up to count bytes at the position, which moves past them; the number written.
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  // The new position.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  // By default measured by seeking to the end and back.
  virtual std::int64_t Size();

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Read and Write of exactly count bytes: a short transfer raises EReadError or
  // EWriteError.
  void ReadBuffer(void* buffer, std::int32_t count);
  void WriteBuffer(const void* buffer, std::int32_t count);
};

// A stream over memory the stream does not own and never changes. The position
// may be set anywhere from 0 on; reading past the end gives nothing. Writing
// writes nothing (Write answers 0, WriteBuffer raises EWriteError).
class TCustomMemoryStream : public TStream {
 public:
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // A position before the start raises EStreamError and leaves the position.
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return size_; }

  const void* Memory() const { return memory_; }

 protected:
  // Points the stream at other memory (a negative size counts as 0); the
  // position goes back to 0.
  void SetPointer(const void* memory, std::int64_t size);

 private:
  const std::uint8_t* memory_ = nullptr;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};

// A stream over memory of its own that grows as it is written. Writing past the
// end extends the stream; bytes between the old end and a later position read
// as zeros. Memory() is valid until the next write or resize.
class TMemoryStream : public TCustomMemoryStream {
 public:
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  // The size becomes size (negative counts as 0); new bytes read as zeros. The
  // position stays where it was, or moves to the new end when it lay beyond it.
  void SetSize(std::int64_t size);
  // Size and position 0.
  void Clear() { SetSize(0); }
  std::uint8_t* Memory() { return data_.data(); }
  const std::uint8_t* Memory() const { return data_.data(); }

 private:
  // Re-points the base at data_, keeping the position.
  void Repoint(std::int64_t size);

  std::vector<std::uint8_t> data_;
};

}  // namespace sentrova::base
