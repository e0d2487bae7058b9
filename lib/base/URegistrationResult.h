#pragma once
// The result of a registration request (create, modify or delete an object of
// the installation) and the message base that carries it.
#include <cstdint>

#include <boost/describe/enum.hpp>

#include "lib/base/UCommCommand.h"

namespace sentrova::base {

enum class TRegistrationError : std::uint8_t {
  reNone,
  reObjectAlreadyExists,
  reObjectNotFound,
  reErrorReadingObjectData,
  reErrorWritingObjectData,
  reErrorSendingObjectData,
  reErrorAddingObject,
  reErrorModifyingObject,
  reErrorDeletingObject,
  reErrorSavingObject,
  reNoRights,
  reErrorMasterServerNotReachable,
};
BOOST_DESCRIBE_ENUM(TRegistrationError, reNone, reObjectAlreadyExists, reObjectNotFound,
                    reErrorReadingObjectData, reErrorWritingObjectData, reErrorSendingObjectData,
                    reErrorAddingObject, reErrorModifyingObject, reErrorDeletingObject,
                    reErrorSavingObject, reNoRights, reErrorMasterServerNotReachable)

// Base of the replies to registration requests. Its own SaveParams/LoadParams
// are the class serializer's (the error travels as its identifier, "reNone");
// subclasses that write their parameters by hand carry it with
// SaveRegistrationResult/LoadRegistrationResult as the Integer ordinal.
class TCommCommandRegistrationResult : public TCommCommand {
 public:
  TRegistrationError RegistrationError = TRegistrationError::reNone;

  // Appends Integer "RegistrationError" (the ordinal); always true.
  bool SaveRegistrationResult(TCommParams& params) const;
  // Reads Integer "RegistrationError" (required); false when it is missing, of
  // another kind or not an ordinal of TRegistrationError (the field then keeps
  // its value).
  bool LoadRegistrationResult(TCommParams& params);

  SENTROVA_CLASS(TCommCommandRegistrationResult, (TCommCommand), (RegistrationError))
};

}  // namespace sentrova::base
