#pragma once
// The messages with which a client of the video-management server reads and
// edits plate lists, registered plates and plate category groups, fetches a
// stored reading (with the lists that hold its plate and snapshots of the
// surrounding cameras), corrects the plate text of a reading, gives a reading
// a category and enters a plate by hand. Each travels under its class name as
// a parameter set: most in the generic class form (own fields first, then the
// ancestors'; enumerations, the registration result among them, as their
// identifiers), the rest in a form of their own told beside them, where the
// registration result is the Integer ordinal. Loads report failure by a false
// result, never by an exception.
//
// ClientID and the name texts of the delete and names messages (Lists, Names,
// LicensePlates, Plates) are carried as given: the server that answers these
// messages is not part of this library. A receiver takes the sender's rights
// from its own session, never from anything a message carries.
#include <cstdint>
#include <string>

#include <boost/describe.hpp>

#include "lib/base/UCommCommand.h"
#include "lib/base/URegistrationResult.h"
#include "lib/base/USimpleDataList.h"
#include "lib/base/UStringArrays.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/media/playback/UPlaybackLibrary.h"
#include "lib/plates/ULPRLibrary.Lists.h"
#include "lib/plates/ULPRLibrary.Readings.h"

namespace sentrova::plates {

using sentrova::base::TCommCommand;
using sentrova::base::TCommCommandOK;
using sentrova::base::TCommCommandRegistrationResult;
using sentrova::base::TRegistrationError;
using sentrova::base::TSerializableStringList;
using sentrova::events::TCommCommandObjectDescriptionList;
using sentrova::media::TPlaybackSnapshotResizeType;
using sentrova::media::TPlaybackSnapshotResponseList;

// A category given to a stored reading. Its form is the generic record form
// (Integer "RecordCode", Strings "LicensePlateID", "CategoryText",
// "GroupName", "GroupDescription"), the same five parameters the message that
// carries it writes.
struct TSetLPRCategoryToPlateData {
  std::int32_t RecordCode = 0;  // the code of the stored reading
  std::string LicensePlateID;
  std::string CategoryText;
  std::string GroupName;
  std::string GroupDescription;

  TBytes Serialize() const;
  // False when data is not a parameter set or "RecordCode" is missing; the
  // texts read as empty when missing.
  bool Deserialize(const TBytes& data);

  friend bool operator==(const TSetLPRCategoryToPlateData&, const TSetLPRCategoryToPlateData&) = default;
};
BOOST_DESCRIBE_STRUCT(TSetLPRCategoryToPlateData, (),
                      (RecordCode, LicensePlateID, CategoryText, GroupName, GroupDescription))

enum class TLPRPlateCategoryRegistrationStatus : std::uint8_t {
  crOK = 0,
  crErrorSaving = 1,
  crErrorDeleting = 2,
  crDuplicatedID = 3,
  crNoRights = 4,
};
BOOST_DESCRIBE_ENUM(TLPRPlateCategoryRegistrationStatus, crOK, crErrorSaving, crErrorDeleting, crDuplicatedID,
                    crNoRights)

// ---------------------------------------------------------------------------
// Stored readings

// Asks for the stored reading with that code, with or without snapshots of the
// surrounding cameras in that size and image quality.
class TCommCommandLPRQueryLicensePlateData : public TCommCommand {
 public:
  TCommCommandLPRQueryLicensePlateData() = default;
  TCommCommandLPRQueryLicensePlateData(std::int32_t code, bool surroundingCameraImages,
                                       TPlaybackSnapshotResizeType surroundingCameraResizeType,
                                       std::int32_t surroundingCameraWidth, std::int32_t surroundingCameraHeight,
                                       std::int32_t surroundingCameraQuality)
      : Code(code), SurroundingCameraImages(surroundingCameraImages),
        SurroundingCameraResizeType(surroundingCameraResizeType), SurroundingCameraWidth(surroundingCameraWidth),
        SurroundingCameraHeight(surroundingCameraHeight), SurroundingCameraQuality(surroundingCameraQuality) {}
  std::int32_t Code = 0;
  bool SurroundingCameraImages = false;
  TPlaybackSnapshotResizeType SurroundingCameraResizeType = TPlaybackSnapshotResizeType::rsFull;
  std::int32_t SurroundingCameraWidth = 0;
  std::int32_t SurroundingCameraHeight = 0;
  std::int32_t SurroundingCameraQuality = 0;
  SENTROVA_CLASS(TCommCommandLPRQueryLicensePlateData, (TCommCommand),
                 (Code, SurroundingCameraImages, SurroundingCameraResizeType, SurroundingCameraWidth,
                  SurroundingCameraHeight, SurroundingCameraQuality))
};

// String "ServerID"; Bytes "Data" (the reading), "PlateData" (the registered
// plate it matched), "Lists" (the lists that hold the plate, without their
// plates and masks), "SurroundingCameras" (the snapshots). Loading needs
// "ServerID", then decodes the four in that order and stops at the first that
// fails (false); the later ones stay as they were.
class TCommCommandLPRQueryLicensePlateDataResponse : public TCommCommand {
 public:
  TCommCommandLPRQueryLicensePlateDataResponse() = default;
  // Copies of the two records and of the items of the two lists.
  TCommCommandLPRQueryLicensePlateDataResponse(std::string serverID, const TLPRDBData& data,
                                               const TLPRPlateData& plateData, const TLPRListDataList& lists,
                                               const TPlaybackSnapshotResponseList& surroundingCameras);
  std::string ServerID;
  TLPRDBData Data;
  TLPRPlateData PlateData;
  TLPRListDataList Lists;
  TPlaybackSnapshotResponseList SurroundingCameras;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRQueryLicensePlateDataResponse, (TCommCommand), ())
};

