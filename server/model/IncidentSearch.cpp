#include "server/model/IncidentSearch.h"

#include <chrono>
#include <limits>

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

TDateTimeValue StartOfMinute(TDateTimeValue value) { return std::chrono::floor<std::chrono::minutes>(value); }
TDateTimeValue EndOfMinute(TDateTimeValue value) {
  return StartOfMinute(value) + std::chrono::seconds(59) + std::chrono::milliseconds(999);
}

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

std::string TIncidentSearcher::SQL() const {
  if (Filters.ResponseAsCountRecords && ColumnsNames.size() < 2) return ColumnsSQL + JoinSQL + WhereSQL;
  return ColumnsSQL + JoinSQL + WhereSQL + GroupBySQL + OrderSQL + PaginationSQL;
}

void TIncidentSearcher::GenerateSQL() {
  FParams.clear();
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
    AddCondition(
        "i.type_id in (\r\n"
        "select distinct t.id\r\n"
        "from incident_types t\r\n"
        "inner join incident_types_permissions per on per.incident_type_id = t.id\r\n"
        "inner join user_groups_users ug on ug.group_id = per.user_group_id\r\n"
        "where t.deleted = false\r\n"
        "and ug.user_id = " +
        AddParam(UserId, TFieldType::Guid) +
        "\r\n"
        ")\r\n");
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
  }

  // Paging.
  if (Filters.PageSize) {
    const std::int64_t size = std::max<std::int64_t>(*Filters.PageSize, 1);
    const std::int64_t number = std::max<std::int64_t>(Filters.PageNumber.value_or(1), 1);
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t offset = (number - 1) > max / size ? max : size * (number - 1);
    PaginationSQL = " limit " + std::to_string(size) + " offset " + std::to_string(offset);
  }

  if (Filters.AreAllNull()) return;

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
          piece = "i.custom_fields->>" + AddParam(name, TFieldType::String) + " ilike " +
                  AddParam(text, TFieldType::String);
        } else if (value.is_array() || value.is_object()) {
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
  const auto lang1 = AddParam(language, TFieldType::Unknown);
  const auto lang2 = AddParam(language, TFieldType::Unknown);
  const auto query = AddParam(words, TFieldType::String);
  AddCondition("to_tsvector(cast(" + lang1 + " as regconfig), i." + column + ") @@ plainto_tsquery(cast(" + lang2 +
               " as regconfig), " + query + ")");
}

void TIncidentSearcher::BindParams(TQuery& query) const {
  for (const auto& p : FParams) {
    auto& param = query.ParamByName(p.Name);
    if (p.Type == TFieldType::String) {
      param.SetText(std::get<std::string>(p.Value));
    } else {
      param.SetValue(p.Value, p.Type);
    }
  }
}

void TIncidentSearcher::Run(const std::function<void(const TQuery&)>& row) {
  TQuery query(platform::db::RequireThreadConnection());
  query.SQL().SetText(SQL());
  BindParams(query);
  query.Open();
  while (!query.Eof()) {
    row(query);
    query.Next();
  }
}

TOwnedList<TIncidentDetails> TIncidentSearcher::ReturnList() {
  TOwnedList<TIncidentDetails> result;
  Run([&](const TQuery& query) {
    auto item = std::make_unique<TIncidentDetails>();
    item->LoadFromFields(query);
    result.push_back(std::move(item));
  });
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
