#pragma once
// Record comparison and the audit change text.
//
// When the configuration of an object changes, its audit entry lists what
// changed, one line per field: "<path>: <old> -> <new>" followed by CR LF, or
// "<path>" and CR LF alone where the values are not shown. The lines come from a
// field-by-field comparison of the old and the new record over the record's
// field table (RecordDescriptionOf<T>, the table the serializers use):
//
//   std::string text = TRecordDiffAnalyser<TMyRecord>::AnalyseDiff(oldRec, newRec, nullptr);
//
// Compared: integers, characters and strings, enumerations and Booleans (as
// identifiers), floating-point numbers (date-times as date-time text), TQUID,
// byte arrays (name only), TSafeString (by value, name only: its text never
// reaches the audit text) and nested described records (field by field under a
// dotted path). Not compared: sets, coordinates, string and integer arrays,
// objects and every kind the table does not describe.
#include <string>
#include <string_view>

#include "lib/base/UCommParams.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"

namespace sentrova::events {

using sentrova::base::TCommParamsDiffCallback;

struct TRecordDiffData {
  std::string FieldName;  // the field's path ("General.Name")
  std::string OldValue;
  std::string NewValue;

  static TRecordDiffData Create(std::string fieldName, std::string oldValue, std::string newValue) {
    return {std::move(fieldName), std::move(oldValue), std::move(newValue)};
  }
};
BOOST_DESCRIBE_STRUCT(TRecordDiffData, (), (FieldName, OldValue, NewValue))

// The differences in the order they were found.
class TRecordDiffDataList : public sentrova::base::TSimpleDataList<TRecordDiffData> {
 public:
  using TSimpleDataList::Add;
  void Add(std::string fieldName, std::string oldValue, std::string newValue) {
    Add(TRecordDiffData::Create(std::move(fieldName), std::move(oldValue), std::move(newValue)));
  }
  // The audit change text. The callback (may be empty) gets copies of each
  // entry's path and values, may rewrite them, and answers 0 (show the values),
  // 1 (the path alone) or 2 (leave the entry out); values that are equal are
  // never shown. A callback's exception passes to the caller.
  std::string MakeAuditComplement(const TCommParamsDiffCallback& callback) const;
};

// TRecordDiffAnalyser<> compares over a field table; TRecordDiffAnalyser<T>
// over T's.
template <class T = void>
class TRecordDiffAnalyser;

template <>
class TRecordDiffAnalyser<void> {
 public:
  // Appends one entry per differing field of the two records (paths prefixed
  // by recordNamePrefix); true when diff holds any entry afterwards, entries it
  // held before included. Never raises: a field that cannot be read ends the
  // comparison of its record there.
  static bool AnalyseDiff(const sentrova::base::TTypeDescription& recordType, const void* oldRecord,
                          const void* newRecord, TRecordDiffDataList& diff, std::string_view recordNamePrefix);
};

template <class T>
class TRecordDiffAnalyser {
 public:
  static bool AnalyseDiff(const T& oldRecord, const T& newRecord, TRecordDiffDataList& diff) {
    return TRecordDiffAnalyser<>::AnalyseDiff(sentrova::base::RecordDescriptionOf<T>(), &oldRecord, &newRecord,
                                             diff, "");
  }
  // diff becomes the audit change text (empty when nothing differs); true when
  // something differs.
  static bool AnalyseDiff(const T& oldRecord, const T& newRecord, std::string& diff,
                          const TCommParamsDiffCallback& callback) {
    TRecordDiffDataList list;
    const bool differs = AnalyseDiff(oldRecord, newRecord, list);
    diff = list.MakeAuditComplement(callback);
    return differs;
  }
  static std::string AnalyseDiff(const T& oldRecord, const T& newRecord, const TCommParamsDiffCallback& callback) {
    std::string diff;
    AnalyseDiff(oldRecord, newRecord, diff, callback);
    return diff;
  }
};

}  // namespace sentrova::events
