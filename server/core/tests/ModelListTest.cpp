// The entity list against a schema database of its own (built by the database builder).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "platform/db/Transaction.h"
#include "server/core/DB.h"
#include "server/core/Utils.h"
#include "server/core/tests/ModelTestEntities.h"
#include "testing/SchemaDatabase.h"

using namespace dossiva::server::core;
using dossiva::base::TGUID;
using namespace dossiva::server::core::model_test;
using dossiva::testing::TSchemaDatabase;

namespace {

// One validation item reduced to its application code and the property it names, so whole error
// lists compare with == and gtest prints a mismatch readably.
struct TItem {
  std::uint16_t Code;
  std::string Reference;
  friend bool operator==(const TItem&, const TItem&) = default;
};
std::ostream& operator<<(std::ostream& os, const TItem& i) { return os << i.Code << "/" << i.Reference; }

// Copies the response items in order, so every comparison below also checks the order in which the
// checks emitted them.
std::vector<TItem> Items(const EError& e) {
  std::vector<TItem> items;
  for (const auto& d : e.Response().Data) items.push_back({d.AppErrorCode, d.Reference});
  return items;
}

// Each test gets a fresh schema database built in SetUp and dropped in TearDown, so rows written
// by one test never reach another.
class CoreModelListTest : public ::testing::Test {
 protected:
  void SetUp() override { db_.emplace("model"); }
  void TearDown() override { db_.reset(); }

  // Reads the first column of the first row as a 64-bit integer; meant for select count(*)
  // statements, which always return one row.
  std::int64_t Count(const std::string& sql) {
    TQuery q(db_->Connection());
    q.Open(sql);
    return q.Fields(0).AsLargeInt();
  }
  std::string Text(const std::string& sql) {
    TQuery q(db_->Connection());
    q.Open(sql);
    return q.Eof() ? std::string("<none>") : q.Fields(0).AsString();
  }

  // Inserts through the validating list and keeps the object in priorities_; the unique_ptr keeps
  // its address fixed when the vector grows, so the returned reference stays valid.
  TPriority& NewPriority(const std::string& name, const std::string& color) {
    auto p = std::make_unique<TPriority>();
    p->name = name;
    p->color = color;
    TPriorities().Insert(*p);
    priorities_.push_back(std::move(p));
    return *priorities_.back();
  }
  // Writes user_groups with plain SQL, skipping the entity layer, because the tests only need a
  // row that a member's group_id foreign key can name.
  TGUID NewGroup(const std::string& name) {
    const auto id = TGUID::NewGuid();
    TQuery q(db_->Connection());
    q.SQL().SetText("insert into user_groups (id, name) values (:id, :name)");
    q.ParamByName("id").SetGuid(id);
    q.ParamByName("name").SetString(name);
    q.ExecSQL();
    return id;
  }
  // A user id the schema database already holds: the user_id foreign-key check passes for it
  // below.
  static TGUID Admin() { return TGUID::Parse("{7C1F9A52-3D84-4B6E-9A07-C25E1D8F4B39}"); }

  std::optional<TSchemaDatabase> db_;
  std::vector<std::unique_ptr<TPriority>> priorities_;
};

// The failed insert must answer 400 with code 1001, list its items in property order (name before
// color), and leave the table empty.
TEST_F(CoreModelListTest, ValidationItemsComeInPropertyOrderAndNothingIsWritten) {
  TPriority priority;
  priority.name = "";
  // Six characters: the color breaks both its Length(7, 7) rule and the hex-colour rule, giving
  // two items for one property.
  priority.color = "#12345";
  try {
    TPriorities().Insert(priority);
    FAIL();
  } catch (const EErrorUnableSaveData& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 400);
    EXPECT_EQ(e.ApplicationErrorCode(), 1001);
    EXPECT_EQ(Items(e), (std::vector<TItem>{{1009, "name"}, {1002, "color"}, {1011, "color"}}));
    EXPECT_EQ(e.Response().Data[0].Description, "Field required");
    EXPECT_EQ(e.Response().Data[2].Description, "Invalid hex color");
  }
  EXPECT_FALSE(priority.GetKey().IsEmpty());  // the key is given before validation
  // Nothing reached the table, since validation failed before any write.
  EXPECT_EQ(Count("select count(*) from priorities"), 0);

