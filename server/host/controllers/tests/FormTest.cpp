// Routes of the forms and their custom fields.
#include "server/host/controllers/tests/ReferenceDataRouteFixture.h"

using namespace dossiva::server::host::controllers::refdata_test;

namespace {

// Adds two helpers on top of TReferenceDataRoutes. NewForm creates a form and yields its id.
// Positions reads one form's field order straight from the database, so numbering is checked apart
// from what the routes answer.
class FormRoutes : public TReferenceDataRoutes {
 protected:
  // The name is spliced unescaped into the JSON text, so it must hold no quote or backslash. The
  // description is always "d". The answer must be 201, and "id" is read from its JSON.
  std::string NewForm(const std::string& name) {
    const auto r = As("POST", "/forms", R"({"name":")" + name + R"(","description":"d"})");
    EXPECT_EQ(r.Status, 201) << r.Body;
    return r.Json()["id"].get<std::string>();
  }
  // Each row reads "name=position", with "null" for a field that has no position. Rows come in
  // position order, unpositioned fields last and ties broken by name, so the vector compares as an
  // exact ordered list such as {"C=1", "A2=2", "B=null"}.
  std::vector<std::string> Positions(const std::string& form) {
    return Rows("select name || '=' || coalesce(order_position::text, 'null') from custom_fields where form_id = '" +
                form + "' order by order_position nulls last, name");
  }
};

TEST_F(FormRoutes, FieldPackagesAreNumberedAfterTheHighestPosition) {
  const auto form = NewForm("Theft report");
  auto r = As("POST", "/forms/" + form + "/custom_fields",
              R"({"texts":[{"name":"Plate","field_type":"text","required":true,"attributes":{"max_length":8}}]})");
  ASSERT_EQ(r.Status, 200) << r.Body;
  // The form has one field, Plate, so this forces Plate alone to position 3. The next package then
  // shows numbering continuing from the highest stored position, not from the field count, which
  // would give 2.
  Exec("update custom_fields set order_position = 3");

  r = As("POST", "/forms/" + form + "/custom_fields", R"({
      "numerics":[{"name":"Value","field_type":"numeric","required":false,"attributes":{"scale":2}}],
      "texts":[{"name":"Color","field_type":"text","required":false}]})");
  ASSERT_EQ(r.Status, 200) << r.Body;
  // The answer lists the texts before the numerics, whatever their order in the body, and
  // positions follow that order. The highest stored position is 3, so Color gets 4 and Value gets
  // 5.
  ASSERT_EQ(r.Json().size(), 2u);
  EXPECT_EQ(r.Json()[0]["name"], "Color");
  // 36 characters is the hyphenated textual GUID form: 32 hex digits and 4 hyphens.
  EXPECT_EQ(r.Json()[0]["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(Positions(form), (std::vector<std::string>{"Plate=3", "Color=4", "Value=5"}));

  // A failing field leaves the whole package out.
  r = As("POST", "/forms/" + form + "/custom_fields",
         R"({"texts":[{"name":"New","field_type":"text","required":false},{"name":"Plate","field_type":"text","required":false}],
             "checks":[{"name":"Kindless","required":false}]})");
  // "New" is valid, but "Plate" repeats a stored name and "Kindless" has no field_type. Only the
  // duplicate name (1008) is reported. The missing kind (1002) shows up once that field is sent
  // alone.
  EXPECT_EQ(r.Status, 400);
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"1008/name"}));
  r = As("POST", "/forms/" + form + "/custom_fields", R"({"checks":[{"name":"Kindless","required":false}]})");
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"1002/field_type"}));
  // Still three fields: neither refused package stored anything, not even the valid "New".
  EXPECT_EQ(Positions(form).size(), 3u);

  // The list, as any user reads it.
  r = Call("GET", "/forms/" + form + "/custom_fields", Other);
  ASSERT_EQ(r.Status, 200);
  ASSERT_EQ(r.Json().size(), 3u);
  // Plate's attributes, its kind and its forced position 3 come back unchanged through the read
  // route.
  for (const auto& f : r.Json())
    if (f["name"] == "Plate") {
      EXPECT_EQ(f["attributes"]["max_length"], 8);
      EXPECT_EQ(f["field_type"], "text");
      EXPECT_EQ(f["order_position"], 3);
    }
  // A form without fields answers an empty JSON array, not 404 or null.
  EXPECT_EQ(Call("GET", "/forms/" + NewForm("Empty") + "/custom_fields", Other).Body, "[]");
  // A well-formed id of no form gives 404, while an id that is not a GUID at all gives application
  // code 1023.
  EXPECT_EQ(Call("GET", "/forms/3f2a1b0c-9d8e-4f7a-8b6c-5d4e3f2a1b0c/custom_fields", Other).Status, 404);
  EXPECT_EQ(Call("GET", "/forms/x/custom_fields", Other).Json()["apperrorcode"], 1023);
}

