#include "server/host/Controller.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <mutex>

#include "server/host/GuidText.h"

namespace dossiva::server::host {

std::string_view VerbName(THttpVerb verb) {
  switch (verb) {
    case THttpVerb::Get: return "GET";
    case THttpVerb::Post: return "POST";
    case THttpVerb::Put: return "PUT";
    case THttpVerb::Patch: return "PATCH";
    case THttpVerb::Delete: return "DELETE";
    case THttpVerb::Head: return "HEAD";
    case THttpVerb::Options: return "OPTIONS";
  }
  return "";
}

std::string NormalizeFeatureId(std::string_view text) {
  auto g = ParseGuidText(text);
  if (!g) throw std::invalid_argument("Feature id is no GUID: " + std::string(text));
  std::string out = "{" + *g + "}";
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string ShortClassName(std::string_view qualifiedName) {
  const auto dot = qualifiedName.rfind('.');
  return std::string(dot == std::string_view::npos ? qualifiedName : qualifiedName.substr(dot + 1));
}

// ---- TController ------------------------------------------------------------------

void TController::Attach(TWebContext& context) { context_ = &context; }

std::string TController::PathParam(std::string_view name) const {
  auto it = context_->PathParams.find(name);
  return it == context_->PathParams.end() ? std::string() : it->second;
}

void TController::RenderJson(std::string json, int status) {
  Response().Status = status;
  Response().SetContentType(std::string(kDefaultContentType));
  Response().Body = std::move(json);
}

void TController::RenderText(std::string text, int status) {
  Response().Status = status;
  Response().Body = std::move(text);
}

void TController::RenderStatus(int status, std::string text) {
  Response().Status = status;
  Response().Body = status == 204 ? std::string() : std::move(text);
}

namespace {

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

template <typename T>
T ReadInteger(std::string_view text) {
  T value{};
  const auto* begin = text.data();
  const auto* end = text.data() + text.size();
  if (begin != end && *begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec != std::errc() || ptr != end || begin == end)
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

bool Digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
  if (pos + count > s.size()) return false;
  out = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

std::chrono::system_clock::time_point ReadIso8601(std::string_view s) {
  const auto fail = [&]() -> EConvertError { return EConvertError("'" + std::string(s) + "' is not a valid date and time"); };
  int year, month, day, hour = 0, minute = 0, second = 0;
  if (!Digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !Digits(s, 5, 2, month) || s[7] != '-' ||
      !Digits(s, 8, 2, day))
    throw fail();
  const std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                        std::chrono::day(static_cast<unsigned>(day))};
  if (!ymd.ok()) throw fail();
  std::size_t pos = 10;
  std::chrono::milliseconds fraction{0};
  if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
    ++pos;
    if (!Digits(s, pos, 2, hour) || s.size() < pos + 5 || s[pos + 2] != ':' || !Digits(s, pos + 3, 2, minute))
      throw fail();
    pos += 5;
    if (pos < s.size() && s[pos] == ':') {
      if (!Digits(s, pos + 1, 2, second)) throw fail();
      pos += 3;
      if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        ++pos;
        int ms = 0, digits = 0;
        while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
          if (digits < 3) ms = ms * 10 + (s[pos] - '0');
          ++digits;
          ++pos;
        }
        if (digits == 0) throw fail();
        for (int d = digits; d < 3; ++d) ms *= 10;
        fraction = std::chrono::milliseconds(ms);
      }
    }
    if (hour > 24 || minute > 59 || second > 60 || (hour == 24 && (minute || second || fraction.count())))
      throw fail();
  }
  std::chrono::minutes offset{0};
  if (pos < s.size()) {
    if (s[pos] == 'Z' || s[pos] == 'z') {
      ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
      const int sign = s[pos] == '-' ? -1 : 1;
      int oh = 0, om = 0;
      if (!Digits(s, pos + 1, 2, oh)) throw fail();
      pos += 3;
      if (pos < s.size() && s[pos] == ':') ++pos;
      if (pos < s.size()) {
        if (!Digits(s, pos, 2, om)) throw fail();
        pos += 2;
      }
      if (oh > 23 || om > 59) throw fail();
      offset = std::chrono::minutes(sign * (oh * 60 + om));
    }
    if (pos != s.size()) throw fail();
  }
  return std::chrono::sys_days(ymd) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second) + fraction - offset;
}

}  // namespace

