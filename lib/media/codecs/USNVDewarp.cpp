/*
 * Binds the fisheye dewarp library's exports into the global SNVDewarp table and loads the library
 * during static initialization. Binding() owns one function-local TCodecLibraryBinding, built on
 * its first call, so start-up code in any unit that calls the public functions finds it ready.
 * SNVDewarp has only nullptr initializers, so it is constant-initialized and can be filled before
 * this unit's dynamic initialization. Every public function forwards to that binding; only loading
 * masks floating-point exceptions.
 */
#include "lib/media/codecs/USNVDewarp.h"

#include "lib/base/URtti.h"
#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TSNVDewarpProcs SNVDewarp;

namespace {

TCodecLibraryBinding& Binding() {
  // The empty braces pass no version requirement; each entry names an export and the SNVDewarp
  // field it fills.
  static TCodecLibraryBinding binding("Fisheye\\64bit\\SNV64DewarpImmervision1.dll", {},
      {
          CodecEntry("NewInterface", SNVDewarp.NewInterface),
          CodecEntry("DeleteInterface", SNVDewarp.DeleteInterface),
          CodecEntry("SetVideoParams", SNVDewarp.SetVideoParams),
          CodecEntry("SetViewType", SNVDewarp.SetViewType),
          CodecEntry("SetPosition", SNVDewarp.SetPosition),
          CodecEntry("SetCameraPosition", SNVDewarp.SetCameraPosition),
          CodecEntry("SetZoomLimits", SNVDewarp.SetZoomLimits),
          CodecEntry("Update", SNVDewarp.Update),
          CodecEntry("GetPosition", SNVDewarp.GetPosition),
          CodecEntry("SetLens", SNVDewarp.SetLens),
          CodecEntry("GetLensDescriptionCount", SNVDewarp.GetLensDescriptionCount),
          CodecEntry("GetLensDescription", SNVDewarp.GetLensDescription),
          CodecEntry("GetErrorString", SNVDewarp.GetErrorString),
          CodecEntry("SetFiltering", SNVDewarp.SetFiltering),
          CodecEntry("SetProjectionType", SNVDewarp.SetProjectionType),
          CodecEntry("GetPositionFromOutputVideoPoint", SNVDewarp.GetPositionFromOutputVideoPoint),
          CodecEntry("GetPositionFromOutputVideoPolygon_1", SNVDewarp.GetPositionFromOutputVideoPolygon_1),
          CodecEntry("GetMarkersInfo", SNVDewarp.GetMarkersInfo),
          CodecEntry("SetFoV", SNVDewarp.SetFoV)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  // Calling Binding() here finishes constructing the static binding first, so the binding is
  // destroyed after this object and is still alive when the destructor unloads.
  TLoadAtProgramLoad() { LoadDewarpLibrary(); }
  ~TLoadAtProgramLoad() { UnloadDewarpLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool DewarpLibraryLoaded() { return Binding().Loaded(); }

bool LoadDewarpLibrary() {
  // The library's start-up code runs with every floating-point exception
  // masked; the thread's setting is back afterwards on every path.
  struct TMaskedFloatExceptions {
    // Saved is initialized before the constructor body masks, so it holds the thread's setting
    // from before the load.
    unsigned Saved = base::GetFloatControlRegister();
    TMaskedFloatExceptions() { base::MaskFloatExceptions(); }
    ~TMaskedFloatExceptions() { base::SetFloatControlRegister(Saved); }
  } masked;
  return Binding().Load();
}
void UnloadDewarpLibrary() { Binding().Unload(); }
std::string GetDewarpLibraryFileName() { return Binding().FileName(); }
void SetDewarpLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
