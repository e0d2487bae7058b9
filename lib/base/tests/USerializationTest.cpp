/*
 * Tests turning described structs and classes into named parameter sets and back. A record's
 * fields are walked in declaration order, and each becomes a parameter whose kind is chosen by its
 * C++ type. Loading matches names and enumeration identifiers ignoring ASCII case and skips
 * parameters that name no field. It stops with false at the first missing required field, so
 * earlier fields are updated and later ones keep their values. Class serialization follows the
 * object's actual class and writes its own fields before its parent's, and points and rectangles
 * have fixed byte forms.
 */
#include "lib/base/USerialization.h"

#include <gtest/gtest.h>

#include <boost/preprocessor/repetition/repeat.hpp>

namespace sentrova::base {
namespace test {

enum class TFruit { frApple, frBanana, frCherry };
// Describing the enumeration makes its identifiers available, and enum fields travel as identifier
// text.
BOOST_DESCRIBE_ENUM(TFruit, frApple, frBanana, frCherry)

struct TSmall {
  std::string Name;
  std::int32_t Count = 0;
  // A bool is saved as the string "True" or "False" rather than as a number.
  bool Active = false;
  TDateTime When = 0;
};
// SENTROVA_DATETIME_FIELDS tags When so that its type name reads TDateTime and it is saved as a
// double.
BOOST_DESCRIBE_STRUCT(TSmall, (), (Name, Count, Active, When))
SENTROVA_DATETIME_FIELDS(TSmall, When)

struct TInner {
  std::string Title;
  std::int32_t Size = 0;
};
BOOST_DESCRIBE_STRUCT(TInner, (), (Title, Size))

struct TWide {
  std::uint8_t B = 0;
  std::int16_t S = 0;
  std::uint32_t C = 0;
  std::int64_t L = 0;
  float F = 0;
  TFruit Fruit = TFruit::frApple;
  char A = 0;
  char16_t W = 0;
  // The set is saved as two bytes of member bits; including frBanana, ordinal 1, sets bit 1 and
  // gives {2, 0}.
  TSet<TFruit, 2> Fruits;
  TQUID Id;
  TLatLngValue Lat;
  TSafeString Secret;
  TInner Inner;
  TBytes Raw;
  TStringArray Names;
  TIntegerArray Numbers;
  // This wrapper describes no fields, so it is saved as a field-less parameter set, and loading
  // leaves its items untouched.
  TSerializableStringArray Wrapped;
  // vector<double> has no parameter mapping, so it is only saved or loaded through a
  // caller-supplied callback.
  std::vector<double> Unsupported;
};
BOOST_DESCRIBE_STRUCT(TWide, (), (B, S, C, L, F, Fruit, A, W, Fruits, Id, Lat, Secret, Inner, Raw, Names,
                                  Numbers, Wrapped, Unsupported))

// A class with a private field; only public fields take part.
class TPlain {
 public:
  std::string Visible = "v";
  void SetHidden(int v) { hidden_ = v; }

