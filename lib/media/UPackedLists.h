#pragma once
// Lists of the media messages that travel as zlib-compressed bytes. Unlike the
// events library's lenient reader, a block that does not inflate fails the
// read here: these messages have no older uncompressed form to fall back to.
// Also the plain form of a record carried as one Bytes parameter.
#include <cstddef>
#include <exception>
#include <string_view>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UPayloadLimits.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::media {

// The packed bytes (or the optional Bytes parameter name, missing: no bytes)
// inflated under limit, the payload kind's cap from UPayloadLimits.h; false
// when they are not a zlib or gzip block or would inflate beyond the cap, else
// the object's Deserialize decides.
template <class T>
bool DeserializePacked(const sentrova::base::TBytes& packed, T& object, std::size_t limit) {
  const auto unpacked = sentrova::base::DecompressBytes(packed, limit);
  return unpacked.Ok() && object.Deserialize(unpacked.Data);
}

template <class TList>
bool ReadPackedListStrict(const sentrova::base::TCommParams& params, std::string_view name, TList& list,
                          std::size_t limit) {
  return DeserializePacked(params.ReadBytesParam(name, true), list, limit);
}

// Bytes name = the object's binary form, zlib-compressed; false when that raises.
template <class T>
bool SavePackedParam(sentrova::base::TCommParams& params, std::string_view name, T& object) {
  try {
    sentrova::events::WritePackedList(params, name, object);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Bytes name = the record's Serialize form; false when that raises.
template <class T>
bool SaveRecordParam(sentrova::base::TCommParams& params, std::string_view name, const T& record) {
  try {
    params.CreateBytesParam(name, record.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The record's Deserialize of the optional Bytes name; false when that raises.
template <class T>
bool LoadRecordParam(const sentrova::base::TCommParams& params, std::string_view name, T& record) {
  try {
    return record.Deserialize(params.ReadBytesParam(name, true));
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace sentrova::media
