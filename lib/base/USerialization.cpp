/*
 * Runs each field's Save or Load from a field table against a parameter set, and wraps that in
 * byte conversion. Serializing fills a new set and returns its binary form; deserializing decodes
 * bytes into a new set and loads from it. TSerializableObject takes the same path through its
 * virtual SaveParams/LoadParams.
 */
#include "lib/base/USerialization.h"

namespace sentrova::base {

bool TRecordSerialization::SaveRecordParams(const TTypeDescription& type, const void* data,
                                            TCommParams& params, const TUnsupportedFieldTypeProc& proc) {
  // A field may raise, for example on a missing required number or an empty object pointer. The
  // first raise stops the loop and becomes false, and the fields already done keep their changes.
  try {
    for (const auto& field : type.Fields) field.Save(data, field.Name, params, proc);
    return true;
  } catch (...) {
    return false;
  }
}

bool TRecordSerialization::LoadRecordParams(const TTypeDescription& type, void* data,
                                            TCommParams& params, const TUnsupportedFieldTypeProc& proc) {
  try {
    for (const auto& field : type.Fields) field.Load(data, field.Name, params, proc);
    return true;
  } catch (...) {
    return false;
  }
}

TBytes TRecordSerialization::SerializeRecord(const TTypeDescription& type, const void* data,
                                             const TUnsupportedFieldTypeProc& proc) {
  TCommParams params;
  // The result is ignored, so after a failing field the bytes hold only the fields saved before
  // it.
  SaveRecordParams(type, data, params, proc);
  return params.Serialize();
}

bool TRecordSerialization::DeserializeRecord(const TTypeDescription& type, void* data,
                                             const TBytes& bytes, const TUnsupportedFieldTypeProc& proc) {
  TCommParams params;
  params.Deserialize(bytes);  // bytes that do not decode act as an empty set
  return LoadRecordParams(type, data, params, proc);
}

TBytes TSerializableObject::Serialize() {
  TCommParams params;
  SaveParams(params);
  return params.Serialize();
}

bool TSerializableObject::Deserialize(const TBytes& data) {
  TCommParams params;
  params.Deserialize(data);
  return LoadParams(params);
}

}  // namespace sentrova::base
