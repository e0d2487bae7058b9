#pragma once
// The error model: every failure reported to an API client as a structured error is
// an EError (or subclass) carrying an HTTP status, an application error code and a
// TErrorResponse whose data list holds the field-level items. The EAPIException
// family and every other exception get the web engine's standard error body.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dossiva::server::core {

// The application error codes of the API: the "apperrorcode" of an error body and of
// its field-level items.
enum class TAppErrorCode : std::uint16_t {
  None = 0,
  UnableToSaveData = 1001,     // a validation failed (the items say why); a row already deleted
  InvalidField = 1002,
  InvalidRequest = 1003,       // also the refused token or authorization
  InvalidPassword = 1007,
  UniqueConstraint = 1008,
  FieldRequired = 1009,
  AdminIsReadOnly = 1010,
  InvalidHexColor = 1011,
  ForeignKeyConstraint = 1012,
  ImportedUserIsReadOnly = 1016,
  InvalidPeriodDate = 1017,
  UnauthorizedAccess = 1019,
  InvalidId = 1023,
  NoModifications = 1024,
  NoRightToViewIncident = 1025,
  NoRightToEditIncident = 1026,
};

// One field-level error.
struct TErrorItem {
  std::uint16_t AppErrorCode = 0;
  std::string Description;
  std::string Reference;
};

using TErrorList = std::vector<TErrorItem>;

// The rendered body of an EError.
class TErrorResponse {
 public:
  std::string Classname;
  std::string DetailedMessage;
  std::int32_t AppErrorCode = 0;
  std::vector<std::string> Items;  // framework items ({"message"}); always empty here
  std::string Message;
  TErrorList Data;
  std::int32_t StatusCode = 0;  // not rendered
  std::string ReasonText;       // not rendered

  // Adds an item to a response that may not exist yet. An item with the same code and
  // a reference equal without regard to letter case is not added twice (the first
  // description is kept).
  static void AddErrorToList(std::unique_ptr<TErrorResponse>& response, TAppErrorCode code,
                             std::string description, std::string reference);
  // The same with InvalidField (1002) "Invalid field".
  static void AddErrorToList(std::unique_ptr<TErrorResponse>& response, std::string reference);

  // Deep copy of another response's details and items.
  void Assign(const TErrorResponse& source);

  // The JSON body: classname, detailedmessage, apperrorcode, items, message, data,
  // objectdictionary (null), in that order.
  std::string ToJson() const;
};

// The web framework's exception: status, application code, detailed message.
class EMVCException : public std::exception {
 public:
  explicit EMVCException(std::string message);
  EMVCException(std::uint16_t httpStatus, std::string message);
  EMVCException(std::uint16_t httpStatus, std::uint16_t appErrorCode, std::string message);
  EMVCException(std::string message, std::string detailedMessage, std::uint16_t appErrorCode,
                std::uint16_t httpStatus, std::vector<std::string> errorItems = {});

  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& Message() const { return message_; }
  std::uint16_t HTTPStatusCode() const { return httpStatus_; }
  std::uint16_t ApplicationErrorCode() const { return appErrorCode_; }
  const std::string& DetailedMessage() const { return detailedMessage_; }
  const std::vector<std::string>& ErrorItems() const { return errorItems_; }
  virtual const char* ClassName() const { return "EMVCException"; }

 protected:
  std::string message_;
  std::uint16_t httpStatus_ = 500;
  std::uint16_t appErrorCode_ = 0;
  std::string detailedMessage_;
  std::vector<std::string> errorItems_;
};

class EError : public EMVCException {
 public:
  EError(std::unique_ptr<TErrorResponse> response, TAppErrorCode code, std::string message,
         std::string detailed);
  EError(std::string message, TAppErrorCode appErrorCode);
  EError(std::string message, TAppErrorCode appErrorCode, std::string detailed);
  // The framework's constructors.
  explicit EError(std::string message);
  EError(std::uint16_t httpStatus, std::string message);
  EError(std::uint16_t httpStatus, TAppErrorCode appErrorCode, std::string message);
  EError(std::string message, std::string detailedMessage, TAppErrorCode appErrorCode,
         std::uint16_t httpStatus, std::vector<std::string> errorItems);

