#pragma once
// What an event-raising configuration does when its event fires: the actions,
// who receives the client notifications and the event's colour; stored as
// named parameters of its owner, as a blob of its own, or read from the older
// text form.
#include <string>
#include <string_view>

#include "lib/base/UCommParams.h"
#include "lib/events/UEventActionRecords.h"
#include "lib/events/UEventsLibrary.h"

namespace sentrova::events {

struct TEventActionsReceivers {
  std::string UserGroups;
  std::string Users;
  void SetDefaults() { *this = TEventActionsReceivers{}; }
};
BOOST_DESCRIBE_STRUCT(TEventActionsReceivers, (), (UserGroups, Users))

struct TEventActions {
  TBytes Actions;  // array form of TEventActionRecordArray
  TEventActionsReceivers Receivers;
  TEventColor Color = TEventColor::ecNone;

  static TEventActions Empty() { return {}; }
  void SetDefaults() { *this = TEventActions{}; }

  // Bytes "Actions", String "ReceiversUserGroups", String "ReceiversUsers",
  // String "Color" (the code), behind the (dotted) prefix.
  void SaveParams(sentrova::base::TCommParams& params, std::string prefix) const;
  // The defaults, then each value present; an unknown colour code keeps ecNone.
  void ReadParams(const sentrova::base::TCommParams& params, std::string prefix);
  TBytes Serialize() const;
  bool Deserialize(const TBytes& data);
  // The older text form (optionally packed). False when a packed text unpacks
  // beyond the library's cap or an output entry's device type is not a number;
  // the record is then at its defaults.
  bool Deserialize(std::string_view oldFormat, bool decompress);
  // newFormat when it is not empty, else the older form.
  bool Deserialize(const TBytes& newFormat, std::string_view oldFormat, bool decompressOldFormat);

  bool GetActions(TEventActionRecordArray& actionArray) const;
  void SetActions(const TEventActionRecordArray& actionArray);
  // "(description), (description)"; empty when the actions do not read.
  std::string GetSelectedActionDescriptions() const;
  // Every action replaces its placeholders; Actions is rewritten when any did.
  bool ReplaceVariableSystemObjects(const TVariables& variables);

  friend bool operator==(const TEventActions& a, const TEventActions& b) {
    return a.Actions == b.Actions && a.Receivers.UserGroups == b.Receivers.UserGroups &&
           a.Receivers.Users == b.Receivers.Users && a.Color == b.Color;
  }
};
BOOST_DESCRIBE_STRUCT(TEventActions, (), (Actions, Receivers, Color))

}  // namespace sentrova::events
