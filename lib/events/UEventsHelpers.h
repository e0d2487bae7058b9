#pragma once
// Helpers shared by the units of the events library: numbers and ordinals read
// from outside, and lists that travel as compressed bytes.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/Utf.h"
#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/UPayloadLimits.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"

namespace sentrova::events {

// A decimal integer with an optional sign and nothing else.
inline bool ParseDecimal(std::string_view text, std::int64_t& value) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The enumeration value of an ordinal read from outside; false (value
// untouched) when the ordinal does not fit the enumeration's storage.
template <class E>
bool OrdinalToEnum(std::int64_t ordinal, E& value) {
  using U = std::underlying_type_t<E>;
  if (ordinal < static_cast<std::int64_t>(std::numeric_limits<U>::min()) ||
      ordinal > static_cast<std::int64_t>(std::numeric_limits<U>::max()))
    return false;
  value = static_cast<E>(ordinal);
  return true;
}

// The required Integer parameter name as an enumeration value; raises when it
// is missing, of another kind or out of the enumeration's range.
template <class E>
E ReadOrdinalParam(const sentrova::base::TCommParams& params, std::string_view name) {
  E value{};
  if (!OrdinalToEnum(params.ReadIntegerParam(name), value))
    throw std::out_of_range("Ordinal of " + std::string(name) + " out of range");
  return value;
}

// Bytes parameter name = the list's binary form, zlib-compressed.
template <class TList>
void WritePackedList(sentrova::base::TCommParams& params, std::string_view name, TList& list) {
  params.CreateBytesParam(name, sentrova::base::CompressBytes(list.Serialize()));
}

// Reads the list from the optional compressed Bytes parameter name: false when
// the block unpacks to more than limit bytes (the list kind's cap, from
// UPayloadLimits.h); a missing or unreadable block reads as no bytes; otherwise
// the list's Deserialize decides.
template <class TList>
bool ReadPackedList(const sentrova::base::TCommParams& params, std::string_view name, TList& list,
                    std::size_t limit) {
  using sentrova::base::TDecompressStatus;
  const sentrova::base::TBytes packed = params.ReadBytesParam(name, true);
  auto unpacked = sentrova::base::DecompressBytes(packed, limit);
  if (unpacked.Status == TDecompressStatus::dsOverLimit) return false;
  return list.Deserialize(unpacked.Data);
}

// Unpacks a text stored as Base64 of zlib-compressed UTF-8. False when it
// unpacks to more than limit bytes (the text kind's cap, from
// UPayloadLimits.h); a text that does not unpack gives an empty text and true.
inline bool UnpackBase64Text(std::string_view packed, std::string& text, std::size_t limit) {
  using sentrova::base::TDecompressStatus;
  const auto unpacked = sentrova::base::DecompressBytes(sentrova::base::Base64DecodeBytes(packed), limit);
  text.clear();
  if (unpacked.Status == TDecompressStatus::dsOverLimit) return false;
  if (unpacked.Ok())
    text = dossiva::base::Utf16ToUtf8(dossiva::base::Utf8ToUtf16(sentrova::base::BytesToString(unpacked.Data)));
  return true;
}

// A serializable list of records keyed by one text field, the name; names
// compare without regard to letter case, and the sorted mode orders by them.
template <class T, std::string T::*Name>
class TNamedDataList : public sentrova::base::TSerializableSimpleDataList<T> {
 public:
  using sentrova::base::TSerializableSimpleDataList<T>::TSerializableSimpleDataList;

  // The first item of that name; -1 when none. Sorted lists search by halves,
  // others item by item.
  int Locate(std::string_view name) const {
    if (this->Sorted())
      return sentrova::base::TSimpleDataList<T>::Locate(
          name, [](const T& item, std::string_view n) { return sentrova::base::TextCompare(item.*Name, n); }, 0);
    return this->FindIndex(
        name, [](const T& item, std::string_view n) { return sentrova::base::TextEquals(item.*Name, n); });
  }
  // Deletes the item Locate finds, when there is one.
  void Remove(std::string_view name) {
    if (const int i = Locate(name); i >= 0) this->Delete(i);
  }

 protected:
  int Compare(const T& left, const T& right) const override {
    return sentrova::base::TextCompare(left.*Name, right.*Name);
  }
};

// A record from its serialized form: false for bytes that are not a parameter
// set, otherwise the record serializer's result.
template <class T>
bool DeserializeRecordStrict(T& record, const sentrova::base::TBytes& data) {
  sentrova::base::TCommParams params;
  return params.Deserialize(data) && sentrova::base::TRecordSerialization::LoadParams(record, params);
}

}  // namespace sentrova::events
