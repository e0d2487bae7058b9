/*
 * Looks up header fields by name without regard to case, and decodes a request's query string and
 * cookies. THeaders keeps its fields in arrival order in a vector, and Set removes every field of
 * that name before it appends one. Query parameters are parsed on first use and kept.
 */
#include "platform/web/Http.h"

#include <algorithm>

#include "base/AsciiCase.h"
#include "base/Encoding.h"

namespace dossiva::platform::web {

using base::EqualsIgnoreCase;

std::optional<std::string> THeaders::Get(std::string_view name) const {
  for (const auto& [n, v] : fields_)
    if (EqualsIgnoreCase(n, name)) return v;
  return std::nullopt;
}

void THeaders::Set(std::string_view name, std::string value) {
  Remove(name);
  fields_.emplace_back(std::string(name), std::move(value));
}

void THeaders::Remove(std::string_view name) {
  std::erase_if(fields_, [&](const TField& f) { return EqualsIgnoreCase(f.first, name); });
}

const std::vector<TQueryParam>& TRequest::QueryParams() const {
  if (!queryParams_) {
    std::vector<TQueryParam> params;
    std::string_view rest = Query;
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      const std::string_view pair = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      // Empty pairs, as in "a=1&&b=2", are skipped, and a pair without '=' gets an empty value.
      if (pair.empty()) continue;
      const auto eq = pair.find('=');
      if (eq == std::string_view::npos)
        params.push_back({base::UrlDecode(pair, true), std::string()});
      else
        params.push_back({base::UrlDecode(pair.substr(0, eq), true), base::UrlDecode(pair.substr(eq + 1), true)});
    }
    // The list is filled once, so a change to Query after the first call is not seen.
    queryParams_ = std::move(params);
  }
  return *queryParams_;
}

std::optional<std::string> TRequest::QueryParam(std::string_view name) const {
  for (const auto& p : QueryParams())
    if (p.Name == name) return p.Value;
  return std::nullopt;
}

std::optional<std::string> TRequest::Cookie(std::string_view name) const {
  // Every Cookie header is searched in order. Its items are split on ';' and trimmed of spaces,
  // and items without '=' are skipped.
  for (const auto& [n, value] : Headers.Fields()) {
    if (!EqualsIgnoreCase(n, "Cookie")) continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      const auto semi = rest.find(';');
      std::string_view item = rest.substr(0, semi);
      rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
      while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
      while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
      const auto eq = item.find('=');
      if (eq == std::string_view::npos) continue;
      if (item.substr(0, eq) == name) {
        std::string_view v = item.substr(eq + 1);
        // Surrounding quotes are stripped, so "\"x\"" gives x, while a lone '"' stays as it is.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        return std::string(v);
      }
    }
  }
  return std::nullopt;
}

}  // namespace dossiva::platform::web
