#pragma once
// The web engine: routes "/api" requests to controller actions, runs the
// middlewares' hooks around them and renders exceptions with the error model.
// One engine serves every connection thread at once; nothing in it changes after
// construction, and per-request state lives in TWebContext.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Guid.h"
#include "platform/web/Http.h"

namespace dossiva::server::host {

using platform::web::TRequest;
using platform::web::TResponse;

inline constexpr std::string_view kApiPathPrefix = "/api";
inline constexpr std::string_view kDefaultContentType = "application/json; charset=UTF-8";

// The user that a bearer token names.
struct TLoggedUser {
  std::string UserId;  // the token's "user_id" claim as sent (read through LoggedUserId)
  std::string UserName;
  std::vector<std::string> Roles;
  std::map<std::string, std::string> CustomData;
};

struct TControllerInfo;
struct TActionInfo;

class TWebContext {
 public:
  TWebContext(TRequest& request, TResponse& response) : Request(request), Response(response) {}
  TRequest& Request;
  TResponse& Response;
  // Path parameters of the matched route, percent-decoded.
  std::map<std::string, std::string, std::less<>> PathParams;
  std::optional<TLoggedUser> LoggedUser;
  const TControllerInfo* Controller = nullptr;
  const TActionInfo* Action = nullptr;
  // Held from the database middleware's before-routing hook to its after-routing hook.
  std::shared_ptr<void> ConnectionScope;

  // The logged-in user's id: EError 401 / 1003 "Authorization Required" without a
  // logged-in user, 404 / 1023 "Invalid ID" when the token's id is no GUID.
  base::TGUID LoggedUserId() const;
};

// A middleware's four hooks, in the order the engine calls them. Before routing
// stops at the first middleware that sets handled; the router and the action run
// only when none did. The after-action hooks run for every middleware when the
// action returned; the after-routing hooks run for every middleware on every request.
class IWebMiddleware {
 public:
  virtual ~IWebMiddleware() = default;
  virtual void OnBeforeRouting(TWebContext& context, bool& handled) {}
  virtual void OnBeforeControllerAction(TWebContext& context, const TControllerInfo& controller,
                                        const TActionInfo& action, bool& handled) {}
  virtual void OnAfterControllerAction(TWebContext& context, const TControllerInfo& controller,
                                       const TActionInfo& action) {}
  virtual void OnAfterRouting(TWebContext& context, bool handled) {}
};

struct TWebEngineConfig {
  std::string PathPrefix{kApiPathPrefix};
  std::string DefaultContentType{kDefaultContentType};
};

class TWebEngine {
 public:
  TWebEngine(TWebEngineConfig config, std::vector<std::shared_ptr<IWebMiddleware>> middlewares,
             std::vector<const TControllerInfo*> controllers);
  ~TWebEngine();
  TWebEngine(const TWebEngine&) = delete;
  TWebEngine& operator=(const TWebEngine&) = delete;

  // Serves one request; never throws.
  void Handle(TRequest& request, TResponse& response) const;
  const TWebEngineConfig& Config() const { return config_; }

 private:
  struct TRoute;
  const TRoute* Match(std::string_view method, std::string_view path,
                      std::map<std::string, std::string, std::less<>>& params) const;
  void RenderError(TResponse& response) const;

  TWebEngineConfig config_;
  std::vector<std::shared_ptr<IWebMiddleware>> middlewares_;
  std::vector<TRoute> routes_;
  // The routes of each verb by their number of segments, in the order of routes_.
  std::map<std::string, std::vector<std::vector<const TRoute*>>, std::less<>> byVerb_;
};

}  // namespace dossiva::server::host
