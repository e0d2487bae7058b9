#pragma once
// Translation of ":name" and "?" parameter markers into PostgreSQL's $n markers.
// Casts ("::"), operators, quoted literals ('...', E'...'), quoted identifiers ("..."),
// dollar-quoted bodies ($$...$$, $tag$...$tag$) and comments are left untouched.
// Names are compared without regard to letter case; a name used twice is one
// parameter. Each "?" is a parameter of its own, except when it is part of an
// operator ("?|", "?&", "??").
#include <string>
#include <string_view>
#include <vector>

namespace dossiva::platform::db {

struct TTranslatedSql {
  std::string Sql;                      // text with $1, $2, ...
  std::vector<std::string> ParamNames;  // name of $n at index n-1 ("" for a "?" marker)
};

TTranslatedSql TranslateParameters(std::string_view sql);

// Quotes one identifier: "name" with inner quotes doubled.
std::string QuoteIdentifier(std::string_view name);

// Quotes a table name written the way SQL writes unquoted names: ASCII letters are
// folded to lower case (what the server does with unquoted names) and each part of
// "schema.table" is quoted on its own.
std::string QuoteTableName(std::string_view name);

}  // namespace dossiva::platform::db
