#pragma once
// The incident search: the filters of the incident list become one statement over the
// incidents that shows each incident once (its latest revision), leaves deleted ones
// out and, for every user but the administrator, shows only the incident types on
// which one of the user's groups holds a permission. Every value a client sends is
// bound as a parameter; the sort column passes a whitelist.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "server/model/Incident.h"

namespace dossiva::server::model {

struct TIncidentFiltersData {
  std::optional<TDateTimeValue> CreatedDate;
  std::optional<TDateTimeValue> ClosedDate;
  std::optional<TDateTimeValue> OccurredDate;
  std::optional<TDateTimeValue> OccurredDateEnd;
  std::optional<TDateTimeValue> ConclusionDate;
  std::optional<TDateTimeValue> ConclusionDateEnd;
  std::optional<TGUID> TypeId;
  std::optional<std::vector<TGUID>> TypeIdList;
  std::optional<TGUID> LocationId;
  std::optional<std::vector<TGUID>> LocationIdList;
  std::optional<TGUID> PriorityId;
  std::optional<std::vector<TGUID>> PriorityIdList;
  std::optional<TGUID> UserId;
  std::optional<std::vector<TGUID>> UserIdList;
  std::optional<std::string> Notes;
  std::optional<std::string> Descriptions;
  std::optional<std::string> CustomFields;  // Base64 of {"items": [{"values": {...}}, ...]}
  std::optional<std::int32_t> Chart;         // 1 by incident type, 2 by priority
  bool ResponseAsCountRecords = false;
  std::optional<std::int64_t> PageNumber;
  std::optional<std::int64_t> PageSize;
  std::optional<std::string> OrderBy;
  bool OrderDescending = false;

  // True when none of the filters (dates, ids, id lists, texts) is set.
  bool AreAllNull() const;
};

// Incidents per type. GetGroupKey names the incidents' column the chart counts by:
// the search counts the incidents per value of that column first and joins the names
// after, so that the count reads an index alone.
class TResponseIncidentChartByIncidentType : public core::TResponseGroupBy {
 public:
  static std::string GetGroupKey() { return "type_id"; }
  std::string GetTableAlias() const override { return "t"; }
  std::string GetJoins() const override { return " left outer join incident_types t on i.type_id = t.id"; }
  DOSSIVA_CLASS_INLINE(TResponseIncidentChartByIncidentType, (core::TResponseGroupBy), ())
};
inline TClassDecl TResponseIncidentChartByIncidentType::ClassDecl() { return {}; }

// Incidents per priority (incidents without one form a row whose values are null).
class TResponseIncidentChartByPriority : public core::TResponseGroupBy {
 public:
  std::optional<std::string> color;
  std::optional<std::int32_t> priority;
  static std::string GetGroupKey() { return "priority_id"; }
  std::string GetTableAlias() const override { return "p"; }
  std::string GetJoins() const override { return " left outer join priorities p on i.priority_id = p.id"; }
  std::vector<std::string> GetSelectColumnNames() const override {
    return {"p.name", "count(1) as value", "p.color", "p.value as priority"};
  }
  std::vector<std::string> GetGroupByColumnNames() const override { return {"p.name", "p.color", "p.value"}; }
  DOSSIVA_CLASS_INLINE(TResponseIncidentChartByPriority, (core::TResponseGroupBy), (color, priority))
};
inline TClassDecl TResponseIncidentChartByPriority::ClassDecl() { return {{}, {Field("color").Max(7)}}; }

class TIncidentSearcher {
 public:
  TIncidentSearcher(TIncidentFiltersData filters, bool autoGenerateSQL, const TGUID& userId);

