#pragma once
// TModelList<T>: the repository of one entity class T. It validates an entity against
// the declarations of its field table (schema limits, unique, foreign-key and
// hex-colour attributes, composite unique indexes), inserts, updates and deletes it
// (physically or logically) and reads single entities, lists, columns and data sets.
// A list object holds no state; domain lists derive from it and override its virtual
// operations (a domain list that overrides one overload of a name brings the others
// back with `using TModelList<T>::Name;`).
//
// Validation collects the field items in one TErrorResponse and raises one
// EErrorUnableSaveData (400 / 1001): property by property in class-information order
// (for each property the field check's item first, then its attributes' items in
// declaration order), then the composite-index items, then CheckItem's.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/core/DB.h"
#include "server/core/Errors.h"
#include "server/core/Model.h"

namespace dossiva::server::core {

using TErrorResponsePtr = std::unique_ptr<TErrorResponse>;

// The update step: validates the custom item against the stored one, copies the
// changed values into the stored item; true when no error was found.
using TMethodDoUpdate = std::function<bool(TModel& currentItem, TModel& customItem, TErrorResponsePtr& errorResponse)>;
// Copies one property of the request's item into the stored item.
using TCopyProc = std::function<void(TModel& currentItem, const TPropertyInfo& stored, const TObject& item,
                                     const TPropertyInfo& custom)>;
// Fills and runs the query for one id text of a list deletion.
using TDoQueryMethod = std::function<void(TQuery& query, const std::string& idText)>;
// Fills the SQL text and parameters for one id text of a list deletion.
using TDoSQLMethod = std::function<void(TSQLText& sql, TParams& params, const std::string& idText)>;

// A filter of the small query language, as SQL with its bound values.
struct TRqlWhere {
  std::string Sql;                  // the condition, with :rql0, :rql1, ... markers
  std::vector<std::string> Values;  // bound as text; the server takes the column's type
};

// Reads the subset of the query language the server uses: eq, ne, lt, le, gt, ge with
// a field and a value ("text", number, true, false, null), and(...) and or(...) of
// several expressions. Fields must be columns of the class (or "id"); values are bound
// as parameters, never spliced. Anything else raises EErrorInvalidRequest.
TRqlWhere RqlToSQL(std::string_view rql, const TClassInfo& classInfo);

// The operations that do not depend on the item type.
class TModelListBase {
 public:
  virtual ~TModelListBase() = default;

  // The class information of the list's entity class.
  virtual const TClassInfo& ItemClass() const = 0;
  const std::string& TableName() const { return ItemClass().Table; }

  // ---- virtual operations ----
  // One value against its schema: items 1009 "Field required" and 1002 "Invalid field".
  virtual bool CheckField(const TPlainValue& oldValue, const TPlainValue& newValue, const TSchemaField* schema,
                          TObject& customItem, TErrorResponsePtr& errorResponse);
  // Unique, hex-colour and foreign-key checks of one value (items 1008, 1011, 1012, or
  // EExceptionUnique for a unique attribute with RaiseException).
  virtual bool CheckAttributes(const TPropertyInfo& property, const TPlainValue& oldValue, const TPlainValue& newValue,
                               const TSchemaField* schema, TObject* model, TErrorResponsePtr& errorResponse);
  // Whole-item rules of a domain list; empty here.
  virtual void CheckItem(TObject& item, TErrorResponsePtr& errorResponse);
  // True when the value (its text; a GUID text in short form) is already taken in the
  // column: the count of UniqueCountSQL is 1 or more. False without a model.
  virtual bool CheckUniqueValue(const std::string& column, const TPlainValue& value, TObject* model);
  // The count statement of the unique check, with one parameter ":param" that receives
  // the value in lower case. Domain lists narrow it (e.g. to rows not deleted).
  virtual std::string UniqueCountSQL(const std::string& column) const;
  virtual bool DoUpdate(TModel& currentItem, TModel& customItem, TErrorResponsePtr& errorResponse);
  virtual bool CheckUniqueComposite(TModel& model, TIndexUniqueComposite& index, const std::string& sql,
                                    const std::vector<TDBValue>& params, const std::vector<TFieldType>& paramTypes,
                                    TErrorResponsePtr& errorResponse);
  // "update <table> set deleted = true where id = :id" on the query.
  virtual void ExecLogicalDelete(const base::TGUID& key, TQuery& query);
  virtual void DeleteListWithLogicalExclusion(const std::vector<std::string>& listId,
                                              const TDoQueryMethod& doQueryMethod = {});
  virtual void DeleteWithLogicalExclusion(const base::TGUID& key);
  virtual bool CheckExists(const base::TGUID& key, bool raiseException, const std::string& rql = {});
  // Physical deletion of one row; EExceptionNotFound unless exactly one row went.
  virtual void Delete(const base::TGUID& key);
  // Physical deletion of every id, in one transaction; an id without a row is no error,
  // a text that is no GUID raises 404 / 1023 and deletes nothing.
  virtual void DeleteList(const std::vector<std::string>& listId);

