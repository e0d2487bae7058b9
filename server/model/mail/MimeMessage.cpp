/*
 * Assembles an RFC 5322 / MIME mail as text. The message has headers and one base64-encoded HTML
 * part inside a multipart/related envelope. Header texts that are not plain short ASCII become
 * UTF-8 "B" encoded words, each holding whole UTF-8 sequences. Recipient texts are split and
 * reduced to bare addresses by ParseRecipients. BuildMimeMessage checks the sender and each
 * recipient again, then builds the headers, a random boundary and a Message-ID from the random hex
 * helper.
 */
#include "server/model/mail/MimeMessage.h"

#include <ctime>
#include <random>
#include <stdexcept>

#include "server/core/Pattern.h"
#include "server/core/Utils.h"

namespace dossiva::server::model::mail {

using dossiva::server::core::TStringUtils;

namespace {

constexpr std::string_view kCrLf = "\r\n";
// Bytes of text per encoded word: 45 bytes give 60 Base64 characters, and with the
// 12 characters of "=?UTF-8?B?" and "?=" the word stays within 75.
constexpr std::size_t kEncodedWordBytes = 45;
// Longer plain texts are encoded too, so that no header line needs folding at blanks.
constexpr std::size_t kMaxPlainHeaderText = 60;

std::string RandomHex(std::size_t digits) {
  // Each thread has its own generator, seeded once, so concurrent callers share no generator
  // state.
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digits);
  std::uniform_int_distribution<int> digit(0, 15);
  for (std::size_t i = 0; i < digits; ++i) text.push_back(kDigits[digit(generator)]);
  return text;
}

bool NeedsEncoding(std::string_view text) {
  if (text.size() > kMaxPlainHeaderText) return true;
  // A plain text holding "=?" could be read by mail clients as the start of an encoded word, so it
  // is encoded as well.
  if (text.find("=?") != std::string_view::npos) return true;
  for (unsigned char c : text) {
    if (c < 0x20 || c > 0x7E) return true;
  }
  return false;
}

// Length of the UTF-8 sequence that starts with this byte (1 for stray bytes).
std::size_t SequenceLength(unsigned char lead) {
  // Lead bytes 0xF8 to 0xFF, as well as continuation bytes 0x80 to 0xBF, count as 1. Text that is
  // not valid UTF-8 is therefore still cut at byte steps.
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string Mailbox(std::string_view name, std::string_view address) {
  if (name.empty()) return std::string(address);
  std::string display = EncodeHeaderText(name);
  // EncodeHeaderText returns the text unchanged when it needs no encoding, so equality means the
  // name is plain ASCII.
  if (display == name) {
    // Plain names are quoted so that specials such as "," or "." stay inside the name.
    std::string quoted = "\"";
    for (char c : name) {
      if (c == '"' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    quoted.push_back('"');
    display = quoted;
  }
  return display + " <" + std::string(address) + ">";
}

const core::TPattern& SenderAddressPattern() {
  // The pattern is compiled once, on first use. It requires dot-separated atoms before "@" and
  // alphanumeric, hyphen-inner labels after it.
  static const core::TPattern pattern(
      R"([A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*)"
      R"(@[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*)");
  return pattern;
}

std::string DomainOf(std::string_view address) {
  const auto at = address.rfind('@');
  // An address with no "@", or ending in "@", gives "localhost" so that the Message-ID still has a
  // domain.
  if (at == std::string_view::npos || at + 1 >= address.size()) return "localhost";
  return std::string(address.substr(at + 1));
}

}  // namespace

std::string EncodeHeaderText(std::string_view text) {
  if (!NeedsEncoding(text)) return std::string(text);
  std::string result;
  std::size_t pos = 0;
  // Each pass takes as many whole UTF-8 sequences as fit in kEncodedWordBytes. For example, 50
  // ASCII bytes give two words of 45 and 5 bytes, and a 3-byte character that would pass byte 45
  // starts the next word.
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size()) {
      const std::size_t length = SequenceLength(static_cast<unsigned char>(text[end]));
      if (end + length - pos > kEncodedWordBytes) break;
      // The step is capped at the remaining bytes, so a sequence cut off at the end of the text
      // does not move end past the text.
      end += std::min(length, text.size() - end);
    }
    if (end == pos) end = std::min(text.size(), pos + kEncodedWordBytes);
    // Words after the first start a folded continuation line, a CRLF followed by a space.
    if (!result.empty()) result += "\r\n ";
    result += "=?UTF-8?B?" + TStringUtils::Base64Encode(text.substr(pos, end - pos)) + "?=";
    pos = end;
  }
  return result;
}

std::string FormatMailDate(std::chrono::system_clock::time_point value) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(value);
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff is in seconds east of UTC. For example, -10800 gives -180 minutes, printed as
  // "-0300".
  const long offset = local.tm_gmtoff / 60;
  const long absOffset = offset < 0 ? -offset : offset;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday],
                local.tm_mday, kMonths[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                local.tm_sec, offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
  return buffer;
}

