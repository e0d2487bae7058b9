/*
 * Checks the binary form and lookups of TCommParams. The helpers build the wire form by hand: a
 * header of the byte 1 and a four-byte little-endian count, then one entry per param. Each entry
 * holds a one-byte name length, the name, a type byte, a four-byte little-endian data length and
 * the data. Golden cases compare Serialize with bytes built this way, and a table of malformed
 * inputs checks that every Deserialize clears the set first. Later cases cover name matching, read
 * errors and defaults, name length and encoding, the serialize cache, and the change text made by
 * AnalyseDiff and TDiffAnalyserUtils.
 */
#include "lib/base/UCommParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sentrova::base {
namespace {

// Each int is narrowed to one byte, so callers pass values in 0..255.
TBytes Bytes(std::initializer_list<int> values) {
  TBytes b;
  for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
  return b;
}

void Append(TBytes& b, std::string_view text) {
  for (char c : text) b.push_back(static_cast<std::uint8_t>(c));
}

// One entry of the binary form.
TBytes Entry(std::string_view name, int type, std::uint32_t len, const TBytes& data) {
  // The name length fits in one byte only while name.size() is below 256. The length is passed
  // apart from data, so entries whose stated length does not match their data can be built on
  // purpose.
  TBytes b{static_cast<std::uint8_t>(name.size())};
  Append(b, name);
  b.push_back(static_cast<std::uint8_t>(type));
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(len >> (8 * i)));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// The header is always five bytes: the leading 1 and then the count, low byte first.
TBytes Header(std::uint32_t count) {
  TBytes b{1};
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(count >> (8 * i)));
  return b;
}

TBytes Cat(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(LibBaseCommParams, EmptySetIsFiveBytesAndReadsBack) {
  TCommParams p;
  // With no params, the output is just the header with a count of 0.
  EXPECT_EQ(p.Serialize(), Bytes({1, 0, 0, 0, 0}));
  TCommParams q;
  q.CreateIntegerParam("x", 1);
  // Deserialize replaces rather than merges: the earlier "x" is gone, and the count reads 0.
  EXPECT_TRUE(q.Deserialize(Bytes({1, 0, 0, 0, 0})));
  EXPECT_EQ(q.GetCount(), 0);
}

TEST(LibBaseCommParams, GoldenBytesOfCountAndItem) {
  TCommParams p;
  p.CreateIntegerParam("Count", 3);
  p.CreateStringParam("Item0", "a");
  // Type code 1 is the integer kind and 8 is the string kind, matching the type-code check at the
  // end of the next case.
  const TBytes expected = Cat({Header(2), Entry("Count", 1, 4, Bytes({3, 0, 0, 0})), Entry("Item0", 8, 1, Bytes({'a'}))});
  EXPECT_EQ(p.Serialize(), expected);

  TCommParams q;
  ASSERT_TRUE(q.Deserialize(expected));
  EXPECT_EQ(q.ReadIntegerParam("Count"), 3);
  EXPECT_EQ(q.ReadStringParam("Item0"), "a");
  // Serializing the decoded set gives exactly the input bytes again.
  EXPECT_EQ(q.Serialize(), expected);
}

TEST(LibBaseCommParams, EveryKindRoundTripsWithItsByteForm) {
  TCommParams p;
  p.CreateIntegerParam("i", -2);
  p.CreateCardinalParam("c", 0xFFFFFFFEu);
  p.CreateInt64Param("l", -3);
  p.CreateDoubleParam("d", 1.5);
  p.CreateDateTimeParam("t", 45000.25);
  p.CreateBooleanParam("b", true);
  // The ansi string keeps the single raw byte, while the string param carries two UTF-8 bytes; the
  // two entries below show the difference in length.
  p.CreateAnsiStringParam("a", std::string("\xE9", 1));
  p.CreateStringParam("s", "\xC3\xA9");  // é in UTF-8
  p.CreateBytesParam("y", Bytes({0, 255}));
  p.CreateSingleParam("f", 2.0f);
  const TBytes bytes = p.Serialize();
  // The data widths are fixed by kind: 4 bytes for integer, cardinal and single, 8 for int64,
  // double and date-time, and 1 for boolean.
  const TBytes expected = Cat({Header(10), Entry("i", 1, 4, Bytes({0xFE, 0xFF, 0xFF, 0xFF})),
                               Entry("c", 2, 4, Bytes({0xFE, 0xFF, 0xFF, 0xFF})),
                               Entry("l", 3, 8, Bytes({0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})),
                               Entry("d", 4, 8, Bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})),
                               Entry("t", 5, 8, Bytes({0, 0, 0, 0, 0x08, 0xF9, 0xE5, 0x40})),
                               Entry("b", 6, 1, Bytes({1})), Entry("a", 7, 1, Bytes({0xE9})),
                               Entry("s", 8, 2, Bytes({0xC3, 0xA9})), Entry("y", 9, 2, Bytes({0, 255})),
                               Entry("f", 10, 4, Bytes({0, 0, 0, 0x40}))});
  EXPECT_EQ(bytes, expected);

  TCommParams q;
  ASSERT_TRUE(q.Deserialize(bytes));
  EXPECT_EQ(q.ReadIntegerParam("i"), -2);
  EXPECT_EQ(q.ReadCardinalParam("c"), 0xFFFFFFFEu);
  EXPECT_EQ(q.ReadInt64Param("l"), -3);
  EXPECT_EQ(q.ReadDoubleParam("d"), 1.5);
  EXPECT_EQ(q.ReadDateTimeParam("t"), 45000.25);
  EXPECT_TRUE(q.ReadBooleanParam("b"));
  EXPECT_EQ(q.ReadAnsiStringParam("a"), std::string("\xE9", 1));
  EXPECT_EQ(q.ReadStringParam("s"), "\xC3\xA9");
  EXPECT_EQ(q.ReadBytesParam("y"), Bytes({0, 255}));
  EXPECT_EQ(q.ReadSingleParam("f"), 2.0f);
  // Type codes 1 to 10 follow the creation order above, from integer through single.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<int>(q.GetParam(i)->GetParamType()), i + 1);
}

