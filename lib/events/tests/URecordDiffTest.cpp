/*
 * Tests the record diff analyser, which walks the fields of a described struct and reports each
 * changed field as a "name: old -> new" line ending in CR LF, or as a list of entries. The test
 * record holds one field of every kind the analyser prints or skips, and nested structs give
 * dotted names. A callback can rename a field, replace its values or drop it. Values are formatted
 * through the global format settings, so each test sets a fixed locale with a decimal comma and
 * day-first dates while it runs.
 */
#include "lib/events/URecordDiff.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace sentrova::events {
namespace test_diff {

using namespace sentrova::base;

enum class TDiffKind : std::uint8_t { dkOne, dkTwo };
// Describing the enum lets the analyser print values by name, "dkOne" and "dkTwo".
BOOST_DESCRIBE_ENUM(TDiffKind, dkOne, dkTwo)

struct TDiffDeep {
  std::string Tag;
};
BOOST_DESCRIBE_STRUCT(TDiffDeep, (), (Tag))

struct TDiffGeneral {
  std::string Name;
  std::int32_t Size = 0;
  TDiffDeep Deep;
};
// Nested described structs give dotted field names such as "General.Deep.Tag".
BOOST_DESCRIBE_STRUCT(TDiffGeneral, (), (Name, Size, Deep))

// One field of every kind the comparison knows or passes over.
struct TDiffRecord {
  std::string Name;
  TDiffGeneral General;
  TBytes Data;
  bool Active = false;
  // Declared below as a date-time field, so it prints in date and time form.
  TDateTime When = 0;
  double Ratio = 0;
  TQUID Id;
  TSet<TDiffKind> Kinds;
  TLatLngValue Lat;
  TLatLngValues Where;
  TSafeString Password;
  TDiffKind Kind = TDiffKind::dkOne;
  std::uint32_t Flags = 0;
  std::int64_t Big = 0;
  char Letter = 'a';
  TStringArray Names;
};
// Diff lines follow the order of the fields in this list.
BOOST_DESCRIBE_STRUCT(TDiffRecord, (),
                      (Name, General, Data, Active, When, Ratio, Id, Kinds, Lat, Where, Password, Kind, Flags, Big,
                       Letter, Names))
SENTROVA_DATETIME_FIELDS(TDiffRecord, When)

}  // namespace test_diff

namespace {

using namespace test_diff;

// Day-first dates and a decimal comma for the length of a test.
class TLocale {
 public:
  // The constructor saves the current settings before replacing them and the destructor puts them
  // back, so a failing test does not change the locale of later tests.
  TLocale() : saved_(GetFormatSettings()) {
    TFormatSettings s;
    s.DecimalSeparator = ",";
    s.DateSeparator = "/";
    s.ShortDateFormat = "dd/mm/yyyy";
    s.LongTimeFormat = "hh:nn:ss";
    SetFormatSettings(s);
  }
  ~TLocale() { SetFormatSettings(saved_); }

