/*
 * Checks that ResponseBytes yields byte for byte what Beast's own serializer writes. The table
 * varies the HTTP version, status, reason, fields, body, keep-alive and header-only mode, and two
 * empty_body responses follow it; each message is built once and both functions read that same
 * message.
 */
#include "platform/web/ResponseBytes.h"

#include <gtest/gtest.h>

#include <boost/beast/http.hpp>
#include <sstream>

namespace http = boost::beast::http;
using dossiva::platform::web::ResponseBytes;

namespace {

// What Beast's own serializer writes for the message (or its header alone).
template <class Body>
std::string BeastBytes(http::response<Body>& msg, bool headerOnly) {
  std::ostringstream out;
  if (headerOnly) {
    // Streaming only the base writes the status line and the fields, which is what a HEAD answer
    // or a body sent separately needs.
    out << msg.base();
  } else {
    out << msg;
  }
  return out.str();
}

TEST(ResponseBytesTest, AreTheBytesBeastsSerializerWrites) {
  struct TCase {
    const char* Name;
    unsigned Version;
    unsigned Status;
    const char* Reason;  // nullptr: the status's own
    std::vector<std::pair<std::string, std::string>> Fields;
    std::string Body;
    bool KeepAlive;
    bool HeaderOnly;
  };
  const TCase cases[] = {
      {"answer with a body", 11, 200, nullptr, {{"Content-Type", "application/json"}, {"X-Custom", "a, b"}}, R"({"a":1})", true, false},
      {"closing answer", 11, 404, nullptr, {{"Server", "Test"}}, "Not Found", false, false},
      {"HTTP/1.0 kept alive", 10, 200, nullptr, {}, "ok", true, false},
      {"header only (HEAD)", 11, 200, nullptr, {{"Content-Type", "text/plain"}}, "not sent", true, true},
      {"own reason", 11, 299, "Fine Enough", {}, "x", true, false},
      {"status without a reason", 11, 599, nullptr, {}, "", true, false},
      {"empty body, repeated field", 11, 200, nullptr, {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}}, "", true, false},
  };
  for (const auto& c : cases) {
    http::response<http::string_body> msg{static_cast<http::status>(c.Status), c.Version};
    if (c.Reason) msg.reason(c.Reason);
    for (const auto& [name, value] : c.Fields) msg.insert(name, value);
    msg.body() = c.Body;
    // prepare_payload sets Content-Length from the body (9 for "Not Found") before keep_alive may
    // add a Connection field, so both outputs see the final header.
    msg.prepare_payload();
    msg.keep_alive(c.KeepAlive);
    // In the header-only row the body "not sent" stays in the message, so equal output proves
    // ResponseBytes leaves it out.
    EXPECT_EQ(ResponseBytes(msg, c.HeaderOnly), BeastBytes(msg, c.HeaderOnly)) << c.Name;
  }
  // A header without a body type of its own: 100 Continue and an answer sent from a file.
  http::response<http::empty_body> cont{http::status::continue_, 11};
  EXPECT_EQ(ResponseBytes(cont, false), BeastBytes(cont, false));
  http::response<http::empty_body> file{http::status::ok, 11};
  // The length is set on an empty_body message, so the header announces bytes that neither
  // serializer writes.
  file.content_length(123456789);
  file.set(http::field::content_type, "video/mp4");
  EXPECT_EQ(ResponseBytes(file, true), BeastBytes(file, true));
}

}  // namespace