bool IsPlainAddress(std::string_view address) {
  if (address.empty()) return false;
  for (unsigned char c : address) {
    // Spaces, control bytes, DEL and the characters that delimit mailboxes are refused. This keeps
    // an address from adding header text or a second mailbox.
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == ',' || c == '"') return false;
  }
  const auto at = address.rfind('@');
  // The last "@" is used and must have at least one character on each side. For example, "@b" and
  // "a@" are both refused.
  return at != std::string_view::npos && at > 0 && at + 1 < address.size();
}

bool IsSenderAddress(std::string_view address) { return SenderAddressPattern().FullMatch(address); }

std::vector<std::string> ParseRecipients(std::string_view text) {
  std::vector<std::string> addresses;
  for (const auto& item : TStringUtils::Split(text, ",")) {
    std::string entry = TStringUtils::Trim(item);
    if (entry.empty()) continue;
    for (unsigned char c : entry) {
      if (c < 0x20 || c == 0x7F) throw std::invalid_argument("invalid recipient address");
    }
    const auto open = entry.rfind('<');
    if (open != std::string::npos) {
      const auto close = entry.find('>', open);
      if (close == std::string::npos || close + 1 != entry.size())
        throw std::invalid_argument("invalid recipient address");
      entry = entry.substr(open + 1, close - open - 1);
    }
    if (!IsPlainAddress(entry)) throw std::invalid_argument("invalid recipient address");
    addresses.push_back(entry);
  }
  return addresses;
}

std::string BuildMimeMessage(const TMimeMessageData& data) {
  // The sender and recipients are checked again here because the data may not have come through
  // ParseRecipients.
  if (!IsPlainAddress(data.SenderAddress)) throw std::invalid_argument("invalid sender address");
  if (data.Recipients.empty()) throw std::invalid_argument("no recipient address");
  std::string recipients;
  for (const auto& address : data.Recipients) {
    if (!IsPlainAddress(address)) throw std::invalid_argument("invalid recipient address");
    // Recipients are folded one per continuation line, which keeps the To header within line
    // limits.
    if (!recipients.empty()) recipients += ",\r\n ";
    recipients += address;
  }
  // The "=_" prefix cannot appear in base64 text, so the boundary cannot occur inside the encoded
  // body.
  const std::string boundary = "=_Part_" + RandomHex(24);
  const std::string sender = Mailbox(data.SenderName, data.SenderAddress);

  std::string m;
  // The reservation allows for base64's growth of 4 bytes per 3, plus room for the headers.
  m.reserve(data.HtmlBody.size() * 4 / 3 + 1024);
  m += "From: " + sender + std::string(kCrLf);
  m += "Sender: " + sender + std::string(kCrLf);
  m += "To: " + recipients + std::string(kCrLf);
  m += "Subject: " + EncodeHeaderText(data.Subject) + std::string(kCrLf);
  m += "Date: " + FormatMailDate(data.Date) + std::string(kCrLf);
  // The 32 random hex digits make the Message-ID unique in practice. The domain comes from the
  // sender's address.
  m += "Message-ID: <" + RandomHex(32) + "@" + DomainOf(data.SenderAddress) + ">" + std::string(kCrLf);
  if (!data.Mailer.empty()) m += "X-Mailer: " + EncodeHeaderText(data.Mailer) + std::string(kCrLf);
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: multipart/related; type=\"text/html\";\r\n boundary=\"" + boundary + "\"\r\n";
  m += "\r\n";
  m += "This is a multi-part message in MIME format.\r\n";
  m += "\r\n--" + boundary + "\r\n";
  m += "Content-Type: text/html; charset=UTF-8\r\n";
  m += "Content-Transfer-Encoding: base64\r\n";
  m += "\r\n";
  m += TStringUtils::Base64Encode(data.HtmlBody);
  // The closing boundary ends with "--", which marks the end of the multipart body.
  m += "\r\n--" + boundary + "--\r\n";
  return m;
}

}  // namespace dossiva::server::model::mail
