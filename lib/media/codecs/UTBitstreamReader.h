#pragma once
// Bit fields, most significant bit first, out of a byte buffer the caller owns.
//
// TBitstreamReader reads plain bytes; TH26XBitstreamReader reads the payload of
// an H.264 or H.265 NAL unit and drops the emulation-prevention bytes (the 0x03
// of 00 00 03 0x, x = 0..3) while it loads them. Running out of data raises
// EBitstreamNotEnoughData, asking for more than 56 bits at once raises
// EBitstreamInvalidRange; the parsers catch both and turn them into statuses.
//
// Camera bytes are untrusted: a reader keeps the buffer, its length and a read
// index, never a pointer past the end, and loads no byte outside the buffer.
#include <cstdint>
#include <stdexcept>

namespace sentrova::media {

// A byte must be loaded and the buffer is exhausted.
class EBitstreamNotEnoughData : public std::runtime_error {
 public:
  EBitstreamNotEnoughData() : std::runtime_error("Not enough data in buffer to read the bitstream") {}
};

// A read of fewer than 0 or more than 56 bits.
class EBitstreamInvalidRange : public std::runtime_error {
 public:
  EBitstreamInvalidRange() : std::runtime_error("Invalid number value (Range from 0 to 56)") {}
};

class TBitstreamReader {
 public:
  // The largest number of bits one GetBits or ShowBits may ask for.
  static constexpr int MaxReadBits = 56;

  TBitstreamReader() = default;
  // Init(stream, len).
  TBitstreamReader(const void* stream, std::uint32_t len);
  virtual ~TBitstreamReader() = default;
  TBitstreamReader(const TBitstreamReader&) = default;
  TBitstreamReader& operator=(const TBitstreamReader&) = default;

  // Points the reader at len bytes from stream and loads the first of them:
  // an empty buffer therefore raises EBitstreamNotEnoughData at once.
  virtual void Init(const void* stream, std::uint32_t len);
  // Takes over the position of source (a saved position to return to).
  virtual void Assign(const TBitstreamReader& source);

  // Reads and consumes num bits; 0 bits give 0 and touch nothing.
  std::uint64_t GetBits(int num);
  // What GetBits(num) would return, consuming nothing.
  std::uint64_t ShowBits(int num);
  std::uint32_t GetBit() { return static_cast<std::uint32_t>(GetBits(1)); }
  std::uint32_t ShowBit() { return static_cast<std::uint32_t>(ShowBits(1)); }
  bool GetBitBoolean() { return GetBit() != 0; }
  // Consumes num bits. The plain reader jumps whole bytes without loading them;
  // the H.26x reader skips payload bits, dropping emulation prevention as reads do.
  virtual void SkipBits(int num);
  // Unsigned Exp-Golomb code ue(v).
  std::int64_t GetUE();
  // Signed Exp-Golomb code se(v), at full width (up to 55 significant bits).
  std::int64_t GetSE();

  // Bytes not yet loaded into the cache.
  std::int32_t BytesLeft() const { return static_cast<std::int32_t>(len_ - pos_); }
  // Bits not yet consumed.
  std::int32_t BitsLeft() const { return BytesLeft() * 8 + cacheBits_; }

 protected:
  // Loads more bytes into the cache; the plain reader loads exactly one.
  virtual void FillCache();
  // Loads the byte at the read index (raises when there is none).
  void LoadByte();
  // Checks a read of num bits and loads them; false for 0 bits (nothing to read).
  bool CacheBits(int num);
  // Counts and consumes the leading zero bits of an Exp-Golomb code.
  int CountLeadingZeros();

  const std::uint8_t* data_ = nullptr;
  std::uint32_t len_ = 0;
  std::uint32_t pos_ = 0;  // next byte to load; never above len_
  std::uint64_t cache_ = 0;
  std::int32_t cacheBits_ = 0;  // loaded, not yet consumed low bits of cache_
};

class TH26XBitstreamReader : public TBitstreamReader {
 public:
  TH26XBitstreamReader() = default;
  TH26XBitstreamReader(const void* stream, std::uint32_t len);

  void Init(const void* stream, std::uint32_t len) override;
  // Also takes the zero run when source is an H.26x reader.
  void Assign(const TBitstreamReader& source) override;
  void SkipBits(int num) override;

 protected:
  // Loads bytes until more than 56 bits are cached or the buffer ends, dropping
  // emulation-prevention bytes. The last byte of the buffer is always data.
  void FillCache() override;

 private:
  std::int32_t zeroRun_ = 0;  // consecutive zero bytes among the last loaded
};

}  // namespace sentrova::media
