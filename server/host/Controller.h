#pragma once
// Controller base, controller declarations and the controllers register.
//
// A controller derives from TController, declares itself in a static Declare
// function and is registered once (RegisterController<T>()), usually from the
// function that assembles the server's controllers:
//
//   class TPriorityController : public TController {
//    public:
//     static void Declare(TControllerDeclaration<TPriorityController>& d) {
//       d.QualifiedName("Dossiva.Server.Controller.Priority.TPriorityController")
//           .Path("/priorities")
//           .Feature("{...}");                       // class feature (optional)
//       d.Action("GetList", THttpVerb::Get, "", &TPriorityController::GetList)
//           .AllowsListReadingAfterUserAuthenticated();
//       d.Action("Get", THttpVerb::Get, "/{id}", &TPriorityController::Get);
//     }
//     void GetList();
//     void Get();   // PathParam("id")
//   };
//
// Actions take no arguments; they read the request through the controller and
// answer through the Render functions.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Guid.h"
#include "platform/web/FormData.h"
#include "server/core/Utils.h"
#include "server/host/WebEngine.h"

namespace dossiva::server::host {

inline constexpr std::string_view kControllersRegisterName = "DossivaServerAPI";

enum class THttpVerb { Get, Post, Put, Patch, Delete, Head, Options };
std::string_view VerbName(THttpVerb verb);

// What the feature check reads from a controller class or action, in declaration order.
struct TFeatureMarker {
  enum class TKind { FeatureAuthorization, AllowsListReadingAfterUserAuthenticated, PrimaryFeature, SettingFeature };
  TKind Kind = TKind::FeatureAuthorization;
  std::string FeatureId;  // FeatureAuthorization: braced upper-case GUID text
};

class TController;

struct TActionInfo {
  std::string Name;
  THttpVerb Verb = THttpVerb::Get;
  std::string Path;  // below the controller's path; "{name}" segments are parameters
  std::vector<TFeatureMarker> Markers;
  std::function<void(TController&)> Invoke;
};

struct TControllerInfo {
  std::string QualifiedClassName;
  std::string ClassName;  // the qualified name after its last "."
  std::string Path;       // below the "/api" prefix; empty for the prefix itself
  bool RequiresAuthentication = true;
  std::vector<TFeatureMarker> Markers;
  std::vector<TActionInfo> Actions;
  std::function<std::unique_ptr<TController>()> Create;
};

// GetQueryParamGuidOrList: one id, or a list of ids to be bound as one array
// parameter.
struct TGuidOrList {
  std::optional<base::TGUID> Guid;
  std::optional<std::vector<base::TGUID>> List;
};

class TController {
 public:
  virtual ~TController() = default;
  // Binds the controller to the request it serves (the context outlives the controller).
  void Attach(TWebContext& context);

  TWebContext& Context() { return *context_; }
  TRequest& Request() { return context_->Request; }
  TResponse& Response() { return context_->Response; }
  // A path parameter of the matched route ("" when absent).
  std::string PathParam(std::string_view name) const;
  // The id in a path parameter (404 / 1023 "Invalid ID" when it is no GUID).
  base::TGUID PathId(std::string_view name = "id") const;
  const std::optional<TLoggedUser>& LoggedUser() const { return context_->LoggedUser; }
  base::TGUID LoggedUserId() const { return context_->LoggedUserId(); }
  // The fields of a "multipart/form-data" body.
  platform::web::TFormData FormData() const;

  // Answers: a JSON text (UTF-8), a text with the engine's default content type, a
  // status alone (204 answers carry no body).
  void RenderJson(std::string json, int status = 200);
  void RenderText(std::string text, int status = 200);
  void RenderStatus(int status, std::string text = {});

  // Query readers: an absent (or empty) parameter gives an empty value, never an error;
  // a number or date that does not read raises base::EConvertError.
  bool GetIncludingDeletedParam() const { return GetQueryParamBoolean("including_deleted"); }
  bool GetQueryParamBoolean(std::string_view name) const;
  // ISO 8601, with or without an offset (none: UTC); the result is UTC.
  std::optional<core::TDateTimeValue> GetQueryParamDateTime(std::string_view name) const;
  std::optional<std::int32_t> GetQueryParamInt32(std::string_view name) const;
  std::optional<std::int64_t> GetQueryParamInt64(std::string_view name) const;
  std::optional<std::string> GetQueryParamString(std::string_view name) const;
  // Without ",": one id (404 / 1023 "Invalid ID" when it is no GUID). With ",": the
  // trimmed text split at ",", each piece an id (same error), as a list.
  TGuidOrList GetQueryParamGuidOrList(std::string_view name) const;

