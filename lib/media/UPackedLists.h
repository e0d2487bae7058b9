#pragma once
// Lists of the media messages that travel as zlib-compressed bytes. Unlike the
// events library's lenient reader, a block that does not inflate fails the
// read here: these messages have no older uncompressed form to fall back to.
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

}  // namespace sentrova::media