  // Length and range limits, a foreign key naming no row, an empty nullable key passes.
  TType type;
  // 101 characters, one past the Length(1, 100) limit of name.
  type.name = std::string(101, 'x');
  // A fresh GUID names no priorities row, so the ForeignKey check reports it.
  type.priority_id = TGUID::NewGuid();
  // 3 lies past the enum's last value; location_selection is declared Max(2).
  type.location_selection = static_cast<TLocationSelection>(3);
  try {
    TTypes().Insert(type);
    FAIL();
  } catch (const EErrorUnableSaveData& e) {
    EXPECT_EQ(Items(e), (std::vector<TItem>{{1002, "name"}, {1012, "priority_id"}, {1002, "location_selection"}}));
  }
  type.name = "ok";
  // An empty optional foreign key is not looked up, so this insert passes.
  type.priority_id.reset();
  type.location_selection = TLocationSelection::mandatory;
  EXPECT_NO_THROW(TTypes().Insert(type));
  // The enum is stored as its position: none 0, optional 1, mandatory 2.
  EXPECT_EQ(Text("select location_selection from incident_types"), "2");
}

// TPriorities counts with lower(column) = :param, so "ABC" collides with the stored "abc".
TEST_F(CoreModelListTest, UniqueValuesIgnoreLetterCaseAndCountAnyRowThatHoldsThem) {
  NewPriority("abc", "#000001");
  TPriority second;
  second.name = "ABC";
  // A colour unlike the first, so only name can collide.
  second.color = "#00000A";
  try {
    TPriorities().Insert(second);
    FAIL();
  } catch (const EErrorUnableSaveData& e) {
    EXPECT_EQ(Items(e), (std::vector<TItem>{{1008, "name"}}));
  }
  // A value already present twice (the table has no constraint of its own) is taken too.
  TDB::ExecQuery([](TQuery& q) {
    // Two rows with the same name written straight in SQL: the check rejects any count above zero,
    // not just a count of one.
    q.ExecSQL("insert into priorities (id, name, color) values (gen_random_uuid(), 'dup', '#000002'), "
              "(gen_random_uuid(), 'dup', '#000003')");
  });
  // "Dup" lowered equals "dup".
  second.name = "Dup";
  EXPECT_THROW(TPriorities().Insert(second), EErrorUnableSaveData);

  // The domain's count statement: a deleted row's name is free again.
  TDB::ExecQuery([](TQuery& q) { q.ExecSQL("update priorities set deleted = true where name = 'dup'"); });
  // Once the dup rows are marked deleted, TPriorities's count skips them through "deleted =
  // false", so the name is accepted.
  EXPECT_NO_THROW(TPriorities().Insert(second));

  // A unique attribute that raises: 409 at once.
  TUser user;
  user.name = "Other";
  // Matches the built-in administrator's "admin" by letter case alone; Unique(true) on username
  // makes the check raise EExceptionUnique instead of adding an item.
  user.username = "ADMIN";
  user.created = TDateTimeUtils::Now();
  EXPECT_THROW(TUsers().Insert(user), EExceptionUnique);
}

