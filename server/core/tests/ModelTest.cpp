// The entity base without a database: class information, JSON out and in, cloning,
// the property helpers and the query-language filter.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "server/core/Utils.h"
#include "server/core/tests/ModelTestEntities.h"

using namespace dossiva::server::core;
using dossiva::base::TGUID;
using namespace dossiva::server::core::model_test;

namespace {

// Its short form is lower-case text without braces, its long form braced upper-case text, as the
// expectations show.
const TGUID kId = TGUID::Parse("{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");

// ordered_json keeps insertion order, so the keys show the order in which properties were written.
std::vector<std::string> Keys(const nlohmann::ordered_json& j) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  return keys;
}

TEST(CoreModelClassInfo, PropertiesOfTheMostDerivedClassComeFirstAndRedeclaredOnesMove) {
  // TPriority's own id, value and deleted come before the inherited name and color.
  EXPECT_EQ(TPriority().GetPropertyList(), (std::vector<std::string>{"id", "value", "deleted", "name", "color"}));
  // "deleted" is redeclared by TType: it leaves the base's place and takes TType's.
  const auto& type = TType().ClassInfo();
  std::vector<std::string> names;
  for (const auto& p : type.Properties) names.push_back(p.Name);
  // deleted appears once, after id, where TType redeclares it.
  EXPECT_EQ(names, (std::vector<std::string>{"id", "deleted", "name", "description", "priority_id", "location_selection"}));
  EXPECT_TRUE(type.Find("deleted")->InJson());
  // Find ignores letter case: "DELETED" reaches TTypeCustom's NoJson declaration.
  EXPECT_FALSE(TTypeCustom().ClassInfo().Find("DELETED")->InJson());
  // TType declares no table, so TTypeCustom's table is used.
  EXPECT_EQ(type.Table, "incident_types");

  // Schema defaults: serialized properties have one, nullable for optional values.
  const auto& user = TUser().ClassInfo();
  EXPECT_TRUE(user.Find("last_name")->Schema->Nullable);
  EXPECT_FALSE(user.Find("name")->Schema->Nullable);
  // avatar is NoJson, so it has no schema.
  EXPECT_FALSE(user.Find("avatar")->Schema.has_value());
  // Column maps the property to another storage column.
  EXPECT_EQ(user.Find("new_password")->Column, "password");
  EXPECT_TRUE(user.Find("id")->Column.empty());  // the key has its own column
}

TEST(CoreModelClassInfo, TemplatesAndMistakesInTheFieldTable) {
  TGenericField<TChildAttributes> field;
  field.SetKey(kId);
  field.name = "n";
  field.attributes->max_length = 20;
  // The short id goes out as lower-case text without braces, and attributes as a nested object.
  EXPECT_EQ(TJsonUtils::ObjectToJsonText(field),
            R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","name":"n","attributes":{"max_length":20}})");
  EXPECT_EQ(field.ClassInfo().Table, "custom_fields");
  EXPECT_TRUE(field.ClassInfo().Find("attributes")->Column.empty());
  // An attributes object is validated with its owner.
  TErrorResponsePtr errors;
  // Validation reaches into attributes: 20 breaks Range(1, 10), reported under max_length, not
  // attributes.
  TModelList<TGenericField<TChildAttributes>>().Validate(field, errors);
  ASSERT_TRUE(errors);
  ASSERT_EQ(errors->Data.size(), 1u);
  EXPECT_EQ(errors->Data[0].AppErrorCode, 1002);
  EXPECT_EQ(errors->Data[0].Reference, "max_length");

  // "nmae" names no member, so building the class information throws logic_error.
  EXPECT_THROW(TBadTable().ClassInfo(), std::logic_error);
}

TEST(CoreModelClassInfo, CompositeIndexMembersAndFieldProperty) {
  // The field list is split at commas and trimmed.
  const IndexUniqueCompositeAttribute index("ip_port", "ip, port");
  EXPECT_EQ(index.IndexValues, (std::vector<std::string>{"ip", "port"}));
  // An empty list yields one empty name.
  EXPECT_EQ(IndexUniqueCompositeAttribute("x", "").IndexValues, (std::vector<std::string>{""}));

  TGroupMember member;
  auto& indexes = member.IndexesUniqueCompositeList();
  ASSERT_EQ(indexes.size(), 1u);
  EXPECT_EQ(member.GetIndexUniqueComposite("idx_group_user").Fields(), (std::vector<std::string>{"group_id", "user_id"}));
  // A new entity starts with RequiredCheck false.
  EXPECT_FALSE(member.GetIndexUniqueComposite("idx_group_user").RequiredCheck);
  // An unknown index name throws out_of_range.
  EXPECT_THROW(member.GetIndexUniqueComposite("missing"), std::out_of_range);

  TPriority priority;
  priority.name = "High";
  // "NAME" finds name regardless of letter case, and PropertyName keeps the spelling asked for.
  const TModelFieldProperty field(priority, "NAME");
  ASSERT_TRUE(field.Schema.has_value());
  EXPECT_EQ(field.PropertyName, "NAME");
  EXPECT_EQ(std::get<std::string>(field.Field), "High");
  EXPECT_EQ(field.FieldType, TFieldType::String);
  EXPECT_FALSE(TModelFieldProperty(priority, "nothing").Schema.has_value());
}

