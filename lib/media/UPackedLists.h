#pragma once
// Lists of the media messages that travel as zlib-compressed bytes. Unlike the
// events library's lenient reader, a block that does not inflate fails the
// read here: these messages have no older uncompressed form to fall back to.
// Also the plain form of a record carried as one Bytes parameter.
#include <exception>
#include <string_view>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::media {

// The optional Bytes parameter name (missing: no bytes) inflated under the
// events library's cap; false when it is not a zlib or gzip block or would
// inflate beyond the cap, else the list's Deserialize decides.
template <class TList>
bool ReadPackedListStrict(const sentrova::base::TCommParams& params, std::string_view name, TList& list) {
  const auto unpacked =
      sentrova::base::DecompressBytes(params.ReadBytesParam(name, true), sentrova::events::kMaxUnpackedListBytes);
  return unpacked.Ok() && list.Deserialize(unpacked.Data);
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
