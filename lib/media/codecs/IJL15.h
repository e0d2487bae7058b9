#pragma once
// The handle of the old JPEG library. Nothing loads that library: the handle
// stays none, and the JPEG decoder over it always reports itself unavailable.
namespace sentrova::media {

bool IJL15LibraryLoaded();

}  // namespace sentrova::media