 private:
  TWebContext* context_ = nullptr;
};

template <typename T>
class TControllerDeclaration {
 public:
  class TActionDeclaration {
   public:
    explicit TActionDeclaration(TActionInfo& info) : info_(info) {}
    TActionDeclaration& Feature(std::string featureId);
    TActionDeclaration& AllowsListReadingAfterUserAuthenticated() {
      info_.Markers.push_back({TFeatureMarker::TKind::AllowsListReadingAfterUserAuthenticated, {}});
      return *this;
    }

   private:
    TActionInfo& info_;
  };

  explicit TControllerDeclaration(TControllerInfo& info) : info_(info) {}
  TControllerDeclaration& QualifiedName(std::string name);
  TControllerDeclaration& Path(std::string path) {
    info_.Path = std::move(path);
    return *this;
  }
  TControllerDeclaration& WithoutAuthentication() {
    info_.RequiresAuthentication = false;
    return *this;
  }
  TControllerDeclaration& Feature(std::string featureId);
  TControllerDeclaration& PrimaryFeature() {
    info_.Markers.push_back({TFeatureMarker::TKind::PrimaryFeature, {}});
    return *this;
  }
  TControllerDeclaration& SettingFeature() {
    info_.Markers.push_back({TFeatureMarker::TKind::SettingFeature, {}});
    return *this;
  }
  TActionDeclaration Action(std::string name, THttpVerb verb, std::string path, void (T::*method)()) {
    TActionInfo& a = info_.Actions.emplace_back();
    a.Name = std::move(name);
    a.Verb = verb;
    a.Path = std::move(path);
    a.Invoke = [method](TController& c) { (static_cast<T&>(c).*method)(); };
    return TActionDeclaration(a);
  }

 private:
  TControllerInfo& info_;
};

// A feature id as the feature check compares it: braced, upper case. Throws
// std::invalid_argument when the text is no GUID.
std::string NormalizeFeatureId(std::string_view text);
std::string ShortClassName(std::string_view qualifiedName);

// The process-wide controllers register.
class TControllersRegister {
 public:
  static TControllersRegister& Instance();
  // Adds a controller under a register name; a class already there is not added twice.
  void Add(std::string_view registerName, TControllerInfo info);
  std::vector<const TControllerInfo*> Controllers(std::string_view registerName) const;
  // The controller whose short class name equals className without regard to letter case.
  const TControllerInfo* FindControllerClass(std::string_view className,
                                             std::string_view registerName = kControllersRegisterName) const;

 private:
  struct TImpl;
  TControllersRegister();
  std::unique_ptr<TImpl> impl_;
};

template <typename T>
void RegisterController(std::string_view registerName = kControllersRegisterName) {
  TControllerInfo info;
  TControllerDeclaration<T> declaration(info);
  T::Declare(declaration);
  info.Create = [] { return std::unique_ptr<TController>(std::make_unique<T>()); };
  TControllersRegister::Instance().Add(registerName, std::move(info));
}

template <typename T>
typename TControllerDeclaration<T>::TActionDeclaration& TControllerDeclaration<T>::TActionDeclaration::Feature(
    std::string featureId) {
  info_.Markers.push_back({TFeatureMarker::TKind::FeatureAuthorization, NormalizeFeatureId(featureId)});
  return *this;
}

template <typename T>
TControllerDeclaration<T>& TControllerDeclaration<T>::QualifiedName(std::string name) {
  info_.ClassName = ShortClassName(name);
  info_.QualifiedClassName = std::move(name);
  return *this;
}

template <typename T>
TControllerDeclaration<T>& TControllerDeclaration<T>::Feature(std::string featureId) {
  info_.Markers.push_back({TFeatureMarker::TKind::FeatureAuthorization, NormalizeFeatureId(featureId)});
  return *this;
}

// A JSON array of the objects of a list (of pointers to described objects); an empty
// entry is written as null. Properties named in `ignored` are left out of each object.
template <class Range>
std::string ListToJson(const Range& items, const std::vector<std::string>& ignored = {}) {
  std::string out = "[";
  for (const auto& item : items) {
    if (out.size() > 1) out += ",";
    out += item ? core::TJsonUtils::ObjectToJsonText(*item, ignored) : std::string("null");
  }
  return out + "]";
}

}  // namespace dossiva::server::host
