// Feeds arbitrary bytes to the readers of the events library: every registered
// message class loads them as its parameter set, the object records and lists
// read them as their binary form, and the text forms read them as text. Nothing
// may raise or crash, and what loads must save again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/base/UCommCommand.h"
#include "lib/base/fuzz/UFuzzCommands.h"
#include "lib/events/UAudit.h"
#include "lib/events/UEventActions.h"
#include "lib/events/UEventMessages.h"
#include "lib/events/UEventNotifications.h"
#include "lib/events/UExtendedColumns.h"
#include "lib/events/USystemObjectMessages.h"
#include "lib/events/UTextVariables.h"
#include "lib/events/UTimerEvents.h"
#include "lib/events/UUserInfo.h"
#include "lib/events/UUserMessages.h"

using namespace sentrova::base;
using namespace sentrova::events;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TBytes bytes(data, data + size);

  FuzzEveryRegisteredCommand(bytes);

  TSystemObjectData object;
  if (object.Deserialize(bytes)) object.Serialize();
  TSystemObjectDataList objects(TSimpleDataListOptions{TSimpleDataListOption::loSorted});
  objects.Deserialize(bytes);
  TRegistrationExtendedColumns columns;
  columns.Deserialize(bytes);
  TAuditList audit;
  audit.Deserialize(bytes);
  TEventData event;
  if (event.Deserialize(bytes)) event.Serialize();
  TEventDataArray events;
  DeserializeEventDataArray(events, bytes);
  TClientEventNotificationData notification;
  if (notification.Deserialize(bytes)) notification.Serialize();
  TEventActions actions;
  actions.Deserialize(bytes);
  TEventActionRecordArray actionArray;
  actions.GetActions(actionArray);
  for (auto& action : actionArray) {
    TEventActionHTTPRequestData request;
    action.ReadActionData(request);
  }

  TDadosUsuario user;
  if (user.Deserialize(bytes)) {
    user.Serialize();
    user.ExtendedColumns();
  }
  TUserGroupDataList groups;
  groups.Deserialize(bytes);
  TUsersOptions options;
  if (options.Deserialize(bytes)) options.LDAP.ReadPassword();
  TExtendedUserInfoList infos;
  infos.Deserialize(bytes);
  TDomainUserGroupDataList domainGroups;
  domainGroups.Deserialize(bytes);

  const std::string text(bytes.begin(), bytes.end());
  TSystemObjectsRightsList rights;
  if (SystemObjectsRightsFromText(text, rights, false)) {
    TSystemObjectsRightsDictionary dictionary;
    rights.SaveToDictionary(dictionary);
  }
  SystemObjectsRightsFromText(text, rights, true);
  object.LoadObjectID(text, TSystemObjectType::soCamera);
  objects.LoadFromString(text, TSystemObjectType::soCamera);
  objects.SaveToString();
  TEventID chain;
  TEventIDHelper::Load(chain, text);
  TEventActions older;
  older.Deserialize(text, false);
  older.Deserialize(text, true);
  TListaEventosTimer timers;
  if (ParseTimerEventArray(text, timers, false)) TimerEventsToText(timers, false);
  ParseTimerEventArray(text, timers, true);
  TManualEventArray manual;
  ParseManualEventArray(text, manual, false);
  TTextVariables::ReplaceVariables(text, [&](const std::string& name, std::string& value) {
    value = text;  // every value is the text itself, so keys narrow it as lines and as JSON
    return !name.empty();
  });
  return 0;
}
