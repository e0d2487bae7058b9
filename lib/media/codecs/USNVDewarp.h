#pragma once
// Binding of the fisheye dewarp library ("Fisheye\64bit\SNV64DewarpImmervision1.dll"
// under the program folder). The library is loaded while the program loads,
// with every floating-point exception masked for the load (the thread's own
// setting is back afterwards), and freed when it unloads. There is no version
// or presence test: the library is kept whenever the file loads. Nothing in
// this system calls its routines (their signatures belong to the dewarp engine
// that uses them), so they are kept as bare addresses.
#include <string>
#include <string_view>

namespace sentrova::media {

// The library's routines (nullptr when not loaded or not exported).
struct TSNVDewarpProcs {
  void* NewInterface = nullptr;
  void* DeleteInterface = nullptr;
  void* SetVideoParams = nullptr;
  void* SetViewType = nullptr;
  void* SetPosition = nullptr;
  void* SetCameraPosition = nullptr;
  void* SetZoomLimits = nullptr;
  void* Update = nullptr;
  void* GetPosition = nullptr;
  void* SetLens = nullptr;
  void* GetLensDescriptionCount = nullptr;
  void* GetLensDescription = nullptr;
  void* GetErrorString = nullptr;
  void* SetFiltering = nullptr;
  void* SetProjectionType = nullptr;
  void* GetPositionFromOutputVideoPoint = nullptr;
  void* GetPositionFromOutputVideoPolygon_1 = nullptr;
  void* GetMarkersInfo = nullptr;
  void* SetFoV = nullptr;
};
extern TSNVDewarpProcs SNVDewarp;

bool DewarpLibraryLoaded();
// Loads the library when it is not loaded; True when it is loaded.
bool LoadDewarpLibrary();
void UnloadDewarpLibrary();
// The file the loader takes ("Fisheye\64bit\SNV64DewarpImmervision1.dll" unless
// set; tests set absolute names).
std::string GetDewarpLibraryFileName();
void SetDewarpLibraryFileName(std::string_view fileName);

}  // namespace sentrova::media