// The reading is not available.
class TCommCommandLPRQueryLicensePlateDataError : public TCommCommand {
 public:
  TCommCommandLPRQueryLicensePlateDataError() = default;
  explicit TCommCommandLPRQueryLicensePlateDataError(std::string serverID) : ServerID(std::move(serverID)) {}
  std::string ServerID;
  SENTROVA_CLASS(TCommCommandLPRQueryLicensePlateDataError, (TCommCommand), (ServerID))
};

// A search has delivered all its results.
class TCommCommandLPRQuerySearchComplete : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandLPRQuerySearchComplete, (TCommCommand), ())
};

// ---------------------------------------------------------------------------
// Plate lists

class TCommCommandGetLPRListList : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetLPRListList, (TCommCommand), ())
};

// The plate lists as object descriptions (Bytes "List").
class TCommCommandLPRListList : public TCommCommandObjectDescriptionList {
 public:
  SENTROVA_CLASS(TCommCommandLPRListList, (TCommCommandObjectDescriptionList), ())
};

class TCommCommandGetLPRList : public TCommCommand {
 public:
  TCommCommandGetLPRList() = default;
  explicit TCommCommandGetLPRList(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandGetLPRList, (TCommCommand), (Name))
};

// Bytes "Data" (the list with its plates and masks), Integer
// "RegistrationError". Loading needs "RegistrationError" first; then the
// result of decoding "Data".
class TCommCommandLPRList : public TCommCommandRegistrationResult {
 public:
  TCommCommandLPRList() = default;
  explicit TCommCommandLPRList(const TLPRListData& data) : Data(data) {}
  TLPRListData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRList, (TCommCommandRegistrationResult), ())
};

// Bytes "Data" (the list with its plates and masks); loading gives the result
// of decoding it.
class TCommCommandSetLPRList : public TCommCommand {
 public:
  TCommCommandSetLPRList() = default;
  explicit TCommCommandSetLPRList(const TLPRListData& data) : Data(data) {}
  TLPRListData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSetLPRList, (TCommCommand), ())
};

// Deletes the plate lists named in one text.
class TCommCommandDelLPRLists : public TCommCommand {
 public:
  TCommCommandDelLPRLists() = default;
  explicit TCommCommandDelLPRLists(std::string lists) : Lists(std::move(lists)) {}
  std::string Lists;
  SENTROVA_CLASS(TCommCommandDelLPRLists, (TCommCommand), (Lists))
};

// Result of a list change, echoing the client's request number.
class TCommCommandLPRListOK : public TCommCommandRegistrationResult {
 public:
  TCommCommandLPRListOK() = default;
  explicit TCommCommandLPRListOK(std::int32_t clientID) : ClientID(clientID) {}
  std::int32_t ClientID = 0;
  SENTROVA_CLASS(TCommCommandLPRListOK, (TCommCommandRegistrationResult), (ClientID))
};