std::optional<std::string> TController::GetQueryParamString(std::string_view name) const {
  auto v = context_->Request.QueryParam(name);
  if (!v || v->empty()) return std::nullopt;
  return v;
}

bool TController::GetQueryParamBoolean(std::string_view name) const {
  auto v = GetQueryParamString(name);
  return v && platform::web::EqualsIgnoreCase(*v, "true");
}

std::optional<std::chrono::system_clock::time_point> TController::GetQueryParamDateTime(std::string_view name) const {
  auto v = GetQueryParamString(name);
  if (!v) return std::nullopt;
  return ReadIso8601(TrimView(*v));
}

std::optional<std::int32_t> TController::GetQueryParamInt32(std::string_view name) const {
  auto v = GetQueryParamString(name);
  if (!v) return std::nullopt;
  return ReadInteger<std::int32_t>(TrimView(*v));
}

std::optional<std::int64_t> TController::GetQueryParamInt64(std::string_view name) const {
  auto v = GetQueryParamString(name);
  if (!v) return std::nullopt;
  return ReadInteger<std::int64_t>(TrimView(*v));
}

TGuidOrList TController::GetQueryParamGuidOrList(std::string_view name) const {
  TGuidOrList result;
  auto v = GetQueryParamString(name);
  if (!v) return result;
  if (v->find(',') == std::string::npos) {
    result.Guid = GuidTextOrInvalidId(*v);
    return result;
  }
  std::vector<std::string> list;
  std::string_view rest = TrimView(*v);
  while (true) {
    const auto comma = rest.find(',');
    list.push_back(GuidTextOrInvalidId(TrimView(rest.substr(0, comma))));
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  result.List = std::move(list);
  return result;
}

// ---- register ---------------------------------------------------------------------

struct TControllersRegister::TImpl {
  mutable std::mutex Lock;
  struct TEntry {
    std::string RegisterName;
    std::unique_ptr<TControllerInfo> Info;
  };
  std::vector<TEntry> Entries;
};

TControllersRegister::TControllersRegister() : impl_(std::make_unique<TImpl>()) {}

TControllersRegister& TControllersRegister::Instance() {
  static TControllersRegister instance;
  return instance;
}

void TControllersRegister::Add(std::string_view registerName, TControllerInfo info) {
  std::lock_guard lock(impl_->Lock);
  for (const auto& e : impl_->Entries)
    if (e.RegisterName == registerName && e.Info->QualifiedClassName == info.QualifiedClassName) return;
  impl_->Entries.push_back({std::string(registerName), std::make_unique<TControllerInfo>(std::move(info))});
}

std::vector<const TControllerInfo*> TControllersRegister::Controllers(std::string_view registerName) const {
  std::lock_guard lock(impl_->Lock);
  std::vector<const TControllerInfo*> out;
  for (const auto& e : impl_->Entries)
    if (e.RegisterName == registerName) out.push_back(e.Info.get());
  return out;
}

const TControllerInfo* TControllersRegister::FindControllerClass(std::string_view className,
                                                                 std::string_view registerName) const {
  std::lock_guard lock(impl_->Lock);
  for (const auto& e : impl_->Entries)
    if (platform::web::EqualsIgnoreCase(e.RegisterName, registerName) &&
        platform::web::EqualsIgnoreCase(e.Info->ClassName, className))
      return e.Info.get();
  return nullptr;
}

}  // namespace dossiva::server::host