  // ---- non-virtual operations ----
  void Validate(TObject& item, TErrorResponsePtr& errorResponse);
  void ValidateProperties(TModel* currentItem, TObject& item, TErrorResponsePtr& errorResponse,
                          const TCopyProc& copyProc);
  bool CheckIndexesUniqueComposite(TObject& model, TErrorResponsePtr& errorResponse);
  // True exactly when one row of the table has the value (a GUID text) in the column.
  static bool CountEqualValue(const std::string& value, const std::string& tableName, const std::string& columnName);
  static bool IsHexColor(std::string_view text);
  // The copy step of an update for one pair of properties.
  static void CopyProperty(TModel& currentItem, const TPropertyInfo& stored, const TObject& item,
                           const TPropertyInfo& custom);
  void DeleteList(const std::vector<std::string>& listId, const TDoQueryMethod& doQueryMethod);
  void DeleteList(const std::vector<std::string>& listId, const TDoSQLMethod& doSQLMethod);
  bool CheckExists(const TClassInfo& modelClass, const base::TGUID& key, bool raiseException, const std::string& rql);
  // The row's columns ("*" when none) on the thread's connection; the caller owns it.
  std::unique_ptr<TQuery> ReturnDataset(const base::TGUID& key, const std::vector<std::string>& columns);
  // The first column of the row; monostate (or EExceptionNotFound) when there is none.
  TDBValue ReturnColumnValue(const base::TGUID& key, const std::string& column, bool raiseException);
  TOwnedList<TResourceId> ReturnListId(const std::string& sql, const std::vector<TDBValue>& paramValues,
                                       const std::vector<TFieldType>& paramTypes);
  TOwnedList<TResourceId> ReturnListId(const std::string& resultIdColumnName, const std::string& tableName,
                                       const std::string& lookupColumnName, const std::string& paramValue,
                                       const std::vector<TFieldType>& paramTypes);

  static bool IsEmpty(const TErrorResponsePtr& errorResponse) { return !errorResponse || errorResponse->Data.empty(); }

  // Runs the checks and the write of one item (work) as one piece, in a transaction of
  // its own on the thread's connection (a savepoint inside the caller's transaction).
  // The item's unique values (each unique property, each composite index) are locked
  // first, for the transaction: two requests writing the same value check and write one
  // after the other, and the second one's check sees the first one's row. A foreign-key
  // or unique violation that the database raises all the same (a referenced row deleted,
  // or a row written by other means, after the check) answers as the check would have:
  // EErrorUnableSaveData with item 1012 or 1008 on the field the constraint covers.
  void CheckAndWrite(TObject& item, const std::function<void()>& work);
  // When the error is a foreign-key (23503) or unique (23505) violation, raises what the
  // item's checks answer for it: item 1012, or item 1008 (EExceptionUnique for a unique
  // property that raises), its reference the field that the constraint's columns map to
  // (the composite index's for a constraint over several columns); a constraint whose
  // columns name no field gives the item with an empty reference. Returns for any other
  // error. The connection must be usable (the failed statement rolled back), since the
  // constraint's columns are read from the catalog.
  void RaiseConstraintViolation(const EDatabaseError& error, TObject& item, TConnection& connection);
  // Locks the text until the transaction of the thread's connection (or of the given
  // one) ends: the writers that lock the same text (a value, a table's numbering) run
  // one after the other.
  static void LockForTransaction(std::string_view text);
  static void LockForTransaction(TConnection& connection, std::string_view text);
  // The query language's deletion: every row of the table that the filter matches, on
  // the thread's connection; answers the rows deleted.
  std::int64_t DeleteByRql(const std::string& rql);

