#pragma once
// The registry of video-management servers (table "vms_servers"): the server entity,
// the online test, the password check of users imported from a server, one command
// sent with the administrator's or an imported user's credentials, and the read-only
// lists of a server's users and cameras.
//
// The administrator password of a server is stored enciphered (the stored-credential
// cipher, then Base64) and never travels back to a client: render servers with
// kVMSServerHiddenFields left out.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/http/HttpClient.h"
#include "server/core/Errors.h"
#include "server/core/ModelList.h"
#include "server/core/Rtti.h"
#include "server/model/CoreNames.h"

namespace dossiva::server::model {

// A failed exchange with a video-management server (answered 400 "Invalid request").
class EErrorServerRequestFail : public core::EError {
 public:
  explicit EErrorServerRequestFail(std::string message) : core::EError(std::move(message)) { AfterConstruction(); }
  const char* ClassName() const override { return "EErrorServerRequestFail"; }
};

inline constexpr std::string_view kMsgVMSServerNotFound = "VMS server not found";
inline constexpr std::string_view kMsgResponseMethodMissing = "Response method not implemented. Contact the support!";
inline constexpr std::string_view kMsgUserNotFoundToAuthenticate = "User not found to authenticate";
inline constexpr std::string_view kMsgUserKindNotSupported = "User kind not is supported for this operation";
inline constexpr std::string_view kMsgAuthenticationFailedForUser = "Authentication failed for logged user";
inline constexpr std::string_view kMsgStoredPasswordUnreadable =
    "The stored administrator password of the server cannot be read; save it again";

// Fields never written to an API answer.
inline const std::vector<std::string> kVMSServerHiddenFields{"password"};

// The editable part of a server; the body of an update.
class TVMSServerCustom : public TModel {
 public:
  std::string name;
  std::optional<std::string> description;
  std::string ip;
  std::int32_t port = 0;
  // In a request body: the administrator's password in clear (absent or null on an
  // update keeps the stored one, "" removes it). Loaded from and written to the
  // column: its enciphered form.
  std::optional<std::string> password;
  bool ssl = false;
  DOSSIVA_CLASS_INLINE(TVMSServerCustom, (TModel), (name, description, ip, port, password, ssl))
};
inline TClassDecl TVMSServerCustom::ClassDecl() {
  return {"vms_servers",
          {
              Field("name").Required().Length(1, 100).Unique().Description("VMS Server Name"),
              Field("description").Max(300).Description("VMS Server Description"),
              Field("ip").Required().Max(100).UniqueComposite("vms_servers_idx_ip_port_unique").Description(
                  "VMS Server Address (without HTTP)"),
              Field("port").Required().Range(0, 65535).UniqueComposite("vms_servers_idx_ip_port_unique").Description(
                  "VMS Server Port"),
              Field("password").Max(100).Description("VMS Server User Admin Password"),
              Field("ssl").Required().Description("VMS Server Uses SSL?"),
          },
          {core::IndexUniqueCompositeAttribute("vms_servers_idx_ip_port_unique", "ip, port")}};
}

class TVMSServer : public TVMSServerCustom {
 public:
  TModelId id;
  DOSSIVA_CLASS_INLINE(TVMSServer, (TVMSServerCustom), (id))
};
inline TClassDecl TVMSServer::ClassDecl() { return {{}, {Field("id").ShortGuid().Description("VMS Server Id")}}; }

// A server with the outcome of its online test (neither is stored).
class TVMSServerOnline : public TVMSServer {
 public:
  bool is_online = false;
  std::string response_message;
  DOSSIVA_CLASS_INLINE(TVMSServerOnline, (TVMSServer), (is_online, response_message))
};
inline TClassDecl TVMSServerOnline::ClassDecl() {
  return {{},
          {Field("is_online").NoColumn().Description("Identify if server is online"),
           Field("response_message").NoColumn().Description("Message When VMS Server is offline")}};
}

// Receives the answer and its "Response"/"Data" object.
using TVMSResponseMethod =
    std::function<void(const platform::http::THttpResponse& response, const nlohmann::json& data)>;

class TVMSServers : public TModelList<TVMSServer> {
 public:
  using TModelList<TVMSServer>::Update;

  // The password of the item is enciphered before validation and storage; an
  // enciphered form longer than the column refuses the item (item 1002 "password").
  TVMSServer& Insert(TVMSServer& item) override;
  // A custom item without a password keeps the stored one; "" removes it.
  std::unique_ptr<TVMSServer> Update(const TGUID& key, TModel& customItem) override;
  // The address must be a host name, IPv4 or bracketed IPv6 address (1002 "ip"), the
  // port 0 to 65535 (1002 "port").
  void CheckItem(TObject& item, core::TErrorResponsePtr& errorResponse) override;

