/*
 * Serializes and restores plate readings and keeps a zone's vehicle list in order. A stored
 * reading walks its described public members with mp_for_each, and each member's C++ type picks
 * its parameter kind, so the wire order is the BOOST_DESCRIBE order. A stored reading can also cut
 * its plate area out of its own JPEG picture. A real-time monitor record goes through the generic
 * record serializer with a hook that writes PlateLists as a count plus one Bytes parameter per
 * pair. The zone list orders records by its current sort field and direction, and it searches by
 * binary lookup only when that order matches the key comparison.
 */
#include "lib/plates/ULPRLibrary.Readings.h"

#include <algorithm>
#include <exception>
#include <type_traits>

#include <boost/mp11/algorithm.hpp>

#include "lib/media/codecs/UImageUtils.h"
#include "lib/plates/ULPRData.h"

namespace sentrova::plates {

using sentrova::base::TCommParams;
using sentrova::base::TRecordSerialization;

// ---------------------------------------------------------------------------
// Stored readings

namespace {

// The kind of each stored field's parameter follows from its type: Integer,
// DateTime, Single, Boolean, String or Bytes.
template <class M>
void WriteStoredField(const M& value, const char* name, TCommParams& params) {
  // The dependent static_assert makes a member of an unsupported type fail at compile time instead
  // of being skipped silently.
  if constexpr (std::is_same_v<M, std::int32_t>) params.CreateIntegerParam(name, value);
  else if constexpr (std::is_same_v<M, TDateTime>) params.CreateDateTimeParam(name, value);
  else if constexpr (std::is_same_v<M, TLatLngValue>) params.CreateSingleParam(name, value.AsSingle());
  else if constexpr (std::is_same_v<M, bool>) params.CreateBooleanParam(name, value);
  else if constexpr (std::is_same_v<M, std::string>) params.CreateStringParam(name, value);
  else if constexpr (std::is_same_v<M, TBytes>) params.CreateBytesParam(name, value);
  else static_assert(!sizeof(M), "a stored reading has no field of this type");
}

// Numbers are required (a missing or mistyped one raises); the rest fall back
// to empty or False.
template <class M>
void ReadStoredField(M& value, const char* name, const TCommParams& params) {
  if constexpr (std::is_same_v<M, std::int32_t>) value = params.ReadIntegerParam(name);
  else if constexpr (std::is_same_v<M, TDateTime>) value = params.ReadDateTimeParam(name);
  else if constexpr (std::is_same_v<M, TLatLngValue>) value = TLatLngValue(params.ReadSingleParam(name));
  else if constexpr (std::is_same_v<M, bool>) value = params.ReadBooleanParam(name, true, false);
  else if constexpr (std::is_same_v<M, std::string>) value = params.ReadStringParam(name, true, "");
  else if constexpr (std::is_same_v<M, TBytes>) value = params.ReadBytesParam(name, true);
  else static_assert(!sizeof(M), "a stored reading has no field of this type");
}

using TStoredFields = boost::describe::describe_members<TLPRDBData, boost::describe::mod_public>;

constexpr std::int32_t kPlateCropQuality = 70;

}  // namespace

TBytes TLPRDBData::Serialize() const {
  TCommParams params;
  // d.pointer is a member pointer and d.name is the member's own name, so every parameter key
  // equals the field name and follows the described order.
  boost::mp11::mp_for_each<TStoredFields>([&](auto d) { WriteStoredField(this->*d.pointer, d.name, params); });
  return params.Serialize();
}

bool TLPRDBData::Deserialize(const TBytes& data) {
  TCommParams params;
  // Bytes that do not parse as a parameter set fail here, before any field is touched.
  if (!params.Deserialize(data)) return false;
  try {
    // A required number that is missing raises and so ends the walk there.
    boost::mp11::mp_for_each<TStoredFields>([&](auto d) { ReadStoredField(this->*d.pointer, d.name, params); });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TBytes TLPRDBData::MakePlateCropJPEG() const {
  namespace media = sentrova::media;
  TLPRLicensePlateMetadata metadata;
  // Every failing step returns empty bytes, so callers only need to test the result for emptiness.
  if (!metadata.Deserialize(LicensePlateMetadata)) return {};
  TRect rect;
  if (!metadata.Coordinates.GetRect(rect)) return {};
  TFastDIB dib;
  if (!media::DecodeFrameToDIB(JPEGImage, dib, media::TVideoDecoderType::vdJPEGIPP)) return {};
  // The rectangle is in image pixels: the reference is the picture itself.
  media::CropDIB(dib, media::TImageCrop::Create(rect, dib.Width(), dib.AbsHeight()), media::kResampleLinear,
                 media::kCropResize);
  // A rectangle lying wholly outside the picture leaves no pixels after the crop, and that case
  // also gives empty bytes.
  if (dib.IsEmpty()) return {};
  TBytes jpeg;
  if (!media::EncodeDIBToJPEG(dib, jpeg, -1, -1, false, kPlateCropQuality)) return {};
  return jpeg;
}

// ---------------------------------------------------------------------------
// Real-time monitor record

namespace {
// The field name the generic serializer hands to the hook when it reaches PlateLists; the hook
// ignores every other name.
constexpr std::string_view kPlateListsField = "PlateLists";
constexpr std::string_view kPlateListsCount = "PlateListsCount";
// Joined with the pair's index: "PlateList0", "PlateList1", and so on.
constexpr std::string_view kPlateListPrefix = "PlateList";
}  // namespace

TBytes TLPRRealtimeMonitorData::Serialize() const {
  // With two pairs the hook writes PlateListsCount = 2, then PlateList0 and PlateList1, each pair
  // in its own generic record form.
  return TRecordSerialization::Serialize(*this, [this](const std::string& field, TCommParams& params) {
    if (field != kPlateListsField) return;
    params.CreateIntegerParam(kPlateListsCount, static_cast<std::int32_t>(PlateLists.size()));
    for (std::size_t i = 0; i < PlateLists.size(); ++i)
      params.CreateBytesParam(std::string(kPlateListPrefix) + std::to_string(i),
                              TRecordSerialization::Serialize(PlateLists[i]));
  });
}

bool TLPRRealtimeMonitorData::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data, [this](const std::string& field, TCommParams& params) {
    if (field != kPlateListsField) return;
    // The count comes from outside: never more pairs than the set has parameters.
    const std::int32_t count = std::min(params.ReadIntegerParam(kPlateListsCount, true, 0), params.GetCount());
    // A negative count gives no pairs. assign replaces any earlier pairs with default ones, which
    // the loop then fills; a missing entry reads as empty bytes.
    PlateLists.assign(count > 0 ? static_cast<std::size_t>(count) : 0, TLPRPlateListPair{});
    for (std::size_t i = 0; i < PlateLists.size(); ++i)
      TRecordSerialization::Deserialize(PlateLists[i],
                                        params.ReadBytesParam(std::string(kPlateListPrefix) + std::to_string(i), true));
  });
}

// ---------------------------------------------------------------------------
// Zone list

std::string MakeZonePlateKey(std::string_view licensePlateCode, std::string_view licensePlate) {
  // ("", "ABC") gives "ABC" and ("X", "ABC") gives "X ABC", so a record without a code matches
  // only a search without a code.
  if (licensePlateCode.empty()) return std::string(licensePlate);
  std::string key;
  key.reserve(licensePlateCode.size() + 1 + licensePlate.size());
  key.append(licensePlateCode).append(1, ' ').append(licensePlate);
  return key;
}

namespace {
std::string ZoneKeyOf(const TLPRZoneDB& record) {
  return MakeZonePlateKey(record.LicensePlateCode, record.LicensePlate);
}
// Reducing the result to -1, 0 or 1 before negating keeps the descending order from overflowing on
// INT_MIN.
int Sign(int value) { return (value > 0) - (value < 0); }
}  // namespace

TLPRZoneDBList::TLPRZoneDBList()
    : TSerializableSimpleDataList(
          sentrova::base::TSimpleDataListOptions{sentrova::base::TSimpleDataListOption::loSorted}) {}

int TLPRZoneDBList::Compare(const TLPRZoneDB& left, const TLPRZoneDB& right) const {
  using sentrova::base::CompareDateTime;
  int c = 0;
  switch (sortField_) {
    case TSortField::sfLicensePlate: c = sentrova::base::TextCompare(ZoneKeyOf(left), ZoneKeyOf(right)); break;
    case TSortField::sfDateTimeIN: c = CompareDateTime(left.RecordIN.DateTime, right.RecordIN.DateTime); break;
    case TSortField::sfDateTimeOUT: c = CompareDateTime(left.RecordOUT.DateTime, right.RecordOUT.DateTime); break;
  }
  // For c = 7 the ascending order gives 1 and the descending order gives -1; ties stay 0 in both.
  return sortType_ == TSortType::stDesc ? -Sign(c) : Sign(c);
}

int TLPRZoneDBList::IndexOf(std::string_view licensePlateCode, std::string_view licensePlate) const {
  const std::string key = MakeZonePlateKey(licensePlateCode, licensePlate);
  const auto compare = [](const TLPRZoneDB& item, const std::string& value) {
    return sentrova::base::TextCompare(ZoneKeyOf(item), value);
  };
  // Binary lookup is valid only when the list order is exactly the one compare uses; under any
  // other sort a linear scan with equality is needed.
  if (Sorted() && sortField_ == TSortField::sfLicensePlate && sortType_ == TSortType::stAsc)
    return Locate(key, compare, 0);
  return FindIndex(key, [&](const TLPRZoneDB& item, const std::string& value) { return compare(item, value) == 0; });
}

void TLPRZoneDBList::Sort(TSortField sortField, TSortType sortType) {
  // Compare reads these members, so they must be set before re-sorting.
  sortField_ = sortField;
  sortType_ = sortType;
  Sort();
}

void TLPRZoneDBList::Add(const TLPRZoneDBList& list) {
  // Copies first, so that adding a list to itself adds each record once.
  const std::vector<TLPRZoneDB> records(list.begin(), list.end());
  // Each record goes through the single-record Add, which places it by the current sort.
  for (const TLPRZoneDB& record : records) Add(record);
}

}  // namespace sentrova::plates
