#pragma once
// The web module's middlewares, in the order the module adds them: common headers,
// token login and authorization, the built-in web client, the database connection
// of the request's thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/host/AuthenticatorHook.h"
#include "server/host/WebEngine.h"

namespace dossiva::server::host {

// Adds "Access-Control-Allow-Origin: *" and "x-powered-by: Sentrova" after every
// controller action.
class TServerHttpMiddleware : public IWebMiddleware {
 public:
  void OnAfterControllerAction(TWebContext& context, const TControllerInfo&, const TActionInfo&) override;
};

// Answers "/api/login" (letter case ignored, any method) through the authenticator,
// and checks the bearer token and the feature rights before every action of a
// controller that requires authentication.
class TAuthenticationMiddleware : public IWebMiddleware {
 public:
  explicit TAuthenticationMiddleware(std::shared_ptr<ITokenAuthenticator> authenticator);
  void OnBeforeRouting(TWebContext& context, bool& handled) override;
  void OnBeforeControllerAction(TWebContext& context, const TControllerInfo& controller, const TActionInfo& action,
                                bool& handled) override;

 private:
  std::shared_ptr<ITokenAuthenticator> authenticator_;
};

// Gives the request's thread its default database connection for the length of the
// request: the hook is called before routing and the object it returns is released
// after routing (releasing it takes the connection away).
using TRequestConnectionHook = std::function<std::shared_ptr<void>()>;

class TDatabaseMiddleware : public IWebMiddleware {
 public:
  explicit TDatabaseMiddleware(TRequestConnectionHook hook) : hook_(std::move(hook)) {}
  void OnBeforeRouting(TWebContext& context, bool& handled) override;
  void OnAfterRouting(TWebContext& context, bool handled) override;

 private:
  TRequestConnectionHook hook_;
};

class TAcceptLanguageHeaderParser {
 public:
  // (language, weight) pairs, highest weight first.
  static std::vector<std::pair<std::string, double>> Parse(std::string_view input);
};

// Serves the built-in web client from a zip archive for every path outside "/api".
// Entries are kept gzip-compressed (best level) under their upper-case names; the
// language folder comes from the language procedure, else "Accept-Language", else
// the default language.
class TEmbeddedFilesMiddleware : public IWebMiddleware {
 public:
  using TGetLanguageProc = std::function<void(TWebContext& context, bool& handled, std::string& language)>;

  // Throws std::runtime_error when the archive cannot be read.
  TEmbeddedFilesMiddleware(std::string indexDocument, std::string_view zipArchive, bool enableMultiLanguage,
                           std::string defaultLanguage, TGetLanguageProc getLanguage);
  void OnBeforeRouting(TWebContext& context, bool& handled) override;
  void OnAfterRouting(TWebContext& context, bool handled) override;

  const std::vector<std::string>& AvailableLanguages() const { return availableLanguages_; }
  static std::string ContentTypeOf(std::string_view fileName);

 private:
  std::string indexDocument_;
  bool enableMultiLanguage_;
  std::string defaultLanguage_;
  TGetLanguageProc getLanguage_;
  std::map<std::string, std::string, std::less<>> files_;  // upper-case name -> gzip bytes
  std::vector<std::string> availableLanguages_;
};

// The web module's language choice: the cookie "lang" read as a system language
// name (letter case ignored): "pt" for pt_br, "es" for es_es, "en-us" otherwise.
std::string WebClientLanguageFolder(const TRequest& request);

}  // namespace dossiva::server::host
