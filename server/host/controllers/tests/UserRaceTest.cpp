// User writes that meet another write: requests sent together over the routes, and
// requests that a transaction of the test's own holds up in the database.
#include <memory>
#include <string>
#include <vector>

#include "server/host/controllers/tests/AccessApiFixture.h"
#include "server/host/controllers/tests/RequestsTogether.h"

namespace dossiva::server::host::controllers::access_test {
namespace {

using race_testing::TRequest;

class UserRaces : public AccessApiTest {
 protected:
  void SetUp() override {
    AccessApiTest::SetUp();
    together_ = std::make_unique<race_testing::TRequestsTogether>(bridge_->Port(), "");
  }
  void TearDown() override {
    together_.reset();
    AccessApiTest::TearDown();
  }
  // Sent together, or (held) while a transaction of the test's own has run the
  // statement, until `waiters` of them wait for it in the database.
  std::vector<dossiva::testing::TClientResponse> Send(const std::vector<TRequest>& requests,
                                                      const std::string& heldStatement = {}, int waiters = 0) {
    if (heldStatement.empty()) return together_->SendTogether(requests);
    return race_testing::SendWhileHeld(*together_, heldStatement, requests, waiters);
  }
  std::string Text(const std::string& sql) {
    core::TQuery query(platform::db::RequireThreadConnection());
    query.Open(sql);
    return query.Eof() || query.Fields(0).IsNull() ? "<null>" : query.Fields(0).AsString();
  }

  std::unique_ptr<race_testing::TRequestsTogether> together_;
};

// Eight uses of one fresh reset token at once: one sets the password and answers 204,
// the others find the token gone (404, as an unknown token), and the password that
// works is the one the 204 was given.
TEST_F(UserRaces, OfSimultaneousUsesOfOneResetTokenOneSetsThePassword) {
  const auto user = NewUser("mia", "old-secret");
  const int together = 8;
  const struct {
    const char* Name;
    bool Held;  // the user's row locked by the test until all of them wait for it
    int Rounds;
  } cases[] = {{"released together", false, 12}, {"held at the write", true, 2}};
  for (const auto& c : cases) {
    for (int round = 0; round < c.Rounds; ++round) {
      SCOPED_TRACE(std::string(c.Name) + ", round " + std::to_string(round));
      model::TTokenUserPassword token;
      token.SetKey(user);
      token.GenerateNewToken();
      token.UpdateRecord();
      std::vector<TRequest> requests;
      for (int n = 0; n < together; ++n)
        requests.push_back({"PATCH", "/api/user_password/" + *token.token_password,
                            {{"Content-Type", "application/json"}},
                            R"({"new_password":"new-secret-)" + std::to_string(n) + R"("})"});
      const auto answers =
          Send(requests, c.Held ? "select 1 from users where id = '" + user.ToString() + "' for update" : "", together);
      int winner = -1;
      for (int n = 0; n < together; ++n) {
        if (answers[n].Status == 204) {
          EXPECT_EQ(winner, -1) << "a second 204";
          winner = n;
        } else {
          EXPECT_EQ(answers[n].Status, 404) << answers[n].Body;
        }
      }
      ASSERT_NE(winner, -1);
      for (int n = 0; n < together; ++n)
        EXPECT_EQ(model::TUserPassword::Authenticate("mia", "new-secret-" + std::to_string(n)), n == winner) << n;
      EXPECT_EQ(Text("select token_password from users where id = '" + user.ToString() + "'"), "<null>");
    }
  }
}

// A user name taken after the checks passed (another transaction wrote it and commits
// while the insert waits), or by one of several requests sent together: 400 with 1008
// on "username", and the name stays with one user.
TEST_F(UserRaces, ANewUserWhoseNameIsTakenMeanwhileIsRefusedAsTheCheckWould) {
  const std::string admin = Login("admin", "qorvt");
  const auto create = [&](const std::string& username) {
    return TRequest{"POST", "/api/users",
                    {{"Authorization", "Bearer " + admin}, {"Content-Type", "application/json"}},
                    R"({"name":"Someone","username":")" + username + R"("})"};
  };
  const auto expectTaken = [](const dossiva::testing::TClientResponse& answer) {
    EXPECT_EQ(answer.Status, 400) << answer.Body;
    const auto body = Json(answer.Body);
    ASSERT_TRUE(body.is_object() && body.contains("data")) << answer.Body;
    ASSERT_EQ(body["data"].size(), 1u) << answer.Body;
    EXPECT_EQ(body["data"][0]["apperrorcode"], 1008);
    EXPECT_EQ(body["data"][0]["reference"], "username");
  };

  const auto held = Send({create("taken")},
                         "insert into users (id, name, username, created) values (gen_random_uuid(), 'Other', 'taken', "
                         "localtimestamp)",
                         1);
  expectTaken(held.at(0));
  EXPECT_EQ(Text("select count(*) from users where username = 'taken'"), "1");

  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string name = "user" + std::to_string(round);
    int stored = 0;
    for (const auto& answer : Send({create(name), create(name), create(name), create(name)})) {
      if (answer.Status == 201) {
        ++stored;
      } else {
        expectTaken(answer);
      }
    }
    EXPECT_EQ(stored, 1);
    EXPECT_EQ(Text("select count(*) from users where lower(username) = '" + name + "'"), "1");
  }
}

}  // namespace
}  // namespace dossiva::server::host::controllers::access_test
