#pragma once
// Queries: SQL text with ":name" and "?" parameters, typed parameter binding,
// forward-only reading of the result with typed getters, and statements that answer
// the rows affected.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/DatabaseError.h"
#include "base/Guid.h"
#include "base/Iso8601.h"

namespace dossiva::platform::db {

// Microseconds since 1970: PostgreSQL's precision, over every year a timestamp holds
// that the layer writes (1 to 9999).
using TTimePoint = base::TTimePoint;
using TBytes = std::vector<std::uint8_t>;

enum class TFieldType {
  Unknown,      // untyped (NULL without a type; other server types read as text)
  Boolean,      // boolean
  Integer,      // smallint, integer
  LargeInt,     // bigint
  Float,        // real, double precision, numeric
  String,       // text, varchar, char, json
  Guid,         // uuid
  DateTime,     // timestamp without time zone: a local time
  TimeStamp,    // timestamp with time zone: an instant
  Date,         // date
  Time,         // time
  Blob,         // bytea
  GuidArray,    // uuid[]
  StringArray,  // text[], varchar[]
};

// A value of any of the types the layer binds and reads. A time point stands for a
// local date and time unless a field type says otherwise.
using TValue = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string, base::TGUID,
                            TTimePoint, TBytes, std::vector<base::TGUID>, std::vector<std::string>>;

// One bound parameter.
class TParam {
 public:
  explicit TParam(std::string name = {}) : name_(std::move(name)) {}

  const std::string& Name() const noexcept { return name_; }
  TFieldType DataType() const noexcept { return type_; }
  bool IsNull() const noexcept { return std::holds_alternative<std::monostate>(value_); }

  // NULL; the type (when given) tells the server what the NULL stands for.
  void Clear(TFieldType type = TFieldType::Unknown);
  void SetBoolean(bool v);
  void SetInteger(std::int32_t v);
  void SetLargeInt(std::int64_t v);
  void SetFloat(double v);
  // Text. Sent untyped, so the server takes the type of the column or operator it
  // meets (varchar, text, enums, json, ...). The empty text binds as NULL while the
  // manager's EmptyStringAsNull option is on.
  void SetString(std::string v);
  // Text typed as "text" (for arguments of functions that take any type, such as
  // concat or format, where the server cannot infer a type). The empty text binds as
  // NULL like SetString's.
  void SetText(std::string v);
  void SetGuid(const base::TGUID& v);
  // A local date and time, for "timestamp without time zone" columns: the instant is
  // written in this process's local time zone.
  void SetDateTime(TTimePoint v);
  // An instant, for "timestamp with time zone" columns (sent in UTC).
  void SetTimeStamp(TTimePoint v);
  // A calendar date (the local date of the instant), for "date" columns.
  void SetDate(TTimePoint v);
  void SetBytes(TBytes v);
  // One array parameter ("= any(:ids)").
  void SetGuidArray(std::vector<base::TGUID> v);
  void SetStringArray(std::vector<std::string> v);
  // Binds a value as the given type, converting where the meaning is clear (a GUID's
  // text as Guid, a number's text as Integer, ...); TFieldType::Unknown binds the
  // value as its own type. A value that does not convert throws EDatabaseError (Usage).
  void SetValue(const TValue& value, TFieldType type = TFieldType::Unknown);

  // The text or bytes sent to the server (nullopt: NULL) and the type's oid.
  struct TWire {
    std::optional<std::string> Value;
    std::uint32_t Oid = 0;
    bool Binary = false;
  };
  TWire Wire(bool emptyStringAsNull) const;

 private:
  std::string name_;
  TFieldType type_ = TFieldType::Unknown;
  bool typedText_ = false;
  TValue value_;
};

// The parameters of a query, in the order of their $n markers. Names are compared
// without regard to letter case; "?" markers have empty names and are reached by index.
class TParams {
 public:
  std::size_t Count() const noexcept { return items_.size(); }
  TParam& operator[](std::size_t index);  // throws EDatabaseError (Usage) when out of range
  TParam& ParamByName(std::string_view name);  // throws EDatabaseError (Usage) when unknown
  TParam* FindParam(std::string_view name) noexcept;

