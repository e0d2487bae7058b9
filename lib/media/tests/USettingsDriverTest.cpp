// The settings driver's save sequence with a test driver that records what it
// sends, its loop pumped here and the time-out shortened.
#include "lib/media/devices/USettingsDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "lib/base/USharedTimer.h"
#include "platform/messages/MessageLoop.h"

namespace sentrova::media {
namespace {

using namespace std::chrono_literals;

// Stands in for a device driver. It records each send or batch in Log, and when built with answer
// set it posts a confirmation back through this thread's message loop for each one.
class TTestSettingsDriver : public TSettingsDriver {
 public:
  explicit TTestSettingsDriver(bool answer = false) : TSettingsDriver(TCameraConnectionData{}), answer_(answer) {
    // The timer interval is the wait for each answer, and 20 keeps the tests with a silent device
    // short.
    Timer().SetInterval(20);
    // The handlers only log or count, so the tests can check the order of notifications.
    OnSaveParameterFailed = [this](TSettingsDriver&, const std::string& p) { Log.push_back("failed " + p); };
    OnSaveComplete = [this](TSettingsDriver&) { Log.push_back("complete"); };
    OnConnectionStatus = [this](TSettingsDriver&) { ++StatusEvents; };
  }
  void SendParameter(const std::string& parameter) override {
    Log.push_back("send " + parameter);
    // The answer is posted rather than given at once, so it arrives after SendParameter has
    // returned, in a later pass of the loop.
    if (answer_) Post([this] { Answer(); });
  }
  void SendParameters(const TDeviceSettingsRawValuesList& list) override {
    Log.push_back("batch " + std::to_string(list.Count()));
    if (answer_) Post([this] { Answer(); });
  }
  // Counts each wait for an answer that expired.
  void SaveTimedOut() override { ++TimeOuts; }

  // Pumps this thread's loop until done holds (at most 10 s).
  void PumpUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    // Waits up to 10 ms for a message before checking done again.
    while (!done() && std::chrono::steady_clock::now() < limit)
      dossiva::platform::messages::WaitMessage(10ms);
  }
  void PumpUntilSaved() {
    PumpUntil([this] { return !Saving(); });
  }

  std::vector<std::string> Log;
  int StatusEvents = 0;
  int TimeOuts = 0;
  // Runs after each answer has been handed to the driver.
  std::function<void()> AfterAnswer;

