/*
 * Tests TDriverConnectionState: what SetStatus tells the caller about a new status, and the text
 * built from four translation keys with the message inserted as plain data. It also tests
 * time-outs, measured on a manual tick source and including across the 32-bit counter wrap.
 */
#include "lib/media/drivers/UDeviceDriverStatus.h"

#include <gtest/gtest.h>

#include "lib/base/UTickSource.h"

namespace sentrova::media {
namespace {

using enum TDriverConnectionStatus;
using enum TDriverStatusChange;

// Translation keys in the order the state uses them; the fourth is the error text, as the
// missing-key check below shows.
constexpr TDriverStatusTexts kTexts{"IDS_34047", "IDS_34024", "IDS_34025", "IDS_34026"};

TEST(LibMediaDriverStatus, SetStatusAnswersWhatTheCallerMustDo) {
  sentrova::base::TManualTickSource clock(1000);
  TDriverConnectionState state(kTexts);
  EXPECT_EQ(state.SetStatus(dcsConnecting, "a"), dscChanged);
  EXPECT_EQ(state.SetStatus(dcsConnecting, "a"), dscNone);
  EXPECT_EQ(state.SetStatus(dcsConnecting, "A"), dscNone);  // messages compare ignoring case
  EXPECT_EQ(state.Snapshot().Text, "Conexão: a");

  EXPECT_EQ(state.SetStatus(dcsError, "a"), dscChanged);
  clock.Advance(500);
  EXPECT_EQ(state.SetStatus(dcsDisconnected, ""), dscKept);  // an error is not replaced by "disconnected"
  const auto kept = state.Snapshot();
  EXPECT_EQ(kept.Status, dcsError);
  EXPECT_EQ(kept.Message, "a");
  EXPECT_EQ(kept.Text, "Erro: a");
  // The kept call still stamps the activity time: 1000 plus the 500 advanced.
  EXPECT_EQ(kept.LastActivityTick, 1500u);
}

TEST(LibMediaDriverStatus, TextsTakeTheMessageAsData) {
  struct TCase {
    TDriverConnectionStatus Status;
    const char* Message;
    const char* Text;
  };
  for (const TCase& c : {TCase{dcsDisconnected, "x", "Desconectado..."}, TCase{dcsConnecting, "a", "Conexão: a"},
                         TCase{dcsActive, "a", "Mídia: a"}, TCase{dcsError, "a", "Erro: a"},
                         TCase{dcsConnecting, "%s%d", "Conexão: %s%d"}}) {
    TDriverConnectionState state(kTexts);
    state.SetStatus(c.Status, c.Message);
    EXPECT_EQ(state.Snapshot().Text, c.Text) << c.Message;
  }
  // A key missing in the translations shows itself.
  EXPECT_EQ(DriverStatusText({"IDS_X0", "IDS_X1", "IDS_X2", "IDS_X3"}, dcsError, "a"), "IDS_X3");
}

TEST(LibMediaDriverStatus, TimeOuts) {
  struct TCase {
    const char* Name;
    TDriverConnectionStatus Status;
    bool Frame;
    std::uint32_t Elapsed;
    bool TimedOut;
    std::uint32_t TimedOutTime;
    std::uint32_t InactivityTime;
  };
  // The timeout is 5000 ms. With a frame, 7000 ms elapsed gives a timed-out time and an inactivity
  // of 7000 - 5000 = 2000. Without a frame, the timed-out time is the whole 7000.
  const TCase cases[] = {
      {"receiving, frame, 7000 ms", dcsActive, true, 7000, true, 2000, 2000},
      {"receiving, frame, 3000 ms", dcsActive, true, 3000, false, 0, 0},
      {"receiving, no frame", dcsActive, false, 7000, true, 7000, 2000},
      {"connecting, 3000 ms", dcsConnecting, false, 3000, true, 3000, 0},
  };
  for (const TCase& c : cases) {
    // 0xFFFFF000 is 4096 ticks below 2^32. The 7000 ms cases wrap the counter, while the 3000 ms
    // ones stay below it.
    sentrova::base::TManualTickSource clock(0xFFFFF000);  // across the wrap of the counter
    TDriverConnectionState state(kTexts);
    state.SetStatus(c.Status, "m");
    if (c.Frame) state.FrameReceived();
    clock.Advance(c.Elapsed);
    EXPECT_EQ(state.TimedOut(5000), c.TimedOut) << c.Name;
    EXPECT_EQ(state.TimedOutTime(5000), c.TimedOutTime) << c.Name;
    EXPECT_EQ(state.InactivityTime(5000), c.InactivityTime) << c.Name;
  }
}

}  // namespace
}  // namespace sentrova::media
