#pragma once
#include "base/Convert.h"

namespace dossiva::server::core {
using dossiva::base::EConvertError;
using dossiva::base::EInvalidCast;
}  // namespace dossiva::server::core