 private:
  // The device's "OK", handed over the way a driver's socket thread hands it.
  void Answer() {
    // ParameterSaved confirms the pending line or batch to the driver before AfterAnswer runs.
    ParameterSaved();
    if (AfterAnswer) AfterAnswer();
  }
  bool answer_;
};

// Three values are changed from their defaults (5 to 6, "a" to "b", on to off) and one is left
// alone, so a save sends exactly three lines.
void AddThreeValues(TSettingsDriver& driver) {
  driver.Settings.AddIntegerValue("Image.Brightness=5", "", 0, 100)->SetValue(6);
  driver.Settings.AddStringValue("Name=a", "")->SetValue("b");
  driver.Settings.AddBooleanValue("Audio=on", "", "on", "off")->SetValue(false);
  driver.Settings.AddStringValue("Unchanged=x", "");
}

TEST(LibMediaSettingsDriver, NothingChangedCompletesWithoutSending) {
  TTestSettingsDriver driver;
  EXPECT_EQ(driver.Timer().Interval(), 20u);
  EXPECT_EQ(TSettingsDriver::kSaveTimeout, 10000u);
  driver.Settings.AddStringValue("Name=a", "");
  driver.SaveSettings();
  EXPECT_EQ(driver.Status(), sdsComplete);
  EXPECT_EQ(driver.StatusText(), "Completo");
  EXPECT_TRUE(driver.Saving());  // until the posted completion runs
  EXPECT_TRUE(driver.Log.empty());
  driver.PumpUntilSaved();
  // The completion is reported even though no line was sent.
  EXPECT_EQ(driver.Log, std::vector<std::string>{"complete"});
}

TEST(LibMediaSettingsDriver, SilentDeviceGetsEachLineTwice) {
  TTestSettingsDriver driver;
  AddThreeValues(driver);
  driver.SaveSettings();
  EXPECT_EQ(driver.Status(), sdsConfiguring);
  EXPECT_EQ(driver.StatusText(), "Configurando o dispositivo...");
  driver.PumpUntilSaved();
  // Sends happen in the save's own steps, the notifications afterwards.
  std::vector<std::string> sends, notifications;
  for (const auto& entry : driver.Log) (entry.starts_with("send") ? sends : notifications).push_back(entry);
  // With no answer, each line is sent, waited on, sent once more and then given up, so 3 lines x 2
  // waits = 6 time-outs.
  EXPECT_EQ(sends, (std::vector<std::string>{"send Image.Brightness=6", "send Image.Brightness=6", "send Name=b",
                                             "send Name=b", "send Audio=off", "send Audio=off"}));
  EXPECT_EQ(notifications, (std::vector<std::string>{"failed Image.Brightness=6", "failed Name=b",
                                                     "failed Audio=off", "complete"}));
  EXPECT_EQ(driver.FailedCount(), 3);
  EXPECT_EQ(driver.SavedCount(), 0);
  EXPECT_EQ(driver.TimeOuts, 6);
  EXPECT_EQ(driver.Status(), sdsComplete);
  EXPECT_EQ(driver.StatusEvents, 2);  // configuring once, then complete
}

TEST(LibMediaSettingsDriver, AllAtOnceSendsTheBatchTwiceAndKeepsTheLines) {
  TTestSettingsDriver driver;
  driver.SaveAllAtOnce = true;
  AddThreeValues(driver);
  driver.SaveSettings();
  driver.PumpUntilSaved();
  // The batch fails as one item with an empty parameter name, and its lines stay in PendingValues.
  EXPECT_EQ(driver.Log, (std::vector<std::string>{"batch 3", "batch 3", "failed ", "complete"}));
  EXPECT_EQ(driver.FailedCount(), 1);
  EXPECT_EQ(driver.PendingValues.Count(), 3);
}

TEST(LibMediaSettingsDriver, AnsweringDeviceSavesEveryLine) {
  TTestSettingsDriver driver(true);
  AddThreeValues(driver);
  driver.SaveSettings();
  driver.PumpUntilSaved();
  EXPECT_EQ(driver.Log, (std::vector<std::string>{"send Image.Brightness=6", "send Name=b", "send Audio=off",
                                                  "complete"}));
  EXPECT_EQ(driver.SavedCount(), 3);
  EXPECT_EQ(driver.FailedCount(), 0);
  TDeviceSettingsRawValuesList changed;
  driver.Settings.GetRawValues(changed, true);
  // Saved values no longer count as changed.
  EXPECT_EQ(changed.Count(), 0);
}

// A second save that starts once the first has ended but before the first's
// completion has run: right after the device's last answer, or from the
// handler of the "Completo" status. The device answers every line (or batch).
TEST(LibMediaSettingsDriver, ASaveStartedBeforeThePreviousCompletionRanIsConfirmed) {
  enum class TStart { AfterLastAnswer, FromCompleteStatus };
  struct TCase {
    const char* Name;
    bool AllAtOnce;
    TStart Start;
    std::vector<std::string> Sends;
  };
  const std::vector<std::string> oneByOne = {"send Image.Brightness=6", "send Name=b", "send Audio=off",
                                             "send Image.Brightness=7", "send Name=c"};
  const std::vector<TCase> cases = {
      {"one by one, in a row", false, TStart::AfterLastAnswer, oneByOne},
      {"one by one, from the status handler", false, TStart::FromCompleteStatus, oneByOne},
      {"all at once, in a row", true, TStart::AfterLastAnswer, {"batch 3", "batch 2"}},
      {"all at once, from the status handler", true, TStart::FromCompleteStatus, {"batch 3", "batch 2"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TTestSettingsDriver driver(true);
    driver.Timer().SetInterval(1000);  // an answer is never late here
    driver.SaveAllAtOnce = c.AllAtOnce;
    AddThreeValues(driver);
    bool secondStarted = false;
    const auto startSecond = [&] {
      // Starts the second save only once, and only after the first has reached sdsComplete.
      if (secondStarted || driver.Status() != sdsComplete) return;
      secondStarted = true;
      // Two changes, so the second save sends two lines or a batch of 2.
      dynamic_cast<TDeviceSettingsValueInteger&>(*driver.Settings.GetValueByName("Image.Brightness")).SetValue(7);
      dynamic_cast<TDeviceSettingsValueString&>(*driver.Settings.GetValueByName("Name")).SetValue("c");
      driver.SaveSettings();
    };
    if (c.Start == TStart::AfterLastAnswer) {
      driver.AfterAnswer = startSecond;
    } else {
      driver.OnConnectionStatus = [&](TSettingsDriver&) { startSecond(); };
    }
    std::vector<bool> savingAtCompletion;
    driver.OnSaveComplete = [&](TSettingsDriver&) {
      driver.Log.push_back("complete");
      savingAtCompletion.push_back(driver.Saving());
    };
    driver.SaveSettings();
    driver.PumpUntil([&] { return savingAtCompletion.size() == 2; });
    // Drains whatever is still posted after the second completion, so the checks below see the
    // final state.
    dossiva::platform::messages::ProcessMessages();

    EXPECT_TRUE(secondStarted);
    // The first completion leaves the second save under way.
    EXPECT_EQ(savingAtCompletion, (std::vector<bool>{true, false}));
    std::vector<std::string> sends, failures;
    for (const auto& entry : driver.Log) {
      if (entry.starts_with("send") || entry.starts_with("batch")) sends.push_back(entry);
      if (entry.starts_with("failed")) failures.push_back(entry);
    }
    EXPECT_EQ(sends, c.Sends);
    EXPECT_EQ(failures, std::vector<std::string>{});
    // The count is the second save's 2, not 3 + 2, so the counts start over with each save.
    EXPECT_EQ(driver.SavedCount(), 2);
    EXPECT_EQ(driver.FailedCount(), 0);
    EXPECT_EQ(driver.TimeOuts, 0);
    EXPECT_FALSE(driver.Saving());
    TDeviceSettingsRawValuesList changed;
    driver.Settings.GetRawValues(changed, true);
    EXPECT_EQ(changed.Count(), 0);
  }
}

TEST(LibMediaSettingsDriver, ConnectionStatus) {
  TTestSettingsDriver driver;
  driver.SetConnectionStatus(sdsError, "E");
  driver.SetConnectionStatus(sdsError, "e");  // the same, case ignored: nothing posted
  driver.SetConnectionStatus(sdsDisconnected, "");
  // The disconnected status neither replaces the error nor posts a notification.
  EXPECT_EQ(driver.Status(), sdsError);
  EXPECT_EQ(driver.StatusText(), "Erro: E");
  driver.SetConnectionStatus(sdsRequesting, "");
  EXPECT_EQ(driver.StatusText(), "Requisitando configurações do dispositivo...");
  driver.SetConnectionStatus(sdsError, "%s%d");
  // The text is kept exactly as given, not used as a format string.
  EXPECT_EQ(driver.StatusText(), "Erro: %s%d");
  driver.PumpUntil([&] { return driver.StatusEvents == 3; });
  dossiva::platform::messages::ProcessMessages();
  // Three notifications: the first error, requesting, and the second error.
  EXPECT_EQ(driver.StatusEvents, 3);
}

}  // namespace
}  // namespace sentrova::media
