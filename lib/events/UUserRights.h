#pragma once
// The permissions a user or a user group holds: global rights (one switch per
// function of the system), client restrictions and client settings (what the
// operator's client program allows or enforces), and per-object rights (for each
// kind of object right, the objects on which it is granted) with their text form
// and a lookup structure.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <boost/describe/enum.hpp>

#include "lib/base/UFuncoes.h"
#include "lib/base/UQUID.h"
#include "lib/base/USerialization.h"

namespace sentrova::events {

using sentrova::base::TBytes;
using sentrova::base::TQUID;

// ---------------------------------------------------------------------------
// Global rights

enum class TDireitoUsuario : std::uint8_t {
  tduNone,
  tduVideoExportacao,
  tduVideoMotionSearch,
  tduAudioOutputGroupsRegister,
  tduScreenViewsUser,
  tduScreenViewsPublic,
  tduCamerasConfig,
  tduCamerasStatus,
  tduLockPTZ,
  tduCreatePreset,
  tduCameraPrivacyMode,
  tduIODevicesRegistration,
  tduIODevicesStatus,
  tduObjectGroupsRegistration,
  tduAlertasContatosConfig,
  tduEventLogView,
  tduAlertasEventosManuais,
  tduAlarmsActivateOutput,
  tduVirtualMatrixUsage,
  tduVirtualMatrixJoin,
  tduServidorConfig,
  tduMonitoramentoServidor,
  tduAnalyticsConfigurationsConfig,
  tduAnalyticsConfigurationsStatus,
  tduAnalyticsReporting,
  tduLPRSettings,
  tduLPRConfigurationsStatus,
  tduLPRAllowRegistrationFromClient,
  tduLPRReporting,
  tduLPRModifyPlates,
  tduLogServidorVisualizacao,
  tduEstilosMosaicosConfig,
  tduUsuariosConfig,
  tduUsuariosAtividade,
  tduMapsConfig,
  tduGlobalEventsConfig,
  tduGlobalEventsTrigger,
  tduWebPagesConfig,
  tduScheduledEventsConfig,
  tduScheduledEventsStatus,
  tduReportAuthenticationVisualization,
  tduBookmarkRegistration,
  tduBookmarkView,
  tduBookmarkRemove,
  tduOperationalMapConfig,
  tduRecordingLockRegistration,
  tduRecordingLockRemove,
  tduRecordingLockView,
};
BOOST_DESCRIBE_ENUM(TDireitoUsuario, tduNone, tduVideoExportacao, tduVideoMotionSearch, tduAudioOutputGroupsRegister,
                    tduScreenViewsUser, tduScreenViewsPublic, tduCamerasConfig, tduCamerasStatus, tduLockPTZ,
                    tduCreatePreset, tduCameraPrivacyMode, tduIODevicesRegistration, tduIODevicesStatus,
                    tduObjectGroupsRegistration, tduAlertasContatosConfig, tduEventLogView,
                    tduAlertasEventosManuais, tduAlarmsActivateOutput, tduVirtualMatrixUsage, tduVirtualMatrixJoin,
                    tduServidorConfig, tduMonitoramentoServidor, tduAnalyticsConfigurationsConfig,
                    tduAnalyticsConfigurationsStatus, tduAnalyticsReporting, tduLPRSettings,
                    tduLPRConfigurationsStatus, tduLPRAllowRegistrationFromClient, tduLPRReporting,
                    tduLPRModifyPlates, tduLogServidorVisualizacao, tduEstilosMosaicosConfig, tduUsuariosConfig,
                    tduUsuariosAtividade, tduMapsConfig, tduGlobalEventsConfig, tduGlobalEventsTrigger,
                    tduWebPagesConfig, tduScheduledEventsConfig, tduScheduledEventsStatus,
                    tduReportAuthenticationVisualization, tduBookmarkRegistration, tduBookmarkView,
                    tduBookmarkRemove, tduOperationalMapConfig, tduRecordingLockRegistration,
                    tduRecordingLockRemove, tduRecordingLockView)

// One switch per right but tduNone, named as the right without "tdu". The
// declaration order (that of serialization and of audit lines) differs from the
// enumeration's: the analytics and plate-recognition block follows
// ScheduledEventsStatus.
struct TDireitosUsuario {
  bool VideoExportacao = true;
  bool VideoMotionSearch = true;
  bool AudioOutputGroupsRegister = true;
  bool ScreenViewsUser = true;
  bool ScreenViewsPublic = false;
  bool CamerasConfig = false;
  bool CamerasStatus = false;
  bool LockPTZ = true;
  bool CreatePreset = false;
  bool CameraPrivacyMode = false;
  bool IODevicesRegistration = false;
  bool IODevicesStatus = false;
  bool ObjectGroupsRegistration = false;
  bool AlertasContatosConfig = false;
  bool EventLogView = false;
  bool AlertasEventosManuais = true;
  bool AlarmsActivateOutput = true;
  bool VirtualMatrixUsage = true;
  bool VirtualMatrixJoin = true;
  bool ServidorConfig = false;
  bool MonitoramentoServidor = false;
  bool LogServidorVisualizacao = false;
  bool EstilosMosaicosConfig = false;
  bool UsuariosConfig = false;
  bool UsuariosAtividade = false;
  bool MapsConfig = false;
  bool GlobalEventsConfig = false;
  bool GlobalEventsTrigger = true;
  bool WebPagesConfig = false;
  bool ScheduledEventsConfig = false;
  bool ScheduledEventsStatus = false;
  bool AnalyticsConfigurationsConfig = false;
  bool AnalyticsConfigurationsStatus = false;
  bool AnalyticsReporting = false;
  bool LPRSettings = false;
  bool LPRConfigurationsStatus = false;
  bool LPRAllowRegistrationFromClient = false;
  bool LPRReporting = false;
  bool LPRModifyPlates = false;
  bool ReportAuthenticationVisualization = false;
  bool BookmarkRegistration = false;
  bool BookmarkView = false;
  bool BookmarkRemove = false;
  bool OperationalMapConfig = false;
  bool RecordingLockRegistration = true;
  bool RecordingLockRemove = false;
  bool RecordingLockView = true;