TEST_F(FormRoutes, FieldsChangeOnlyThroughTheirOwnForm) {
  const auto form = NewForm("Report");
  const auto other = NewForm("Other");
  auto r = As("POST", "/forms/" + form + "/custom_fields", R"({
      "texts":[{"name":"A","field_type":"text","required":false},{"name":"B","field_type":"text","required":false}],
      "checks":[{"name":"C","field_type":"check","required":false}]})");
  ASSERT_EQ(r.Status, 200) << r.Body;
  // The ids are taken by their place in the answer, which relies on texts A and B coming before
  // check C as the first test showed.
  const auto a = r.Json()[0]["id"].get<std::string>(), b = r.Json()[1]["id"].get<std::string>(),
             c = r.Json()[2]["id"].get<std::string>();

  // A body naming another kind is read as the stored kind's class.
  r = As("PUT", "/forms/" + form + "/custom_fields/" + a,
         R"({"name":"A2","field_type":"text","required":true,"attributes":{"max_length":5,"scale":3}})");
  // The body sends scale, which text fields do not keep, and omits min_length.
  ASSERT_EQ(r.Status, 200) << r.Body;
  EXPECT_EQ(r.Json()["name"], "A2");
  EXPECT_EQ(r.Json()["order_position"], 1);
  // dump() compares the exact text, so key order counts. Scale is dropped, and min_length appears
  // as null. The position set at creation, 1, is kept by the update.
  EXPECT_EQ(r.Json()["attributes"].dump(), R"({"max_length":5,"min_length":null})");

  // Another form's route: not found, the field stays where it is.
  r = As("PUT", "/forms/" + other + "/custom_fields/" + a, R"({"name":"Moved","field_type":"text","required":true})");
  // The field belongs to the first form, so the other form's route finds nothing.
  EXPECT_EQ(r.Status, 404);
  // No field moved to the other form.
  EXPECT_EQ(Rows("select name from custom_fields where form_id = '" + other + "'").size(), 0u);
  // An unknown field_type is refused with 1002 on field_type, even in an update.
  EXPECT_EQ(As("PUT", "/forms/" + form + "/custom_fields/" + a, R"({"name":"A3","field_type":"undefined"})").Items(),
            (std::vector<std::string>{"1002/field_type"}));

  // Only C and A are listed. B, left out, loses its position and reads null instead of keeping 2,
  // so Positions sorts it last.
  r = As("PATCH", "/forms/" + form + "/custom_fields/order", R"({"id_array":[")" + c + R"(",")" + a + R"("]})");
  EXPECT_EQ(r.Status, 204);
  EXPECT_EQ(Positions(form), (std::vector<std::string>{"C=1", "A2=2", "B=null"}));

  // Deleting B through the other form answers 204 yet removes nothing, as the count of three right
  // after shows. Ids outside the route's form are passed over without an error.
  EXPECT_EQ(As("DELETE", "/forms/" + other + "/custom_fields", R"({"id_array":[")" + b + R"("]})").Status, 204);
  EXPECT_EQ(Positions(form).size(), 3u);
  EXPECT_EQ(As("DELETE", "/forms/" + form + "/custom_fields", R"({"id_array":[")" + b + R"("]})").Status, 204);
  EXPECT_EQ(Positions(form), (std::vector<std::string>{"C=1", "A2=2"}));

  // The form itself: read, update, removal with its fields.
  EXPECT_EQ(Call("GET", "/forms/" + form, Other).Json()["name"], "Report");
  // Both forms are listed to a user who may only read.
  EXPECT_EQ(Call("GET", "/forms", Other).Json().size(), 2u);
  // "Other" is the second form's name, so the rename is refused as a duplicate with 1008.
  r = As("PUT", "/forms/" + form, R"({"name":"Other"})");
  EXPECT_EQ(r.Items(), (std::vector<std::string>{"1008/name"}));
  r = As("PUT", "/forms/" + form, R"({"name":"Report 2","description":"new"})");
  EXPECT_EQ(r.Json()["description"], "new");
  // Deleting the form removes its fields too. The whole table counts 0 because the other form
  // never had any.
  EXPECT_EQ(As("DELETE", "/forms/" + form).Status, 204);
  EXPECT_EQ(Call("GET", "/forms/" + form, Other).Status, 404);
  EXPECT_EQ(Rows("select count(*) from custom_fields"), (std::vector<std::string>{"0"}));
  // The bulk route takes the ids in id_array and also answers 204.
  EXPECT_EQ(As("DELETE", "/forms", R"({"id_array":[")" + other + R"("]})").Status, 204);
  EXPECT_EQ(Rows("select count(*) from forms"), (std::vector<std::string>{"0"}));
}