  EError(const EError& other);
  EError& operator=(const EError&) = delete;
  EError(EError&&) noexcept = default;

  const char* ClassName() const override { return "EError"; }
  const TErrorResponse& Response() const { return *response_; }
  TErrorResponse& Response() { return *response_; }
  const std::string& Reason() const { return reason_; }

 protected:
  // Completes construction: fixes status 500 to 400 and copies status, code, class
  // name and messages into the response. Each subclass calls it again from its own
  // constructor so that its class name and its own status rule apply.
  void AfterConstruction();
  void SetErrorStatus(std::uint16_t status, TAppErrorCode code, std::string reason);

 private:
  std::unique_ptr<TErrorResponse> response_;
  std::string reason_;
};

class EErrorInvalidRequest : public EError {
 public:
  EErrorInvalidRequest();
  explicit EErrorInvalidRequest(std::string detailed);
  // Any other constructor of EError still answers 400 / 1003.
  template <typename... Args>
  static EErrorInvalidRequest With(Args&&... args) {
    return EErrorInvalidRequest(Tag{}, std::forward<Args>(args)...);
  }
  const char* ClassName() const override { return "EErrorInvalidRequest"; }

 private:
  struct Tag {};
  template <typename... Args>
  EErrorInvalidRequest(Tag, Args&&... args) : EError(std::forward<Args>(args)...) {
    Finish();
  }
  void Finish();
};

class EErrorUnauthorizedAccess : public EError {
 public:
  explicit EErrorUnauthorizedAccess(std::string message);
  const char* ClassName() const override { return "EErrorUnauthorizedAccess"; }
};

class EErrorDB : public EError {
 public:
  template <typename... Args>
  explicit EErrorDB(Args&&... args) : EError(std::forward<Args>(args)...) {
    AfterConstruction();
  }
  const char* ClassName() const override { return "EErrorDB"; }
};

class EErrorUnableSaveData : public EErrorDB {
 public:
  explicit EErrorUnableSaveData(std::unique_ptr<TErrorResponse> response);
  const char* ClassName() const override { return "EErrorUnableSaveData"; }
};

// Rendered by the engine's standard error rendering, not as TErrorResponse.
class EAPIException : public EMVCException {
 public:
  EAPIException(std::uint16_t httpStatus, std::uint16_t appErrorCode, std::string message)
      : EMVCException(httpStatus, appErrorCode, std::move(message)) {}
  const char* ClassName() const override { return "EAPIException"; }
};

class EExceptionNotFound : public EAPIException {
 public:
  EExceptionNotFound() : EAPIException(404, 0, "Not found") {}
  const char* ClassName() const override { return "EExceptionNotFound"; }
};

class EExceptionUnique : public EAPIException {
 public:
  EExceptionUnique() : EAPIException(409, 0, "Unique constraint violation") {}
  const char* ClassName() const override { return "EExceptionUnique"; }
};

// What the web engine sends for an exception.
struct TRenderedError {
  int Status = 500;
  std::string Body;  // JSON
};

// The message that replaces the text of exceptions outside the documented families.
inline constexpr std::string_view kGenericErrorMessage = "An internal error occurred";

// Renders an exception as the engine answers it: EError as its TErrorResponse; the
// rest of EMVCException (EAPIException family) with the engine's standard body
// (classname, message, and apperrorcode / detailedmessage when set); any other
// exception with status 500, its class name and a generic message (the detail is
// logged). Never throws.
TRenderedError RenderException(std::exception_ptr error);

// The class name shown for an exception outside the documented families.
std::string ExceptionClassName(const std::exception& error);

}  // namespace dossiva::server::core
