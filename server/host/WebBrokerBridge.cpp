/*
 * Wraps the platform HTTP server. The handler sees each request's headers before its body and
 * matches the path against the compiled upload rules. It then keeps the body in memory, refuses
 * with a rendered error, or writes the body into a new transfer file; OnRequest then passes the
 * request to the web module. LoadConfig swaps the whole rule list under a lock, and an atomic load
 * number lets each connection thread reuse its cached copy.
 */
#include "server/host/WebBrokerBridge.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "base/Settings.h"
#include "base/Utf.h"
#include "platform/web/HttpServer.h"
#include "server/core/Errors.h"
#include "server/core/Log.h"
#include "server/core/Pattern.h"
#include "server/core/Utils.h"

namespace dossiva::server::host {

namespace web = platform::web;

namespace {

// A rule's pattern is searched for in the request path (it anchors itself with "^" and
// "$"), character by character in UTF-8: a path that is not UTF-8 matches no rule. A
// request path holds no control characters (the parser refuses them), so "$" stands
// for its end alone.
struct TCompiledRule {
  TFileTransferConfig Config;
  core::TPattern Regex;

  bool Matches(std::string_view uri) const { return Regex.Search(uri); }
};

using TRules = std::vector<TCompiledRule>;

// The owner's id: the path segment after "/" + resource + "/" up to the next "/".
std::string ResourceValue(std::string_view uri, std::string_view resource) {
  // Example: uri "/api/incident/AB12/attachment/x.png" with resource "incident" answers "ab12".
  // The first marker wins, a missing marker answers an empty string, and with no further "/" the
  // rest of the path is taken.
  const std::string marker = "/" + std::string(resource) + "/";
  const auto at = uri.find(marker);
  if (at == std::string_view::npos) return {};
  std::string_view rest = uri.substr(at + marker.size());
  rest = rest.substr(0, rest.find('/'));
  return base::LowerAscii(rest);
}

// The file name of an upload: the rest of the path after "/" + file resource + "/",
// decoded; nullopt when the path has no such segment.
std::optional<std::string> UploadFileName(std::string_view uri, std::string_view fileResource) {
  // An empty resource would make the marker "//", so such a rule has no file name to check.
  if (fileResource.empty()) return std::nullopt;
  const std::string marker = "/" + std::string(fileResource) + "/";
  const auto at = uri.find(marker);
  if (at == std::string_view::npos) return std::nullopt;
  return dossiva::base::UrlDecode(uri.substr(at + marker.size()));
}

// Example: "att\\%s\\docs" with owner "ab12" gives "att/ab12/docs"; only the first "%s" is
// replaced. Leading "/" are stripped because appending an absolute path to a std::filesystem::path
// discards the DefaultPath on its left.
std::string RelativeFolder(std::string relative, std::string_view ownerId) {
  for (auto& c : relative)
    if (c == '\\') c = '/';
  const auto at = relative.find("%s");
  if (at != std::string::npos) relative.replace(at, 2, ownerId);
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  return relative;
}

// Rethrows the captured exception only to read its class and message; anything not derived from
// std::exception is logged as unknown.
void LogRefusal(const std::exception_ptr& error) {
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = core::ExceptionClassName(e) + ": " + e.what();
  } catch (...) {
    text = "Exception: unknown";
  }
  core::LogError(text + " - (Custom Message: THTTPWebBrokerBridge)");
}

}  // namespace

void CheckUploadFileName(std::string_view name) {
  // The name travels back in JSON, which carries UTF-8 only.
  if (core::TStringUtils::IsBareFileName(name) && base::IsValidUtf8(name)) return;
  std::unique_ptr<core::TErrorResponse> errors;
  core::TErrorResponse::AddErrorToList(errors, "filename");
  throw core::EErrorUnableSaveData(std::move(errors));
}

class THTTPWebBrokerBridge::THandler : public web::IHttpHandler {
 public:
  // A null authenticator is replaced by TDenyAllAuthenticator, so authenticator_ is never null.
  // The rules start empty with a fresh load number until the bridge's constructor calls
  // LoadConfig.
  THandler(std::shared_ptr<TWebModuleServer> module, std::shared_ptr<ITokenAuthenticator> authenticator,
           TTransferConfigProvider provider, TUploadOwnerCheck ownerExists)
      : module_(std::move(module)),
        authenticator_(authenticator ? std::move(authenticator) : std::make_shared<TDenyAllAuthenticator>()),
        provider_(std::move(provider)),
        ownerExists_(std::move(ownerExists)),
        rules_(std::make_shared<const TRules>()),
        generation_(++gRulesGeneration) {}

  void LoadConfig() {
    // The new list is complete before the lock is taken. A config is moved only after its pattern
    // compiled, so the skip message can still read URIRegex, and the remaining rules still load.
    auto rules = std::make_shared<TRules>();
    if (provider_) {
      for (auto& config : provider_().Transfer) {
        try {
          core::TPattern regex(config.URIRegex, core::TPattern::TEncoding::Utf8);
          rules->push_back({std::move(config), std::move(regex)});
        } catch (const core::EPatternError& e) {
          core::LogError("Upload rule with an invalid expression skipped: " + config.URIRegex + " (" + e.what() + ")");
        }
      }
    }
    std::lock_guard lock(rulesLock_);
    rules_ = std::move(rules);
    // The number changes after rules_ under the same lock, so a reader that sees it then reads the
    // new list.
    generation_.store(++gRulesGeneration);
  }

