#pragma once
// Routes of the forms and their custom fields under "/forms".
namespace dossiva::server::host::controllers {

inline constexpr const char* kFeatureForms = "{AD64E2C3-FE85-4EAF-84D9-910F429D0528}";

void RegisterFormControllers();

}  // namespace dossiva::server::host::controllers
