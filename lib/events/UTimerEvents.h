#pragma once
// The timer events an action starts and the manual events of a camera, each
// list stored as one text inside another configuration.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/events/UEventActions.h"

namespace sentrova::events {

struct TEventoTimer {
  std::string Nome;
  std::string Descricao;
  std::int32_t Timer = 0;  // seconds
  TEventActions EventActions;
  bool CancelOnEvent = false;
  std::string CancelOnEventEvents;
};
BOOST_DESCRIBE_STRUCT(TEventoTimer, (), (Nome, Descricao, Timer, EventActions, CancelOnEvent, CancelOnEventEvents))

struct TListaEventosTimer {
  std::vector<TEventoTimer> Eventos;
};

struct TManualEvent {
  std::string Name;
  std::string Description;
  TEventActions EventActions;
};
BOOST_DESCRIBE_STRUCT(TManualEvent, (), (Name, Description, EventActions))
using TManualEventArray = std::vector<TManualEvent>;

// "CO:<count>", then "EV<i>:" + the event's items ("NO", "DE", "TM", "EA" the
// Base64 of its event actions, "COE" "1"/"0", "COES"), as a parameter string;
// packed as UTF-8, zlib and Base64 when compress.
std::string TimerEventsToText(const TListaEventosTimer& list, bool compress);
// True when every event read (a timer needs a name); after the first failure
// the rest stay empty. Counts never size the list beyond the items present; a
// packed text that unpacks beyond the library's cap gives no events and false.
bool ParseTimerEventArray(std::string_view text, TListaEventosTimer& list, bool decompress);
// The same over manual events (a name that is not blank).
bool ParseManualEventArray(std::string_view text, TManualEventArray& events, bool decompress);

}  // namespace sentrova::events
