#pragma once
// Shared by the sources of our codec libraries: the export marker and the three
// version routines, whose numbers each library target defines
// (CODECLIB_MAJOR, CODECLIB_MINOR, CODECLIB_BUGFIX). A build may leave a version
// routine out (CODECLIB_NO_MAJOR, CODECLIB_NO_MINOR) to stand for an older library.
#include <cstdint>

#include "lib/media/codeclibs/UCodecLibraryAbi.h"

#define CODECLIB_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef CODECLIB_NO_MAJOR
CODECLIB_EXPORT std::int32_t GetMajorVersion() { return CODECLIB_MAJOR; }
#endif
#ifndef CODECLIB_NO_MINOR
CODECLIB_EXPORT std::int32_t GetMinorVersion() { return CODECLIB_MINOR; }
#endif
CODECLIB_EXPORT std::int32_t GetBugfixVersion() { return CODECLIB_BUGFIX; }
