/*
 * Maps HTTP method and header-field enums to their wire names and back, and turns raw head bytes
 * into a THTTPMessage. ParseHTTPMessage clears the message, cuts the bytes into lines for AddLine,
 * and at the first empty line calls Interpret. Interpret finds the start line, sets request or
 * reply fields, and files each "name: value" line into every header list whose name table knows
 * the name; WWW-Authenticate values also feed AuthenticationHeaders. The getters then scan those
 * lists, and the first match wins.
 */
#include "lib/net/UHTTPProtocol.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/AsciiCase.h"
#include "lib/base/UFuncoes.h"
#include "lib/net/UURLFunctions.h"

namespace sentrova::net {

namespace {

using dossiva::base::EqualsIgnoreCase;
using dossiva::base::StartsWithIgnoreCase;
using sentrova::base::Trim;

// Each table is indexed by enum value, so its order must match the enum in the header; slot 0 is
// the empty name of the Unknown value.
constexpr std::array<const char*, 13> kMethodNames = {"",    "OPTIONS", "GET",     "HEAD",      "POST",
                                                      "PUT", "PATCH",   "DELETE",  "TRACE",     "CONNECT",
                                                      "SUBSCRIBE", "RENEW", "UNSUBSCRIBE"};
constexpr std::array<const char*, 10> kGeneralNames = {"",        "Cache-Control",     "Connection", "Date", "Pragma",
                                                       "Trailer", "Transfer-Encoding", "Upgrade",    "Via",  "Warning"};
constexpr std::array<const char*, 20> kRequestNames = {
    "",         "Accept",   "Accept-Charset",      "Accept-Encoding", "Accept-Language",
    "Authorization", "Expect", "From",             "Host",            "If-Match",
    "If-Modified-Since", "If-None-Match", "If-Range", "If-Unmodified-Since", "Max-Forwards",
    "Proxy-Authorization", "Range", "Referer",     "TE",              "User-Agent"};
constexpr std::array<const char*, 10> kResponseNames = {"",      "Accept-Ranges", "Age",  "ETag", "Location",
                                                        "Proxy-Authenticate", "Retry-After", "Server", "Vary",
                                                        "WWW-Authenticate"};
constexpr std::array<const char*, 11> kEntityNames = {"",         "Allow",         "Content-Encoding", "Content-Language",
                                                      "Content-Length", "Content-Location", "Content-MD5",
                                                      "Content-Range", "Content-Type", "Expires", "Last-Modified"};

template <std::size_t N>
std::string NameOf(const std::array<const char*, N>& names, std::size_t value) {
  // A value past the table gives "" instead of reading outside the array.
  return value < N ? names[value] : "";
}

template <std::size_t N>
std::size_t ValueOf(const std::array<const char*, N>& names, std::string_view name) {
  // Slot 0 is never compared, so both an unlisted name and the empty name yield 0, the Unknown
  // value.
  if (name.empty()) return 0;
  for (std::size_t i = 1; i < N; ++i)
    if (EqualsIgnoreCase(names[i], name)) return i;
  return 0;
}

// The trimmed name before the first ":" and the trimmed value after it; a line
// without ":" has an empty name.
void SplitHeaderLine(const std::string& line, std::string& name, std::string& value) {
  // Only the first colon splits: "Host: cam:8080" gives name "Host" and value "cam:8080".
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos) {
    name.clear();
    value.clear();
    return;
  }
  name = Trim(std::string_view(line).substr(0, colon));
  value = Trim(std::string_view(line).substr(colon + 1));
}

template <typename TRecord, std::size_t N>
void OfferLine(std::vector<TRecord>& records, const std::array<const char*, N>& names, const std::string& name,
               const std::string& value) {
  // A name that is not in this table is dropped. Repeated header lines each add a record, in line
  // order.
  if (const std::size_t field = ValueOf(names, name); field != 0)
    records.push_back({static_cast<decltype(TRecord::Field)>(field), value});
}

template <typename TRecord, typename TField>
const TRecord* FirstOf(const std::vector<TRecord>& records, TField field) {
  // Returns the earliest record, so the getters see only the first of repeated headers.
  for (const auto& record : records)
    if (record.Field == field) return &record;
  return nullptr;
}

std::uint8_t VersionOf(std::string_view word) {
  // Only the text after the first five characters counts: "HTTP/1.1" gives 2, "HTTP/1.0" gives 1,
  // and "HTTP/2" or a shorter word gives 0.
  if (word.size() < 5) return 0;
  const std::string_view number = word.substr(5);
  return number == "1.0" ? 1 : number == "1.1" ? 2 : 0;
}

}  // namespace

