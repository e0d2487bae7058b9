#pragma once
// The exception of the database layer. Messages carry the server's message and
// detail, never SQL text.
#include <stdexcept>
#include <string>
#include <vector>

namespace dossiva::platform::db {

// One error reported by the database server (or by the client library).
struct TDatabaseErrorItem {
  std::string SqlState;  // five-character SQLSTATE, e.g. "23505"; empty when unknown
  std::string Message;   // primary message
  std::string Detail;
  std::string Hint;
  std::string SchemaName;
  std::string TableName;
  std::string ColumnName;
  std::string ConstraintName;
};

class EDatabaseError : public std::runtime_error {
 public:
  enum class TKind {
    Connection,  // the connection could not be opened or broke
    Server,      // the server rejected a statement
    Usage,       // wrong use of the layer (unknown parameter or field, bad conversion, ...)
  };

  EDatabaseError(TKind kind, std::string message, std::vector<TDatabaseErrorItem> items = {});

  TKind Kind() const noexcept { return kind_; }
  const std::vector<TDatabaseErrorItem>& Items() const noexcept { return items_; }
  // The SQLSTATE of each item, in order (empty states left out).
  std::vector<std::string> SqlStates() const;
  // The first item's detail (empty when none).
  std::string Detail() const;

 private:
  TKind kind_;
  std::vector<TDatabaseErrorItem> items_;
};

}  // namespace dossiva::platform::db
