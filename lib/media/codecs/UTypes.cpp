/*
 * Holds the shared media helpers behind the declarations in UTypes.h. The two default profile
 * names are cached in one function-local record under a reader/writer lock; a unit object
 * subscribes UpdateProfileNameTexts to the language notifier at load, and readers fill the cache
 * themselves if no update has run yet. The rest is stateless: display names for enum values, the
 * grouping of frame-type codes into codecs, the G.726 bit-order mapping, TScale persistence
 * through a TCommParams set, and the parser that turns an areas text into a linked list of scaled
 * rectangles.
 */
#include "lib/media/codecs/UTypes.h"

#include <charconv>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "lib/base/UCommParams.h"
#include "lib/base/ULocalization.h"
#include "lib/base/UTraducao.h"

namespace sentrova::media {

namespace {

// Taken stays false until the first UpdateProfileNameTexts, which tells ReadName whether the two
// strings hold translations yet.
struct TProfileNames {
  std::shared_mutex Lock;
  bool Taken = false;
  std::string Recording;
  std::string Viewing;
};

TProfileNames& ProfileNames() {
  static TProfileNames names;
  return names;
}

// The pointer to member picks which of the two strings to copy, so both public getters share one
// path. The copy is made under the shared lock, so the caller never sees a string while it is
// being replaced.
std::string ReadName(std::string TProfileNames::*name) {
  TProfileNames& names = ProfileNames();
  {
    std::shared_lock guard(names.Lock);
    if (names.Taken) return names.*name;
  }
  // The shared lock is released by the scope above before this call, because
  // UpdateProfileNameTexts takes the unique lock on the same mutex and would block against a lock
  // this thread still held.
  UpdateProfileNameTexts();
  std::shared_lock guard(names.Lock);
  return names.*name;
}

// The unit follows the active language from the moment the program loads.
struct TTypesUnit {
  // Runs during static initialisation of this unit, so the subscription is in place before any
  // code of the program reads a name.
  TTypesUnit() {
    (void)ProfileNames();  // outlives the unit, which unsubscribes on the way out
    sentrova::base::LanguageNotifier().Subscribe(&UpdateProfileNameTexts, true);
  }
  ~TTypesUnit() { sentrova::base::LanguageNotifier().Unsubscribe(&UpdateProfileNameTexts); }
};
// Only its construction and destruction matter; nothing reads it.
const TTypesUnit typesUnit;

}  // namespace

// Both texts are translated before the lock is taken, so the unique lock is held only for the two
// moves. Concurrent calls are harmless: the last one to take the lock decides the stored texts.
void UpdateProfileNameTexts() {
  std::string recording = sentrova::base::TranslateText("IDS_16000");
  std::string viewing = sentrova::base::TranslateText("IDS_16002");
  TProfileNames& names = ProfileNames();
  std::unique_lock guard(names.Lock);
  names.Recording = std::move(recording);
  names.Viewing = std::move(viewing);
  names.Taken = true;
}

std::string RecordingProfileName() { return ReadName(&TProfileNames::Recording); }

std::string ViewingProfileName() { return ReadName(&TProfileNames::Viewing); }

std::string TransportTypeToString(TTransportType type) {
  switch (type) {
    case TTransportType::ttAuto: return "Auto";
    case TTransportType::ttTCP: return "TCP";
    case TTransportType::ttUDP: return "UDP";
  }
  // Reached only by a value cast into the enum from outside its three enumerators.
  return {};
}

std::string VideoCompressionTypeToString(TVideoCompressionType type) {
  using enum TVideoCompressionType;
  switch (type) {
    case vcNone: return {};
    case vcJPEG: return "Motion JPEG";
    case vcJPEG2000: return "JPEG 2000";
    case vcMPEG4: return "MPEG-4";
    case vcH263: return "H.263";
    case vcH264: return "H.264";
    case vcH265: return "H.265";
    case vcMxPEG: return "MxPEG";
  }
  return {};
}

TVideoCompressionType VideoFrameTypeToCompression(std::uint16_t frameType) {
  using enum TVideoCompressionType;
  // Each codec owns a numeric block of codes, e.g. 301 lies in 300..302 and gives vcH264. No code
  // maps to vcJPEG2000, so this function never returns it.
  if (frameType == vftJPEG || frameType == vftJPEG10 || frameType == vftJPEG11) return vcJPEG;
  if (frameType >= vftMPEG4Key && frameType <= vftMPEG4_103) return vcMPEG4;
  if (frameType >= vftH263Key && frameType <= vftH263_205) return vcH263;
  if (frameType >= vftH264I && frameType <= vftH264B) return vcH264;
  if (frameType >= vftH265I && frameType <= vftH265B) return vcH265;
  if (frameType == vftMxPEGKey || frameType == vftMxPEG_501) return vcMxPEG;
  return vcNone;
}

bool IsKeyVideoFrameType(std::uint16_t frameType) {
  switch (frameType) {
    case vftJPEG:
    case vftJPEG10:
    case vftJPEG11:
    case vftMPEG4Key:
    case vftH263Key:
    case vftH264I:
    case vftH265I:
    case vftMxPEGKey: return true;
    default: return false;
  }
}

TAudioCompressionType AudioFrameTypeToCompression(std::uint16_t frameType) {
  using enum TAudioCompressionType;
  if (frameType == aftPCM) return actPCM;
  if (frameType == aftG711ALaw || frameType == aftG711MuLaw) return actG711;
  // The range 400..407 spans both G.726 bit orders, so 401 and 405 both give actG726.
  if (frameType >= aftG726_16 && frameType <= aftG726_40Alt) return actG726;
  if (frameType == aftAAC800 || frameType == aftAAC801) return actAAC;
  return actNone;
}

// The two bit orders of G.726 are two runs of four codes, rate by rate.
std::uint16_t G726ToAlternateBitOrder(std::uint16_t frameType) {
  // The alternate order starts four codes higher at the same rate, e.g. 402 (32 kbit/s) gives 402
  // - 400 + 404 = 406. Codes already at 404..407 fall outside the range and come back as they are.
  if (frameType >= aftG726_16 && frameType <= aftG726_40)
    return static_cast<std::uint16_t>(frameType - aftG726_16 + aftG726_16Alt);
  return frameType;
}

std::uint16_t G726FromAlternateBitOrder(std::uint16_t frameType) {
  // The inverse shift, e.g. 405 gives 405 - 404 + 400 = 401.
  if (frameType >= aftG726_16Alt && frameType <= aftG726_40Alt)
    return static_cast<std::uint16_t>(frameType - aftG726_16Alt + aftG726_16);
  return frameType;
}

void TScale::SaveParams(sentrova::base::TCommParams& params, std::string prefix) const {
  params.DottedParamPrefix(prefix);
  params.CreateIntegerParam(prefix + "Min", Min);
  params.CreateIntegerParam(prefix + "Max", Max);
}

void TScale::ReadParams(const sentrova::base::TCommParams& params, std::string prefix) {
  params.DottedParamPrefix(prefix);
  // The current value is passed as the fallback, which is why Deserialize clears first to get 0
  // rather than older values.
  Min = params.ReadIntegerParam(prefix + "Min", true, Min);
  Max = params.ReadIntegerParam(prefix + "Max", true, Max);
}

TBytes TScale::Serialize() const {
  sentrova::base::TCommParams params;
  // An empty prefix, so the entries are stored under the bare names.
  SaveParams(params, {});
  return params.Serialize();
}

bool TScale::Deserialize(const TBytes& data) {
  // Cleared first so a field the bytes lack reads as 0, not as the value this object held before.
  Clear();
  sentrova::base::TCommParams params;
  params.Deserialize(data);  // bytes that do not read leave the set empty
  ReadParams(params, {});
  return true;
}

TRectListItem::~TRectListItem() {
  // Unlinks one item at a time, so that a long list does not free itself by
  // recursion.
  std::unique_ptr<TRectListItem> next = std::move(Next);
  while (next) next = std::move(next->Next);
}

void FreeRectList(TRectList& list) { list.reset(); }

namespace {

// The text before the first separator, dropping it and the separator from
// text; the whole rest when the separator is missing.
std::string_view TakeUntil(std::string_view& text, char separator) {
  // For "640x480,1,2" and separator 'x' the part is "640" and text becomes "480,1,2". Without the
  // separator, substr with npos yields the whole rest and text becomes empty.
  const std::size_t at = text.find(separator);
  const std::string_view part = text.substr(0, at);
  text = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
  return part;
}

// A whole decimal 32-bit signed number.
std::optional<std::int32_t> TakeNumber(std::string_view& text, char separator) {
  const std::string_view part = TakeUntil(text, separator);
  std::int32_t value = 0;
  // from_chars takes an optional '-' but no '+' or spaces. "12a" stops early and fails the end
  // check, an empty part fails the empty check, and a value beyond 32 bits sets
  // result_out_of_range.
  const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
  if (part.empty() || error != std::errc{} || end != part.data() + part.size()) return std::nullopt;
  return value;
}

// value * target div reference, truncating toward zero; nothing for a zero
// reference or a result beyond 32 bits.
std::optional<std::int32_t> Scale(std::int32_t value, std::int32_t target, std::int32_t reference) {
  if (reference == 0) return std::nullopt;
  // The 64-bit product cannot overflow for any two 32-bit factors. Example: x 320 from reference
  // width 640 to target 1920 gives 320 * 1920 / 640 = 960.
  const std::int64_t scaled = static_cast<std::int64_t>(value) * target / reference;
  if (scaled < std::numeric_limits<std::int32_t>::min() || scaled > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(scaled);
}

}  // namespace

int AreasTextToRectList(std::string_view text, int targetHeight, int targetWidth, TRectList& list) {
  FreeRectList(list);
  int count = 0;
  std::int32_t refWidth = 0;
  std::int32_t refHeight = 0;
  while (!text.empty()) {
    // The reference size is read only at the start; once either part is non-zero it is not read
    // again. "0x0," is read each pass and then fails in Scale.
    if (refWidth == 0 && refHeight == 0) {
      const auto width = TakeNumber(text, 'x');
      if (!width) return 0;
      const auto height = TakeNumber(text, ',');
      if (!height) return 0;
      refWidth = *width;
      refHeight = *height;
    }
    // A text holding only the reference size returns 0, the same value an error returns.
    if (text.empty()) break;
    const auto x1 = TakeNumber(text, ',');
    // Each number is taken only if the previous one parsed, so a set y2 implies all four are set.
    const auto x2 = x1 ? TakeNumber(text, ',') : std::nullopt;
    const auto y1 = x2 ? TakeNumber(text, ',') : std::nullopt;
    // When the final '-' is missing, TakeUntil hands back the whole rest as y2.
    const auto y2 = y1 ? TakeNumber(text, '-') : std::nullopt;
    if (!y2) return 0;
    // Trace for "640x480,0,320,0,240" with target 1920x1080: left 0, right 960, top 0, bottom 540.
    // X1 and X2 become left and right, Y1 and Y2 top and bottom, with no check on their order.
    const auto left = Scale(*x1, targetWidth, refWidth);
    const auto right = Scale(*x2, targetWidth, refWidth);
    const auto top = Scale(*y1, targetHeight, refHeight);
    const auto bottom = Scale(*y2, targetHeight, refHeight);
    if (!left || !right || !top || !bottom) return 0;
    auto item = std::make_unique<TRectListItem>();
    item->Rect = TRect{*left, *top, *right, *bottom};
    // Each new item is put at the head, so the list ends up in reverse text order.
    item->Next = std::move(list);
    list = std::move(item);
    ++count;
  }
  return count;
}

}  // namespace sentrova::media
