#pragma once
// The most that each kind of compressed payload may unpack to. Payloads come
// from peers and from stored records; each one is inflated through
// DecompressBytes with the cap of its kind, and one that would pass it is
// refused as a damaged one is. Every figure lives here, so that they can be
// weighed against each other; each one leaves ample room above what the
// payload holds in practice and stays small enough that a block crafted to
// inflate without end costs a bounded, small amount of work and memory.
#include <cstddef>

namespace sentrova::base {

inline constexpr std::size_t kPayloadMiB = std::size_t{1} << 20;

// ---------------------------------------------------------------------------
// Texts stored inside a configuration (a camera, an event action): a few
// events or days, each a line or two. 1 MiB.

// A camera's manual events.
inline constexpr std::size_t kMaxManualEventsTextSize = 1 * kPayloadMiB;
// The timer events that an event action starts.
inline constexpr std::size_t kMaxTimerEventsTextSize = 1 * kPayloadMiB;
// A week's schedule in the older text form.
inline constexpr std::size_t kMaxScheduleTextSize = 1 * kPayloadMiB;
// Event actions in the older text form.
inline constexpr std::size_t kMaxEventActionsTextSize = 1 * kPayloadMiB;
// A device's media profiles.
inline constexpr std::size_t kMaxMediaProfilesTextSize = 1 * kPayloadMiB;

// ---------------------------------------------------------------------------
// Lists of rights, accounts, events and records: thousands of short records.
// 16 MiB.

// The rights over system objects of a user or group.
inline constexpr std::size_t kMaxRightsTextSize = 16 * kPayloadMiB;
// Users and user groups.
inline constexpr std::size_t kMaxUserListSize = 16 * kPayloadMiB;
// Events of an event list message.
inline constexpr std::size_t kMaxEventListSize = 16 * kPayloadMiB;
// Audit records of a search answer.
inline constexpr std::size_t kMaxAuditListSize = 16 * kPayloadMiB;
// System objects and their groups.
inline constexpr std::size_t kMaxSystemObjectListSize = 16 * kPayloadMiB;
// Connections: a server's slave servers, a mobile camera server's devices.
inline constexpr std::size_t kMaxConnectionListSize = 16 * kPayloadMiB;
// Audio output device groups.
inline constexpr std::size_t kMaxAudioGroupListSize = 16 * kPayloadMiB;
// The status of client objects.
inline constexpr std::size_t kMaxClientObjectStatusListSize = 16 * kPayloadMiB;
// A playback timeline answer: the recorded spans of a period, a few dozen
// bytes each.
inline constexpr std::size_t kMaxPlaybackTimelineSize = 16 * kPayloadMiB;

// ---------------------------------------------------------------------------
// Configurations, cameras, plates and zones: whole configurations with their
// areas, masks and lists. 64 MiB.

// Analytics and plate-recognition configurations, with their status and
// camera lists.
inline constexpr std::size_t kMaxConfigurationListSize = 64 * kPayloadMiB;
// The camera list of a server, every camera's whole configuration.
inline constexpr std::size_t kMaxCameraListSize = 64 * kPayloadMiB;
// Plate lists and plate events of plate-recognition zones and servers.
inline constexpr std::size_t kMaxPlateListSize = 64 * kPayloadMiB;
// The analytics server's lists of tracked objects, counters and zones.
inline constexpr std::size_t kMaxAnalyticsListSize = 64 * kPayloadMiB;
// The translation file of the localization library.
inline constexpr std::size_t kMaxLocalizationResourceSize = 64 * kPayloadMiB;

}  // namespace sentrova::base