// Update loads the stored row, copies the body onto it, validates and writes, answering with the
// stored entity.
TEST_F(CoreModelListTest, UpdateCopiesChangedValuesAndWritesTheRowFromTheBody) {
  auto& stored = NewPriority("abc", "#aaaaaa");
  // A second row for the next update to collide with.
  NewPriority("other", "#bbbbbb");

  TPriorityCustom body;
  body.name = "ABC";  // only the letter case changes: not a new unique value
  body.color = "#cccccc";
  // The answer is the stored entity carrying the copied values.
  auto answered = TPriorities().Update(stored.GetKey(), body);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->name, "ABC");  // a change of letter case alone is copied too
  EXPECT_EQ(answered->color, "#cccccc");
  // Update also gives the body the stored key.
  EXPECT_EQ(body.GetKey(), stored.GetKey());
  // Concatenating both columns shows each was written.
  EXPECT_EQ(Text("select name || color from priorities where id = '" + stored.GetKey().ToString() + "'"), "ABC#cccccc");

  body.name = "Other";
  // "Other" collides with "other" case-insensitively, and "zzz" breaks both colour rules.
  body.color = "zzz";
  try {
    TPriorities().Update(stored.GetKey(), body);
    FAIL();
  } catch (const EErrorUnableSaveData& e) {
    EXPECT_EQ(Items(e), (std::vector<TItem>{{1008, "name"}, {1002, "color"}, {1011, "color"}}));
  }
  // The failed update left the row as it was.
  EXPECT_EQ(Text("select name from priorities where id = '" + stored.GetKey().ToString() + "'"), "ABC");
  // An id with no row answers not-found although the body is invalid, so the lookup comes before
  // validation.
  EXPECT_THROW(TPriorities().Update(TGUID::NewGuid(), body), EExceptionNotFound);
}

TEST_F(CoreModelListTest, UpdateNeverWritesAColumnKeptFromRequestBodies) {
  TType type;
  type.name = "Theft";
  TTypes().Insert(type);
  // Logical exclusion only flags the row; it stays in the table.
  TTypes().DeleteWithLogicalExclusion(type.GetKey());
  EXPECT_EQ(Text("select deleted from incident_types"), "t");

  // The body says deleted:false, but TTypeCustom declares deleted NoJson and NoUpdate, so neither
  // parsing nor the update copies it.
  auto body = JsonTextAsObject<TTypeCustom>(R"({"name":"Robbery","deleted":false,"location_selection":"optional"})");
  auto answered = TTypes().Update(type.GetKey(), *body);
  EXPECT_EQ(answered->name, "Robbery");
  // The stored row keeps deleted set.
  EXPECT_TRUE(answered->deleted);
  // location_selection "optional" is stored as its position 1.
  EXPECT_EQ(Text("select name || ' ' || deleted || ' ' || location_selection from incident_types"), "Robbery true 1");
  // TType redeclares deleted without NoJson, so the loaded row's JSON carries it.
  EXPECT_EQ(TJsonUtils::ObjectToJSONObject(*TTypes().ReturnItem(type.GetKey()))["deleted"], true);

  // Logical deletion of an unknown id answers not-found.
  EXPECT_THROW(TTypes().DeleteWithLogicalExclusion(TGUID::NewGuid()), EExceptionNotFound);
}

TEST_F(CoreModelListTest, CompositeIndexAndForeignKeys) {
  const auto group = NewGroup("operators");
  TGroupMember bad;
  bad.group_id = TGUID::NewGuid();
  // Neither id has a row, so each foreign key yields one item, in property order.
  bad.user_id = TGUID::NewGuid();
  try {
    TModelList<TGroupMember>().Insert(bad);
    FAIL();
  } catch (const EErrorUnableSaveData& e) {
    EXPECT_EQ(Items(e), (std::vector<TItem>{{1012, "group_id"}, {1012, "user_id"}}));
  }

  TGroupMember first;
  first.group_id = group;
  first.user_id = Admin();
  // The pair of this group and Admin now exists.
  TModelList<TGroupMember>().Insert(first);

  TGroupMember again;
  again.group_id = group;
  again.user_id = Admin();
  try {
    TModelList<TGroupMember>().Insert(again);
    FAIL();
  } catch (const EErrorUnableSaveData& e) {
    // The composite index answers once, on user_id, its last field, and the description names the
    // index.
    ASSERT_EQ(Items(e), (std::vector<TItem>{{1008, "user_id"}}));
    EXPECT_EQ(e.Response().Data[0].Description,
              "Field unique constraint. The field value informed is already registered. Index name: idx_group_user");
  }
  // Running the composite check sets RequiredCheck on the entity's index; a new TGroupMember has
  // it false.
  EXPECT_TRUE(again.GetIndexUniqueComposite("idx_group_user").RequiredCheck);

  // Another group: the pair is new.
  again.group_id = NewGroup("viewers");
  // again already has the key given before validation; the new group makes the pair distinct.
  EXPECT_NO_THROW(TModelList<TGroupMember>().Insert(again));
  // first and the second again.
  EXPECT_EQ(Count("select count(*) from user_groups_users"), 2);
}

