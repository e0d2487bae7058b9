/*
 * Tests the mail client against a local SMTP sink, which records each delivered message as JSON,
 * and a log capture, which counts error lines. Helpers build settings aimed at the sink's port and
 * a loader that returns them unchanged. Further helpers give sink options with login or required
 * STARTTLS, and client options with hour-long limits or an extra trusted CA. The tests cover
 * message headers and body, STARTTLS with certificate checks, failure logging that hides the
 * password, and refused settings and addresses. They also cover the five-thread sending limit with
 * its capped queue, the client's end against silent or stalled servers, and how settings are
 * loaded and replaced.
 */
#include "server/model/mail/SMTPClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "testing/LogCapture.h"
#include "testing/SmtpSink.h"

namespace dossiva::server::model::mail {
namespace {

using dossiva::testing::TestFile;
using dossiva::testing::TLogCapture;
using dossiva::testing::TSmtpSink;
using dossiva::testing::TSmtpSinkOptions;

// The sink gets the same user and password through WithLogin, so logins succeed unless a case
// overrides the password.
constexpr const char* kUser = "mailer";
constexpr const char* kPassword = "s3cret-Pa55word";
constexpr const char* kSender = "dossiva@example.test";
// Log prefixes the tests count lines by: send failures start with the first, refusals over
// settings with the second.
constexpr std::string_view kSendError = "Error sending email: ";
constexpr std::string_view kNotConfigured = "The SMTP is not configured correctly";

// The threads of this process.
std::size_t ProcessThreads() {
  std::size_t count = 0;
  // Counts the entries of the Linux procfs task folder, one per thread; tests compare counts
  // before and after to bound the threads the client adds.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// Settings aimed at the sink on the loopback address; with ssl true the tests expect a STARTTLS
// upgrade, and a failure when the server offers none.
TSMTPSettingsData Settings(int port, bool ssl = false) {
  TSMTPSettingsData data;
  data.Host = "127.0.0.1";
  data.Port = port;
  data.Sender = kSender;
  data.Username = kUser;
  data.Password = kPassword;
  data.SSL = ssl;
  return data;
}

// The data is captured by value, so the loader outlives the caller and returns the same settings
// on every call.
TSMTPSettingsLoader Fixed(TSMTPSettingsData data) {
  return [data] { return std::optional<TSMTPSettingsData>(data); };
}

// Makes the sink require the credentials Settings gives the client; the parameter lets callers
// extend options they already have.
TSmtpSinkOptions WithLogin(TSmtpSinkOptions options = {}) {
  options.User = kUser;
  options.Password = kPassword;
  return options;
}

// Loads the certificate and key named cert from the fixtures and makes the sink insist on
// STARTTLS; 'other-name' is used to fail the host name check.
TSmtpSinkOptions WithTls(const std::string& cert) {
  TSmtpSinkOptions options = WithLogin();
  options.CertFile = TestFile("fixtures/" + cert + ".pem").string();
  options.KeyFile = TestFile("fixtures/" + cert + "-key.pem").string();
  options.RequireStartTls = true;
  return options;
}

// Time limits of an hour: a silent server holds a send until it is stopped.
TSMTPClientOptions Patient() {
  TSMTPClientOptions options;
  options.ConnectTimeout = std::chrono::hours(1);
  options.SendTimeout = std::chrono::hours(1);
  options.ResponseTimeout = std::chrono::hours(1);
  return options;
}

// Adds the fixture CA so the sink's certificate verifies; the untrusted-certificate case leaves it
// out.
TSMTPClientOptions TrustingTestCA() {
  TSMTPClientOptions options;
  options.ExtraCAFile = TestFile("fixtures/test-ca.pem");
  return options;
}

TEST(SMTPClient, DeliversTheMimeMessageWithHeadersEncodedForUtf8) {
  TSmtpSink sink(WithLogin());
  TLogCapture log;
  // Non-ASCII text plus 300 filler characters, so the base64 part is long; it must come back byte
  // for byte.
  const std::string body = "<p>Olá, relatório de ações ✓</p>" + std::string(300, 'x') + "<br>fim";
  // One subject with UTF-8 characters, one long subject holding text shaped like an encoded word
  // that must stay literal, and one short; each must decode back to itself.
  struct TCase {
    std::string Subject;
  } cases[] = {
      {"Relatório mensal ✓"},
      {"A plain subject that is long enough to need several encoded words =?x?= and more"},
      {"Short"},
  };
  // A single client sends all three, and messages pile up in the sink, so expected grows by one
  // per case and the newest message is the last.
  TSMTPClient client(Fixed(Settings(sink.Port())));
  std::size_t expected = 0;
  for (const auto& c : cases) {
    // Two recipients, one with a display name; both the envelope and the To header must carry only
    // the bare addresses.
    client.Send("ana@example.test, Bob Silva <bob@example.test>", c.Subject, body);
    const auto messages = sink.WaitForMessages(++expected);
    ASSERT_EQ(messages.size(), expected);
    const auto& m = messages.back();
    SCOPED_TRACE(c.Subject);
    EXPECT_EQ(m["subject"], c.Subject);
    EXPECT_EQ(m["mail_from"], kSender);
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({"ana@example.test", "bob@example.test"}));
    EXPECT_EQ(m["login"], kUser);
    EXPECT_EQ(m["tls"], false);
    // The display name in From and Sender comes from the client, not from the settings, which hold
    // only the address.
    EXPECT_EQ(m["from"], "Dossiva <dossiva@example.test>");
    EXPECT_EQ(m["sender"], "Dossiva <dossiva@example.test>");
    EXPECT_EQ(m["to"], "ana@example.test, bob@example.test");
    EXPECT_EQ(m["x_mailer"], "Dossiva mail");
    EXPECT_EQ(m["mime_version"], "1.0");
    EXPECT_FALSE(m["date"].is_null());
    EXPECT_FALSE(m["message_id"].is_null());
    // The HTML is the only part of a multipart/related body, base64 encoded with a utf-8 charset.
    EXPECT_EQ(m["content_type"], "multipart/related");
    EXPECT_TRUE(m["defects"].empty()) << m["defects"].dump();
    ASSERT_EQ(m["parts"].size(), 1u);
    EXPECT_EQ(m["parts"][0]["content_type"], "text/html");
    EXPECT_EQ(m["parts"][0]["charset"], "utf-8");
    EXPECT_EQ(m["parts"][0]["transfer_encoding"], "base64");
    EXPECT_EQ(m["parts"][0]["text"], body);
  }
  // An empty prefix matches every error line, so no error may have been logged at all.
  EXPECT_EQ(log.ErrorsStartingWith(""), 0);
}

TEST(SMTPClient, SwitchesToTlsWithStartTlsAndVerifiesTheServer) {
  TSmtpSink sink(WithTls("server"));
  TLogCapture log;
  {
    // The client lives in a scope, and the sink is read with Messages, which does not wait; the
    // test relies on the client's end letting the queued send finish.
    TSMTPClient client(Fixed(Settings(sink.Port(), true)), TrustingTestCA());
    client.Send("ana@example.test", "Over TLS", "<p>secret</p>");
  }
  const auto messages = sink.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["tls"], true);
  // Either TLS version is accepted.
  EXPECT_TRUE(messages[0]["tls_version"] == "TLSv1.2" || messages[0]["tls_version"] == "TLSv1.3");
  EXPECT_EQ(messages[0]["login"], kUser);
  EXPECT_EQ(messages[0]["parts"][0]["text"], "<p>secret</p>");
  EXPECT_EQ(log.ErrorsStartingWith(""), 0);
}

TEST(SMTPClient, FailedSendsLogOneErrorAndNeverThePassword) {
  // Each case pairs sink and client settings that make the send fail with the text the error must
  // hold and the password that no log line may show.
  struct TCase {
    const char* Name;
    TSmtpSinkOptions Sink;
    bool SSL;
    bool TrustTestCA;
    const char* Password;
    const char* Cause;  // part of the library's error text
  } cases[] = {
      {"server offers no STARTTLS", WithLogin(), true, true, kPassword, "STARTTLS"},
      {"certificate not trusted", WithTls("server"), true, false, kPassword, "certificate"},
      {"certificate for another host", WithTls("other-name"), true, true, kPassword, "host name"},
      {"login refused", WithLogin(), false, false, "wrong-Pa55word", "Login denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSmtpSink sink(c.Sink);
    TLogCapture log;
    {
      auto settings = Settings(sink.Port(), c.SSL);
      settings.Password = c.Password;
      // The default options leave the fixture CA out, which the untrusted-certificate case needs.
      TSMTPClient client(Fixed(settings), c.TrustTestCA ? TrustingTestCA() : TSMTPClientOptions());
      client.Send("ana@example.test", "Never arrives", "<p>x</p>");
    }
    EXPECT_TRUE(sink.Messages().empty());
    EXPECT_EQ(log.ErrorsStartingWith(kSendError), 1);
    // One failed send yields exactly one log line, and it is the error.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.AnyContains(c.Cause));
    // Checked for each case, including the wrong password of the refused login.
    EXPECT_FALSE(log.AnyContains(c.Password));
  }
}

TEST(SMTPClient, InvalidSettingsOnlyLogAndSendNothing) {
  TSmtpSink sink(WithLogin());
  // Each case empties one required setting, and IsValid must reject each one.
  struct TCase {
    const char* Name;
    std::function<void(TSMTPSettingsData&)> Change;
  } cases[] = {
      {"no host", [](auto& s) { s.Host.clear(); }},
      {"no port", [](auto& s) { s.Port = 0; }},
      {"no sender", [](auto& s) { s.Sender.clear(); }},
      {"no user name", [](auto& s) { s.Username.clear(); }},
      {"no password", [](auto& s) { s.Password = ""; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TLogCapture log;
    auto settings = Settings(sink.Port());
    c.Change(settings);
    {
      TSMTPClient client(Fixed(settings));
      // With one field missing the settings are invalid, and Send logs one line instead of
      // connecting.
      EXPECT_FALSE(client.Settings().IsValid());
      client.Send("ana@example.test", "Subject", "<p>x</p>");
    }
    EXPECT_EQ(log.ErrorsStartingWith(kNotConfigured), 1);
    EXPECT_EQ(log.Lines().size(), 1u);
  }
  {
    TLogCapture log;
    // A loader that returns no value counts as unconfigured too.
    TSMTPClient client([] { return std::optional<TSMTPSettingsData>(); });  // no settings row
    client.Send("ana@example.test", "Subject", "<p>x</p>");
    EXPECT_EQ(log.ErrorsStartingWith(kNotConfigured), 1);
  }
  // No invalid setting may have led to a connection.
  EXPECT_EQ(sink.Stats().Total, 0);
}

TEST(SMTPClient, AddressesThatAreEmptyOrMalformedSendNothing) {
  TSmtpSink sink(WithLogin());
  // Errors is how many log lines each address yields; the CR LF case would add a header line if it
  // were accepted, and ' , ' holds only separators.
  struct TCase {
    const char* Address;
    int Errors;
  } cases[] = {
      {"", 0},  // a user without e-mail: nothing, not even a log line
      {"not an address", 1},
      {"ana@example.test\r\nBcc: eve@example.test", 1},
      {" , ", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Address);
    TLogCapture log;
    {
      TSMTPClient client(Fixed(Settings(sink.Port())));
      client.Send(c.Address, "Subject", "<p>x</p>");
    }
    EXPECT_EQ(log.ErrorsStartingWith(kSendError), c.Errors);
    EXPECT_EQ(static_cast<int>(log.Lines().size()), c.Errors);
  }
  EXPECT_EQ(sink.Stats().Total, 0);
}

TEST(SMTPClient, AtMostFiveMailsAreSentAtOnce) {
  TSmtpSinkOptions options = WithLogin();
  // Hold keeps each session open until Release, so the five sending threads stay busy.
  options.Hold = true;
  TSmtpSink sink(options);
  TSMTPClient client(Fixed(Settings(sink.Port())));
  for (int i = 0; i < 6; ++i) client.Send("ana@example.test", "Mail " + std::to_string(i), "<p>x</p>");
  // Waits until five sessions are open before counting the queue.
  ASSERT_TRUE(sink.WaitForConnections(5));
  // The sixth mail waits in the queue while the server holds the other five.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The queue count is polled until it reaches one, for at most 30 seconds, since the threads take
  // mails at their own pace.
  while (client.QueuedMails() != 1 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(client.QueuedMails(), 1u);
  // Five connections with one mail queued show that no sixth connection was opened.
  EXPECT_EQ(sink.Stats().Total, 5);
  EXPECT_EQ(client.SenderThreadCount(), 5u);
  sink.Release();
  const auto messages = sink.WaitForMessages(6);
  EXPECT_EQ(messages.size(), 6u);
  // Once released the sixth mail goes through, and concurrent sessions never passed five.
  EXPECT_EQ(sink.Stats().Peak, 5);
  EXPECT_EQ(sink.Stats().Total, 6);
}

TEST(SMTPClient, ManyMailsShareTheFiveSendingThreads) {
  TSmtpSink sink(WithLogin());
  const std::size_t before = ProcessThreads();
  TSMTPClient client(Fixed(Settings(sink.Port())));
  for (int i = 0; i < 40; ++i) client.Send("ana@example.test", "Mail " + std::to_string(i), "<p>x</p>");
  EXPECT_EQ(sink.WaitForMessages(40).size(), 40u);
  // Forty mails add at most five threads to the process, so threads are reused rather than started
  // per mail.
  EXPECT_LE(ProcessThreads(), before + 5);
  EXPECT_LE(client.SenderThreadCount(), 5u);
}

// A mail server that takes connections and never answers holds the five sending
// threads; the queue fills up to its cap and every mail beyond it is dropped with one
// line, which names neither the address nor anything of the mail.
TEST(SMTPClient, AFullQueueDropsTheMailWithOneLineWhileTheServerIsSilent) {
  TSmtpSinkOptions silent;
  silent.Silent = true;
  TSmtpSink sink(silent);
  TLogCapture log;
  const std::size_t before = ProcessThreads();
  {
    TSMTPClient client(Fixed(Settings(sink.Port())), Patient());
    // These five take the five threads; the sink accepts them and never answers, and Patient keeps
    // them waiting.
    for (int i = 0; i < 5; ++i) client.Send("ana@example.test", "Held", "<p>x</p>");
    ASSERT_TRUE(sink.WaitForConnections(5));
    // The queue fills to kMaxQueuedMails, and the three mails beyond it are dropped with one line
    // each.
    for (std::size_t i = 0; i < kMaxQueuedMails + 3; ++i)
      client.Send("bob@example.test", "Queued " + std::to_string(i), "<p>token-" + std::to_string(i) + "</p>");
    EXPECT_EQ(client.QueuedMails(), kMaxQueuedMails);
    EXPECT_EQ(log.ErrorsStartingWith(kMailDroppedMessage), 3);
    EXPECT_EQ(log.Lines().size(), 3u);
    // Addresses and bodies carry markers so the test can check that the drop lines show neither.
    EXPECT_FALSE(log.AnyContains("bob@"));
    EXPECT_FALSE(log.AnyContains("token-"));
    EXPECT_LE(ProcessThreads(), before + 5);
    EXPECT_EQ(sink.Stats().Total, 5);
  }
  // The queued mails went with the client; the five held ones were stopped.
  EXPECT_EQ(log.ErrorsStartingWith(std::string(kSendError) + "the send was stopped"), 5);
  // Three drop lines and five stop lines make eight; the discarded queued mails added none.
  EXPECT_EQ(log.Lines().size(), 8u);
}

// The client's end does not wait for a silent server: with time limits of an hour, the
// sends under way are stopped once the grace is over.
TEST(SMTPClient, TheEndStopsTheSendsToASilentServer) {
  TSmtpSinkOptions silent;
  silent.Silent = true;
  TSmtpSink sink(silent);
  TLogCapture log;
  {
    // With hour-long limits, the test ends only because the client's end stops the sends instead
    // of waiting on them.
    TSMTPClient client(Fixed(Settings(sink.Port())), Patient());
    // Seven mails: five take the threads and two wait in the queue.
    for (int i = 0; i < 7; ++i) client.Send("ana@example.test", "Mail", "<p>x</p>");
    ASSERT_TRUE(sink.WaitForConnections(5));
  }
  // Only the five sends under way log a line; the two queued mails end without one.
  EXPECT_EQ(log.ErrorsStartingWith(std::string(kSendError) + "the send was stopped"), 5);
  EXPECT_EQ(log.Lines().size(), 5u);
}

TEST(SMTPClient, AStalledServerCannotHoldTheStop) {
  TSmtpSinkOptions sinkOptions = WithLogin();
  sinkOptions.Hold = true;  // never released: the server answers no DATA
  TSmtpSink sink(sinkOptions);
  TLogCapture log;
  {
    TSMTPClientOptions options;
    // Short limits keep the test quick.
    options.SendTimeout = std::chrono::milliseconds(1500);
    options.ResponseTimeout = std::chrono::seconds(1);
    TSMTPClient client(Fixed(Settings(sink.Port())), options);
    for (int i = 0; i < 6; ++i) client.Send("ana@example.test", "Mail", "<p>x</p>");
    ASSERT_TRUE(sink.WaitForConnections(5));
    // Destroying the client stops the waiting mail and waits for the five stalled ones,
    // which end at the send time limit.
  }
  // The five stalled sends log once each; the queued sixth logs nothing, and no message was
  // delivered.
  EXPECT_EQ(log.ErrorsStartingWith(kSendError), 5);
  EXPECT_EQ(sink.Stats().Total, 5);
  EXPECT_TRUE(sink.Messages().empty());
}

TEST(SMTPClient, SettingsAreLoadedOnceAndReplacedOnlyThroughSetSMTPSettings) {
  TSmtpSink sink(WithLogin());
  TLogCapture log;
  std::atomic<int> loads = 0;
  // The loader counts its calls and never returns settings.
  TSMTPClient client([&] {
    ++loads;
    return std::optional<TSMTPSettingsData>();
  });
  // With no settings loaded this send is refused.
  client.Send("ana@example.test", "Before", "<p>x</p>");
  EXPECT_EQ(log.ErrorsStartingWith(kNotConfigured), 1);

  TSMTPSettingsColumns columns;
  columns.Host = "127.0.0.1";
  columns.Port = sink.Port();
  columns.Sender = kSender;
  columns.Username = kUser;
  columns.Password = kPassword;  // SSL left null: plain
  // Replacing the settings from column values does not call the loader again, as the final count
  // of one shows.
  client.SetSMTPSettings(columns);
  client.Send("ana@example.test", "After", "<p>x</p>");
  const auto messages = sink.WaitForMessages(1);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["subject"], "After");
  EXPECT_EQ(loads, 1);
}

// Default columns are all null; From turns them into empty text, port 0, an empty password and SSL
// off.
TEST(SMTPClient, NullColumnsGiveEmptySettings) {
  const auto data = TSMTPSettingsData::From(TSMTPSettingsColumns{});
  EXPECT_EQ(data.Host, "");
  EXPECT_EQ(data.Port, 0);
  EXPECT_TRUE(data.Password.IsEmpty());
  EXPECT_FALSE(data.SSL);
}

}  // namespace
}  // namespace dossiva::server::model::mail