struct MalformedCase {
  const char* what;
  TBytes bytes;
  // result is what Deserialize should return, and count is the number of params left afterwards.
  bool result;
  int count;
};

TEST(LibBaseCommParams, MalformedInputTable) {
  const TBytes intEntry = Entry("A", 1, 4, Bytes({7, 0, 0, 0}));
  const TBytes intEntry2 = Entry("B", 1, 4, Bytes({8, 0, 0, 0}));
  // From the table: fewer than five bytes or a first byte other than 1 fails. Integer data shorter
  // than four bytes fails, but longer data is accepted. A count above the entries present, or a
  // whole extra entry, fails, while one stray trailing byte is accepted. Codes outside 1..10,
  // lengths past the end (including 0xFFFFFFFF), truncated headers and a boolean without data all
  // fail. An empty name is allowed.
  const MalformedCase cases[] = {
      {"four bytes", Bytes({1, 0, 0, 0}), false, 0},
      {"nothing", {}, false, 0},
      {"version 2", Bytes({2, 0, 0, 0, 0}), false, 0},
      {"integer with 2 data bytes", Cat({Header(1), Entry("A", 1, 2, Bytes({7, 0}))}), false, 0},
      {"integer with 6 data bytes", Cat({Header(2), Entry("A", 1, 6, Bytes({7, 0, 0, 0, 9, 9})), intEntry2}), true, 2},
      {"count 3, two entries", Cat({Header(3), intEntry, intEntry2}), false, 0},
      {"two entries and FF", Cat({Header(2), intEntry, intEntry2, Bytes({0xFF})}), true, 2},
      {"count 2, three entries", Cat({Header(2), intEntry, intEntry2, Entry("C", 1, 4, Bytes({9, 0, 0, 0}))}), false, 0},
      {"type code 0", Cat({Header(1), Entry("A", 0, 0, {})}), false, 0},
      {"type code 11", Cat({Header(1), Entry("A", 11, 0, {})}), false, 0},
      {"data length beyond the end", Cat({Header(1), Entry("A", 9, 100, Bytes({1, 2}))}), false, 0},
      {"data length 0xFFFFFFFF", Cat({Header(1), Entry("A", 9, 0xFFFFFFFFu, Bytes({1}))}), false, 0},
      {"name longer than the rest", Cat({Header(1), Bytes({200, 'a', 'b'})}), false, 0},
      {"no type byte", Cat({Header(1), Bytes({1, 'a'})}), false, 0},
      {"short length field", Cat({Header(1), Bytes({1, 'a', 1, 4, 0})}), false, 0},
      {"boolean without data", Cat({Header(1), Entry("b", 6, 0, {})}), false, 0},
      {"empty name", Cat({Header(1), Entry("", 8, 0, {})}), true, 1},
  };
  for (const auto& c : cases) {
    TCommParams p;
    // "old" is put in first so each case shows that Deserialize clears the set whether it succeeds
    // or fails; a failure leaves the count at 0.
    p.CreateIntegerParam("old", 1);
    EXPECT_EQ(p.Deserialize(c.bytes), c.result) << c.what;
    EXPECT_EQ(p.GetCount(), c.count) << c.what;
    EXPECT_FALSE(p.ParamExists("old")) << c.what;
  }
}