// A list whose checks let everything through, so that the write meets the database's
// own constraints, as a write does when another request changed the rows after the
// checks had passed.
template <class T>
class TUncheckedList : public TModelList<T> {
 public:
  // Gives a key when none is set and checks nothing, so the insert meets only the database's
  // constraints.
  void PrepareInsert(T& item) override {
    if (item.GetKey().IsEmpty()) item.SetKey(TGUID::NewGuid());
  }
  // Replaces the update step with one that checks nothing and returns true, so the write proceeds.
  bool DoUpdate(TModel&, TModel&, TErrorResponsePtr&) override { return true; }
};

TEST_F(CoreModelListTest, ViolationsTheDatabaseRaisesAnswerAsTheChecksWould) {
  const auto group = NewGroup("operators");
  TGroupMember member;
  member.group_id = group;
  member.user_id = Admin();
  // Rows the cases below collide with: a member pair, a type to update, and a form named Report.
  TModelList<TGroupMember>().Insert(member);
  TType type;
  type.name = "Theft";
  TTypes().Insert(type);
  TForm form;
  form.name = "Report";
  TModelList<TForm>().Insert(form);

  const std::string unique = "Field unique constraint. The field value informed is already registered";
  const std::string foreignKey = "Field foreign key constraint. The field value informed does not exist in the database";
  // Each case writes around the checks and names the one item and description expected from the
  // database's violation.
  const struct {
    const char* Name;
    std::function<void()> Write;
    TItem Item;
    std::string Description;
  } cases[] = {
      {"foreign key, insert",
       [&] {
         TGroupMember row;
         row.group_id = TGUID::NewGuid();
         row.user_id = Admin();
         // A random group id has no user_groups row.
         TUncheckedList<TGroupMember>().Insert(row);
       },
       {1012, "group_id"}, foreignKey},
      {"foreign key, update",
       [&] {
         TTypeCustom body;
         body.name = "Theft";
         body.priority_id = TGUID::NewGuid();
         // Points the existing type at a priority that does not exist.
         TUncheckedList<TType>().Update(type.GetKey(), body);
       },
       {1012, "priority_id"}, foreignKey},
      {"unique column",
       [&] {
         TForm row;
         row.name = "Report";
         // forms already holds "Report", and the table keeps name unique.
         TUncheckedList<TForm>().Insert(row);
       },
       {1008, "name"}, unique},
      {"unique column, update",
       [&] {
         TForm row;
         row.name = "Other";
         // A second form inserted normally, then renamed to Report without checks.
         TModelList<TForm>().Insert(row);
         TForm body;
         body.name = "Report";
         TUncheckedList<TForm>().Update(row.GetKey(), body);
       },
       {1008, "name"}, unique},
      {"composite unique index over other columns' names",
       [&] {
         TGroupMember row;
         row.group_id = group;
         row.user_id = Admin();
         // The same pair as member, caught by idx_group_user.
         TUncheckedList<TGroupMember>().Insert(row);
       },
       {1008, "user_id"}, unique + ". Index name: idx_group_user"},
      {"key",
       [&] {
         TType row;
         row.name = "Copy";
         // Reusing type's key collides on the primary key, reported as id.
         row.SetKey(type.GetKey());
         TUncheckedList<TType>().Insert(row);
       },
       {1008, "id"}, unique},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Write();
      // Reaching this line means the database accepted the row.
      ADD_FAILURE() << "written";
    } catch (const EErrorUnableSaveData& e) {
      EXPECT_EQ(e.HTTPStatusCode(), 400);
      EXPECT_EQ(Items(e), (std::vector<TItem>{c.Item}));
      // Guarded so an empty item list fails only on the expectation above instead of indexing past
      // the end.
      if (!e.Response().Data.empty()) EXPECT_EQ(e.Response().Data[0].Description, c.Description);
    }
  }
  // A unique property whose check raises: the violation raises the same.
  TUser user;
  user.name = "Other";
  // "admin" is the built-in administrator's username.
  user.username = "admin";
  user.created = TDateTimeUtils::Now();
  EXPECT_THROW(TUncheckedList<TUser>().Insert(user), EExceptionUnique);
  // None of the failed writes left a row: forms holds Report and Other, the group one member, and
  // the type no priority.
  EXPECT_EQ(Count("select count(*) from forms"), 2);
  EXPECT_EQ(Count("select count(*) from user_groups_users"), 1);
  EXPECT_EQ(Text("select coalesce(priority_id::text, 'none') from incident_types"), "none");

  // Inside the caller's transaction the answer is the same, and the transaction goes
  // on: what it wrote before stays for its commit, or goes with its rollback.
  auto& connection = db_->Connection();
  {
    // The caller's own transaction, which the failing insert must leave open.
    dossiva::platform::db::TTransaction transaction(connection);
    TForm kept;
    kept.name = "Kept";
    TModelList<TForm>().Insert(kept);
    TForm again;
    again.name = "Kept";
    EXPECT_THROW(TUncheckedList<TForm>().Insert(again), EErrorUnableSaveData);
    // The row written before the failure is still there inside the transaction.
    EXPECT_EQ(Count("select count(*) from forms where name = 'Kept'"), 1);
    transaction.Commit();
  }
  // The commit kept it.
  EXPECT_EQ(Count("select count(*) from forms where name = 'Kept'"), 1);
  // ExecTransaction rolls back and rethrows when its work throws, so Gone, written before the
  // failure, must vanish.
  EXPECT_THROW(TDB::ExecTransaction(connection,
                                    [&](TQuery&) {
                                      TForm gone;
                                      gone.name = "Gone";
                                      TModelList<TForm>().Insert(gone);
                                      TForm again;
                                      again.name = "Kept";
                                      TUncheckedList<TForm>().Insert(again);
                                    }),
               EErrorUnableSaveData);
  EXPECT_EQ(Count("select count(*) from forms where name = 'Gone'"), 0);
  // The connection ends with no open transaction.
  EXPECT_FALSE(connection.InTransaction());
}

