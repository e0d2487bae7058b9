/*
 * Gives the parameter forms of the plate messages that do not use the generic class form, and
 * registers every plate message class. Small helpers in the anonymous namespace cover the shared
 * patterns: an optional Bytes parameter with a reset, a record before or after the registration
 * result, and a plate with its list names. Saves create parameters one by one and turn a thrown
 * std::exception into false. Loads chain their reads with &&, so the first failure stops the chain
 * and later fields keep the values they had before the load.
 */
#include "lib/plates/ULPRLibrary.PlateCommands.h"

#include <exception>

#include "lib/media/server/UServerCommandParams.h"

namespace sentrova::plates {

using namespace sentrova::base;
using sentrova::media::detail::LoadBytesParam;
using sentrova::media::detail::SaveBytesParam;

namespace {

// Decodes the Bytes parameter name into object when it holds bytes; a missing
// or empty one resets object through reset and reads as true. Bytes that are
// there but do not decode give false.
template <class T, class R>
bool LoadOptionalBytesParam(const TCommParams& params, std::string_view name, T& object, R reset) {
  // Reading and decoding can both throw; the catch turns either into false so callers only ever
  // see a result.
  try {
    const TBytes data = params.ReadBytesParam(name, true);
    // A missing or an empty parameter both end up here. Resetting avoids keeping whatever the
    // object held from an earlier use.
    if (data.empty()) {
      reset(object);
      return true;
    }
    return object.Deserialize(data);
  } catch (const std::exception&) {
    return false;
  }
}

// A record and the registration result after it.
template <class T>
bool SaveDataAndResult(TCommCommandRegistrationResult& message, TCommParams& params, T& data) {
  // Data is written before the result; if Data fails, the registration result is not written at
  // all.
  return SaveBytesParam(params, "Data", data) && message.SaveRegistrationResult(params);
}

// The registration result first (required); then the result of decoding "Data".
template <class T>
bool LoadResultAndData(TCommCommandRegistrationResult& message, TCommParams& params, T& data) {
  // The result is read first; when it fails, Data is not decoded and keeps its earlier contents.
  return message.LoadRegistrationResult(params) && LoadBytesParam(params, "Data", data);
}

// String "LicensePlate" then Bytes "Lists", as the two list-membership
// messages write them.
bool SavePlateAndLists(TCommParams& params, const std::string& licensePlate, TSerializableStringArray& lists) {
  // This try only covers the string parameter; SaveBytesParam reports its own failure as a bool.
  try {
    params.CreateStringParam("LicensePlate", licensePlate);
  } catch (const std::exception&) {
    return false;
  }
  return SaveBytesParam(params, "Lists", lists);
}

bool LoadPlateAndLists(TCommParams& params, std::string& licensePlate, TSerializableStringArray& lists) {
  try {
    // A missing LicensePlate reads as an empty text instead of failing.
    licensePlate = params.ReadStringParam("LicensePlate", true, "");
  } catch (const std::exception&) {
    return false;
  }
  // A missing Lists clears the array, so a message without it carries no lists rather than stale
  // names.
  return LoadOptionalBytesParam(params, "Lists", lists, [](TSerializableStringArray& a) { a.Clear(); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Category given to a reading

TBytes TSetLPRCategoryToPlateData::Serialize() const { return TRecordSerialization::Serialize(*this); }

// Uses the generic record form, the same form Serialize writes, so the two round-trip.
bool TSetLPRCategoryToPlateData::Deserialize(const TBytes& data) {
  return TRecordSerialization::Deserialize(*this, data);
}

// ---------------------------------------------------------------------------
// Stored readings

TCommCommandLPRQueryLicensePlateDataResponse::TCommCommandLPRQueryLicensePlateDataResponse(
    std::string serverID, const TLPRDBData& data, const TLPRPlateData& plateData, const TLPRListDataList& lists,
    const TPlaybackSnapshotResponseList& surroundingCameras)
    : ServerID(std::move(serverID)), Data(data), PlateData(plateData) {
  // Assign takes the items of each list, so the message does not share list objects with the
  // caller.
  Lists.Assign(lists);
  SurroundingCameras.Assign(surroundingCameras);
}

bool TCommCommandLPRQueryLicensePlateDataResponse::SaveParams(TCommParams& params) {
  try {
    params.CreateStringParam("ServerID", ServerID);
    params.CreateBytesParam("Data", Data.Serialize());
    params.CreateBytesParam("PlateData", PlateData.Serialize());
    // Serialize(false) leaves out the plates and masks of each list, whereas the list messages
    // below pass true.
    params.CreateBytesParam("Lists", Lists.Serialize(false));
    params.CreateBytesParam("SurroundingCameras", SurroundingCameras.Serialize());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandLPRQueryLicensePlateDataResponse::LoadParams(TCommParams& params) {
  try {
    // No default is given here, so a missing ServerID fails the load before any of the Bytes
    // parameters is decoded.
    ServerID = params.ReadStringParam("ServerID");
  } catch (const std::exception&) {
    return false;
  }
  return LoadBytesParam(params, "Data", Data) && LoadBytesParam(params, "PlateData", PlateData) &&
         LoadBytesParam(params, "Lists", Lists) && LoadBytesParam(params, "SurroundingCameras", SurroundingCameras);
}

// ---------------------------------------------------------------------------
// Plate lists

bool TCommCommandLPRList::SaveParams(TCommParams& params) {
  try {
    // The Data parameter is written by hand, not through SaveDataAndResult, so that
    // Serialize(true) can be passed and the list keeps its plates and masks.
    params.CreateBytesParam("Data", Data.Serialize(true));
  } catch (const std::exception&) {
    return false;
  }
  return SaveRegistrationResult(params);
}

// Reads the registration result and then Data, in that order, as the class comment describes.
bool TCommCommandLPRList::LoadParams(TCommParams& params) { return LoadResultAndData(*this, params, Data); }

bool TCommCommandSetLPRList::SaveParams(TCommParams& params) {
  try {
    // Unlike the reply, this message carries no registration result.
    params.CreateBytesParam("Data", Data.Serialize(true));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TCommCommandSetLPRList::LoadParams(TCommParams& params) { return LoadBytesParam(params, "Data", Data); }

bool TCommCommandLPRListAddLicensePlate::SaveParams(TCommParams& params) {
  try {
    // ClientID is written first; the remove message has no ClientID and starts directly with the
    // plate.
    params.CreateIntegerParam("ClientID", ClientID);
  } catch (const std::exception&) {
    return false;
  }
  return SavePlateAndLists(params, LicensePlate, Lists);
}

bool TCommCommandLPRListAddLicensePlate::LoadParams(TCommParams& params) {
  try {
    // A missing ClientID reads as 0 and does not fail the load.
    ClientID = params.ReadIntegerParam("ClientID", true, 0);
  } catch (const std::exception&) {
    return false;
  }
  return LoadPlateAndLists(params, LicensePlate, Lists);
}

bool TCommCommandLPRListRemoveLicensePlate::SaveParams(TCommParams& params) {
  // Uses the same layout as the add message minus ClientID, so the two can share the
  // plate-and-lists helpers.
  return SavePlateAndLists(params, LicensePlate, Lists);
}

bool TCommCommandLPRListRemoveLicensePlate::LoadParams(TCommParams& params) {
  return LoadPlateAndLists(params, LicensePlate, Lists);
}

bool TCommCommandLPRListLicensePlates::SaveParams(TCommParams& params) {
  return SaveBytesParam(params, "LicensePlates", LicensePlates);
}

// A list reads no bytes as an empty list and bytes that are not a list as a
// failure, which is what a missing and a damaged parameter must give.
bool TCommCommandLPRListLicensePlates::LoadParams(TCommParams& params) {
  return LoadBytesParam(params, "LicensePlates", LicensePlates);
}

// ---------------------------------------------------------------------------
// Registered plates

bool TCommCommandLPRPlatesDataList::SaveParams(TCommParams& params) { return SaveBytesParam(params, "Data", Data); }
bool TCommCommandLPRPlatesDataList::LoadParams(TCommParams& params) { return LoadBytesParam(params, "Data", Data); }

bool TCommCommandLPRPlate::SaveParams(TCommParams& params) {
  // Writes Data, then LPRLists, then the result; a failure stops the chain and leaves the
  // parameters already created in params.
  return SaveBytesParam(params, "Data", Data) && SaveBytesParam(params, "LPRLists", LPRLists) &&
         SaveRegistrationResult(params);
}

bool TCommCommandLPRPlate::LoadParams(TCommParams& params) {
  // LPRLists is decoded only after the result has been read and Data has decoded.
  return LoadResultAndData(*this, params, Data) && LoadBytesParam(params, "LPRLists", LPRLists);
}

bool TCommCommandSetLPRPlate::SaveParams(TCommParams& params) {
  try {
    params.CreateIntegerParam("ClientID", ClientID);
  } catch (const std::exception&) {
    return false;
  }
  // ClientID goes in before Data, so a failure in Data still leaves ClientID in params.
  return SaveBytesParam(params, "Data", Data);
}

bool TCommCommandSetLPRPlate::LoadParams(TCommParams& params) {
  try {
    ClientID = params.ReadIntegerParam("ClientID", true, 0);
  } catch (const std::exception&) {
    return false;
  }
  // A missing Data gives a plate with its defaults, not the plate from an earlier load.
  return LoadOptionalBytesParam(params, "Data", Data, [](TLPRPlateData& d) { d.SetDefaults(); });
}

bool TCommCommandLPRPlateImportFromFile::SaveParams(TCommParams& params) {
  return SaveBytesParam(params, "Data", Data);
}

bool TCommCommandLPRPlateImportFromFile::LoadParams(TCommParams& params) {
  return LoadBytesParam(params, "Data", Data);
}

// ---------------------------------------------------------------------------
// Plate category groups

bool TCommCommandLPRPlateCategoryGroup::SaveParams(TCommParams& params) {
  // Same pattern as the plate reply: the record first, then the registration result.
  return SaveDataAndResult(*this, params, Data);
}

bool TCommCommandLPRPlateCategoryGroup::LoadParams(TCommParams& params) {
  return LoadResultAndData(*this, params, Data);
}

bool TCommCommandSetLPRPlateCategoryGroup::SaveParams(TCommParams& params) {
  return SaveBytesParam(params, "Data", Data);
}

bool TCommCommandSetLPRPlateCategoryGroup::LoadParams(TCommParams& params) {
  // A missing Data resets the group to its defaults; bytes that fail to decode give false.
  return LoadOptionalBytesParam(params, "Data", Data, [](TLPRPlateCategoryGroupData& d) { d.SetDefaults(); });
}

// ---------------------------------------------------------------------------
// Registration

void RegisterLPRPlateCommandClasses() {
  // Follows the header's declaration order with one call per message class; a class added to the
  // header is not registered until it gets its own line here.
  RegisterCommandClass(CommandClassOf<TCommCommandLPRQueryLicensePlateData>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRQueryLicensePlateDataResponse>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRQueryLicensePlateDataError>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRQuerySearchComplete>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRListList>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRListList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRList>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRList>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPRList>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelLPRLists>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRListOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRListAddLicensePlate>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRListRemoveLicensePlate>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRListLicensePlates>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRListLicensePlates>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRPlateNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPlateNames>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRPlatesDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPlatesDataList>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRPlate>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPlate>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPRPlate>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPlateImportFromFile>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelLPRPlates>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPlateOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRPlateCategoryGroups>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPlateCategoryGroups>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRPlateCategoryGroupByCategoryText>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPlateCategoryGroupByCategoryText>());
  RegisterCommandClass(CommandClassOf<TCommCommandGetLPRPlateCategoryGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPlateCategoryGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPRPlateCategoryGroup>());
  RegisterCommandClass(CommandClassOf<TCommCommandDelLPRPlateCategoryGroups>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRPlateCategoryGroupOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandSetLPRCategoryToPlate>());
  RegisterCommandClass(CommandClassOf<TCommCommandModifyRecognizedLPRPlate>());
  RegisterCommandClass(CommandClassOf<TCommCommandModifyRecognizedLPRPlateOK>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRManualRead>());
  RegisterCommandClass(CommandClassOf<TCommCommandLPRManualReadOK>());
}

}  // namespace sentrova::plates
