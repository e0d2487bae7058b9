/*
 * Reads bit fields most significant bit first from a byte buffer, including Exp-Golomb codes.
 * Bytes are shifted into a 64-bit cache whose low cacheBits_ bits are the unread ones; the readers
 * top it up through FillCache, and running past the buffer raises EBitstreamNotEnoughData.
 * TH26XBitstreamReader changes how bytes enter the cache, dropping emulation-prevention bytes, and
 * skips by reading rather than by jumping bytes.
 */
#include "lib/media/codecs/UTBitstreamReader.h"

#include <algorithm>
#include <bit>

namespace sentrova::media {

namespace {
constexpr std::uint64_t LowBits(int num) { return (std::uint64_t{1} << num) - 1; }
}  // namespace

TBitstreamReader::TBitstreamReader(const void* stream, std::uint32_t len) {
  TBitstreamReader::Init(stream, len);
}

void TBitstreamReader::Init(const void* stream, std::uint32_t len) {
  data_ = static_cast<const std::uint8_t*>(stream);
  // A null stream counts as empty, so the FillCache below raises EBitstreamNotEnoughData, as an
  // empty buffer does.
  len_ = stream ? len : 0;
  pos_ = 0;
  cache_ = 0;
  cacheBits_ = 0;
  FillCache();
}

void TBitstreamReader::Assign(const TBitstreamReader& source) {
  data_ = source.data_;
  len_ = source.len_;
  pos_ = source.pos_;
  cache_ = source.cache_;
  cacheBits_ = source.cacheBits_;
}

void TBitstreamReader::LoadByte() {
  if (pos_ >= len_) throw EBitstreamNotEnoughData();
  cache_ = (cache_ << 8) | data_[pos_++];
  cacheBits_ += 8;
}

void TBitstreamReader::FillCache() { LoadByte(); }

bool TBitstreamReader::CacheBits(int num) {
  if (num == 0) return false;
  if (num < 0 || num > MaxReadBits) throw EBitstreamInvalidRange();
  while (cacheBits_ < num) FillCache();
  return true;
}

std::uint64_t TBitstreamReader::GetBits(int num) {
  if (!CacheBits(num)) return 0;
  cacheBits_ -= num;
  return (cache_ >> cacheBits_) & LowBits(num);
}

std::uint64_t TBitstreamReader::ShowBits(int num) {
  if (!CacheBits(num)) return 0;
  return (cache_ >> (cacheBits_ - num)) & LowBits(num);
}

void TBitstreamReader::SkipBits(int num) {
  if (num <= 0) return;
  if (num <= cacheBits_) {
    cacheBits_ -= num;
    return;
  }
  const std::uint32_t rest = static_cast<std::uint32_t>(num - cacheBits_);
  // Whole bytes are jumped without loading; a jump past the end stops at the end,
  // so the load below raises.
  pos_ += std::min(rest / 8, len_ - pos_);
  cacheBits_ = 0;
  FillCache();
  cacheBits_ -= static_cast<std::int32_t>(rest % 8);
}

int TBitstreamReader::CountLeadingZeros() {
  // A code with more zeros than one read can take is invalid; stop counting there
  // instead of walking a long run of zero bytes bit by bit.
  int zeros = 0;
  for (;;) {
    if (cacheBits_ == 0) FillCache();
    const std::uint64_t pending = cache_ & (cacheBits_ >= 64 ? ~std::uint64_t{0} : LowBits(cacheBits_));
    if (pending == 0) {
      zeros += cacheBits_;
      cacheBits_ = 0;
    } else {
      // Shifting the unread bits to the top lets countl_zero count only them; the 1 bit that ends
      // the run stays unread for the caller.
      const int lead = std::countl_zero(pending << (64 - cacheBits_));
      zeros += lead;
      cacheBits_ -= lead;
      if (zeros >= MaxReadBits) throw EBitstreamInvalidRange();
      return zeros;
    }
    if (zeros >= MaxReadBits) throw EBitstreamInvalidRange();
  }
}

std::int64_t TBitstreamReader::GetUE() {
  const int zeros = CountLeadingZeros();
  // Reads the marker bit and the suffix: bits 0001101 give 3 zeros, then 1101, which is 13, minus
  // 1, giving 12.
  return static_cast<std::int64_t>(GetBits(zeros + 1)) - 1;
}

std::int64_t TBitstreamReader::GetSE() {
  const int zeros = CountLeadingZeros();
  // The marker bit and the high zeros - 1 suffix bits, then the sign bit.
  const auto magnitude = static_cast<std::int64_t>(GetBits(zeros));
  // For the one-bit code 1, zeros is 0, GetBits reads nothing, and the marker bit itself is read
  // as the sign, giving 0.
  return GetBit() ? -magnitude : magnitude;
}

TH26XBitstreamReader::TH26XBitstreamReader(const void* stream, std::uint32_t len) {
  TH26XBitstreamReader::Init(stream, len);
}

void TH26XBitstreamReader::Init(const void* stream, std::uint32_t len) {
  zeroRun_ = 0;
  TBitstreamReader::Init(stream, len);
}

void TH26XBitstreamReader::Assign(const TBitstreamReader& source) {
  TBitstreamReader::Assign(source);
  if (const auto* h26x = dynamic_cast<const TH26XBitstreamReader*>(&source)) zeroRun_ = h26x->zeroRun_;
}

void TH26XBitstreamReader::FillCache() {
  while (cacheBits_ <= MaxReadBits) {
    if (pos_ + 1 >= len_) {  // the last byte, or none left (raises)
      LoadByte();
      return;
    }
    // After two zero bytes, a 0x03 followed by a byte up to 0x03 is dropped, so 00 00 03 01 loads
    // 00 00 01.
    if (zeroRun_ >= 2 && data_[pos_] == 0x03 && data_[pos_ + 1] <= 0x03) {
      ++pos_;
      zeroRun_ = 0;
    }
    zeroRun_ = data_[pos_] == 0 ? zeroRun_ + 1 : 0;
    LoadByte();
    // Once the last byte is in, the loop stops without another load, which would raise with bits
    // already cached.
    if (pos_ == len_) return;
  }
}

void TH26XBitstreamReader::SkipBits(int num) {
  while (num > 0) {
    // Reading through GetBits runs FillCache, so dropped 0x03 bytes are not counted as skipped
    // bits, as a byte jump would count them.
    const int step = std::min(num, MaxReadBits);
    GetBits(step);
    num -= step;
  }
}

}  // namespace sentrova::media