 protected:
  // Loads the rows of a query into new objects.
  static void BindParams(TQuery& query, const std::vector<TDBValue>& values, const std::vector<TFieldType>& types);
  std::unique_ptr<TQuery> OpenById(const TClassInfo& modelClass, const base::TGUID& key);
  // A column name given by code: must be a column of the class (or "id").
  void CheckColumn(const std::string& column) const;
};

template <class T>
class TModelList : public TModelListBase {
  static_assert(std::is_base_of_v<TModel, T>, "TModelList holds entity classes");

 public:
  const TClassInfo& ItemClass() const override {
    static const TClassInfo& info = T().ClassInfo();
    return info;
  }

  // Gives the item a key when it has none, validates it and raises the collected items.
  virtual void PrepareInsert(T& item) {
    if (item.GetKey().IsEmpty()) item.SetKey(base::TGUID::NewGuid());
    TErrorResponsePtr errorResponse;
    Validate(item, errorResponse);
    CheckItem(item, errorResponse);
    if (!IsEmpty(errorResponse)) throw EErrorUnableSaveData(std::move(errorResponse));
  }
  virtual T& Insert(T& item) {
    CheckAndWrite(item, [&] {
      PrepareInsert(item);
      item.InsertRecord();
    });
    return item;
  }

  // Validates and copies the custom item into the stored item; the row is written
  // from the custom item (every column its class writes). Answers the stored item.
  T& Update(T& item, TModel& customItem, const TMethodDoUpdate& methodDoUpdate) {
    customItem.SetKey(item.GetKey());
    TErrorResponsePtr errorResponse;
    CheckAndWrite(customItem, [&] {
      if (methodDoUpdate(item, customItem, errorResponse)) {
        if (customItem.UpdateRecord() == 0) throw EExceptionNotFound();
      } else if (!IsEmpty(errorResponse)) {
        throw EErrorUnableSaveData(std::move(errorResponse));
      }
    });
    return item;
  }
  std::unique_ptr<T> Update(const base::TGUID& key, TModel& customItem, const TMethodDoUpdate& methodDoUpdate) {
    auto item = ReturnItem(key);
    if (!item) return nullptr;
    Update(*item, customItem, methodDoUpdate);
    return item;
  }
  virtual std::unique_ptr<T> Update(const base::TGUID& key, TModel& customItem) {
    return Update(key, customItem, [this](TModel& current, TModel& custom, TErrorResponsePtr& errorResponse) {
      return DoUpdate(current, custom, errorResponse);
    });
  }

  // The row of class U with the key; none (or EExceptionNotFound) when missing.
  template <class U>
  std::unique_ptr<U> ReturnItemOf(const base::TGUID& key, bool raiseException) {
    auto item = std::make_unique<U>();
    auto query = OpenById(item->ClassInfo(), key);
    if (query->Eof()) {
      if (raiseException) throw EExceptionNotFound();
      return nullptr;
    }
    item->LoadFromFields(*query);
    return item;
  }
  std::unique_ptr<T> ReturnItem(const base::TGUID& key, bool raiseException) { return ReturnItemOf<T>(key, raiseException); }
  virtual std::unique_ptr<T> ReturnItem(const base::TGUID& key) { return ReturnItem(key, true); }
  // The first row matching the condition; EExceptionNotFound when none.
  std::unique_ptr<T> ReturnItem(const std::string& sqlWhere, const std::vector<TDBValue>& values,
                                const std::vector<TFieldType>& paramTypes) {
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText("select * from " + TableName() + " where " + sqlWhere);
    BindParams(query, values, paramTypes);
    query.Open();
    if (query.Eof()) throw EExceptionNotFound();
    auto item = std::make_unique<T>();
    item->LoadFromFields(query);
    return item;
  }