std::string HTTPRequestMethodName(THTTPRequestMethod method) { return NameOf(kMethodNames, method); }
THTTPRequestMethod HTTPRequestMethodByName(std::string_view name) {
  return static_cast<THTTPRequestMethod>(ValueOf(kMethodNames, name));
}
std::string HTTPGeneralHeaderName(THTTPGeneralHeaderField field) { return NameOf(kGeneralNames, field); }
std::string HTTPRequestHeaderName(THTTPRequestHeaderField field) { return NameOf(kRequestNames, field); }
std::string HTTPResponseHeaderName(THTTPResponseHeaderField field) { return NameOf(kResponseNames, field); }
std::string HTTPEntityHeaderName(THTTPEntityHeaderField field) { return NameOf(kEntityNames, field); }

// The listed codes plus 400 to 417 from the default branch, 41 in all; 306 and 418, for example,
// are not known.
bool IsKnownHTTPStatusCode(int code) {
  switch (code) {
    case 100: case 101: case 200: case 201: case 202: case 203: case 204: case 205: case 206:
    case 300: case 301: case 302: case 303: case 304: case 305:
    case 498: case 499: case 500: case 501: case 502: case 503: case 504: case 505:
      return true;
    default:
      return code >= 400 && code <= 417;
  }
}

// ---------------------------------------------------------------------------

void THTTPAuthenticationHeaders::Add(THTTPAuthenticationType type, const std::string& challenge) {
  items_.push_back({type, challenge});
}

int THTTPAuthenticationHeaders::IndexOf(THTTPAuthenticationType type) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].AuthenticationType == type) return static_cast<int>(i);
  return -1;
}

std::string THTTPAuthenticationHeaders::GetChallenge(THTTPAuthenticationType type) const {
  const int index = IndexOf(type);
  // The empty string stands both for a missing type and for a record whose challenge is empty.
  return index < 0 ? std::string() : Items(index).AuthenticationChallenge;
}

THTTPAuthenticationHeaderRecord THTTPAuthenticationHeaders::Default() const {
  // PreferredType is tried first; when it is atDigest, Digest is simply tried twice before Basic.
  for (THTTPAuthenticationType type : {PreferredType, atDigest, atBasic})
    if (const int index = IndexOf(type); index >= 0) return Items(index);
  return {atBasic, {}};
}

// ---------------------------------------------------------------------------

void THTTPMessage::Clear() {
  Lines.clear();
  GeneralHeaders.clear();
  RequestHeaders.clear();
  ResponseHeaders.clear();
  EntityHeaders.clear();
  MessageType = 0;
  Version = 0;
  Method = rmUnknown;
  URI.clear();
  StatusCode = 0;
  // -1 marks "no accepted status code". AuthenticationHeaders.Clear below removes only the
  // records, so PreferredType survives.
  ResultCode = -1;
  StatusClass = 0;
  Success = false;
  StatusText.clear();
  AuthenticationHeaders.Clear();
}

void THTTPMessage::AddLine(const std::string& line) {
  std::string trimmed = Trim(line);
  // Blank lines are dropped, so indexes into Lines do not follow the raw line positions.
  if (!trimmed.empty()) Lines.push_back(std::move(trimmed));
}

