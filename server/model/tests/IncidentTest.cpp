// Incidents on a schema database: numbers, revisions, close, deletion, rights, history.
#include <gtest/gtest.h>

#include <functional>

#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/model/CustomField.h"
#include "server/model/IncidentAttachment.h"
#include "server/model/tests/IncidentFixture.h"

using namespace dossiva::server::model;
using namespace dossiva::server::model::testing;
using dossiva::base::TGUID;
using dossiva::server::core::EError;
using dossiva::server::core::EMVCException;
using nlohmann::ordered_json;

namespace {

// Status and application code of what the call raises ({0, 0} when it returns).
std::pair<int, int> Failure(const std::function<void()>& call) {
  // EMVCException is caught first, so its status and application code are returned even when it
  // also derives from std::exception. Any other std::exception becomes {-1, -1}, which fails every
  // expectation in this file instead of aborting the test. Anything that is not a std::exception
  // still propagates.
  try {
    call();
  } catch (const EMVCException& e) {
    return {e.HTTPStatusCode(), e.ApplicationErrorCode()};
  } catch (const std::exception& e) {
    return {-1, -1};
  }
  return {0, 0};
}

// Empty subclass so that TEST_F gets the helpers of IncidentDatabase, such as NewType,
// NewIncident, Revise, Grant, Text, Count, Q and Exec.
class IncidentTest : public IncidentDatabase {};

TEST_F(IncidentTest, NumbersAndRevisionsFormOneChain) {
  const auto type = NewType("Theft");
  auto first = NewIncident(type, "  A bag was taken  ");
  auto other = NewIncident(type, "Another one");
  EXPECT_EQ(first->descriptions, "A bag was taken");
  EXPECT_GT(first->number, 0);
  // Numbers are consecutive across incidents: the incident created right after `first` gets
  // `first->number + 1`.
  EXPECT_EQ(other->number, first->number + 1);
  EXPECT_FALSE(first->closed_date);

  // A revision keeps the incident number and gets a new key, so one number can own several rows.
  auto second = Revise(first->GetKey(), "A bag and a phone were taken");
  EXPECT_EQ(second->number, first->number);
  EXPECT_NE(second->GetKey(), first->GetKey());
  // The replaced row points forward to its successor through child_id. The column holds the
  // successor's key in short-string form.
  EXPECT_EQ(Text("select child_id from incidents where id = " + Q(first->GetKey())), second->GetKey().ToShortString());

  // Nothing relevant changed (a time within the same minute): refused, nothing stays written.
  {
    TIncidents incidents;
    TIncidentCustom body;
    // AssignCustom copies every field from the latest revision, so the 30-second shift below is
    // the only difference offered to Update.
    body.AssignCustom(*second);
    body.occurred_date += std::chrono::seconds(30);
    auto item = incidents.AssignIncidentMultipartFormData(body, "", "", "", kAdmin, second->GetKey());
    EXPECT_EQ(Failure([&] { incidents.Update(second->GetKey(), *item, kAdmin); }), std::make_pair(406, 1024));
  }
  // Two rows for the number prove that the refused update left no third revision behind.
  EXPECT_EQ(Count("select count(*) from incidents where number = " + std::to_string(first->number)), 2);

  // Only the latest revision may be replaced.
  EXPECT_EQ(Failure([&] { Revise(first->GetKey(), "changed"); }), std::make_pair(400, 1003));

  // The chain from any member, latest first; the parent is the replaced revision.
  TIncidentHistoryTreeList trees;
  // Asking from the oldest member still returns the whole chain.
  auto chain = trees.ReturnList(first->GetKey());
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[0]->GetKey(), second->GetKey());
  EXPECT_EQ(chain[0]->level, 1);
  EXPECT_TRUE(trees.IsFirstRevision(first->GetKey()));
  EXPECT_TRUE(trees.IsLastRevision(second->GetKey()));
  TIncidents incidents;
  EXPECT_EQ(incidents.ReturnParentItem(second->GetKey(), kAdmin)->GetKey(), first->GetKey());
  // Asking for the parent of a first revision answers 404/0, exactly like an unknown key.
  EXPECT_EQ(Failure([&] { incidents.ReturnParentItem(first->GetKey(), kAdmin); }), std::make_pair(404, 0));
  EXPECT_EQ(Failure([&] { incidents.ReturnParentItem(TGUID::NewGuid(), kAdmin); }), std::make_pair(404, 0));
  // Looking up by number resolves to the latest revision, returned as its key in short-string
  // form.
  EXPECT_EQ(incidents.ReturnGuid(first->number, kAdmin)->guid, second->GetKey().ToShortString());
  EXPECT_EQ(Failure([&] { incidents.ReturnGuid(99999, kAdmin); }), std::make_pair(404, 0));
  EXPECT_EQ(Failure([&] { trees.ReturnList(TGUID::NewGuid()); }), std::make_pair(404, 0));
}