// Integer "ClientID", String "LicensePlate", Bytes "Lists" (the names of the
// lists). Each reads with a default (0, empty, no lists); "Lists" bytes that
// are present but do not decode give false.
class TCommCommandLPRListAddLicensePlate : public TCommCommand {
 public:
  TCommCommandLPRListAddLicensePlate() = default;
  TCommCommandLPRListAddLicensePlate(std::string licensePlate, const TSerializableStringArray& lists)
      : LicensePlate(std::move(licensePlate)), Lists(lists) {}
  std::int32_t ClientID = 0;
  std::string LicensePlate;
  TSerializableStringArray Lists;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRListAddLicensePlate, (TCommCommand), ())
};

// String "LicensePlate", Bytes "Lists"; read as the add message reads them.
class TCommCommandLPRListRemoveLicensePlate : public TCommCommand {
 public:
  TCommCommandLPRListRemoveLicensePlate() = default;
  TCommCommandLPRListRemoveLicensePlate(std::string licensePlate, const TSerializableStringArray& lists)
      : LicensePlate(std::move(licensePlate)), Lists(lists) {}
  std::string LicensePlate;
  TSerializableStringArray Lists;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRListRemoveLicensePlate, (TCommCommand), ())
};

class TCommCommandGetLPRListLicensePlates : public TCommCommand {
 public:
  TCommCommandGetLPRListLicensePlates() = default;
  explicit TCommCommandGetLPRListLicensePlates(std::string list) : List(std::move(list)) {}
  std::string List;
  SENTROVA_CLASS(TCommCommandGetLPRListLicensePlates, (TCommCommand), (List))
};

// Bytes "LicensePlates" (the plates of the list) and no registration result:
// loading leaves RegistrationError as it was. A missing "LicensePlates" reads
// as no plates; bytes that do not decode give false.
class TCommCommandLPRListLicensePlates : public TCommCommandRegistrationResult {
 public:
  TSerializableStringList LicensePlates;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRListLicensePlates, (TCommCommandRegistrationResult), ())
};

// ---------------------------------------------------------------------------
// Registered plates

class TCommCommandGetLPRPlateNames : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetLPRPlateNames, (TCommCommand), ())
};

// The registered plates in one text.
class TCommCommandLPRPlateNames : public TCommCommand {
 public:
  TCommCommandLPRPlateNames() = default;
  explicit TCommCommandLPRPlateNames(std::string plates) : Plates(std::move(plates)) {}
  std::string Plates;
  SENTROVA_CLASS(TCommCommandLPRPlateNames, (TCommCommand), (Plates))
};

class TCommCommandGetLPRPlatesDataList : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetLPRPlatesDataList, (TCommCommand), ())
};

// Bytes "Data": every registered plate. A missing "Data" reads as no plates;
// bytes that do not decode give false.
class TCommCommandLPRPlatesDataList : public TCommCommand {
 public:
  TLPRPlateDataList Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRPlatesDataList, (TCommCommand), ())
};

class TCommCommandGetLPRPlate : public TCommCommand {
 public:
  TCommCommandGetLPRPlate() = default;
  explicit TCommCommandGetLPRPlate(std::string licensePlate) : LicensePlate(std::move(licensePlate)) {}
  std::string LicensePlate;
  SENTROVA_CLASS(TCommCommandGetLPRPlate, (TCommCommand), (LicensePlate))
};

// Bytes "Data" (the plate), Bytes "LPRLists" (the names of the lists that hold
// it), Integer "RegistrationError". Loading needs "RegistrationError" first,
// then "Data" must decode; the result is that of decoding "LPRLists".
class TCommCommandLPRPlate : public TCommCommandRegistrationResult {
 public:
  TCommCommandLPRPlate() = default;
  TCommCommandLPRPlate(const TLPRPlateData& data, const TSerializableStringArray& lprLists)
      : Data(data), LPRLists(lprLists) {}
  TLPRPlateData Data;
  TSerializableStringArray LPRLists;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRPlate, (TCommCommandRegistrationResult), ())
};

// Integer "ClientID" (0 when missing), Bytes "Data". A missing "Data" reads as
// an empty plate (its defaults); bytes that do not decode give false.
class TCommCommandSetLPRPlate : public TCommCommand {
 public:
  TCommCommandSetLPRPlate() = default;
  explicit TCommCommandSetLPRPlate(const TLPRPlateData& data) : Data(data) {}
  std::int32_t ClientID = 0;
  TLPRPlateData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSetLPRPlate, (TCommCommand), ())
};

// Bytes "Data": plates read from a file, each with its target lists. A missing
// "Data" reads as no plates; bytes that do not decode give false.
class TCommCommandLPRPlateImportFromFile : public TCommCommand {
 public:
  TLPRPlateImportFromFileList Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRPlateImportFromFile, (TCommCommand), ())
};