TEST(LibBaseCommParams, LongerIntegerDataReadsFirstFourBytes) {
  TCommParams p;
  // The stated length of 6 is used to step past A's two extra bytes, so B is still found and read
  // as 8.
  ASSERT_TRUE(p.Deserialize(Cat({Header(2), Entry("A", 1, 6, Bytes({7, 0, 0, 0, 9, 9})),
                                 Entry("B", 1, 4, Bytes({8, 0, 0, 0}))})));
  EXPECT_EQ(p.ReadIntegerParam("A"), 7);
  EXPECT_EQ(p.ReadIntegerParam("B"), 8);
}

TEST(LibBaseCommParams, BooleanByteOtherThanOneReadsFalse) {
  // Only the byte 1 reads as true; 0, 2 and 255 all read false.
  for (int byte : {0, 2, 255}) {
    TCommParams p;
    ASSERT_TRUE(p.Deserialize(Cat({Header(1), Entry("b", 6, 1, Bytes({byte}))})));
    EXPECT_FALSE(p.ReadBooleanParam("b")) << byte;
  }
}

TEST(LibBaseCommParams, InvalidUtf8BecomesReplacementCharacter) {
  TCommParams p;
  ASSERT_TRUE(p.Deserialize(Cat({Header(1), Entry("s", 8, 2, Bytes({'a', 0xFF}))})));
  // The stray 0xFF is turned into U+FFFD, whose UTF-8 form is EF BF BD, while the valid 'a' before
  // it is kept.
  EXPECT_EQ(p.ReadStringParam("s"), "a\xEF\xBF\xBD");
}

TEST(LibBaseCommParams, NamesMatchIgnoringAsciiCaseOnly) {
  TCommParams p;
  p.CreateIntegerParam("Count", 5);
  p.CreateStringParam("\xC3\x89", "upper");  // É
  // Case is folded for ASCII letters only: "count" and "COUNT" find "Count", but É and é are two
  // different names.
  EXPECT_EQ(p.ReadIntegerParam("count", false, 0), 5);
  EXPECT_EQ(p.ReadIntegerParam("COUNT"), 5);
  EXPECT_TRUE(p.ParamExists("\xC3\x89"));
  EXPECT_FALSE(p.ParamExists("\xC3\xA9"));  // é is another name
  EXPECT_EQ(p.ParamType("cOuNt"), TCommParamType::ptInteger);
  EXPECT_EQ(p.ParamType("none"), TCommParamType::ptInvalid);
}

