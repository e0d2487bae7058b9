/*
 * Builds and renders the error types declared in Errors.h. EError and its subclasses keep their
 * status, application code, reason and messages mirrored in an owned TErrorResponse;
 * AfterConstruction and SetErrorStatus keep that response in step. ToJson writes the response with
 * every key present. RenderException turns any exception into a status and a JSON body: EError
 * through its response, and other EMVCException types and foreign exceptions through StandardBody,
 * which leaves empty keys out. Foreign exceptions are logged and named by ExceptionClassName, and
 * their text is replaced by the generic message.
 */
#include "server/core/Errors.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <typeinfo>

#include "base/AsciiCase.h"
#include "server/core/Log.h"

namespace dossiva::server::core {
namespace {

using ordered_json = nlohmann::ordered_json;


std::string Dump(const ordered_json& j) {
  // The replace handler substitutes invalid UTF-8 in messages instead of throwing, so rendering an
  // error cannot fail on such text.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The engine's standard body: keys whose value is empty or zero are left out.
std::string StandardBody(std::string_view classname, std::string_view message, int appErrorCode,
                         std::string_view detailed) {
  ordered_json body = ordered_json::object();
  // Keys keep insertion order because the object is ordered. For example, classname
  // "EExceptionNotFound", message "Not found", code 0 and no detail give
  // {"classname":"EExceptionNotFound","message":"Not found"}.
  body["classname"] = classname;
  if (!detailed.empty()) body["detailedmessage"] = detailed;
  if (appErrorCode != 0) body["apperrorcode"] = appErrorCode;
  if (!message.empty()) body["message"] = message;
  return Dump(body);
}

}  // namespace

// ---- TErrorResponse ---------------------------------------------------------------

void TErrorResponse::AddErrorToList(std::unique_ptr<TErrorResponse>& response, TAppErrorCode code,
                                    std::string description, std::string reference) {
  // The response is created on first use, so a pointer still null afterwards means no item was
  // added.
  if (!response) response = std::make_unique<TErrorResponse>();
  const auto number = static_cast<std::uint16_t>(code);
  // A linear scan drops a repeat of code and reference: 1002 with "Name" after 1002 with "name" is
  // not added. The same reference under another code is still added.
  for (const auto& item : response->Data)
    if (item.AppErrorCode == number && base::EqualsIgnoreCase(item.Reference, reference)) return;
  response->Data.push_back({number, std::move(description), std::move(reference)});
}

void TErrorResponse::AddErrorToList(std::unique_ptr<TErrorResponse>& response, std::string reference) {
  AddErrorToList(response, TAppErrorCode::InvalidField, "Invalid field", std::move(reference));
}

// Classname is not copied, so the receiver keeps its own class name. Items and Data are appended
// after the receiver's own entries rather than replacing them.
void TErrorResponse::Assign(const TErrorResponse& source) {
  DetailedMessage = source.DetailedMessage;
  AppErrorCode = source.AppErrorCode;
  StatusCode = source.StatusCode;
  ReasonText = source.ReasonText;
  Message = source.Message;
  Items.insert(Items.end(), source.Items.begin(), source.Items.end());
  Data.insert(Data.end(), source.Data.begin(), source.Data.end());
}

// Unlike StandardBody, every key is written even when empty or zero. StatusCode and ReasonText
// never appear.
std::string TErrorResponse::ToJson() const {
  ordered_json body = ordered_json::object();
  body["classname"] = Classname;
  body["detailedmessage"] = DetailedMessage;
  body["apperrorcode"] = AppErrorCode;
  ordered_json items = ordered_json::array();
  for (const auto& m : Items) items.push_back(ordered_json{{"message", m}});
  body["items"] = std::move(items);
  body["message"] = Message;
  ordered_json data = ordered_json::array();
  for (const auto& item : Data)
    data.push_back(ordered_json{{"apperrorcode", item.AppErrorCode},
                                {"description", item.Description},
                                {"reference", item.Reference}});
  body["data"] = std::move(data);
  body["objectdictionary"] = nullptr;
  return Dump(body);
}

// ---- EMVCException ----------------------------------------------------------------

EMVCException::EMVCException(std::string message) : message_(std::move(message)) {}

EMVCException::EMVCException(std::uint16_t httpStatus, std::string message)
    : message_(std::move(message)), httpStatus_(httpStatus) {}

EMVCException::EMVCException(std::uint16_t httpStatus, std::uint16_t appErrorCode, std::string message)
    : message_(std::move(message)), httpStatus_(httpStatus), appErrorCode_(appErrorCode) {}

EMVCException::EMVCException(std::string message, std::string detailedMessage, std::uint16_t appErrorCode,
                             std::uint16_t httpStatus, std::vector<std::string> errorItems)
    : message_(std::move(message)),
      httpStatus_(httpStatus),
      appErrorCode_(appErrorCode),
      detailedMessage_(std::move(detailedMessage)),
      errorItems_(std::move(errorItems)) {}

// ---- EError -----------------------------------------------------------------------

EError::EError(std::unique_ptr<TErrorResponse> response, TAppErrorCode code, std::string message,
               std::string detailed)
    : EMVCException(std::move(message)), response_(std::move(response)) {
  // Set here because EMVCException(message) leaves the code at 0 and the detail empty;
  // AfterConstruction then copies both into the response.
  appErrorCode_ = static_cast<std::uint16_t>(code);
  detailedMessage_ = std::move(detailed);
  AfterConstruction();
}

// Delegates with a fresh response, so these errors start with an empty data list.
EError::EError(std::string message, TAppErrorCode appErrorCode)
    : EError(std::make_unique<TErrorResponse>(), appErrorCode, std::move(message), std::string()) {}

EError::EError(std::string message, TAppErrorCode appErrorCode, std::string detailed)
    : EError(std::make_unique<TErrorResponse>(), appErrorCode, std::move(message), std::move(detailed)) {}

EError::EError(std::string message) : EMVCException(std::move(message)) { AfterConstruction(); }

EError::EError(std::uint16_t httpStatus, std::string message) : EMVCException(httpStatus, std::move(message)) {
  AfterConstruction();
}

EError::EError(std::uint16_t httpStatus, TAppErrorCode appErrorCode, std::string message)
    : EMVCException(httpStatus, static_cast<std::uint16_t>(appErrorCode), std::move(message)) {
  AfterConstruction();
}

EError::EError(std::string message, std::string detailedMessage, TAppErrorCode appErrorCode,
               std::uint16_t httpStatus, std::vector<std::string> errorItems)
    : EMVCException(std::move(message), std::move(detailedMessage), static_cast<std::uint16_t>(appErrorCode),
                    httpStatus, std::move(errorItems)) {
  AfterConstruction();
}

// The response is deep-copied, so copy and original hold separate item lists. reason_ is copied as
// is, and AfterConstruction is not run again.
EError::EError(const EError& other)
    : EMVCException(other),
      response_(std::make_unique<TErrorResponse>(*other.response_)),
      reason_(other.reason_) {}

void EError::AfterConstruction() {
  // The framework constructors pass no response, so one is created here for Response() to
  // dereference.
  if (!response_) response_ = std::make_unique<TErrorResponse>();
  // 500 is EMVCException's default status, so an EError built without a status, or with 500,
  // answers 400 "Invalid request". reason_ is set only on this branch; otherwise it keeps its
  // earlier value.
  if (httpStatus_ == 500) {
    httpStatus_ = 400;
    reason_ = "Invalid request";
  }
  SetErrorStatus(httpStatus_, static_cast<TAppErrorCode>(appErrorCode_), reason_);
  // ClassName() is virtual, but while EError's constructor runs it resolves to EError's own
  // override. A subclass calling this again from its own constructor writes its own name.
  response_->Classname = ClassName();
  response_->Message = message_;
  response_->DetailedMessage = detailedMessage_;
}

void EError::SetErrorStatus(std::uint16_t status, TAppErrorCode code, std::string reason) {
  httpStatus_ = status;
  appErrorCode_ = static_cast<std::uint16_t>(code);
  reason_ = std::move(reason);
  response_->AppErrorCode = appErrorCode_;
  response_->StatusCode = status;
  response_->ReasonText = reason_;
}

EErrorInvalidRequest::EErrorInvalidRequest() : EError(std::string("Invalid request")) { Finish(); }

// Passing 500 makes AfterConstruction choose 400, and Finish then replaces TAppErrorCode::None
// with 1003.
EErrorInvalidRequest::EErrorInvalidRequest(std::string detailed)
    : EError(std::string("Invalid request"), std::move(detailed), TAppErrorCode::None, 500, {}) {
  Finish();
}

void EErrorInvalidRequest::Finish() {
  // AfterConstruction rewrites the class name now that the object is an EErrorInvalidRequest.
  // SetErrorStatus has to run after it, because AfterConstruction puts back the code given to the
  // base.
  AfterConstruction();
  SetErrorStatus(400, TAppErrorCode::InvalidRequest, "Invalid request");
}

EErrorUnauthorizedAccess::EErrorUnauthorizedAccess(std::string message) : EError(std::move(message)) {
  AfterConstruction();
  // Reads message_ rather than the parameter, which was moved into the base. The result is 403 /
  // 1019 with a reason such as "Unauthorized access: no rights".
  SetErrorStatus(403, TAppErrorCode::UnauthorizedAccess, "Unauthorized access: " + message_);
}

EErrorUnableSaveData::EErrorUnableSaveData(std::unique_ptr<TErrorResponse> response)
    : EErrorDB(std::move(response), TAppErrorCode::UnableToSaveData, "Unable to save data", std::string()) {
  // EErrorDB's constructor already ran AfterConstruction under the EErrorDB name; this call writes
  // EErrorUnableSaveData. The passed response keeps its data items, and the default status 500
  // becomes 400 with code 1001.
  AfterConstruction();
}

// ---- rendering --------------------------------------------------------------------

std::string ExceptionClassName(const std::exception& error) {
  // EMVCException types report their own name without demangling.
  if (const auto* mvc = dynamic_cast<const EMVCException*>(&error)) return mvc->ClassName();
  const char* mangled = typeid(error).name();
  int status = 0;
  // __cxa_demangle allocates with malloc, so the result is released with free. When demangling
  // fails, status is nonzero and the mangled name is used.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  // Show the bare class name, as the engine does ("EConvertError", "out_of_range"); a
  // wrapper template shows the class it wraps ("wrapexcept<...::system_error>").
  while (!name.empty() && name.back() == '>') name.pop_back();
  // For "ns::wrapexcept<ns::sys::system_error>", the trailing '>' goes first, then everything up
  // to the last '<', then the namespace, leaving "system_error".
  if (const auto open = name.rfind('<'); open != std::string::npos) name.erase(0, open + 1);
  const auto colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

TRenderedError RenderException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const EError& e) {
    return {e.HTTPStatusCode(), e.Response().ToJson()};
  } catch (const EMVCException& e) {
    return {e.HTTPStatusCode(), StandardBody(e.ClassName(), e.Message(), e.ApplicationErrorCode(),
                                             e.DetailedMessage())};
  } catch (const std::exception& e) {
    const std::string classname = ExceptionClassName(e);
    LogError(classname + ": " + e.what());
    // Only the class name reaches the client; what() goes only to the log.
    return {500, StandardBody(classname, kGenericErrorMessage, 0, {})};
  } catch (...) {
    // A non-std exception has no class name to show, so the body names "Exception".
    LogError("Unknown exception");
    return {500, StandardBody("Exception", kGenericErrorMessage, 0, {})};
  }
}

}  // namespace dossiva::server::core