 private:
  TFormatSettings saved_;
};

const TQUID kId = TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");

TDiffRecord Before() {
  TDiffRecord r;
  r.Name = "A";
  r.General = {"x", 1, {"t"}};
  r.Data = {1};
  r.When = EncodeDate(2024, 1, 2);
  r.Ratio = 1.5;
  r.Password = "old secret";
  // All bits set in an unsigned 32-bit field; the diff prints this as -1.
  r.Flags = 0xFFFFFFFFu;
  r.Big = 1;
  r.Names = {"p"};
  return r;
}

TDiffRecord After() {
  TDiffRecord r = Before();
  r.Name = "B";
  r.General.Name = "y";
  r.General.Deep.Tag = "u";
  r.Data = {1, 2};
  r.Active = true;
  r.When = EncodeDateTime(2024, 1, 2, 3, 4, 5, 0);
  r.Ratio = 2;
  r.Id = kId;
  r.Kinds.Include(TDiffKind::dkTwo);
  r.Lat = 12.5f;
  r.Where.Lng = 3.0f;
  r.Password = "new secret";
  r.Kind = TDiffKind::dkTwo;
  r.Flags = 0;
  // 2 to the 40th, 1099511627776, checks that 64-bit values print in full.
  r.Big = std::int64_t{1} << 40;
  r.Letter = 'b';
  r.Names = {"q"};
  return r;
}

// "Data" and "Password" appear by name only, with no values. When drops the time part while it is
// zero, and Ratio uses the decimal comma.
const std::string kAllLines =
    "Name: A -> B\r\n"
    "General.Name: x -> y\r\n"
    "General.Deep.Tag: t -> u\r\n"
    "Data\r\n"
    "Active: False -> True\r\n"
    "When: 02/01/2024 -> 02/01/2024 03:04:05\r\n"
    "Ratio: 1,5 -> 2\r\n"
    "Id: 00000000-0000-0000-0000-000000000000 -> 0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d\r\n"
    "Password\r\n"
    "Kind: dkOne -> dkTwo\r\n"
    "Flags: -1 -> 0\r\n"
    "Big: 1 -> 1099511627776\r\n"
    "Letter: a -> b\r\n";

TEST(LibEventsRecordDiff, EveryKindGivesItsLine) {
  TLocale locale;
  std::string text = "stale";
  EXPECT_TRUE(TRecordDiffAnalyser<TDiffRecord>::AnalyseDiff(Before(), After(), text, nullptr));
  EXPECT_EQ(text, kAllLines);  // sets, coordinates and string arrays never give a line
  // The secret text appears nowhere in the output.
  EXPECT_EQ(text.find("secret"), std::string::npos);

  TRecordDiffDataList list;
  ASSERT_TRUE(TRecordDiffAnalyser<TDiffRecord>::AnalyseDiff(Before(), After(), list));
  // Entries keep the line order: index 1 is the nested General.Name and index 8 is Password.
  EXPECT_EQ(list[1].FieldName, "General.Name");
  EXPECT_EQ(list[8].OldValue, "");  // the secret's entry carries no text
  EXPECT_EQ(list[8].NewValue, "");

  // With no change the result is false and the earlier text is replaced by an empty string.
  EXPECT_FALSE(TRecordDiffAnalyser<TDiffRecord>::AnalyseDiff(Before(), Before(), text, nullptr));
  EXPECT_EQ(text, "");
}

TEST(LibEventsRecordDiff, CallbackAnswersAndValueTexts) {
  TDiffRecord a = Before(), b = Before();
  b.Name = "two\r\nlines";
  b.Active = true;
  b.Big = 5;
  b.Password = "changed";
  // A callback returning 0 keeps the field and 1 keeps its name only, while 2 drops it. A callback
  // can also rewrite the values; equal values then give the name alone, as for Name here.
  const auto callback = [](std::string& name, std::string& oldValue, std::string& newValue) {
    if (name == "Active") return 1;
    if (name == "Big") return 2;
    if (name == "Name") oldValue = newValue = "***";
    return 0;
  };
  EXPECT_EQ(TRecordDiffAnalyser<TDiffRecord>::AnalyseDiff(a, b, callback), "Name\r\nActive\r\nPassword\r\n");
  // Without a callback, CR and LF in a value each become a space, giving "two  lines".
  EXPECT_EQ(TRecordDiffAnalyser<TDiffRecord>::AnalyseDiff(a, b, nullptr),
            "Name: A -> two  lines\r\nActive: False -> True\r\nPassword\r\nBig: 1 -> 5\r\n");

  // A callback may rename the field too; its exception reaches the caller.
  const auto rename = [](std::string& name, std::string&, std::string&) {
    name = "[" + name + "]";
    return 0;
  };
  // The new name appears at the start of the line, before ": ".
  EXPECT_EQ(TRecordDiffAnalyser<TDiffRecord>::AnalyseDiff(a, b, rename).substr(0, 8), "[Name]: ");
  const auto raises = [](std::string&, std::string&, std::string&) -> int { throw std::runtime_error("no"); };
  EXPECT_THROW(TRecordDiffAnalyser<TDiffRecord>::AnalyseDiff(a, b, raises), std::runtime_error);

  // Two NaNs differ as numbers but not as texts: the name alone.
  a.Ratio = b.Ratio = std::numeric_limits<double>::quiet_NaN();
  b = a;
  std::string text;
  // The NaN field still counts as changed, so the result is true.
  EXPECT_TRUE(TRecordDiffAnalyser<TDiffRecord>::AnalyseDiff(a, b, text, nullptr));
  EXPECT_EQ(text, "Ratio\r\n");
}

TEST(LibEventsRecordDiff, AListWithEntriesStaysTrue) {
  TRecordDiffDataList list;
  list.Add("Earlier", "1", "2");
  // Nothing differs, yet the result is true because the list already holds an entry; no entry is
  // added.
  EXPECT_TRUE(TRecordDiffAnalyser<TDiffRecord>::AnalyseDiff(Before(), Before(), list));
  EXPECT_EQ(list.Count(), 1);
  const TDiffRecord before = Before(), after = After();
  // This form compares two objects through pointers and a description, and prefixes every field
  // name with the given text.
  EXPECT_TRUE(TRecordDiffAnalyser<>::AnalyseDiff(RecordDescriptionOf<TDiffGeneral>(), &before.General,
                                                 &after.General, list, "Cfg."));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[2].FieldName, "Cfg.Deep.Tag");
  // MakeAuditComplement joins every entry, earlier ones included, in the same line format.
  EXPECT_EQ(list.MakeAuditComplement(nullptr), "Earlier: 1 -> 2\r\nCfg.Name: x -> y\r\nCfg.Deep.Tag: t -> u\r\n");

  TRecordDiffDataList same;
  same.Add("Equal", "v", "v");
  same.Add("Empty", "", "");
  // Equal old and new values, whether empty or not, give the name alone.
  EXPECT_EQ(same.MakeAuditComplement(nullptr), "Equal\r\nEmpty\r\n");
}

}  // namespace
}  // namespace sentrova::events
