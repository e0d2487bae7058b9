#pragma once
// Plate readings after recognition: the reading as the video-management server
// stores and returns it (TLPRDBData), the reading as a client's real-time
// monitor receives it (TLPRRealtimeMonitorData), and the vehicles present in a
// plate-recognition zone (one TLPRZoneDB per stay, with its entry and exit
// passages) in the sorted TLPRZoneDBList.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <boost/describe.hpp>

#include "lib/base/UCommParams.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/ULatLng.h"
#include "lib/base/UQUID.h"
#include "lib/base/USerialization.h"
#include "lib/base/USimpleDataList.h"

namespace sentrova::plates {

using sentrova::base::TBytes;
using sentrova::base::TDateTime;
using sentrova::base::TLatLngValue;
using sentrova::base::TLatLngValues;
using sentrova::base::TQUID;
using sentrova::base::TRect;

// A stored reading. Its parameter set, in this order: Integer "Code", DateTime
// "DateTime", Strings "LicensePlateCode", "LicensePlate", "Camera", Bytes
// "LicensePlateMetadata", "JPEGImage", Boolean "JPEGImagePresent", Strings
// "LPRConfiguration", "Country", Integers "PlateColor", "BackgroundColor",
// Singles "Latitude", "Longitude", Strings "Category", "PlateLists",
// "LPRBridgeData", "PlateOwner", "PlateRemarks", Integer "Speed", Strings
// "VehicleType", "Manufacturer", Integer "VehicleColor", Strings
// "VehicleModel", "VehicleYear", "ManualInputUser". The description below
// lists the fields in that order (the wire order, not the declaration order).
struct TLPRDBData {
  std::int32_t Code = -1;  // the record number
  TDateTime DateTime = 0;
  std::string LicensePlateCode;
  std::string LicensePlate;
  std::string Camera;
  TBytes LicensePlateMetadata;  // a serialized TLPRLicensePlateMetadata
  TBytes JPEGImage;
  bool JPEGImagePresent = false;
  std::string LPRConfiguration;
  std::string Country;
  std::int32_t PlateColor = -1;       // a colour; -1: unknown
  std::int32_t BackgroundColor = -1;  // a colour; -1: unknown
  TLatLngValue Latitude;
  TLatLngValue Longitude;
  std::string Category;
  std::string PlateLists;
  std::string LPRBridgeData;
  std::string PlateOwner;
  std::string PlateRemarks;
  std::int32_t Speed = 0;
  std::string VehicleType;
  std::string VehicleModel;
  std::string Manufacturer;
  std::int32_t VehicleColor = -1;
  std::string VehicleYear;
  std::string ManualInputUser;

  // Code, the colours and the vehicle colour -1; everything else zero or empty.
  void Clear() { *this = TLPRDBData{}; }
  static TLPRDBData Empty() { return TLPRDBData{}; }

  // The parameter set above in its binary form.
  TBytes Serialize() const;
  // Over the current values (not cleared first): false when data is no
  // parameter set or a number ("Code", "DateTime", "PlateColor",
  // "BackgroundColor", "Latitude", "Longitude", "Speed", "VehicleColor") is
  // missing or of another kind, the fields read before it keeping their new
  // values; texts and bytes fall back to empty, "JPEGImagePresent" to False.
  bool Deserialize(const TBytes& data);

  // The plate area of the stored picture as a JPEG (quality 70) at the area's
  // own size: the metadata's plate corners taken in image pixels and clipped to
  // the picture. Empty when the metadata does not read, its plate rectangle is
  // under 1 x 1, the picture does not decode, or nothing of the rectangle lies
  // in the picture.
  TBytes MakePlateCropJPEG() const;

  friend bool operator==(const TLPRDBData&, const TLPRDBData&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRDBData, (),
                      (Code, DateTime, LicensePlateCode, LicensePlate, Camera, LicensePlateMetadata, JPEGImage,
                       JPEGImagePresent, LPRConfiguration, Country, PlateColor, BackgroundColor, Latitude, Longitude,
                       Category, PlateLists, LPRBridgeData, PlateOwner, PlateRemarks, Speed, VehicleType,
                       Manufacturer, VehicleColor, VehicleModel, VehicleYear, ManualInputUser))
SENTROVA_DATETIME_FIELDS(TLPRDBData, DateTime)

// A plate list that holds the read plate: its name and a number the server
// attaches to it. Written as "Key" and "Value".
struct TLPRPlateListPair {
  std::string Key;
  std::int32_t Value = 0;
  friend bool operator==(const TLPRPlateListPair&, const TLPRPlateListPair&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRPlateListPair, (), (Key, Value))
using TLPRPlateListPairs = std::vector<TLPRPlateListPair>;

// A reading as a client's real-time monitor receives it. It travels in the
// generic record form (keys = field names), except PlateLists: Integer
// "PlateListsCount", then Bytes "PlateList0", "PlateList1", ... each pair in
// the generic record form.
struct TLPRRealtimeMonitorData {
  TDateTime DateTime = 0;
  std::string LicensePlateID;
  std::string LicensePlateCode;
  std::string LicensePlate;
  std::string Reliability;
  std::string CameraName;
  TRect PlateLocation;
  std::string PlateOwner;
  std::string PlateRemarks;
  TBytes JPEGImage;
  std::string Country;
  std::int32_t PlateColor = 0;       // a colour
  std::int32_t BackgroundColor = 0;  // a colour
  std::string CategoryGroupName;
  std::string Category;
  std::int32_t RecordCode = 0;
  float Speed = 0;
  std::string LPRBridgeData;
  TLPRPlateListPairs PlateLists;
  std::string VehicleType;
  std::string Manufacturer;
  std::string VehicleModel;
  std::string VehicleYear;
  std::int32_t VehicleColor = 0;
  TLatLngValues Coordinates;

