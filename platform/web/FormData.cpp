/*
 * Splits a multipart/form-data body into its parts with the multipart reader, taking each part's
 * name and file name from its Content-Disposition header; only a reader that ends in Done makes
 * the result Complete.
 */
#include "platform/web/FormData.h"

#include "base/Multipart.h"

namespace dossiva::platform::web {

TFormData ReadFormData(std::string_view contentType, std::string_view body) {
  TFormData form;
  const auto boundary = base::FormDataBoundary(contentType);
  // Without a boundary the status stays NotForm and there are no parts.
  if (!boundary) return form;
  auto reader = base::TMultipartReader::ByBoundary(*boundary);
  const auto state = reader.Feed(body, [&](const base::TMultipartPart& part) {
    TFormPart field;
    if (const auto disposition = part.Header("Content-Disposition")) {
      field.Name = base::HeaderParameter(*disposition, "name").value_or(std::string());
      field.FileName = base::HeaderParameter(*disposition, "filename");
    }
    field.Content = std::string(part.Body);
    form.Parts.push_back(std::move(field));
  });
  form.Status = state == base::TMultipartReader::TState::Done ? TFormData::TStatus::Complete
                                                               : TFormData::TStatus::Malformed;
  return form;
}

}  // namespace dossiva::platform::web