// Deletes the registered plates named in one text.
class TCommCommandDelLPRPlates : public TCommCommand {
 public:
  TCommCommandDelLPRPlates() = default;
  explicit TCommCommandDelLPRPlates(std::string licensePlates) : LicensePlates(std::move(licensePlates)) {}
  std::string LicensePlates;
  SENTROVA_CLASS(TCommCommandDelLPRPlates, (TCommCommand), (LicensePlates))
};

// Result of a plate change, echoing the client's request number.
class TCommCommandLPRPlateOK : public TCommCommandRegistrationResult {
 public:
  TCommCommandLPRPlateOK() = default;
  explicit TCommCommandLPRPlateOK(std::int32_t clientID) : ClientID(clientID) {}
  std::int32_t ClientID = 0;
  SENTROVA_CLASS(TCommCommandLPRPlateOK, (TCommCommandRegistrationResult), (ClientID))
};

// ---------------------------------------------------------------------------
// Plate category groups

class TCommCommandGetLPRPlateCategoryGroups : public TCommCommand {
 public:
  SENTROVA_CLASS(TCommCommandGetLPRPlateCategoryGroups, (TCommCommand), ())
};

// The category groups as object descriptions (Bytes "List").
class TCommCommandLPRPlateCategoryGroups : public TCommCommandObjectDescriptionList {
 public:
  SENTROVA_CLASS(TCommCommandLPRPlateCategoryGroups, (TCommCommandObjectDescriptionList), ())
};

class TCommCommandGetLPRPlateCategoryGroupByCategoryText : public TCommCommand {
 public:
  TCommCommandGetLPRPlateCategoryGroupByCategoryText() = default;
  explicit TCommCommandGetLPRPlateCategoryGroupByCategoryText(std::string categoryText)
      : CategoryText(std::move(categoryText)) {}
  std::string CategoryText;
  SENTROVA_CLASS(TCommCommandGetLPRPlateCategoryGroupByCategoryText, (TCommCommand), (CategoryText))
};

class TCommCommandLPRPlateCategoryGroupByCategoryText : public TCommCommand {
 public:
  TCommCommandLPRPlateCategoryGroupByCategoryText() = default;
  TCommCommandLPRPlateCategoryGroupByCategoryText(std::string groupName, std::string groupDescription)
      : GroupName(std::move(groupName)), GroupDescription(std::move(groupDescription)) {}
  std::string GroupName;
  std::string GroupDescription;
  SENTROVA_CLASS(TCommCommandLPRPlateCategoryGroupByCategoryText, (TCommCommand), (GroupName, GroupDescription))
};

class TCommCommandGetLPRPlateCategoryGroup : public TCommCommand {
 public:
  TCommCommandGetLPRPlateCategoryGroup() = default;
  explicit TCommCommandGetLPRPlateCategoryGroup(std::string name) : Name(std::move(name)) {}
  std::string Name;
  SENTROVA_CLASS(TCommCommandGetLPRPlateCategoryGroup, (TCommCommand), (Name))
};

// Bytes "Data" (the group), Integer "RegistrationError". Loading needs
// "RegistrationError" first; then the result of decoding "Data".
class TCommCommandLPRPlateCategoryGroup : public TCommCommandRegistrationResult {
 public:
  TCommCommandLPRPlateCategoryGroup() = default;
  explicit TCommCommandLPRPlateCategoryGroup(const TLPRPlateCategoryGroupData& data) : Data(data) {}
  TLPRPlateCategoryGroupData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandLPRPlateCategoryGroup, (TCommCommandRegistrationResult), ())
};

// Bytes "Data" (the group). A missing "Data" reads as an empty group; bytes
// that do not decode give false.
class TCommCommandSetLPRPlateCategoryGroup : public TCommCommand {
 public:
  TCommCommandSetLPRPlateCategoryGroup() = default;
  explicit TCommCommandSetLPRPlateCategoryGroup(const TLPRPlateCategoryGroupData& data) : Data(data) {}
  TLPRPlateCategoryGroupData Data;
  bool SaveParams(TCommParams& params) override;
  bool LoadParams(TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandSetLPRPlateCategoryGroup, (TCommCommand), ())
};

