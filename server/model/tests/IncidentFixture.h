/*
 * Gives each incident test a freshly built PostgreSQL database of its own and drops it again after
 * the test. SetUp names the database, builds the schema into it and only then opens the thread's
 * connection guard. The static Exec, Text and Count helpers run on that connection, so every
 * helper here depends on SetUp having finished. The New*, AddMember and Grant helpers insert
 * reference rows as literal SQL with fresh GUIDs and return their ids, while NewIncident and
 * Revise go through TIncidents as the routes do.
 */
#pragma once
// A schema database of its own for each incident test, with helpers that write the
// reference rows (types, groups, users, permissions, priorities, locations, forms)
// straight into it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "server/core/DB.h"
#include "server/core/DateTimeUtils.h"
#include "base/Settings.h"
#include "server/schema/DatabaseBuilder.h"
#include "server/model/Incident.h"

namespace dossiva::server::model::testing {

using core::TDateTimeUtils;
using base::TGUID;
using core::TQuery;

// Default author for NewIncident and Revise; in the search tests it is the user who sees every
// type, including one with no permission rows.
inline const TGUID kAdmin = TGUID::Parse("{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}");
// Passed with kAdmin when a test deletes an incident through TIncidents::Delete.
inline constexpr std::string_view kAdminPassword = schema::kDefaultAdminInitialPassword;

class IncidentDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shared by every test in the process, so the name is unique per test, and the pid keeps
    // parallel test processes apart. For example, the third test in process 4242 gets
    // dossiva_t_4242_inc_2.
    static std::atomic<int> counter{0};
    name_ = "dossiva_t_" + std::to_string(::getpid()) + "_inc_" + std::to_string(counter++);
    // Made for the new name before the builder runs, and kept until TearDown has dropped the
    // database.
    driver_ = std::make_unique<core::TPostgresSqlDriver>(dossiva::base::DatabasePassword(), name_);
    schema::TDatabaseBuilder::TOptions options;
    options.DatabaseName = name_;
    // A fatal failure returns from SetUp before the guard exists, and gtest then skips the body;
    // TearDown still runs and resets a null guard.
    ASSERT_TRUE(schema::TDatabaseBuilder::Execute(options));
    // Opened only after the database exists, because the static helpers and the model all take the
    // thread's connection.
    guard_ = std::make_unique<core::TThreadConnectionGuard>();
  }
  void TearDown() override {
    // Releases this thread's connection before the drop is issued; the with (force) clause has
    // PostgreSQL end any other session still on the database.
    guard_.reset();
    try {
      // Any error from the drop is swallowed, so cleanup never fails a test, though the database
      // may then be left behind.
      core::TDBRoot::ExecQuery([&](TQuery& q) { q.ExecSQL("drop database if exists " + name_ + " with (force)"); });
    } catch (...) {
    }
    driver_.reset();
  }

  // Runs a statement with positional text parameters ($1, ...) on the thread's connection.
  static void Exec(const std::string& sql) {
    TQuery q(platform::db::RequireThreadConnection());
    q.ExecSQL(sql);
  }
  static std::string Text(const std::string& sql) {
    TQuery q(platform::db::RequireThreadConnection());
    q.Open(sql);
    return q.Eof() ? std::string("<none>") : q.Fields(0).AsString();
  }
  // Reads the first row without checking Eof, so it suits aggregates such as count(*) that always
  // return one row.
  static std::int64_t Count(const std::string& sql) {
    TQuery q(platform::db::RequireThreadConnection());
    q.Open(sql);
    return q.Fields(0).AsLargeInt();
  }
  // Single-quoted short form of the GUID, ready to splice into SQL as a literal.
  static std::string Q(const TGUID& id) { return "'" + id.ToShortString() + "'"; }

  // The same text goes into both name and username.
  TGUID NewUser(const std::string& name) {
    const auto id = TGUID::NewGuid();
    Exec("insert into users (id, name, username, created) values (" + Q(id) + ", '" + name + "', '" + name +
         "', localtimestamp)");
    return id;
  }
  TGUID NewGroup(const std::string& name) {
    const auto id = TGUID::NewGuid();
    Exec("insert into user_groups (id, name) values (" + Q(id) + ", '" + name + "')");
    return id;
  }
  void AddMember(const TGUID& group, const TGUID& user) {
    Exec("insert into user_groups_users (id, group_id, user_id) values (" + Q(TGUID::NewGuid()) + ", " + Q(group) +
         ", " + Q(user) + ")");
  }
  // The action is stored as given; the search tests grant 1, 2 and 3, and any row at all makes the
  // type visible to the group.
  void Grant(const TGUID& group, const TGUID& type, int action) {
    Exec("insert into incident_types_permissions (id, incident_type_id, user_group_id, action) values (" +
         Q(TGUID::NewGuid()) + ", " + Q(type) + ", " + Q(group) + ", " + std::to_string(action) + ")");
  }
  // A missing priority or form is written as SQL null.
  TGUID NewType(const std::string& name, std::optional<TGUID> priority = {}, std::optional<TGUID> form = {}) {
    const auto id = TGUID::NewGuid();
    Exec("insert into incident_types (id, name, priority_id, form_id) values (" + Q(id) + ", '" + name + "', " +
         (priority ? Q(*priority) : "null") + ", " + (form ? Q(*form) : "null") + ")");
    return id;
  }
  TGUID NewPriority(const std::string& name, const std::string& color, int value) {
    const auto id = TGUID::NewGuid();
    Exec("insert into priorities (id, name, color, value) values (" + Q(id) + ", '" + name + "', '" + color + "', " +
         std::to_string(value) + ")");
    return id;
  }
  TGUID NewLocation(const std::string& name) {
    const auto id = TGUID::NewGuid();
    Exec("insert into locations (id, name) values (" + Q(id) + ", '" + name + "')");
    return id;
  }
  TGUID NewForm(const std::string& name) {
    const auto id = TGUID::NewGuid();
    Exec("insert into forms (id, name) values (" + Q(id) + ", '" + name + "')");
    return id;
  }
  // Every field is created as optional, with an empty JSON object for its attributes.
  TGUID NewField(const TGUID& form, const std::string& name, int kind, int position) {
    const auto id = TGUID::NewGuid();
    Exec("insert into custom_fields (id, form_id, name, field_type, required, order_position, attributes) values (" +
         Q(id) + ", " + Q(form) + ", '" + name + "', " + std::to_string(kind) + ", false, " + std::to_string(position) +
         ", '{}')");
    return id;
  }

  // A new incident through the model, as the incident routes write it.
  std::unique_ptr<TIncident> NewIncident(const TGUID& type, const std::string& descriptions, const TGUID& user = kAdmin,
                                         std::string customFields = {}) {
    // Fixed occurrence time of 2024-05-06 07:08:09 local, empty notes, and no existing id, so the
    // model treats it as a new incident.
    TIncidentCustom body;
    body.type_id = type;
    body.occurred_date = TDateTimeUtils::EncodeLocal(2024, 5, 6, 7, 8, 9);
    TIncidents incidents;
    auto item = incidents.AssignIncidentMultipartFormData(body, descriptions, "", customFields, user, {});
    incidents.Insert(*item);
    return item;
  }
  // A new revision of `id` with other descriptions.
  std::unique_ptr<TIncident> Revise(const TGUID& id, const std::string& descriptions, const TGUID& user = kAdmin) {
    TIncidents incidents;
    // Reads the current revision as `user`, so that user must be able to see it.
    auto current = incidents.ReturnItem(id, user);
    TIncidentCustom body;
    body.AssignCustom(*current);
    // Keeps the current custom fields and passes `id` as the incident being replaced.
    auto item = incidents.AssignIncidentMultipartFormData(body, descriptions, "", current->custom_fields.value_or(""),
                                                          user, id);
    return incidents.Update(id, *item, user);
  }

  // Also used by TearDown to drop the database.
  std::string name_;
  std::unique_ptr<core::TPostgresSqlDriver> driver_;
  std::unique_ptr<core::TThreadConnectionGuard> guard_;
};

}  // namespace dossiva::server::model::testing