TEST(LibBaseCommParams, ReadsRaiseOrGiveTheDefault) {
  TCommParams p;
  p.CreateIntegerParam("n", 1);
  // A read must match the stored kind exactly, so an integer cannot be read as cardinal or int64.
  EXPECT_THROW(p.ReadCardinalParam("n"), EInvalidParamType);
  EXPECT_THROW(p.ReadInt64Param("n"), EInvalidParamType);
  EXPECT_THROW(p.ReadStringParam("missing"), EParamNotFound);
  // With the second argument true, a mismatched kind or a missing name gives the supplied default
  // instead of an exception.
  EXPECT_EQ(p.ReadCardinalParam("n", true, 9u), 9u);
  EXPECT_EQ(p.ReadStringParam("missing", true, "dflt"), "dflt");
  try {
    p.ReadBytesParam("missing");
    FAIL();
  } catch (const EParamNotFound& e) {
    EXPECT_STREQ(e.what(), "Parameter not found");
  }
  try {
    p.ReadBooleanParam("n");
    FAIL();
  } catch (const EInvalidParamType& e) {
    EXPECT_STREQ(e.what(), "Invalid parameter type");
  }
}

TEST(LibBaseCommParams, LongNameIsCutTo255InMemoryAndInBytes) {
  TCommParams p;
  const std::string name(300, 'n');
  // The name is cut to 255 characters when created, so it fits the one-byte length. The output is
  // 5 header bytes + 1 length + 255 name + 1 type + 4 data length + 4 data = 270 bytes, and
  // bytes[5] is the name length.
  p.CreateIntegerParam(name, 1);
  EXPECT_EQ(p.GetParam(0)->Name(), std::string(255, 'n'));
  const TBytes bytes = p.Serialize();
  EXPECT_EQ(bytes[5], 255);
  EXPECT_EQ(bytes.size(), 5u + 1 + 255 + 1 + 4 + 4);
  // 255 upper-case 'N' still find the name, because ASCII case is ignored at full length.
  EXPECT_EQ(p.ReadIntegerParam(std::string(255, 'N')), 1);
  TCommParams q;
  ASSERT_TRUE(q.Deserialize(bytes));
  EXPECT_EQ(q.GetParam(0)->Name(), std::string(255, 'n'));
}

TEST(LibBaseCommParams, NonAsciiNameTravelsInWindows1252) {
  TCommParams p;
  p.CreateIntegerParam("Pre\xC3\xA7o", 1);  // Preço
  const TBytes bytes = p.Serialize();
  // The six UTF-8 bytes of the name become five one-byte Windows-1252 characters, so the length
  // byte is 5. 'ç' is 0xE7 at offset 9, which is 5 header bytes + 1 length byte + "Pre".
  EXPECT_EQ(bytes[5], 5);
  EXPECT_EQ(bytes[9], 0xE7);
  TCommParams q;
  ASSERT_TRUE(q.Deserialize(bytes));
  // Decoding turns the name back into the same UTF-8 text.
  EXPECT_EQ(q.GetParam(0)->Name(), "Pre\xC3\xA7o");
}

TEST(LibBaseCommParams, ClearLoadAndCacheFollowChanges) {
  TCommParams p;
  p.CreateIntegerParam("a", 1);
  EXPECT_TRUE(p.ParamExists("a"));
  const TBytes first = p.Serialize();
  p.CreateIntegerParam("b", 2);  // a change drops the cache and the index
  EXPECT_NE(p.Serialize(), first);
  EXPECT_TRUE(p.ParamExists("b"));

  TCommParams copy;
  // LoadParams fills copy with its own params: clearing p afterwards leaves copy's "b" readable.
  copy.LoadParams(p);
  EXPECT_EQ(copy.Serialize(), p.Serialize());
  p.ClearParams();
  EXPECT_FALSE(p.ParamExists("a"));
  // GetParam on an index past the end returns nullptr rather than throwing.
  EXPECT_EQ(p.GetParam(0), nullptr);
  EXPECT_EQ(copy.ReadIntegerParam("b"), 2);
}

