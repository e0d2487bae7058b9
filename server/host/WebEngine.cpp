/*
 * Turns requests into controller action calls. The constructor flattens each controller's actions
 * into routes indexed by verb and segment count, Match picks the most specific matching route and
 * fills the path parameters, and Handle runs the middleware hooks around the action. Handle only
 * reads the engine's members. Every exception inside it, the 404 for no route included, becomes an
 * error response through RenderError.
 */
#include "server/host/WebEngine.h"

#include "base/Encoding.h"
#include "server/core/Errors.h"
#include "server/core/Log.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"

namespace dossiva::server::host {

base::TGUID TWebContext::LoggedUserId() const {
  // The id stays text in TLoggedUser and is converted on each call, so a malformed id fails only
  // the actions that ask for it.
  if (!LoggedUser) throw core::EError(401, core::TAppErrorCode::InvalidRequest, "Authorization Required");
  return core::TStringUtils::ToGUID(LoggedUser->UserId);
}

namespace {

// Splits on '/' and drops empty pieces, so "/api//forms/" gives ["api", "forms"]. The views point
// into the caller's string, which must outlive them.
std::vector<std::string_view> Segments(std::string_view path) {
  std::vector<std::string_view> out;
  while (!path.empty()) {
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    const auto slash = path.find('/');
    out.push_back(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  return out;
}

bool IsParameter(std::string_view segment) {
  return segment.size() >= 2 && segment.front() == '{' && segment.back() == '}';
}

}  // namespace

struct TWebEngine::TRoute {
  const TControllerInfo* Controller;
  const TActionInfo* Action;
  std::string Verb;
  std::vector<std::string> Segments;
};

TWebEngine::TWebEngine(TWebEngineConfig config, std::vector<std::shared_ptr<IWebMiddleware>> middlewares,
                       std::vector<const TControllerInfo*> controllers)
    : config_(std::move(config)), middlewares_(std::move(middlewares)) {
  for (const TControllerInfo* c : controllers) {
    for (const TActionInfo& a : c->Actions) {
      TRoute route{c, &a, std::string(VerbName(a.Verb)), {}};
      const std::string full = config_.PathPrefix + c->Path + a.Path;
      for (auto s : Segments(full)) route.Segments.emplace_back(s);
      routes_.push_back(std::move(route));
    }
  }
  // This index is filled only after routes_ is complete, because pushing into routes_ above can
  // reallocate it and move the routes these pointers refer to.
  for (const TRoute& route : routes_) {
    auto& byCount = byVerb_[route.Verb];
    if (byCount.size() <= route.Segments.size()) byCount.resize(route.Segments.size() + 1);
    byCount[route.Segments.size()].push_back(&route);
  }
}

TWebEngine::~TWebEngine() = default;

const TWebEngine::TRoute* TWebEngine::Match(std::string_view method, std::string_view path,
                                            std::map<std::string, std::string, std::less<>>& params) const {
  const auto segments = Segments(path);
  // A path ending in "/" is the same route; empty segments are not matched.
  if (path.find("//") != std::string_view::npos) return nullptr;
  const auto verb = byVerb_.find(method);
  if (verb == byVerb_.end() || verb->second.size() <= segments.size()) return nullptr;
  const TRoute* best = nullptr;
  for (const TRoute* candidate : verb->second[segments.size()]) {
    const TRoute& r = *candidate;
    bool ok = true;
    for (std::size_t i = 0; ok && i < segments.size(); ++i)
      ok = IsParameter(r.Segments[i]) || r.Segments[i] == segments[i];
    if (!ok) continue;
    if (!best) {
      best = &r;
      continue;
    }
    // A literal segment is more specific than a parameter at the first place they differ.
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const bool mineParam = IsParameter(r.Segments[i]);
      const bool bestParam = IsParameter(best->Segments[i]);
      if (mineParam != bestParam) {
        if (!mineParam) best = &r;
        break;
      }
    }
  }
  if (best)
    for (std::size_t i = 0; i < segments.size(); ++i)
      if (IsParameter(best->Segments[i]))
        params[best->Segments[i].substr(1, best->Segments[i].size() - 2)] = dossiva::base::UrlDecode(segments[i]);
  return best;
}

void TWebEngine::RenderError(TResponse& response) const {
  // Must be called inside a catch handler, where current_exception names the exception being
  // handled.
  const auto rendered = core::RenderException(std::current_exception());
  response.Status = rendered.Status;
  response.Body = rendered.Body;
  response.BodyFile.reset();
  response.SetContentType(config_.DefaultContentType);
}

void TWebEngine::Handle(TRequest& request, TResponse& response) const {
  TWebContext context(request, response);
  bool handled = false;
  try {
    for (const auto& m : middlewares_) {
      m->OnBeforeRouting(context, handled);
      if (handled) break;
    }
    if (!handled) {
      const TRoute* route = Match(request.Method, request.Path, context.PathParams);
      if (!route) {
        throw core::EMVCException(404, "Not Found");
      }
      // Set before the action runs, so the after-routing hooks see the request as handled even
      // when the action throws.
      handled = true;
      context.Controller = route->Controller;
      context.Action = route->Action;
      response.SetContentType(config_.DefaultContentType);
      auto controller = route->Controller->Create();
      controller->Attach(context);
      bool actionHandled = false;
      for (const auto& m : middlewares_) {
        m->OnBeforeControllerAction(context, *route->Controller, *route->Action, actionHandled);
        if (actionHandled) break;
      }
      // An exception from the action skips the after-action hooks and goes straight to
      // RenderError.
      if (!actionHandled) route->Action->Invoke(*controller);
      for (const auto& m : middlewares_) m->OnAfterControllerAction(context, *route->Controller, *route->Action);
    }
  } catch (...) {
    RenderError(response);
  }
  for (const auto& m : middlewares_) {
    // Each after-routing hook gets its own try. A failing hook renders its error, the later hooks
    // still run, and Handle does not throw.
    try {
      m->OnAfterRouting(context, handled);
    } catch (...) {
      RenderError(response);
    }
  }
}

}  // namespace dossiva::server::host