void THTTPMessage::Interpret() {
  std::size_t start = Lines.size();
  // The first line whose first word starts with "HTTP" (reply) or is a known method (request)
  // becomes the start line, and the loop stops there. With no such line, start stays Lines.size()
  // and no line is skipped below.
  for (std::size_t i = 0; i < Lines.size() && MessageType == 0; ++i) {
    const std::size_t space = Lines[i].find(' ');
    if (space == std::string::npos) continue;
    const std::string_view word = std::string_view(Lines[i]).substr(0, space);
    if (StartsWithIgnoreCase(word, "HTTP")) MessageType = 2;
    else if (HTTPRequestMethodByName(word) != rmUnknown) MessageType = 1;
    if (MessageType != 0) start = i;
  }
  std::string name, value;
  // General and entity headers are collected even when no start line was found.
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    if (i == start) continue;
    SplitHeaderLine(Lines[i], name, value);
    OfferLine(GeneralHeaders, kGeneralNames, name, value);
    OfferLine(EntityHeaders, kEntityNames, name, value);
  }
  // Without a start line, method, URI and status keep their cleared values.
  if (MessageType == 0) return;
  const std::string& line = Lines[start];
  const std::size_t first = line.find(' ');
  // first is never npos here, since the start line was chosen for containing a space; second may
  // be npos.
  const std::size_t second = line.find(' ', first + 1);
  if (MessageType == 1) {
    Method = HTTPRequestMethodByName(std::string_view(line).substr(0, first));
    // A request line needs three parts: "GET /a%20b HTTP/1.1" gives rmGet, URI "/a b" and Version
    // 2.
    if (second == std::string::npos) {
      Method = rmUnknown;
    } else {
      URI = URLDecode(std::string_view(line).substr(first + 1, second - first - 1));
      Version = VersionOf(std::string_view(line).substr(second + 1));
      if (URI.empty()) Method = rmUnknown;
      // A bad version drops both the method and the URI, so callers can test Method alone.
      if (Version == 0) {
        Method = rmUnknown;
        URI.clear();
      }
    }
    for (std::size_t i = 1; i < Lines.size(); ++i) {
      SplitHeaderLine(Lines[i], name, value);
      OfferLine(RequestHeaders, kRequestNames, name, value);
    }
    return;
  }
  // A reply such as "HTTP/1.1 404 Not Found" gives Version 2, token "404", StatusClass 4, Success
  // false and StatusText "Not Found".
  Version = VersionOf(std::string_view(line).substr(0, first));
  if (Version != 0) {
    const std::string token =
        line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    int code = -1;
    // Exactly three digits are required, so std::stoi cannot throw; "2000" or "20x" leaves code at
    // -1, which is not a known code.
    if (token.size() == 3 && std::all_of(token.begin(), token.end(), [](char c) { return c >= '0' && c <= '9'; }))
      code = std::stoi(token);
    if (IsKnownHTTPStatusCode(code)) {
      StatusCode = static_cast<std::uint16_t>(code);
      ResultCode = code;
      StatusClass = code >= 100 && code < 600 ? static_cast<std::uint8_t>(code / 100) : 0;
      Success = StatusClass == 2;
      StatusText = second == std::string::npos ? std::string() : line.substr(second + 1);
    } else {
      // Version 0 on a reply means its status line was rejected. Response headers are still
      // collected below.
      Version = 0;
      ResultCode = -1;
    }
  }
  for (std::size_t i = 1; i < Lines.size(); ++i) {
    SplitHeaderLine(Lines[i], name, value);
    OfferLine(ResponseHeaders, kResponseNames, name, value);
    // "Digest realm=\"r\", nonce=\"n\"" gives scheme "Digest" and the trimmed rest as the
    // challenge. A value without a space is all scheme with an empty challenge. Other schemes stay
    // only in ResponseHeaders.
    if (!EqualsIgnoreCase(name, "WWW-Authenticate")) continue;
    const std::size_t space = value.find(' ');
    const std::string scheme = value.substr(0, space);
    const std::string challenge = space == std::string::npos ? std::string() : Trim(value.substr(space + 1));
    if (EqualsIgnoreCase(scheme, "Basic")) AuthenticationHeaders.Add(atBasic, challenge);
    else if (EqualsIgnoreCase(scheme, "Digest") || EqualsIgnoreCase(scheme, "X-Digest"))
      AuthenticationHeaders.Add(atDigest, challenge);
  }
}

// The found record pointer converts to true, and nullptr to false.
bool THTTPMessage::IsHeaderPresent(THTTPGeneralHeaderField header) const { return FirstOf(GeneralHeaders, header); }
bool THTTPMessage::IsHeaderPresent(THTTPRequestHeaderField header) const { return FirstOf(RequestHeaders, header); }
bool THTTPMessage::IsHeaderPresent(THTTPResponseHeaderField header) const { return FirstOf(ResponseHeaders, header); }
bool THTTPMessage::IsHeaderPresent(THTTPEntityHeaderField header) const { return FirstOf(EntityHeaders, header); }

