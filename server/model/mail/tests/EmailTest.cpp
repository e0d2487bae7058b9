/*
 * Checks the mails that TEmailForgotPassword and TEmailNewUser send through the process-wide
 * client to a loopback SMTP sink that expects a login, and checks TEmail's link and body helpers.
 * Each test gets a fresh sink and settings source in SetUp.
 */
#include "server/model/mail/Email.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "testing/LogCapture.h"
#include "testing/SmtpSink.h"
#include "server/model/mail/SMTPClient.h"

namespace dossiva::server::model::mail {
namespace {

using core::TDateTimeUtils;
using dossiva::testing::TSmtpSink;
using dossiva::testing::TSmtpSinkOptions;

constexpr std::string_view kRecoveryIntro =
    "You are receiving this email because your account was used to reset its password.<br>"
    "If you did not perform this action, you can safely ignore this message.<br>"
    "Click the link below to reset your password.<br>";
constexpr std::string_view kNewUserIntro =
    "You are receiving this message because your email was used to create an account on Dossiva.<br>"
    "Click the link below to create your new password.<br>";
constexpr std::string_view kTail =
    "<br>If you cannot click the link above, please copy and paste it on your browser.<br>"
    "The password reset session is valid until: ";

// The process-wide mail client over a loopback sink, with the settings source the
// settings layer would register.
class EmailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TSmtpSinkOptions options;
    options.User = "mailer";
    options.Password = "pw-1";
    sink_ = std::make_unique<TSmtpSink>(options);
    const int port = sink_->Port();
    // The loader counts its calls in loads_, so a test can see when a client reads the settings;
    // the address loader reads serverAddress_ through this when called, so a test may change it
    // after SetUp.
    SetMailSettingsSource({[this, port] {
                             ++loads_;
                             TSMTPSettingsData data;
                             data.Host = "127.0.0.1";
                             data.Port = port;
                             data.Sender = "dossiva@example.test";
                             data.Username = "mailer";
                             data.Password = "pw-1";
                             return std::optional<TSMTPSettingsData>(data);
                           },
                           [this] { return serverAddress_; }});
    // Explicit default options, so no settings file is consulted for a CA file.
    TSMTPClientManager::InitializeInstance(TSMTPClientOptions());
  }
  void TearDown() override {
    TSMTPClientManager::ReleaseInstance();
    // The empty source keeps a later client from calling loaders that capture this finished
    // fixture.
    SetMailSettingsSource({});
  }
  // Joins every mail thread, then reads what arrived.
  std::vector<nlohmann::json> Delivered() {
    // Releasing the only reference destroys the client, which lets queued mails finish within
    // StopGrace and joins the threads before the sink is read.
    TSMTPClientManager::ReleaseInstance();
    return sink_->Messages();
  }

  std::unique_ptr<TSmtpSink> sink_;
  std::optional<std::string> serverAddress_;
  std::atomic<int> loads_ = 0;
  const core::TDateTimeValue validUntil_ = TDateTimeUtils::EncodeLocal(2027, 3, 4, 5, 6, 7);
};

TEST_F(EmailTest, RecoveryMailCarriesTheLinkAndTheValidUntilTime) {
  struct TCase {
    std::optional<std::string> Address;
    std::string Link;
  } cases[] = {
      {std::nullopt, "/reset-password?token=Tk-42_x.y~z"},
      {"", "/reset-password?token=Tk-42_x.y~z"},
      {"https://srv01:4433", "https://srv01:4433/reset-password?token=Tk-42_x.y~z"},
  };
  // The sink keeps every mail, so the expected count grows by one per case and back() is the
  // newest. No address and an empty address both give a root-relative link.
  std::size_t expected = 0;
  for (const auto& c : cases) {
    serverAddress_ = c.Address;
    TEmailForgotPassword::Send("ana@example.test", "Tk-42_x.y~z", validUntil_);
    const auto messages = sink_->WaitForMessages(++expected);
    ASSERT_EQ(messages.size(), expected);
    EXPECT_EQ(messages.back()["subject"], "Password recover");
    EXPECT_EQ(messages.back()["rcpt_tos"], nlohmann::json::array({"ana@example.test"}));
    // The valid-until time appears as year-month-day hours:minutes:seconds, here 2027-03-04
    // 05:06:07.
    EXPECT_EQ(messages.back()["parts"][0]["text"],
              std::string(kRecoveryIntro) + c.Link + std::string(kTail) + "2027-03-04 05:06:07");
  }
}

TEST_F(EmailTest, NewAccountMailEncodesTheQueryValues) {
  // The trailing slash is not doubled, and the user name and token are percent-encoded: a space
  // gives %20, & gives %26 and + gives %2B.
  serverAddress_ = "https://srv01.example.test:4433/";
  TEmailNewUser::Send("john@example.test", "john doe&<x>", "a+b/c=", validUntil_);
  const auto messages = Delivered();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["subject"], "New user account");
  EXPECT_EQ(messages[0]["parts"][0]["text"],
            std::string(kNewUserIntro) +
                "https://srv01.example.test:4433/reset-password?username=john%20doe%26%3Cx%3E&token=a%2Bb%2Fc%3D" +
                std::string(kTail) + "2027-03-04 05:06:07");
}

TEST_F(EmailTest, AUserWithoutAddressGetsNoMail) {
  dossiva::testing::TLogCapture log;
  TEmailNewUser::Send("", "john", "token", validUntil_);
  EXPECT_TRUE(Delivered().empty());
  // Send returns on the empty address without a log line, because the test settings are valid.
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(EmailTest, TheProcessWideClientIsCreatedOnceUntilReleased) {
  const auto first = TSMTPClientManager::GetInstance();
  EXPECT_EQ(TSMTPClientManager::GetInstance(), first);
  // SetUp already created the client, so GetInstance returns it and the loader has run once; after
  // a release, the next GetInstance builds the client and loads the settings again.
  EXPECT_EQ(loads_, 1);
  TSMTPClientManager::ReleaseInstance();
  const auto second = TSMTPClientManager::GetInstance();
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(loads_, 2);
}

TEST(EmailLink, JoinsAddressAndPathWithOneSlash) {
  struct TCase {
    const char* Path;
    const char* Address;
    const char* Link;
  } cases[] = {
      {"/reset-password?token=t", "", "/reset-password?token=t"},
      {"reset-password?token=t", "", "/reset-password?token=t"},
      {"/reset-password?token=t", "https://h:4433", "https://h:4433/reset-password?token=t"},
      {"/reset-password?token=t", "https://h:4433/", "https://h:4433/reset-password?token=t"},
  };
  // Exactly one slash joins address and path, whichever of them carries it.
  for (const auto& c : cases) EXPECT_EQ(TEmail::BuildLink(c.Path, c.Address), c.Link) << c.Path << " " << c.Address;
}

TEST(EmailLink, ServerAddressIsEscapedInTheBody) {
  const auto body = TEmailForgotPassword::Body("t", TDateTimeUtils::EncodeLocal(2027, 1, 2), "https://h\"<b>:4433");
  // The quote and angle brackets of the address come out as HTML entities.
  EXPECT_NE(body.find("https://h&quot;&lt;b&gt;:4433/reset-password?token=t<br>"), std::string::npos) << body;
}

}  // namespace
}  // namespace dossiva::server::model::mail
