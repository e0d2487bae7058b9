#pragma once
// Configuration key paths of the library.
//
// The fixed keys below "Software\Sentrova\Global" are the same for every
// instance. The key table holds the keys where the library's subsystems keep
// their settings: below the base key "Software\Sentrova" for a single instance,
// or "Software\Sentrova " followed by the instance id for a further instance.
// It is built once while the program loads (BuildConfigKeyTable, also on first
// use before that) and is read-only afterwards, so any thread may read it.
#include <string>
#include <string_view>

#include "lib/base/UQUID.h"

namespace sentrova::base {

inline constexpr std::string_view kGlobalLibrariesKey = "Software\\Sentrova\\Global\\Libraries";
inline constexpr std::string_view kGlobalCodecsKey = "Software\\Sentrova\\Global\\Codecs";
inline constexpr std::string_view kGlobalHandlesKey = "Software\\Sentrova\\Global\\Handles";
inline constexpr std::string_view kGlobalServicesAnnouncementKey = "Software\\Sentrova\\Global\\ServicesAnnouncement";

// Instances keep their properties below this key, one sub-key per instance id.
inline constexpr std::string_view kInstancesKey = "Software\\Sentrova\\Instances";

// The X-macro list of table entries: (field, parent field, key name). Parents
// come before their entries.
#define SENTROVA_CONFIG_KEYS(X)                                          \
  X(Server, Base, "Server")                                              \
  X(Config, Base, "Config")                                              \
  X(Gravacao, Base, "Gravacao")                                          \
  X(IOSystem, Base, "IOSystem")                                          \
  X(SystemObjectGroups, Base, "SystemObjectGroups")                      \
  X(Bookmarks, Base, "Bookmarks")                                        \
  X(Usuarios, Base, "Usuarios")                                          \
  X(UsersOptions, Base, "UsersOptions")                                  \
  X(UsersGroups, Base, "UsersGroups")                                    \
  X(Alertas, Base, "Alertas")                                            \
  X(IPFilter, Base, "IPFilter")                                          \
  X(Maps, Base, "Maps")                                                  \
  X(MMosaicos, Base, "MMosaicos")                                        \
  X(LimitesDisco, Base, "LimitesDisco")                                  \
  X(UnidadesDisco, Base, "UnidadesDisco")                                \
  X(Proxy, Base, "Proxy")                                                \
  X(DispAlarme, Base, "DispAlarme")                                      \
  X(ScheduledEvents, Base, "ScheduledEvents")                            \
  X(GlobalEvents, Base, "GlobalEvents")                                  \
  X(AnalyticsConfigurations, Base, "AnalyticsConfigurations")            \
  X(Analytics, Base, "Analytics")                                        \
  X(LPRConfigurations, Base, "LPRConfigurations")                        \
  X(LPRLists, Base, "LPRLists")                                          \
  X(LPREvents, Base, "LPREvents")                                        \
  X(LPRPlates, Base, "LPRPlates")                                        \
  X(LPRPlateCategories, Base, "LPRPlateCategories")                      \
  X(LPRIntegrations, Base, "LPRIntegrations")                            \
  X(LPRZones, Base, "LPRZones")                                          \
  X(LPRZoneGroups, Base, "LPRZoneGroups")                                \
  X(WebPages, Base, "WebPages")                                          \
  X(Failover, Base, "Failover")                                          \
  X(Recording, Base, "Recording")                                        \
  X(DeviceHealthCheck, Base, "DeviceHealthCheck")                        \
  X(PublicScreenViews, Base, "PublicScreenViews")                        \
  X(AudioOutputDeviceGroups, Base, "AudioOutputDeviceGroups")            \
  X(RTSP, Base, "RTSP")                                                  \
  X(WebServer, Base, "WebServer")                                        \
  X(ReportAuthentication, Base, "ReportAuthentication")                  \
  X(Relay, Base, "Relay")                                                \
  X(EdgeRecording, Base, "EdgeRecording")                                \
  X(Debug, Base, "Debug")                                                \
  X(Playback, Base, "Playback")                                          \
  X(Drivers, Base, "Drivers")                                            \
  X(API, Base, "API")                                                    \
  X(EventActions, Base, "EventActions")                                  \
  X(PushNotification, Base, "PushNotification")                          \
  X(SSL, Base, "SSL")                                                    \
  X(OperationalMaps, Base, "OperationalMaps")                            \
  X(OperationalMapsCustomObjects, Base, "OperationalMapsCustomObjects")  \
  X(ServerHealthEvents, Base, "ServerHealthEvents")                      \
  X(Audit, Base, "Audit")                                                \
  X(Database, Base, "Database")                                          \
  X(ObjectUpdateNotification, Base, "ObjectUpdateNotification")          \
  X(MediaDeviceModels, Base, "MediaDeviceModels")                        \
  X(ConfigDistributedTranscoder, Config, "DistributedTranscoder")        \
  X(GravacaoCameras, Gravacao, "Cameras")                                \
  X(GravacaoRecordingLocks, Gravacao, "RecordingLocks")                  \
  X(IOSystemVirtualPortPersistency, IOSystem, "VirtualPortPersistency")  \
  X(BookmarksTitles, Bookmarks, "Titles")                                \
  X(AlertasPessoas, Alertas, "Pessoas")                                  \
  X(AlertasGrupos, Alertas, "Grupos")                                    \
  X(AnalyticsMetadataSearch, Analytics, "MetadataSearch")                \
  X(AnalyticsMetadataFilters, Analytics, "MetadataFilters")              \
  X(AnalyticsMetadataFiltersCameras, AnalyticsMetadataFilters, "Cameras") \
  X(AnalyticsMetadataFiltersClassification, AnalyticsMetadataFilters, "Classification") \
  X(AnalyticsMetadataFiltersPersonFeatures, AnalyticsMetadataFilters, "PersonFeatures") \
  X(AnalyticsMetadataFiltersColorTags, AnalyticsMetadataFilters, "ColorTags") \
  X(LPRIntegrationsServices, LPRIntegrations, "Services")                \
  X(LPRIntegrationsSettings, LPRIntegrations, "Settings")                \
  X(FailoverServerMonitors, Failover, "ServerMonitors")                  \
  X(FailoverServerInfo, Failover, "ServerInfo")                          \
  X(FailoverObjectSync, Failover, "ObjectSync")                          \
  X(EdgeRecordingSettings, EdgeRecording, "Settings")                    \
  X(EdgeRecordingActivity, EdgeRecording, "Activity")                    \
  X(EdgeRecordingDownloadJobs, EdgeRecording, "DownloadJobs")            \
  X(DriversAnalytics, Drivers, "Analytics")                              \
  X(DriversLPR, Drivers, "LPR")                                          \
  X(DriversEvents, Drivers, "Events")                                    \
  X(DriversAudio, Drivers, "Audio")                                      \
  X(DriversAudioG726Endian, DriversAudio, "G726Endian")                  \
  X(APIHTTP, API, "HTTP")                                                \
  X(PushNotificationDevices, PushNotification, "Devices")

struct TConfigKeyTable {
  std::string Base;    // "Software\Sentrova", or "Software\Sentrova <instance id>"
  std::string Base32;  // the 32-bit view's base key, the same for every instance
#define SENTROVA_CONFIG_KEY_FIELD(field, parent, name) std::string field;
  SENTROVA_CONFIG_KEYS(SENTROVA_CONFIG_KEY_FIELD)
#undef SENTROVA_CONFIG_KEY_FIELD
};

// The table for an instance id (the zero id: a single instance).
TConfigKeyTable MakeConfigKeyTable(const TQUID& instanceId);
// The process's table, built on first use from the process's instance id.
const TConfigKeyTable& ConfigKeys();
// Builds the process's table; runs while the program loads.
void BuildConfigKeyTable();

}  // namespace sentrova::base
