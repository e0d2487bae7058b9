#include "lib/media/drivers/UMediaDriverMessages.h"

#include <array>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string_view>

#include "lib/base/ULocalization.h"
#include "lib/base/UTraducao.h"

namespace sentrova::media {

namespace {

using enum TMediaDriverMessageID;
using enum TMediaDriverMessageType;

struct TMessageRow {
  TMediaDriverMessageID ID;
  TMediaDriverMessageType MsgType;
  std::string_view Key;
};

constexpr std::array<TMessageRow, kMediaDriverMessageCount> kRows{{
    {midNotSupFrameRateResolutionImageQuality, cmtInfo, "IDS_10000"},
    {midConfigFrameRateResolutionImageQuality, cmtInfo, "IDS_10001"},
    {midObsFrameRateResolutionImageQuality, cmtInfo, "IDS_10002"},
    {midNotSupResolutionImageQuality, cmtInfo, "IDS_10003"},
    {midConfigResolutionImageQuality, cmtInfo, "IDS_10004"},
    {midObsResolutionImageQuality, cmtInfo, "IDS_10005"},
    {midNotSupHTTPPushFrameRateResolutionImageQuality, cmtInfo, "IDS_10006"},
    {midFrameRateLimiter, cmtAttention, "IDS_10007"},
    {midNotSupFrameRate, cmtInfo, "IDS_10008"},
    {midObsFrameRate, cmtInfo, "IDS_10009"},
    {midNotSupImageQuality, cmtInfo, "IDS_10010"},
    {midConfigImageQuality, cmtInfo, "IDS_10011"},
    {midObsImageQuality, cmtInfo, "IDS_10012"},
    {midNotSupFrameRateImageQuality, cmtInfo, "IDS_10013"},
    {midConfigFrameRateImageQuality, cmtInfo, "IDS_10014"},
    {midObsFrameRateImageQuality, cmtInfo, "IDS_10015"},
    {midNotSupResolution, cmtInfo, "IDS_10021"},
    {midConfigResolution, cmtInfo, "IDS_10022"},
    {midObsResolution, cmtInfo, "IDS_10023"},
    {midMPEG4Compliant, cmtAttention, "IDS_10016"},
    {midConfigMJPEG, cmtAttention, "IDS_10017"},
    {midConfigMPEG4, cmtAttention, "IDS_10018"},
    {midConfigH264, cmtAttention, "IDS_10024"},
    {midConfigH265, cmtAttention, "IDS_10028"},
    {midNotSupNativeMJPEG, cmtAttention, "IDS_10019"},
    {midStreamMethodTCP, cmtAttention, "IDS_10020"},
    {midDisableRTSP, cmtAttention, "IDS_10025"},
    {midEnableRTSP, cmtAttention, "IDS_10026"},
    {midDisableHTTPTransport, cmtAttention, "IDS_10027"},
}};

// Row i holds the id of ordinal i + 1, so an id finds its row directly.
constexpr bool RowsInIdOrder() {
  for (std::size_t i = 0; i < kRows.size(); ++i)
    if (static_cast<std::size_t>(kRows[i].ID) != i + 1) return false;
  return true;
}
static_assert(RowsInIdOrder());
static_assert(static_cast<std::size_t>(midDisableHTTPTransport) == kMediaDriverMessageCount);

// The table in force. Readers copy the pointer under a shared lock and keep the
// immutable table as long as they hold it; a rebuild swaps in a new one.
// (libstdc++'s atomic shared_ptr hides its lock from ThreadSanitizer.)
class TTable {
 public:
  std::shared_ptr<const TMediaDriverMessageList> Load() const {
    std::shared_lock guard(lock_);
    return table_;
  }
  void Store(std::shared_ptr<const TMediaDriverMessageList> table) {
    std::unique_lock guard(lock_);
    table_.swap(table);
  }  // the old table goes (when no reader holds it) outside the lock

 private:
  mutable std::shared_mutex lock_;
  std::shared_ptr<const TMediaDriverMessageList> table_;
};

TTable& Table() {
  static TTable table;
  return table;
}

// The table follows the active language from the moment the program loads.
struct TMessagesUnit {
  TMessagesUnit() {
    (void)Table();  // outlives the unit, which unsubscribes on the way out
    sentrova::base::LanguageNotifier().Subscribe(&BuildMediaDriverMessages, true);
  }
  ~TMessagesUnit() {
    sentrova::base::LanguageNotifier().Unsubscribe(&BuildMediaDriverMessages);
    Table().Store(nullptr);
  }
};
const TMessagesUnit messagesUnit;

}  // namespace

void BuildMediaDriverMessages() {
  auto table = std::make_shared<TMediaDriverMessageList>();
  table->reserve(kRows.size());
  for (const TMessageRow& row : kRows)
    table->push_back({row.ID, row.MsgType, sentrova::base::TranslateText(row.Key)});
  if (table->size() != kMediaDriverMessageCount) throw std::runtime_error("Media driver message table items error");
  Table().Store(std::move(table));
}

std::shared_ptr<const TMediaDriverMessageList> MediaDriverMessages() {
  if (auto table = Table().Load()) return table;
  BuildMediaDriverMessages();
  return Table().Load();
}

TMediaDriverMessage MediaDriverMessage(TMediaDriverMessageID id) {
  const auto index = static_cast<std::size_t>(id);
  if (index == 0 || index > kMediaDriverMessageCount) return {};
  return (*MediaDriverMessages())[index - 1];
}

TMediaDriverMessageList MediaDriverMessageList(std::initializer_list<TMediaDriverMessageID> ids) {
  const auto table = MediaDriverMessages();
  TMediaDriverMessageList list;
  list.reserve(ids.size());
  for (const TMediaDriverMessageID id : ids) {
    const auto index = static_cast<std::size_t>(id);
    if (index >= 1 && index <= table->size()) list.push_back((*table)[index - 1]);
  }
  return list;
}

}  // namespace sentrova::media