TEST(LibBaseCommParams, DuplicateNameKeepsTheFirstForLookups) {
  TCommParams p;
  // Names equal apart from case are both kept, and either spelling finds the first. Adding another
  // "A" later still does not change which one a lookup returns.
  ASSERT_TRUE(p.Deserialize(Cat({Header(2), Entry("A", 1, 4, Bytes({1, 0, 0, 0})), Entry("a", 1, 4, Bytes({2, 0, 0, 0}))})));
  EXPECT_EQ(p.GetCount(), 2);
  EXPECT_EQ(p.ReadIntegerParam("A"), 1);
  p.CreateIntegerParam("A", 3);
  EXPECT_EQ(p.ReadIntegerParam("a"), 1);
}

TEST(LibBaseCommParams, DottedPrefix) {
  TCommParams p;
  std::string prefix = "PTZ";
  // The dot is added only when DottedParamNames is set and the prefix is not empty.
  p.DottedParamPrefix(prefix);
  EXPECT_EQ(prefix, "PTZ");
  p.DottedParamNames = true;
  p.DottedParamPrefix(prefix);
  EXPECT_EQ(prefix, "PTZ.");
  std::string empty;
  p.DottedParamPrefix(empty);
  EXPECT_EQ(empty, "");
}

TEST(LibBaseCommParams, AnalyseDiffWritesChangedValuesInNewNameOrder) {
  TCommParams oldSet, newSet;
  oldSet.CreateIntegerParam("A", 1);
  oldSet.CreateStringParam("B", "x");
  newSet.CreateStringParam("B", "y");
  newSet.CreateIntegerParam("A", 1);
  newSet.CreateIntegerParam("C", 5);
  std::string diff = "stale";
  // Only names present in both sets are compared. "C" is new and "A" is unchanged, so only B gets
  // a "name: old -> new" line with CRLF. Whatever diff held before is replaced.
  EXPECT_TRUE(oldSet.AnalyseDiff(newSet, diff));
  EXPECT_EQ(diff, "B: x -> y\r\n");
  // AnalyseDiff sorts the params of the set passed to it, which is why "A" now comes first.
  EXPECT_EQ(newSet.GetParam(0)->Name(), "A");  // the new set is sorted by name
}

TEST(LibBaseCommParams, AnalyseDiffKindsAndCallback) {
  TCommParams oldSet, newSet;
  oldSet.CreateBytesParam("Data", Bytes({1}));
  newSet.CreateBytesParam("Data", Bytes({2}));
  oldSet.CreateBooleanParam("On", true);
  newSet.CreateBooleanParam("on", false);
  oldSet.CreateStringParam("Pwd", "a");
  newSet.CreateStringParam("Pwd", "b");
  oldSet.CreateStringParam("Text", "line1\r\nline2");
  newSet.CreateStringParam("Text", "x");
  oldSet.CreateIntegerParam("Kind", 1);
  newSet.CreateInt64Param("Kind", 2);  // another kind: not reported
  oldSet.CreateDoubleParam("N", std::numeric_limits<double>::quiet_NaN());
  newSet.CreateDoubleParam("N", std::numeric_limits<double>::quiet_NaN());  // differs, same text
  oldSet.CreateStringParam("Skip", "1");
  newSet.CreateStringParam("Skip", "2");

  std::string diff;
  // Returning 0 keeps the entry, with the texts as the callback left them. Returning 2 leaves Skip
  // out, as the expected text shows.
  TCommParamsDiffCallback callback = [](std::string& param, std::string& o, std::string& n) {
    if (param == "Pwd") {
      o = n = "***";
      return 0;
    }
    if (param == "Skip") return 2;
    return 0;
  };
  EXPECT_TRUE(oldSet.AnalyseDiff(newSet, diff, callback));
  // Lines follow name order. Bytes, NaN and the masked Pwd show the name alone, since their two
  // texts are equal. On and on match ignoring case. The CR and LF in Text each became a space.
  // Kind differs from integer to int64, so it is left out.
  EXPECT_EQ(diff, "Data\r\nN\r\nOn: True -> False\r\nPwd\r\nText: line1  line2 -> x\r\n");

  TCommParams same1, same2;
  same1.CreateIntegerParam("A", 1);
  same2.CreateIntegerParam("A", 1);
  // When nothing changed, the result is false and diff is emptied.
  EXPECT_FALSE(same1.AnalyseDiff(same2, diff));
  EXPECT_EQ(diff, "");
}

