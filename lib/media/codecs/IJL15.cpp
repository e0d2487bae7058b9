#include "lib/media/codecs/IJL15.h"

#include "lib/base/ULibraryLoader.h"

namespace sentrova::media {
namespace {

// Freed at program end when set; never set.
struct TIJL15Handle {
  base::HMODULE Handle = nullptr;
  ~TIJL15Handle() { base::FreeLibraryAndNil(Handle); }
} ijl15;

}  // namespace

bool IJL15LibraryLoaded() { return ijl15.Handle != nullptr; }

}  // namespace sentrova::media
