#pragma once
// The records a driver is created from: everything it needs to reach one
// device, cut out of that device's configuration.
//
//   - TCameraConnectionData: a media driver's connection, filled from a
//     camera's configuration for recording, viewing or motion detection; it
//     also travels between processes in a byte form with short keys (see
//     Serialize).
//   - TAnalyticsConnectionData, TLPRConnectionData: built from a camera
//     connection for analytics and plate-recognition drivers.
//   - TIOConnectionData: an I/O device driver's connection.
//
// Passwords are TSafeString fields: masked in memory, never logged or shown.
// They travel as plain String parameters ("PWD"), as peers read them; a
// receiver that stores credentials checks such a value against its own stored
// hash and never keeps the plain text.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <boost/describe.hpp>

#include "base/SafeString.h"
#include "lib/base/UFuncoes.h"
#include "lib/events/USystemObjects.h"
#include "lib/media/cameras/UCameraData.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UDeviceDriver.Types.h"
#include "lib/media/drivers/UMediaProfilesLibrary.h"

namespace sentrova::media {

using dossiva::base::TSafeString;
using sentrova::base::TAnsiString;
using sentrova::events::TSystemObjectType;

// No media profile could be chosen for a connection.
class EErrorProfileNotFound : public std::runtime_error {
 public:
  EErrorProfileNotFound() : std::runtime_error("Cannot load the media profile data") {}
};

struct TCameraConnectionData {
  std::string Name;
  std::string Model;     // catalogue name
  std::string Firmware;  // firmware version
  std::int32_t VideoPort = 0;  // video channel of a multi-channel device, from 1
  std::string Address;
  std::int32_t Port = 0;
  TDeviceDriverExtraConnectionPortArray ExtraPorts;
  bool UseSSL = false;
  std::string User;
  TSafeString Password;
  TBytes Fingerprint;  // SHA-256 of the device certificate's DER form; empty unless a caller sets it
  std::uint32_t Timeout = 0;  // milliseconds
  TTransportType Transport = TTransportType::ttAuto;
  TMediaProfileData Profile;
  TCameraDataImageCodecFilters CodecFilters;  // rotation of decoded frames
  bool UseRelay = false;  // take the stream from the server's relay
  bool UseRelayMulticast = false;
  bool UseRelayMetadata = false;
  TCameraDataPTZ PTZ;
  std::string AnalyticsCameraID;
  std::int32_t AnalyticsProcessType = 0;
  std::string LPRCameraID;
  std::int32_t LPRProcessType = 0;
  TDeviceDriverExtraParameterDriverArray ExtraParameters;

  // Filled from a camera record that holds its own defaults.
  void SetDefaults();
  // Identity and device part only: name, model, firmware, channel, PTZ, codec
  // filters, extra ports and extra parameters; Fingerprint emptied.
  void LoadGeneral(const TCameraData& cameraData);
  // The loaders below choose the profile named mediaProfile, else the one the
  // camera names for that use, else the camera's first profile; none of them
  // raises EErrorProfileNotFound, leaving what was set before the choice.
  void LoadRecording(const TCameraData& cameraData, std::string_view mediaProfile);
  void LoadRecording(const TCameraData& cameraData);
  // addressSource 1: the internal viewing address, 2: the external one, other
  // values keep Address and Port; relayMode 2: a multicast relay stream.
  void LoadVisualization(const TCameraData& cameraData, std::uint8_t addressSource, std::uint8_t relayMode,
                         std::string_view mediaProfile);
  void LoadVisualization(const TCameraData& cameraData, std::uint8_t addressSource, std::uint8_t relayMode);
  // The recording connection with the motion-detection profile (whether or
  // not the camera's UseProfile is set).
  void LoadMotionDetection(const TCameraData& cameraData);
  static TCameraConnectionData CreateRecording(const TCameraData& cameraData);
  // Audio stays on only when the camera's audio input is on too.
  void AdjustProfileSettings(const TCameraData& cameraData);

