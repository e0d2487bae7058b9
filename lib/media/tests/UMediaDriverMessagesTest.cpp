/*
 * Checks the table of media driver messages: each row holds an enum ID, a message type and text
 * translated from a resource key. Its position in the table must match the literal list, whose
 * keys are not in numeric order. MediaDriverMessage on midNone gives an empty row, and
 * MediaDriverMessageList returns rows in the order their IDs were asked for. A second test runs
 * eight reader threads during 200 language notifications and checks that each table a reader holds
 * stays whole.
 */
#include "lib/media/drivers/UMediaDriverMessages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/describe/enum_to_string.hpp>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/ULocalization.h"
#include "lib/base/UTraducao.h"

namespace sentrova::media {
namespace {

using enum TMediaDriverMessageType;

TEST(LibMediaDriverMessages, TableHoldsTheRowsInOrder) {
  struct TRow {
    const char* ID;
    TMediaDriverMessageType MsgType;
    const char* Key;
  };
  const TRow expected[] = {
      {"midNotSupFrameRateResolutionImageQuality", cmtInfo, "IDS_10000"},
      {"midConfigFrameRateResolutionImageQuality", cmtInfo, "IDS_10001"},
      {"midObsFrameRateResolutionImageQuality", cmtInfo, "IDS_10002"},
      {"midNotSupResolutionImageQuality", cmtInfo, "IDS_10003"},
      {"midConfigResolutionImageQuality", cmtInfo, "IDS_10004"},
      {"midObsResolutionImageQuality", cmtInfo, "IDS_10005"},
      {"midNotSupHTTPPushFrameRateResolutionImageQuality", cmtInfo, "IDS_10006"},
      {"midFrameRateLimiter", cmtAttention, "IDS_10007"},
      {"midNotSupFrameRate", cmtInfo, "IDS_10008"},
      {"midObsFrameRate", cmtInfo, "IDS_10009"},
      {"midNotSupImageQuality", cmtInfo, "IDS_10010"},
      {"midConfigImageQuality", cmtInfo, "IDS_10011"},
      {"midObsImageQuality", cmtInfo, "IDS_10012"},
      {"midNotSupFrameRateImageQuality", cmtInfo, "IDS_10013"},
      {"midConfigFrameRateImageQuality", cmtInfo, "IDS_10014"},
      {"midObsFrameRateImageQuality", cmtInfo, "IDS_10015"},
      {"midNotSupResolution", cmtInfo, "IDS_10021"},
      {"midConfigResolution", cmtInfo, "IDS_10022"},
      {"midObsResolution", cmtInfo, "IDS_10023"},
      {"midMPEG4Compliant", cmtAttention, "IDS_10016"},
      {"midConfigMJPEG", cmtAttention, "IDS_10017"},
      {"midConfigMPEG4", cmtAttention, "IDS_10018"},
      {"midConfigH264", cmtAttention, "IDS_10024"},
      {"midConfigH265", cmtAttention, "IDS_10028"},
      {"midNotSupNativeMJPEG", cmtAttention, "IDS_10019"},
      {"midStreamMethodTCP", cmtAttention, "IDS_10020"},
      {"midDisableRTSP", cmtAttention, "IDS_10025"},
      {"midEnableRTSP", cmtAttention, "IDS_10026"},
      {"midDisableHTTPTransport", cmtAttention, "IDS_10027"},
  };
  // The returned handle keeps this table alive for its holder even after a language change
  // rebuilds it.
  const auto table = MediaDriverMessages();
  ASSERT_EQ(table->size(), std::size(expected));
  for (std::size_t i = 0; i < table->size(); ++i) {
    const TMediaDriverMessage& row = (*table)[i];
    // Unknown enum values print as "?", which no expected ID equals.
    EXPECT_STREQ(boost::describe::enum_to_string(row.ID, "?"), expected[i].ID) << i;
    EXPECT_EQ(row.MsgType, expected[i].MsgType) << i;
    // The text is compared with a translation made in the current language, not with a stored
    // literal.
    EXPECT_EQ(row.Msg, sentrova::base::TranslateText(expected[i].Key)) << i;
  }
  // Pins the last row's text in the language the tests run with.
  EXPECT_EQ(table->back().Msg,
            "Atenção: Para utilizar este perfil de vídeo corretamente, você deve desativar o transporte por HTTP.");
  EXPECT_EQ(MediaDriverMessage(TMediaDriverMessageID::midNone), TMediaDriverMessage{});
  const auto list = MediaDriverMessageList({TMediaDriverMessageID::midConfigH264, TMediaDriverMessageID::midFrameRateLimiter});
  ASSERT_EQ(list.size(), 2u);
  // Positions 22 and 7 in the expected list are midConfigH264 and midFrameRateLimiter, in the
  // order requested.
  EXPECT_EQ(list[0], (*table)[22]);
  EXPECT_EQ(list[1], (*table)[7]);
}

// Readers keep whole tables while the language changes under them (also run
// under ThreadSanitizer; see the CMake note).
TEST(LibMediaDriverMessages, LanguageChangeWhileThreadsRead) {
  const auto before = MediaDriverMessages();
  std::atomic<bool> stop{false};
  std::atomic<int> broken{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i)
    readers.emplace_back([&] {
      while (!stop) {
        const auto table = MediaDriverMessages();
        // A table with the wrong size or an empty first text counts as broken.
        if (table->size() != kMediaDriverMessageCount || table->front().Msg.empty()) ++broken;
        (void)MediaDriverMessage(TMediaDriverMessageID::midEnableRTSP);
      }
    });
  // Each notification causes the table to be rebuilt while readers are reading.
  for (int i = 0; i < 200; ++i) sentrova::base::LanguageNotifier().Notify();
  stop = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(broken, 0);
  // A rebuilt table is a new object, yet the old handle still holds all kMediaDriverMessageCount
  // rows.
  EXPECT_NE(MediaDriverMessages(), before);  // rebuilt, while the old one stayed whole for its holder
  EXPECT_EQ(before->size(), kMediaDriverMessageCount);
}

}  // namespace
}  // namespace sentrova::media