TEST_F(FormRoutes, ReadingIsOpenToEveryUserChangingNeedsTheFeature) {
  const auto form = NewForm("Report");
  const auto field = As("POST", "/forms/" + form + "/custom_fields",
                        R"({"texts":[{"name":"A","field_type":"text","required":false}]})")
                         .Json()[0]["id"]
                         .get<std::string>();
  EXPECT_EQ(Call("GET", "/forms", Other).Status, 200);
  EXPECT_EQ(Call("GET", "/forms/" + form, Other).Status, 200);
  EXPECT_EQ(Call("GET", "/forms/" + form + "/custom_fields", Other).Status, 200);
  // One request for each route that changes a form or its fields. The single-form DELETE sends an
  // empty body.
  const std::vector<std::tuple<std::string, std::string, std::string>> changes{
      {"POST", "/forms", R"({"name":"X"})"},
      {"PUT", "/forms/" + form, R"({"name":"X"})"},
      {"DELETE", "/forms/" + form, ""},
      {"DELETE", "/forms", R"({"id_array":[")" + form + R"("]})"},
      {"POST", "/forms/" + form + "/custom_fields", R"({"texts":[{"name":"B","field_type":"text","required":false}]})"},
      {"PUT", "/forms/" + form + "/custom_fields/" + field, R"({"name":"B","field_type":"text","required":false})"},
      {"DELETE", "/forms/" + form + "/custom_fields", R"({"id_array":[")" + field + R"("]})"},
      {"PATCH", "/forms/" + form + "/custom_fields/order", R"({"id_array":[")" + field + R"("]})"},
  };
  // Each must be refused with 403. Method and path are streamed into the failure message to tell
  // the cases apart.
  for (const auto& [method, path, body] : changes)
    EXPECT_EQ(Call(method, path, Other, body).Status, 403) << method << " " << path;
  // The join shows no refused change took effect: one form, neither renamed nor deleted, with its
  // one field A still at position 1 and no field B.
  EXPECT_EQ(Rows("select f.name || ' ' || c.name || ' ' || c.order_position from forms f join custom_fields c on c.form_id = f.id"),
            (std::vector<std::string>{"Report A 1"}));
}

}  // namespace
