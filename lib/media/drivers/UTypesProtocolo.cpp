/*
 * Turns a camera's configuration into the connection records that drivers are built from, and
 * gives TCameraConnectionData a keyed byte form. For that byte form, a table pairs each field name
 * with its short key in write order. WithConnectionField finds the named member through the
 * Boost.Describe member list, and WriteValue and ReadValue choose the parameter kind from the
 * member's C++ type at compile time. Each loader first copies the identity part through
 * LoadGeneral and then adds connection settings and relay flags. It chooses the media profile next
 * and runs AdjustProfileSettings last, since that step reads the chosen profile. Analytics and
 * plate-recognition records are copied from a recording connection made by CreateRecording.
 */
#include "lib/media/drivers/UTypesProtocolo.h"

#include <array>
#include <exception>
#include <span>
#include <type_traits>
#include <utility>

#include <boost/mp11/algorithm.hpp>

#include "lib/base/USerialization.h"

namespace sentrova::media {

using sentrova::base::EInvalidParamType;
using sentrova::base::TRecordSerialization;

// ---------------------------------------------------------------------------
// Byte form: one table of keys in write order beside the description; the
// parameter form of each field follows from its type.

namespace {

// Field must spell a member named in BOOST_DESCRIBE_STRUCT exactly. Otherwise WithConnectionField
// throws, which makes Serialize return empty bytes and Deserialize return false.
struct TConnectionKey {
  std::string_view Field;
  std::string_view Key;
  bool Required;  // read without a default: missing or of another kind fails
};

// There is one entry per described member, and the array order is the byte order Serialize writes.
// Eight keys are Required: VPT, PRT, TMO, TPT, PFE, CFI, APT and LPT. A new field needs an entry
// here and a place in kReadOrder.
constexpr std::array<TConnectionKey, 24> kConnectionKeys{{
    {"Name", "NAM", false},
    {"Model", "MDL", false},
    {"Firmware", "FWE", false},
    {"VideoPort", "VPT", true},
    {"Address", "ADS", false},
    {"Port", "PRT", true},
    {"ExtraPorts", "EXP", false},
    {"UseSSL", "SSL", false},
    {"User", "USR", false},
    {"Password", "PWD", false},
    {"Fingerprint", "FGP", false},
    {"Timeout", "TMO", true},
    {"Transport", "TPT", true},
    {"Profile", "PFE", true},
    {"CodecFilters", "CFI", true},
    {"UseRelay", "URY", false},
    {"UseRelayMulticast", "URM", false},
    {"UseRelayMetadata", "URT", false},
    {"PTZ", "PTZ", false},
    {"AnalyticsCameraID", "AID", false},
    {"AnalyticsProcessType", "APT", true},
    {"LPRProcessType", "LPT", true},
    {"LPRCameraID", "LID", false},
    {"ExtraParameters", "EPM", false},
}};

// Reading takes the keys in this order: the profile and the codec filters
// last, the plate-recognition id before its process type.
constexpr std::array<std::size_t, 24> kReadOrder{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                 12, 15, 16, 17, 18, 19, 20, 22, 21, 23, 13, 14};

// Walks every public described member of the record's type and calls fn on the first one whose
// name equals field. Because the lambda is instantiated for every member type, WriteValue and
// ReadValue must compile for all of them, not only for the fields in the table.
template <class Fn>
void WithConnectionField(auto& record, std::string_view field, Fn&& fn) {
  using R = std::remove_cvref_t<decltype(record)>;
  // After a match, the remaining members are skipped without being compared.
  bool found = false;
  boost::mp11::mp_for_each<boost::describe::describe_members<R, boost::describe::mod_public>>([&](auto d) {
    if (!found && field == d.name) {
      found = true;
      fn(record.*d.pointer);
    }
  });
  // Reached only when the table names a member the struct does not describe, for example after a
  // rename on one side only.
  if (!found) throw std::logic_error("connection key table names an unknown field");
}

// The branch is chosen at compile time from the member type. Enums go as their int32 ordinal, so
// Transport is stored as an Integer. The two arrays and any described record go as Bytes of their
// own serialized form. PTZ writes its own section under the key.
template <class M>
void WriteValue(const M& value, TCommParams& params, const std::string& key) {
  if constexpr (std::is_same_v<M, std::string>) params.CreateStringParam(key, value);
  else if constexpr (std::is_same_v<M, TSafeString>) params.CreateStringParam(key, value.AsString());
  else if constexpr (std::is_same_v<M, bool>) params.CreateBooleanParam(key, value);
  else if constexpr (std::is_same_v<M, std::int32_t>) params.CreateIntegerParam(key, value);
  else if constexpr (std::is_same_v<M, std::uint32_t>) params.CreateCardinalParam(key, value);
  else if constexpr (std::is_enum_v<M>) params.CreateIntegerParam(key, static_cast<std::int32_t>(value));
  else if constexpr (std::is_same_v<M, TBytes>) params.CreateBytesParam(key, value);
  else if constexpr (std::is_same_v<M, TDeviceDriverExtraConnectionPortArray>)
    params.CreateBytesParam(key, ExtraConnectionPortsToBytes(value));
  else if constexpr (std::is_same_v<M, TDeviceDriverExtraParameterDriverArray>)
    params.CreateBytesParam(key, ExtraParameterDriversToBytes(value));
  else if constexpr (std::is_same_v<M, TCameraDataPTZ>)
    value.SaveParams(params, key, TCameraDataSerializationMode::cdsFull);
  else if constexpr (boost::describe::has_describe_members<M>::value)
    params.CreateBytesParam(key, TRecordSerialization::Serialize(value));
  else static_assert(!sizeof(M), "this field has no connection parameter form");
}

// A linear scan of the enum's identifier table. Only values that some enumerator has pass, so a
// stored 7 for an enum whose enumerators are 0 to 3 is rejected.
template <class E>
bool IsEnumerator(std::int32_t n) {
  for (const auto& [name, value] : sentrova::base::EnumIdentifiers<E>())
    if (static_cast<std::int32_t>(value) == n) return true;
  return false;
}

// False when a part does not read; a required value that is missing or of
// another kind raises.
template <class M>
bool ReadValue(M& value, const TCommParams& params, const std::string& key, bool required) {
  // For optional keys, a missing value yields the defaults given below: an empty string, false, 0
  // or empty bytes.
  const bool withDefault = !required;
  if constexpr (std::is_same_v<M, std::string>) value = params.ReadStringParam(key, withDefault, "");
  else if constexpr (std::is_same_v<M, TSafeString>) value = TSafeString(params.ReadStringParam(key, withDefault, ""));
  else if constexpr (std::is_same_v<M, bool>) value = params.ReadBooleanParam(key, withDefault, false);
  else if constexpr (std::is_same_v<M, std::int32_t>) value = params.ReadIntegerParam(key, withDefault, 0);
  else if constexpr (std::is_same_v<M, std::uint32_t>) value = params.ReadCardinalParam(key, withDefault, 0);
  else if constexpr (std::is_enum_v<M>) {
    // The ordinal is checked before the cast, so the field never holds a value with no enumerator;
    // on a mismatch it keeps its previous value.
    const std::int32_t n = params.ReadIntegerParam(key, withDefault, 0);
    if (!IsEnumerator<M>(n)) return false;
    value = static_cast<M>(n);
  } else if constexpr (std::is_same_v<M, TBytes>) value = params.ReadBytesParam(key, withDefault);
  else if constexpr (std::is_same_v<M, TDeviceDriverExtraConnectionPortArray>)
    return ExtraConnectionPortsFromBytes(value, params.ReadBytesParam(key, withDefault));
  else if constexpr (std::is_same_v<M, TDeviceDriverExtraParameterDriverArray>)
    return ExtraParameterDriversFromBytes(value, params.ReadBytesParam(key, withDefault));
  else if constexpr (std::is_same_v<M, TCameraDataPTZ>) value.ReadParams(params, key);
  else if constexpr (boost::describe::has_describe_members<M>::value)
    return TRecordSerialization::Deserialize(value, params.ReadBytesParam(key, withDefault));
  else static_assert(!sizeof(M), "this field has no connection parameter form");
  // Reached by the plain assignments and by PTZ, which report no failure of their own.
  return true;
}

// The profile named first, else second, else the text's first profile.
bool ChooseProfile(const TCameraData& cameraData, std::string_view first, std::string_view second,
                   TMediaProfileData& profile) {
  // All three lookups search the same profile text; because of ||, a later one runs only when the
  // earlier ones fail.
  const std::string& text = cameraData.Streaming.MediaProfiles;
  return GetMediaProfileByName(text, first, profile) || GetMediaProfileByName(text, second, profile) ||
         GetMediaProfileByIndex(text, 1, profile);
}

// The device part that analytics and plate-recognition connections share.
template <class T>
void LoadDevicePart(T& dest, const TCameraConnectionData& connection) {
  dest.Model = connection.Model;
  dest.Firmware = connection.Firmware;
  dest.Address = connection.Address;
  dest.Port = connection.Port;
  dest.UseSSL = connection.UseSSL;
  dest.User = connection.User;
  dest.Password = connection.Password;
  dest.VideoPort = connection.VideoPort;
  dest.ExtraPorts = connection.ExtraPorts;
}

}  // namespace

// Every table key is written in table order. Any exception, including the unknown-field
// logic_error, turns into an empty result, so callers detect failure by an empty TBytes.
TBytes TCameraConnectionData::Serialize() const {
  try {
    TCommParams params;
    for (const TConnectionKey& k : kConnectionKeys)
      WithConnectionField(*this, k.Field, [&](const auto& value) { WriteValue(value, params, std::string(k.Key)); });
    return params.Serialize();
  } catch (const std::exception&) {
    return {};
  }
}

// Keys are read in kReadOrder, not in write order, and the first failure stops the loop. A bad
// "PFE" or "CFI" is therefore noticed only after every other field has been replaced.
bool TCameraConnectionData::Deserialize(const TBytes& data) {
  try {
    TCommParams params;
    // Bytes that are not a parameter set are rejected here, before any field changes.
    if (!params.Deserialize(data)) return false;
    for (std::size_t index : kReadOrder) {
      const TConnectionKey& k = kConnectionKeys[index];
      bool ok = true;
      WithConnectionField(*this, k.Field,
                          [&](auto& value) { ok = ReadValue(value, params, std::string(k.Key), k.Required); });
      // Only ReadValue's false lands here; thrown errors from required keys go to the catch below.
      if (!ok) return false;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------------------
// Loaders

namespace {

// Address, port, TLS, credentials, time-out and transport of the device.
void LoadDeviceConnection(TCameraConnectionData& d, const TCameraDataGeneralConnection& c) {
  // The camera's Username becomes User, and its Timeout is converted to the unsigned millisecond
  // field.
  d.Address = c.Address;
  d.Port = c.Port;
  d.UseSSL = c.UseSSL;
  d.User = c.Username;
  d.Password = c.Password;
  d.Timeout = static_cast<std::uint32_t>(c.Timeout);
  d.Transport = c.Transport;
}

}  // namespace

// A default camera has no extra ports or parameters and default PTZ and codec
// filters, so its general part leaves those at their defaults.
void TCameraConnectionData::SetDefaults() {
  // Builds a camera with its own defaults and copies from that camera. The reset first returns the
  // fields these loaders never touch, such as Profile, the relay multicast flags and the ids, to
  // their member initializers. No profile is chosen, so this cannot throw EErrorProfileNotFound.
  TCameraData defaults;
  defaults.SetDefaults();
  *this = TCameraConnectionData{};
  LoadGeneral(defaults);
  LoadDeviceConnection(*this, defaults.General.Connection);
  UseRelay = defaults.Streaming.Visualization.Relay;
}

// Overwrites only the listed fields. Address, Port, credentials, Timeout, Transport, Profile, the
// relay flags and the analytics and plate ids keep whatever they held, so each caller loads those
// afterwards.
void TCameraConnectionData::LoadGeneral(const TCameraData& cameraData) {
  Name = cameraData.General.Name;
  Model = cameraData.General.Model;
  Firmware = cameraData.General.Firmware;
  VideoPort = cameraData.General.Channel;
  Fingerprint.clear();
  PTZ = cameraData.PTZ;
  CodecFilters = cameraData.Image.CodecFilters;
  ExtraPorts = cameraData.General.Connection.ExtraPorts;
  ExtraParameters = cameraData.ExtraParameters.ExtraParameters;
}

// The steps run in order: identity, device connection, relay flags off, profile choice, audio
// adjustment. Example: if mediaProfile names a profile that the text lacks, the camera's recording
// profile is tried, then the first one.
void TCameraConnectionData::LoadRecording(const TCameraData& cameraData, std::string_view mediaProfile) {
  LoadGeneral(cameraData);
  LoadDeviceConnection(*this, cameraData.General.Connection);
  UseRelay = false;
  UseRelayMulticast = false;
  UseRelayMetadata = false;
  if (!ChooseProfile(cameraData, mediaProfile, cameraData.Streaming.Recording.MediaProfile, Profile))
    throw EErrorProfileNotFound();
  AdjustProfileSettings(cameraData);
}

// The recording profile is passed as both names, so the choice is the recording profile, else the
// first profile.
void TCameraConnectionData::LoadRecording(const TCameraData& cameraData) {
  LoadRecording(cameraData, cameraData.Streaming.Recording.MediaProfile);
}

// Unlike LoadRecording, this does not call LoadDeviceConnection. Credentials and Transport come
// from the general connection, while Timeout comes from the viewing settings instead.
void TCameraConnectionData::LoadVisualization(const TCameraData& cameraData, std::uint8_t addressSource,
                                              std::uint8_t relayMode, std::string_view mediaProfile) {
  LoadGeneral(cameraData);
  const TCameraDataStreamingVisualization& v = cameraData.Streaming.Visualization;
  if (addressSource == 1) {
    Address = v.InternalAddress;
    Port = v.InternalPort;
  } else if (addressSource == 2) {
    Address = v.ExternalAddress;
    Port = v.ExternalPort;
  }
  const TCameraDataGeneralConnection& c = cameraData.General.Connection;
  UseSSL = c.UseSSL;
  User = c.Username;
  Password = c.Password;
  Transport = c.Transport;
  Timeout = static_cast<std::uint32_t>(v.Timeout);
  UseRelay = v.Relay;
  // Any relayMode other than 2 clears the multicast flag; relayMode is not used anywhere else.
  UseRelayMulticast = relayMode == 2;
  UseRelayMetadata = false;
  // A relayed stream drops the camera's codec filters that LoadGeneral just copied and uses their
  // defaults instead.
  if (UseRelay) CodecFilters.SetDefaults();
  if (!ChooseProfile(cameraData, mediaProfile, v.MediaProfile, Profile)) throw EErrorProfileNotFound();
  AdjustProfileSettings(cameraData);
}

void TCameraConnectionData::LoadVisualization(const TCameraData& cameraData, std::uint8_t addressSource,
                                              std::uint8_t relayMode) {
  // Names the viewing profile first, so the choice is that profile, else the viewing profile
  // again, else the first profile.
  LoadVisualization(cameraData, addressSource, relayMode, cameraData.Streaming.Visualization.MediaProfile);
}

void TCameraConnectionData::LoadMotionDetection(const TCameraData& cameraData) {
  // LoadRecording already chooses a profile and may throw before the motion-detection profile is
  // considered. The choice below then overwrites Profile.
  LoadRecording(cameraData);
  if (!ChooseProfile(cameraData, cameraData.MotionDetection.Profile.Profile,
                     cameraData.Streaming.Recording.MediaProfile, Profile))
    throw EErrorProfileNotFound();
  // Runs again because Profile has just been replaced.
  AdjustProfileSettings(cameraData);
}

// Errors from LoadRecording propagate, and no object is returned.
TCameraConnectionData TCameraConnectionData::CreateRecording(const TCameraData& cameraData) {
  TCameraConnectionData connection;
  connection.LoadRecording(cameraData);
  return connection;
}

void TCameraConnectionData::AdjustProfileSettings(const TCameraData& cameraData) {
  // Can only turn audio off. For example, a profile with audio on and a camera with its audio
  // input off ends with audio off.
  Profile.Audio.Activate = Profile.Audio.Activate && cameraData.Audio.Input.Activate;
}

// Converts User from UTF-8 on every call.
TAnsiString TCameraConnectionData::AnsiUsername() const { return sentrova::base::Utf8ToAnsi(User); }

TAnsiString TCameraConnectionData::AnsiPassword() const {
  // The plain text exists only in this local copy for the conversion.
  std::string plain = Password.AsString();
  const dossiva::base::TWipeOnExit wipe(plain);
  return sentrova::base::Utf8ToAnsi(plain);
}

// ---------------------------------------------------------------------------
// Analytics and plate-recognition connections

void TAnalyticsConnectionData::Clear() {
  // Resets through default construction, so every other member returns to its initializer, for
  // example Port to 0.
  const std::int32_t processingType = ProcessingType;
  *this = TAnalyticsConnectionData{};
  ProcessingType = processingType;
}

// VideoPort and ExtraPorts arrive through LoadDevicePart. AnalyticsCameraID becomes ExternalID.
void TAnalyticsConnectionData::LoadFromCameraConnectionData(const TCameraConnectionData& connection) {
  LoadDevicePart(*this, connection);
  ExtraParameters = connection.ExtraParameters;
  Profile = connection.Profile;
  ExternalID = connection.AnalyticsCameraID;
  ProcessingType = connection.AnalyticsProcessType;
}

void TAnalyticsConnectionData::LoadFromCameraData(const TCameraData& cameraData) {
  // The connection is built in a temporary, so if CreateRecording throws, this object is left
  // unchanged.
  LoadFromCameraConnectionData(TCameraConnectionData::CreateRecording(cameraData));
}

void TLPRConnectionData::Clear() {
  // Moved out before the reset so that it survives it.
  std::string externalID = std::move(ExternalID);
  const std::int32_t processingType = ProcessingType;
  *this = TLPRConnectionData{};
  ExternalID = std::move(externalID);
  ProcessingType = processingType;
}

void TLPRConnectionData::LoadFromCameraConnectionData(const TCameraConnectionData& connection) {
  // Unlike the analytics record, no Profile or ExtraParameters are taken.
  LoadDevicePart(*this, connection);
  ProcessingType = connection.LPRProcessType;
  ExternalID = connection.LPRCameraID;
}

void TLPRConnectionData::LoadFromCameraData(const TCameraData& cameraData) {
  // As for analytics: a throwing CreateRecording leaves this object unchanged.
  LoadFromCameraConnectionData(TCameraConnectionData::CreateRecording(cameraData));
}

}  // namespace sentrova::media