TEST(CoreModelJson, ObjectToJsonFollowsTheFieldTable) {
  TUser user;
  user.SetKey(kId);
  user.name = "Ana";
  user.username = "ana";
  user.kind = TUserKind::user_vms_imported;
  user.created = TDateTimeUtils::EncodeLocal(2024, 1, 2, 3, 4, 5, 6);
  user.avatar = TBytes{1, 2, 3};
  user.password = "hash";
  user.new_password = "secret";
  const auto j = TJsonUtils::ObjectToJSONObject(user);
  // Declaration order; avatar and new_password are absent, while password, NoJsonIn only, is
  // written.
  EXPECT_EQ(Keys(j), (std::vector<std::string>{"id", "name", "last_name", "username", "actived", "created", "kind",
                                               "vms_server_id", "password"}));
  EXPECT_EQ(j["id"], "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
  // Empty optionals go out as null.
  EXPECT_TRUE(j["last_name"].is_null());
  EXPECT_TRUE(j["vms_server_id"].is_null());
  // Enums go out by name.
  EXPECT_EQ(j["kind"], "user_vms_imported");
  EXPECT_EQ(j["created"], TDateTimeUtils::ToISO8601(user.created));
  EXPECT_EQ(j["actived"], true);

  // Ignored names; the braced upper-case form where the id is not marked short.
  EXPECT_EQ(TJsonUtils::ObjectToJsonText(user, {"NAME", "created", "kind", "actived", "last_name", "vms_server_id",
                                                "password", "username"}),
            R"({"id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})");
  TType type;
  type.SetKey(kId);
  type.priority_id = kId;
  type.name = "T";
  const auto t = TJsonUtils::ObjectToJSONObject(type);
  EXPECT_EQ(t["priority_id"], "{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}");
  EXPECT_EQ(t["location_selection"], "none");
  // TTypeCustom has no id, and its deleted is NoJson.
  EXPECT_EQ(Keys(TJsonUtils::ObjectToJSONObject(static_cast<const TTypeCustom&>(TTypeCustom()))),
            (std::vector<std::string>{"name", "description", "priority_id", "location_selection"}));

  TResourceItem item(kId, "x");
  EXPECT_EQ(TJsonUtils::ObjectToJsonText(item), R"({"name":"x","id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"})");
}

TEST(CoreModelJson, JsonTextToObjectReadsDeclaredKeysAndRejectsBadValues) {
  // Braced upper-case id text is accepted, an unknown key is ignored, and password and
  // new_password are not read.
  auto user = JsonTextAsObject<TUser>(R"({"id":"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}","name":"Ana",
      "last_name":null,"kind":"user_vms_imported","created":"2024-01-02T03:04:05.006Z",
      "vms_server_id":"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d","password":"not read","new_password":"nor this",
      "unknown":1})");
  EXPECT_EQ(user->GetKey(), kId);
  EXPECT_EQ(user->name, "Ana");
  EXPECT_FALSE(user->last_name.has_value());
  EXPECT_EQ(user->kind, TUserKind::user_vms_imported);
  // The Z suffix is read as UTC.
  EXPECT_EQ(user->created, TDateTimeUtils::EncodeUtc(2024, 1, 2, 3, 4, 5, 6));
  EXPECT_EQ(user->vms_server_id, kId);
  EXPECT_EQ(user->password, "");      // written to JSON only
  EXPECT_EQ(user->new_password, "");  // never serialized

  // A body cannot switch on a flag the class keeps out of JSON.
  auto type = JsonTextAsObject<TTypeCustom>(R"({"name":"a","deleted":true,"location_selection":"mandatory"})");
  EXPECT_FALSE(type->deleted);
  EXPECT_EQ(type->location_selection, TLocationSelection::mandatory);

  try {
    // An unreadable GUID answers 404 with 1023, like an unreadable id in DeleteList.
    JsonTextAsObject<TUser>(R"({"vms_server_id":"nope"})");
    FAIL();
  } catch (const EError& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 404);
    EXPECT_EQ(e.ApplicationErrorCode(), 1023);
  }
  // Wrong JSON types, unknown enum names, unreadable dates, a non-object and broken text each
  // raise the deserialization error with 400.
  for (const char* bad : {R"({"name":5})", R"({"kind":"other"})", R"({"created":"yesterday"})", "[1]", "{",
                          R"({"actived":"yes"})"}) {
    SCOPED_TRACE(bad);
    try {
      JsonTextAsObject<TUser>(bad);
      FAIL();
    } catch (const EMVCDeserializationException& e) {
      EXPECT_EQ(e.HTTPStatusCode(), 400);
    }
  }
}

