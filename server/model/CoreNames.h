#pragma once
// The entity-layer names the domain model uses unqualified.
#include "server/core/ModelList.h"
#include "server/core/Rtti.h"

namespace dossiva::server::model {

using core::Field;
using core::TClassDecl;
using core::TDateTimeValue;
using core::TErrorResponsePtr;
using base::TGUID;
using core::TModel;
using core::TModelId;
using core::TModelList;
using core::TObject;
using core::TOwnedList;

}  // namespace dossiva::server::model
