/*
 * Runs the settings driver's save cycle. SaveSettings gathers the changed lines, and then
 * SaveOneParameter or SaveAllParameters sends them. The timer resends or gives up, ParameterSaved
 * moves on after each accepted answer, and SaveComplete posts the end. awaitingAnswer_ gates both
 * the timer ticks and the answers, and saveNumber_ stops a late completion from clearing Saving
 * for a newer save. Every notification goes through the deferred queue, so handlers run after the
 * call that posted them has returned.
 */
#include "lib/media/devices/USettingsDriver.h"

#include "lib/base/UDeferredExecute.h"
#include "lib/base/UFuncoes.h"
#include "lib/base/USharedTimer.h"
#include "lib/base/UTraducao.h"
#include "lib/media/devices/UDeviceConnections.h"
#include "lib/net/UHTTPProtocol.h"

namespace sentrova::media {

using sentrova::base::TExecuteType;

std::string SettingsDriverStatusText(std::uint8_t status, std::string_view param) {
  switch (status) {
    case sdsDisconnected: return sentrova::base::TranslateText("IDS_34047");
    case sdsRequesting: return sentrova::base::TranslateText("IDS_34051");
    case sdsConfiguring: return sentrova::base::TranslateText("IDS_34038");
    case sdsComplete: return sentrova::base::TranslateText("IDS_34052");
    case sdsError:
      return sentrova::base::FormatPlaceholders(sentrova::base::TranslateText("IDS_34026"), {std::string(param)});
    // An unknown status has an empty text.
    default: return {};
  }
}

TSettingsDriver::TSettingsDriver(const TCameraConnectionData& connectionData)
    : connectionData_(connectionData),
      deferred_(std::make_unique<sentrova::base::TDeferredExecute>()),
      timer_(sentrova::base::CreateSharedTimer()) {
  // Left unsorted so the lines keep their tree order and index 0 stays the line being sent.
  PendingValues.SetSorted(false);
  timer_->SetInterval(kSaveTimeout);
  timer_->OnTimer = [this](sentrova::base::TSharedTimer&) { TimerElapsed(); };
}

TSettingsDriver::~TSettingsDriver() {
  // The timer first: a tick under way on its thread ends before the rest goes.
  sentrova::base::FreeSharedTimer(timer_);
  deferred_.reset();
}

std::unique_ptr<sentrova::net::THTTPProtocol> TSettingsDriver::CreateHTTPProtocol(bool keepAlive) {
  return CreateDeviceHTTPProtocol(connectionData_, HTTPConnectionMode(keepAlive));
}

void TSettingsDriver::Post(std::function<void()> proc) { deferred_->Execute(std::move(proc), TExecuteType::etPost); }

void TSettingsDriver::PostParameterEvent(const TParameterEvent TSettingsDriver::*event, std::string parameter) {
  Post([this, event, parameter = std::move(parameter)] {
    // The event member is read when the posted call runs, so a handler set or cleared after
    // posting is the one that counts.
    if (this->*event) (this->*event)(*this, parameter);
  });
}

void TSettingsDriver::SaveSettings() {
  savedCount_ = 0;
  failedCount_ = 0;
  // The timer of a previous save is stopped, so its tick cannot resend for this save.
  timer_->Stop();
  saving_ = true;
  ++saveNumber_;
  PendingValues.Clear();
  Settings.GetRawValues(PendingValues, true);
  // An empty list still completes, so the status and OnSaveComplete are posted even when nothing
  // changed.
  if (PendingValues.Count() == 0) SaveComplete();
  else if (SaveAllAtOnce) SaveAllParameters(true);
  else SaveOneParameter(true);
}

void TSettingsDriver::SaveOneParameter(bool first) {
  awaitingAnswer_ = false;
  if (PendingValues.Count() == 0) {
    SaveComplete();
    return;
  }
  // first is true for a new line and false for a timer retry. Example: the send makes the count 1,
  // the first time-out resends at 2, and the second time-out makes it 3, so the line is dropped as
  // failed.
  if (first) retryCount_ = 0;
  const std::string parameter = PendingValues[0];
  ++retryCount_;
  if (retryCount_ <= 2) {
    SetConnectionStatus(sdsConfiguring, "");
    PostParameterEvent(&TSettingsDriver::OnSaveParameter, parameter);
    timer_->Stop();
    // Stop then Start gives this attempt a full interval.
    timer_->Start();
    // Set before SendParameter because ParameterSaved ignores answers while this is false, and a
    // concrete driver may answer from inside SendParameter.
    awaitingAnswer_ = true;
    SendParameter(parameter);
    return;
  }
  ++failedCount_;
  PostParameterEvent(&TSettingsDriver::OnSaveParameterFailed, parameter);
  PendingValues.Delete(0);
  // Moves on to the next line with a fresh retry count; the recursion goes one level deeper for
  // each line given up.
  SaveOneParameter(true);
}

void TSettingsDriver::SaveAllParameters(bool first) {
  awaitingAnswer_ = false;
  if (PendingValues.Count() == 0) {
    SaveComplete();
    return;
  }
  if (first) retryCount_ = 0;
  ++retryCount_;
  if (retryCount_ <= 2) {
    SetConnectionStatus(sdsConfiguring, "");
    PostParameterEvent(&TSettingsDriver::OnSaveParameter, std::string());
    timer_->Stop();
    timer_->Start();
    awaitingAnswer_ = true;
    SendParameters(PendingValues);
    return;
  }
  ++failedCount_;
  PostParameterEvent(&TSettingsDriver::OnSaveParameterFailed, std::string());
  // Giving up on the batch completes the save with PendingValues and every Changed flag left as
  // they were.
  SaveComplete();
}

void TSettingsDriver::TimerElapsed() {
  timer_->Stop();
  if (!awaitingAnswer_) return;  // a late tick after the answer or the end of the save
  if (SaveAllAtOnce) SaveAllParameters(false);
  else SaveOneParameter(false);
  // Runs after the retry or give-up has started, so it sees the updated RetryCount and
  // FailedCount.
  SaveTimedOut();
}

void TSettingsDriver::ClearChangedOf(std::string_view line) {
  // A line whose path is not found in the tree is skipped.
  if (auto* value = Settings.GetValueByName(TDeviceSettingsFormat::ExtractPath(line))) value->Changed = false;
}

void TSettingsDriver::ParameterSaved() {
  // Ignores answers outside a save, answers that arrive while no send is pending, and answers when
  // nothing is left to send.
  if (!saving_ || !awaitingAnswer_ || PendingValues.Count() == 0) return;
  timer_->Stop();
  if (SaveAllAtOnce) {
    for (const auto& line : PendingValues) ClearChangedOf(line);
    savedCount_ += PendingValues.Count();
    PendingValues.Clear();
    SaveAllParameters(true);
    return;
  }
  ClearChangedOf(PendingValues[0]);
  ++savedCount_;
  PendingValues.Delete(0);
  SaveOneParameter(true);
}

void TSettingsDriver::SaveComplete() {
  awaitingAnswer_ = false;
  timer_->Stop();
  SetConnectionStatus(sdsComplete, "");
  // A save started before this runs (from the "Completo" status handler, or
  // right after this one) stays under way: its answers still count.
  Post([this, save = saveNumber_] {
    // Only the completion of the latest save clears Saving, but OnSaveComplete fires for every
    // completion.
    if (save == saveNumber_) saving_ = false;
    if (OnSaveComplete) OnSaveComplete(*this);
  });
}

void TSettingsDriver::SetConnectionStatus(std::uint8_t status, std::string_view param) {
  if (status == status_ && sentrova::base::TextEquals(param, statusParam_)) return;
  if (status == sdsDisconnected && status_ == sdsError) return;
  status_ = status;
  statusParam_ = param;
  // The text is built now, so StatusText is current as soon as this returns, before the posted
  // notification runs.
  statusText_ = SettingsDriverStatusText(status, param);
  Post([this] {
    if (OnConnectionStatus) OnConnectionStatus(*this);
  });
}

}  // namespace sentrova::media