 private:
  int hidden_ = 0;
  // hidden_ is described as private, and only the public list takes part in class serialization.
  BOOST_DESCRIBE_CLASS(TPlain, (), (Visible), (), (hidden_))
};

// A field of this type is saved as ptBytes holding whatever Serialize returns, and is restored
// through Deserialize.
class TBlob {
 public:
  TBytes Serialize() const { return Payload; }
  bool Deserialize(const TBytes& data) {
    Payload = data;
    return true;
  }
  TBytes Payload;
};

class TParent : public TDescribedObject {
 public:
  std::int32_t ParentField = 1;
  std::string Shared = "p";
  // SENTROVA_CLASS supplies the class name, base list and field list that class serialization
  // reads through the actual object.
  SENTROVA_CLASS(TParent, (), (ParentField, Shared))
};

class TChild : public TParent {
 public:
  std::string ChildField = "c";
  // An owned object field goes out through the pointed-to object's own Serialize; with no object
  // the save and the load both fail.
  std::unique_ptr<TBlob> Blob = std::make_unique<TBlob>();
  SENTROVA_CLASS(TChild, (TParent), (ChildField, Blob))
};

// 200 identifiers, well past what BOOST_DESCRIBE_ENUM takes: lv0 .. lv199.
#define TEST_LONG_ENUM_ITEM(z, n, _) (lv##n)
// The long form takes any number of items, stores them in std::uint8_t, and numbers them in order,
// so lv137 equals 137.
SENTROVA_LONG_ENUM(TLongKind, std::uint8_t, BOOST_PP_REPEAT(200, TEST_LONG_ENUM_ITEM, _))
#undef TEST_LONG_ENUM_ITEM

struct TWithLong {
  TLongKind Kind = TLongKind::lv0;
  TAuditEvent Event = TAuditEvent::aeNone;
};
BOOST_DESCRIBE_STRUCT(TWithLong, (), (Kind, Event))

}  // namespace test

namespace {
using namespace test;

// Pairs each parameter's name with its type in stored order, so one comparison checks both order
// and kinds.
std::vector<std::pair<std::string, TCommParamType>> Layout(TCommParams& p) {
  std::vector<std::pair<std::string, TCommParamType>> out;
  for (int i = 0; i < p.GetCount(); ++i) out.emplace_back(p.GetParam(i)->Name(), p.GetParam(i)->GetParamType());
  return out;
}

TEST(LibBaseRecordSerialization, SmallRecordSavesByNameInDeclarationOrder) {
  TSmall r{"a", 2, true, 45000.5};
  TCommParams p;
  ASSERT_TRUE(TRecordSerialization::SaveParams(r, p));
  using enum TCommParamType;
  EXPECT_EQ(Layout(p), (std::vector<std::pair<std::string, TCommParamType>>{
                           {"Name", ptString}, {"Count", ptInteger}, {"Active", ptString}, {"When", ptDouble}}));
  // The bool field becomes "True" here because Active is true.
  EXPECT_EQ(p.ReadStringParam("Active"), "True");

  // The exact bytes are those of the same set written by hand.
  TCommParams hand;
  hand.CreateStringParam("Name", "a");
  hand.CreateIntegerParam("Count", 2);
  hand.CreateStringParam("Active", "True");
  hand.CreateDoubleParam("When", 45000.5);
  // Equal bytes show that Serialize is just SaveParams followed by the parameter set's own byte
  // form.
  EXPECT_EQ(TRecordSerialization::Serialize(r), hand.Serialize());

  TSmall back;
  ASSERT_TRUE(TRecordSerialization::Deserialize(back, hand.Serialize()));
  EXPECT_EQ(back.Name, "a");
  EXPECT_EQ(back.Count, 2);
  EXPECT_TRUE(back.Active);
  EXPECT_EQ(back.When, 45000.5);
}

TEST(LibBaseRecordSerialization, LoadsWithMissingOrOtherFields) {
  TCommParams noCount;
  noCount.CreateStringParam("Name", "n");
  noCount.CreateStringParam("Active", "True");
  noCount.CreateDoubleParam("When", 3);
  TSmall r{"old", 7, false, 1};
  // Count is an integer and therefore required; its absence ends the load at the second field.
  EXPECT_FALSE(TRecordSerialization::LoadParams(r, noCount));
  EXPECT_EQ(r.Name, "n");    // before the failure: updated
  EXPECT_EQ(r.Count, 7);
  EXPECT_FALSE(r.Active);    // after it: as it was
  EXPECT_EQ(r.When, 1);

  TCommParams noName;
  noName.CreateIntegerParam("count", 4);
  noName.CreateStringParam("active", "true");  // names and identifiers ignore ASCII case
  noName.CreateDoubleParam("WHEN", 2);
  noName.CreateStringParam("Extra", "ignored");
  // Name is missing yet the load succeeds and Name becomes empty, so string fields are optional.
  // Extra names no field and is skipped.
  ASSERT_TRUE(TRecordSerialization::LoadParams(r, noName));
  EXPECT_EQ(r.Name, "");
  EXPECT_EQ(r.Count, 4);
  EXPECT_TRUE(r.Active);

  TCommParams wrongKind;
  wrongKind.CreateInt64Param("Count", 4);
  // A parameter of the wrong kind counts as missing for a required integer, even when the name
  // matches.
  EXPECT_FALSE(TRecordSerialization::LoadParams(r, wrongKind));

  // Bytes that are not a parameter set act as an empty set: Count is missing.
  EXPECT_FALSE(TRecordSerialization::Deserialize(r, TBytes{9, 9}));
}

TEST(LibBaseRecordSerialization, EveryFieldKind) {
  TWide w;
  w.B = 200;
  w.S = -3;
  // Saved as a 32-bit integer parameter, this value reads back as -16 and loads as the same
  // unsigned value.
  w.C = 0xFFFFFFF0u;
  w.L = -(std::int64_t{1} << 40);
  w.F = 0.5f;
  w.Fruit = TFruit::frCherry;
  w.A = 'q';
  w.W = u'\u00e9';
  w.Fruits.Include(TFruit::frBanana);
  w.Id = TQUID::CreateNew("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
  w.Lat = 12.5f;
  w.Secret = TSafeString("pw");
  w.Inner = {"in", 9};
  w.Raw = {1, 2};
  w.Names = {"x", "y"};
  w.Numbers = {3, -4};
  w.Wrapped.Add("never seen");
  w.Unsupported = {1.0};

  std::vector<std::string> unsupportedSeen;
  // The callback runs for each unsupported field on both save and load, with the field name and
  // the parameter set. The ParamExists check makes the load-time call return without adding a
  // duplicate.
  TUnsupportedFieldTypeProc proc = [&](const std::string& name, TCommParams& params) {
    unsupportedSeen.push_back(name);
    if (params.ParamExists("Unsupported")) return;
    params.CreateStringParam("Unsupported", "custom");
  };
  TCommParams p;
  ASSERT_TRUE(TRecordSerialization::SaveParams(w, p, proc));
  using enum TCommParamType;
  EXPECT_EQ(Layout(p), (std::vector<std::pair<std::string, TCommParamType>>{
                           {"B", ptInteger}, {"S", ptInteger}, {"C", ptInteger}, {"L", ptInt64},
                           {"F", ptDouble}, {"Fruit", ptString}, {"A", ptAnsiString}, {"W", ptString},
                           {"Fruits", ptBytes}, {"Id", ptString}, {"Lat", ptSingle}, {"Secret", ptString},
                           {"Inner", ptBytes}, {"Raw", ptBytes}, {"Names", ptBytes}, {"Numbers", ptString},
                           {"Wrapped", ptBytes}, {"Unsupported", ptString}}));
  // A 32-bit unsigned field shares the signed integer parameter, so 0xFFFFFFF0 is read here as
  // -16.
  EXPECT_EQ(p.ReadIntegerParam("C"), -16);
  EXPECT_EQ(p.ReadStringParam("Fruit"), "frCherry");
  EXPECT_EQ(p.ReadBytesParam("Fruits"), (TBytes{2, 0}));
  EXPECT_EQ(p.ReadStringParam("Id"), "0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d");
  EXPECT_EQ(p.ReadStringParam("Secret"), "pw");
  // Integer arrays travel as comma-separated text, not as bytes.
  EXPECT_EQ(p.ReadStringParam("Numbers"), "3,-4");
  EXPECT_EQ(p.ReadBytesParam("Wrapped"), (TBytes{1, 0, 0, 0, 0}));  // the serializer sees no field in it
  EXPECT_EQ(p.ReadBytesParam("Names"), TStringArrayHelper::Serialize({"x", "y"}));
  TCommParams inner;
  // A nested record is stored as the byte form of its own parameter set.
  ASSERT_TRUE(inner.Deserialize(p.ReadBytesParam("Inner")));
  EXPECT_EQ(inner.ReadStringParam("Title"), "in");

  TWide back;
  // This item survives the load because the wrapper's saved set has no fields to apply.
  back.Wrapped.Add("kept");
  ASSERT_TRUE(TRecordSerialization::LoadParams(back, p, proc));
  EXPECT_EQ(back.B, 200);
  EXPECT_EQ(back.S, -3);
  EXPECT_EQ(back.C, 0xFFFFFFF0u);
  EXPECT_EQ(back.L, w.L);
  EXPECT_EQ(back.F, 0.5f);
  EXPECT_EQ(back.Fruit, TFruit::frCherry);
  EXPECT_EQ(back.A, 'q');
  EXPECT_EQ(back.W, u'\u00e9');
  EXPECT_TRUE(back.Fruits == w.Fruits);
  EXPECT_EQ(back.Id, w.Id);
  EXPECT_EQ(back.Lat, 12.5f);
  EXPECT_EQ(back.Secret.AsString(), "pw");
  EXPECT_EQ(back.Inner.Title, "in");
  EXPECT_EQ(back.Inner.Size, 9);
  EXPECT_EQ(back.Raw, w.Raw);
  EXPECT_EQ(back.Names, w.Names);
  EXPECT_EQ(back.Numbers, w.Numbers);
  EXPECT_EQ(back.Wrapped.Items(), TStringArray{"kept"});
  // Two entries: one call from the save and one from the load.
  EXPECT_EQ(unsupportedSeen, (std::vector<std::string>{"Unsupported", "Unsupported"}));

  // Without a callback an unsupported field is skipped.
  TCommParams q;
  ASSERT_TRUE(TRecordSerialization::SaveParams(w, q));
  EXPECT_FALSE(q.ParamExists("Unsupported"));
}

TEST(LibBaseRecordSerialization, DefaultsOfMissingParameters) {
  TCommParams p;  // only the required numbers and the coordinate
  // Integers, 64-bit integers, doubles and single coordinates are required, so each is supplied
  // here.
  for (const char* n : {"B", "S", "C"}) p.CreateIntegerParam(n, 1);
  p.CreateInt64Param("L", 1);
  p.CreateDoubleParam("F", 1);
  p.CreateSingleParam("Lat", 1);
  p.CreateStringParam("Id", "not an id");
  TWide w;
  w.Fruit = TFruit::frBanana;
  w.Id = TQUID::CreateNew();
  w.Names = {"kept"};
  w.Numbers = {1};
  w.Fruits.Include(TFruit::frApple);
  w.Inner.Size = 5;  // loads from an empty set: Size is required, so it stays
  ASSERT_TRUE(TRecordSerialization::LoadParams(w, p));
  // Missing optional parameters take different defaults by kind: an absent identifier leaves the
  // enum, malformed id text zeroes it, and absent byte arrays keep their value. Absent text arrays
  // and sets become empty, and an absent char becomes zero.
  EXPECT_EQ(w.Fruit, TFruit::frBanana);  // missing identifier: unchanged
  EXPECT_TRUE(w.Id.IsEmpty());           // malformed text: zero id
  EXPECT_EQ(w.Names, TStringArray{"kept"});
  EXPECT_TRUE(w.Numbers.empty());
  EXPECT_TRUE(w.Fruits.IsEmpty());
  EXPECT_EQ(w.A, '\0');
  // The nested load fails on its required Size and leaves it at 5, yet the outer load still
  // returns true.
  EXPECT_EQ(w.Inner.Size, 5);

  TCommParams unknown = p;
  unknown.CreateStringParam("Fruit", "frDurian");
  ASSERT_TRUE(TRecordSerialization::LoadParams(w, unknown));
  EXPECT_EQ(w.Fruit, TFruit::frBanana);  // unknown identifier: unchanged
  TCommParams other = p;
  other.CreateStringParam("fruit", "FRAPPLE");
  ASSERT_TRUE(TRecordSerialization::LoadParams(w, other));
  // Both the parameter name and the identifier match ignoring case.
  EXPECT_EQ(w.Fruit, TFruit::frApple);

  TCommParams noLat = p;
  noLat.ClearParams();
  for (const char* n : {"B", "S", "C"}) noLat.CreateIntegerParam(n, 1);
  noLat.CreateInt64Param("L", 1);
  noLat.CreateDoubleParam("F", 1);
  EXPECT_FALSE(TRecordSerialization::LoadParams(w, noLat));  // coordinates are required
}

TEST(LibBaseEnumIdentifiers, Table) {
  EXPECT_EQ(EnumToIdentifier(TFruit::frBanana), "frBanana");
  // A value outside the described items has no identifier and gives an empty string.
  EXPECT_EQ(EnumToIdentifier(static_cast<TFruit>(42)), "");
  TFruit f = TFruit::frApple;
  EXPECT_TRUE(IdentifierToEnum("FRCHERRY", f));
  EXPECT_EQ(f, TFruit::frCherry);
  // An empty identifier matches nothing, and the target keeps its previous value.
  EXPECT_FALSE(IdentifierToEnum("", f));
  EXPECT_EQ(f, TFruit::frCherry);
}

TEST(LibBaseEnumIdentifiers, LongEnumerationsTravelLikeDescribedOnes) {
  // Both enumerations are one byte wide: the long form through its declared std::uint8_t storage.
  static_assert(sizeof(TLongKind) == 1 && sizeof(TAuditEvent) == 1);
  ASSERT_EQ(EnumIdentifiers<TLongKind>().size(), 200u);
  EXPECT_EQ(EnumToIdentifier(TLongKind::lv0), "lv0");
  EXPECT_EQ(EnumToIdentifier(TLongKind::lv199), "lv199");
  EXPECT_EQ(static_cast<int>(TLongKind::lv137), 137);
  TLongKind k = TLongKind::lv0;
  EXPECT_TRUE(IdentifierToEnum("LV180", k));
  EXPECT_EQ(k, TLongKind::lv180);

  const TWithLong r{TLongKind::lv150, TAuditEvent::aeLogout};
  TCommParams p;
  ASSERT_TRUE(TRecordSerialization::SaveParams(r, p));
  EXPECT_EQ(p.ReadStringParam("Kind"), "lv150");
  EXPECT_EQ(p.ReadStringParam("Event"), "aeLogout");
  TWithLong back;
  ASSERT_TRUE(TRecordSerialization::LoadParams(back, p));
  EXPECT_EQ(back.Kind, TLongKind::lv150);
  EXPECT_EQ(back.Event, TAuditEvent::aeLogout);
  EXPECT_EQ(RecordDescriptionOf<TWithLong>().Fields[0].Kind, TFieldKind::fkEnumeration);
  // ValueText prints an enumeration field as its identifier, the same text that is saved.
  EXPECT_EQ(RecordDescriptionOf<TWithLong>().Fields[0].ValueText(&r), "lv150");
}

TEST(LibBaseClassSerialization, PublicFieldsOwnBeforeParent) {
  TPlain plain;
  plain.SetHidden(3);
  TCommParams p;
  ASSERT_TRUE(TClassSerialization::SaveClassParams(plain, p));
  ASSERT_EQ(p.GetCount(), 1);
  EXPECT_EQ(p.GetParam(0)->Name(), "Visible");

  TChild child;
  child.Blob->Payload = {7, 7};
  // Saving through the parent reference still writes the child's fields first, then the parent's.
  const TParent& asParent = child;  // the actual class decides
  TCommParams c;
  ASSERT_TRUE(TClassSerialization::SaveClassParams(asParent, c));
  using enum TCommParamType;
  EXPECT_EQ(Layout(c), (std::vector<std::pair<std::string, TCommParamType>>{
                           {"ChildField", ptString}, {"Blob", ptBytes}, {"ParentField", ptInteger}, {"Shared", ptString}}));
  EXPECT_EQ(c.ReadBytesParam("Blob"), (TBytes{7, 7}));

  TChild other;
  other.ParentField = 0;
  TParent& otherAsParent = other;
  ASSERT_TRUE(TClassSerialization::DeserializeClass(otherAsParent, c.Serialize()));
  // ParentField is set back to 1 from the saved set, and the Blob payload comes back through
  // TBlob::Deserialize.
  EXPECT_EQ(other.ParentField, 1);
  EXPECT_EQ(other.Blob->Payload, (TBytes{7, 7}));
  EXPECT_EQ(child.ClassName(), "TChild");

  // An object field that holds no object fails the save and the load.
  other.Blob.reset();
  TCommParams none;
  EXPECT_FALSE(TClassSerialization::SaveClassParams(other, none));
  EXPECT_FALSE(TClassSerialization::LoadClassParams(other, c));
}

TEST(LibBaseClassSerialization, SerializableObjectBase) {
  class TCounter : public TSerializableObject {
   public:
    int Value = 0;
    bool SaveParams(TCommParams& params) override {
      params.CreateIntegerParam("V", Value);
      return true;
    }
    bool LoadParams(TCommParams& params) override {
      try {
        Value = params.ReadIntegerParam("V");
        return true;
      } catch (...) {
        return false;
      }
    }
  };
  TCounter a;
  a.Value = 4;
  TCounter b;
  EXPECT_TRUE(b.Deserialize(a.Serialize()));
  EXPECT_EQ(b.Value, 4);
  // Empty bytes load as an empty set, so ReadIntegerParam throws for V, and LoadParams turns that
  // into false.
  EXPECT_FALSE(b.Deserialize({}));
  TSerializableObject base;
  TCommParams p;
  EXPECT_FALSE(base.SaveParams(p));
  // The base SaveParams reports false, yet Serialize still yields the same field-less form seen
  // for Wrapped above.
  EXPECT_EQ(base.Serialize(), (TBytes{1, 0, 0, 0, 0}));
}

TEST(LibBaseFieldTables, DescribeKindsAndTypeNames) {
  const TTypeDescription& d = RecordDescriptionOf<TWide>();
  ASSERT_EQ(d.Fields.size(), 18u);
  // Fields[2] is C, an unsigned 32-bit field, whose type name is Cardinal.
  EXPECT_EQ(d.Fields[2].TypeName, "Cardinal");
  EXPECT_EQ(d.Fields[5].Kind, TFieldKind::fkEnumeration);
  EXPECT_EQ(d.Fields[12].Kind, TFieldKind::fkRecord);
  ASSERT_NE(d.Fields[12].Nested, nullptr);
  // Nested is a function that returns the inner record's description rather than holding it
  // directly.
  EXPECT_EQ(d.Fields[12].Nested()->Fields[0].Name, "Title");
  EXPECT_EQ(d.Fields[17].Kind, TFieldKind::fkUnsupported);
  TWide w;
  w.Fruit = TFruit::frBanana;
  w.C = 0xFFFFFFFFu;
  EXPECT_EQ(d.Fields[5].ValueText(&w), "frBanana");
  // ValueText prints the unsigned field as signed, so 0xFFFFFFFF gives -1.
  EXPECT_EQ(d.Fields[2].ValueText(&w), "-1");
  EXPECT_EQ(d.Fields[4].FloatValue(&w), 0.0);
  EXPECT_TRUE(RecordDescriptionOf<TSerializableStringArray>().Fields.empty());
  // A float field is named Single.
  EXPECT_EQ(d.Fields[4].TypeName, "Single");
  EXPECT_EQ(RecordDescriptionOf<TSmall>().Fields[3].TypeName, "TDateTime");
  EXPECT_EQ(RecordDescriptionOf<TSmall>().Fields[1].TypeName, "Integer");
}

TEST(LibBaseRecordSerialization, CoordinateRecordsNest) {
  struct TPlace {
    TLatLngValues Where;
  };
  TPlace place{{1.5f, -2.25f}};
  TCommParams p;
  // SaveRecordParams takes an explicit description and an untyped pointer, so a record can be
  // saved through a member's address.
  ASSERT_TRUE(TRecordSerialization::SaveRecordParams(RecordDescriptionOf<TLatLngValues>(), &place.Where, p));
  EXPECT_EQ(p.ReadSingleParam("Lat"), 1.5f);
  EXPECT_EQ(p.ReadSingleParam("Lng"), -2.25f);
  TLatLngValues back;
  ASSERT_TRUE(TRecordSerialization::LoadParams(back, p));
  EXPECT_TRUE(back == place.Where);
}


// Reads hex digits two at a time and skips spaces; "01 02" gives {1, 2}. The loop needs i + 1 <
// size, so a lone final digit is dropped.
TBytes HexBytes(std::string_view text) {
  TBytes bytes;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == ' ') continue;
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
    ++i;
  }
  return bytes;
}

// The rectangle form has six fields: the four sides as integers, then the corners TopLeft and
// BottomRight as the nested byte forms of points.
TEST(LibBaseRecordSerialization, PointAndRectangleRecordForms) {
  EXPECT_EQ(TRecordSerialization::Serialize(TPoint{1, 2}),
            HexBytes("01 02 00 00 00 01 58 01 04 00 00 00 01 00 00 00 01 59 01 04 00 00 00 02 00 00 00"));
  const TBytes rect = TRecordSerialization::Serialize(TRect{1, 2, 3, 4});
  EXPECT_EQ(rect, HexBytes(
      "01 06 00 00 00 04 4c 65 66 74 01 04 00 00 00 01 00 00 00 03 54 6f 70 01 "
      "04 00 00 00 02 00 00 00 05 52 69 67 68 74 01 04 00 00 00 03 00 00 00 06 "
      "42 6f 74 74 6f 6d 01 04 00 00 00 04 00 00 00 07 54 6f 70 4c 65 66 74 09 "
      "1b 00 00 00 01 02 00 00 00 01 58 01 04 00 00 00 01 00 00 00 01 59 01 04 "
      "00 00 00 02 00 00 00 0b 42 6f 74 74 6f 6d 52 69 67 68 74 09 1b 00 00 00 "
      "01 02 00 00 00 01 58 01 04 00 00 00 03 00 00 00 01 59 01 04 00 00 00 04 "
      "00 00 00"));
  TRect back;
  ASSERT_TRUE(TRecordSerialization::Deserialize(back, rect));
  EXPECT_EQ(back, (TRect{1, 2, 3, 4}));

  // The corners are read after the sides and win where the two disagree; a
  // corner that does not read leaves its sides.
  TCommParams p;
  TRecordSerialization::SaveParams(TRect{1, 2, 3, 4}, p);
  TCommParams q;
  for (const char* side : {"Left", "Top", "Right", "Bottom"}) q.CreateIntegerParam(side, p.ReadIntegerParam(side));
  q.CreateBytesParam("TopLeft", TRecordSerialization::Serialize(TPoint{10, 20}));
  q.CreateBytesParam("BottomRight", HexBytes("de ad"));
  ASSERT_TRUE(TRecordSerialization::Deserialize(back, q.Serialize()));
  // Tracing it: the sides give 1, 2, 3, 4, and then TopLeft's point {10, 20} replaces Left and
  // Top. The BottomRight bytes do not form a point, so Right and Bottom stay 3 and 4.
  EXPECT_EQ(back, (TRect{10, 20, 3, 4}));

  // A missing side stops the read: the sides before it are set, the rest kept.
  TCommParams partial;
  partial.CreateIntegerParam("Left", 7);
  back = {0, 0, 9, 9};
  EXPECT_FALSE(TRecordSerialization::Deserialize(back, partial.Serialize()));
  EXPECT_EQ(back, (TRect{7, 0, 9, 9}));

  // A record with a rectangle field nests the whole form.
  const TTypeDescription& d = RecordDescriptionOf<TRect>();
  ASSERT_EQ(d.Fields.size(), 6u);
  EXPECT_EQ(d.Fields[4].Name, "TopLeft");
  // A rectangle is a nested record, so a field of this type is saved as its whole six-field set.
  EXPECT_EQ(d.Fields[5].Kind, TFieldKind::fkRecord);
}

}  // namespace
}  // namespace sentrova::base
