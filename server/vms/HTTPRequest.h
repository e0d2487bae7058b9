#pragma once
// One-shot GET commands to the JSON command interface of a video-management server
// ("/interface/<command>?responseformat=json"). Stateless: every call builds its own
// HTTP client, so any number of threads may call at once.
#include <boost/describe.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/Encoding.h"
#include "platform/http/HttpClient.h"

namespace dossiva::server::vms {

using platform::http::THttpHeader;
using platform::http::THttpHeaders;
using platform::http::THttpResponse;

// Receives the answer and the JSON object read from its body (null when the body is
// not JSON). The object lives until the procedure returns.
using TResponseMethod = std::function<void(const THttpResponse& response, const nlohmann::json* object)>;

class THTTPRequest {
 public:
  // "<scheme>://<address>:<port>/interface/<uri>?responseformat=json". The address must
  // be a host name, IPv4 address or bracketed IPv6 address (EErrorUnableSaveData, item
  // 1002 "ip", otherwise); the URI's characters outside letters, digits, "-._~/" are
  // percent-encoded.
  static std::string FormatURL(bool useSSL, std::string_view baseAddress, int portAddress, std::string_view uri);

  // GET with extra headers (and "Accept" when accept is not empty). The response
  // method runs whatever the status; the status code is returned. Network, TLS and
  // time-out failures raise platform::http::EHttpError and run no procedure; a body
  // that is valid JSON but not an object raises EHTTPRequestNotAnObject.
  static std::uint16_t Get(const std::string& url, const THttpHeaders& headers, const TResponseMethod& responseMethod,
                           const std::string& accept);
  // The same with "Authorization: Basic <base64(username:password)>" sent up front.
  static std::uint16_t Get(const std::string& username, const std::string& password, const std::string& url,
                           const TResponseMethod& responseMethod, const std::string& accept);
  // The same with the user name "admin".
  static std::uint16_t Get(const std::string& password, const std::string& url, const TResponseMethod& responseMethod,
                           const std::string& accept);

  // "name=value&..." from the public members of a described class (own members
  // before inherited ones), skipping empty strings and empty optionals / pointers.
  // Enumerations give their identifier, Booleans "True"/"False". Names and values
  // are percent-encoded.
  template <typename T>
  static std::string MakeQueryParams(const T& value) {
    std::string out;
    AppendQueryParams(value, out);
    if (!out.empty()) out.pop_back();
    return out;
  }

 private:
  template <typename V>
  static std::optional<std::string> QueryText(const V& v) {
    if constexpr (std::is_same_v<V, bool>) {
      return std::string(v ? "True" : "False");
    } else if constexpr (std::is_enum_v<V>) {
      const char* name = boost::describe::enum_to_string(v, nullptr);
      return name ? std::optional<std::string>(name) : std::optional<std::string>(std::to_string(static_cast<long long>(v)));
    } else if constexpr (std::is_arithmetic_v<V>) {
      return std::to_string(v);
    } else if constexpr (std::is_convertible_v<const V&, std::string_view>) {
      std::string_view s = v;
      if (s.empty()) return std::nullopt;
      return std::string(s);
    } else {
      // optional, smart or raw pointer
      if (!v) return std::nullopt;
      return QueryText(*v);
    }
  }

  template <typename T>
  static void AppendQueryParams(const T& value, std::string& out) {
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto d) {
      if (auto text = QueryText(value.*d.pointer)) {
        out += dossiva::base::PercentEncode(d.name, ",");
        out += '=';
        out += dossiva::base::PercentEncode(*text, ",");
        out += '&';
      }
    });
    using Bases = boost::describe::describe_bases<T, boost::describe::mod_any_access>;
    boost::mp11::mp_for_each<Bases>([&](auto b) {
      using B = typename decltype(b)::type;
      AppendQueryParams(static_cast<const B&>(value), out);
    });
  }
};

class EHTTPRequestNotAnObject : public std::runtime_error {
 public:
  EHTTPRequestNotAnObject() : std::runtime_error("Invalid class typecast: the answer is not a JSON object") {}
};

}  // namespace dossiva::server::vms
