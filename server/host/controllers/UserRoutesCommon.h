#pragma once
// Small pieces shared by the controllers of users, groups and rights.
#include <string>
#include <string_view>

#include "server/core/Model.h"
#include "server/core/Utils.h"
#include "server/host/Controller.h"

namespace dossiva::server::host::user_routes {

inline constexpr std::string_view kMsgRemoved = "Record removed with success";
inline constexpr std::string_view kMsgUpdated = "Record updated with success";
inline constexpr std::string_view kMsgCreated = "Record created with success";

// Feature ids of the rights these controllers require.
inline constexpr std::string_view kFeatureUsers = "{28D0F7FB-8C1E-458B-82BB-151EBE34A276}";
inline constexpr std::string_view kFeatureUserGroups = "{CA623E54-3F5D-4720-8791-3BF7F349FE82}";
inline constexpr std::string_view kFeatureSystemModules = "{F1F76662-1CFA-43D8-96EB-655BC6F97D8B}";

// The id of a path parameter (404 / 1023 when it is no GUID).
base::TGUID PathId(const TController& controller, std::string_view name = "id");
// The logged-in user's id, from the token's "user_id" claim.
base::TGUID LoggedUserId(const TController& controller);
// The first file of a "multipart/form-data" body; 400 when the form holds none.
core::TBytes FirstMultipartFile(const TRequest& request);

}  // namespace dossiva::server::host::user_routes
