/*
 * Implements the controller base and the process-wide controllers register. A controller is
 * attached to one request's context, reads path, query and form data through it, and writes the
 * answer into its response. The register stores controller descriptions under a register name
 * behind one mutex. It hands out pointers into its own storage, which stay valid for the life of
 * the process.
 */
#include "server/host/Controller.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <mutex>

#include "base/AsciiCase.h"
#include "server/core/Utils.h"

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
  // Reached only for a value outside the enum.
  return "";
}

std::string NormalizeFeatureId(std::string_view text) {
  // Any GUID spelling TryParseAny accepts is reduced to one canonical text, so feature ids compare
  // as equal whatever form they were declared in.
  auto g = base::TGUID::TryParseAny(text);
  if (!g) throw std::invalid_argument("Feature id is no GUID: " + std::string(text));
  return g->ToString();
}

std::string ShortClassName(std::string_view qualifiedName) {
  const auto dot = qualifiedName.rfind('.');
  // A name without a dot is returned whole.
  return std::string(dot == std::string_view::npos ? qualifiedName : qualifiedName.substr(dot + 1));
}

// ---- TController ------------------------------------------------------------------

void TController::Attach(TWebContext& context) { context_ = &context; }

// Attach must run before this and every other reader, because context_ starts out null.
std::string TController::PathParam(std::string_view name) const {
  auto it = context_->PathParams.find(name);
  return it == context_->PathParams.end() ? std::string() : it->second;
}

// An absent parameter reaches ToGUID as "", so it raises the same error as a malformed id.
base::TGUID TController::PathId(std::string_view name) const { return core::TStringUtils::ToGUID(PathParam(name)); }

platform::web::TFormData TController::FormData() const {
  return platform::web::ReadFormData(context_->Request.Headers.Value("Content-Type"), context_->Request.Body);
}

void TController::RenderJson(std::string json, int status) {
  Response().Status = status;
  Response().SetContentType(std::string(kDefaultContentType));
  Response().Body = std::move(json);
}

// Unlike RenderJson, this leaves the response's content type untouched.
void TController::RenderText(std::string text, int status) {
  Response().Status = status;
  Response().Body = std::move(text);
}

void TController::RenderStatus(int status, std::string text) {
  Response().Status = status;
  // Any text given with a 204 is dropped.
  Response().Body = status == 204 ? std::string() : std::move(text);
}

std::optional<std::string> TController::GetQueryParamString(std::string_view name) const {
  auto v = context_->Request.QueryParam(name);
  // An empty value counts as absent, so every reader below treats "?x=" the same as having no x at
  // all.
  if (!v || v->empty()) return std::nullopt;
  return v;
}

bool TController::GetQueryParamBoolean(std::string_view name) const {
  auto v = GetQueryParamString(name);
  return v && core::TStringUtils::ToBoolean(*v);
}

std::optional<core::TDateTimeValue> TController::GetQueryParamDateTime(std::string_view name) const {
  auto v = GetQueryParamString(name);
  if (!v) return std::nullopt;
  return core::TStringUtils::ISO8601ToDateTime(core::TStringUtils::Trim(*v));
}

std::optional<std::int32_t> TController::GetQueryParamInt32(std::string_view name) const {
  auto v = GetQueryParamString(name);
  if (!v) return std::nullopt;
  // No trimming is needed here, because ToInteger accepts surrounding blanks itself.
  return core::TStringUtils::ToInteger(*v);
}

std::optional<std::int64_t> TController::GetQueryParamInt64(std::string_view name) const {
  auto v = GetQueryParamString(name);
  if (!v) return std::nullopt;
  return core::TStringUtils::ToInt64(*v);
}

TGuidOrList TController::GetQueryParamGuidOrList(std::string_view name) const {
  TGuidOrList result;
  auto v = GetQueryParamString(name);
  if (!v) return result;
  // A single id is not trimmed, so surrounding blanks make ToGUID raise an error.
  if (v->find(',') == std::string::npos) {
    result.Guid = core::TStringUtils::ToGUID(*v);
    return result;
  }
  std::vector<base::TGUID> list;
  // For "a, b", the text is trimmed, split into "a" and " b", and each piece is trimmed again. A
  // trailing comma yields an empty piece, which raises an error.
  for (const auto& piece : core::TStringUtils::Split(core::TStringUtils::Trim(*v), ","))
    list.push_back(core::TStringUtils::ToGUID(core::TStringUtils::Trim(piece)));
  result.List = std::move(list);
  return result;
}

// ---- register ---------------------------------------------------------------------

struct TControllersRegister::TImpl {
  mutable std::mutex Lock;
  struct TEntry {
    std::string RegisterName;
    // Each entry is held through unique_ptr, so the pointers handed out stay valid when the vector
    // grows.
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
  // A second registration with the same register name and qualified name is ignored, so the first
  // declaration wins.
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
  // Both names are compared without regard to letter case, and the first match in registration
  // order is returned.
  for (const auto& e : impl_->Entries)
    if (base::EqualsIgnoreCase(e.RegisterName, registerName) &&
        base::EqualsIgnoreCase(e.Info->ClassName, className))
      return e.Info.get();
  return nullptr;
}

}  // namespace dossiva::server::host
