/*
 * Holds the server's middlewares: common response headers, token login and per-action
 * authentication and authorization, a database connection held for the span of routing,
 * Accept-Language parsing, and the built-in web client served from a zip archive. The
 * authentication middleware answers the login path before routing. It also checks the
 * Authorization header before each action of a controller that requires authentication. The
 * database middleware keeps what its hook returns in the context from before routing until after
 * it. The embedded files middleware unpacks and gzips every archive entry once at construction. It
 * then marks every non-API request as handled so routing skips it, and answers that request from
 * memory after routing.
 */
#include "server/host/Middlewares.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "server/core/Errors.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"

namespace dossiva::server::host {

using base::EqualsIgnoreCase;

// ---- common headers ---------------------------------------------------------------

void TServerHttpMiddleware::OnAfterControllerAction(TWebContext& context, const TControllerInfo&,
                                                    const TActionInfo&) {
  // Set after each controller action so that every browser origin may read API answers.
  context.Response.Headers.Set("Access-Control-Allow-Origin", "*");
  context.Response.Headers.Set("x-powered-by", "Sentrova");
}

// ---- token login and authorization ------------------------------------------------

void TDenyAllAuthenticator::Login(TWebContext&) { throw core::EError(401, core::TAppErrorCode::InvalidRequest, "Unauthorized"); }

// Every token is refused with 401, so without an authenticator no protected action can run.
TLoggedUser TDenyAllAuthenticator::Authenticate(std::string_view) {
  throw core::EError(401, core::TAppErrorCode::InvalidRequest, "Authorization Required");
}

// A null authenticator is replaced by the deny-all one, so authenticator_ is never null
// afterwards.
TAuthenticationMiddleware::TAuthenticationMiddleware(std::shared_ptr<ITokenAuthenticator> authenticator)
    : authenticator_(authenticator ? std::move(authenticator) : std::make_shared<TDenyAllAuthenticator>()) {}

// The whole path must equal kLoginPath, ignoring letter case.
bool IsLoginPath(std::string_view path) { return EqualsIgnoreCase(path, kLoginPath); }

void TAuthenticationMiddleware::OnBeforeRouting(TWebContext& context, bool& handled) {
  if (!IsLoginPath(context.Request.Path)) return;
  // Setting handled keeps routing from looking for a controller, and Login either fills the
  // response or throws.
  handled = true;
  authenticator_->Login(context);
}

// The checks run in this order: a missing header gives 401, a token with no user name gives 401,
// and a failed Authorize gives 403. The logged user is stored before Authorize runs, so it is
// already set when the 403 is thrown.
void TAuthenticationMiddleware::OnBeforeControllerAction(TWebContext& context, const TControllerInfo& controller,
                                                         const TActionInfo& action, bool&) {
  if (!controller.RequiresAuthentication) return;
  const std::string header = context.Request.Headers.Value("Authorization");
  if (header.empty()) throw core::EError(401, core::TAppErrorCode::InvalidRequest, "Authorization Required");
  TLoggedUser user = authenticator_->Authenticate(header);
  if (user.UserName.empty()) throw core::EError(401, core::TAppErrorCode::InvalidRequest, "Invalid Token, Authorization Required");
  context.LoggedUser = std::move(user);
  if (!authenticator_->Authorize(header, controller.QualifiedClassName, action.Name))
    throw core::EError(403, core::TAppErrorCode::InvalidRequest, "Authorization Forbidden");
}

// ---- database connection of the request -------------------------------------------

void TDatabaseMiddleware::OnBeforeRouting(TWebContext& context, bool&) {
  // Without a hook no connection is opened and the scope stays empty.
  if (hook_) context.ConnectionScope = hook_();
}

// Resetting drops the context's hold on the connection once routing is done, whether or not a
// route matched.
void TDatabaseMiddleware::OnAfterRouting(TWebContext& context, bool) { context.ConnectionScope.reset(); }

// ---- Accept-Language --------------------------------------------------------------

std::vector<std::pair<std::string, double>> TAcceptLanguageHeaderParser::Parse(std::string_view input) {
  std::vector<std::pair<std::string, double>> out;
  std::size_t start = 0;
  // Using <= instead of < makes empty input or a trailing comma still produce one last, empty
  // part. For example, "" gives [("", 1.0)].
  while (start <= input.size()) {
    const auto comma = input.find(',', start);
    // A part is not trimmed, so "en, fr" yields " fr" with its leading space.
    const std::string_view part = input.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const auto semi = part.find(';');
    if (semi == std::string_view::npos) {
      out.emplace_back(std::string(part), 1.0);
    } else {
      double weight = 1.0;
      // Only the text between the first and second ';' is read as the weight. It counts only as
      // exactly "q=number" with one '=' and no spaces around the q; otherwise the weight stays
      // 1.0. For example, "fr;q=0.5" gives 0.5 but "fr; q=0.5" gives 1.0.
      const std::string_view second = part.substr(semi + 1, part.find(';', semi + 1) - (semi + 1));
      const auto eq = second.find('=');
      if (eq != std::string_view::npos && second.find('=', eq + 1) == std::string_view::npos &&
          EqualsIgnoreCase(second.substr(0, eq), "q")) {
        const std::string number(second.substr(eq + 1));
        char* end = nullptr;
        const double v = std::strtod(number.c_str(), &end);
        if (!number.empty() && end == number.c_str() + number.size()) weight = v;
      }
      out.emplace_back(std::string(part.substr(0, semi)), weight);
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  // The sort is stable, so entries of equal weight keep header order. For example,
  // "fr;q=0.5,en,de" gives en, de, fr.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return out;
}

// ---- built-in web client ----------------------------------------------------------

namespace {

std::string Upper(std::string_view s) { return core::TStringUtils::ToUpper(s); }

std::string Gzip(std::string_view data) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib initialisation failed");
  // deflateBound gives the largest possible output, so one Z_FINISH call always completes, and
  // total_out trims the rest. The window bits of 31 are zlib's 15 plus 16, which selects the gzip
  // wrapper.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip compression failed");
  return out;
}

struct TZipCloser {
  // zip_discard closes the archive without writing anything back to the source.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

}  // namespace

// The extension is everything from the last dot, and the match is case-sensitive. For example,
// "app.js" gives "text/javascript", while "app.JS" or a name without a dot gives an empty type.
std::string TEmbeddedFilesMiddleware::ContentTypeOf(std::string_view fileName) {
  static const std::map<std::string, std::string, std::less<>> types = {
      {".html", "text/html"}, {".htm", "text/html"},      {".txt", "text/plain"},    {".text", "text/plain"},
      {".csv", "text/csv"},   {".css", "text/css"},       {".js", "text/javascript"}, {".json", "application/json"},
      {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},    {".jpe", "image/jpeg"},    {".png", "image/png"},
      {".ico", "image/x-icon"}, {".appcache", "text/cache-manifest"}, {".svg", "image/svg+xml"},
      {".svgz", "image/svg+xml"}, {".xml", "text/xml"},   {".pdf", "application/pdf"}, {".gif", "image/gif"},
      {".woff", "font/woff"}, {".woff2", "font/woff2"}};
  const auto dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return {};
  auto it = types.find(fileName.substr(dot));
  return it == types.end() ? std::string() : it->second;
}

TEmbeddedFilesMiddleware::TEmbeddedFilesMiddleware(std::string indexDocument, std::string_view zipArchive,
                                                   bool enableMultiLanguage, std::string defaultLanguage,
                                                   TGetLanguageProc getLanguage)
    : indexDocument_(std::move(indexDocument)),
      enableMultiLanguage_(enableMultiLanguage),
      defaultLanguage_(std::move(defaultLanguage)),
      getLanguage_(std::move(getLanguage)) {
  zip_error_t error;
  zip_error_init(&error);
  // The source reads the caller's buffer in place and does not own it (freep 0). Every entry is
  // read here, so the buffer only has to outlive the constructor.
  zip_source_t* source = zip_source_buffer_create(zipArchive.data(), zipArchive.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    throw std::runtime_error("The web client archive cannot be read");
  }
  std::unique_ptr<zip_t, TZipCloser> archive(zip_open_from_source(source, ZIP_RDONLY, &error));
  if (!archive) {
    // The source is freed by hand here because it was never handed to an archive.
    zip_source_free(source);
    const std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw std::runtime_error("The web client archive is damaged: " + message);
  }
  zip_error_fini(&error);
  std::string previousSegment;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* rawName = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (!rawName) throw std::runtime_error("The web client archive is damaged");
    const std::string name = rawName;
    const auto slash = name.find('/');
    if (slash != std::string::npos) {
      const std::string segment = name.substr(0, slash);
      // The first path segment names a language folder. Consecutive entries with the same segment,
      // ignoring case, add it only once.
      if (!EqualsIgnoreCase(segment, previousSegment)) availableLanguages_.push_back(segment);
      previousSegment = segment;
    }
    // Folder entries still add their language segment but hold no bytes to store.
    if (!name.empty() && name.back() == '/') continue;  // a folder entry
    std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(i), 0));
    if (!file) throw std::runtime_error("The web client archive entry " + name + " cannot be read");
    std::string bytes;
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(file.get(), buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
    if (n < 0) throw std::runtime_error("The web client archive entry " + name + " is damaged");
    // Keys are upper-cased so that lookups ignore letter case. Each file is stored already
    // gzip-compressed.
    files_[Upper(name)] = Gzip(bytes);
  }
}

void TEmbeddedFilesMiddleware::OnBeforeRouting(TWebContext& context, bool& handled) {
  // Only non-API paths are claimed here, so API requests still reach the controllers.
  if (!context.Request.Path.starts_with(kApiPathPrefix)) handled = true;
}

void TEmbeddedFilesMiddleware::OnAfterRouting(TWebContext& context, bool handled) {
  if (!handled || context.Request.Path.starts_with(kApiPathPrefix)) return;
  // The login path is matched in any letter case and answered by the token middleware.
  if (IsLoginPath(context.Request.Path)) return;
  // After URL decoding, a dot anywhere in the path means a file, with the leading slash dropped;
  // otherwise the index document is served. For example, "/css/app.css" gives "css/app.css" and
  // "/reports" gives indexDocument_.
  const std::string path = dossiva::base::UrlDecode(context.Request.Path);
  std::string file;
  if (path.rfind('.') != std::string::npos) {
    file = path.starts_with('/') ? path.substr(1) : path;
  } else {
    file = indexDocument_;
  }
  if (enableMultiLanguage_) {
    std::string language;
    bool languageHandled = false;
    // The hook decides first. If it does not set languageHandled, the first Accept-Language entry,
    // in weight order, whose text exactly equals an archive folder name is used. If neither gives
    // a language, the default is used. The chosen folder is then prefixed, as in
    // "en-us/css/app.css".
    if (getLanguage_) getLanguage_(context, languageHandled, language);
    if (!languageHandled) {
      language.clear();
      for (const auto& [candidate, weight] :
           TAcceptLanguageHeaderParser::Parse(context.Request.Headers.Value("Accept-Language"))) {
        if (std::find(availableLanguages_.begin(), availableLanguages_.end(), candidate) != availableLanguages_.end()) {
          language = candidate;
          break;
        }
      }
    }
    if (language.empty()) language = defaultLanguage_;
    file = language + "/" + file;
  }
  auto& response = context.Response;
  auto it = files_.find(Upper(file));
  // A path the archive lacks gets 404 with an empty body.
  if (it == files_.end()) {
    response.Status = 404;
    response.Body.clear();
    return;
  }
  response.Status = 200;
  response.Body = it->second;
  // Every stored body is gzip bytes, so each hit carries this header.
  response.Headers.Set("Content-Encoding", "gzip");
  const std::string type = ContentTypeOf(file);
  if (!type.empty()) response.SetContentType(type);
}

std::string WebClientLanguageFolder(const TRequest& request) {
  const int language = core::TSystemLanguageUtils::FromName(request.Cookie("lang").value_or(std::string()));
  // A missing or unknown "lang" cookie makes FromName return a negative value, and that falls back
  // to the en_us folder.
  return core::TSystemLanguageUtils::ToFolderName(language < 0 ? core::TSystemLanguage::en_us
                                                                : static_cast<core::TSystemLanguage>(language));
}

}  // namespace dossiva::server::host