  void SetDefaults() { *this = TDireitosUsuario{}; }
  // The switch of that right; false for tduNone and for a value outside the enumeration.
  bool CheckRight(TDireitoUsuario right) const;
  // Every switch becomes its own value or that of rights.
  void SumRights(const TDireitosUsuario& rights);
  // Every switch becomes its own value and not that of rights.
  void SubtractRights(const TDireitosUsuario& rights);
  void SelectRights(bool value);
  void SelectAll() { SelectRights(true); }
  void ClearAll() { SelectRights(false); }
  // One Boolean parameter per switch, by name.
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);

  friend bool operator==(const TDireitosUsuario&, const TDireitosUsuario&) = default;
};
BOOST_DESCRIBE_STRUCT(TDireitosUsuario, (),
                      (VideoExportacao, VideoMotionSearch, AudioOutputGroupsRegister, ScreenViewsUser,
                       ScreenViewsPublic, CamerasConfig, CamerasStatus, LockPTZ, CreatePreset, CameraPrivacyMode,
                       IODevicesRegistration, IODevicesStatus, ObjectGroupsRegistration, AlertasContatosConfig,
                       EventLogView, AlertasEventosManuais, AlarmsActivateOutput, VirtualMatrixUsage,
                       VirtualMatrixJoin, ServidorConfig, MonitoramentoServidor, LogServidorVisualizacao,
                       EstilosMosaicosConfig, UsuariosConfig, UsuariosAtividade, MapsConfig, GlobalEventsConfig,
                       GlobalEventsTrigger, WebPagesConfig, ScheduledEventsConfig, ScheduledEventsStatus,
                       AnalyticsConfigurationsConfig, AnalyticsConfigurationsStatus, AnalyticsReporting,
                       LPRSettings, LPRConfigurationsStatus, LPRAllowRegistrationFromClient, LPRReporting,
                       LPRModifyPlates, ReportAuthenticationVisualization, BookmarkRegistration, BookmarkView,
                       BookmarkRemove, OperationalMapConfig, RecordingLockRegistration, RecordingLockRemove,
                       RecordingLockView))

// ---------------------------------------------------------------------------
// Client restrictions and client settings

// In the order of the switches of TRecursosUsuario.
enum class TRecursoUsuario : std::uint8_t {
  truGravacaoLocal,
  truScreenShot,
  truConfigDesabilitar,
  truForceFullScreen,
  truForceHideControls,
  truDisableContextMenus,
  truDisablePrintScreen,
  truNaoFechar,
  truNaoMinimizar,
  truBloquearEstacao,
};
BOOST_DESCRIBE_ENUM(TRecursoUsuario, truGravacaoLocal, truScreenShot, truConfigDesabilitar, truForceFullScreen,
                    truForceHideControls, truDisableContextMenus, truDisablePrintScreen, truNaoFechar,
                    truNaoMinimizar, truBloquearEstacao)

struct TUserClientFeatureInactivity {
  bool InactivityLogout = false;
  std::int32_t InactivityTime = 10;

  void SetDefaults() { *this = TUserClientFeatureInactivity{}; }
  // InactivityTime into 1..86400; always true.
  bool Validate();
};
BOOST_DESCRIBE_STRUCT(TUserClientFeatureInactivity, (), (InactivityLogout, InactivityTime))

struct TUserClientFeatureLanguage {
  bool ForceLanguage = false;
  std::string LanguageID = "EN-US";

  void SetDefaults() { *this = TUserClientFeatureLanguage{}; }
};
BOOST_DESCRIBE_STRUCT(TUserClientFeatureLanguage, (), (ForceLanguage, LanguageID))

struct TUserClientFeatureSettings {
  bool CustomSettings = false;
  TBytes SettingsData;  // the client's own settings, carried unread
  bool IgnoreGroups = false;

  void SetDefaults() { *this = TUserClientFeatureSettings{}; }
};
BOOST_DESCRIBE_STRUCT(TUserClientFeatureSettings, (), (CustomSettings, SettingsData, IgnoreGroups))