TEST_F(IncidentTest, RulesOfANewIncident) {
  const auto fixed = NewPriority("High", "#ff0000", 1);
  const auto other = NewPriority("Low", "#00ff00", 2);
  const auto type = NewType("Fire", fixed);
  TIncidents incidents;

  struct TCase {
    const char* Name;
    std::function<void(TIncidentCustom&)> Change;
    const char* Reference;  // nullptr: accepted
  };
  // Reference names the field that the first item of the error response must point to. Cases with
  // nullptr must insert without an exception.
  const TCase cases[] = {
      {"conclusion before occurrence",
       [](TIncidentCustom& b) { b.conclusion_date = b.occurred_date - std::chrono::minutes(1); }, "conclusion_date"},
      {"equal dates", [](TIncidentCustom& b) { b.conclusion_date = b.occurred_date; }, nullptr},
      {"other priority than the type's", [&](TIncidentCustom& b) { b.priority_id = other; }, "priority_id"},
      {"the type's priority", [&](TIncidentCustom& b) { b.priority_id = fixed; }, nullptr},
      {"unknown location", [](TIncidentCustom& b) { b.location_id = TGUID::NewGuid(); }, "location_id"},
  };
  // Each case starts from a fresh body with the type and 2024-01-01 10:00 as the occurrence. That
  // way only the case's Change decides the outcome.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TIncidentCustom body;
    body.type_id = type;
    body.occurred_date = TDateTimeUtils::EncodeLocal(2024, 1, 1, 10, 0);
    c.Change(body);
    // The empty key makes this an insert body rather than a revision of an existing incident.
    auto item = incidents.AssignIncidentMultipartFormData(body, "text", "", "", kAdmin, {});
    try {
      incidents.Insert(*item);
      EXPECT_EQ(c.Reference, nullptr);
      // Giving a conclusion date on insert also sets closed_date, so the two are present together
      // or absent together.
      EXPECT_EQ(item->closed_date.has_value(), item->conclusion_date.has_value());
    } catch (const EError& e) {
      ASSERT_NE(c.Reference, nullptr) << e.Message();
      EXPECT_EQ(e.ApplicationErrorCode(), 1001);
      ASSERT_FALSE(e.Response().Data.empty());
      EXPECT_EQ(e.Response().Data[0].Reference, c.Reference);
    }
  }
  // Descriptions that trim to nothing keep the body's; empty both ways fails.
  TIncidentCustom body;
  body.type_id = type;
  body.occurred_date = TDateTimeUtils::EncodeLocal(2024, 1, 1, 10, 0);
  body.descriptions = "from json";
  body.notes = "old";
  // The whitespace-only description falls back to the body's "from json". The whitespace-only
  // notes leave no notes at all, even though the body held "old".
  auto kept = incidents.AssignIncidentMultipartFormData(body, "   ", "   ", "", kAdmin, {});
  EXPECT_EQ(kept->descriptions, "from json");
  EXPECT_FALSE(kept->notes);
  body.descriptions.clear();
  auto empty = incidents.AssignIncidentMultipartFormData(body, "  ", "", "", kAdmin, {});
  // Assigning with an empty description on both sides succeeds. The refusal, 400/1001, only comes
  // at Insert.
  EXPECT_EQ(Failure([&] { incidents.Insert(*empty); }), std::make_pair(400, 1001));
}

