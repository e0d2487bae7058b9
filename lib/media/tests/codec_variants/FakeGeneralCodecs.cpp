// A stand-in for the general codec library that decodes nothing: it answers
// what the tests script and counts the calls (see FakeGeneralCodecsScript.h).
// Built as version 4.0, so the binding keeps it.
#include <memory>
#include <mutex>
#include <vector>

#include "lib/media/codeclibs/CodecLibExport.h"
#include "lib/media/tests/codec_variants/FakeGeneralCodecsScript.h"

using namespace sentrova::media::codeclib;

namespace {

// Decoders may be made and freed on several threads (under the binding's lock);
// the tests read the counts between calls.
std::mutex lock;
// The answers last set by FakeCodecsSetScript, read under the lock by CreateVideoDecoder and
// DecodeVideoPacket; MakePicture gets them as a parameter instead.
TFakeCodecsScript script;
// Zeroed by each FakeCodecsSetScript call, so the counts only cover calls made since the script
// was last set.
TFakeCodecsCounts counts;

// The decoder handle. It keeps only the codec identifier, which DecodeVideoPacket needs to choose
// the picture layout.
struct TContext {
  std::int32_t CodecId;
};

// Each plane owns its bytes and has no row padding, so a plane's stride equals its row width in
// bytes. Planes beyond PlaneCount stay empty, with stride 0.
struct TPicture {
  std::vector<std::uint8_t> Planes[3];
  std::int32_t Strides[3] = {};
  std::int32_t PlaneCount = 0;
};

std::unique_ptr<TPicture> MakePicture(std::int32_t codecId, std::int32_t width, std::int32_t height,
                                      const TFakeCodecsScript& s) {
  auto picture = std::make_unique<TPicture>();
  // Chroma sizes round up, so a 5 by 3 picture gets 3 by 2 chroma samples.
  const std::int32_t chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
  picture->Planes[0].assign(static_cast<std::size_t>(width) * height, s.Y);
  picture->Strides[0] = width;
  // Codecs 4 and 5 give luma plus one plane of Cb, Cr byte pairs, so the stride is twice the
  // chroma width: width 16 gives stride 16 over 8 rows.
  if (codecId == 4 || codecId == 5) {
    picture->PlaneCount = 2;
    picture->Strides[1] = chromaWidth * 2;
    picture->Planes[1].resize(static_cast<std::size_t>(picture->Strides[1]) * chromaHeight);
    // The plane size is a multiple of the even stride, so i + 1 stays in range.
    for (std::size_t i = 0; i < picture->Planes[1].size(); i += 2) {
      picture->Planes[1][i] = s.Cb;
      picture->Planes[1][i + 1] = s.Cr;
    }
  } else {
    // Every other identifier gives separate Cb and Cr planes, each chroma width by chroma height.
    picture->PlaneCount = 3;
    for (int p = 1; p < 3; ++p) {
      picture->Strides[p] = chromaWidth;
      picture->Planes[p].assign(static_cast<std::size_t>(chromaWidth) * chromaHeight, p == 1 ? s.Cb : s.Cr);
    }
  }
  return picture;
}

}  // namespace

CODECLIB_EXPORT void FakeCodecsSetScript(const TFakeCodecsScript* s) {
  std::lock_guard guard(lock);
  script = *s;
  counts = {};
}

CODECLIB_EXPORT void FakeCodecsGetCounts(TFakeCodecsCounts* c) {
  std::lock_guard guard(lock);
  *c = counts;
}

// The identifier and parameters are recorded before the failure check, so tests also see rejected
// calls. A null parameter block is recorded as the default one. Creates counts only handles
// actually returned.
CODECLIB_EXPORT THandle CreateVideoDecoder(std::int32_t codecId, const TCodecVideoDecoderParams* params) {
  std::lock_guard guard(lock);
  counts.LastCodecId = codecId;
  counts.LastParams = params != nullptr ? *params : TCodecVideoDecoderParams{};
  if (script.FailCreate || codecId < 0 || codecId > 5) return nullptr;
  ++counts.Creates;
  return new TContext{codecId};
}

// Counts every call, even one with a null handle.
CODECLIB_EXPORT void FreeAVCodec(THandle context) {
  std::lock_guard guard(lock);
  ++counts.CodecsFreed;
  delete static_cast<TContext*>(context);
}

// The outputs are written before the picture check, so the caller gets size, ready flag and status
// even when no picture comes back. A picture can come with any status, and the caller owns it
// until FreeAVFrame.
CODECLIB_EXPORT THandle DecodeVideoPacket(THandle context, const std::uint8_t*, std::int32_t len,
                                          std::int32_t* width, std::int32_t* height, bool* ready,
                                          std::int32_t* status) {
  std::lock_guard guard(lock);
  ++counts.Decodes;
  counts.LastLen = len;
  *width = script.Width;
  *height = script.Height;
  *ready = script.Ready;
  *status = script.Status;
  if (!script.Picture || context == nullptr) return nullptr;
  ++counts.PicturesOut;
  return MakePicture(static_cast<TContext*>(context)->CodecId, script.Width, script.Height, script).release();
}

// No lock is needed, because only the picture itself is read.
CODECLIB_EXPORT std::int32_t GetDataPointerCount(THandle picture) {
  return picture != nullptr ? static_cast<TPicture*>(picture)->PlaneCount : 0;
}

// A null picture or an out-of-range plane gives a null pointer and stride 0 instead of failing.
CODECLIB_EXPORT void GetAVFrameData(THandle picture, std::int32_t plane, std::uint8_t** data, std::int32_t* stride) {
  auto* p = static_cast<TPicture*>(picture);
  const bool valid = p != nullptr && plane >= 0 && plane < p->PlaneCount;
  *data = valid ? p->Planes[plane].data() : nullptr;
  *stride = valid ? p->Strides[plane] : 0;
}

CODECLIB_EXPORT void FreeAVFrame(THandle picture) {
  std::lock_guard guard(lock);
  ++counts.PicturesFreed;
  delete static_cast<TPicture*>(picture);
}
