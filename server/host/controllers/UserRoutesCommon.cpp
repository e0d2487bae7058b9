#include "server/host/controllers/UserRoutesCommon.h"

#include "base/AsciiCase.h"
#include "server/core/Errors.h"

namespace dossiva::server::host::user_routes {

base::TGUID PathId(const TController& controller, std::string_view name) {
  return core::TStringUtils::ToGUID(controller.PathParam(name));
}

base::TGUID LoggedUserId(const TController& controller) {
  const auto& user = controller.LoggedUser();
  if (!user) throw core::EError(401, 1003, "Authorization Required");
  const auto it = user->CustomData.find("user_id");
  return core::TStringUtils::ToGUID(it == user->CustomData.end() ? std::string() : it->second);
}

namespace {

std::string BoundaryOf(std::string_view contentType) {
  if (!base::StartsWithIgnoreCase(core::TStringUtils::Trim(contentType), "multipart/form-data")) return {};
  const std::string lower = core::TStringUtils::ToLower(contentType);
  const auto at = lower.find("boundary=");
  if (at == std::string::npos) return {};
  std::string boundary(contentType.substr(at + 9));
  const auto semicolon = boundary.find(';');
  if (semicolon != std::string::npos) boundary.resize(semicolon);
  boundary = core::TStringUtils::Trim(boundary);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"')
    boundary = boundary.substr(1, boundary.size() - 2);
  return boundary;
}

}  // namespace

core::TBytes FirstMultipartFile(const TRequest& request) {
  const std::string boundary = BoundaryOf(request.Headers.Value("Content-Type"));
  if (boundary.empty()) throw core::EErrorInvalidRequest("The request is not a multipart form");
  const std::string delimiter = "--" + boundary;
  const std::string& body = request.Body;
  std::size_t pos = body.find(delimiter);
  while (pos != std::string::npos) {
    pos += delimiter.size();
    if (body.compare(pos, 2, "--") == 0) break;  // the closing delimiter
    if (body.compare(pos, 2, "\r\n") == 0) pos += 2;
    const auto headersEnd = body.find("\r\n\r\n", pos);
    if (headersEnd == std::string::npos) break;
    const std::string headers = core::TStringUtils::ToLower(body.substr(pos, headersEnd - pos));
    const auto contentStart = headersEnd + 4;
    const auto next = body.find("\r\n" + delimiter, contentStart);
    if (next == std::string::npos) break;
    if (headers.find("filename=") != std::string::npos)
      return core::TBytes(body.begin() + static_cast<std::ptrdiff_t>(contentStart),
                          body.begin() + static_cast<std::ptrdiff_t>(next));
    pos = next + 2;
  }
  throw core::EErrorInvalidRequest("The form holds no file");
}

}  // namespace dossiva::server::host::user_routes
