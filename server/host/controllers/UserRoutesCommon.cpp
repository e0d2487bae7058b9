/*
 * Holds the multipart helper that the profile routes use for avatar uploads.
 */
#include "server/host/controllers/UserRoutesCommon.h"

#include "server/core/Errors.h"

namespace dossiva::server::host::controllers {

// Skips parts without a file name, so a file that follows a text field is still found. Its bytes
// are copied out of the form.
core::TBytes FirstMultipartFile(const TController& controller) {
  const auto form = controller.FormData();
  if (form.Status == platform::web::TFormData::TStatus::NotForm)
    throw core::EErrorInvalidRequest("The request is not a multipart form");
  for (const auto& part : form.Parts)
    if (part.FileName) return core::TBytes(part.Content.begin(), part.Content.end());
  throw core::EErrorInvalidRequest("The form holds no file");
}

}  // namespace dossiva::server::host::controllers