  // One command with the administrator's credentials ("admin" and the stored password).
  static void Request(const TGUID& id, const std::string& uri, const TVMSResponseMethod& responseMethod);
  // One command with the credentials of the imported user userId (its stored user
  // name and video-management password).
  static void Request(const TGUID& id, const TGUID& userId, const std::string& uri,
                      const TVMSResponseMethod& responseMethod);

  // The stored (enciphered) form of a password: nothing for an empty one.
  static std::optional<std::string> EncipherPassword(std::string_view password);
  // The password in clear of a stored form; empty for none. A form that does not read
  // raises EErrorServerRequestFail.
  static std::string DecipherPassword(const std::optional<std::string>& stored);

 private:
  static void Request(const TGUID& id, const std::string& username, const std::string& password,
                      bool administratorPassword, const std::string& uri, const TVMSResponseMethod& responseMethod);
};

class TVMSServersOnline : public TModelList<TVMSServerOnline> {
 public:
  // Tests the server with these credentials: is_online and response_message are set
  // (no exception leaves). With asAdministrator, the user name "admin" (any letter
  // case) takes the server's stored password in place of the one given.
  static TVMSServerOnline& Authenticate(TVMSServerOnline& server, const std::string& username,
                                        const std::string& password, bool asAdministrator = false);
  // The stored server, tested; an empty id raises EErrorServerRequestFail, an unknown
  // one EExceptionNotFound.
  static std::unique_ptr<TVMSServerOnline> Authenticate(const TGUID& id, const std::string& username,
                                                        const std::string& password, bool asAdministrator = false);
  // The user's own server (defaultServerId) when it confirms the credentials; else the
  // first other server, in database order, that does, recorded as the user's server
  // (by userId; nothing is recorded for an empty userId); else the default server's
  // tested object, or nothing without a default. A default that names no server
  // counts as none.
  static std::unique_ptr<TVMSServerOnline> AuthenticateOnAnyAvailableServer(const TGUID& defaultServerId,
                                                                            const TGUID& userId,
                                                                            const std::string& username,
                                                                            const std::string& password);
  // True when some server confirms the credentials (AuthenticateOnAnyAvailableServer).
  static bool ValidPassword(const TGUID& defaultServerId, const TGUID& userId, const std::string& username,
                            const std::string& password);
  // ValidPassword with the user's stored video-management password; false when the
  // user has none.
  static bool UserIsAuthenticatedOnAnyAvailableServer(const TGUID& defaultServerId, const TGUID& userId,
                                                      const std::string& username);
  // The stored server tested with its administrator credentials.
  static std::unique_ptr<TVMSServerOnline> TestItem(const TGUID& id);
  // A server that is not stored, tested with "admin" and the password given.
  static std::unique_ptr<TVMSServerOnline> TestItem(const std::string& ip, std::int32_t port,
                                                    const std::string& password, bool ssl);

  // Records the server on which the imported user last authenticated.
  static void SaveLastVMSServerAuthenticated(const TGUID& serverId, const TGUID& userId);
};

// A user account of a video-management server.
class TVMSUser : public TObject {
 public:
  std::string username;
  std::string description;
  std::string notes;
  DOSSIVA_CLASS_INLINE(TVMSUser, (TObject), (username, description, notes))
};
inline TClassDecl TVMSUser::ClassDecl() { return {}; }

class TVMSUsers {
 public:
  // The users of the server, asked with its administrator credentials.
  static TOwnedList<TVMSUser> ReturnList(const TGUID& serverId);
};

// A camera of a video-management server.
class TVMSCamera : public TObject {
 public:
  std::string name;
  std::string description;
  DOSSIVA_CLASS_INLINE(TVMSCamera, (TObject), (name, description))
};
inline TClassDecl TVMSCamera::ClassDecl() { return {}; }

class TVMSCameras {
 public:
  // The cameras the imported user sees on the server, asked with the user's own
  // credentials.
  static TOwnedList<TVMSCamera> ReturnList(const TGUID& serverId, const TGUID& userId);
};

// ---- what the login and the authorization call -------------------------------------------

// The password check of an imported user at login: the user's own server, or any
// other available one (then recorded as the user's server). Runs on the thread's
// default connection, or on one of its own when the thread has none.
bool AuthenticateImportedUser(const TGUID& userId, const std::string& username, const std::string& password,
                              const TGUID& serverId);

// The re-check of an imported user during the authorization of a request, on a
// connection of its own.
bool UserIsAuthenticatedOnAnyAvailableServer(const TGUID& serverId, const TGUID& userId, const std::string& username);

}  // namespace dossiva::server::model
