/*
 * Tests two memory streams. TMemoryReferenceStream reads the caller's memory in place and refuses
 * writes. TMemoryStream owns memory that grows as it is written and is zero-filled where it is
 * extended. For both, the position may be moved past the end: reads there return 0, and a seek to
 * a negative position raises and leaves the position unchanged.
 */
#include "lib/base/UMemoryReferenceStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sentrova::base;

namespace {

TEST(LibBaseMemoryStream, ReadsTheCallersMemoryInPlace) {
  const std::vector<std::uint8_t> data = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
  TMemoryReferenceStream stream(data);
  EXPECT_EQ(stream.Memory(), data.data()) << "no copy";
  EXPECT_EQ(stream.Size(), 11);
  char piece[5] = {};
  EXPECT_EQ(stream.Read(piece, 5), 5);
  EXPECT_EQ(std::string(piece, 5), "hello");
  EXPECT_EQ(stream.Position(), 5);
  // Seeking 5 back from the end of 11 bytes gives 6, where "world" starts.
  EXPECT_EQ(stream.Seek(-5, TSeekOrigin::soEnd), 6);
  EXPECT_EQ(stream.Read(piece, 5), 5);
  EXPECT_EQ(std::string(piece, 5), "world");
  EXPECT_EQ(stream.Read(piece, 5), 0) << "at the end";
  // A position past the end is accepted.
  stream.SetPosition(20);
  EXPECT_EQ(stream.Read(piece, 5), 0) << "past the end";
  EXPECT_THROW(stream.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
  EXPECT_EQ(stream.Position(), 20);
  // Moving 14 back from 20 gives 6, so the next two bytes are "wo".
  stream.Seek(-14, TSeekOrigin::soCurrent);
  EXPECT_EQ(stream.Read(piece, 2), 2);
  EXPECT_EQ(std::string(piece, 2), "wo");
}

TEST(LibBaseMemoryStream, ExactTransfersRaiseWhenShortAndWritesAreRefused) {
  const char text[] = "abc";
  TMemoryReferenceStream stream(text, 3);
  char out[4] = {};
  // ReadBuffer needs the full count, so asking for 4 of 3 bytes raises.
  EXPECT_THROW(stream.ReadBuffer(out, 4), EReadError);
  stream.SetPosition(0);
  EXPECT_NO_THROW(stream.ReadBuffer(out, 3));
  // Write reports 0 bytes, WriteBuffer raises, and the caller's text is left untouched.
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_THROW(stream.WriteBuffer("x", 1), EWriteError);
  EXPECT_EQ(std::string(text), "abc");

  // Pointing the stream at new memory resets the position to 0.
  stream.SetData(text + 1, 2);
  EXPECT_EQ(stream.Position(), 0) << "other memory, read from its start";
  EXPECT_EQ(stream.Size(), 2);
  EXPECT_EQ(stream.Read(out, 4), 2);
  EXPECT_EQ(std::string(out, 2), "bc");
  // Null data gives a size of 0, whatever length is passed.
  stream.SetData(nullptr, 10);
  EXPECT_EQ(stream.Size(), 0);
}

TEST(LibBaseMemoryStream, OwnMemoryGrowsAsItIsWritten) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Size(), 0);
  stream.WriteBuffer("hello", 5);
  EXPECT_EQ(stream.Size(), 5);
  EXPECT_EQ(stream.Position(), 5);
  stream.SetPosition(8);  // past the end: the gap reads as zeros
  stream.WriteBuffer("!", 1);
  EXPECT_EQ(stream.Size(), 9);
  // 5 written bytes, 3 zero bytes in the gap and the '!' make 9.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream.Memory()), 9), std::string("hello\0\0\0!", 9));
  stream.SetPosition(1);
  char piece[3] = {};
  EXPECT_EQ(stream.Read(piece, 3), 3);
  EXPECT_EQ(std::string(piece, 3), "ell");

  // After reading 3 bytes from 1, the position is 4. Cutting the size to 2 pulls the position back
  // to 2.
  stream.SetSize(2);
  EXPECT_EQ(stream.Position(), 2) << "a position beyond the new end moves to it";
  stream.SetSize(4);
  // Growing from 2 to 4 fills the new bytes with zero.
  EXPECT_EQ(stream.Memory()[3], 0);
  EXPECT_EQ(stream.Position(), 2);
  stream.Clear();
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.Write("x", 0), 0);
}

}  // namespace