struct TRecursosUsuario {
  bool GravacaoLocal = true;  // local recording at the client allowed
  bool ScreenShot = true;     // snapshots at the client allowed
  bool ConfigDesabilitar = false;
  bool ForceFullScreen = false;
  bool ForceHideControls = false;
  bool DisableContextMenus = false;
  bool DisablePrintScreen = false;
  bool NaoFechar = false;     // the client may not be closed
  bool NaoMinimizar = false;  // the client may not be minimized
  bool BloquearEstacao = false;
  TUserClientFeatureInactivity Inactivity;
  TUserClientFeatureLanguage Language;
  TUserClientFeatureSettings Settings;

  void SetDefaults() { *this = TRecursosUsuario{}; }
  // The ten switches to false, the three records to their defaults.
  void Clear();
  // The switch of that feature; false for a value outside the enumeration.
  bool CheckFeature(TRecursoUsuario feature) const;
  // Inactivity.Validate; always true.
  bool Validate() { return Inactivity.Validate(); }
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
};
BOOST_DESCRIBE_STRUCT(TRecursosUsuario, (),
                      (GravacaoLocal, ScreenShot, ConfigDesabilitar, ForceFullScreen, ForceHideControls,
                       DisableContextMenus, DisablePrintScreen, NaoFechar, NaoMinimizar, BloquearEstacao, Inactivity,
                       Language, Settings))

// ---------------------------------------------------------------------------
// Per-object rights

enum class TUserRightType : std::uint8_t {
  urNone,
  urMaps,
  urGlobalEvents,
  urAnalyticsConfigurations,
  urLPRConfigurations,
  urLPRZones,
  urLPRZoneGroups,
  urCameraPlayback,
  urCameraLiveView,
  urCameraLiveAudioListen,
  urCameraLiveAudioSpeak,
  urCameraPTZ,
  urWebPages,
  urOperationalMaps,
};
BOOST_DESCRIBE_ENUM(TUserRightType, urNone, urMaps, urGlobalEvents, urAnalyticsConfigurations, urLPRConfigurations,
                    urLPRZones, urLPRZoneGroups, urCameraPlayback, urCameraLiveView, urCameraLiveAudioListen,
                    urCameraLiveAudioSpeak, urCameraPTZ, urWebPages, urOperationalMaps)

// The objects on which one kind of right is granted.
struct TSystemObjectRightsData {
  TUserRightType Right = TUserRightType::urNone;
  std::string ObjQUIDs;  // 36-character QUID texts joined by ","
  std::string ObjNames;  // the names joined by ",", in step with ObjQUIDs

  friend bool operator==(const TSystemObjectRightsData&, const TSystemObjectRightsData&) = default;
};
BOOST_DESCRIBE_STRUCT(TSystemObjectRightsData, (), (Right, ObjQUIDs, ObjNames))

class TSystemObjectsRightsDictionary;

struct TSystemObjectsRightsList {
  std::vector<TSystemObjectRightsData> Rights;

  // The names of every entry of that right, in list order, joined by ",".
  std::string GetSystemObjectNames(TUserRightType userRightType) const;
  // Adds every (id, name) pair of every entry whose id and name lists split
  // into as many items; an id text that is no QUID adds the object by name.
  void SaveToDictionary(TSystemObjectsRightsDictionary& dictionary) const;

  friend bool operator==(const TSystemObjectsRightsList&, const TSystemObjectsRightsList&) = default;
};

// The text form: a parameter string of "CO:<count>" and, for entry i counted
// from 1, "REC<i>:" followed by the parameter string of "RT:<ordinal>",
// "OD:<ObjQUIDs>" and "ON:<ObjNames>". With compress the text is then packed
// (UTF-8, zlib, Base64).
std::string SystemObjectsRightsToText(const TSystemObjectsRightsList& list, bool compress);
// Reads the text form into list. A compressed text that does not unpack reads as
// an empty list (true); one that unpacks beyond the library's cap gives false.
// The list never gets more entries than the text holds items, whatever "CO"
// says. The first entry that is missing, empty or has no numeric "RT" ends the
// reading with false; it and the entries after it stay empty.
bool SystemObjectsRightsFromText(std::string_view text, TSystemObjectsRightsList& list, bool compressed);

// Which objects a right is granted on, by QUID and by name; keys compare
// without regard to ASCII letter case.
class TSystemObjectsRightsDictionary {
 public:
  // By name always; by QUID, or by name when the QUID is zero. A key already
  // present stays.
  void Add(TUserRightType right, const TQUID& objQUID, std::string_view objName);
  // With a zero QUID: by name; otherwise by QUID.
  bool HasRightsToObject(TUserRightType right, const TQUID& objQUID, std::string_view objName) const;

 private:
  using TKeySet = std::unordered_set<std::string, sentrova::base::TTextHashAscii, sentrova::base::TTextEqualAscii>;
  TKeySet byQUID_;
  TKeySet byName_;
};

}  // namespace sentrova::events
