#pragma once
// A camera's whole configuration: the fifteen section records in their write
// order, with the byte form, the system-object form, the audit change text and
// the in-place protection of the camera's credentials.
//
// The credentials are protected under keys derived from the camera name (and,
// for the password, the plain user name) mixed with the library setting
// `camera_credential_key`; a changed setting leaves protected credentials
// unreadable.
#include <string>

#include "base/SafeString.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/events/USystemObjects.h"
#include "lib/media/cameras/UCameraDataSections.h"

namespace sentrova::media {

using sentrova::events::TRegistrationExtendedColumns;
using sentrova::events::TSystemObjectData;

namespace library_settings_keys {
// Mixed into the keys that protect a camera's user name and password.
inline constexpr std::string_view kCameraCredentialKey = "camera_credential_key";
}  // namespace library_settings_keys

enum class TCameraDataCryptMode : std::uint8_t { cdEncrypt, cdDecrypt };
BOOST_DESCRIBE_ENUM(TCameraDataCryptMode, cdEncrypt, cdDecrypt)

struct TCameraData {
  TCameraDataGeneral General;
  TCameraDataMotionDetection MotionDetection;
  TCameraDataAudio Audio;
  TCameraDataImage Image;
  TCameraDataLens Lens;
  TCameraDataStreaming Streaming;
  TCameraDataRecording Recording;
  TCameraDataRights Rights;
  TCameraDataPTZ PTZ;
  TCameraDataIO IO;
  TCameraDataEvents Events;
  TCameraDataPrivacy Privacy;
  TCameraDataObjectLinks ObjectLinks;
  TCameraDataOperationalMaps OperationalMaps;
  TCameraDataExtraParameters ExtraParameters;

  void SaveParams(TCommParams& params, std::string prefix, TCameraDataSerializationMode mode) const;
  // Raises when the extra ports or extra parameter drivers are inconsistent.
  void ReadParams(const TCommParams& params, std::string prefix);
  TBytes Serialize(TCameraDataSerializationMode mode) const;
  // True also for bytes that do not parse (the record then reads its defaults);
  // False when the stored lists are inconsistent (values read before stay).
  bool Deserialize(const TBytes& data);
  void SetDefaults() { *this = TCameraData{}; }

  // soCamera with an empty id: a camera is known by its name.
  TSystemObjectData ToSystemObject(bool includeData) const;
  // False, with the record unchanged, for an object without data.
  bool FromSystemObject(const TSystemObjectData& data);

  // The audit change text against newData (dotted names, full mode); secrets and
  // long lists give their name only, user lists their added and removed items.
  bool AnalyseDiff(const TCameraData& newData, std::string& diff) const;

  // The viewing addresses and ports become the connection's address and port.
  void CopyAddressToVisualization();

  // Protects or restores the connection's user name and password in place.
  // Nothing marks the record as protected: the caller keeps track.
  void SensitiveDataCrypt(TCameraDataCryptMode mode);

  // Appends the camera's 50 list columns; the method is not consulted.
  void GetExtendedColumnItems(TRegistrationExtendedColumns& columns) const;
  void GetExtendedColumnItems(TRegistrationExtendedColumns& columns,
                              const sentrova::events::TRegistrationExtededColumnsGetCustomValueMethod& getCustomValues) const;
  // The serialized columns of a fresh list.
  TBytes ExtendedColumns() const;
};
BOOST_DESCRIBE_STRUCT(TCameraData, (),
                      (General, MotionDetection, Audio, Image, Lens, Streaming, Recording, Rights, PTZ, IO, Events,
                       Privacy, ObjectLinks, OperationalMaps, ExtraParameters))

// The answer AnalyseDiff's comparison gets for one changed value: 1 (name only)
// for secrets and long lists, else 0 after reducing user lists to their changes.
int CameraDiffRules(std::string& name, std::string& oldValue, std::string& newValue);

// The two credential keys (32 upper-case hexadecimal characters) under the
// current setting; exposed for tests.
dossiva::base::TSafeString CameraUsernameKey(std::string_view cameraName);
dossiva::base::TSafeString CameraPasswordKey(std::string_view cameraName, std::string_view username);

}  // namespace sentrova::media
