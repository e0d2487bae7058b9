/*
 * Keeps the registry of video-management servers and talks to them over HTTP, in JSON. TVMSServers
 * stores each server with its administrator password enciphered and sends one GET command per
 * call. The command goes out with either the administrator's credentials or an imported user's
 * name and password read from the users table. TVMSServersOnline tests whether a server accepts a
 * set of credentials, which is how imported users log in and are re-checked. The user and camera
 * lists reach a server through TVMSServers::Request and read the "Response"/"Data" object it
 * passes on. The free functions at the end hold a thread database connection around the login
 * checks.
 */
#include "server/model/VMSServer.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "server/core/Crypt.h"
#include "server/core/DB.h"
#include "server/core/Utils.h"
#include "base/Encoding.h"
#include "server/vms/HTTPRequest.h"
#include "server/vms/VmsConnection.h"

namespace dossiva::server::model {

namespace {

using core::TErrorResponse;
using core::TQuery;
using core::TStringUtils;
using nlohmann::json;
using platform::http::THttpResponse;

// The users.kind value that TVMSServers::Request(id, userId, ...) requires before it uses a user's
// stored credentials.
constexpr std::int32_t kUserKindImported = 1;

// A member of an answer's object; a missing member or a parent that is no object fails
// the exchange with a message that names it.
const json& Member(const json& parent, const char* name) {
  // Member is called on nested results such as Member(Member(obj, "Response"), "Data"). This check
  // turns a non-object at any level into a readable runtime_error instead of a json type error.
  if (!parent.is_object()) throw std::runtime_error(std::string("Invalid answer: \"") + name + "\" is not inside an object");
  auto it = parent.find(name);
  if (it == parent.end()) throw std::runtime_error(std::string("Invalid answer: the member \"") + name + "\" is missing");
  return *it;
}

std::string TextMember(const json& parent, const char* name) {
  const json& value = Member(parent, name);
  // A JSON null reads as empty text, so {"Description": null} gives "", while a missing member
  // still throws in Member.
  if (value.is_null()) return {};
  if (!value.is_string()) throw std::runtime_error(std::string("Invalid answer: the member \"") + name + "\" is not a text");
  return value.get<std::string>();
}

const json& ArrayMember(const json& parent, const char* name) {
  const json& value = Member(parent, name);
  if (!value.is_array()) throw std::runtime_error(std::string("Invalid answer: the member \"") + name + "\" is not a list");
  return value;
}

std::string StatusTextOf(const THttpResponse& response) {
  // Servers may answer without a reason phrase. In that case a 401, for example, becomes "HTTP
  // status 401", so the message is never empty.
  if (!response.StatusText.empty()) return response.StatusText;
  return "HTTP status " + std::to_string(response.StatusCode);
}

// SameTextAs ignores letter case, so "Admin" and "ADMIN" also select the stored administrator
// password.
bool IsAdministratorName(std::string_view username) { return TStringUtils::SameTextAs(username, "admin"); }

std::string ExceptionMessage(const std::exception& e) {
  std::string message = e.what();
  // Keeps an exception with an empty what() from giving an empty response_message or error text.
  return message.empty() ? std::string("Unknown error") : message;
}

}  // namespace

// ---- TVMSServers ------------------------------------------------------------------------------

std::optional<std::string> TVMSServers::EncipherPassword(std::string_view password) {
  // An empty password is stored as no value at all. That is how Insert and Update clear a password
  // when given "".
  if (password.empty()) return std::nullopt;
  const auto cipher = core::TCrypt::Encrypt(password);
  // The cipher bytes are Base64-encoded so they fit the text column. DecipherPassword reverses
  // both steps in the opposite order.
  return base::Base64Encode(std::string_view(reinterpret_cast<const char*>(cipher.data()), cipher.size()));
}

std::string TVMSServers::DecipherPassword(const std::optional<std::string>& stored) {
  // Both an absent value and an empty stored text mean the server has no administrator password,
  // so the request goes out with "".
  if (!stored || stored->empty()) return {};
  core::TBytes cipher;
  try {
    cipher = TStringUtils::Base64DecodeBytes(*stored);
  } catch (const std::exception&) {
    // A Base64 failure is replaced by a fixed message that tells the administrator to save the
    // password again, instead of the decoder's own text.
    throw EErrorServerRequestFail(std::string(kMsgStoredPasswordUnreadable));
  }
  return core::TCrypt::DecryptToString(cipher);
}

TVMSServer& TVMSServers::Insert(TVMSServer& item) {
  // Enciphering happens before the base Insert, so validation and storage only ever see the stored
  // form. An empty password becomes nullopt here.
  if (item.password) item.password = EncipherPassword(*item.password);
  return TModelList<TVMSServer>::Insert(item);
}

std::unique_ptr<TVMSServer> TVMSServers::Update(const TGUID& key, TModel& customItem) {
  // The stored row is loaded first because an update without a password must copy the already
  // enciphered value into the body.
  auto stored = ReturnItem(key);
  if (auto* custom = dynamic_cast<TVMSServerCustom*>(&customItem)) {
    // An absent or null password in the body keeps the stored cipher text as it is; it is not
    // enciphered again. A given text, including "", goes through EncipherPassword, and "" becomes
    // nullopt.
    if (!custom->password) {
      custom->password = stored->password;
    } else {
      custom->password = EncipherPassword(*custom->password);
    }
  }
  // The base update merges customItem into the stored object through DoUpdate. The same object is
  // then returned to the caller.
  TModelList<TVMSServer>::Update(*stored, customItem, [this](TModel& current, TModel& custom, core::TErrorResponsePtr& errors) {
    return DoUpdate(current, custom, errors);
  });
  return stored;
}

void TVMSServers::CheckItem(TObject& item, core::TErrorResponsePtr& errorResponse) {
  // The base checks run first; the address and port checks below add to the same error list.
  TModelList<TVMSServer>::CheckItem(item, errorResponse);
  auto* server = dynamic_cast<TVMSServerCustom*>(&item);
  if (!server) return;
  // An empty ip is not checked here, so the only error this check can add for an empty ip comes
  // from the base rules.
  if (!server->ip.empty() && !vms::IsValidServerAddress(server->ip)) TErrorResponse::AddErrorToList(errorResponse, "ip");
  if (server->port < 0 || server->port > 65535) TErrorResponse::AddErrorToList(errorResponse, "port");
}

void TVMSServers::Request(const TGUID& id, const std::string& uri, const TVMSResponseMethod& responseMethod) {
  // The empty password is never used: administratorPassword is true and the name is "admin", so
  // the server's stored password is chosen instead.
  Request(id, "admin", std::string(), true, uri, responseMethod);
}

void TVMSServers::Request(const TGUID& id, const TGUID& userId, const std::string& uri,
                          const TVMSResponseMethod& responseMethod) {
  std::string username;
  core::TBytes storedPassword;
  {
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText("select username, vms_password, kind from users where id = :id");
    query.ParamByName("id").SetGuid(userId);
    query.Open();
    // The checks run in a fixed order: a missing user, then a user of the wrong kind, then a null
    // password. Each fails with its own message before any server is contacted.
    if (query.Eof()) throw EErrorServerRequestFail(std::string(kMsgUserNotFoundToAuthenticate));
    if (query.Fields(2).AsInteger() != kUserKindImported)
      throw EErrorServerRequestFail(std::string(kMsgUserKindNotSupported));
    if (query.Fields(1).IsNull()) throw EErrorServerRequestFail(std::string(kMsgAuthenticationFailedForUser));
    username = query.Fields(0).AsString();
    storedPassword = query.Fields(1).AsBytes();
  }
  // The user's own password is passed with administratorPassword false, so even a user named
  // "admin" is never given the server's stored password.
  Request(id, username, core::TCrypt::DecryptToString(storedPassword), false, uri, responseMethod);
}

void TVMSServers::Request(const TGUID& id, const std::string& username, const std::string& password,
                          bool administratorPassword, const std::string& uri,
                          const TVMSResponseMethod& responseMethod) {
  if (!responseMethod) throw EErrorServerRequestFail(std::string(kMsgResponseMethodMissing));
  // The lookup happens outside the try. If it raises an error for an unknown id, that error
  // reaches the caller unchanged and is not wrapped.
  const auto server = TVMSServers().ReturnItem(id);
  try {
    const std::string chosen =
        administratorPassword && IsAdministratorName(username) ? DecipherPassword(server->password) : password;
    const std::string url = vms::THTTPRequest::FormatURL(server->ssl, server->ip, server->port, uri);
    vms::THTTPRequest::Get(
        username, chosen, url,
        [&](const THttpResponse& response, const json* object) {
          // Any status other than 200 fails before the body is read. The caller's responseMethod
          // only ever sees a successful answer that holds a "Response"/"Data" member.
          if (response.StatusCode != 200) throw EErrorServerRequestFail(StatusTextOf(response));
          if (!object) throw std::runtime_error("Invalid answer: the body is not JSON");
          responseMethod(response, Member(Member(*object, "Response"), "Data"));
        },
        "");
  } catch (const EErrorServerRequestFail&) {
    throw;
  } catch (const std::exception& e) {
    throw EErrorServerRequestFail(ExceptionMessage(e));
  }
}

// ---- TVMSServersOnline ------------------------------------------------------------------------

TVMSServerOnline& TVMSServersOnline::Authenticate(TVMSServerOnline& server, const std::string& username,
                                                  const std::string& password, bool asAdministrator) {
  try {
    const std::string chosen =
        asAdministrator && IsAdministratorName(username) ? TVMSServers::DecipherPassword(server.password) : password;
    // The "getapiversion" command works as the credential test. Only its "Response"/"Message" text
    // is read.
    const std::string url = vms::THTTPRequest::FormatURL(server.ssl, server.ip, server.port, "getapiversion");
    std::string message;
    const auto status = vms::THTTPRequest::Get(
        username, chosen, url,
        [&](const THttpResponse& response, const json* object) {
          if (response.StatusCode == 200) {
            if (!object) throw std::runtime_error("Invalid answer: the body is not JSON");
            // A 200 answer without "Response" or "Message" throws. The catch below then stores
            // that text as response_message, and the server stays offline.
            message = TextMember(Member(*object, "Response"), "Message");
          } else {
            message = StatusTextOf(response);
          }
        },
        "");
    server.response_message = message;
    // Both conditions must hold. For example, a 200 answer with the message "ok" counts as online,
    // while a 200 answer with "Unauthorized" does not. If the answer is a 401, response_message
    // takes the status text.
    server.is_online = status == 200 && TStringUtils::SameTextAs(message, "OK");
  } catch (const std::exception& e) {
    server.response_message = ExceptionMessage(e);
  } catch (...) {
    server.response_message = "Unknown error";
  }
  return server;
}

std::unique_ptr<TVMSServerOnline> TVMSServersOnline::Authenticate(const TGUID& id, const std::string& username,
                                                                  const std::string& password, bool asAdministrator) {
  // An empty id is refused before any lookup, with the "VMS server not found" message.
  if (id.IsEmpty()) throw EErrorServerRequestFail(std::string(kMsgVMSServerNotFound));
  auto server = TVMSServersOnline().ReturnItem(id);
  Authenticate(*server, username, password, asAdministrator);
  return server;
}

std::unique_ptr<TVMSServerOnline> TVMSServersOnline::AuthenticateOnAnyAvailableServer(const TGUID& defaultServerId,
                                                                                      const TGUID& userId,
                                                                                      const std::string& username,
                                                                                      const std::string& password) {
  std::unique_ptr<TVMSServerOnline> fallback;
  if (!defaultServerId.IsEmpty()) {
    // A server removed since the user was bound to it leaves the walk below.
    fallback = TVMSServersOnline().ReturnItem(defaultServerId, false);
    if (fallback) {
      // Authenticate is called without asAdministrator, so the password given is always used, even
      // for the name "admin".
      Authenticate(*fallback, username, password);
      // A success on the default server is not recorded, because it is already the user's server.
      if (fallback->is_online) return fallback;
    }
  }
  auto servers = TVMSServersOnline().ReturnList();
  for (auto& server : servers) {
    // The default server was already tested above, so the walk skips it. This stops its failed
    // test from running twice.
    if (!server || (!defaultServerId.IsEmpty() && server->GetKey() == defaultServerId)) continue;
    Authenticate(*server, username, password);
    if (server->is_online) {
      // Only a success on a server other than the default is written to users.vms_server_id.
      if (!userId.IsEmpty()) SaveLastVMSServerAuthenticated(server->GetKey(), userId);
      return std::move(server);
    }
  }
  // If no server accepts the credentials, the caller gets the default server's tested object,
  // which is offline and holds its message, or null. For example, if the default server is offline
  // and two other servers both refuse, the default server's object is returned.
  return fallback;
}

bool TVMSServersOnline::ValidPassword(const TGUID& defaultServerId, const TGUID& userId, const std::string& username,
                                      const std::string& password) {
  const auto server = AuthenticateOnAnyAvailableServer(defaultServerId, userId, username, password);
  return server && server->is_online;
}

bool TVMSServersOnline::UserIsAuthenticatedOnAnyAvailableServer(const TGUID& defaultServerId, const TGUID& userId,
                                                                const std::string& username) {
  std::optional<core::TBytes> stored;
  {
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText("select vms_password from users where id = :id");
    query.ParamByName("id").SetGuid(userId);
    query.Open();
    // A missing user and a NULL password column both leave stored empty, so the function returns
    // false without contacting any server.
    if (!query.Eof() && !query.Fields(0).IsNull()) stored = query.Fields(0).AsBytes();
  }
  if (!stored) return false;
  return ValidPassword(defaultServerId, userId, username, core::TCrypt::DecryptToString(*stored));
}

std::unique_ptr<TVMSServerOnline> TVMSServersOnline::TestItem(const TGUID& id) {
  return Authenticate(id, "admin", std::string(), true);
}

std::unique_ptr<TVMSServerOnline> TVMSServersOnline::TestItem(const std::string& ip, std::int32_t port,
                                                              const std::string& password, bool ssl) {
  auto server = std::make_unique<TVMSServerOnline>();
  server->ip = ip;
  server->port = static_cast<std::uint16_t>(port);
  // The password given is stored in enciphered form so that Authenticate's administrator branch
  // can decipher it again. An empty password becomes nullopt and is deciphered to "".
  server->password = TVMSServers::EncipherPassword(password);
  server->ssl = ssl;
  Authenticate(*server, "admin", password, true);
  return server;
}

void TVMSServersOnline::SaveLastVMSServerAuthenticated(const TGUID& serverId, const TGUID& userId) {
  // Sets only the user's vms_server_id. A userId with no row changes nothing.
  core::TDB::ExecSQL([&](core::TSQLText& sql, core::TParams& params) {
    sql.Add("update users set");
    sql.Add("vms_server_id = :vms_server_id");
    sql.Add("where id = :id");
    params.ParamByName("vms_server_id").SetGuid(serverId);
    params.ParamByName("id").SetGuid(userId);
  });
}

// ---- lists ------------------------------------------------------------------------------------

TOwnedList<TVMSUser> TVMSUsers::ReturnList(const TGUID& serverId) {
  TOwnedList<TVMSUser> result;
  // These use the administrator's credentials. If an element lacks "Name", "Description" or
  // "Memo", Request turns the exception into EErrorServerRequestFail, and the partly filled list
  // is never returned.
  TVMSServers::Request(serverId, "users/getusers", [&](const THttpResponse&, const json& data) {
    for (const json& element : ArrayMember(data, "Users")) {
      auto user = std::make_unique<TVMSUser>();
      user->username = TextMember(element, "Name");
      user->description = TextMember(element, "Description");
      user->notes = TextMember(element, "Memo");
      result.push_back(std::move(user));
    }
  });
  return result;
}

TOwnedList<TVMSCamera> TVMSCameras::ReturnList(const TGUID& serverId, const TGUID& userId) {
  TOwnedList<TVMSCamera> result;
  // This uses the imported user's own credentials. A user who is not of the imported kind, or who
  // has no stored password, fails in Request before the server is asked.
  TVMSServers::Request(serverId, userId, "cameras/getcameras", [&](const THttpResponse&, const json& data) {
    for (const json& element : ArrayMember(data, "Cameras")) {
      auto camera = std::make_unique<TVMSCamera>();
      camera->name = TextMember(element, "Name");
      camera->description = TextMember(element, "Description");
      result.push_back(std::move(camera));
    }
  });
  return result;
}

// ---- login and authorization ----------------------------------------------------------------

bool AuthenticateImportedUser(const TGUID& userId, const std::string& username, const std::string& password,
                              const TGUID& serverId) {
  // The guard is held for the whole call, covering the database reads and the write of the last
  // server that happen inside ValidPassword.
  core::TThreadConnectionGuard connection;
  return TVMSServersOnline::ValidPassword(serverId, userId, username, password);
}

bool UserIsAuthenticatedOnAnyAvailableServer(const TGUID& serverId, const TGUID& userId, const std::string& username) {
  core::TThreadConnectionGuard connection;
  return TVMSServersOnline::UserIsAuthenticatedOnAnyAvailableServer(serverId, userId, username);
}

}  // namespace dossiva::server::model
