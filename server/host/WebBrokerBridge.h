#pragma once
// The server's listener: HTTPS on port 4433, every request handed to the web module.
// Upload requests that match a transfer rule are checked as soon as their headers
// arrive; an accepted upload has its body written straight into a new ".dvstransf"
// file whose id travels to the action in the header "Dossiva-File-Transfer-FileID".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/web/Http.h"
#include "platform/web/HttpServer.h"
#include "server/host/AuthenticatorHook.h"
#include "server/host/WebModule.h"

namespace dossiva::server::host {

inline constexpr std::string_view kFileTransferIdHeader = "Dossiva-File-Transfer-FileID";
inline constexpr std::string_view kFileTransferExtension = ".dvstransf";
inline constexpr std::uint16_t kDefaultServerPort = 4433;

// One upload rule.
struct TFileTransferConfig {
  std::string URIRegex;      // a request path that matches is an upload of this rule
  std::string DefaultPath;   // storage root
  std::string RelativePath;  // folder below the root with one "%s" for the owner's id ("\" or "/" separators)
  std::string ControllerQualifiedClassName;
  std::string ActionName;
  std::string ResourceName;      // path segment before the owner's id
  std::string FileResourceName;  // path segment before the file name
  std::int64_t FileMaxSize = 0;
  std::int64_t FileImageMaxSize = 0;
  std::int64_t FileAudioMaxSize = 0;
  std::int64_t FileVideoMaxSize = 0;
  std::int64_t FileDocMaxSize = 0;
  std::string FileImageTypes;
  std::string FileAudioTypes;
  std::string FileVideoTypes;
  std::string FileDocTypes;
};

struct THTTPWebBrokerBridgeConfig {
  std::vector<TFileTransferConfig> Transfer;
};

// Where the rules come from (the attachment controller); called by LoadConfig.
using TTransferConfigProvider = std::function<THTTPWebBrokerBridgeConfig()>;
// Whether the owner (for example the incident) of an upload exists. Called only for
// a request that matches a rule, on the connection's thread; it opens its own
// database connection.
using TUploadOwnerCheck = std::function<bool(const TFileTransferConfig& rule, std::string_view ownerId)>;

// The file name of an upload travels back to clients, which may save a file by it:
// anything but a bare name in UTF-8 answers 400 / 1001 with item 1002 on "filename".
void CheckUploadFileName(std::string_view name);

struct TWebBrokerBridgeOptions {
  std::string Address = "0.0.0.0";
  std::uint16_t Port = kDefaultServerPort;  // 0 in tests: chosen by the system
  std::filesystem::path TlsFolder;          // empty: the program's folder
  std::size_t MaxConcurrentRequests = 1024;
  int Backlog = 200;
};

class THTTPWebBrokerBridge {
 public:
  THTTPWebBrokerBridge(TWebBrokerBridgeOptions options, std::shared_ptr<TWebModuleServer> webModule,
                       std::shared_ptr<ITokenAuthenticator> authenticator, TTransferConfigProvider rules,
                       TUploadOwnerCheck ownerExists);
  ~THTTPWebBrokerBridge();
  THTTPWebBrokerBridge(const THTTPWebBrokerBridge&) = delete;
  THTTPWebBrokerBridge& operator=(const THTTPWebBrokerBridge&) = delete;

  // (Re)loads the upload rules; connections see the old list or the new one, whole.
  void LoadConfig();
  void Start();  // opens the TLS files and listens; throws on failure
  void Stop();
  bool Active() const;
  std::uint16_t Port() const;
  std::uint16_t DefaultPort() const { return options_.Port; }

 private:
  class THandler;
  TWebBrokerBridgeOptions options_;
  std::shared_ptr<THandler> handler_;
  std::unique_ptr<platform::web::THttpServer> server_;
};

}  // namespace dossiva::server::host
