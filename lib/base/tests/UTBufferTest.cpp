/*
 * Tests TBuffer and TTimestampedBuffer. TBuffer packs bits most significant first and inserts,
 * deletes from the front and rewrites bytes. It grows its capacity exactly to fit, trims spare
 * room only once more than 60000 ticks have passed on an overridable clock, serves as a lock that
 * threads share, and saves its content to a file. TTimestampedBuffer attaches a timestamp to
 * ranges of bytes: the marks move with deletions and insertions and are copied by rewrites. It
 * refuses PutBits.
 */
#include "lib/base/UTBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "lib/base/UStreams.h"
#include "lib/base/tests/TestFolders.h"

using namespace sentrova::base;

namespace {

TBytes Bytes(std::string_view text) { return TBytes(text.begin(), text.end()); }

std::string Text(const TBuffer& buffer) {
  const TBytes bytes = buffer.GetBytes();
  return std::string(bytes.begin(), bytes.end());
}

// A buffer whose trim check reads the test's clock.
class TClockedBuffer : public TBuffer {
 public:
  std::uint32_t Now = 1000;

 protected:
  // Lets the test set the tick that the trim check reads.
  std::uint32_t CurrentTick() const override { return Now; }
};

struct TBitsCase {
  const char* Name;
  std::vector<std::pair<std::uint32_t, int>> Writes;
  TBytes Expected;
  int BitPosition;
};

TEST(LibBaseBuffer, PutBitsPacksMostSignificantFirst) {
  // Bits 1, 00, 101 fill 10010100, which is 0x94 with 6 bits used. An 8-bit 0xFF then puts 11 into
  // the rest of that byte (0x97) and 111111 into the next (0xFC). A bit position of 0 means the
  // last byte is full.
  const TBitsCase cases[] = {
      {"three fields in one byte", {{1, 1}, {0, 2}, {5, 3}}, {0x94}, 6},
      {"a byte across a partial one", {{1, 1}, {0, 2}, {5, 3}, {0xFF, 8}}, {0x97, 0xFC}, 6},
      {"nine bits", {{0x1FF, 9}}, {0xFF, 0x80}, 1},
      {"only the low bits count", {{0xF0F, 4}}, {0xF0}, 4},
      {"a whole word", {{0xDEADBEEF, 32}}, {0xDE, 0xAD, 0xBE, 0xEF}, 0},
      {"a word after one bit", {{1, 1}, {0xFFFFFFFF, 32}}, {0xFF, 0xFF, 0xFF, 0xFF, 0x80}, 1},
      {"a word after seven bits", {{0, 7}, {0x80000001, 32}}, {0x01, 0x00, 0x00, 0x00, 0x02}, 7},
      {"zero bits write nothing", {{0xFF, 0}}, {}, 0},
  };
  for (const auto& c : cases) {
    TBuffer buffer;
    for (const auto& [value, count] : c.Writes) buffer.PutBits(value, count);
    EXPECT_EQ(buffer.GetBytes(), c.Expected) << c.Name;
    EXPECT_EQ(buffer.BitPosition(), c.BitPosition) << c.Name;
  }
}

TEST(LibBaseBuffer, PutBitsOverwritesStaleRoomAndChecksItsCount) {
  TBuffer buffer;
  buffer.AppendBuffer(Bytes("\xFF\xFF\xFF"));
  buffer.PutBits(1, 3);  // a byte boundary: the bit position was reset by the append
  // Clearing without freeing keeps the old 0xFF bytes in memory. Writing 0 and then 01 must give
  // 001 followed by zeros, which is 0x20, not leftover ones.
  buffer.ClearBuffer(false);
  buffer.PutBits(0, 1);
  buffer.PutBits(1, 2);
  EXPECT_EQ(buffer.GetBytes(), TBytes{0x20}) << "bits of the old content must not show";
  // More than 32 bits raises.
  EXPECT_THROW(buffer.PutBits(1, 33), EArgumentOutOfRangeException);
  buffer.SetSize(0);
  buffer.PutBits(1, 1);  // the bit position of the emptied buffer has no byte to continue
  EXPECT_EQ(buffer.GetBytes(), TBytes{0x80});
}

TEST(LibBaseBuffer, InsertDeleteAndRewrite) {
  TBuffer buffer;
  buffer.AppendBuffer(Bytes("abc"));
  // Inserts at a byte index; index 5 equals the size, so it appends.
  buffer.AddBuffer("XY", 1, 2);
  EXPECT_EQ(Text(buffer), "aXYbc");
  EXPECT_EQ(buffer.GetSize(), 5);
  buffer.AddBuffer("!", 5, 1);
  EXPECT_EQ(Text(buffer), "aXYbc!");
  // -1 is below the start, and 7 is past the size of 6.
  for (int bad : {-1, 7}) {
    EXPECT_THROW(buffer.AddBuffer("Z", bad, 1), EArgumentOutOfRangeException) << bad;
    EXPECT_EQ(Text(buffer), "aXYbc!") << "a refused insert changes nothing";
  }

  buffer.RewriteBuffer("wxyz", 4);
  EXPECT_EQ(Text(buffer), "wxyz");
  buffer.RewriteBuffer("", 0);
  EXPECT_EQ(Text(buffer), "wxyz") << "a rewrite of nothing keeps the content";
  // DeleteBuffer removes bytes from the front. A negative count does nothing, and a count past the
  // size empties the buffer.
  buffer.DeleteBuffer(-1);
  EXPECT_EQ(Text(buffer), "wxyz");
  buffer.DeleteBuffer(1);
  EXPECT_EQ(Text(buffer), "xyz");
  buffer.DeleteBuffer(10);
  EXPECT_EQ(buffer.GetSize(), 0);

  TBuffer other;
  other.AppendBuffer(Bytes("12"));
  buffer.AppendFromBuffer(other);
  // Appending the buffer to itself doubles "12" to "1212".
  buffer.AppendFromBuffer(buffer);
  EXPECT_EQ(Text(buffer), "1212");
  buffer.AppendBuffer(buffer.Memory() + 1, 3);  // from its own memory, which moves as it grows
  EXPECT_EQ(Text(buffer), "1212212");
  // Inserts the first 3 bytes, "121", at index 2: "12" + "121" + "12212".
  buffer.AddBuffer(buffer.Memory(), 2, 3);
  EXPECT_EQ(Text(buffer), "1212112212");
  other.RewriteFromBuffer(buffer);
  EXPECT_EQ(Text(other), "1212112212");
}

TEST(LibBaseBuffer, CapacityGrowsExactlyAndIsTrimmedOncePerMinute) {
  TClockedBuffer buffer;
  buffer.AppendBuffer(TBytes(10, 1));
  buffer.AppendBuffer(TBytes(5, 2));
  EXPECT_EQ(buffer.GetCapacity(), 15) << "no spare room";
  buffer.ClearBuffer(false);
  EXPECT_EQ(buffer.GetCapacity(), 15);
  // The 15 bytes cleared without freeing reappear, and the 5 new bytes are zero.
  buffer.SetSize(20);
  const TBytes grown = buffer.GetBytes();
  EXPECT_EQ(TBytes(grown.begin(), grown.begin() + 15), (TBytes{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}))
      << "room held before keeps its bytes";
  EXPECT_EQ(TBytes(grown.begin() + 15, grown.end()), TBytes(5, 0)) << "new room reads as zero";
  buffer.ClearBuffer(true);
  EXPECT_EQ(buffer.GetCapacity(), 0);

  buffer.Now = 5000;
  buffer.AppendBuffer(TBytes(100, 7));  // a reallocation restarts the clock
  buffer.DeleteBuffer(90);
  // The buffer was allocated at 5000 and now holds 10 of 100 bytes. At 65000 exactly 60000 ticks
  // have passed, which is not more than 60000, so there is no trim.
  buffer.Now = 5000 + 60000;
  buffer.AppendBuffer(TBytes(1, 8));
  EXPECT_EQ(buffer.GetCapacity(), 100) << "not yet a minute past";
  // 60001 ticks have passed, so after the append the capacity is cut to the 12 bytes held.
  buffer.Now = 5000 + 60001;
  buffer.AppendBuffer(TBytes(1, 9));
  EXPECT_EQ(buffer.GetCapacity(), 12) << "cut to the size";
  EXPECT_EQ(buffer.GetBytes(), (TBytes{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 9}));
  buffer.DeleteBuffer(10);
  // The trim at 65001 restarted the clock, so 60000 more ticks are not enough.
  buffer.Now += 60000;
  buffer.AppendBuffer(TBytes(1, 1));
  EXPECT_EQ(buffer.GetCapacity(), 12) << "the trim restarted the clock";
  // This tick is far past the last trim, so the 4 bytes held become the capacity.
  buffer.Now = 0xFFFFFFF0u;
  buffer.AppendBuffer(TBytes(1, 1));
  EXPECT_EQ(buffer.GetCapacity(), 4);
  buffer.DeleteBuffer(3);
  // The sum wraps around to a small tick, but the unsigned difference is still 60001, so the
  // buffer is trimmed to 2 bytes.
  buffer.Now = 0xFFFFFFF0u + 60001u;  // past the wrap of the tick counter
  buffer.AppendBuffer(TBytes(1, 1));
  EXPECT_EQ(buffer.GetCapacity(), 2) << "elapsed ticks are compared unsigned";
}

TEST(LibBaseBuffer, ProducerAndConsumerShareOneBuffer) {
  constexpr int kBlocks = 2000;
  constexpr int kBlockSize = 100;
  TBuffer buffer;
  std::thread producer([&] {
    for (int i = 0; i < kBlocks; ++i) buffer.AppendBuffer(TBytes(kBlockSize, static_cast<std::uint8_t>(i)));
  });
  int received = 0;
  bool inOrder = true;
  while (received < kBlocks) {
    // Memory() is read and the block deleted while the buffer's lock is held, so the producer's
    // appends wait until both are done.
    const std::lock_guard guard(buffer);
    while (buffer.GetSize() >= kBlockSize && received < kBlocks) {
      const std::uint8_t* block = buffer.Memory();
      // Block i is filled with byte i, so this checks that blocks arrive whole and in order.
      for (int j = 0; j < kBlockSize; ++j) inOrder = inOrder && block[j] == static_cast<std::uint8_t>(received);
      buffer.DeleteBuffer(kBlockSize);
      ++received;
    }
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(buffer.GetSize(), 0);
}

TEST(LibBaseBuffer, SaveToFileWritesTheContentOrRaises) {
  sentrova::base::testing::TTempFolder dir;
  TBuffer buffer;
  buffer.AppendBuffer(Bytes("saved"));
  const std::string file = (dir.Path() / "buffer.bin").string();
  buffer.SaveToFile(file);
  EXPECT_EQ(sentrova::base::testing::ReadAll(file), "saved");
  // Creating a file in a folder that does not exist raises EFCreateError.
  EXPECT_THROW(buffer.SaveToFile((dir.Path() / "missing" / "x.bin").string()), EFCreateError);
}

// ---------------------------------------------------------------------------
// Timestamped buffers

constexpr TDateTime T1 = 45000.25, T2 = 45000.5, T3 = 45000.75;

TEST(LibBaseTimestampedBuffer, AppendAndDeleteKeepTheMarks) {
  TTimestampedBuffer buffer;
  buffer.AppendBuffer("abc", 3, T1);
  buffer.AppendBuffer("de", 2, T2);
  // Byte 2 is the last of "abc" (T1) and byte 3 the first of "de" (T2). An index outside the
  // buffer gives 0.
  EXPECT_EQ(buffer.GetTimestamp(2), T1);
  EXPECT_EQ(buffer.GetTimestamp(3), T2);
  EXPECT_EQ(buffer.GetTimestamp(-1), 0);
  // The pointer form gives the same results, with 0 for an address before the memory.
  EXPECT_EQ(buffer.GetTimestamp(buffer.Memory() + 4), T2);
  EXPECT_EQ(buffer.GetTimestamp(buffer.Memory() - 1), 0);
  // Deleting 4 bytes leaves "e". The T1 range is gone, so one mark remains.
  buffer.DeleteBuffer(4);
  EXPECT_EQ(Text(buffer), "e");
  EXPECT_EQ(buffer.GetTimestamp(0), T2);
  EXPECT_EQ(buffer.MarkCount(), 1);
  buffer.DeleteBuffer(1);
  EXPECT_EQ(buffer.MarkCount(), 0) << "no bytes, no marks";
}

TEST(LibBaseTimestampedBuffer, InsertedBytesCarryTheirOwnTimestamp) {
  TTimestampedBuffer buffer;
  buffer.AppendBuffer("abcd", 4, T1);
  buffer.AddBuffer("XY", 1, 2, T3);
  EXPECT_EQ(Text(buffer), "aXYbcd");
  // The inserted bytes carry T3, and the bytes pushed behind them keep T1.
  const TDateTime expected[] = {T1, T3, T3, T1, T1, T1};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buffer.GetTimestamp(i), expected[i]) << i;

  // At the end there are no bytes after the insertion to keep a timestamp for.
  buffer.AddBuffer("Z", 6, 1, T2);
  buffer.AppendBuffer("!", 1, T3);
  EXPECT_EQ(buffer.GetTimestamp(6), T2);
  EXPECT_EQ(buffer.GetTimestamp(7), T3);

  // Bytes inserted without a timestamp take the one of the byte they push ahead.
  buffer.AddBuffer("--", 1, 2);
  EXPECT_EQ(Text(buffer), "a--XYbcdZ!");
  // "--" goes in front of X, which carries T3, so the new bytes carry T3 too.
  const TDateTime after[] = {T1, T3, T3, T3, T3, T1, T1, T1, T2, T3};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buffer.GetTimestamp(i), after[i]) << i;
}

