/*
 * Tests how exceptions become HTTP responses. RenderException turns a caught exception into a
 * status and a JSON body, compared byte for byte, and ExceptionClassName gives the class name.
 * TErrorResponse::AddErrorToList builds the item list and drops repeats, and Assign copies one
 * response into another.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "server/core/Errors.h"

using namespace dossiva::server::core;

namespace {
// Wraps the exception in an exception_ptr, as a catch handler would see it.
TRenderedError Render(auto&& e) { return RenderException(std::make_exception_ptr(e)); }
}  // namespace

TEST(Errors, BodiesAreRenderedByteForByte) {
  struct Case {
    TRenderedError got;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {Render(EError("Invalid period date", TAppErrorCode::InvalidPeriodDate)), 400,
       R"({"classname":"EError","detailedmessage":"","apperrorcode":1017,"items":[],"message":"Invalid period date","data":[],"objectdictionary":null})"},
      {Render(EError(404, TAppErrorCode::InvalidId, "Invalid ID")), 404,
       R"({"classname":"EError","detailedmessage":"","apperrorcode":1023,"items":[],"message":"Invalid ID","data":[],"objectdictionary":null})"},
      {Render(EError(std::string("Not implemented"))), 400,
       R"({"classname":"EError","detailedmessage":"","apperrorcode":0,"items":[],"message":"Not implemented","data":[],"objectdictionary":null})"},
      {Render(EErrorInvalidRequest("bad body")), 400,
       R"({"classname":"EErrorInvalidRequest","detailedmessage":"bad body","apperrorcode":1003,"items":[],"message":"Invalid request","data":[],"objectdictionary":null})"},
      {Render(EErrorInvalidRequest::With(uint16_t(404), TAppErrorCode::InvalidId, std::string("x"))), 400,
       R"({"classname":"EErrorInvalidRequest","detailedmessage":"","apperrorcode":1003,"items":[],"message":"x","data":[],"objectdictionary":null})"},
      {Render(EErrorUnauthorizedAccess("Feature not authorized for this user")), 403,
       R"({"classname":"EErrorUnauthorizedAccess","detailedmessage":"","apperrorcode":1019,"items":[],"message":"Feature not authorized for this user","data":[],"objectdictionary":null})"},
      {Render(EExceptionNotFound()), 404, R"({"classname":"EExceptionNotFound","message":"Not found"})"},
      {Render(EExceptionUnique()), 409, R"({"classname":"EExceptionUnique","message":"Unique constraint violation"})"},
      {Render(EAPIException(409, 2, "Cannot do this operation for the admin user")), 409,
       R"({"classname":"EAPIException","apperrorcode":2,"message":"Cannot do this operation for the admin user"})"},
      {Render(std::out_of_range("SELECT secret FROM x")), 500,
       R"({"classname":"out_of_range","message":"An internal error occurred"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got.Status, c.status) << c.body;
    EXPECT_EQ(c.got.Body, c.body);
  }
}

namespace {
// A type derived from a standard exception; the test expects the standard base's name, without any
// namespace.
template <typename E>
struct Wrapper : E {
  using E::E;
};
}  // namespace

TEST(Errors, ClassNamesOfOtherExceptionsAreBare) {
  EXPECT_EQ(ExceptionClassName(std::out_of_range("x")), "out_of_range");
  EXPECT_EQ(ExceptionClassName(Wrapper<std::runtime_error>("x")), "runtime_error");
  EXPECT_EQ(ExceptionClassName(EExceptionNotFound()), "EExceptionNotFound");
}

TEST(Errors, ItemsAreNotRepeatedForTheSameCodeAndReference) {
  std::unique_ptr<TErrorResponse> response;
  TErrorResponse::AddErrorToList(response, TAppErrorCode::FieldRequired, "Field required", "Name");
  // The same code with a reference differing only in letter case is not added again, and the first
  // description is kept.
  TErrorResponse::AddErrorToList(response, TAppErrorCode::FieldRequired, "Other text", "name");
  TErrorResponse::AddErrorToList(response, TAppErrorCode::UniqueConstraint, "Field unique constraint", "name");
  // Given only a reference, the item gets code 1002 and the description "Invalid field".
  TErrorResponse::AddErrorToList(response, "color");
  ASSERT_EQ(response->Data.size(), 3u);
  EXPECT_EQ(response->Data[0].Description, "Field required");
  EXPECT_EQ(response->Data[2].AppErrorCode, 1002);

  // The error takes ownership of the response with its three items and answers with status 400 and
  // code 1001.
  const EErrorUnableSaveData error(std::move(response));
  EXPECT_EQ(error.HTTPStatusCode(), 400);
  EXPECT_EQ(error.Response().ToJson(),
            R"({"classname":"EErrorUnableSaveData","detailedmessage":"","apperrorcode":1001,"items":[],"message":"Unable to save data","data":[{"apperrorcode":1009,"description":"Field required","reference":"Name"},{"apperrorcode":1008,"description":"Field unique constraint","reference":"name"},{"apperrorcode":1002,"description":"Invalid field","reference":"color"}],"objectdictionary":null})");
}

TEST(Errors, AssignCopiesDetailsAndItems) {
  std::unique_ptr<TErrorResponse> source;
  TErrorResponse::AddErrorToList(source, TAppErrorCode::ImportedUserIsReadOnly, "Imported user", "user_name");
  source->Message = "m";
  source->AppErrorCode = 1001;
  TErrorResponse target;
  target.Assign(*source);
  // Clearing the source after Assign must leave the target's items intact, so Assign copies them.
  source->Data.clear();
  ASSERT_EQ(target.Data.size(), 1u);
  EXPECT_EQ(target.Data[0].Reference, "user_name");
  EXPECT_EQ(target.Message, "m");
  EXPECT_EQ(target.AppErrorCode, 1001);
}
