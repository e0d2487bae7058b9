/*
 * Builds and sends the two account mails: new user and password reset. Each Body joins fixed
 * sentences, a link and the token's expiry time with HTML line breaks. The link comes from
 * BuildLink, using the stored server address and a path whose query values are percent-encoded.
 * Each Send reads the server address when called and hands the subject and body to the
 * process-wide SMTP client.
 */
#include "server/model/mail/Email.h"

#include <initializer_list>

#include <ctime>

#include "base/Encoding.h"
#include "server/core/Utils.h"
#include "server/model/mail/SMTPClient.h"

namespace dossiva::server::model::mail {

using core::TStringUtils;

namespace {

constexpr std::string_view kLineBreak = "<br>";
constexpr std::string_view kCopyLink = "If you cannot click the link above, please copy and paste it on your browser.";
constexpr std::string_view kValidUntil = "The password reset session is valid until: ";

// The link's text in the HTML body. Values are percent-encoded before they are put into
// the link, so escaping is needed only for what the address might bring.
std::string LinkFor(std::string_view path, std::string_view serverAddress) {
  return TEmail::BuildLink(path, TEmail::HtmlEscape(serverAddress));
}

// The parts of a mail body, joined by line breaks.
std::string JoinParts(std::initializer_list<std::string_view> parts) {
  std::string body;
  for (const auto part : parts) {
    // The break goes between parts only, so there is no break before the first part or after the
    // last. For example, {"A","B"} gives "A<br>B".
    if (!body.empty()) body += kLineBreak;
    body += part;
  }
  return body;
}

}  // namespace

std::string TEmail::BuildLink(std::string_view path, std::string_view serverAddress) {
  // Only one slash is dropped on each side. For example, "//x" with "h//" gives "h///x". An empty
  // address gives "/x".
  if (path.starts_with('/')) path.remove_prefix(1);
  if (serverAddress.ends_with('/')) serverAddress.remove_suffix(1);
  return std::string(serverAddress) + "/" + std::string(path);
}

std::string TEmail::GetServerAddress() {
  const auto source = GetMailSettingsSource();
  // The address source is a callable that may be unset, and its result an optional. Either missing
  // value yields "", which makes the link relative.
  if (!source.ServerAddress) return {};
  const auto address = source.ServerAddress();
  if (!address) return {};
  return TStringUtils::Trim(*address);
}

std::string TEmail::FormatDateTime(core::TDateTimeValue value) {
  // The value is truncated to whole seconds before the local-time conversion, so 12:00:00.9 prints
  // as 12:00:00.
  const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(value).time_since_epoch().count();
  std::tm local{};
  localtime_r(&seconds, &local);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buffer;
}

std::string TEmail::HtmlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  // Each character is examined separately, so multi-byte UTF-8 text passes through unchanged. Only
  // the five listed ASCII characters grow.
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped.push_back(c);
    }
  }
  return escaped;
}

void TEmail::SendEmail(std::string_view emailAddress, std::string_view subject, std::string_view body) {
  // Sending is done only through the singleton's Send, which is given the recipient, subject and
  // body.
  TSMTPClientManager::GetInstance()->Send(emailAddress, subject, body);
}

std::string TEmailNewUser::Body(std::string_view username, std::string_view token,
                                core::TDateTimeValue tokenExpiration, std::string_view serverAddress) {
  // Percent-encoding keeps a "&" or "=" inside the user name or token from adding or cutting query
  // parameters.
  const std::string path = "/reset-password?username=" + dossiva::base::PercentEncode(username) +
                           "&token=" + dossiva::base::PercentEncode(token);
  return JoinParts({"You are receiving this message because your email was used to create an account on Dossiva.",
                    "Click the link below to create your new password.", LinkFor(path, serverAddress), kCopyLink,
                    std::string(kValidUntil) + FormatDateTime(tokenExpiration)});
}

void TEmailNewUser::Send(std::string_view recipient, std::string_view username, std::string_view token,
                         core::TDateTimeValue tokenExpiration) {
  // The address is read on every send, so a change to the stored address affects the next mail
  // without a restart.
  SendEmail(recipient, Subject, Body(username, token, tokenExpiration, GetServerAddress()));
}

std::string TEmailForgotPassword::Body(std::string_view token, core::TDateTimeValue tokenExpiration,
                                       std::string_view serverAddress) {
  const std::string path = "/reset-password?token=" + dossiva::base::PercentEncode(token);
  return JoinParts({"You are receiving this email because your account was used to reset its password.",
                    "If you did not perform this action, you can safely ignore this message.",
                    "Click the link below to reset your password.", LinkFor(path, serverAddress), kCopyLink,
                    std::string(kValidUntil) + FormatDateTime(tokenExpiration)});
}

void TEmailForgotPassword::Send(std::string_view recipient, std::string_view token,
                                core::TDateTimeValue tokenExpiration) {
  SendEmail(recipient, Subject, Body(token, tokenExpiration, GetServerAddress()));
}

}  // namespace dossiva::server::model::mail