  // Rebuilds the list for new marker names, keeping the values of names that stay.
  void Rebuild(const std::vector<std::string>& names);

 private:
  std::vector<TParam> items_;
};

// The SQL text of a query, kept as a list of lines like a text editor. Any change
// rebuilds the query's parameters.
class TSQLText {
 public:
  void Clear();
  void Add(std::string_view line);  // appends a line
  void SetText(std::string_view text);
  const std::string& Text() const noexcept { return text_; }
  bool Empty() const noexcept { return text_.empty(); }
  TSQLText& operator=(std::string_view text) {
    SetText(text);
    return *this;
  }

 private:
  friend class TQuery;
  explicit TSQLText(TQuery& owner) : owner_(owner) {}
  TQuery& owner_;
  std::string text_;
};

struct TQueryResult;

// A column of the current row. It reads whatever row is current when asked, so it may
// be kept while moving through the result. Getters on NULL answer the type's empty
// value ("" / 0 / false / all-zero GUID / epoch / empty list); conversions that cannot
// be made throw EDatabaseError (Usage).
class TField {
 public:
  std::string FieldName() const;
  int Index() const noexcept { return column_; }
  TFieldType DataType() const;
  std::uint32_t TypeOid() const;

  bool IsNull() const;
  // The server's text of the value (bytea: its bytes).
  std::string AsString() const;
  bool AsBoolean() const;
  std::int32_t AsInteger() const;
  std::int64_t AsLargeInt() const;
  double AsFloat() const;
  base::TGUID AsGuid() const;
  // timestamp without time zone and date: read as local time; timestamp with time
  // zone: the instant it names.
  TTimePoint AsDateTime() const;
  TBytes AsBytes() const;
  std::vector<base::TGUID> AsGuidArray() const;
  std::vector<std::string> AsStringArray() const;  // NULL elements as ""
  // The value as the C++ type of DataType() (monostate for NULL; text for Unknown and
  // Time; a time point for DateTime, TimeStamp and Date).
  TValue Value() const;

 private:
  friend class TQuery;
  TField(const TQuery& query, int column) : query_(&query), column_(column) {}
  const char* Raw(int* length) const;  // nullptr for NULL
  const TQuery* query_;
  int column_;
};

class TQuery {
 public:
  explicit TQuery(TConnection& connection);
  ~TQuery();
  TQuery(const TQuery&) = delete;
  TQuery& operator=(const TQuery&) = delete;

  TConnection& Connection() const noexcept { return connection_; }

  TSQLText& SQL() noexcept { return sql_; }
  const TSQLText& SQL() const noexcept { return sql_; }
  TParams& Params() noexcept { return params_; }
  TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }

  // Checks that the statement can be run (SQL set); parameters are sent on execution.
  void Prepare();
  // Runs the statement and positions on its first row. The statement must answer rows.
  void Open();
  // Opens with the SQL given.
  void Open(std::string_view sql);
  // Runs a statement; answers the rows affected (0 for statements without a count).
  std::int64_t ExecSQL();
  std::int64_t ExecSQL(std::string_view sql);
  std::int64_t RowsAffected() const noexcept { return rowsAffected_; }

  // Drops the result (the SQL and parameters stay).
  void Close() noexcept;
  bool Active() const noexcept;

  // Forward-only reading.
  bool Eof() const noexcept;
  void Next();
  std::size_t RecordCount() const noexcept;  // rows of the open result

  int FieldCount() const noexcept;
  TField Fields(int index) const;                  // throws EDatabaseError (Usage) when out of range
  TField FieldByName(std::string_view name) const;  // case-insensitive; throws when unknown
  std::optional<TField> FindField(std::string_view name) const;

 private:
  friend class TSQLText;
  friend class TField;
  void SqlChanged();
  void Run(bool wantRows);

  TConnection& connection_;
  TSQLText sql_;
  TParams params_;
  std::string translatedSql_;
  std::unique_ptr<TQueryResult> result_;
  std::size_t row_ = 0;
  std::int64_t rowsAffected_ = 0;
};

}  // namespace dossiva::platform::db
