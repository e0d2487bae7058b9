/*
 * Maps event type numbers to their text and their class, and implements the base event's copying,
 * serialization and snapshot image. The snapshot travels as a nested param block ("Metadata")
 * holding the JPEG and the object rectangle. SetBitmap fills it from a bitmap, shrinking the
 * picture to fit 500 by 500, and GetBitmap decodes it and outlines the rectangle. Types run from 1
 * to kAnalyticsEventTypeCount - 1, and both tables are indexed by type minus one.
 */
#include "lib/analytics/UAnalyticsEvents.h"

#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "lib/base/UTraducao.h"

namespace sentrova::analytics {

using namespace sentrova::base;

namespace {

// The text ids of types 1 to 62.
constexpr std::array<std::string_view, kAnalyticsEventTypeCount - 1> kEventTextIds = {
    "IDS_44001", "IDS_44004", "IDS_44005", "IDS_44002", "IDS_44003", "IDS_44006", "IDS_44007", "IDS_44008", "IDS_44009", "IDS_44010", "IDS_44011", "IDS_44012", "IDS_44013", "IDS_44014", "IDS_44015", "IDS_44015", "IDS_44016", "IDS_44017", "IDS_44024", "IDS_44025", "IDS_44026", "IDS_44027", "IDS_44029", "IDS_44030", "IDS_44031", "IDS_44032", "IDS_44033", "IDS_44034", "IDS_44035", "IDS_44036", "IDS_44037", "IDS_44038", "IDS_44039", "IDS_44040", "IDS_44041", "IDS_44042", "IDS_44043", "IDS_44046", "IDS_44047", "IDS_44048", "IDS_44049", "IDS_44050", "IDS_44044", "IDS_44045", "IDS_44051", "IDS_44052", "IDS_44054", "IDS_44055", "IDS_44058", "IDS_44059", "IDS_44060", "IDS_44061", "IDS_44062", "IDS_44063", "IDS_44072", "IDS_44073", "IDS_44074", "IDS_44078", "IDS_44079", "IDS_44080", "IDS_44081", "IDS_44082"};

using TEventFactory = std::unique_ptr<TAnalyticsEvent> (*)();

// N is the event type, so each factory makes the TAnalyticsEventOf specialised for that type.
template <std::size_t N>
std::unique_ptr<TAnalyticsEvent> MakeEvent() {
  return std::make_unique<TAnalyticsEventOf<static_cast<TAnalyticsEventType>(N)>>();
}

template <std::size_t... I>
constexpr std::array<TEventFactory, sizeof...(I)> MakeFactories(std::index_sequence<I...>) {
  // The index sequence starts at 0, so I + 1 makes slot 0 create type 1, the same offset the text
  // table uses.
  return {&MakeEvent<I + 1>...};
}

// The class of types 1 to 62.
constexpr auto kEventFactories = MakeFactories(std::make_index_sequence<kAnalyticsEventTypeCount - 1>());

}  // namespace

std::string AnalyticsEventTypeToText(std::int32_t eventType) {
  // Out-of-range numbers, 0 and negatives included, give an empty string instead of indexing past
  // the table.
  if (eventType < 1 || eventType >= kAnalyticsEventTypeCount) return {};
  const std::string text = TranslateText(kEventTextIds[static_cast<std::size_t>(eventType - 1)]);
  // The two counting-line types fill the text's placeholder with their line's letter.
  if (eventType == static_cast<std::int32_t>(TAnalyticsEventType::aeCountingLineA)) return FormatPlaceholders(text, {"A"});
  if (eventType == static_cast<std::int32_t>(TAnalyticsEventType::aeCountingLineB)) return FormatPlaceholders(text, {"B"});
  return text;
}

std::unique_ptr<TAnalyticsEvent> CreateAnalyticsEvent(std::int32_t eventType) {
  // Same range check as the text lookup; a valid type yields a new object of that type's class.
  if (eventType < 1 || eventType >= kAnalyticsEventTypeCount) return nullptr;
  return kEventFactories[static_cast<std::size_t>(eventType - 1)]();
}

std::unique_ptr<TAnalyticsEvent> TAnalyticsEvent::Clone() const {
  // The copy is a plain TAnalyticsEvent, not the source's class, and it takes the image data too.
  auto copy = std::make_unique<TAnalyticsEvent>();
  copy->Assign(*this, true);
  return copy;
}

void TAnalyticsEvent::Assign(const TAnalyticsEvent& source, bool assignMetadata) {
  if (&source == this) return;
  ID = source.ID;
  RuleName = source.RuleName;
  StartTime = source.StartTime;
  EndTime = source.EndTime;
  ZoneName = source.ZoneName;
  ObjectClass = source.ObjectClass;
  Status = source.Status;
  EventMetadata.CopyFrom(source.EventMetadata);
  // The image is copied by a save and load through its param block; without assignMetadata the
  // target keeps its own JPEG and rectangle.
  if (assignMetadata) LoadImageData(source.SaveImageData());
  // A source without an object leaves the target's object as it was; otherwise the target's
  // existing object is reused and overwritten.
  if (source.Object) {
    if (!Object) Object = std::make_unique<TAnalyticsObject>();
    Object->Assign(*source.Object);
  }
}

// Every field is written, the image block even when empty; "Object" is written only when there is
// one.
bool TAnalyticsEvent::SaveParams(TCommParams& params) {
  params.CreateIntegerParam("ID", ID);
  params.CreateStringParam("RuleName", RuleName);
  params.CreateDateTimeParam("StartTime", StartTime);
  params.CreateDateTimeParam("EndTime", EndTime);
  params.CreateStringParam("ZoneName", ZoneName);
  params.CreateStringParam("ObjectClass", ObjectClass);
  params.CreateIntegerParam("Status", Status);
  params.CreateStringParam("EventMetadata", EventMetadata.Serialize());
  params.CreateBytesParam("Metadata", SaveImageData());
  if (Object) params.CreateBytesParam("Object", Object->Serialize());
  return true;
}

bool TAnalyticsEvent::LoadParams(TCommParams& params) {
  try {
    // ID, StartTime, EndTime and Status are read without a default; any exception makes LoadParams
    // return false, with the fields read so far already changed.
    ID = params.ReadIntegerParam("ID");
    RuleName = params.ReadStringParam("RuleName", true, "");
    StartTime = params.ReadDateTimeParam("StartTime");
    EndTime = params.ReadDateTimeParam("EndTime");
    ZoneName = params.ReadStringParam("ZoneName", true, "");
    ObjectClass = params.ReadStringParam("ObjectClass", true, "");
    Status = static_cast<std::uint8_t>(params.ReadIntegerParam("Status"));
    EventMetadata.Deserialize(params.ReadStringParam("EventMetadata", true, ""));
    LoadImageData(params.ReadBytesParam("Metadata", true));
    // Without an "Object" key the current object is kept.
    if (params.ParamExists("Object")) {
      if (!Object) Object = std::make_unique<TAnalyticsObject>();
      Object->Deserialize(params.ReadBytesParam("Object", true));
    }
    return true;
  } catch (...) {
    return false;
  }
}

TBytes TAnalyticsEvent::SaveImageData() const {
  // Without a JPEG or a rectangle the block is empty, so an event with no snapshot saves an empty
  // "Metadata".
  const bool hasRect = !IsRectEmpty(Rect);
  if (JPEGData.empty() && !hasRect) return {};
  TCommParams params;
  if (!JPEGData.empty()) params.CreateBytesParam("JPEGData", JPEGData);
  if (hasRect) params.CreateBytesParam("Rect", RectToRecordBytes(Rect));
  return params.Serialize();
}

void TAnalyticsEvent::LoadImageData(const TBytes& data) {
  TCommParams params;
  params.Deserialize(data);
  JPEGData = params.ReadBytesParam("JPEGData", true);
  // Rect changes only when the block has a "Rect" key, so a block without one keeps the previous
  // rectangle.
  if (params.ParamExists("Rect")) RecordBytesToRect(params.ReadBytesParam("Rect", true), Rect);
}

namespace {
constexpr std::int32_t kSnapshotSide = 500;
constexpr std::int32_t kSnapshotQuality = 70;
constexpr int kOutlineWidth = 3;
constexpr std::uint32_t kOutlineColor = 0x0000FF;  // red
}  // namespace

bool TAnalyticsEvent::SetBitmap(const media::TFastDIB& bitmap, const TRect& objRect, bool cropToRect) {
  TRect rect = objRect;  // before Rect is cleared: objRect may be this event's own
  JPEGData.clear();
  Rect = TRect{};
  media::TFastDIB picture(bitmap);
  if (cropToRect) {
    // Only the part of the rectangle inside the bitmap is kept.
    media::CropDIB(picture, media::TImageCrop::Create(rect, bitmap.Width(), bitmap.AbsHeight()),
                   media::kResampleNearest, media::kCropResize);
    // After cropping, the picture is the rectangle's content, so no rectangle is kept to outline.
    rect = TRect{};
  }
  // Failing here leaves the event with no JPEG and the empty rectangle set above.
  if (picture.IsEmpty()) return false;
  const std::int32_t width = picture.Width();
  const std::int32_t height = picture.AbsHeight();
  if (width > kSnapshotSide || height > kSnapshotSide) {
    const TRect fitted = media::FitRect(TRect{0, 0, width, height}, TRect{0, 0, kSnapshotSide, kSnapshotSide});
    // Each side is kept at 1 pixel or more, so a very thin picture still resizes to a valid size.
    const std::int32_t newWidth = std::max(fitted.Right - fitted.Left, 1);
    const std::int32_t newHeight = std::max(fitted.Bottom - fitted.Top, 1);
    media::ResizeDIB(picture, newWidth, newHeight, true);
    // The rectangle is scaled from the old size to the new one so it still frames the object in
    // the smaller picture.
    if (!IsRectEmpty(rect)) rect = ScaleRect(rect, width, height, newWidth, newHeight);
  }
  TBytes jpeg;
  // On encoding failure JPEGData stays empty and Rect stays cleared.
  if (!media::EncodeDIBToJPEG(picture, jpeg, -1, -1, false, kSnapshotQuality)) return false;
  JPEGData = std::move(jpeg);
  Rect = rect;
  return true;
}

bool TAnalyticsEvent::GetBitmap(dossiva::platform::graphics::TBitmap& bitmap) const {
  if (!media::DecodeFrameToBitmap(JPEGData, bitmap, media::TVideoDecoderType::vdJPEGIPP)) return false;
  // The rectangle comes with the image data: its sides in 64 bits, and one
  // that is empty, inverted or wholly outside the picture is drawn as none.
  const std::int64_t width = static_cast<std::int64_t>(Rect.Right) - Rect.Left;
  const std::int64_t height = static_cast<std::int64_t>(Rect.Bottom) - Rect.Top;
  // An empty or inverted rectangle, or one as large as the picture, is left undrawn while the
  // decode still counts as success.
  if (width <= 0 || height <= 0 || (width == bitmap.Width() && height == bitmap.Height())) return true;
  // A rectangle wholly left of, above, right of or below the picture is skipped; one partly inside
  // is drawn.
  if (Rect.Right < 0 || Rect.Bottom < 0 || Rect.Left >= bitmap.Width() || Rect.Top >= bitmap.Height()) return true;
  // A drawing error makes GetBitmap return false although bitmap already holds the decoded image.
  try {
    auto& canvas = bitmap.Canvas();
    canvas.Pen.Color = kOutlineColor;
    canvas.Pen.Width = kOutlineWidth;
    canvas.MoveTo(Rect.Left, Rect.Top);
    canvas.LineTo(Rect.Right, Rect.Top);
    canvas.LineTo(Rect.Right, Rect.Bottom);
    canvas.LineTo(Rect.Left, Rect.Bottom);
    canvas.LineTo(Rect.Left, Rect.Top);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Draws a stored "Metadata" block without an event: a temporary event loads the block and draws
// it.
bool TAnalyticsEvent::GetBitmap(const TBytes& metadata, dossiva::platform::graphics::TBitmap& bitmap) {
  TAnalyticsEvent event;
  event.LoadImageData(metadata);
  return event.GetBitmap(bitmap);
}

TBytes TAnalyticsEvent::GetJPEG(const TBytes& metadata) {
  // The decoded picture, outline included, is encoded again at the snapshot quality; any failure
  // gives an empty result.
  const auto bitmap = media::CreateBitmap24Bit();
  TBytes jpeg;
  if (!GetBitmap(metadata, *bitmap) || !media::EncodeBitmapToJPEG(*bitmap, jpeg, -1, -1, false, kSnapshotQuality))
    return {};
  return jpeg;
}

}  // namespace sentrova::analytics
