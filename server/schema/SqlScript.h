#pragma once
// SQL scripts: splitting a script into its statements and running it on one session
// inside one transaction, with named ":name" parameters bound as values.
#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dossiva::server::schema {

// A script that cannot be split (an unterminated quote, comment or dollar-quoted
// body) or whose statement failed.
class ESqlScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TSqlStatement {
  std::string Text;      // the statement without its closing semicolon
  std::size_t Line = 0;  // 1-based line of its first character in the script
};

// Splits a script at the semicolons that end statements. Semicolons inside single-quoted
// literals (with '' escapes), E'' literals (with backslash escapes), double-quoted
// identifiers, dollar-quoted bodies ($$...$$, $tag$...$tag$), "--" comments and nested
// "/* */" comments do not end a statement. Statements made only of blanks and comments
// are left out. Throws ESqlScriptError for an unterminated quote, comment or body.
std::vector<TSqlStatement> SplitSqlScript(std::string_view script);

// A statement with its ":name" markers replaced by $1, $2, ... Markers are recognised
// only outside literals, quoted identifiers, dollar-quoted bodies and comments; "::"
// casts and ":=" are not markers. A name used twice is one parameter; names are
// compared without regard to letter case.
struct TParameterizedSql {
  std::string Text;
  std::vector<std::string> ParamNames;  // the name of $n at index n-1, as first written
};
TParameterizedSql ReplaceParameterMarkers(std::string_view statement);

// Parameter values by name (compared without regard to letter case); nullopt is NULL.
class TSqlScriptParams {
 public:
  void Set(std::string_view name, std::optional<std::string> value);
  // Throws ESqlScriptError for a name that was never set.
  const std::optional<std::string>& Get(std::string_view name) const;
  bool Has(std::string_view name) const;

 private:
  std::map<std::string, std::optional<std::string>, std::less<>> values_;
};

// The session a script runs on. Implementations throw on failure; the message of the
// exception is what the server reported.
class ISqlSession {
 public:
  virtual ~ISqlSession() = default;
  virtual void Begin() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() noexcept = 0;
  // Runs one statement, binding its ":name" markers to the values of the same names.
  virtual void Execute(const std::string& statement, const TSqlScriptParams& params) = 0;
};

// Runs every statement of the script on the session inside one transaction: all of
// them take effect, or (on the first failing statement) none does. A marker without a
// value is refused before anything runs. A failure is
// rethrown as ESqlScriptError naming the script and the line of the failing statement
// together with the server's message.
void RunSqlScript(ISqlSession& session, std::string_view scriptName, std::string_view script,
                  const TSqlScriptParams& params);

}  // namespace dossiva::server::schema
