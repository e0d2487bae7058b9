// Priorities against a schema database of their own.
#include "server/model/Priority.h"

#include "server/core/Utils.h"
#include "server/model/tests/ReferenceDataFixture.h"

using namespace dossiva::server::core;
using namespace dossiva::server::model;
using namespace dossiva::server::model::test;
using dossiva::base::TGUID;

namespace {

class PriorityTest : public TReferenceDataTest {
 protected:
  TGUID Add(const std::string& name, const std::string& color) {
    TPriority p;
    p.name = name;
    p.color = color;
    TPriorities().Insert(p);
    return p.GetKey();
  }
  // name:value of every row not deleted, by value.
  std::vector<std::string> Order() {
    return Rows("select name, coalesce(value::text, 'null') from priorities where not deleted order by value nulls last, name");
  }
};

TEST_F(PriorityTest, InsertNumbersAfterTheHighestValueAndUpdateOrderRenumbersFromZero) {
  const auto a = Add("Low", "#00ff00");
  EXPECT_EQ(Text("select value from priorities"), "1");  // an empty table starts at 1
  const auto b = Add("High", "#ff0000");
  const auto c = Add("Medium", "#ffff00");
  EXPECT_EQ(Order(), (std::vector<std::string>{"Low|1", "High|2", "Medium|3"}));

  // The body's value is not taken.
  TPriority body;
  body.name = "Urgent";
  body.color = "#ff00ff";
  body.value = 500;
  TPriorities().Insert(body);
  EXPECT_EQ(*body.value, 4);

  TPriorities list;
  list.UpdateOrder({c.ToShortString(), a.ToString(), b.ToShortString(), body.GetKey().ToString()});
  EXPECT_EQ(Order(), (std::vector<std::string>{"Medium|0", "Low|1", "High|2", "Urgent|3"}));

  // A list naming only some leaves the others without a value.
  list.UpdateOrder({b.ToString(), a.ToString()});
  EXPECT_EQ(Order(), (std::vector<std::string>{"High|0", "Low|1", "Medium|null", "Urgent|null"}));

  // A text that is no id: 404 / 1023 and nothing changes.
  try {
    list.UpdateOrder({a.ToString(), "not-an-id"});
    FAIL();
  } catch (const EError& e) {
    EXPECT_EQ(e.HTTPStatusCode(), 404);
    EXPECT_EQ(e.ApplicationErrorCode(), 1023);
  }
  EXPECT_EQ(Order(), (std::vector<std::string>{"High|0", "Low|1", "Medium|null", "Urgent|null"}));
}

TEST_F(PriorityTest, DeletingKeepsTheOrderOfTheOthers) {
  const auto a = Add("A", "#000001");
  const auto b = Add("B", "#000002");
  const auto c = Add("C", "#000003");
  TPriorities list;
  list.UpdateOrder({a.ToString(), b.ToString(), c.ToString()});

  list.Delete(b);
  EXPECT_EQ(Order(), (std::vector<std::string>{"A|0", "C|1"}));
  EXPECT_EQ(Text("select coalesce(value::text, 'null') || ' ' || deleted from priorities where name = 'B'"), "null true");

  // The next one comes after the highest value of every row.
  const auto d = Add("D", "#000004");
  EXPECT_EQ(Text("select value from priorities where name = 'D'"), "2");

  list.DeleteList({a.ToShortString(), d.ToString()});
  EXPECT_EQ(Order(), (std::vector<std::string>{"C|0"}));
  EXPECT_THROW(list.Delete(TGUID::NewGuid()), EExceptionNotFound);

  // Reads: deleted ones only with including deleted.
  EXPECT_EQ(list.ReturnList(false).size(), 1u);
  EXPECT_EQ(list.ReturnList(true).size(), 4u);
  EXPECT_THROW(list.ReturnItem(b, true, false), EExceptionNotFound);
  EXPECT_EQ(list.ReturnItem(b, false, false), nullptr);
  EXPECT_EQ(list.ReturnItem(b, true, true)->name, "B");
  EXPECT_TRUE(list.ReturnItem(b, true, true)->deleted);
}

TEST_F(PriorityTest, ColourAndUniqueRules) {
  Add("Low", "#00ff00");
  struct TCase {
    std::string Name, Color;
    std::vector<TItem> Expected;
  };
  const std::vector<TCase> cases{
      {"", "#12345", {{1009, "name"}, {1002, "color"}, {1011, "color"}}},
      {"Other", "1234567", {{1011, "color"}}},
      {"Other", "#GG0000", {{1011, "color"}}},
      {"LOW", "#00FF00", {{1008, "name"}, {1008, "color"}}},
      {std::string(101, 'n'), "#abcdef", {{1002, "name"}}},
  };
  for (const auto& c : cases) {
    TPriority p;
    p.name = c.Name;
    p.color = c.Color;
    EXPECT_EQ(ItemsOf([&] { TPriorities().Insert(p); }), c.Expected) << c.Name << " " << c.Color;
  }
  EXPECT_EQ(Text("select count(*) from priorities"), "1");

  // A deleted priority's name and colour are free again.
  Exec("update priorities set deleted = true");
  EXPECT_NO_THROW(Add("low", "#00FF00"));

  // An update checks the same rules against the other rows.
  const auto other = Add("Other", "#0000ff");
  TPriorityCustom body;
  body.name = "low";
  body.color = "#0000ff";
  EXPECT_EQ(ItemsOf([&] { TPriorities().Update(other, body); }), (std::vector<TItem>{{1008, "name"}}));
  body.name = "Renamed";
  auto updated = TPriorities().Update(other, body);
  EXPECT_EQ(updated->name, "Renamed");
  EXPECT_EQ(Text("select name from priorities where color = '#0000ff'"), "Renamed");
}

}  // namespace