  TBytes Serialize() const;
  // The generic reader's result. PlateLists: "PlateListsCount" pairs (0 when
  // missing; never more than the set's parameters), each from its "PlateList"
  // + i (empty when missing; its own result not looked at).
  bool Deserialize(const TBytes& data);

  friend bool operator==(const TLPRRealtimeMonitorData&, const TLPRRealtimeMonitorData&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRRealtimeMonitorData, (),
                      (DateTime, LicensePlateID, LicensePlateCode, LicensePlate, Reliability, CameraName,
                       PlateLocation, PlateOwner, PlateRemarks, JPEGImage, Country, PlateColor, BackgroundColor,
                       CategoryGroupName, Category, RecordCode, Speed, LPRBridgeData, PlateLists, VehicleType,
                       Manufacturer, VehicleModel, VehicleYear, VehicleColor, Coordinates))
SENTROVA_DATETIME_FIELDS(TLPRRealtimeMonitorData, DateTime)

// Why a zone record was closed (or that it is open).
enum class TLPRZoneHistoryReason : std::uint8_t {
  hrNormalOpen,
  hrNormalClose,
  hrAutoCloseByConflict,
  hrAutoCloseByMissing,
  hrAutoCloseByOptionRemoveAfterTime,
};
BOOST_DESCRIBE_ENUM(TLPRZoneHistoryReason, hrNormalOpen, hrNormalClose, hrAutoCloseByConflict, hrAutoCloseByMissing,
                    hrAutoCloseByOptionRemoveAfterTime)

// One passage of a vehicle through a zone's entry or exit.
struct TLPRZoneMovementDB {
  TDateTime DateTime = 0;
  std::int32_t LPRRecordNumber = 0;
  TQUID Camera;
  TLatLngValue CameraLatitude;
  TLatLngValue CameraLongitude;
  std::string LPRConfiguration;
  friend bool operator==(const TLPRZoneMovementDB&, const TLPRZoneMovementDB&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRZoneMovementDB, (),
                      (DateTime, LPRRecordNumber, Camera, CameraLatitude, CameraLongitude, LPRConfiguration))
SENTROVA_DATETIME_FIELDS(TLPRZoneMovementDB, DateTime)

// One stay of a vehicle in a zone.
struct TLPRZoneDB {
  std::int32_t RecordINCode = 0;
  TQUID QUID;
  std::string LicensePlateCode;
  std::string LicensePlate;
  TLPRZoneHistoryReason Reason = TLPRZoneHistoryReason::hrNormalOpen;
  TLPRZoneMovementDB RecordIN;
  TLPRZoneMovementDB RecordOUT;
  friend bool operator==(const TLPRZoneDB&, const TLPRZoneDB&) = default;
};
BOOST_DESCRIBE_STRUCT(TLPRZoneDB, (),
                      (RecordINCode, QUID, LicensePlateCode, LicensePlate, Reason, RecordIN, RecordOUT))

// The key a zone knows a vehicle by: the plate code, a blank and the plate;
// the plate alone when the code is empty.
std::string MakeZonePlateKey(std::string_view licensePlateCode, std::string_view licensePlate);

// The vehicles of a zone, always sorted: every record is placed by the current
// sort (initially by zone key, case-insensitive, ascending). Its set is that
// of the serializable lists (Integer "CO", Bytes "REC0", ... each record in the
// generic record form).
class TLPRZoneDBList : public sentrova::base::TSerializableSimpleDataList<TLPRZoneDB> {
 public:
  enum class TSortField : std::uint8_t { sfLicensePlate, sfDateTimeIN, sfDateTimeOUT };
  enum class TSortType : std::uint8_t { stAsc, stDesc };

  TLPRZoneDBList();

  TSortField SortField() const { return sortField_; }
  TSortType SortType() const { return sortType_; }

  // The index of the record whose zone key equals that of the two texts
  // (case-insensitive); -1 when none. Binary while the list is sorted by zone
  // key ascending, a linear scan under any other sort.
  int IndexOf(std::string_view licensePlateCode, std::string_view licensePlate) const;
  // Keeps the sort and re-sorts the whole list by it.
  void Sort(TSortField sortField, TSortType sortType);
  using TSerializableSimpleDataList::Sort;
  // A copy of every record of list, in list's order, each placed by the sort.
  void Add(const TLPRZoneDBList& list);
  using TSerializableSimpleDataList::Add;

 protected:
  int Compare(const TLPRZoneDB& left, const TLPRZoneDB& right) const override;

 private:
  TSortField sortField_ = TSortField::sfLicensePlate;
  TSortType sortType_ = TSortType::stAsc;
};

}  // namespace sentrova::plates
