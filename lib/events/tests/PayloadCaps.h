#pragma once
// The cap of each kind of compressed payload, tried at its edge: a payload of
// that kind that unpacks to exactly its cap reads back, one byte more is
// refused. The payload is one that the kind's writer made, followed by zero
// bytes up to the size wanted (the readers stop at the end of what was
// written); it is packed a megabyte at a time, so that the test itself never
// holds the unpacked form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/events/tests/OversizedBlock.h"

namespace sentrova::events::test {

// One kind of payload: its cap, a payload its writer made (unpacked) and the
// receiver's reading of a packed payload, true when the written content came
// back.
struct TPayloadCapCase {
  std::string Kind;
  std::size_t Cap;
  sentrova::base::TBytes Plain;
  std::function<bool(const sentrova::base::TBytes& packed)> Read;
};

inline void ExpectCapsHold(const std::vector<TPayloadCapCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_TRUE(c.Read(PackPadded(c.Plain, c.Cap))) << c.Kind << ": at its cap";
    EXPECT_FALSE(c.Read(PackPadded(c.Plain, c.Cap + 1))) << c.Kind << ": one byte over its cap";
  }
}

// The unpacked content of the Bytes parameter name of params.
inline sentrova::base::TBytes UnpackedParam(const sentrova::base::TCommParams& params, std::string_view name) {
  return sentrova::base::DecompressBytes(params.ReadBytesParam(name), std::numeric_limits<std::size_t>::max()).Data;
}

// The Base64 text of a zlib block unpacked, as bytes.
inline sentrova::base::TBytes UnpackedText(std::string_view base64) {
  return sentrova::base::DecompressBytes(sentrova::base::Base64DecodeBytes(base64),
                                         std::numeric_limits<std::size_t>::max())
      .Data;
}

// params with the Bytes parameter name set to value (it comes first, so that
// it is the one read), the others as they were.
inline sentrova::base::TCommParams WithBytesParam(const sentrova::base::TCommParams& params, std::string_view name,
                                                  sentrova::base::TBytes value) {
  sentrova::base::TCommParams first;
  first.CreateBytesParam(name, std::move(value));
  sentrova::base::TBytes bytes = first.Serialize();
  const sentrova::base::TBytes rest = params.Serialize();
  const auto count = static_cast<std::uint32_t>(first.GetCount() + params.GetCount());
  for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<std::uint8_t>(count >> (8 * i));
  bytes.insert(bytes.end(), rest.begin() + 5, rest.end());
  sentrova::base::TCommParams out;
  if (!out.Deserialize(bytes)) throw std::logic_error("parameter set not joined");
  return out;
}

// A message kind whose list travels packed in the Bytes parameter name: sample
// is saved as a sender saves it, and the packed payload read back by a fresh
// message; read back when LoadParams succeeds and came(message) tells that the
// sample's content is there.
template <class TMessage>
TPayloadCapCase PackedMessageCase(std::string kind, std::size_t cap, TMessage& sample, std::string_view name,
                                  std::function<bool(const TMessage&)> came) {
  sentrova::base::TCommParams saved;
  if (!sample.SaveParams(saved)) throw std::logic_error("sample not saved");
  sentrova::base::TBytes plain = UnpackedParam(saved, name);
  if (plain.empty()) throw std::logic_error("sample without a packed payload");
  return {std::move(kind), cap, std::move(plain),
          [saved, name = std::string(name), came](const sentrova::base::TBytes& packed) {
            sentrova::base::TCommParams params = WithBytesParam(saved, name, packed);
            TMessage message;
            return message.LoadParams(params) && came(message);
          }};
}

// A message whose list (the member List, in the Bytes parameter name) holds
// one default item.
template <class TMessage, auto List>
TPayloadCapCase OneItemListCase(std::string kind, std::size_t cap, std::string_view name) {
  TMessage message;
  (message.*List).Add(std::decay_t<decltype((message.*List)[0])>{});
  return PackedMessageCase<TMessage>(std::move(kind), cap, message, name,
                                     [](const TMessage& m) { return (m.*List).Count() == 1; });
}

}  // namespace sentrova::events::test
