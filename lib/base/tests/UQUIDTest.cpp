/*
 * Tests the 16-byte identifier type. It covers parsing and printing its dashed hex text,
 * converting to and from its byte and GUID-structure forms, refusing malformed input, creating
 * random version-4 ids, and ordering by stored bytes. Compared with the sample text, kSampleBytes
 * shows that the first three groups are stored with their bytes reversed, while the last eight
 * bytes keep text order.
 */
#include "lib/base/UQUID.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace sentrova::base;

namespace {

const TBytes kSampleBytes = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                             0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

TEST(QuidTest, TextAndByteOrder) {
  TQUID q;
  ASSERT_TRUE(q.FromString("00112233-4455-6677-8899-aabbccddeeff"));
  EXPECT_EQ(q.ToBytes(), kSampleBytes);
  EXPECT_EQ(q.ToString(), "00112233-4455-6677-8899-aabbccddeeff");
  const TGUID g = q.ToGUID();
  EXPECT_EQ(g.D1, 0x00112233u);
  EXPECT_EQ(g.D2, 0x4455u);
  EXPECT_EQ(g.D3, 0x6677u);
  // D4 holds the last eight bytes in text order, so its first element is 0x88.
  EXPECT_EQ(g.D4[0], 0x88);

  TQUID fromBytes;
  ASSERT_TRUE(fromBytes.FromBytes(kSampleBytes));
  EXPECT_EQ(fromBytes, q);
  TQUID fromGuid;
  fromGuid.FromGUID(g);
  EXPECT_EQ(fromGuid, q);

  TQUID upper;
  ASSERT_TRUE(upper.FromString("00112233-4455-6677-8899-AABBCCDDEEFF"));
  EXPECT_EQ(upper, q);
  // Parsing accepts either hex case, but printing gives lower case.
  EXPECT_EQ(upper.ToString(), "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(QuidTest, RejectedTextsLeaveWhatWasReadBeforeTheFault) {
  TQUID q = TQUID::CreateNew();
  // The braced form fails at its first character, so the id that held a random value is left all
  // zero.
  EXPECT_FALSE(q.FromString("{00112233-4455-6677-8899-aabbccddeeff}"));
  EXPECT_TRUE(q.IsEmpty());

  // FromString clears the id and then fills bytes as it parses. The bad character in the fourth
  // group leaves the first three groups and the 0x88 byte set, and everything after stays zero.
  EXPECT_FALSE(q.FromString("00112233-4455-6677-88x9-aabbccddeeff"));
  const TBytes partial = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                          0x88, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(q.ToBytes(), partial);

  EXPECT_FALSE(q.FromString("00112233+4455-6677-8899-aabbccddeeff"));  // dash missing
  // The fault comes right after the first group, so only its four bytes were written.
  EXPECT_EQ(q.ToBytes(), (TBytes{0x33, 0x22, 0x11, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // This text is 35 characters, one short of the full form.
  EXPECT_FALSE(TQUID::IsValidQUID("00112233-4455-6677-8899-aabbccddeef"));
  EXPECT_TRUE(TQUID::IsValidQUID("00112233-4455-6677-8899-aabbccddeeff"));
  EXPECT_TRUE(TQUID::CreateNew("garbage").IsEmpty());

  TQUID b = TQUID::CreateNew();
  TBytes fifteen(15, 1);
  // A byte form that is not 16 bytes long is refused, and the id is emptied.
  EXPECT_FALSE(b.FromBytes(fifteen));
  EXPECT_TRUE(b.IsEmpty());
}

TEST(QuidTest, NewIdsAreRandomAndNotEmpty) {
  EXPECT_TRUE(TQUID::Empty().IsEmpty());
  std::unordered_set<TQUID> seen;
  for (int i = 0; i < 100; ++i) {
    const TQUID q = TQUID::CreateNew();
    EXPECT_FALSE(q.IsEmpty());
    EXPECT_TRUE(TQUID::IsValidQUID(q.ToString()));
    // Index 14 is the first digit of the third group.
    EXPECT_EQ(q.ToString()[14], '4');  // version 4
    seen.insert(q);
  }
  // One hundred distinct values in the hash set means no two generated ids collided.
  EXPECT_EQ(seen.size(), 100u);
  TQUID q;
  // New fills a random value in place and returns the object itself.
  EXPECT_EQ(&q.New(), &q);
  EXPECT_FALSE(q.IsEmpty());
  q.Clear();
  EXPECT_TRUE(q.IsEmpty());
}

TEST(QuidTest, ComparesBytesInMemoryOrder) {
  // Only the lowest byte of the first group (text characters 7-8) differs from
  // the last byte: memory order decides by the first one.
  TQUID a = TQUID::CreateNew("00000001-0000-0000-0000-0000000000ff");
  TQUID b = TQUID::CreateNew("00000002-0000-0000-0000-000000000000");
  // Compare walks the stored bytes. a's first group is stored low byte first, so its byte 0 is
  // 0x01 against b's 0x02, and the comparison ends there despite a's final 0xff.
  EXPECT_LT(TQUID::Compare(a, b), 0);
  EXPECT_TRUE(a < b);
  EXPECT_TRUE(b > a);
  // Text order would say otherwise here: "01000000..." > "00000002..."
  TQUID c = TQUID::CreateNew("01000000-0000-0000-0000-000000000000");
  // c's first group is stored as 00 00 00 01, so its byte 0 is zero and c sorts before b.
  EXPECT_LT(TQUID::Compare(c, b), 0);
  EXPECT_EQ(TQUID::Compare(a, a), 0);
  EXPECT_TRUE(a != b);
}

}  // namespace
