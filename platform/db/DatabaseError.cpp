/*
 * Stores an error kind and the server's diagnostic items beside the what() message, and picks
 * SQLSTATEs and the first detail out of the items on request.
 */
#include "platform/db/DatabaseError.h"

namespace dossiva::platform::db {

EDatabaseError::EDatabaseError(TKind kind, std::string message, std::vector<TDatabaseErrorItem> items)
    : std::runtime_error(std::move(message)), kind_(kind), items_(std::move(items)) {}

std::vector<std::string> EDatabaseError::SqlStates() const {
  std::vector<std::string> states;
  for (const auto& item : items_)
    if (!item.SqlState.empty()) states.push_back(item.SqlState);
  return states;
}

std::string EDatabaseError::Detail() const { return items_.empty() ? std::string() : items_.front().Detail; }

}  // namespace dossiva::platform::db
