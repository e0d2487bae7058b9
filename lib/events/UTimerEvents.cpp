#include "lib/events/UTimerEvents.h"

#include <algorithm>

#include "lib/base/UStringArrays.h"
#include "lib/events/UEventsHelpers.h"

namespace sentrova::events {

using sentrova::base::AddParamItem;
using sentrova::base::GetParamItemValue;
using sentrova::base::ParamItemExists;
using sentrova::base::SplitParamString;
using sentrova::base::TStringArray;

std::string TimerEventsToText(const TListaEventosTimer& list, bool compress) {
  TStringArray events;
  for (const TEventoTimer& timer : list.Eventos) {
    TStringArray own;
    AddParamItem(own, "NO", timer.Nome);
    AddParamItem(own, "DE", timer.Descricao);
    AddParamItem(own, "TM", std::to_string(timer.Timer));
    AddParamItem(own, "EA", sentrova::base::Base64EncodeBytes(timer.EventActions.Serialize()));
    AddParamItem(own, "COE", timer.CancelOnEvent ? "1" : "0");
    AddParamItem(own, "COES", timer.CancelOnEventEvents);
    events.push_back(sentrova::base::JoinParamString(own));
  }
  const std::string text = sentrova::base::JoinCountedParamList("EV", events);
  return compress ? sentrova::base::CompressStrToBase64(text) : text;
}

namespace {

// Walks the events of a list text (packed, when decompress, with at most limit
// bytes unpacked): read(index, items of the event, whether its "EV" item was
// present and not empty) answers whether it succeeded.
template <class TEvent, class TRead>
bool ParseEventList(std::string_view text, bool decompress, std::size_t limit, std::vector<TEvent>& events,
                    TRead read) {
  events.clear();
  std::string plain(text);
  if (decompress && !UnpackBase64Text(text, plain, limit)) return false;
  const TStringArray items = SplitParamString(plain);
  std::int64_t count = 0;
  if (!ParseDecimal(GetParamItemValue(items, "CO"), count)) count = 0;
  // Never more events than items to read them from.
  events.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(items.size()))));
  // The events found once, by number: looking each one up among all items
  // would take time growing with the square of their number.
  const sentrova::base::TCountedParamList byNumber(plain, "EV");
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string* found = byNumber.Item(static_cast<std::int32_t>(i + 1));
    const std::string eventText = found != nullptr ? *found : std::string();
    if (!read(events[i], SplitParamString(eventText), !eventText.empty())) return false;
  }
  // Events beyond the items present could not have been read.
  return count <= static_cast<std::int64_t>(events.size());
}

void ReadEventActions(const TStringArray& own, TEventActions& actions) {
  actions.Deserialize(sentrova::base::Base64DecodeBytes(GetParamItemValue(own, "EA")), GetParamItemValue(own, "AC"),
                      false);
}

}  // namespace

bool ParseTimerEventArray(std::string_view text, TListaEventosTimer& list, bool decompress) {
  const auto limit = sentrova::base::kMaxTimerEventsTextSize;
  return ParseEventList(text, decompress, limit, list.Eventos,
                        [](TEventoTimer& timer, const TStringArray& own, bool) {
    timer.Nome = GetParamItemValue(own, "NO");
    timer.Descricao = GetParamItemValue(own, "DE");
    std::int64_t seconds = 0;
    timer.Timer = ParseDecimal(GetParamItemValue(own, "TM"), seconds) && seconds >= INT32_MIN && seconds <= INT32_MAX
                      ? static_cast<std::int32_t>(seconds)
                      : 5;
    ReadEventActions(own, timer.EventActions);
    timer.CancelOnEvent = GetParamItemValue(own, "COE") == "1";
    timer.CancelOnEventEvents = GetParamItemValue(own, "COES");
    return !timer.Nome.empty();
  });
}

bool ParseManualEventArray(std::string_view text, TManualEventArray& events, bool decompress) {
  const auto limit = sentrova::base::kMaxManualEventsTextSize;
  return ParseEventList(text, decompress, limit, events,
                        [](TManualEvent& event, const TStringArray& own, bool present) {
    event.Name = GetParamItemValue(own, "NO");
    event.Description = GetParamItemValue(own, "DE");
    ReadEventActions(own, event.EventActions);
    return present && !sentrova::base::Trim(event.Name).empty();
  });
}

}  // namespace sentrova::events
