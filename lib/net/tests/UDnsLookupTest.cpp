#include "lib/net/UDnsLookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/messages/MessageLoop.h"

using namespace sentrova::net;
namespace msgs = dossiva::platform::messages;

namespace {

struct TOutcome {
  bool Success = false;
  std::string Address;
  std::thread::id Thread;
};

// Starts a lookup of host and dispatches this thread's messages until it reports;
// the handler frees the lookup, as owners do.
std::optional<TOutcome> LookUp(const std::string& host) {
  std::optional<TOutcome> outcome;
  auto lookup = std::make_unique<TDnsLookup>(host);
  lookup->OnLookupDone = [&](TDnsLookup& sender, bool success, const std::string& address) {
    EXPECT_EQ(&sender, lookup.get());
    EXPECT_EQ(sender.Success(), success);
    outcome = TOutcome{success, address, std::this_thread::get_id()};
    lookup.reset();
  };
  lookup->Start();
  // Name service can be slow; the bound only keeps a broken resolver from hanging the run.
  for (int i = 0; i < 600 && !outcome; ++i) msgs::WaitMessage(std::chrono::milliseconds(100));
  return outcome;
}

TEST(LibNetDnsLookup, ReportsOnTheCreatingThread) {
  const auto found = LookUp("localhost");
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->Success);
  EXPECT_TRUE(found->Address == "127.0.0.1" || found->Address == "::1") << found->Address;
  EXPECT_EQ(found->Thread, std::this_thread::get_id());

  const auto literal = LookUp("::1");
  ASSERT_TRUE(literal);
  EXPECT_TRUE(literal->Success);
  EXPECT_EQ(literal->Address, "::1");
}

// What a socket connects to for a zoned IPv6 literal: the address with its zone
// (an interface name or number, RFC 4007), written as the system writes it.
TEST(LibNetDnsLookup, ZonedLiteralsResolveToThemselves) {
  const struct {
    const char* host;
    std::vector<std::string> addresses;
  } cases[] = {
      {"fe80::1%lo", {"fe80::1%lo"}},
      {"FE80::1%1", {"fe80::1%lo"}},
      {"::1%lo", {"::1%1"}},
      {"fe80::1%no-such-if0", {}},
      {"fe80::1%", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveHostAddresses(c.host), c.addresses) << c.host;
  const auto found = LookUp("fe80::1%lo");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->Address, "fe80::1%lo");
}

TEST(LibNetDnsLookup, FailuresReportFalseAndNoAddress) {
  for (const char* host : {"no-such-host.invalid", ""}) {
    const auto outcome = LookUp(host);
    ASSERT_TRUE(outcome) << host;
    EXPECT_FALSE(outcome->Success) << host;
    EXPECT_EQ(outcome->Address, "") << host;
  }
}

TEST(LibNetDnsLookup, FreedBeforeReportingNeverReports) {
  bool reported = false;
  {
    TDnsLookup lookup("localhost");
    lookup.OnLookupDone = [&](TDnsLookup&, bool, const std::string&) { reported = true; };
    lookup.Start();
  }  // waits for the resolver; the queued report goes unrun
  msgs::ProcessMessages();
  msgs::WaitMessage(std::chrono::milliseconds(20));
  EXPECT_FALSE(reported);
}

}  // namespace