TEST(LibBaseTimestampedBuffer, RewritesClearsAndBitsPolicy) {
  TTimestampedBuffer source;
  source.AppendBuffer("abc", 3, T1);
  source.AppendBuffer("de", 2, T2);
  auto copy = std::make_unique<TTimestampedBuffer>();
  copy->RewriteBuffer("zz", 2, T3);
  // Copies both the bytes and the marks of the source, replacing "zz" and its T3.
  copy->RewriteFromBuffer(source);
  source.ClearBuffer(true);
  EXPECT_EQ(source.MarkCount(), 0);
  EXPECT_EQ(Text(*copy), "abcde") << "the copy outlives its source";
  EXPECT_EQ(copy->GetTimestamp(4), T2);
  copy->RewriteBuffer("q", 1, T3);
  EXPECT_EQ(copy->GetTimestamp(0), T3);
  EXPECT_EQ(copy->MarkCount(), 1);
  copy->RewriteBuffer("r", 1);
  EXPECT_EQ(copy->GetTimestamp(0), 0) << "a rewrite without a timestamp leaves none";
  try {
    copy->PutBits(1, 1);
    ADD_FAILURE() << "PutBits must raise";
  } catch (const std::runtime_error& e) {
    // The refusal comes with this exact text.
    EXPECT_STREQ(e.what(), "PutBits is not supported in TTimestampedBuffer");
  }
  TTimestampedBuffer later;
  later.RewriteFromBuffer(*copy);
  // later keeps its own copy of the bytes after its source is destroyed.
  copy.reset();
  EXPECT_EQ(Text(later), "r");
}

}  // namespace
