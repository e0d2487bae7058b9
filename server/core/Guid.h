#pragma once
// The server keys every entity by the shared GUID type.
#include "base/Guid.h"

namespace dossiva::server::core {
using dossiva::base::TGUID;
}  // namespace dossiva::server::core