TEST_F(IncidentTest, CloseChecksStateAndTheCallersRight) {
  const auto type = NewType("Leak");
  const auto viewer = NewUser("viewer");
  const auto group = NewGroup("viewers");
  AddMember(group, viewer);
  Grant(group, type, 1);
  auto incident = NewIncident(type, "water");
  TIncidents incidents;
  TIncidentClosedCustom body;
  body.conclusion_date = TDateTimeUtils::EncodeLocal(2024, 5, 6, 9, 0);

  // Without the edit right the caller cannot close it, whoever wrote it.
  EXPECT_EQ(Failure([&] { incidents.Close(incident->GetKey(), body, viewer); }), std::make_pair(406, 1026));
  auto closed = incidents.Close(incident->GetKey(), body, kAdmin);
  ASSERT_TRUE(closed->closed_date);
  EXPECT_EQ(closed->conclusion_date, body.conclusion_date);
  // Closing writes closed_date to the stored row, not just to the returned object.
  EXPECT_NE(Text("select closed_date from incidents where id = " + Q(incident->GetKey())), "<none>");
  // Twice fails; so does a conclusion before the occurrence or in the future.
  EXPECT_EQ(Failure([&] { incidents.Close(incident->GetKey(), body, kAdmin); }), std::make_pair(406, 1026));
  auto open = NewIncident(type, "open");
  body.conclusion_date = TDateTimeUtils::EncodeLocal(2020, 1, 1);
  EXPECT_EQ(Failure([&] { incidents.Close(open->GetKey(), body, kAdmin); }), std::make_pair(406, 1026));
  body.conclusion_date = TDateTimeUtils::Now() + std::chrono::hours(48);
  EXPECT_EQ(Failure([&] { incidents.Close(open->GetKey(), body, kAdmin); }), std::make_pair(406, 1026));

  // An older revision, a deleted incident, a missing one.
  auto revised = Revise(open->GetKey(), "open, revised");
  body.conclusion_date = TDateTimeUtils::EncodeLocal(2024, 5, 6, 9, 0);
  EXPECT_EQ(Failure([&] { incidents.Close(open->GetKey(), body, kAdmin); }), std::make_pair(400, 1003));
  TIncidentDelete deletion;
  deletion.delete_reason = "duplicate";
  incidents.Delete(revised->GetKey(), deletion, kAdmin, kAdminPassword);
  // After deletion, closing answers 404/0, the same as a key that never existed.
  EXPECT_EQ(Failure([&] { incidents.Close(revised->GetKey(), body, kAdmin); }), std::make_pair(404, 0));
  EXPECT_EQ(Failure([&] { incidents.Close(TGUID::NewGuid(), body, kAdmin); }), std::make_pair(404, 0));
}

