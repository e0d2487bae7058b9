#pragma once
// Loading outside libraries at run time. The loader takes a library from the
// program's own folder (or the folder of an absolute name), so that a library of
// the same name elsewhere is not picked up by accident; the system search path is
// used only when the caller allows it, or when an administrator switched it on
// with the Boolean "LoadLibrariesFromSearchPath" under the configuration key
// "Software\Sentrova\Global\Libraries" (default off).
//
// Names are written as the callers know them: "x.dll" loads "x.so", "\" in a
// relative name is a folder delimiter, and a name is absolute when it begins with
// "/". A library's own dependencies come from its RUNPATH ("$ORIGIN" in ours);
// loading never changes the current directory, so loads may run on any thread.
#include <string>
#include <string_view>

namespace sentrova::base {

// A loaded library; nullptr for none.
using HMODULE = void*;

// Full file name of the running module: the program, or the shared library this
// code is built into. Empty on failure.
std::string GetModulePath();
// The folder of GetModulePath with a trailing "/".
std::string GetModuleDir();

// The library, or nullptr when it cannot be loaded. Never raises.
//  1. The folder is that of an absolute name, else GetModuleDir joined with the
//     folder part of the name; the file part is loaded from there.
//  2. When that fails and strict is false, or the search-path switch is on, a
//     bare name is loaded through the system's search order (a name with a
//     folder part is never looked up against the current directory).
HMODULE LoadLibraryFromAppDir(std::string_view fileName, bool strict);

// Unloads the library (in builds with AddressSanitizer it stays loaded until the
// program ends); on success sets handle to nullptr and returns true. A
// failed unload (or no library) leaves handle as it was and returns false.
bool FreeLibraryAndNil(HMODULE& handle);

// The address of an exported symbol; nullptr when the library has none.
void* GetProcAddress(HMODULE handle, const char* name);

}  // namespace sentrova::base
