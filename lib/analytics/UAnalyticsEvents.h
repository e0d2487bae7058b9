#pragma once
// Analytics events: the 62 event types with their numbers and texts, the event
// record an engine raises when one of its rules fires (one class per type, all
// with the same data), the factory from a type number, and the event's image
// blob (a JPEG snapshot and the object's rectangle inside it).
#include <cstdint>
#include <memory>
#include <string>

#include "lib/analytics/UAnalyticsObjects.h"
#include "lib/base/ULongEnums.h"
#include "lib/events/UEventsLibrary.h"
#include "lib/media/codecs/UImageUtils.h"

namespace sentrova::analytics {

using sentrova::base::TDateTime;

// The number travels (as an Integer where a message carries the type).
SENTROVA_LONG_ENUM(TAnalyticsEventType, std::uint8_t,
   (aeNone)(aePresence)(aeEnter)(aeExit)(aeAppear)(aeDisappear)(aeStopped)(aeLoitering)(aeDirectionFilter)
   (aeSpeedFilter)(aeCameraTampering)(aeAbandonedObjects)(aeRemovedObjects)(aeFaceDetection)(aeTailgating)
   (aeCountingLineA)(aeCountingLineB)(aeSmoke)(aeFire)(aeObjectConditionChange)(aeFollowingRoute)
   (aeSimilarity)(aeOccupancy)(aeVideoSynopsis)(aeDetection)(aeNonDetection)(aeSoundClassification)(aeQueue)
   (aeWrongDirection)(aeIllegalParking)(aeIllegalConversion)(aeVehicleDetection)(aeVehicleOverCrossLane)
   (aeLaneChange)(aeLogicalRule)(aeThermal)(aeFaceRecognition)(aeSceneChange)(aeCounter)(aeCountingLine)
   (aeObjectFilter)(aeColorFilter)(aeContinuously)(aePedestrianDetection)(aeRoadBlocked)(aePrevious)
   (aeDeepLearningFilter)(aeSmartTracking)(aeSocialDistancing)(aeIllegalVehicleDetection)(aeTrafficAccident)
   (aeIrregularConstruction)(aeIrregularParking)(aeParkingState)(aeTrafficCongestion)(aeFall)(aeFogDetection)
   (aeRunning)(aeFight)(aeHandsUp)(aeDirectionalCrossing)(aeRetriggerFilter)(aeRepeatedly))
inline constexpr int kAnalyticsEventTypeCount = 63;  // aeNone included

// Bit n for type n, eight bytes.
using TAnalyticsEventTypes = sentrova::base::TSet<TAnalyticsEventType, 8>;

// The translated text of a type: types 15 and 16 share one text, filled with
// the letter A or B; empty for 0 and numbers outside the table.
std::string AnalyticsEventTypeToText(std::int32_t eventType);
inline std::string AnalyticsEventTypeToText(TAnalyticsEventType eventType) {
  return AnalyticsEventTypeToText(static_cast<std::int32_t>(eventType));
}

class TAnalyticsEvent : public TSerializableObject {
 public:
  TAnalyticsEvent() = default;
  TAnalyticsEvent(const TAnalyticsEvent&) = delete;
  TAnalyticsEvent& operator=(const TAnalyticsEvent&) = delete;

  // The type of the class; aeNone for the base.
  virtual TAnalyticsEventType EventType() const { return TAnalyticsEventType::aeNone; }
  // A new event of the same class holding a copy of this one (Assign with the image).
  virtual std::unique_ptr<TAnalyticsEvent> Clone() const;

  // Copies the fields and the metadata; with assignMetadata the image too; an
  // Object of source is copied into this event's (made when missing), while
  // this event's Object stays when source has none.
  virtual void Assign(const TAnalyticsEvent& source, bool assignMetadata);
  void AddEventMetadata(std::string_view name, std::string_view value) { EventMetadata.Add(name, value); }

  // "ID", "RuleName", "StartTime", "EndTime", "ZoneName", "ObjectClass",
  // "Status", "EventMetadata" (text), "Metadata" (image blob), and "Object"
  // when there is one.
  bool SaveParams(TCommParams& params) override;
  // "ID", "StartTime", "EndTime" and "Status" are required; an "Object" loads
  // into this event's Object (made when missing).
  bool LoadParams(TCommParams& params) override;

  // Zero bytes when there is neither a JPEG nor a rectangle; otherwise a
  // parameter set with "JPEGData" and "Rect" (rectangle record), each only when
  // not empty.
  virtual TBytes SaveImageData() const;
  // JPEGData from "JPEGData" (empty when missing); Rect only when "Rect" is there.
  virtual void LoadImageData(const TBytes& data);

