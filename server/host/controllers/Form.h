#pragma once
// Routes of the forms and their custom fields under "/forms".
#include "server/host/Controller.h"

namespace dossiva::server::host {

inline constexpr const char* kFeatureForms = "{AD64E2C3-FE85-4EAF-84D9-910F429D0528}";

class TFormController : public TController {
 public:
  static void Declare(TControllerDeclaration<TFormController>& d);
  void Get();
  void GetList();
  void Insert();
  void Update();
  void Remove();
  void Removes();
  void AddCustomFields();
  void GetCustomFieldsList();
  void UpdateCustomField();
  void RemoveCustomFieldsList();
  void UpdateCustomFieldsOrder();
};

void RegisterFormControllers();

}  // namespace dossiva::server::host