  web::THeadersDecision OnHeaders(web::TRequest& request) override {
    // The transfer id is ours to give: a client cannot name a file of its own choosing.
    request.Headers.Remove(kFileTransferIdHeader);
    const TRules& rules = Rules();
    const TCompiledRule* rule = nullptr;
    // Rules are tried in the provider's order and the first match wins.
    for (const auto& r : rules)
      if (r.Matches(request.Path)) {
        rule = &r;
        break;
      }
    if (!rule) return web::THeadersDecision::InMemory();
    try {
      const std::string header = request.Headers.Value("Authorization");
      // The rule's controller and action go to Authorize with the header; a false answer throws a
      // 403.
      if (!authenticator_->Authorize(header, rule->Config.ControllerQualifiedClassName, rule->Config.ActionName))
        throw core::EError(403, core::TAppErrorCode::InvalidRequest, "Authorization Forbidden");
      if (const auto name = UploadFileName(request.Path, rule->Config.FileResourceName)) CheckUploadFileName(*name);
      const std::string ownerText = ResourceValue(request.Path, rule->Config.ResourceName);
      const std::string ownerId = core::TStringUtils::ToGUID(ownerText).ToShortString();
      // With no owner check, or when the owner is not found, the upload is not refused here: its
      // body stays in memory for the action.
      if (!ownerExists_ || !ownerExists_(rule->Config, ownerId)) return web::THeadersDecision::InMemory();
      const std::string fileId = base::TGUID::NewGuid().ToShortString();
      // Set only after the removal above, so the action sees no value but the server's new id.
      request.Headers.Set(kFileTransferIdHeader, fileId);
      // Example: DefaultPath "/data", RelativePath "att\\%s", owner "ab12" and id "F1" give
      // "/data/att/ab12/F1.dvstransf".
      const std::filesystem::path folder =
          std::filesystem::path(rule->Config.DefaultPath) / RelativeFolder(rule->Config.RelativePath, ownerId);
      return web::THeadersDecision::ToFile(folder / (fileId + std::string(kFileTransferExtension)));
    } catch (...) {
      const auto error = std::current_exception();
      LogRefusal(error);
      const auto rendered = core::RenderException(error);
      web::TResponse answer;
      answer.Status = rendered.Status;
      answer.Body = rendered.Body;
      answer.SetContentType(std::string(kDefaultContentType));
      return web::THeadersDecision::Refuse(std::move(answer));
    }
  }

  void OnRequest(web::TRequest& request, web::TResponse& response) override { module_->Handle(request, response); }

 private:
  std::shared_ptr<TWebModuleServer> module_;
  std::shared_ptr<ITokenAuthenticator> authenticator_;
  TTransferConfigProvider provider_;
  TUploadOwnerCheck ownerExists_;
  // The rules as last loaded. Each thread keeps the set it read last with its load's
  // number, so that a request reads one shared number and takes the lock only after
  // a load; the numbers are unique across handlers.
  const TRules& Rules() const {
    // These thread_local copies are shared by every THandler used on the thread. Load numbers come
    // from the global counter, so a copy cached for one handler never matches another handler's
    // number.
    thread_local std::uint64_t cachedGeneration = 0;
    thread_local std::shared_ptr<const TRules> cached;
    const std::uint64_t generation = generation_.load();
    if (cachedGeneration != generation) {
      std::lock_guard lock(rulesLock_);
      cached = rules_;
      cachedGeneration = generation;
    }
    // The reference stays valid during OnHeaders: cached keeps the set alive through a concurrent
    // LoadConfig, and only this thread's next call replaces it.
    return *cached;
  }

  static inline std::atomic<std::uint64_t> gRulesGeneration{0};
  mutable std::mutex rulesLock_;
  std::shared_ptr<const TRules> rules_;  // under rulesLock_
  std::atomic<std::uint64_t> generation_{0};
};

THTTPWebBrokerBridge::THTTPWebBrokerBridge(TWebBrokerBridgeOptions options, std::shared_ptr<TWebModuleServer> webModule,
                                           std::shared_ptr<ITokenAuthenticator> authenticator,
                                           TTransferConfigProvider rules, TUploadOwnerCheck ownerExists)
    : options_(std::move(options)),
      handler_(std::make_shared<THandler>(std::move(webModule), std::move(authenticator), std::move(rules),
                                          std::move(ownerExists))) {
  // The rules are loaded before the server exists, so no request sees the empty initial list.
  LoadConfig();
  auto log = [](web::TWebLogLevel level, std::string_view message) {
    switch (level) {
      case web::TWebLogLevel::Info: core::LogInfo(message); break;
      case web::TWebLogLevel::Warning: core::LogWarning(message); break;
      case web::TWebLogLevel::Error: core::LogError(std::string(message) + " - (Custom Message: THTTPWebBrokerBridge)"); break;
    }
  };
  auto tls = std::make_shared<web::TIOHandleSSL>(
      options_.TlsFolder.empty() ? dossiva::base::ProgramFolder() : options_.TlsFolder, log);
  web::THttpServerOptions serverOptions;
  serverOptions.Address = options_.Address;
  serverOptions.Port = options_.Port;
  serverOptions.Backlog = options_.Backlog;
  serverOptions.MaxConcurrentRequests = options_.MaxConcurrentRequests;
  serverOptions.ServerName = ServerName();
  server_ = std::make_unique<web::THttpServer>(serverOptions, std::move(tls), handler_, log);
}

THTTPWebBrokerBridge::~THTTPWebBrokerBridge() { Stop(); }

// The file settings handler calls this while requests run; connections pick up the new list
// through the load number.
void THTTPWebBrokerBridge::LoadConfig() { handler_->LoadConfig(); }
void THTTPWebBrokerBridge::Start() { server_->Start(); }
void THTTPWebBrokerBridge::Stop() {
  if (server_) server_->Stop();
}
bool THTTPWebBrokerBridge::Active() const { return server_->Active(); }
std::uint16_t THTTPWebBrokerBridge::Port() const { return server_->Port(); }

}  // namespace dossiva::server::host
