#pragma once
// The database layer binds and reads uuid values as the shared GUID type.
#include "base/Guid.h"

namespace dossiva::platform::db {
using TGuid = dossiva::base::TGUID;
}  // namespace dossiva::platform::db