TEST_F(CoreModelListTest, ListDeletionIsAllOrNothing) {
  const auto a = NewPriority("a", "#000001").GetKey();
  const auto b = NewPriority("b", "#000002").GetKey();
  TPriorities list;
  try {
    // One unreadable id fails the whole list with 404 and 1023, and a stays.
    list.DeleteList({a.ToShortString(), "not-a-guid"});
    FAIL();
  } catch (const EError& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 404);
    EXPECT_EQ(e.ApplicationErrorCode(), 1023);
  }
  EXPECT_EQ(Count("select count(*) from priorities"), 2);
  try {
    // An empty list is refused as an invalid request.
    list.DeleteList(std::vector<std::string>{});
    FAIL();
  } catch (const EErrorInvalidRequest& e) {
    EXPECT_EQ(e.ApplicationErrorCode(), 1003);
  }

  // An id without a row is no error; ids with and without braces.
  list.DeleteList({a.ToString(), TGUID::NewGuid().ToShortString()});
  // a went; the id without a row was skipped.
  EXPECT_EQ(Count("select count(*) from priorities"), 1);

  // Logical deletion keeps the row and sets its flag.
  list.DeleteListWithLogicalExclusion({b.ToShortString()});
  EXPECT_EQ(Count("select count(*) from priorities where deleted"), 1);

  // With false a miss returns false instead of raising; the optional query-language filter here
  // excludes deleted rows.
  EXPECT_TRUE(list.CheckExists(b, false));
  EXPECT_FALSE(list.CheckExists(b, false, "eq(deleted, false)"));
  // With true the miss raises not-found.
  EXPECT_THROW(list.CheckExists(b, true, "eq(deleted, false)"), EExceptionNotFound);

  list.Delete(b);
  EXPECT_EQ(Count("select count(*) from priorities"), 0);
  // Deleting a row that is gone answers not-found.
  EXPECT_THROW(list.Delete(b), EExceptionNotFound);
}

