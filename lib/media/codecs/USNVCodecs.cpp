/*
 * Fills the SNVCodecs table from the general codec library, loaded at program start, and wraps
 * codec-context creation and freeing under one process-wide mutex. The mutex and the binding are
 * both function-local statics; the loader object builds the mutex first, then loads. Creating and
 * freeing contexts through the Codecs wrappers rather than the table keeps those calls serialised.
 */
#include "lib/media/codecs/USNVCodecs.h"

#include <mutex>

#include "lib/media/codecs/UCodecLibraryBinding.h"

namespace sentrova::media {

TSNVCodecsProcs SNVCodecs;

namespace {

// Serialises the creation and freeing of codec contexts (the library is not
// safe for those from several threads). Made before the library is loaded.
std::mutex& CodecLock() {
  static std::mutex lock;
  return lock;
}

TCodecLibraryBinding& Binding() {
  static TCodecLibraryBinding binding("SNV64Codecs.dll", {4, 0, false},
      {
          CodecEntry("GetDataPointerCount", SNVCodecs.GetDataPointerCount),
          CodecEntry("CreateVideoDecoder", SNVCodecs.CreateVideoDecoder),
          CodecEntry("DecodeVideoPacket", SNVCodecs.DecodeVideoPacket),
          CodecEntry("CreateAudioDecoder", SNVCodecs.CreateAudioDecoder),
          CodecEntry("DecodeAudioPacket", SNVCodecs.DecodeAudioPacket),
          CodecEntry("CreateAudioEncoder", SNVCodecs.CreateAudioEncoder),
          CodecEntry("EncodeAudioPacket", SNVCodecs.EncodeAudioPacket),
          CodecEntry("GetAVFrameData", SNVCodecs.GetAVFrameData),
          CodecEntry("FreeAVFrame", SNVCodecs.FreeAVFrame),
          CodecEntry("FreeAVCodec", SNVCodecs.FreeAVCodec),
          CodecEntry("GetMajorVersion", SNVCodecs.GetMajorVersion),
          CodecEntry("GetMinorVersion", SNVCodecs.GetMinorVersion),
          CodecEntry("GetBugfixVersion", SNVCodecs.GetBugfixVersion)});
  return binding;
}

// Loaded while the program loads, freed when it unloads.
struct TLoadAtProgramLoad {
  TLoadAtProgramLoad() {
    // Building the mutex before the binding means, by reverse destruction order, it is destroyed
    // after the binding, so it exists for the whole time the library can be loaded.
    CodecLock();
    LoadCodecsLibrary();
  }
  ~TLoadAtProgramLoad() { UnloadCodecsLibrary(); }
} loadAtProgramLoad;

}  // namespace

bool CodecsLibraryLoaded() { return Binding().Loaded(); }
bool LoadCodecsLibrary() { return Binding().Load(); }
void UnloadCodecsLibrary() { Binding().Unload(); }
std::string GetCodecsLibraryFileName() { return Binding().FileName(); }
void SetCodecsLibraryFileName(std::string_view fileName) { Binding().SetFileName(fileName); }

codeclib::THandle CodecsCreateVideoDecoder(std::int32_t codecId, const codeclib::TCodecVideoDecoderParams& params) {
  std::lock_guard lock(CodecLock());
  // Checked under the lock; without the library every request yields nullptr, so kCodecH264NVIDIA
  // (4) gets nullptr just like kCodecH264 (0).
  if (SNVCodecs.CreateVideoDecoder == nullptr) return nullptr;
  return SNVCodecs.CreateVideoDecoder(codecId, &params);
}

codeclib::THandle CodecsCreateAudioEncoder(std::int32_t codecId, const codeclib::TCodecAudioParams& params) {
  std::lock_guard lock(CodecLock());
  if (SNVCodecs.CreateAudioEncoder == nullptr) return nullptr;
  return SNVCodecs.CreateAudioEncoder(codecId, &params);
}

void CodecsFreeCodec(codeclib::THandle handle) {
  // A nullptr handle returns before locking; if the library lacks FreeAVCodec the handle is left
  // as is.
  if (handle == nullptr) return;
  std::lock_guard lock(CodecLock());
  if (SNVCodecs.FreeAVCodec != nullptr) SNVCodecs.FreeAVCodec(handle);
}

}  // namespace sentrova::media