  // Builds the statement from the filters (and the chart columns, when set): 400 / 1003
  // for an unknown sort column, 1017 for a bad period, 400 / 1002 for a bad
  // custom-field filter.
  void GenerateSQL();
  // The statement. Unless PlainStatement is set, its form is chosen for the cost at a
  // million incidents, with the answer of the plain form:
  //  - a count or a chart counts the incidents per type and author (per chart key)
  //    first and joins the names after, so that it reads an index alone; without a
  //    filter it adds up the live counts the incidents' triggers keep per type and
  //    priority instead;
  //  - a deep page in the order of an incident column finds the page's ids first and
  //    reads those rows only; in date order, for a user who may see some of the types,
  //    it merges the date orders of those types;
  //  - a text search asks the text index for its words in the types the user may see
  //    (the index's keys are per type and word);
  //  - a text search in the order of an incident column walks that order over at most
  //    WalkRows() rows, testing the stored text vectors; when that gives no full page,
  //    FallbackSQL() collects the matches from the text index and orders them. Words
  //    that the statistics of the index's keys call too rare in the user's types for
  //    the walk to pay go to FallbackSQL() at once (ReturnList).
  std::string SQL() const;
  // The statement of a text search in order that the walk could not answer; empty
  // when SQL() is answer enough.
  std::string FallbackSQL() const;
  // The rows the ordered text search walks before it takes the fallback.
  std::int64_t WalkRows() const;

  // Binds the parameters into a query whose text is SQL() or FallbackSQL().
  void BindParams(platform::db::TQuery& query) const;

  TOwnedList<TIncidentDetails> ReturnList();
  std::int64_t ReturnCount();
  template <class T>
  TOwnedList<T> ReturnGroupBy() {
    const T row;
    ColumnsNames = row.GetSelectColumnNames();
    GroupByColumnsNames = row.GetGroupByColumnNames();
    CustomJoins = row.GetJoins();
    GroupKey = T::GetGroupKey();
    GenerateSQL();
    TOwnedList<T> result;
    Run([&](const platform::db::TQuery& query) {
      auto item = std::make_unique<T>();
      core::LoadObjectFromFields(*item, query);
      result.push_back(std::move(item));
    });
    return result;
  }

  TIncidentFiltersData Filters;
  TGUID UserId;
  std::vector<std::string> ColumnsNames;
  std::vector<std::string> GroupByColumnsNames;
  std::string CustomJoins;
  // The incidents' column a chart counts by ("type_id"); empty keeps the plain chart.
  std::string GroupKey;
  // The statement as the filters read, joins first, every matching row read: the
  // reference the faster forms answer alike (tests and the bench compare them).
  bool PlainStatement = false;
  std::string ColumnsSQL, JoinSQL, WhereSQL, GroupBySQL, OrderSQL, PaginationSQL;

 private:
  struct TParam {
    std::string Name;
    platform::db::TValue Value;
    platform::db::TFieldType Type;
  };
  std::string AddParam(platform::db::TValue value, platform::db::TFieldType type);
  void AddCondition(const std::string& condition);
  void AddCustomFieldsCondition();
  void AddTextCondition(const std::string& column, const std::string& text);
  void Run(const std::function<void(const platform::db::TQuery&)>& row);
  void RunStatement(const std::string& sql, const std::function<void(const platform::db::TQuery&)>& row);
  void RunSerial(const std::string& sql, const std::function<void(const platform::db::TQuery&)>& row);
  std::string ListColumnsSQL() const;
  std::vector<TParam> FParams;
  std::string FBaseWhereSQL;   // the conditions but the text searches
  std::string FTypesSQL;       // the user's permitted types, empty for the administrator
  std::string FTypesSelect;    // the ids of the types the user may see (every type for the administrator)
  std::string FTypesParam;     // the parameter of FTypesSQL and FTypesSelect, if any
  std::string FTextSQL;        // the text searches, joined by " and "
  struct TTextSearch {
    std::string Index;                             // the text index of the column and language
    std::vector<std::vector<std::string>> Groups;  // the words each match holds one of, per group
  };
  bool WalkPays();
  std::vector<std::vector<std::string>> IndexedWords(const std::string& language, const std::string& words);
  std::vector<TTextSearch> FTextSearches;
  std::string FOrderColumn;    // the sort column, when it is an incident column ("i.")
  std::int64_t FOffset = 0, FLimit = 0;
  std::vector<std::string> FMergedTypes;  // the parameters of the types a deep page merges
};

template <class T>
TOwnedList<T> TIncidents::ReturnChart(const TIncidentFiltersData& filters, const TGUID& userId) {
  TIncidentFiltersData copy = filters;
  copy.ResponseAsCountRecords = false;
  copy.OrderBy.reset();
  copy.PageNumber.reset();
  copy.PageSize.reset();
  TIncidentSearcher searcher(std::move(copy), false, userId);
  return searcher.ReturnGroupBy<T>();
}

}  // namespace dossiva::server::model