TEST_F(CoreModelListTest, RowsLoadAndSaveEveryKindOfValue) {
  TUser user;
  user.name = "Ana";
  user.last_name = "Lima";
  user.username = "ana";
  // A local time with milliseconds, which must load back equal.
  user.created = TDateTimeUtils::EncodeLocal(2024, 5, 6, 7, 8, 9, 123);
  user.kind = TUserKind::user_vms_imported;
  // Bytes at both ends of the byte range.
  user.avatar = TBytes{0, 255, 7};
  // new_password is written to the password column.
  user.new_password = "hash-1";
  TUsers().Insert(user);

  auto loaded = TUsers().ReturnItem(user.GetKey());
  EXPECT_EQ(loaded->name, "Ana");
  EXPECT_EQ(loaded->last_name, "Lima");
  EXPECT_EQ(loaded->created, user.created);
  EXPECT_EQ(loaded->kind, TUserKind::user_vms_imported);
  // An empty optional GUID loads as no value.
  EXPECT_FALSE(loaded->vms_server_id.has_value());
  EXPECT_EQ(loaded->avatar, user.avatar);
  EXPECT_EQ(loaded->password, "hash-1");  // read through the read-only property
  // new_password is write-only, so loading leaves it empty.
  EXPECT_EQ(loaded->new_password, "");

  // With false a miss returns null instead of raising.
  EXPECT_EQ(TUsers().ReturnItem(TGUID::NewGuid(), false), nullptr);
  try {
    TUsers().ReturnItem(TGUID::NewGuid());
    FAIL();
  } catch (const EExceptionNotFound& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 404);
    EXPECT_EQ(e.Message(), "Not found");
  }

  TUsers users;
  // With true a miss would raise; with false it returns monostate.
  EXPECT_EQ(std::get<std::string>(users.ReturnColumnValue(user.GetKey(), "username", true)), "ana");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(users.ReturnColumnValue(TGUID::NewGuid(), "username", false)));
  // A column name carrying SQL is refused as an invalid request.
  EXPECT_THROW(users.ReturnColumnValue(user.GetKey(), "username; drop table users", true), EErrorInvalidRequest);

  // Rows whose kind column holds 1, the position of user_vms_imported.
  auto byKind = users.ReturnListByColumn("kind", std::int32_t{1}, TFieldType::Integer);
  ASSERT_EQ(byKind.size(), 1u);
  EXPECT_EQ(byKind[0]->GetKey(), user.GetKey());
  // A where clause whose named parameters are bound in order from the values and types given.
  EXPECT_EQ(users.ReturnItem("(username = :u) and (kind = :k)", {std::string("ana"), std::int32_t{1}},
                             {TFieldType::String, TFieldType::Integer})
                ->name,
            "Ana");
  // No matching row raises not-found.
  EXPECT_THROW(users.ReturnItem("(username = :u)", {std::string("nobody")}, {TFieldType::String}), EExceptionNotFound);

  // Returns the id entries of users rows whose kind is 1, as short GUID text.
  auto ids = users.ReturnListId("id", "users", "kind", "1", {TFieldType::Integer});
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0]->id, user.GetKey().ToShortString());
  EXPECT_EQ(users.ReturnList().size(), 2u);  // with the built-in administrator

  // A database function without parameters is called with "()".
  TDB::ExecQuery([](TQuery& q) {
    // A set-returning function for the list to call by name.
    q.ExecSQL("create function imported_users() returns setof users as "
              "'select * from users where kind = 1' language sql");
  });
  std::vector<std::string> names;
  auto viaFunction = users.ReturnList("imported_users", std::vector<std::string>{}, [](TParams&) {});
  ASSERT_EQ(viaFunction.size(), 1u);
  // The row callback gets each filled entity with its query row, so columns the class lacks can
  // still be read.
  const auto withRows = users.ReturnList(
      "select * from users where kind = :kind", [](TParams& p) { p.ParamByName("kind").SetInteger(1); },
      [&](TUser& u, const TQuery& row) { names.push_back(row.FieldByName("username").AsString() + u.name); });
  EXPECT_EQ(withRows.size(), 1u);
  EXPECT_EQ(names, (std::vector<std::string>{"anaAna"}));
  // With true the matching item is moved out of the list and returned.
  auto extracted = TUsers::ExtractItemByKey(viaFunction, user.GetKey(), true);
  ASSERT_TRUE(extracted);
  EXPECT_TRUE(viaFunction.empty());
}

