/*
 * Writes and reads the registration error as an Integer ordinal parameter.
 */
#include "lib/base/URegistrationResult.h"

namespace sentrova::base {

bool TCommCommandRegistrationResult::SaveRegistrationResult(TCommParams& params) const {
  params.CreateIntegerParam("RegistrationError", static_cast<std::int32_t>(RegistrationError));
  return true;
}

bool TCommCommandRegistrationResult::LoadRegistrationResult(TCommParams& params) {
  try {
    const std::int32_t ordinal = params.ReadIntegerParam("RegistrationError");
    // Ordinals past the last enumerator, such as 12, are refused. Any exception while reading also
    // yields false and leaves the field unchanged.
    if (ordinal < 0 || ordinal > static_cast<std::int32_t>(TRegistrationError::reErrorMasterServerNotReachable))
      return false;
    RegistrationError = static_cast<TRegistrationError>(ordinal);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace sentrova::base
