#include "server/model/IncidentSearch.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

#include "base/Iso8601.h"
#include "server/core/DB.h"
#include "server/core/Utils.h"
#include "server/model/SystemSetting.h"
#include "server/model/User.h"

namespace dossiva::server::model {

using core::EError;
using core::TStringUtils;
using nlohmann::ordered_json;
using platform::db::TFieldType;
using platform::db::TQuery;

namespace {

// PostgreSQL's text-search configuration of the system language.
std::string TextSearchLanguage() {
  int ordinal = StandardLanguage();
  if (ordinal < 0 || ordinal > 2) ordinal = 0;
  return core::TSystemLanguageUtils::ToLanguageName(static_cast<core::TSystemLanguage>(ordinal));
}

const char* const kCustomFieldsError = "The custom_field field must be a valid json wrapped in base 64.";

// The sort keys a client may name, and the column each stands for.
struct TOrderColumn {
  const char* Name;
  const char* Column;
};
constexpr TOrderColumn kOrderColumns[] = {
    {"type_id", "t.name"},          {"location_id", "l.name"},       {"priority_id", "p.name"},
    {"user_id", "u.name"},          {"type_name", "t.name"},         {"location_name", "l.name"},
    {"priority_name", "p.name"},    {"user_name", "u.name"},         {"id", "i.id"},
    {"number", "i.number"},         {"created_date", "i.created_date"}, {"closed_date", "i.closed_date"},
    {"occurred_date", "i.occurred_date"}, {"conclusion_date", "i.conclusion_date"},
};

// The list's joins for the names of the type, location, priority and author.
constexpr const char* kListJoins =
    " inner join incident_types t on i.type_id = t.id"
    " left outer join locations l on i.location_id = l.id"
    " left outer join priorities p on i.priority_id = p.id"
    " inner join users u on i.user_id = u.id";
// The list's inner joins (type and author) drop no incident: both columns are NOT
// NULL under foreign keys that every incident row has passed (the table was created
// with them and they cannot be switched off like the table's own triggers), and a
// referenced type or user cannot be removed. So the count and a deep page's ids are
// found on the incidents alone, and the names joined to the rows that are shown.

// An ordered text search walks this many rows per row it needs (the words of one row
// in a hundred or more give a full page), and at most kMaxWalkRows.
constexpr std::int64_t kWalkRowsPerRow = 200;
constexpr std::int64_t kMaxWalkRows = 50000;
// A deep page merges the date orders of at most this many permitted types (beyond,
// planning the merge costs more than it saves).
constexpr std::size_t kMaxMergedTypes = 16;

// The ends of a period, whole minutes, kept within the local years 1 to 9999 that the
// columns hold: the minute of a moment there may begin or end outside them (under a
// zone's local mean time, whose offset has seconds).
TDateTimeValue StartOfMinute(TDateTimeValue value) {
  const TDateTimeValue start = std::chrono::floor<std::chrono::minutes>(value);
  const auto first = base::LocalTimePoint(1, 1, 1);
  return first && start < *first ? *first : start;
}
TDateTimeValue EndOfMinute(TDateTimeValue value) {
  const TDateTimeValue end = std::chrono::floor<std::chrono::minutes>(value) + std::chrono::seconds(59) +
                             std::chrono::milliseconds(999);
  const auto last = base::LocalTimePoint(9999, 12, 31, 23, 59, 59, std::chrono::milliseconds(999));
  return last && end > *last ? *last : end;
}

// Whether PostgreSQL takes the text as a LIKE pattern: it refuses one that ends in its
// escape character (a backslash) where that escapes nothing.
bool IsLikePattern(std::string_view pattern) {
  bool pending = false;  // the character before is an escape
  for (const char c : pattern) pending = !pending && c == '\\';
  return !pending;
}

// PostgreSQL's text and jsonb hold no NUL character.
bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

bool TIncidentFiltersData::AreAllNull() const {
  return !CreatedDate && !ClosedDate && !OccurredDate && !OccurredDateEnd && !ConclusionDate && !ConclusionDateEnd &&
         !TypeId && !TypeIdList && !LocationId && !LocationIdList && !PriorityId && !PriorityIdList && !UserId &&
         !UserIdList && !Notes && !Descriptions && !CustomFields;
}

TIncidentSearcher::TIncidentSearcher(TIncidentFiltersData filters, bool autoGenerateSQL, const TGUID& userId)
    : Filters(std::move(filters)), UserId(userId) {
  if (autoGenerateSQL) GenerateSQL();
}

std::string TIncidentSearcher::AddParam(platform::db::TValue value, TFieldType type) {
  std::string name = "p" + std::to_string(FParams.size());
  FParams.push_back({name, std::move(value), type});
  return ":" + name;
}

void TIncidentSearcher::AddCondition(const std::string& condition) {
  WhereSQL += (WhereSQL.empty() ? " where " : " and ") + condition;
}

std::string TIncidentSearcher::ListColumnsSQL() const {
  return "select i.*, t.name as type_name, l.name as location_name, p.name as priority_name, u.name as user_name";
}

std::int64_t TIncidentSearcher::WalkRows() const {
  const std::int64_t rows = FOffset + FLimit;
  return rows > kMaxWalkRows / kWalkRowsPerRow ? kMaxWalkRows : rows * kWalkRowsPerRow;
}

std::string TIncidentSearcher::SQL() const {
  const bool countMode = Filters.ResponseAsCountRecords && ColumnsNames.size() < 2;
  if (PlainStatement) {
    if (countMode) return ColumnsSQL + JoinSQL + WhereSQL;
    return ColumnsSQL + JoinSQL + WhereSQL + GroupBySQL + OrderSQL + PaginationSQL;
  }
  // Without a filter but the user's types, the live incidents are counted already, per
  // type and priority (incident_live_counts, kept by the incidents' triggers).
  const bool counted = Filters.AreAllNull();
  if (countMode) {
    if (counted)
      return "select cast(coalesce(sum(i.live), 0) as bigint) as value from incident_live_counts i" +
             (FTypesSQL.empty() ? std::string() : " where " + FTypesSQL);
    // Without the joins, which drop no incident (see above kListJoins): an index-only
    // read of the live incidents.
    return "select count(1) as value from incidents i " + WhereSQL;
  }
  if (ColumnsNames.size() >= 2 && !GroupKey.empty()) {
    // Per key first, then the chart's joins on the key, and its groups. The counts are
    // taken per type as well, in the order of the live (type, priority) index, so
    // that they run as the index is read instead of through a hash table.
    std::string columns = "select " + ColumnsNames[0];
    for (std::size_t n = 2; n < ColumnsNames.size(); ++n) columns += ", " + ColumnsNames[n];
    columns += ", cast(sum(x.value) as bigint) as value";
    std::string joins = CustomJoins;
    const std::string key = "i." + GroupKey;
    if (const auto at = joins.find(key); at != std::string::npos) joins.replace(at, key.size(), "x." + GroupKey);
    const std::string groups = GroupKey == "type_id" ? key : "i.type_id, " + key;
    const std::string counts =
        counted ? "sum(i.live) as value from incident_live_counts i where i.live > 0" +
                      (FTypesSQL.empty() ? std::string() : " and " + FTypesSQL)
                : "count(1) as value from incidents i " + WhereSQL;
    return columns + " from (select " + groups + ", " + counts + " group by " + groups + ") x" + joins + GroupBySQL +
           OrderSQL + PaginationSQL;
  }
  const bool list = ColumnsNames.size() < 2 && CustomJoins.empty() && !Filters.ResponseAsCountRecords;
  if (list && !FOrderColumn.empty() && !PaginationSQL.empty()) {
    if (!FTextSQL.empty()) {
      // Walk the order over the rows the other filters leave, testing the stored
      // vectors: the rows of a full page found there are the page.
      return ListColumnsSQL() + " from (select i.* from incidents i " + FBaseWhereSQL + OrderSQL + " limit " +
             std::to_string(WalkRows()) + ") i" + kListJoins + " where " + FTextSQL + OrderSQL + PaginationSQL;
    }
    if (FOffset > 0) {
      // The page's ids first, on the order's index; then those rows alone, in that order.
      std::string ids = "select i.id from incidents i " + WhereSQL + OrderSQL + PaginationSQL;
      std::string check;
      if (!FMergedTypes.empty()) {
        // For a user who may see some of the types: the date orders of those types,
        // each in its own order so that they are merged rather than sorted. The page
        // is found after offset + limit index entries, not after every entry of the
        // other types in between; each order reads the (type, date) index on its type
        // alone. The permitted types are checked again on the page's rows (a type
        // taken away since they were read leaves its rows out of the page, never in).
        std::string orders;
        for (const auto& type : FMergedTypes) {
          std::string where = WhereSQL;
          where.replace(where.find(FTypesSQL), FTypesSQL.size(), "i.type_id = " + type);
          orders += (orders.empty() ? "(" : " union all (") +
                    std::string("select i.id, i.occurred_date from incidents i ") + where + OrderSQL + ")";
        }
        ids = "select i.id from (" + orders + ") i" + OrderSQL + PaginationSQL;
        check = " where " + FTypesSQL;
      }
      return ListColumnsSQL() + " from (select k.id, row_number() over () as n from (" + ids +
             ") k) k inner join incidents i on i.id = k.id" + kListJoins + check + " order by k.n";
    }
  }
  return ColumnsSQL + JoinSQL + WhereSQL + GroupBySQL + OrderSQL + PaginationSQL;
}

std::string TIncidentSearcher::FallbackSQL() const {
  const bool list = ColumnsNames.size() < 2 && CustomJoins.empty() && !Filters.ResponseAsCountRecords;
  if (PlainStatement || !list || FOrderColumn.empty() || PaginationSQL.empty() || FTextSQL.empty()) return {};
  // Every match from the text index, then ordered: the cost follows the matches.
  return "with m as materialized (select i.id from incidents i " + WhereSQL + ") " + ListColumnsSQL() +
         " from m inner join incidents i on i.id = m.id" + kListJoins + OrderSQL + PaginationSQL;
}

void TIncidentSearcher::GenerateSQL() {
  FParams.clear();
  FBaseWhereSQL.clear();
  FTypesSQL.clear();
  FTypesSelect = "select t.id from incident_types t";
  FTypesParam.clear();
  FTextSQL.clear();
  FTextSearches.clear();
  FOrderColumn.clear();
  FOffset = FLimit = 0;
  FMergedTypes.clear();
  ColumnsSQL.clear();
  JoinSQL.clear();
  WhereSQL.clear();
  GroupBySQL.clear();
  OrderSQL.clear();
  PaginationSQL.clear();

  // Columns.
  if (ColumnsNames.size() < 2) {
    ColumnsSQL = Filters.ResponseAsCountRecords
                     ? "select count(1) as value"
                     : "select i.*, t.name as type_name, l.name as location_name, p.name as priority_name, "
                       "u.name as user_name";
  } else {
    ColumnsSQL = "select " + ColumnsNames[0];
    for (std::size_t n = 2; n < ColumnsNames.size(); ++n) ColumnsSQL += ", " + ColumnsNames[n];
    ColumnsSQL += ", " + ColumnsNames[1];
  }

  // From.
  JoinSQL = " from incidents i ";
  if (CustomJoins.empty()) {
    JoinSQL +=
        " inner join incident_types t on i.type_id = t.id"
        " left outer join locations l on i.location_id = l.id"
        " left outer join priorities p on i.priority_id = p.id"
        " inner join users u on i.user_id = u.id";
  } else {
    JoinSQL += CustomJoins;
  }

  // Latest revisions, not deleted, of types the user may see.
  AddCondition(" i.child_id is null ");
  AddCondition(" i.delete_date is null ");
  if (!TUsers::IsAdminUser(UserId)) {
    const std::string user = AddParam(UserId, TFieldType::Guid);
    FTypesParam = user.substr(1);
    FTypesSelect =
        "select distinct t.id\r\n"
        "from incident_types t\r\n"
        "inner join incident_types_permissions per on per.incident_type_id = t.id\r\n"
        "inner join user_groups_users ug on ug.group_id = per.user_group_id\r\n"
        "where t.deleted = false\r\n"
        "and ug.user_id = " + user + "\r\n";
    // The permitted types as one array (types are never null), so that the type
    // becomes a condition of the index scan instead of a join of every live row.
    FTypesSQL = PlainStatement ? "i.type_id in (\r\n" + FTypesSelect + ")\r\n"
                               : "i.type_id = any(array(\r\n" + FTypesSelect + "))\r\n";
    // A text search finds the permitted types through the text index's keys, which are
    // per type: the type condition then only checks the candidates, written so that
    // the planner cannot add a bitmap of every row of those types from a type index.
    const bool textSearch = !PlainStatement && (Filters.Notes || Filters.Descriptions);
    AddCondition(textSearch ? "(" + FTypesSQL + ") is true" : FTypesSQL);
  }

  // Group by.
  if (!GroupByColumnsNames.empty()) {
    GroupBySQL = " group by ";
    for (std::size_t n = 0; n < GroupByColumnsNames.size(); ++n) GroupBySQL += (n ? ", " : "") + GroupByColumnsNames[n];
  }

  // Order: only the known sort keys reach the statement.
  if (Filters.OrderBy && !TStringUtils::SameTextAs(*Filters.OrderBy, "notes") &&
      !TStringUtils::SameTextAs(*Filters.OrderBy, "descriptions")) {
    const char* column = nullptr;
    const auto key = TStringUtils::Trim(*Filters.OrderBy);
    for (const auto& c : kOrderColumns)
      if (TStringUtils::SameTextAs(key, c.Name)) column = c.Column;
    if (!column) throw core::EErrorInvalidRequest::With(std::string("Invalid order_by column"));
    OrderSQL = std::string(" order by ") + column + (Filters.OrderDescending ? " desc" : "");
    if (std::string_view(column).starts_with("i.")) FOrderColumn = column;
  }

  // Paging.
  if (Filters.PageSize) {
    const std::int64_t size = std::max<std::int64_t>(*Filters.PageSize, 1);
    const std::int64_t number = std::max<std::int64_t>(Filters.PageNumber.value_or(1), 1);
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t offset = (number - 1) > max / size ? max : size * (number - 1);
    PaginationSQL = " limit " + std::to_string(size) + " offset " + std::to_string(offset);
    FLimit = size;
    FOffset = offset;
  }

  // A deep page in date order for a user who may see some of the types merges the
  // date orders of those types (SQL()); their ids are read here.
  const bool list = ColumnsNames.size() < 2 && CustomJoins.empty() && !Filters.ResponseAsCountRecords;
  if (!PlainStatement && list && !FTypesParam.empty() && FOffset > 0 && FOrderColumn == "i.occurred_date" &&
      !Filters.Notes && !Filters.Descriptions) {
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText(FTypesSelect);
    query.ParamByName(FTypesParam).SetValue(UserId, TFieldType::Guid);
    query.Open();
    std::vector<TGUID> types;
    for (; !query.Eof(); query.Next()) types.push_back(query.Fields(0).AsGuid());
    if (types.size() <= kMaxMergedTypes)
      for (const auto& type : types) FMergedTypes.push_back(AddParam(type, TFieldType::Guid));
  }

  if (Filters.AreAllNull()) {
    FBaseWhereSQL = WhereSQL;
    return;
  }

  // Equality filters.
  auto equals = [&](const char* column, const platform::db::TValue& value, TFieldType type) {
    AddCondition(std::string("i.") + column + " = " + AddParam(value, type));
  };
  if (Filters.CreatedDate) equals("created_date", *Filters.CreatedDate, TFieldType::DateTime);
  if (Filters.ClosedDate) equals("closed_date", *Filters.ClosedDate, TFieldType::DateTime);
  if (Filters.OccurredDate && !Filters.OccurredDateEnd) equals("occurred_date", *Filters.OccurredDate, TFieldType::DateTime);
  if (Filters.ConclusionDate && !Filters.ConclusionDateEnd)
    equals("conclusion_date", *Filters.ConclusionDate, TFieldType::DateTime);
  if (Filters.LocationId) equals("location_id", *Filters.LocationId, TFieldType::Guid);
  if (Filters.PriorityId) equals("priority_id", *Filters.PriorityId, TFieldType::Guid);
  if (Filters.TypeId) equals("type_id", *Filters.TypeId, TFieldType::Guid);
  if (Filters.UserId) equals("user_id", *Filters.UserId, TFieldType::Guid);

  // Periods, whole minutes from the start minute to the end minute.
  auto period = [&](const char* column, const std::optional<TDateTimeValue>& start,
                    const std::optional<TDateTimeValue>& end) {
    if (!end) return;
    if (!start || *start > *end) throw EError("Invalid period date", core::TAppErrorCode::InvalidPeriodDate);
    const auto from = AddParam(StartOfMinute(*start), TFieldType::DateTime);
    const auto to = AddParam(EndOfMinute(*end), TFieldType::DateTime);
    AddCondition(std::string("i.") + column + " between " + from + " and " + to);
  };
  period("occurred_date", Filters.OccurredDate, Filters.OccurredDateEnd);
  period("conclusion_date", Filters.ConclusionDate, Filters.ConclusionDateEnd);

  // Id lists, each one array parameter.
  auto inList = [&](const char* column, const std::optional<std::vector<TGUID>>& list) {
    if (list) AddCondition(std::string("i.") + column + " = any(" + AddParam(*list, TFieldType::GuidArray) + ")");
  };
  inList("location_id", Filters.LocationIdList);
  inList("priority_id", Filters.PriorityIdList);
  inList("type_id", Filters.TypeIdList);
  inList("user_id", Filters.UserIdList);

  if (Filters.CustomFields) AddCustomFieldsCondition();
  FBaseWhereSQL = WhereSQL;
  if (Filters.Notes) AddTextCondition("notes", *Filters.Notes);
  if (Filters.Descriptions) AddTextCondition("descriptions", *Filters.Descriptions);
}

void TIncidentSearcher::AddCustomFieldsCondition() {
  std::string condition;
  try {
    const auto json = ordered_json::parse(TStringUtils::Base64Decode(*Filters.CustomFields));
    const auto& items = json.at("items");
    if (!items.is_array()) throw std::invalid_argument("items");
    std::string joined;
    for (const auto& item : items) {
      const auto& values = item.at("values");
      if (!values.is_object()) throw std::invalid_argument("values");
      std::string pieces;
      for (const auto& [rawName, value] : values.items()) {
        const std::string name = TStringUtils::Trim(rawName);
        std::string piece;
        if (value.is_number() || value.is_string()) {
          const std::string text = TStringUtils::Trim(value.is_string() ? value.get<std::string>() : value.dump());
          if (text.empty()) continue;
          if (HasNul(name) || HasNul(text) || !IsLikePattern(text)) throw std::invalid_argument("value");
          piece = "i.custom_fields->>" + AddParam(name, TFieldType::String) + " ilike " +
                  AddParam(text, TFieldType::String);
        } else if (value.is_array() || value.is_object()) {
          if (HasNul(name) || core::TJsonUtils::HoldsNulCharacter(value)) throw std::invalid_argument("value");
          piece = "i.custom_fields->" + AddParam(name, TFieldType::String) + " @> cast(" +
                  AddParam(value.dump(), TFieldType::String) + " as jsonb)";
        } else {
          continue;  // null and Boolean values add nothing
        }
        pieces += (pieces.empty() ? "" : " and ") + piece;
      }
      if (!pieces.empty()) joined += (joined.empty() ? "" : " OR ") + ("(" + pieces + ")");
    }
    condition = joined;
  } catch (...) {
    throw EError(400, core::TAppErrorCode::InvalidField, kCustomFieldsError);
  }
  if (!condition.empty()) AddCondition("(" + condition + ")");
}

void TIncidentSearcher::AddTextCondition(const std::string& column, const std::string& text) {
  // Every word is required; the words are taken as plain text, so characters that
  // mean something to the query syntax cannot change the query.
  const std::string words = TStringUtils::RemoveDoubleSpaces(TStringUtils::Trim(text));
  const std::string language = TextSearchLanguage();
  // The configuration travels untyped, so that the server takes it as a configuration
  // and plans with its value: the expression then matches the full-text index of that
  // configuration. Sent as text, it would stay a cast the planner cannot see through.
  if (PlainStatement) {
    const auto lang1 = AddParam(language, TFieldType::Unknown);
    const auto lang2 = AddParam(language, TFieldType::Unknown);
    const auto query = AddParam(words, TFieldType::String);
    AddCondition("to_tsvector(cast(" + lang1 + " as regconfig), i." + column + ") @@ plainto_tsquery(cast(" + lang2 +
                 " as regconfig), " + query + ")");
    return;
  }
  // The stored vector of the column in that configuration (column and language both
  // come from fixed lists).
  const auto lang = AddParam(language, TFieldType::Unknown);
  const auto query = AddParam(words, TFieldType::String);
  const std::string vector = "i." + column + "_tsv_" + language;
  const std::string condition = vector + " @@ plainto_tsquery(cast(" + lang + " as regconfig), " + query + ")";
  // The text index holds each word of a row as a key of the row's type: for each word
  // every match holds, a row must hold it in one of the types the user may see.
  auto groups = IndexedWords(language, words);
  for (const auto& lexemes : groups)
    AddCondition("incident_typed_lexemes(i.type_id, " + vector + ") && array(select incident_typed_lexeme(t.id, w) from (" +
                 FTypesSelect + ") t cross join unnest(" + AddParam(lexemes, TFieldType::StringArray) + ") w)");
  AddCondition(condition);
  FTextSQL += (FTextSQL.empty() ? "" : " and ") + condition;
  FTextSearches.push_back({"incidents_idx_live_" + column + "_" + language, std::move(groups)});
}

std::vector<std::vector<std::string>> TIncidentSearcher::IndexedWords(const std::string& language,
                                                                     const std::string& words) {
  // The query joins its words with "and" (a word the parser splits, such as a
  // hyphenated one, gives its parts as more words): a word is required when the
  // query's own words without it no longer match. Each required word is one group. A
  // query without a required word (none of these configurations makes one) gives all
  // its words as one group, any of which a match holds; a query without words matches
  // nothing, and neither does its empty group.
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText(
      "select w.lexeme, not (array_to_tsvector(array_remove(q.lexemes, w.lexeme)) @@ q.query) "
      "from (select plainto_tsquery(cast(:language as regconfig), :words) as query, "
      "tsvector_to_array(to_tsvector(cast(:language as regconfig), :words)) as lexemes) q "
      "cross join unnest(q.lexemes) w(lexeme)");
  query.ParamByName("language").SetValue(language, TFieldType::Unknown);
  query.ParamByName("words").SetText(words);
  query.Open();
  std::vector<std::vector<std::string>> groups;
  std::vector<std::string> all;
  for (; !query.Eof(); query.Next()) {
    all.push_back(query.Fields(0).AsString());
    if (query.Fields(1).AsBoolean()) groups.push_back({all.back()});
  }
  if (groups.empty()) groups.push_back(std::move(all));
  return groups;
}

bool TIncidentSearcher::WalkPays() {
  // The live rows, and those of the types the user may see.
  TQuery counts(platform::db::RequireThreadConnection());
  counts.SQL().SetText("select cast(coalesce(sum(i.live), 0) as bigint), cast(coalesce(sum(i.live)" +
                       (FTypesSQL.empty() ? std::string() : " filter (where " + FTypesSQL + ")") +
                       ", 0) as bigint) from incident_live_counts i");
  if (!FTypesParam.empty()) counts.ParamByName(FTypesParam).SetValue(UserId, TFieldType::Guid);
  counts.Open();
  const double live = static_cast<double>(counts.Fields(0).AsLargeInt());
  const double visible = static_cast<double>(counts.Fields(1).AsLargeInt());

  // The matches in the types the user may see, from the statistics of the text
  // indexes' keys: the share of live rows that hold a word in a type, for the most
  // common ones (a key not among them counts as rare). A row holds every group of a
  // search, so the least group bounds it, and the least search the matches.
  double matches = live;
  for (const auto& search : FTextSearches) {
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText(
        "select w.lexeme, coalesce(sum(m.share), 0) from unnest(cast(:lexemes as text[])) w(lexeme) "
        "cross join (" + FTypesSelect + ") t left join (select m.key, m.share from pg_stats s cross join "
        "unnest(cast(cast(s.most_common_elems as text) as bigint[]), s.most_common_elem_freqs) m(key, share) "
        "where s.schemaname = 'public' and s.tablename = :index and s.attname = 'incident_typed_lexemes') m "
        "on m.key = incident_typed_lexeme(t.id, w.lexeme) group by w.lexeme");
    std::vector<std::string> lexemes;
    for (const auto& group : search.Groups) lexemes.insert(lexemes.end(), group.begin(), group.end());
    query.ParamByName("lexemes").SetValue(lexemes, TFieldType::StringArray);
    query.ParamByName("index").SetText(search.Index);
    if (!FTypesParam.empty()) query.ParamByName(FTypesParam).SetValue(UserId, TFieldType::Guid);
    query.Open();
    std::map<std::string, double> shares;
    for (; !query.Eof(); query.Next()) shares[query.Fields(0).AsString()] = query.Fields(1).AsFloat();
    for (const auto& group : search.Groups) {
      double share = 0;
      for (const auto& lexeme : group) share += shares[lexeme];
      matches = std::min(matches, std::min(share, 1.0) * live);
    }
  }
  if (matches <= 0) return false;
  // The walk reads about rows x visible / matches rows (the matches spread over the
  // visible rows), the collect step the matches: walk when that is fewer.
  const double rows = static_cast<double>(FOffset + FLimit);
  return matches * matches > rows * visible;
}

void TIncidentSearcher::BindParams(TQuery& query) const {
  // The statements of one search name the parameters they need (the walk leaves out
  // those of the text index's keys).
  for (const auto& p : FParams) {
    auto* param = query.Params().FindParam(p.Name);
    if (!param) continue;
    if (p.Type == TFieldType::String) {
      param->SetText(std::get<std::string>(p.Value));
    } else {
      param->SetValue(p.Value, p.Type);
    }
  }
}

void TIncidentSearcher::RunStatement(const std::string& sql, const std::function<void(const TQuery&)>& row) {
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText(sql);
  BindParams(query);
  query.Open();
  while (!query.Eof()) {
    row(query);
    query.Next();
  }
}

void TIncidentSearcher::RunSerial(const std::string& sql, const std::function<void(const TQuery&)>& row) {
  // Counts, charts and the collect step of a text search read their index in this
  // session alone: parallel workers save little on one index pass, and on a machine
  // that also serves the other requests, starting and waiting for them cost more than
  // the pass (three to five times a count at a million incidents; some 40 ms against
  // a fraction of a millisecond for a collect that finds nothing, measured).
  auto& connection = platform::db::RequireThreadConnection();
  connection.ExecSQL("set max_parallel_workers_per_gather = 0");
  try {
    RunStatement(sql, row);
  } catch (...) {
    try {
      connection.ExecSQL("reset max_parallel_workers_per_gather");
    } catch (...) {
      // An aborted transaction refuses it; its end restores the setting's scope.
    }
    throw;
  }
  connection.ExecSQL("reset max_parallel_workers_per_gather");
}

void TIncidentSearcher::Run(const std::function<void(const TQuery&)>& row) {
  const bool aggregate = Filters.ResponseAsCountRecords || ColumnsNames.size() >= 2;
  if (PlainStatement || !aggregate) {
    RunStatement(SQL(), row);
    return;
  }
  RunSerial(SQL(), row);
}

TOwnedList<TIncidentDetails> TIncidentSearcher::ReturnList() {
  TOwnedList<TIncidentDetails> result;
  auto add = [&](const TQuery& query) {
    auto item = std::make_unique<TIncidentDetails>();
    item->LoadFromFields(query);
    result.push_back(std::move(item));
  };
  const std::string fallback = FallbackSQL();
  if (!fallback.empty() && !WalkPays()) {
    RunSerial(fallback, add);
    return result;
  }
  Run(add);
  // A walk that found less than a full page may have missed matches further on.
  if (!fallback.empty() && static_cast<std::int64_t>(result.size()) < FLimit) {
    result.clear();
    RunSerial(fallback, add);
  }
  return result;
}

std::int64_t TIncidentSearcher::ReturnCount() {
  std::int64_t count = 0;
  Run([&](const TQuery& query) { count = query.Fields(0).AsLargeInt(); });
  return count;
}

TOwnedList<TIncidentDetails> TIncidents::ReturnList(const TIncidentFiltersData& filters, const TGUID& userId) {
  return TIncidentSearcher(filters, true, userId).ReturnList();
}

std::int64_t TIncidents::ReturnCount(const TIncidentFiltersData& filters, const TGUID& userId) {
  TIncidentFiltersData copy = filters;
  copy.ResponseAsCountRecords = true;
  return TIncidentSearcher(std::move(copy), true, userId).ReturnCount();
}

}  // namespace dossiva::server::model