TEST_F(IncidentTest, DeletionCoversTheChainAndNeedsTheAdministratorsPassword) {
  const auto type = NewType("Vandalism");
  auto first = NewIncident(type, "graffiti");
  auto second = Revise(first->GetKey(), "graffiti on the wall");
  const auto attachment = TGUID::NewGuid();
  // The attachment is tied to the older revision, so the deletion through the chain must reach
  // attachments of earlier revisions too.
  Exec("insert into incident_attachments (id, incident_id, date_added, file_extension, source_file_name, "
       "user_added_id) values (" + Q(attachment) + ", " + Q(first->GetKey()) + ", localtimestamp, 'pdf', 'a', " +
       Q(kAdmin) + ")");
  TIncidents incidents;
  TIncidentDelete deletion;
  deletion.delete_reason = "wrong";
  EXPECT_EQ(Failure([&] { incidents.Delete(second->GetKey(), deletion, kAdmin, "not the password"); }),
            std::make_pair(400, 1007));
  deletion.delete_reason = "   ";
  EXPECT_EQ(Failure([&] { incidents.Delete(second->GetKey(), deletion, kAdmin, kAdminPassword); }),
            std::make_pair(400, 1001));
  EXPECT_EQ(Count("select count(*) from incidents where delete_date is not null"), 0);

  deletion.delete_reason = "recorded twice";
  // Deleting through the oldest key marks both revisions with the same reason, hence the count of
  // 2.
  incidents.Delete(first->GetKey(), deletion, kAdmin, kAdminPassword);
  EXPECT_EQ(Count("select count(*) from incidents where delete_date is not null and delete_reason = 'recorded twice'"),
            2);
  // The attachment row is kept but flagged for file removal; 't' is the database's text for true.
  EXPECT_EQ(Text("select to_delete_file from incident_attachments where id = " + Q(attachment)), "t");
  EXPECT_EQ(Failure([&] { incidents.ReturnItem(second->GetKey(), kAdmin); }), std::make_pair(404, 0));
  // Once deleted, the incident is not found by key or by number.
  EXPECT_EQ(Failure([&] { incidents.ReturnGuid(first->number, kAdmin); }), std::make_pair(404, 0));
  // A second deletion does not overwrite the first one's record.
  deletion.delete_reason = "again";
  EXPECT_EQ(Failure([&] { incidents.Delete(first->GetKey(), deletion, kAdmin, kAdminPassword); }),
            std::make_pair(404, 0));
  EXPECT_EQ(Count("select count(*) from incidents where delete_reason = 'again'"), 0);

  // The history shows every revision, the deletions and the attachment events in order.
  auto history = TIncidentHistoryList().ReturnList(second->GetKey());
  std::vector<std::string> kinds;
  for (const auto& event : history) kinds.push_back(event->typ);
  ASSERT_GE(kinds.size(), 5u);
  EXPECT_EQ(kinds.front(), "incident");
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "incident"), 2);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "attachment"), 1);
  EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "attachment_delete"), 1);
  for (std::size_t n = 1; n < history.size(); ++n) EXPECT_LE(history[n - 1]->date, history[n]->date);
}

TEST_F(IncidentTest, RightsPerIncidentType) {
  const auto type = NewType("Access");
  const auto user = NewUser("operator");
  const auto group = NewGroup("operators");
  AddMember(group, user);
  TIncidents incidents;
  // No create right: the database's refusal answers as a refusal.
  TIncidentCustom body;
  body.type_id = type;
  body.occurred_date = TDateTimeUtils::EncodeLocal(2024, 1, 1);
  auto item = incidents.AssignIncidentMultipartFormData(body, "door", "", "", user, {});
  EXPECT_EQ(Failure([&] { incidents.Insert(*item); }), std::make_pair(406, 1026));
  EXPECT_EQ(Count("select count(*) from incidents"), 0);

  auto incident = NewIncident(type, "door forced");
  // Without any permission row, reading by key and by number both answer 406/1025.
  EXPECT_EQ(Failure([&] { incidents.ReturnItem(incident->GetKey(), user); }), std::make_pair(406, 1025));
  EXPECT_EQ(Failure([&] { incidents.ReturnGuid(incident->number, user); }), std::make_pair(406, 1025));
  Grant(group, type, 1);  // any permission row gives the view right
  EXPECT_EQ(incidents.ReturnItem(incident->GetKey(), user)->GetKey(), incident->GetKey());
  // Creating works now; editing needs the edit right of the author.
  auto own = NewIncident(type, "own", user);
  // Being the author does not allow editing. The revision succeeds only after the level-2 grant.
  EXPECT_EQ(Failure([&] { Revise(own->GetKey(), "own, edited", user); }), std::make_pair(406, 1026));
  Grant(group, type, 2);
  EXPECT_EQ(Revise(own->GetKey(), "own, edited", user)->descriptions, "own, edited");
}

