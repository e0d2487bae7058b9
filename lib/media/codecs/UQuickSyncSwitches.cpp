#include "lib/media/codecs/UQuickSyncSwitches.h"

namespace sentrova::media {

// Constant-initialized: set before any code of the program runs.
std::atomic<bool> QuickSyncDecodingEnabled{false};
std::atomic<bool> QuickSyncH264Enabled{true};
std::atomic<bool> QuickSyncH265Enabled{true};

}  // namespace sentrova::media
