/*
 * Builds URLs for a server's JSON command interface and performs one-shot GET requests whose
 * bodies are read as JSON before a callback gets them. The credential overloads all funnel into
 * the header-based Get: the password-only form fills in the user name, and the user-name form
 * turns the pair into a Basic Authorization header. Connection settings are read again on every
 * call.
 */
#include "server/vms/HTTPRequest.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "server/vms/VmsConnection.h"

namespace dossiva::server::vms {

namespace http = platform::http;

std::string THTTPRequest::FormatURL(bool useSSL, std::string_view baseAddress, int portAddress, std::string_view uri) {
  CheckServerAddress(baseAddress);
  std::string path;
  // Slashes pass through so the URI keeps its path segments. Every other character goes through
  // PercentEncode on its own.
  for (char c : uri) {
    if (c == '/') {
      path += c;
    } else {
      path += base::PercentEncode(std::string_view(&c, 1), ",");
    }
  }
  std::string url = useSSL ? "https" : "http";
  url += "://";
  url += baseAddress;
  url += ':';
  url += std::to_string(portAddress);
  url += "/interface/";
  url += path;
  url += "?responseformat=json";
  return url;
}

std::uint16_t THTTPRequest::Get(const std::string& url, const THttpHeaders& headers,
                                const TResponseMethod& responseMethod, const std::string& accept) {
  // Read per call, so changed settings apply to the next request.
  const TVmsConnectionSettings settings = VmsConnectionSettings();
  http::THttpRequestOptions options;
  options.Headers = headers;
  if (!accept.empty()) options.Headers.push_back({"Accept", accept});
  options.Tls = settings.Tls;
  options.ConnectTimeout = settings.ConnectTimeout;
  options.LowSpeedTime = settings.LowSpeedTime;

  http::THttpResponse response;
  {
    // The client lives only for this request and is destroyed before the callback runs.
    http::THttpClient client;
    response = client.Get(url, options);
  }
  if (responseMethod) {
    // Parsing does not throw. A non-JSON body comes back discarded and the callback receives null.
    // Valid JSON that is not an object throws, and the callback does not run.
    nlohmann::json value = nlohmann::json::parse(response.Body, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
      responseMethod(response, nullptr);
    } else {
      if (!value.is_object()) throw EHTTPRequestNotAnObject();
      responseMethod(response, &value);
    }
  }
  // The platform status code is narrowed to 16 bits.
  return static_cast<std::uint16_t>(response.StatusCode);
}

std::uint16_t THTTPRequest::Get(const std::string& username, const std::string& password, const std::string& url,
                                const TResponseMethod& responseMethod, const std::string& accept) {
  return Get(url, THttpHeaders{{"Authorization", http::BasicAuthorization(username, password)}}, responseMethod,
             accept);
}

std::uint16_t THTTPRequest::Get(const std::string& password, const std::string& url,
                                const TResponseMethod& responseMethod, const std::string& accept) {
  return Get(std::string("admin"), password, url, responseMethod, accept);
}

}  // namespace dossiva::server::vms
