/*
 * Tests the two bitstream readers over small byte vectors. The H.26x reader drops the 03 after two
 * zero bytes when 00 or 01 follows it, and keeps it before 04 or at the end of the data. The plain
 * reader returns every byte. Each test checks GetBits, ShowBits, SkipBits and the Exp-Golomb reads
 * GetUE and GetSE, and the exceptions raised on an out-of-range bit count or on a read past the
 * data. A reader's position can be copied with Assign.
 */
#include "lib/media/codecs/UTBitstreamReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sentrova::media;

namespace {

using TBytesList = std::vector<std::uint8_t>;

TEST(LibMediaBitstreamReader, EmulationPreventionAndDataEnd) {
  struct TCase {
    const char* Name;
    TBytesList Bytes;
    std::vector<int> Reads;                // bit counts, in order
    std::vector<std::uint64_t> Expected;   // values
  };
  // Each case is read in its listed widths, and then BitsLeft must be 0 and one more bit must
  // throw, so the payload length after dropping is exact. For example, 00 00 03 01 read as 24 bits
  // is 0x000001, because only three payload bytes remain.
  const TCase cases[] = {
      {"00 00 03 01 as 24 bits", {0x00, 0x00, 0x03, 0x01}, {24}, {1}},
      {"00 00 03 04 keeps the 03", {0x00, 0x00, 0x03, 0x04}, {24, 8}, {3, 4}},
      {"00 03 00 keeps the 03", {0x00, 0x03, 0x00}, {24}, {0x000300}},
      {"a final 03 after two zeros is data", {0x00, 0x00, 0x03}, {24}, {3}},
      {"03 dropped in the middle", {0x12, 0x00, 0x00, 0x03, 0x00, 0x34}, {8, 16, 8, 8}, {0x12, 0, 0, 0x34}},
      {"zero run restarts after the dropped byte", {0x00, 0x00, 0x03, 0x00, 0x00, 0x03, 0x01, 0x55},
       {16, 16, 8, 8}, {0, 0, 1, 0x55}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TH26XBitstreamReader reader(c.Bytes.data(), static_cast<std::uint32_t>(c.Bytes.size()));
    for (std::size_t i = 0; i < c.Reads.size(); ++i) EXPECT_EQ(reader.GetBits(c.Reads[i]), c.Expected[i]) << i;
    EXPECT_EQ(reader.BitsLeft(), 0);
    EXPECT_THROW(reader.GetBits(1), EBitstreamNotEnoughData);
  }
  // The plain reader keeps every byte.
  const TBytesList raw = {0x00, 0x00, 0x03, 0x01};
  // The same four bytes through the plain reader give 0x00000301, with the 03 kept.
  TBitstreamReader plain(raw.data(), 4);
  EXPECT_EQ(plain.GetBits(32), 0x00000301u);
}

TEST(LibMediaBitstreamReader, ExpGolombCodes) {
  // 1 010 011 00100, then padding: ue 0 1 2 3, se 0 1 -1 2.
  const TBytesList bits = {0b10100110, 0b01000000};
  // 1 is codeNum 0, 010 is 1, 011 is 2 and 00100 is 3. GetSE maps codeNums 0, 1, 2, 3 to 0, 1, -1,
  // 2.
  TH26XBitstreamReader ue(bits.data(), 2);
  for (std::int64_t expected : {0, 1, 2, 3}) EXPECT_EQ(ue.GetUE(), expected);
  TH26XBitstreamReader se(bits.data(), 2);
  for (std::int64_t expected : {0, 1, -1, 2}) EXPECT_EQ(se.GetSE(), expected);
  // 35 zeros, a 1 and 35 zero bits: 2^35 - 1, read at full width.
  const TBytesList wide = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
  // Four zero bytes and the high nibble of 0x10 give 35 zeros, then the 1, then 35 zero suffix
  // bits, so the value is 2^35 - 1. The code is 71 bits, more than one 56-bit GetBits takes.
  TBitstreamReader plainWide(wide.data(), 9);
  EXPECT_EQ(plainWide.GetUE(), (std::int64_t{1} << 35) - 1);
  TH26XBitstreamReader signedWide(wide.data(), 9);
  // codeNum 2^35 - 1 is odd, so the signed value is its half rounded up, 2^34.
  EXPECT_EQ(signedWide.GetSE(), std::int64_t{1} << 34);
  // More zeros than one read can take is invalid.
  const TBytesList zeros(16, 0x00);
  // 128 zero bits never reach a terminating 1.
  TH26XBitstreamReader tooLong(zeros.data(), 16);
  EXPECT_THROW(tooLong.GetUE(), EBitstreamInvalidRange);
}

TEST(LibMediaBitstreamReader, RangesAndErrors) {
  // An empty buffer is refused when the reader is built.
  EXPECT_THROW(TBitstreamReader(nullptr, 0), EBitstreamNotEnoughData);
  const TBytesList bytes(8, 0xAB);
  TBitstreamReader reader(bytes.data(), 8);
  EXPECT_EQ(reader.GetBits(0), 0u);
  try {
    // 56 is the widest single read, and the message names that range.
    reader.GetBits(57);
    FAIL();
  } catch (const EBitstreamInvalidRange& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid number value (Range from 0 to 56)");
  }
  EXPECT_THROW(reader.ShowBits(-1), EBitstreamInvalidRange);
  try {
    reader.GetBits(56);
    // After 56 of the 64 bits, only 8 remain, so a 9-bit read throws.
    reader.GetBits(9);
    FAIL();
  } catch (const EBitstreamNotEnoughData& e) {
    EXPECT_EQ(std::string(e.what()), "Not enough data in buffer to read the bitstream");
  }
}

TEST(LibMediaBitstreamReader, SkipBits) {
  // The plain reader jumps whole bytes: past the cached byte, 2 bytes and 3 bits.
  const TBytesList plainBytes = {0xFF, 0x00, 0x00, 0x03, 0xF0};
  TBitstreamReader plain(plainBytes.data(), 5);
  // 28 bits end after the high nibble 0 of 03, so the next 4 bits are 3. Skipping 3 more leaves 40
  // - 35 = 5.
  plain.SkipBits(8 + 16 + 4);
  EXPECT_EQ(plain.GetBits(4), 0x3u);
  plain.SkipBits(3);
  EXPECT_EQ(plain.BitsLeft(), 5);
  EXPECT_THROW(plain.SkipBits(64), EBitstreamNotEnoughData);

  // The H.26x reader skips payload bits: the 03 of 00 00 03 is not counted.
  const TBytesList payload = {0xFF, 0x00, 0x00, 0x03, 0x01, 0xA5};
  TH26XBitstreamReader h26x(payload.data(), 6);
  // 24 payload bits pass FF 00 00 and the dropped 03, so 01 comes next.
  h26x.SkipBits(24);
  EXPECT_EQ(h26x.GetBits(8), 0x01u);
  EXPECT_EQ(h26x.GetBits(8), 0xA5u);

  // Assign returns to a saved position.
  TH26XBitstreamReader saved;
  TH26XBitstreamReader moving(payload.data(), 6);
  // saved takes the start position of moving, so assigning it back after 32 bits rewinds to FF.
  saved.Assign(moving);
  moving.GetBits(32);
  moving.Assign(saved);
  EXPECT_EQ(moving.GetBits(8), 0xFFu);
}

}  // namespace