TEST(CoreModelObject, CloneIsDeepAndPropertyValuesAreUnwrapped) {
  TTree tree;
  tree.label = "root";
  tree.attributes = std::make_unique<TChildAttributes>();
  tree.attributes->max_length = 5;
  tree.childs.push_back(std::make_unique<TTree>());
  tree.childs[0]->label = "leaf";
  tree.tags = {"a", "b"};
  // CloneAs copies owned members into new objects.
  auto copy = tree.CloneAs<TTree>();
  ASSERT_TRUE(copy);
  EXPECT_EQ(TJsonUtils::ObjectToJsonText(*copy), TJsonUtils::ObjectToJsonText(tree));
  EXPECT_NE(copy->attributes.get(), tree.attributes.get());
  EXPECT_NE(copy->childs[0].get(), tree.childs[0].get());
  copy->childs[0]->label = "changed";
  EXPECT_EQ(tree.childs[0]->label, "leaf");
  // A null unique_ptr is written as null, and empty vectors as [].
  EXPECT_EQ(TJsonUtils::ObjectToJsonText(tree),
            R"({"label":"root","attributes":{"max_length":5},"childs":[{"label":"leaf","attributes":null,"childs":[],"tags":[]}],"tags":["a","b"]})");

  TType type;
  type.SetKey(kId);
  type.name = "x";
  auto typeCopy = type.CloneAs<TType>();
  EXPECT_EQ(typeCopy->GetKey(), kId);
  EXPECT_EQ(typeCopy->name, "x");

  // Nullable GUID without a value: the empty text; with one: the braced text.
  EXPECT_EQ(std::get<std::string>(type.GetPropertyValue("PRIORITY_ID")), "");
  type.priority_id = kId;
  EXPECT_EQ(std::get<std::string>(type.GetPropertyValue("priority_id")), kId.ToString());
  EXPECT_EQ(std::get<std::string>(type.GetPropertyValue("id")), kId.ToString());
  // Enums unwrap to a TEnumValue carrying the name.
  EXPECT_EQ(std::get<TEnumValue>(type.GetPropertyValue("location_selection")).Name, "none");
  // An unknown name gives monostate.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(type.GetPropertyValue("nothing")));
  // HasProperty ignores letter case.
  EXPECT_TRUE(type.HasProperty("Description"));
  EXPECT_FALSE(type.HasProperty("nothing"));
  EXPECT_EQ(std::get<std::int32_t>(TPriority().GetPropertyValue("value")), 0);  // empty nullable: the default
}

TEST(CoreModelRql, FiltersBecomeBoundConditionsOverKnownColumns) {
  const auto& info = TPriority().ClassInfo();
  // Values become parameters numbered rql0, rql1 in order; ne with null becomes "is not null" and
  // binds nothing.
  auto where = RqlToSQL(R"(and ( eq(id, "{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}"), eq(name, "it's \"x\""), ne(value, null) ))",
                        info);
  EXPECT_EQ(where.Sql, "(id = :rql0 and name = :rql1 and value is not null)");
  EXPECT_EQ(where.Values, (std::vector<std::string>{"{0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D}", "it's \"x\""}));
  // A column the class lacks, SQL in names or values, trailing text, an unknown operator and an
  // unterminated string are all refused.
  for (const char* bad : {"eq(password, \"x\")", "eq(name;drop table x, \"1\")", "eq(name, 1) or 1=1", "like(name, \"a\")",
                          "eq(name, \"x)", "eq(value, 1;drop)"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(RqlToSQL(bad, info), EErrorInvalidRequest);
  }
}

TEST(CoreModelList, HexColourTable) {
  // Only # followed by exactly six hex digits, in either case, passes.
  const std::pair<const char*, bool> cases[] = {{"#a1b2c3", true}, {"#A1B2C3", true}, {"#12345", false},
                                                {"1234567", false}, {"#12345g", false}, {"#1234567", false}};
  for (const auto& [text, ok] : cases) EXPECT_EQ(TModelListBase::IsHexColor(text), ok) << text;
}

}  // namespace
