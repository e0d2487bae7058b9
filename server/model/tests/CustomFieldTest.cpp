// Forms and custom fields: packages, positions, updates, and the checks of custom values.
#include "server/model/CustomField.h"

#include <nlohmann/json.hpp>

#include "server/core/Utils.h"
#include "server/model/Form.h"
#include "server/model/IncidentType.h"
#include "server/model/tests/ReferenceDataFixture.h"

using namespace dossiva::server::core;
using namespace dossiva::server::model;
using namespace dossiva::server::model::test;
using dossiva::base::TGUID;
using nlohmann::ordered_json;

namespace {

// Helpers over the reference-data database: forms are inserted directly, fields are added from
// package JSON, and positions are read back as sorted rows.
class CustomFieldTest : public TReferenceDataTest {
 protected:
  TGUID NewForm(const std::string& name) {
    TForm form;
    form.name = name;
    TForms().Insert(form);
    return form.GetKey();
  }
  // Parses the package text into a TCustomFieldsPackage and inserts its fields under the given
  // form, returning the items inserted.
  TOwnedList<TResourceItem> AddFields(const TGUID& form, const std::string& packageJson) {
    auto package = JsonTextAsObject<TCustomFieldsPackage>(packageJson);
    return TCustomFields().InsertList(form, *package);
  }
  // Each row joins name and position with a bar, as in 'Plate|3'; a field with no position shows
  // 'null' and sorts last, with ties broken by name.
  std::vector<std::string> Positions(const TGUID& form) {
    return Rows("select name, coalesce(order_position::text, 'null') from custom_fields where form_id = '" +
                form.ToString() + "' order by order_position nulls last, name");
  }
};

TEST_F(CustomFieldTest, PackagesArePositionedAfterTheHighestPositionKindByKind) {
  const auto form = NewForm("Theft report");
  AddFields(form, R"({"texts":[{"name":"Plate","field_type":"text","required":true}]})");
  // Puts the first field at 3, so the next package must start after the highest position rather
  // than after the count of fields.
  Exec("update custom_fields set order_position = 3");

  // Numerics come before texts in the body; the package order decides.
  const auto added = AddFields(form, R"({
    "numerics":[{"name":"Value","field_type":"numeric","required":false,"attributes":{"min_value":1,"max_value":9,"scale":2}}],
    "texts":[{"name":"Color","field_type":"text","required":false,"hint":"as seen","attributes":{"max_length":20}}]})");
  // Texts come before numerics whatever the body order: Color gets 4 and Value 5, counting on from
  // the previous highest of 3.
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0]->name, "Color");
  EXPECT_EQ(added[1]->name, "Value");
  // The id comes back in its 36-character form.
  EXPECT_EQ(added[0]->id.size(), 36u);
  EXPECT_EQ(Positions(form), (std::vector<std::string>{"Plate|3", "Color|4", "Value|5"}));
  // The stored attributes come back with keys in the database's order, not the body's.
  EXPECT_EQ(Text("select attributes::text from custom_fields where name = 'Value'"),
            R"({"scale": 2, "max_value": 9, "min_value": 1})");

  // The stored JSON form of a field.
  const auto list = TCustomFields().ReturnList(form);
  ASSERT_EQ(list.size(), 3u);
  ordered_json value;
  // Picks the Value entry out of the list, whose order is not asserted.
  for (const auto& f : list)
    if (f["name"] == "Value") value = f;
  std::vector<std::string> keys;
  for (const auto& [k, v] : value.items()) keys.push_back(k);
  // The serialised field keeps this key order.
  EXPECT_EQ(keys, (std::vector<std::string>{"form_id", "id", "field_type", "order_position", "name", "required", "hint",
                                            "attributes"}));
  EXPECT_EQ(value["field_type"], "numeric");
  EXPECT_EQ(value["order_position"], 5);
  EXPECT_EQ(value["form_id"], form.ToString());
  EXPECT_EQ(value["attributes"]["max_value"], 9);

  // Forms without fields and forms that do not exist.
  EXPECT_EQ(TCustomFields().ReturnList(NewForm("Empty")).dump(), "[]");
  EXPECT_THROW(TCustomFields().ReturnList(TGUID::NewGuid()), EExceptionNotFound);
}