// Expands to the four GetHeaderValue overloads. An absent header and a present empty one both
// return "", so IsHeaderPresent tells them apart.
#define SENTROVA_HEADER_VALUE(TField, list)                                   \
  std::string THTTPMessage::GetHeaderValue(TField header) const {             \
    const auto* record = FirstOf(list, header);                               \
    return record ? record->FieldValue : std::string();                       \
  }
SENTROVA_HEADER_VALUE(THTTPGeneralHeaderField, GeneralHeaders)
SENTROVA_HEADER_VALUE(THTTPRequestHeaderField, RequestHeaders)
SENTROVA_HEADER_VALUE(THTTPResponseHeaderField, ResponseHeaders)
SENTROVA_HEADER_VALUE(THTTPEntityHeaderField, EntityHeaders)
#undef SENTROVA_HEADER_VALUE

const std::string* THTTPMessage::FindCustomHeader(std::string_view header, std::string& value) const {
  // Every stored line is searched, the start line included, and the first match is returned.
  std::string name;
  for (const std::string& line : Lines) {
    SplitHeaderLine(line, name, value);
    // The colon test matters because a colon-less line splits to an empty name, which would
    // otherwise match an empty header.
    if (line.find(':') != std::string::npos && EqualsIgnoreCase(name, header)) return &line;
  }
  // value still holds the last line's split, so it is emptied for the not-found result.
  value.clear();
  return nullptr;
}

bool THTTPMessage::IsCustomHeaderPresent(std::string_view header) const {
  std::string value;
  return FindCustomHeader(header, value) != nullptr;
}

std::string THTTPMessage::GetCustomHeaderValue(std::string_view header) const {
  std::string value;
  FindCustomHeader(header, value);
  return value;
}

int ParseHTTPMessage(const void* data, int len, THTTPMessage* message) {
  if (!message) return -1;
  message->Clear();
  // The message is cleared even when the data is missing.
  if (!data || len <= 0) return -1;
  const auto* bytes = static_cast<const char*>(data);
  int pos = 0;
  // CR, LF or CRLF each end a line; "\r\r" counts as two breaks. "GET / HTTP/1.1\r\nHost:
  // a\r\n\r\n" returns 27, and any bytes after that belong to the body.
  while (pos < len) {
    int end = pos;
    while (end < len && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    // A CR as the last byte may still have its LF to come: the line is not over.
    if (end == len - 1 && bytes[end] == '\r') break;
    const std::string_view line(bytes + pos, static_cast<std::size_t>(end - pos));
    int next = end;
    if (next < len && bytes[next] == '\r') ++next;
    if (next < len && bytes[next] == '\n') ++next;
    // A last line that runs to len without a break is stored, the loop ends, and the result is -1.
    const bool ended = end < len;
    if (line.empty() && ended) {
      message->Interpret();
      return next;
    }
    // Each line is passed through AnsiToUtf8 before AddLine trims and stores it.
    message->AddLine(sentrova::base::AnsiToUtf8(line));
    pos = next;
  }
  // With no empty line, nothing of a partial head is kept; the caller calls again once more bytes
  // have arrived.
  message->Clear();
  return -1;
}

// ---------------------------------------------------------------------------

std::string THTTPResponseData::DataStringUTF8() const {
  // The bytes are copied unchanged; null Data or a Size of 0 or less gives an empty string.
  return Data && Size > 0 ? std::string(static_cast<const char*>(Data), static_cast<std::size_t>(Size)) : std::string();
}

std::string THTTPResponseData::DataStringAnsi() const {
  // With ForceUTF8 the bytes are taken as they are; otherwise they go through AnsiToUtf8.
  return ForceUTF8 ? DataStringUTF8() : sentrova::base::AnsiToUtf8(DataStringUTF8());
}

THTTPBytes THTTPResponseData::DataBytes() const {
  const auto* bytes = static_cast<const std::uint8_t*>(Data);
  return Data && Size > 0 ? THTTPBytes(bytes, bytes + Size) : THTTPBytes();
}

// URL() returns this stored encoded form, not the text that was passed in.
void THTTPRequestData::SetURL(const std::string& url) { url_ = URLEncode(url); }

}  // namespace sentrova::net
