/*
 * Compares two records field by field over their described field table, keeping one entry for each
 * field that differs, and turns those entries into the audit change text. CompareField chooses a
 * comparison by field kind and, for a nested record, calls AnalyseDiff again with the path
 * extended by a dot. MakeAuditComplement then asks the optional callback about each entry before
 * writing its line.
 */
#include "lib/events/URecordDiff.h"

#include "base/SafeString.h"
#include "lib/base/UFuncoes.h"

namespace sentrova::events {

using namespace sentrova::base;

namespace {

template <class V>
const V& FieldValue(const TFieldDescription& field, const void* record) {
  // Reads the field's storage inside the record as a V, so the caller must choose a V that matches
  // the field kind.
  return *static_cast<const V*>(field.Address(record));
}

// The entry of one field, when it differs; nested records recurse.
void CompareField(const TFieldDescription& field, const void* oldRecord, const void* newRecord,
                  TRecordDiffDataList& diff, const std::string& path) {
  switch (field.Kind) {
    case TFieldKind::fkInteger:
    case TFieldKind::fkInt64:
    case TFieldKind::fkAnsiChar:
    case TFieldKind::fkWideChar:
    case TFieldKind::fkString:
    case TFieldKind::fkEnumeration:
    case TFieldKind::fkQUID: {
      // These kinds are compared through their value text, so the entry carries exactly the texts
      // that were compared.
      std::string oldText = field.ValueText(oldRecord);
      std::string newText = field.ValueText(newRecord);
      if (oldText != newText) diff.Add(path, std::move(oldText), std::move(newText));
      break;
    }
    case TFieldKind::fkFloat: {
      const double oldValue = field.FloatValue(oldRecord);
      const double newValue = field.FloatValue(newRecord);
      if (oldValue == newValue) break;  // a NaN on either side differs
      // A date-time is stored as a double, so only the described type name separates it from a
      // plain number.
      if (TextEqualsAscii(field.TypeName, "TDateTime"))
        diff.Add(path, DateTimeToStr(oldValue), DateTimeToStr(newValue));
      else
        diff.Add(path, FloatToStr(oldValue), FloatToStr(newValue));
      break;
    }
    case TFieldKind::fkBytes:
      // The old and new values are left empty, and MakeAuditComplement never shows equal values,
      // so only the path reaches the audit text.
      if (FieldValue<TBytes>(field, oldRecord) != FieldValue<TBytes>(field, newRecord)) diff.Add(path, "", "");
      break;
    case TFieldKind::fkSafeString:
      // Compared by value; the texts are secrets and stay out of the entry.
      if (!(FieldValue<TSafeString>(field, oldRecord) == FieldValue<TSafeString>(field, newRecord)))
        diff.Add(path, "", "");
      break;
    case TFieldKind::fkRecord:
      // A record field with no Nested describer is skipped. The nested AnalyseDiff has its own
      // try, so a failure inside it ends only that nested record.
      if (field.Nested)
        TRecordDiffAnalyser<>::AnalyseDiff(*field.Nested(), field.Address(oldRecord), field.Address(newRecord),
                                           diff, path + ".");
      break;
    default:
      break;  // sets, coordinates, arrays, objects: not compared
  }
}

}  // namespace

bool TRecordDiffAnalyser<void>::AnalyseDiff(const TTypeDescription& recordType, const void* oldRecord,
                                            const void* newRecord, TRecordDiffDataList& diff,
                                            std::string_view recordNamePrefix) {
  try {
    for (const TFieldDescription& field : recordType.Fields)
      CompareField(field, oldRecord, newRecord, diff, std::string(recordNamePrefix) + field.Name);
  } catch (...) {
    // the entries found so far stay
  }
  return diff.Count() > 0;
}

std::string TRecordDiffDataList::MakeAuditComplement(const TCommParamsDiffCallback& callback) const {
  std::string text;
  for (const TRecordDiffData& entry : *this) {
    std::string name = entry.FieldName;
    std::string oldValue = entry.OldValue;
    std::string newValue = entry.NewValue;
    // The callback gets copies, so its rewrites never change the stored entry. With no callback,
    // every entry is treated as action 0.
    const int action = callback ? callback(name, oldValue, newValue) : 0;
    if (action == 2) continue;
    TDiffAnalyserUtils::AddDiffValue(name, oldValue, newValue, text, action != 1 && oldValue != newValue);
  }
  return text;
}

}  // namespace sentrova::events