  // A parameter set under short keys, in this order: "NAM", "MDL", "FWE",
  // Integer "VPT", "ADS", Integer "PRT", Bytes "EXP", Boolean "SSL", "USR",
  // "PWD", Bytes "FGP", Cardinal "TMO", Integer "TPT" (ordinal), Bytes "PFE"
  // and "CFI" (the record forms of Profile and CodecFilters), Booleans "URY",
  // "URM", "URT", the PTZ section under "PTZ" (full mode), "AID", Integer
  // "APT", Integer "LPT", "LID", Bytes "EPM". Empty when writing fails.
  TBytes Serialize() const;
  // False when "VPT", "PRT", "TMO", "TPT", "APT", "LPT", "PFE" or "CFI" is
  // missing or of another kind, when a part does not read, or for bytes that
  // are not a parameter set; fields read before the failure keep their values.
  bool Deserialize(const TBytes& data);

  // User and Password in Windows-1252.
  TAnsiString AnsiUsername() const;
  TAnsiString AnsiPassword() const;
};
BOOST_DESCRIBE_STRUCT(TCameraConnectionData, (),
                      (Name, Model, Firmware, VideoPort, Address, Port, ExtraPorts, UseSSL, User, Password,
                       Fingerprint, Timeout, Transport, Profile, CodecFilters, UseRelay, UseRelayMulticast,
                       UseRelayMetadata, PTZ, AnalyticsCameraID, AnalyticsProcessType, LPRCameraID, LPRProcessType,
                       ExtraParameters))

struct TAnalyticsConnectionData {
  std::string Model;
  std::string Firmware;
  std::string Address;
  std::int32_t Port = 0;
  TDeviceDriverExtraConnectionPortArray ExtraPorts;
  bool UseSSL = false;
  std::string User;
  TSafeString Password;
  std::int32_t VideoPort = 0;
  std::int32_t ProcessingType = 0;
  TMediaProfileData Profile;
  std::string ExternalID;
  TBytes Data;
  TDeviceDriverExtraParameterDriverArray ExtraParameters;

  // Empties everything but ProcessingType.
  void Clear();
  // Data stays as it is.
  void LoadFromCameraConnectionData(const TCameraConnectionData& connection);
  // Through LoadRecording: raises EErrorProfileNotFound like it.
  void LoadFromCameraData(const TCameraData& cameraData);
};
BOOST_DESCRIBE_STRUCT(TAnalyticsConnectionData, (),
                      (Model, Firmware, Address, Port, ExtraPorts, UseSSL, User, Password, VideoPort, ProcessingType,
                       Profile, ExternalID, Data, ExtraParameters))

struct TLPRConnectionData {
  std::string Model;
  std::string Firmware;
  std::string Address;
  std::int32_t Port = 0;
  TDeviceDriverExtraConnectionPortArray ExtraPorts;
  bool UseSSL = false;
  std::string User;
  TSafeString Password;
  std::int32_t VideoPort = 0;
  std::int32_t ProcessingType = 0;
  std::string ExternalID;

  // Empties everything but ExternalID and ProcessingType.
  void Clear();
  void LoadFromCameraConnectionData(const TCameraConnectionData& connection);
  // Through LoadRecording: raises EErrorProfileNotFound like it.
  void LoadFromCameraData(const TCameraData& cameraData);
};
BOOST_DESCRIBE_STRUCT(TLPRConnectionData, (),
                      (Model, Firmware, Address, Port, ExtraPorts, UseSSL, User, Password, VideoPort, ProcessingType,
                       ExternalID))

struct TIOConnectionData {
  TSystemObjectType DeviceType = TSystemObjectType::soUnknown;
  std::string Model;
  std::string Firmware;
  std::int32_t InputCount = 0;
  std::int32_t OutputCount = 0;
  std::int32_t VirtualCount = 0;
  std::int32_t VirtualState = -1;  // of the virtual ports: -1 unknown, 0 closed, 1 open
  std::string Address;
  std::int32_t Port = 0;
  std::string User;
  TSafeString Password;
  bool UseSSL = false;
  std::int32_t PoolingInterval = 2000;  // milliseconds
  std::int32_t TimeoutInterval = 4000;  // milliseconds
  bool IgnoreFirstIOInputState = false;
  TMediaProfileData Profile;

  void SetDefaults() { *this = TIOConnectionData{}; }
};
BOOST_DESCRIBE_STRUCT(TIOConnectionData, (),
                      (DeviceType, Model, Firmware, InputCount, OutputCount, VirtualCount, VirtualState, Address,
                       Port, User, Password, UseSSL, PoolingInterval, TimeoutInterval, IgnoreFirstIOInputState,
                       Profile))

}  // namespace sentrova::media