TEST_F(CustomFieldTest, AFailingFieldLeavesThePackageOut) {
  const auto form = NewForm("Report");
  AddFields(form, R"({"texts":[{"name":"Plate","field_type":"text","required":true}]})");
  struct TCase {
    std::string Package;
    std::vector<TItem> Expected;
  };
  // Each package mixes fields, and Expected lists the code and reference pairs it must be refused
  // with; the last case yields two pairs, so errors are gathered rather than stopping at the
  // first.
  const std::vector<TCase> cases{
      // A field without a kind.
      {R"({"texts":[{"name":"Ok","field_type":"text","required":false},{"name":"Kindless","required":false}]})",
       {{1002, "field_type"}}},
      // A name the form already has.
      {R"({"checks":[{"name":"Ok","field_type":"check","required":false}],"memos":[{"name":"Plate","field_type":"memo","required":false}]})",
       {{1008, "name"}}},
      // Attributes out of their limits, and a missing name.
      {R"({"numerics":[{"name":"N","field_type":"numeric","required":false,"attributes":{"scale":7}}]})",
       {{1002, "scale"}}},
      {R"({"memos":[{"name":"","field_type":"memo","required":false,"attributes":{"max_length":20000}}]})",
       {{1002, "max_length"}, {1009, "name"}}},
  };
  // Each package is refused as a whole and compared with its expected pairs.
  for (const auto& c : cases)
    EXPECT_EQ(ItemsOf([&] { AddFields(form, c.Package); }), c.Expected) << c.Package;
  // Only Plate remains at 1: no field of a refused package was kept, not even the valid ones named
  // Ok.
  EXPECT_EQ(Positions(form), (std::vector<std::string>{"Plate|1"}));

  // Another form may use the same name; a form that does not exist may not be used.
  EXPECT_NO_THROW(AddFields(NewForm("Other"), R"({"texts":[{"name":"Plate","field_type":"text","required":true}]})"));
  // An unknown form id is reported against form_id.
  EXPECT_EQ(ItemsOf([&] {
              AddFields(TGUID::NewGuid(), R"({"texts":[{"name":"Plate","field_type":"text","required":true}]})");
            }),
            (std::vector<TItem>{{1012, "form_id"}}));
}

TEST_F(CustomFieldTest, UpdateDeleteAndOrderStayWithinTheForm) {
  const auto form = NewForm("Report");
  const auto other = NewForm("Other");
  const auto fields = AddFields(form, R"({
    "texts":[{"name":"A","field_type":"text","required":false},{"name":"B","field_type":"text","required":false}],
    "checks":[{"name":"C","field_type":"check","required":false}]})");
  const auto foreign = AddFields(other, R"({"texts":[{"name":"X","field_type":"text","required":false}]})");
  // Ids come back as text; converting them lets the test pass both short and long forms later.
  const auto a = TStringUtils::ToGUID(fields[0]->id), b = TStringUtils::ToGUID(fields[1]->id),
             c = TStringUtils::ToGUID(fields[2]->id), x = TStringUtils::ToGUID(foreign[0]->id);
  TCustomFields list;

  // The body is read as the stored kind.
  EXPECT_EQ(list.GetCustomType(a), TCustomFieldType::text);
  EXPECT_THROW(list.GetCustomType(TGUID::NewGuid()), EExceptionNotFound);
  // Gives an empty object of the kind stored for a, and the update JSON is read into it.
  auto body = TCustomFields::GetCustomFieldClass(list.GetCustomType(a));
  JsonTextToObject(R"({"name":"A2","field_type":"text","required":true,"attributes":{"max_length":5,"list":["x"]}})",
                   *body);
  // Update returns the stored row; the position stays although the body gives none.
  const auto answered = list.Update(form, a, *body);
  EXPECT_EQ(answered["name"], "A2");
  EXPECT_EQ(answered["required"], true);
  EXPECT_EQ(answered["order_position"], 1);  // the position stays
  // The attributes keep only the text kind's members: list is dropped and min_length appears as
  // null. Both sides go through parse, so content is compared and key order is not.
  EXPECT_EQ(nlohmann::json::parse(answered["attributes"].dump()), nlohmann::json::parse(R"({"min_length":null,"max_length":5})"));
  EXPECT_EQ(Text("select name || ' ' || required || ' ' || order_position from custom_fields where id = '" +
                 a.ToString() + "'"),
            "A2 true 1");

  // Through another form's route: not found, and nothing moves.
  EXPECT_THROW(list.Update(other, a, *body), EExceptionNotFound);
  EXPECT_EQ(Text("select count(*) from custom_fields where form_id = '" + form.ToString() + "'"), "3");
  // A kind that is no kind is refused.
  JsonTextToObject(R"({"name":"A3","field_type":"undefined"})", *body);
  // The refusal names field_type.
  EXPECT_EQ(ItemsOf([&] { list.Update(form, a, *body); }), (std::vector<TItem>{{1002, "field_type"}}));

  // A package of updates for one field, all or nothing.
  auto updates = JsonTextAsObject<TCustomFieldsPackage>(
      R"({"texts":[{"name":"B2","field_type":"text","required":true}],"checks":[{"name":"C","field_type":"check"}]})");
  EXPECT_EQ(ItemsOf([&] { list.UpdateList(form, b, *updates); }), (std::vector<TItem>{{1008, "name"}}));
  EXPECT_EQ(Text("select name from custom_fields where id = '" + b.ToString() + "'"), "B");
  updates->checks.clear();
  // Without the clashing entry the update goes through and returns b's id in short form.
  const auto updated = list.UpdateList(form, b, *updates);
  ASSERT_EQ(updated.size(), 1u);
  EXPECT_EQ(updated[0]->id, b.ToShortString());
  EXPECT_EQ(Text("select name from custom_fields where id = '" + b.ToString() + "'"), "B2");
  // The other form cannot update b either.
  EXPECT_THROW(list.UpdateList(other, b, *updates), EExceptionNotFound);

  // Reordering: the fields left out lose their position.
  list.UpdateOrder(form, {c.ToShortString(), a.ToString()});
  EXPECT_EQ(Positions(form), (std::vector<std::string>{"C|1", "A2|2", "B2|null"}));
  try {
    // A list holding an id that is not one makes the whole reorder fail, and the positions stay as
    // they were.
    list.UpdateOrder(form, {b.ToString(), "nope"});
    FAIL();
  } catch (const EError& e) {
    EXPECT_EQ(e.ApplicationErrorCode(), 1023);
  }
  EXPECT_EQ(Positions(form), (std::vector<std::string>{"C|1", "A2|2", "B2|null"}));

  // Deleting through this form leaves the other form's field alone.
  list.DeleteList(form, {b.ToString(), x.ToString()});
  EXPECT_EQ(Positions(form), (std::vector<std::string>{"C|1", "A2|2"}));
  EXPECT_EQ(Positions(other), (std::vector<std::string>{"X|1"}));

  // Deleting the form takes its fields; its types lose it.
  TIncidentTypeDetails type;
  type.name = "Theft";
  type.form_id = form;
  TIncidentTypes().Insert(type);
  EXPECT_EQ(TCustomFields().ReturnListFromIncidentType(type.GetKey()).size(), 2u);
  // Deleting the form removes its two fields, leaving only X, and nulls the type's form_id, which
  // Text shows as '<null>'.
  TForms().Delete(form);
  EXPECT_EQ(Text("select count(*) from custom_fields"), "1");
  EXPECT_EQ(Text("select form_id from incident_types"), "<null>");
  EXPECT_EQ(TCustomFields().ReturnListFromIncidentType(type.GetKey()).dump(), "[]");
}

