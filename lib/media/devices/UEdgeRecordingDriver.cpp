/*
 * Implements the edge-recording driver base. Connection factories stamp the device's formatted
 * host on each socket thread or HTTP client. Errors and completions are posted through a deferred
 * queue, so status changes and their events run on the loop that owns the driver. Incoming frames
 * are counted and then filtered before the frame events are raised.
 */
#include "lib/media/devices/UEdgeRecordingDriver.h"

#include "lib/base/UDeferredExecute.h"
#include "lib/base/USharedTimer.h"
#include "lib/base/UTraducao.h"
#include "lib/media/devices/UDeviceConnections.h"
#include "lib/media/drivers/UVideoFrameMetadata.h"
#include "lib/net/UHTTPProtocol.h"
#include "lib/net/UURLFunctions.h"

namespace sentrova::media {

using sentrova::base::DateTimeToStr;
using sentrova::base::FormatByteSize;
using sentrova::base::FormatPlaceholders;
using sentrova::base::TExecuteType;
using sentrova::base::TranslateText;

std::string EdgeRecordingCompleteText(std::uint8_t result, const TEdgeRecordingRange& range,
                                      std::int32_t videoFrames, std::int64_t videoBytes, std::int32_t audioFrames,
                                      std::int64_t audioBytes) {
  const std::string start = DateTimeToStr(range.StartTime);
  const std::string end = DateTimeToStr(range.EndTime);
  // The translated template is chosen by result. A download with recordings fills six
  // placeholders: start, end, video frame count, video byte size, audio frame count and audio byte
  // size.
  switch (result) {
    case erDownloaded:
      return FormatPlaceholders(TranslateText("IDS_34043"),
                                {start, end, std::to_string(videoFrames), FormatByteSize(videoBytes),
                                 std::to_string(audioFrames), FormatByteSize(audioBytes)});
    case erNoRecordings: return FormatPlaceholders(TranslateText("IDS_34048"), {start, end});
    case erCriticalError: return FormatPlaceholders(TranslateText("IDS_34054"), {start, end});
    default: return {};
  }
}

TEdgeRecordingDriver::TEdgeRecordingDriver(const TCameraConnectionData& connectionData)
    : connectionData_(connectionData),
      deferred_(std::make_unique<sentrova::base::TDeferredExecute>()),
      timer_(sentrova::base::CreateSharedTimer()),
      statusText_(TranslateText("IDS_34046")) {
  // The timer is stopped before TimerElapsed runs, so a subclass that needs repeated ticks must
  // restart it inside TimerElapsed.
  timer_->OnTimer = [this](sentrova::base::TSharedTimer& timer) {
    timer.Stop();
    TimerElapsed();
  };
}

TEdgeRecordingDriver::~TEdgeRecordingDriver() {
  sentrova::base::FreeSharedTimer(timer_);  // on any thread
  // The list does not own its threads, so each one is deleted here, and Clear then drops only the
  // pointers.
  for (const auto& thread : SocketThreads) delete thread.get();
  SocketThreads.Clear();
  deferred_.reset();
}

void TEdgeRecordingDriver::SetStatus(std::uint8_t status, std::string_view text) {
  status_ = status;
  statusText_ = text;
  if (OnStatusChanged) OnStatusChanged(*this);
}

void TEdgeRecordingDriver::DownloadError(const std::string& errorText) {
  deferred_->Execute(
      [this, errorText] {
        SetStatus(4, errorText);
        if (OnDownloadError) OnDownloadError(*this);
      },
      TExecuteType::etPost);
}

void TEdgeRecordingDriver::DownloadComplete(std::uint8_t result, const TEdgeRecordingRange& range) {
  deferred_->Execute([this, result, range] { Completed(result, range); }, TExecuteType::etPost);
}

void TEdgeRecordingDriver::Completed(std::uint8_t result, const TEdgeRecordingRange& range) {
  // finished_ is reset only by DownloadRecording, so a second completion of the same download, for
  // example an error result after a success, changes nothing.
  if (finished_) return;
  finished_ = true;
  SetStatus(3, EdgeRecordingCompleteText(result, range, videoFrames_, videoBytes_, audioFrames_, audioBytes_));
  if (OnDownloadComplete) OnDownloadComplete(*this);
}

std::string TEdgeRecordingDriver::GetHostAddress() const {
  return sentrova::net::FormatURLHost(connectionData_.Address);
}

sentrova::net::TTCPSocketThread* TEdgeRecordingDriver::CreateTCPSocketThread() {
  auto thread = CreateDeviceTCPSocketThread(connectionData_);
  thread->Host = GetHostAddress();
  // Ownership leaves the unique_ptr here. The thread is then freed only by ReleaseTCPSocketThread
  // or the destructor.
  auto* result = thread.release();
  SocketThreads.Add(result);
  return result;
}

void TEdgeRecordingDriver::ReleaseTCPSocketThread(sentrova::net::TTCPSocketThread* thread) {
  // A pointer that is not in the list, such as one already released, is left alone rather than
  // freed twice.
  if (SocketThreads.Remove(thread)) delete thread;
}

std::unique_ptr<sentrova::net::THTTPProtocol> TEdgeRecordingDriver::CreateHTTPProtocol(bool keepAlive) {
  auto http = CreateDeviceHTTPProtocol(connectionData_, HTTPConnectionMode(keepAlive));
  http->Address = GetHostAddress();
  return http;
}

void TEdgeRecordingDriver::DownloadRecording(const TEdgeRecordingRange& range) {
  range_ = range;
  finished_ = false;
  videoFrames_ = audioFrames_ = 0;
  videoBytes_ = audioBytes_ = 0;
  lastVideoTimestamp_ = lastAudioTimestamp_ = 0;
  keyFrameSeen_ = false;
}

void TEdgeRecordingDriver::VideoFrameReceived(const TVideoFrame& frame) {
  ++videoFrames_;
  videoBytes_ += frame.Len;
  // A timestamp of 0 means no frame has passed yet. With last 100, a frame at 90 is dropped and
  // restarts the key-frame wait, while last stays 100. A frame at 100 passes, because only
  // strictly earlier video frames are rejected.
  if (lastVideoTimestamp_ != 0 && frame.Timestamp < lastVideoTimestamp_) {
    keyFrameSeen_ = false;
    return;
  }
  lastVideoTimestamp_ = frame.Timestamp;
  if (!keyFrameSeen_) {
    if (!IsKeyVideoFrameType(frame.FrameType)) return;
    keyFrameSeen_ = true;
  }
  if (!OnVideoFrame) return;
  const auto& filters = connectionData_.CodecFilters;
  // Default filters pass the frame as received, without building a copy in metadataBuffer_.
  if (filters.IsDefault()) {
    OnVideoFrame(*this, frame);
    return;
  }
  const TVideoFrame withMetadata =
      AddImageFiltersMetadataToFrame(frame, filters.ToVideoFrameImageFilterMetadata(), metadataBuffer_);
  OnVideoFrame(*this, withMetadata);
}

void TEdgeRecordingDriver::AudioFrameReceived(const TAudioFrame& frame) {
  ++audioFrames_;
  audioBytes_ += frame.Len;
  // Unlike video, an equal timestamp is dropped: with last 200, a frame at 200 is dropped and one
  // at 201 passes. Both counters include dropped frames.
  if (lastAudioTimestamp_ != 0 && frame.Timestamp <= lastAudioTimestamp_) return;
  lastAudioTimestamp_ = frame.Timestamp;
  if (OnAudioFrame) OnAudioFrame(*this, frame);
}

}  // namespace sentrova::media
