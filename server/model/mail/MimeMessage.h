#pragma once
// The MIME form of the server's mails: multipart/related with one text/html part in
// UTF-8 and Base64, header texts as RFC 2047 "B" words where they need it.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace dossiva::server::model::mail {

struct TMimeMessageData {
  std::string SenderAddress;   // From and Sender
  std::string SenderName;      // display name of From and Sender
  std::vector<std::string> Recipients;  // bare addresses
  std::string Subject;
  std::string HtmlBody;        // UTF-8
  std::string Mailer;          // X-Mailer
  std::chrono::system_clock::time_point Date;
};

// The whole message, CR LF line ends, ready for the DATA phase.
std::string BuildMimeMessage(const TMimeMessageData& data);

// A header text: as it is when it is short printable ASCII, otherwise UTF-8 "B" encoded
// words of at most 75 characters, folded with CR LF and a blank.
std::string EncodeHeaderText(std::string_view text);

// "Mon, 14 Dec 2026 09:25:22 +0100": the date in local time with its UTC offset.
std::string FormatMailDate(std::chrono::system_clock::time_point value);

// Splits the address text given to Send at commas into bare addresses ("Name <a@b>"
// gives "a@b"). Raises std::invalid_argument for an address with blanks, control
// characters or angle brackets, or without "@".
std::vector<std::string> ParseRecipients(std::string_view text);

// True for a bare address usable in the envelope and the headers.
bool IsPlainAddress(std::string_view address);

// True for one mailbox address as the sender setting takes it: a dot-atom local part
// (letters, digits and !#$%&'*+-/=?^_`{|}~, in words joined by single points), "@" and
// a host name (labels of letters, digits and inner hyphens, joined by single points).
// No display name, no second address, no blank, control or non-ASCII character.
bool IsSenderAddress(std::string_view address);

}  // namespace dossiva::server::model::mail
