#pragma once
// TEdgeRecordingDriver: the base of the drivers that download recordings kept
// on the device itself (memory card or disk) for a time range. The concrete
// driver talks to the device; the base keeps the range and counters of a
// download, filters the frames it receives (video in time order from a key
// frame on, audio strictly in time order), adds the camera's image-filter
// metadata to video frames, keeps a translated status and reports the end of a
// download, with or without recordings, or its failure.
//
// Threads: frames are handled, and their events raised, on the thread that
// delivers them. DownloadError and DownloadComplete post to the loop of the
// thread that created the driver (which also runs its timer): the status and
// completion events run there. The completion reads the counters, so a driver
// reports it only after its last frame has been handled.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/base/UFuncoes.h"
#include "lib/media/codecs/UTypes.h"
#include "lib/media/drivers/UDeviceDriver.h"
#include "lib/media/drivers/UTypesProtocolo.h"
#include "lib/net/UTTCPSocketThread.h"

namespace sentrova::base {
class TDeferredExecute;
class TSharedTimer;
}  // namespace sentrova::base

namespace sentrova::net {
class THTTPProtocol;
}

namespace sentrova::media {

using sentrova::base::TDateTime;

struct TEdgeRecordingRange {
  TDateTime StartTime = 0;
  TDateTime EndTime = 0;
};

// Results of DownloadComplete.
inline constexpr std::uint8_t erDownloaded = 0;
inline constexpr std::uint8_t erNoRecordings = 1;
inline constexpr std::uint8_t erCriticalError = 2;

class TEdgeRecordingDriver : public TDeviceDriver {
 public:
  using TNotifyEvent = std::function<void(TEdgeRecordingDriver& sender)>;
  using TVideoFrameEvent = std::function<void(TEdgeRecordingDriver& sender, const TVideoFrame& frame)>;
  using TAudioFrameEvent = std::function<void(TEdgeRecordingDriver& sender, const TAudioFrame& frame)>;

  // Status 0, "Aguardando trabalho..."; the timer off.
  explicit TEdgeRecordingDriver(const TCameraConnectionData& connectionData);
  // The timer, every socket thread, then the deferred queue (entries unrun are
  // dropped). On any thread.
  ~TEdgeRecordingDriver() override;

  // Posts: status 4 with errorText, then OnDownloadError.
  virtual void DownloadError(const std::string& errorText);
  // Posts the completion: the first of a download sets status 3 with the text
  // of result (0 downloaded, 1 nothing found, 2 critical error) over range,
  // then OnDownloadComplete; later ones do nothing.
  virtual void DownloadComplete(std::uint8_t result, const TEdgeRecordingRange& range);
  // The record's address, IPv6 in brackets.
  virtual std::string GetHostAddress() const;
  // A socket thread towards the device, listed in SocketThreads.
  virtual sentrova::net::TTCPSocketThread* CreateTCPSocketThread();
  // Unlists and frees it.
  virtual void ReleaseTCPSocketThread(sentrova::net::TTCPSocketThread* thread);
  // An HTTP client towards the device (see UDeviceConnections.h).
  virtual std::unique_ptr<sentrova::net::THTTPProtocol> CreateHTTPProtocol(bool keepAlive);
  // Counts every frame; passes on those in time order once a key frame has
  // been seen (a frame earlier than the last one restarts the wait for a key
  // frame), with the camera's image-filter metadata added when its filters are
  // not the defaults.
  virtual void VideoFrameReceived(const TVideoFrame& frame);
  // Counts every frame; passes on those later than the last one passed.
  virtual void AudioFrameReceived(const TAudioFrame& frame);
  // The timer fired (it is switched off first); nothing in the base.
  virtual void TimerElapsed() {}
  // Resets the range, counters and filters for a new download; starting the
  // transfer is the concrete driver's.
  virtual void DownloadRecording(const TEdgeRecordingRange& range);

  // Stores both and raises OnStatusChanged at once.
  void SetStatus(std::uint8_t status, std::string_view text);

  const TCameraConnectionData& ConnectionData() const { return connectionData_; }
  sentrova::base::TSharedTimer& Timer() const { return *timer_; }
  std::uint8_t Status() const { return status_; }
  const std::string& StatusText() const { return statusText_; }
  const TEdgeRecordingRange& Range() const { return range_; }
  bool Finished() const { return finished_; }
  std::int32_t VideoFrames() const { return videoFrames_; }
  std::int64_t VideoBytes() const { return videoBytes_; }
  std::int32_t AudioFrames() const { return audioFrames_; }
  std::int64_t AudioBytes() const { return audioBytes_; }
  bool KeyFrameSeen() const { return keyFrameSeen_; }

  // Socket threads the driver opened; the list does not own them, the driver
  // frees them.
  sentrova::net::TTCPSocketThreadList SocketThreads{false};

  TNotifyEvent OnStatusChanged;
  TNotifyEvent OnDownloadError;
  TNotifyEvent OnDownloadComplete;
  TVideoFrameEvent OnVideoFrame;
  TAudioFrameEvent OnAudioFrame;

  SENTROVA_CLASS_INFO(TEdgeRecordingDriver, TDeviceDriver)

 private:
  void Completed(std::uint8_t result, const TEdgeRecordingRange& range);

  TCameraConnectionData connectionData_;
  std::unique_ptr<sentrova::base::TDeferredExecute> deferred_;
  std::unique_ptr<sentrova::base::TSharedTimer> timer_;
  std::uint8_t status_ = 0;
  std::string statusText_;
  TEdgeRecordingRange range_;
  bool finished_ = false;
  std::int32_t videoFrames_ = 0;
  std::int64_t videoBytes_ = 0;
  std::int32_t audioFrames_ = 0;
  std::int64_t audioBytes_ = 0;
  TDateTime lastVideoTimestamp_ = 0;
  bool keyFrameSeen_ = false;
  TDateTime lastAudioTimestamp_ = 0;
  sentrova::base::TBytes metadataBuffer_;
};

// The status text of a finished download (empty for an unknown result).
std::string EdgeRecordingCompleteText(std::uint8_t result, const TEdgeRecordingRange& range,
                                      std::int32_t videoFrames, std::int64_t videoBytes, std::int32_t audioFrames,
                                      std::int64_t audioBytes);

}  // namespace sentrova::media