TEST_F(CoreModelListTest, NumericColumnsReadAsDoublesAndRangesApply) {
  TLocation location;
  location.name = "Gate";
  // Seven decimal places must survive the numeric column.
  location.latitude = -23.5505199;
  location.longitude = -46.6333094;
  TModelList<TLocation>().Insert(location);
  auto loaded = TModelList<TLocation>().ReturnItem(location.GetKey());
  ASSERT_TRUE(loaded->latitude && loaded->longitude);
  EXPECT_DOUBLE_EQ(*loaded->latitude, -23.5505199);
  EXPECT_DOUBLE_EQ(*loaded->longitude, -46.6333094);

  TLocation far;
  far.name = "Far";
  far.latitude = 90.5;
  far.longitude = 0;  // zero counts as empty: the range is not tested
  try {
    TModelList<TLocation>().Insert(far);
    FAIL();
  } catch (const EErrorUnableSaveData& e) {
    // Only latitude is reported: 90.5 exceeds Range(-90, 90).
    EXPECT_EQ(Items(e), (std::vector<TItem>{{1002, "latitude"}}));
  }
}

TEST_F(CoreModelListTest, SetNewConnectionForThreadLendsAConnectionOnlyForTheWork) {
  std::thread worker([] {
    // A new thread starts without a connection.
    EXPECT_EQ(dossiva::platform::db::CurrentThreadConnection(), nullptr);
    // The work runs on a lent connection; its exception passes through unchanged.
    EXPECT_THROW(TModel::SetNewConnectionForThread([] {
                   EXPECT_NE(dossiva::platform::db::CurrentThreadConnection(), nullptr);
                   EXPECT_EQ(TPriorities().ReturnList().size(), 0u);
                   throw std::runtime_error("work failed");
                 }),
                 std::runtime_error);
    // The lent connection is taken back even though the work failed.
    EXPECT_EQ(dossiva::platform::db::CurrentThreadConnection(), nullptr);
  });
  worker.join();
  // A thread that has one keeps it.
  auto* own = dossiva::platform::db::CurrentThreadConnection();
  // The main thread's connection is reused and stays after the work.
  TModel::SetNewConnectionForThread([&] { EXPECT_EQ(dossiva::platform::db::CurrentThreadConnection(), own); });
  EXPECT_EQ(dossiva::platform::db::CurrentThreadConnection(), own);
}

}  // namespace
