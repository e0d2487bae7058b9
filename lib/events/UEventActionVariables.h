#pragma once
// Placeholder objects in the object lists of event actions: the object that
// raised the event, the camera assigned to it, the plate-recognition
// configuration assigned to it. A configuration screen offers them; when the
// event fires they are replaced by the real objects.
#include <cstdint>
#include <string>
#include <vector>

#include "lib/events/USystemObjectLists.h"
#include "lib/events/USystemObjects.h"

namespace sentrova::events {

// One replacement: the placeholder and the real object it stands for.
struct TEventActionVariableSystemObjectsReplaceData {
  TQUID VariableQUID;
  TSystemObjectData ReplaceWith;
  static TEventActionVariableSystemObjectsReplaceData Create(const TQUID& variableQUID,
                                                             const TSystemObjectData& replaceWith) {
    return {variableQUID, replaceWith};
  }
};
using TEventActionVariableSystemObjectsReplaceDataArray = std::vector<TEventActionVariableSystemObjectsReplaceData>;

class TEventActionVariableSystemObjects {
 public:
  enum class TEventActionVariableSystemObjectType : std::uint8_t {
    vsoUnknown,
    vsoObjectTriggeredEvent,
    vsoAssignedCamera,
    vsoAssignedLPRConfiguration,
  };

  // The placeholder's fixed QUID (stored configurations refer to it), its
  // name and its translated description; empty for vsoUnknown.
  static TQUID VariableQUID(TEventActionVariableSystemObjectType kind);
  static std::string VariableName(TEventActionVariableSystemObjectType kind);
  static std::string VariableDescription(TEventActionVariableSystemObjectType kind);

  // Adds the placeholder, typed objectType, unless the list holds it already.
  static void AddVariableSystemObject(TEventActionVariableSystemObjectType kind, TSystemObjectType objectType,
                                      TSystemObjectDataList& systemObjects);
  static bool IsVariableSystemObject(const TQUID& quid);
  static TEventActionVariableSystemObjectType GetVariableSystemObjectType(const TQUID& quid);

  // Every entry whose QUID is a VariableQUID of variables (the first match) is
  // replaced in place by its ReplaceWith; true when any was.
  static bool ReplaceVariableSystemObjects(const TEventActionVariableSystemObjectsReplaceDataArray& variables,
                                           TSystemObjectDataList& systemObjects);
  // Over the list's text form; the text is rewritten only when something was
  // replaced.
  static bool ReplaceVariableSystemObjects(const TEventActionVariableSystemObjectsReplaceDataArray& variables,
                                           std::string& systemObjects, TSystemObjectType defaultObjectStringType);
  // Over the list's binary form, the same way.
  static bool ReplaceVariableSystemObjects(const TEventActionVariableSystemObjectsReplaceDataArray& variables,
                                           TBytes& systemObjects);
};

}  // namespace sentrova::events
