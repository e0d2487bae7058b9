#pragma once
// Requests that meet in the server: each sent on a TLS connection of its own, all of
// them before any answer is read, so that the listener serves them at once against the
// real database. And the wait for requests that a test's own open transaction holds up
// in the database, for the cases where the meeting must happen every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/core/DB.h"
#include "testing/TestTls.h"

namespace dossiva::server::host::controllers::race_testing {

struct TRequest {
  std::string Method, Target;
  std::vector<std::pair<std::string, std::string>> Headers;
  std::string Body;
};

class TRequestsTogether {
 public:
  // The listener's port, and the prefix every target gets.
  explicit TRequestsTogether(std::uint16_t port, std::string prefix = "/api") : port_(port), prefix_(std::move(prefix)) {}

  // Sends the requests one after the other, each on a connection of its own (kept open
  // from one call to the next while the server keeps it), without reading an answer.
  void Send(const std::vector<TRequest>& requests) {
    sent_ = requests;
    connections_.resize(std::max(connections_.size(), requests.size()));
    for (std::size_t n = 0; n < requests.size(); ++n) {
      if (connections_[n]) continue;
      connections_[n] = std::make_unique<dossiva::testing::TTestConnection>(port_);
      if (!connections_[n]->Connect()) ADD_FAILURE() << "no TLS connection";
    }
    for (std::size_t n = 0; n < requests.size(); ++n)
      connections_[n]->Send(requests[n].Method, prefix_ + requests[n].Target, requests[n].Headers, requests[n].Body);
  }
  // The answers of what Send sent, in its order (status 0 for a connection that ended).
  std::vector<dossiva::testing::TClientResponse> Read() {
    std::vector<dossiva::testing::TClientResponse> answers;
    for (std::size_t n = 0; n < sent_.size(); ++n) {
      auto answer = connections_[n]->Read(sent_[n].Method);
      if (!answer || !answer->KeepAlive) connections_[n].reset();
      answers.push_back(answer ? std::move(*answer) : dossiva::testing::TClientResponse{});
    }
    sent_.clear();
    return answers;
  }
  std::vector<dossiva::testing::TClientResponse> SendTogether(const std::vector<TRequest>& requests) {
    Send(requests);
    return Read();
  }
  void Close() { connections_.clear(); }

 private:
  std::uint16_t port_;
  std::string prefix_;
  std::vector<TRequest> sent_;
  std::vector<std::unique_ptr<dossiva::testing::TTestConnection>> connections_;
};

// Waits until `count` sessions of the application database wait for a lock (a row or a
// transaction that the test holds); false when they do not within a generous bound.
inline bool WaitForLockWaiters(int count) {
  for (int attempt = 0; attempt < 3000; ++attempt) {
    std::int64_t waiting = 0;
    core::TDB::ExecQuery([&](core::TQuery& query) {
      query.Open(
          "select count(*) from pg_stat_activity where datname = current_database() and wait_event_type = 'Lock'");
      waiting = query.Fields(0).AsLargeInt();
    });
    if (waiting >= count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Sends the requests while a transaction of the test's own, on a connection of its own,
// has run the statement and holds the rows it changed or locked; once `waiters` sessions
// wait for that transaction in the database, it commits. Answers as Read does.
inline std::vector<dossiva::testing::TClientResponse> SendWhileHeld(TRequestsTogether& together,
                                                                  const std::string& statement,
                                                                  const std::vector<TRequest>& requests, int waiters) {
  core::TConnection holder{std::string(core::kConnectionDefDossiva)};
  holder.StartTransaction();
  holder.ExecSQL(statement);
  together.Send(requests);
  EXPECT_TRUE(WaitForLockWaiters(waiters)) << "the requests did not wait for the held rows";
  holder.Commit();
  return together.Read();
}

// Sends the requests one at a time, each on a connection of its own, while a transaction
// of the test's own holds what its statement locked: each request goes once every one
// before it waits in the database, and the transaction commits once the last one waits
// too. Answers their answers in the order given. A request that does not wait (one that
// ignores the lock the others queue for) fails the test.
inline std::vector<dossiva::testing::TClientResponse> SendInTurnWhileHeld(std::uint16_t port,
                                                                        const std::string& statement,
                                                                        const std::vector<TRequest>& requests) {
  core::TConnection holder{std::string(core::kConnectionDefDossiva)};
  holder.StartTransaction();
  holder.ExecSQL(statement);
  std::vector<std::unique_ptr<TRequestsTogether>> senders;
  for (std::size_t n = 0; n < requests.size(); ++n) {
    senders.push_back(std::make_unique<TRequestsTogether>(port));
    senders.back()->Send({requests[n]});
    EXPECT_TRUE(WaitForLockWaiters(static_cast<int>(n) + 1))
        << requests[n].Method << " " << requests[n].Target << " did not wait in the database";
  }
  holder.Commit();
  std::vector<dossiva::testing::TClientResponse> answers;
  for (auto& sender : senders) answers.push_back(sender->Read().at(0));
  return answers;
}

}  // namespace dossiva::server::host::controllers::race_testing