  // Makes the snapshot: with cropToRect the part of bitmap inside objRect
  // (clipped to the bitmap) and no rectangle, else bitmap and objRect; shrunk
  // to fit 500 x 500 (the rectangle scaled with it) and kept as a JPEG at
  // quality 70. False, with JPEGData and Rect empty, when the crop leaves
  // nothing or the picture cannot be encoded.
  bool SetBitmap(const sentrova::media::TFastDIB& bitmap, const TRect& objRect, bool cropToRect);
  // Decodes the snapshot into bitmap and outlines Rect in red, 3 pixels wide,
  // unless Rect is empty or the whole picture. False when it does not decode.
  bool GetBitmap(dossiva::platform::graphics::TBitmap& bitmap) const;
  // The same for an image blob alone.
  static bool GetBitmap(const TBytes& metadata, dossiva::platform::graphics::TBitmap& bitmap);
  // The blob's picture with its outline as a JPEG at quality 70; empty when it
  // does not decode.
  static TBytes GetJPEG(const TBytes& metadata);

  std::int32_t ID = 0;
  std::string RuleName;
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
  std::string ZoneName;
  std::string ObjectClass;
  std::uint8_t Status = 0;  // the engine's state code, carried as it is
  std::unique_ptr<TAnalyticsObject> Object;
  sentrova::events::TEventMetadata EventMetadata;
  TBytes JPEGData;
  TRect Rect;  // the object inside the snapshot; empty when none
};

// The class of one event type: the data of TAnalyticsEvent, answering its own number.
template <TAnalyticsEventType Type>
class TAnalyticsEventOf final : public TAnalyticsEvent {
 public:
  static constexpr TAnalyticsEventType StaticEventType = Type;
  TAnalyticsEventOf() = default;
  // A copy of copyFrom (Assign with the image).
  explicit TAnalyticsEventOf(const TAnalyticsEvent& copyFrom) { Assign(copyFrom, true); }
  TAnalyticsEventType EventType() const override { return Type; }
  std::unique_ptr<TAnalyticsEvent> Clone() const override {
    return std::make_unique<TAnalyticsEventOf>(static_cast<const TAnalyticsEvent&>(*this));
  }
};

using TAnalyticsEventPresence = TAnalyticsEventOf<TAnalyticsEventType::aePresence>;
using TAnalyticsEventEnter = TAnalyticsEventOf<TAnalyticsEventType::aeEnter>;
using TAnalyticsEventExit = TAnalyticsEventOf<TAnalyticsEventType::aeExit>;
using TAnalyticsEventAppear = TAnalyticsEventOf<TAnalyticsEventType::aeAppear>;
using TAnalyticsEventDisappear = TAnalyticsEventOf<TAnalyticsEventType::aeDisappear>;
using TAnalyticsEventStopped = TAnalyticsEventOf<TAnalyticsEventType::aeStopped>;
using TAnalyticsEventLoitering = TAnalyticsEventOf<TAnalyticsEventType::aeLoitering>;
using TAnalyticsEventDirectionFilter = TAnalyticsEventOf<TAnalyticsEventType::aeDirectionFilter>;
using TAnalyticsEventSpeedFilter = TAnalyticsEventOf<TAnalyticsEventType::aeSpeedFilter>;
using TAnalyticsEventCameraTampering = TAnalyticsEventOf<TAnalyticsEventType::aeCameraTampering>;
using TAnalyticsEventAbandonedObject = TAnalyticsEventOf<TAnalyticsEventType::aeAbandonedObjects>;
using TAnalyticsEventRemovedObject = TAnalyticsEventOf<TAnalyticsEventType::aeRemovedObjects>;
using TAnalyticsEventFaceDetection = TAnalyticsEventOf<TAnalyticsEventType::aeFaceDetection>;
using TAnalyticsEventTailgating = TAnalyticsEventOf<TAnalyticsEventType::aeTailgating>;
using TAnalyticsEventCountingLineA = TAnalyticsEventOf<TAnalyticsEventType::aeCountingLineA>;
using TAnalyticsEventCountingLineB = TAnalyticsEventOf<TAnalyticsEventType::aeCountingLineB>;
using TAnalyticsEventSmoke = TAnalyticsEventOf<TAnalyticsEventType::aeSmoke>;
using TAnalyticsEventFire = TAnalyticsEventOf<TAnalyticsEventType::aeFire>;
using TAnalyticsEventObjectConditionChange = TAnalyticsEventOf<TAnalyticsEventType::aeObjectConditionChange>;
using TAnalyticsEventFollowingRoute = TAnalyticsEventOf<TAnalyticsEventType::aeFollowingRoute>;
using TAnalyticsEventSimilarity = TAnalyticsEventOf<TAnalyticsEventType::aeSimilarity>;
using TAnalyticsEventOccupancy = TAnalyticsEventOf<TAnalyticsEventType::aeOccupancy>;
using TAnalyticsEventVideoSynopsis = TAnalyticsEventOf<TAnalyticsEventType::aeVideoSynopsis>;
using TAnalyticsEventDetection = TAnalyticsEventOf<TAnalyticsEventType::aeDetection>;
using TAnalyticsEventNonDetection = TAnalyticsEventOf<TAnalyticsEventType::aeNonDetection>;
using TAnalyticsEventSoundClassification = TAnalyticsEventOf<TAnalyticsEventType::aeSoundClassification>;
using TAnalyticsEventQueue = TAnalyticsEventOf<TAnalyticsEventType::aeQueue>;
using TAnalyticsEventWrongDirection = TAnalyticsEventOf<TAnalyticsEventType::aeWrongDirection>;
using TAnalyticsEventIllegalParking = TAnalyticsEventOf<TAnalyticsEventType::aeIllegalParking>;
using TAnalyticsEventIllegalConversion = TAnalyticsEventOf<TAnalyticsEventType::aeIllegalConversion>;
using TAnalyticsEventVehicleDetection = TAnalyticsEventOf<TAnalyticsEventType::aeVehicleDetection>;
using TAnalyticsEventVehicleOverCrossLane = TAnalyticsEventOf<TAnalyticsEventType::aeVehicleOverCrossLane>;
using TAnalyticsEventLaneChange = TAnalyticsEventOf<TAnalyticsEventType::aeLaneChange>;
using TAnalyticsEventLogicalRule = TAnalyticsEventOf<TAnalyticsEventType::aeLogicalRule>;
using TAnalyticsEventThermal = TAnalyticsEventOf<TAnalyticsEventType::aeThermal>;
using TAnalyticsEventFaceRecognition = TAnalyticsEventOf<TAnalyticsEventType::aeFaceRecognition>;
using TAnalyticsEventSceneChange = TAnalyticsEventOf<TAnalyticsEventType::aeSceneChange>;
using TAnalyticsEventCounter = TAnalyticsEventOf<TAnalyticsEventType::aeCounter>;
using TAnalyticsEventCountingLine = TAnalyticsEventOf<TAnalyticsEventType::aeCountingLine>;
using TAnalyticsEventObjectFilter = TAnalyticsEventOf<TAnalyticsEventType::aeObjectFilter>;
using TAnalyticsEventColorFilter = TAnalyticsEventOf<TAnalyticsEventType::aeColorFilter>;
using TAnalyticsEventContinuously = TAnalyticsEventOf<TAnalyticsEventType::aeContinuously>;
using TAnalyticsEventPedestrianDetection = TAnalyticsEventOf<TAnalyticsEventType::aePedestrianDetection>;
using TAnalyticsEventRoadBlocked = TAnalyticsEventOf<TAnalyticsEventType::aeRoadBlocked>;
using TAnalyticsEventPrevious = TAnalyticsEventOf<TAnalyticsEventType::aePrevious>;
using TAnalyticsEventDeepLearningFilter = TAnalyticsEventOf<TAnalyticsEventType::aeDeepLearningFilter>;
using TAnalyticsEventSmartTracking = TAnalyticsEventOf<TAnalyticsEventType::aeSmartTracking>;
using TAnalyticsEventSocialDistancing = TAnalyticsEventOf<TAnalyticsEventType::aeSocialDistancing>;
using TAnalyticsEventIllegalVehicleDetection = TAnalyticsEventOf<TAnalyticsEventType::aeIllegalVehicleDetection>;
using TAnalyticsEventTrafficAccident = TAnalyticsEventOf<TAnalyticsEventType::aeTrafficAccident>;
using TAnalyticsEventIrregularConstruction = TAnalyticsEventOf<TAnalyticsEventType::aeIrregularConstruction>;
using TAnalyticsEventIrregularParking = TAnalyticsEventOf<TAnalyticsEventType::aeIrregularParking>;
using TAnalyticsEventParkingState = TAnalyticsEventOf<TAnalyticsEventType::aeParkingState>;
using TAnalyticsEventTrafficCongestion = TAnalyticsEventOf<TAnalyticsEventType::aeTrafficCongestion>;
using TAnalyticsEventFall = TAnalyticsEventOf<TAnalyticsEventType::aeFall>;
using TAnalyticsEventFogDetection = TAnalyticsEventOf<TAnalyticsEventType::aeFogDetection>;
using TAnalyticsEventRunning = TAnalyticsEventOf<TAnalyticsEventType::aeRunning>;
using TAnalyticsEventFight = TAnalyticsEventOf<TAnalyticsEventType::aeFight>;
using TAnalyticsEventHandsUp = TAnalyticsEventOf<TAnalyticsEventType::aeHandsUp>;
using TAnalyticsEventDirectionalCrossing = TAnalyticsEventOf<TAnalyticsEventType::aeDirectionalCrossing>;
using TAnalyticsEventRetriggerFilter = TAnalyticsEventOf<TAnalyticsEventType::aeRetriggerFilter>;
using TAnalyticsEventRepeatedly = TAnalyticsEventOf<TAnalyticsEventType::aeRepeatedly>;

// A blank event of the class of the type; nullptr for 0 and numbers above 62.
std::unique_ptr<TAnalyticsEvent> CreateAnalyticsEvent(std::int32_t eventType);
inline std::unique_ptr<TAnalyticsEvent> CreateAnalyticsEvent(TAnalyticsEventType eventType) {
  return CreateAnalyticsEvent(static_cast<std::int32_t>(eventType));
}

}  // namespace sentrova::analytics
