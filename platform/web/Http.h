#pragma once
// Request and response types of the HTTPS listener. Plain data: no socket or
// protocol library types, so that the web engine and controllers stay free of them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dossiva::platform::web {

// Header fields in arrival order; names are compared without regard to letter case.
class THeaders {
 public:
  using TField = std::pair<std::string, std::string>;

  std::optional<std::string> Get(std::string_view name) const;
  std::string Value(std::string_view name) const { return Get(name).value_or(std::string()); }
  bool Has(std::string_view name) const { return Get(name).has_value(); }
  // Replaces every field of that name by one field.
  void Set(std::string_view name, std::string value);
  void Add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }
  void Remove(std::string_view name);
  const std::vector<TField>& Fields() const { return fields_; }

 private:
  std::vector<TField> fields_;
};

struct TQueryParam {
  std::string Name;
  std::string Value;
};

class TRequest {
 public:
  std::string Method;   // "GET", "POST", ... as sent
  std::string Target;   // path and query as sent
  std::string Path;     // the target up to '?', still percent-encoded
  std::string Query;    // the text after '?', still encoded
  unsigned Version = 11;
  THeaders Headers;
  std::string RemoteAddress;

  // The body: in memory, or (for a streamed upload) written to BodyFile.
  std::string Body;
  std::optional<std::filesystem::path> BodyFile;

  // Decoded query parameters in order; the first one of a name wins in QueryParam.
  const std::vector<TQueryParam>& QueryParams() const;
  std::optional<std::string> QueryParam(std::string_view name) const;
  // The value of a request cookie.
  std::optional<std::string> Cookie(std::string_view name) const;

 private:
  mutable std::optional<std::vector<TQueryParam>> queryParams_;
};

class TResponse {
 public:
  int Status = 200;
  THeaders Headers;
  std::string Body;
  // When set, the body is this file's content, sent from disk (Body is then ignored).
  std::optional<std::filesystem::path> BodyFile;
  // Close the connection after this answer.
  bool Close = false;

  void SetContentType(std::string value) { Headers.Set("Content-Type", std::move(value)); }
  std::string ContentType() const { return Headers.Value("Content-Type"); }
};

enum class TWebLogLevel { Info, Warning, Error };
}  // namespace dossiva::platform::web
