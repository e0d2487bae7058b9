#pragma once
// The fields of a "multipart/form-data" request body.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dossiva::platform::web {

struct TFormPart {
  std::string Name;                     // the "name" of its Content-Disposition; empty when none
  std::optional<std::string> FileName;  // the "filename" of a file field
  std::string Content;
};

struct TFormData {
  enum class TStatus {
    NotForm,    // the content type is not multipart/form-data with a boundary
    Malformed,  // the body breaks off or breaks the format
    Complete,
  };
  TStatus Status = TStatus::NotForm;
  std::vector<TFormPart> Parts;  // in order; a malformed body keeps the parts before the fault
};

TFormData ReadFormData(std::string_view contentType, std::string_view body);

}  // namespace dossiva::platform::web
