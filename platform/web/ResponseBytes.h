#pragma once
// Private to the listener: an answer as the bytes that travel.
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <string>
#include <type_traits>

namespace dossiva::platform::web {

// The status line, the fields as they stand, the blank line, then the body (a string
// body, unless only the header is wanted). The fields are not reordered or added to:
// what the message holds is what travels.
template <class Body>
std::string ResponseBytes(const boost::beast::http::response<Body>& msg, bool headerOnly) {
  constexpr bool kStringBody = std::is_same_v<Body, boost::beast::http::string_body>;
  std::size_t size = 32 + msg.reason().size();
  for (const auto& field : msg) size += field.name_string().size() + field.value().size() + 4;
  if constexpr (kStringBody) {
    if (!headerOnly) size += msg.body().size();
  }
  std::string out;
  out.reserve(size);
  const unsigned version = msg.version();
  const unsigned code = msg.result_int();
  const char line[] = {'H', 'T', 'T', 'P', '/', static_cast<char>('0' + version / 10 % 10), '.',
                       static_cast<char>('0' + version % 10), ' ', static_cast<char>('0' + code / 100 % 10),
                       static_cast<char>('0' + code / 10 % 10), static_cast<char>('0' + code % 10), ' '};
  out.append(line, sizeof line);
  out.append(msg.reason());
  out.append("\r\n");
  for (const auto& field : msg) {
    out.append(field.name_string());
    out.append(": ");
    out.append(field.value());
    out.append("\r\n");
  }
  out.append("\r\n");
  if constexpr (kStringBody) {
    if (!headerOnly) out.append(msg.body());
  }
  return out;
}

}  // namespace dossiva::platform::web