TEST(LibBaseCommParams, AnalyseDiffNumberAndDateTexts) {
  TCommParams oldSet, newSet;
  oldSet.CreateDateTimeParam("When", EncodeDateTime(2024, 1, 2, 3, 4, 5, 0));
  newSet.CreateDateTimeParam("When", EncodeDate(2024, 1, 3));
  oldSet.CreateDoubleParam("D", 1.5);
  newSet.CreateDoubleParam("D", 0.1);
  oldSet.CreateSingleParam("S", 0.1f);
  newSet.CreateSingleParam("S", 2.5f);
  oldSet.CreateDateTimeParam("Z", 1e300);  // no date: written as a number
  newSet.CreateDateTimeParam("Z", std::numeric_limits<double>::quiet_NaN());
  oldSet.CreateCardinalParam("U", 4000000000u);
  newSet.CreateCardinalParam("U", 1);
  std::string diff;
  ASSERT_TRUE(oldSet.AnalyseDiff(newSet, diff));
  // Doubles and singles print in shortest form, so the single 0.1 shows as 0.1. The cardinal
  // prints unsigned. A date-time prints through DateTimeToStr, except that 1e300 and NaN, which
  // have no date, print as number text.
  EXPECT_EQ(diff, "D: 1.5 -> 0.1\r\nS: 0.1 -> 2.5\r\nU: 4000000000 -> 1\r\n"
                  "When: " + DateTimeToStr(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0)) + " -> " +
                      DateTimeToStr(EncodeDate(2024, 1, 3)) + "\r\nZ: 1E300 -> NAN\r\n");
}

TEST(LibBaseDiffAnalyserUtils, AddDiffValueAndDiffSubstrings) {
  std::string diff;
  // The last argument true adds the values, but with both empty only the name "P" is written. A
  // line break in a value becomes a space, and false writes the name alone.
  TDiffAnalyserUtils::AddDiffValue("P", "", "", diff, true);
  TDiffAnalyserUtils::AddDiffValue("Q", "a\nb", "c", diff, true);
  TDiffAnalyserUtils::AddDiffValue("R", "a", "c", diff, false);
  EXPECT_EQ(diff, "P\r\nQ: a b -> c\r\nR\r\n");

  std::string o = "a,b", n = "b,c";
  // The lists are split on ','. Afterwards the old text names what was added and the new text what
  // was deleted, so the usual "old -> new" layout reads as the added caption, then c, then the
  // deleted caption followed by a.
  TDiffAnalyserUtils::DiffSubstrings(o, n, ',');
  EXPECT_EQ(o, AuditEventCaption(TAuditEvent::aeAdded) + " -> c; " + AuditEventCaption(TAuditEvent::aeDeleted));
  EXPECT_EQ(n, "a");
  o = "a";
  n = "a,x";
  TDiffAnalyserUtils::DiffSubstrings(o, n, ',');
  EXPECT_EQ(o, AuditEventCaption(TAuditEvent::aeAdded));
  EXPECT_EQ(n, "x");
  o = "a,B";
  // The same items in another order, case and spacing count as no change, so both strings are left
  // as they were.
  n = "b , A";
  TDiffAnalyserUtils::DiffSubstrings(o, n, ',');
  EXPECT_EQ(o, "a,B");
  EXPECT_EQ(n, "b , A");
  EXPECT_EQ(AuditEventCaption(TAuditEvent::aeNone), "");
}

}  // namespace
}  // namespace sentrova::base
