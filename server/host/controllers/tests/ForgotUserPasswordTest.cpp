// Password recovery while the mail server takes connections and never answers.
#include "server/host/controllers/ForgotUserPassword.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/web/HttpServer.h"
#include "server/host/controllers/tests/AccessApiFixture.h"
#include "server/model/mail/SMTPClient.h"
#include "testing/LogCapture.h"
#include "testing/SmtpSink.h"

namespace dossiva::server::host::controllers::access_test {
namespace {

// The threads of this process.
std::size_t ProcessThreads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Their names, for a failure's message.
std::string ProcessThreadNames() {
  std::string names;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names += (names.empty() ? "" : ", ") + name;
  }
  return names;
}

class SilentMailServerTest : public MailSinkAccessApiTest {
 protected:
  void SetUp() override {
    dossiva::testing::TSmtpSinkOptions options;
    options.Silent = true;
    StartWithSink(options);
  }
};

// 2000 anonymous recovery requests for a known user, each of which queues a mail, from
// four keep-alive connections: every one answers 204, the server's threads stay
// bounded (five sending threads, the connections' threads), the mails beyond the
// queue are dropped with a line that names no address, and other requests are
// answered meanwhile and after.
TEST_F(SilentMailServerTest, RecoveryRequestsCannotMultiplyTheMailThreads) {
  model::TUser user;
  user.name = "Mia";
  user.username = "mia";
  user.email = "mia@example.test";
  model::TUsers().Insert(user);  // its new-account mail holds one sending thread
  ASSERT_TRUE(sink_->WaitForConnections(1));

  dossiva::testing::TLogCapture log;
  const std::size_t before = ProcessThreads();
  constexpr int kClients = 4;
  constexpr int kRequests = 2000;
  std::atomic<int> next{0};
  std::atomic<int> noContent{0};
  std::atomic<int> failures{0};
  std::atomic<bool> flooding{true};
  std::atomic<std::size_t> peak{before};
  std::thread monitor([&] {
    while (flooding) {
      const std::size_t now = ProcessThreads();
      std::size_t seen = peak;
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::vector<std::thread> clients;
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&] {
      std::unique_ptr<dossiva::testing::TTestConnection> connection;
      while (next++ < kRequests) {
        if (!connection) {
          connection = std::make_unique<dossiva::testing::TTestConnection>(bridge_->Port());
          if (!connection->Connect()) {
            connection.reset();
            ++failures;
            continue;
          }
        }
        connection->Send("GET", "/api/user_password/mia");
        const auto answer = connection->Read();
        if (answer && answer->Status == 204 && answer->Body.empty()) {
          ++noContent;
        } else {
          ++failures;
        }
        if (!answer || !answer->KeepAlive) connection.reset();
      }
    });
  }
  int logins = 0;
  while (next < kRequests) {
    if (!Login("admin", "qorvt").empty()) ++logins;
  }
  for (auto& client : clients) client.join();
  flooding = false;
  monitor.join();

  EXPECT_EQ(noContent, kRequests);
  EXPECT_EQ(failures, 0);
  EXPECT_GE(logins, 1);
  // Four more sending threads, the four clients with the listener's four connection
  // threads, the login's connection, the monitor, and room for the threads of login
  // connections that are still ending on a loaded machine (a thread per mail made it
  // 2000 more).
  EXPECT_LE(peak.load(), before + 4 + 2 * kClients + 2 + 64) << "threads before: " << before;

  // The server still answers, and its threads come back down.
  EXPECT_EQ(Call("GET", "/api/user_password/nobody").Status, 204);
  EXPECT_FALSE(Login("admin", "qorvt").empty());
  // The listener ends a spare thread once it has been idle for its idle time, counted
  // from the thread's last request (the two just above among them); so wait past it.
  const auto deadline =
      std::chrono::steady_clock::now() + platform::web::THttpServerOptions{}.WorkerIdleTime + std::chrono::seconds(30);
  while (ProcessThreads() > before + 4 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(ProcessThreads(), before + 4) << ProcessThreadNames();

  const int dropped = log.ErrorsStartingWith(model::mail::kMailDroppedMessage);
  EXPECT_GT(dropped, 0);
  EXPECT_LE(dropped, kRequests + 1 - static_cast<int>(model::mail::kMaxQueuedMails));
  EXPECT_FALSE(log.AnyContains("mia@"));
  EXPECT_FALSE(log.AnyContains("token"));
}

}  // namespace
}  // namespace dossiva::server::host::controllers::access_test
