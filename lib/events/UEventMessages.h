#pragma once
// Messages that carry events between a server and its clients: the request
// for the configured events, the reply with them, and the push of one client
// event notification. The unit registers the three with the command registry.
#include "lib/base/UCommCommand.h"
#include "lib/events/UEventNotifications.h"
#include "lib/events/UEventsLibrary.h"

namespace sentrova::events {

// Which kinds of events the requester wants listed; its fields travel by name.
class TCommCommandGetEventList : public sentrova::base::TCommCommand {
 public:
  TCommCommandGetEventList() = default;
  TCommCommandGetEventList(bool cameraEvents, bool ioDeviceEvents, bool scheduledEvents, bool globalEvents,
                           bool analyticsEvents, bool lprEvents, bool serverEvents)
      : CameraEvents(cameraEvents), IODeviceEvents(ioDeviceEvents), ScheduledEvents(scheduledEvents),
        GlobalEvents(globalEvents), AnalyticsEvents(analyticsEvents), LPREvents(lprEvents),
        ServerEvents(serverEvents) {}

  bool CameraEvents = false;
  bool IODeviceEvents = false;
  bool ScheduledEvents = false;
  bool GlobalEvents = false;
  bool AnalyticsEvents = false;
  bool LPREvents = false;
  bool ServerEvents = false;
  SENTROVA_CLASS(TCommCommandGetEventList, (TCommCommand),
                 (CameraEvents, IODeviceEvents, ScheduledEvents, GlobalEvents, AnalyticsEvents, LPREvents,
                  ServerEvents))
};

class TCommCommandEventList : public sentrova::base::TCommCommand {
 public:
  TCommCommandEventList() = default;
  explicit TCommCommandEventList(TEventDataArray events) : Events(std::move(events)) {}

  TEventDataArray Events;

  // Bytes "Events": the event array, zlib-compressed.
  bool SaveParams(sentrova::base::TCommParams& params) override;
  // A missing or undecodable "Events" reads as no events; a block that
  // unpacks beyond the library's cap gives false.
  bool LoadParams(sentrova::base::TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandEventList, (TCommCommand), ())
};

class TCommCommandEventNotification : public sentrova::base::TCommCommand {
 public:
  TCommCommandEventNotification() = default;
  explicit TCommCommandEventNotification(const TClientEventNotificationData& data) : Data(data) {}

  TClientEventNotificationData Data;

  // Bytes "Data": the notification's binary form.
  bool SaveParams(sentrova::base::TCommParams& params) override;
  bool LoadParams(sentrova::base::TCommParams& params) override;
  SENTROVA_CLASS(TCommCommandEventNotification, (TCommCommand), ())
};

// Registers the three message classes, in this order.
void RegisterEventCommands();

}  // namespace sentrova::events