// Deletes the category groups named in one text.
class TCommCommandDelLPRPlateCategoryGroups : public TCommCommand {
 public:
  TCommCommandDelLPRPlateCategoryGroups() = default;
  explicit TCommCommandDelLPRPlateCategoryGroups(std::string names) : Names(std::move(names)) {}
  std::string Names;
  SENTROVA_CLASS(TCommCommandDelLPRPlateCategoryGroups, (TCommCommand), (Names))
};

// Result of a group change; on crDuplicatedID the category id found twice and
// the category that already has it.
class TCommCommandLPRPlateCategoryGroupOK : public TCommCommand {
 public:
  TCommCommandLPRPlateCategoryGroupOK() = default;
  TCommCommandLPRPlateCategoryGroupOK(TLPRPlateCategoryRegistrationStatus registrationStatus,
                                      std::string duplicatedID, std::string duplicatedIDCategory)
      : RegistrationStatus(registrationStatus), DuplicatedID(std::move(duplicatedID)),
        DuplicatedIDCategory(std::move(duplicatedIDCategory)) {}
  std::int32_t ClientID = 0;
  TLPRPlateCategoryRegistrationStatus RegistrationStatus = TLPRPlateCategoryRegistrationStatus::crOK;
  std::string DuplicatedID;
  std::string DuplicatedIDCategory;
  SENTROVA_CLASS(TCommCommandLPRPlateCategoryGroupOK, (TCommCommand),
                 (ClientID, RegistrationStatus, DuplicatedID, DuplicatedIDCategory))
};

// ---------------------------------------------------------------------------
// Categorizing, correcting and entering readings

// Gives a stored reading a category; Data in the generic record form.
class TCommCommandSetLPRCategoryToPlate : public TCommCommand {
 public:
  TCommCommandSetLPRCategoryToPlate() = default;
  explicit TCommCommandSetLPRCategoryToPlate(const TSetLPRCategoryToPlateData& data) : Data(data) {}
  std::int32_t ClientID = 0;
  TSetLPRCategoryToPlateData Data;
  SENTROVA_CLASS(TCommCommandSetLPRCategoryToPlate, (TCommCommand), (ClientID, Data))
};

// Corrects the plate text of the stored reading with that code.
class TCommCommandModifyRecognizedLPRPlate : public TCommCommand {
 public:
  TCommCommandModifyRecognizedLPRPlate() = default;
  TCommCommandModifyRecognizedLPRPlate(std::int32_t code, std::string oldPlate, std::string newPlate)
      : Code(code), OldPlate(std::move(oldPlate)), NewPlate(std::move(newPlate)) {}
  std::int32_t Code = 0;
  std::string OldPlate;
  std::string NewPlate;
  SENTROVA_CLASS(TCommCommandModifyRecognizedLPRPlate, (TCommCommand), (Code, OldPlate, NewPlate))
};

class TCommCommandModifyRecognizedLPRPlateOK : public TCommCommand {
 public:
  TCommCommandModifyRecognizedLPRPlateOK() = default;
  TCommCommandModifyRecognizedLPRPlateOK(std::int32_t code, std::string oldPlate, std::string newPlate,
                                         TRegistrationError result)
      : Code(code), OldPlate(std::move(oldPlate)), NewPlate(std::move(newPlate)), Result(result) {}
  std::int32_t Code = 0;
  std::string OldPlate;
  std::string NewPlate;
  TRegistrationError Result = TRegistrationError::reNone;
  SENTROVA_CLASS(TCommCommandModifyRecognizedLPRPlateOK, (TCommCommand), (Code, OldPlate, NewPlate, Result))
};

// A plate entered by hand for a plate-recognition configuration.
class TCommCommandLPRManualRead : public TCommCommand {
 public:
  TCommCommandLPRManualRead() = default;
  TCommCommandLPRManualRead(std::string lprConfiguration, std::string licensePlate)
      : LPRConfiguration(std::move(lprConfiguration)), LicensePlate(std::move(licensePlate)) {}
  std::string LPRConfiguration;
  std::string LicensePlate;
  SENTROVA_CLASS(TCommCommandLPRManualRead, (TCommCommand), (LPRConfiguration, LicensePlate))
};

class TCommCommandLPRManualReadOK : public TCommCommandOK {
 public:
  using TCommCommandOK::TCommCommandOK;
  SENTROVA_CLASS(TCommCommandLPRManualReadOK, (TCommCommandOK), ())
};

// Registers the 39 plate, list and category messages; called by the unit's
// command-registration procedure.
void RegisterLPRPlateCommandClasses();

}  // namespace sentrova::plates