TEST_F(IncidentTest, CustomFieldsKeepTheStructureOfTheFirstRevision) {
  const auto form = NewForm("Form");
  const auto color = NewField(form, "Color", 1, 1);
  const auto tags = NewField(form, "Tags", 6, 2);
  const auto type = NewType("Typed", {}, form);
  // Values are keyed by the ids as the structure writes them.
  const auto structure = ordered_json::parse(TCustomFields().ReturnListFromIncidentType(type).dump());
  ASSERT_EQ(structure.size(), 2u);
  std::string colorKey, tagsKey;
  for (const auto& element : structure) {
    const auto id = TGUID::Parse(element["id"].get<std::string>());
    if (id == color) colorKey = element["id"];
    if (id == tags) tagsKey = element["id"];
  }
  ASSERT_FALSE(colorKey.empty());
  ASSERT_FALSE(tagsKey.empty());
  // Values later come back in structure order, so the test records whether Color or Tags comes
  // first.
  const bool colorFirst = TGUID::Parse(structure[0]["id"].get<std::string>()) == color;
  // The "unknown" key is not in the structure and is dropped, leaving two stored values. Tags is
  // given as an array.
  const std::string values = "{\"" + colorKey + "\": \"red\", \"" + tagsKey + "\": [\"a\", \"b\"], \"unknown\": 1}";
  auto incident = NewIncident(type, "with fields", kAdmin, values);
  ASSERT_TRUE(incident->custom_fields);
  EXPECT_EQ(ordered_json::parse(*incident->custom_fields).size(), 2u);

  // The form changes afterwards: the revision keeps the first structure.
  const auto later = NewField(form, "Later", 1, 3);
  auto revised = Revise(incident->GetKey(), "with fields, revised");
  EXPECT_EQ(ordered_json::parse(*revised->custom_fields_structure).size(), 2u);
  ASSERT_TRUE(revised->CustomFieldValues);
  ASSERT_EQ(revised->CustomFieldValues->size(), 2u);
  EXPECT_EQ((*revised->CustomFieldValues)[colorFirst ? 0 : 1].Value, "red");
  // An array value is joined with commas: ["a", "b"] becomes "a,b".
  EXPECT_EQ((*revised->CustomFieldValues)[colorFirst ? 1 : 0].Value, "a,b");
  (void)later;

  // In the JSON, custom_fields comes directly after number and carries the field name. The stored
  // structure itself is left out.
  const auto json = IncidentToJSON(*revised);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  const auto number = std::find(keys.begin(), keys.end(), "number");
  ASSERT_NE(number, keys.end());
  EXPECT_EQ(*(number + 1), "custom_fields");
  EXPECT_EQ(json["custom_fields"][colorFirst ? 0 : 1]["value"], "red");
  EXPECT_EQ(json["custom_fields"][colorFirst ? 0 : 1]["field"]["name"], "Color");
  EXPECT_FALSE(json.contains("custom_fields_structure"));

  // A value of the string "NULL" yields no value. Tags is absent from the values, so it also
  // yields none; the structure still gives two entries.
  const auto values2 = TIncidents::BuildCustomFieldValues(
      std::string("{\"" + colorKey + "\": \"NULL\"}"), *revised->custom_fields_structure);
  ASSERT_EQ(values2.size(), 2u);
  EXPECT_FALSE(values2[0].Value);
  EXPECT_FALSE(values2[1].Value);
}

TEST_F(IncidentTest, CustomFieldValuesAreCheckedAgainstTheStructure) {
  const auto form = NewForm("Numbers");
  NewField(form, "Amount", 2, 1);
  const auto type = NewType("Counted", {}, form);
  const auto structure = ordered_json::parse(TCustomFields().ReturnListFromIncidentType(type).dump());
  const std::string key = structure[0]["id"];
  EXPECT_EQ(Failure([&] { NewIncident(type, "bad amount", kAdmin, "{\"" + key + "\": \"not a number\"}"); }),
            std::make_pair(400, 1001));
  EXPECT_EQ(Count("select count(*) from incidents"), 0);
  EXPECT_TRUE(NewIncident(type, "good amount", kAdmin, "{\"" + key + "\": 12}")->custom_fields);
}

}  // namespace
