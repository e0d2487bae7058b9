#pragma once
// The process-wide switches of Quick Sync decoding. A host may change them at
// any time; nothing in the library writes them. With the initial values Quick
// Sync decoding stays off until a host turns it on.
#include <atomic>

namespace sentrova::media {

extern std::atomic<bool> QuickSyncDecodingEnabled;  // initially false: both Quick Sync decoders
extern std::atomic<bool> QuickSyncH264Enabled;      // initially true
extern std::atomic<bool> QuickSyncH265Enabled;      // initially true

}  // namespace sentrova::media