TEST_F(CustomFieldTest, CustomValuesAreCheckedAgainstTheStructure) {
  const auto form = NewForm("Report");
  // Seven fields of every kind, with length limits on Plate, value limits on Value, one date_time
  // and one time_only datetime; Plate, Count, At, Seen and Where are required.
  AddFields(form, R"({
    "texts":[{"name":"Plate","field_type":"text","required":true,"attributes":{"min_length":3,"max_length":8}}],
    "numerics":[{"name":"Value","field_type":"numeric","required":false,"attributes":{"min_value":1,"max_value":9}},
                {"name":"Count","field_type":"numeric","required":true}],
    "datetimes":[{"name":"When","field_type":"datetime","required":false,"attributes":{"datetime_type":"date_time"}},
                 {"name":"At","field_type":"datetime","required":true,"attributes":{"datetime_type":"time_only"}}],
    "checks":[{"name":"Seen","field_type":"check","required":true}],
    "locations":[{"name":"Where","field_type":"location","required":true}]})");
  TIncidentTypeDetails type;
  type.name = "Theft";
  type.form_id = form;
  TIncidentTypes().Insert(type);
  // The structure is read through the incident type, the form the check receives.
  const auto structure = TCustomFields().ReturnListFromIncidentType(type.GetKey());
  ASSERT_EQ(structure.size(), 7u);
  std::map<std::string, std::string> id;
  // Maps each field name to its id so the cases can be written by name.
  for (const auto& f : structure) id[f["name"].get<std::string>()] = f["id"].get<std::string>();
  // Builds a JSON object keyed by field id from raw JSON values; a name with no field becomes the
  // key itself, which the missing-id case relies on.
  const auto values = [&](const std::vector<std::pair<std::string, std::string>>& members) {
    std::string text = "{";
    for (const auto& [name, value] : members)
      text += (text.size() > 1 ? "," : "") + ordered_json(id.count(name) ? id[name] : name).dump() + ":" + value;
    return text + "}";
  };

  struct TCase {
    std::vector<std::pair<std::string, std::string>> Values;
    std::vector<TItem> Expected;
  };
  // The first case passes every check. In the third, AB is under min_length 3, 10 is over
  // max_value 9, and 0 counts as missing for the required Count. In the fourth, the string "7" and
  // a null optional Value are accepted.
  const std::vector<TCase> cases{
      {{{"Plate", R"("ABC1234")"}, {"Value", "5"}, {"Count", "2"}, {"Seen", "false"}, {"Where", R"({"lat":1})"},
        {"When", R"("2024-05-06T07:08:09Z")"}, {"At", R"("07:08")"}},
       {}},
      {{{"Plate", R"("")"}}, {{1009, "Plate"}}},
      {{{"Plate", R"("AB")"}, {"Value", "10"}, {"Count", "0"}}, {{1002, "Plate"}, {1002, "Value"}, {1009, "Count"}}},
      {{{"Plate", R"("ABCDEFGHI")"}, {"Value", "null"}, {"Count", R"("7")"}}, {{1002, "Plate"}}},
      {{{"Count", R"("seven")"}}, {{1002, "Count"}}},
      {{{"When", R"("not a date")"}, {"At", R"("")"}}, {{1002, "When"}, {1009, "At"}}},
      {{{"When", R"("")"}, {"Where", "null"}}, {{1009, "Where"}}},
      {{{"Where", R"("here")"}}, {{1002, "Where"}}},
      {{{"missing-id", "1"}}, {{1002, "Custom Field Id( missing-id )"}}},
  };
  for (const auto& c : cases) {
    const auto text = values(c.Values);
    TErrorResponsePtr errors;
    TIncidentTypeDetails item;
    // The check fills errors and returns true only when no item was found.
    const bool ok = TCustomFields().CheckCustomFields(text, structure.dump(), item, errors);
    std::vector<TItem> got;
    if (errors)
      for (const auto& d : errors->Data) got.push_back({d.AppErrorCode, d.Reference});
    EXPECT_EQ(got, c.Expected) << text;
    EXPECT_EQ(ok, c.Expected.empty()) << text;
    if (errors) {
      // Code 1009 carries the text 'Field required' and every other code 'Invalid field'.
      for (const auto& d : errors->Data) EXPECT_EQ(d.Description, d.AppErrorCode == 1009 ? "Field required" : "Invalid field");
    }
  }
  // Not JSON of the right kind: nothing is checked.
  TErrorResponsePtr errors;
  TIncidentTypeDetails item;
  EXPECT_TRUE(TCustomFields().CheckCustomFields("[1]", structure.dump(), item, errors));
  // With empty structure text the same empty Plate still fails.
  EXPECT_TRUE(TCustomFields().CheckCustomFields(values({{"Plate", R"("")"}}), "", item, errors) == false);
  errors.reset();
  // Text that is not JSON passes and creates no error response.
  EXPECT_TRUE(TCustomFields().CheckCustomFields("not json", structure.dump(), item, errors));
  EXPECT_FALSE(errors);

  // Matching keeps the members the structure knows, letter case ignored.
  const auto upper = TStringUtils::ToUpper(id["Plate"]);
  // The unknown keys x and y are dropped, and the upper-cased id still matches and is kept as
  // written.
  const auto matched = TCustomFields::MatchCustomFields(
      structure, "{\"x\":1," + ordered_json(upper).dump() + ":\"ABC\",\"y\":2," + ordered_json(id["Value"]).dump() + ":3}");
  EXPECT_EQ(matched, "{" + ordered_json(upper).dump() + ":\"ABC\"," + ordered_json(id["Value"]).dump() + ":3}");
  // When no known member is left, or the input is not an object or is empty, the result is empty
  // text rather than '{}'.
  EXPECT_EQ(TCustomFields::MatchCustomFields(structure, R"({"x":1})"), "");
  EXPECT_EQ(TCustomFields::MatchCustomFields(structure, "[]"), "");
  EXPECT_EQ(TCustomFields::MatchCustomFields(structure, ""), "");

  // A field object from its JSON; a kind that is no kind cannot be made.
  auto made = TCustomFieldUtils::MakeCustomField(structure[0].dump(), TCustomFieldType::text);
  auto* text = dynamic_cast<TCustomFieldText*>(made.get());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->name, "Plate");
  EXPECT_EQ(text->attributes->max_length, 8);
  EXPECT_EQ(text->GetFieldType(), TCustomFieldType::text);
  EXPECT_EQ(text->form_id, form);
  try {
    // No class exists for undefined, so building one throws with the message Not implemented.
    TCustomFieldUtils::MakeCustomField(structure[0].dump(), TCustomFieldType::undefined);
    FAIL();
  } catch (const EError& e) {
    EXPECT_EQ(e.Message(), "Not implemented");
  }
}

}  // namespace