  // Every row (logically deleted ones included).
  virtual TOwnedList<T> ReturnList() {
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText("select * from " + TableName());
    query.Open();
    return ReadAll(query, {});
  }
  // For tables with a "deleted" flag: every row with includingDeleted, else the rows
  // not logically deleted.
  TOwnedList<T> ReturnListSkippingDeleted(bool includingDeleted) {
    if (includingDeleted) return ReturnList();
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText("select * from " + TableName() + " where (deleted = false)");
    query.Open();
    return ReadAll(query, {});
  }
  // The row with the key; unless includingDeleted, a logically deleted row counts as
  // missing (EExceptionNotFound with raiseException, else nothing).
  std::unique_ptr<T> ReturnItemSkippingDeleted(const base::TGUID& key, bool raiseException, bool includingDeleted) {
    if (includingDeleted) return ReturnItem(key, raiseException);
    try {
      return ReturnItem("(id = :id) and (deleted = false)", {TDBValue(key)}, {TFieldType::Guid});
    } catch (const EExceptionNotFound&) {
      if (raiseException) throw;
      return nullptr;
    }
  }
  // The rows of a database function: "select * from <function>(:a,:b)".
  TOwnedList<T> ReturnList(const std::string& dbFunctionName, const std::vector<std::string>& paramNames,
                           const std::function<void(TParams&)>& setParamsProc) {
    std::string params;
    for (const auto& name : paramNames) params += (params.empty() ? ":" : ",:") + name;
    return ReturnList("select * from " + dbFunctionName + "(" + params + ")", setParamsProc);
  }
  // The rows of a statement on a new connection; readParamsProc sees each loaded item
  // and its row.
  TOwnedList<T> ReturnList(const std::string& sql, const std::function<void(TParams&)>& setParamsProc,
                           const std::function<void(T&, const TQuery&)>& readParamsProc) {
    TOwnedList<T> result;
    TDB::ExecQuery([&](TQuery& query) {
      query.SQL().SetText(sql);
      setParamsProc(query.Params());
      query.Open();
      result = ReadAll(query, readParamsProc);
    });
    return result;
  }
  TOwnedList<T> ReturnList(const std::string& sql, const std::function<void(TParams&)>& setParamsProc) {
    return ReturnList(sql, setParamsProc, std::function<void(T&, const TQuery&)>());
  }
  // The rows whose column equals the value.
  TOwnedList<T> ReturnListByColumn(const std::string& columnName, const TDBValue& paramValue, TFieldType paramType) {
    CheckColumn(columnName);
    TQuery query(platform::db::RequireThreadConnection());
    query.SQL().SetText("select * from " + TableName() + " where " + columnName + "=:" + columnName);
    BindParams(query, {paramValue}, {paramType});
    query.Open();
    return ReadAll(query, {});
  }

  // Takes the first item with the key out of the list (not freed); with freeSourceList
  // the list is emptied afterwards.
  static std::unique_ptr<T> ExtractItemByKey(TOwnedList<T>& sourceList, const base::TGUID& key, bool freeSourceList) {
    std::unique_ptr<T> found;
    for (auto it = sourceList.begin(); it != sourceList.end(); ++it) {
      if (*it && (*it)->GetKey() == key) {
        found = std::move(*it);
        sourceList.erase(it);
        break;
      }
    }
    if (freeSourceList) sourceList.clear();
    return found;
  }

  using TModelListBase::CheckExists;
  using TModelListBase::DeleteList;

 protected:
  static TOwnedList<T> ReadAll(TQuery& query, const std::function<void(T&, const TQuery&)>& readParamsProc) {
    TOwnedList<T> result;
    while (!query.Eof()) {
      auto item = std::make_unique<T>();
      item->LoadFromFields(query);
      if (readParamsProc) readParamsProc(*item, query);
      result.push_back(std::move(item));
      query.Next();
    }
    return result;
  }
};

}  // namespace dossiva::server::core
