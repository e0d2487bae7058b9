/*
 * Fills the SNVCodecMPEG4 table from the MPEG-4 library through a lazily built binding, loaded at
 * program start and unloaded at exit; the public functions only forward to that binding.
 */
#include "lib/media/codecs/USNVCodecMPEG4.h"

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

// All members are nullptr constants, so the table is set before any dynamic initialization,
// including loadAtProgramLoad's constructor that fills it.
TSNVCodecMPEG4Procs SNVCodecMPEG4;

namespace {

TCodecLibraryBinding& Binding() {
  // Built on first use inside loadAtProgramLoad's constructor, so it is complete first and
  // destroyed last, after UnloadMPEG4Library has run at exit.
  static TCodecLibraryBinding binding("SNV64CodecMPEG4.dll", {1, 1, false},
      {
          CodecEntry("MPEG4CreateDecoder", SNVCodecMPEG4.MPEG4CreateDecoder),
          CodecEntry("MPEG4FreeDecoder", SNVCodecMPEG4.MPEG4FreeDecoder),
          CodecEntry("MPEG4DecodeData", SNVCodecMPEG4.MPEG4DecodeData),
          CodecEntry("MPEG4GetVideoParameters", SNVCodecMPEG4.MPEG4GetVideoParameters),
          CodecEntry("MPEG4CreateEncoder", SNVCodecMPEG4.MPEG4CreateEncoder),
          CodecEntry("MPEG4FreeEncoder", SNVCodecMPEG4.MPEG4FreeEncoder),
          CodecEntry("MPEG4SetGeneralEncodingParameters", SNVCodecMPEG4.MPEG4SetGeneralEncodingParameters),
          CodecEntry("MPEG4EncodeData", SNVCodecMPEG4.MPEG4EncodeData),
          CodecEntry("MPEG4GetEncodedData", SNVCodecMPEG4.MPEG4GetEncodedData),
          CodecEntry("GetMajorVersion", SNVCodecMPEG4.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVCodecMPEG4.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVCodecMPEG4.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  // The result is ignored; a missing library leaves every field nullptr.
  TLoadAtProgramLoad() { LoadMPEG4Library(); }
  ~TLoadAtProgramLoad() { UnloadMPEG4Library(); }
} loadAtProgramLoad;

}  // namespace

bool MPEG4LibraryLoaded() { return Binding().Loaded(); }
bool LoadMPEG4Library() { return Binding().Load(); }
void UnloadMPEG4Library() { Binding().Unload(); }
std::string GetMPEG4LibraryFileName() { return Binding().FileName(); }
void SetMPEG4LibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

}  // namespace sentrova::media
