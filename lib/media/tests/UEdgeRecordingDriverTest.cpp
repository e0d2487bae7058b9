// The edge-recording driver: frame filters, counters, completion texts.
#include "lib/media/devices/UEdgeRecordingDriver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "lib/media/drivers/UVideoFrameMetadata.h"
#include "platform/messages/MessageLoop.h"

namespace sentrova::media {
namespace {

using namespace std::chrono_literals;

// These are the two frame types fed in; the checks treat the first as a key frame and the second
// as not.
constexpr std::uint16_t kKey = vftJPEG;
constexpr std::uint16_t kDelta = 101;  // an MPEG-4 frame that is no key frame
static_assert(kDelta != vftJPEG);

// Wraps a driver and records each callback: the timestamps that pass, counts of completions and
// errors, and the status text each time it changes.
class TRecordingDriver {
 public:
  explicit TRecordingDriver(const TCameraConnectionData& data = {}) : Driver(data) {
    Driver.OnVideoFrame = [this](TEdgeRecordingDriver&, const TVideoFrame& f) { Video.push_back(f.Timestamp); };
    Driver.OnAudioFrame = [this](TEdgeRecordingDriver&, const TAudioFrame& f) { Audio.push_back(f.Timestamp); };
    Driver.OnDownloadComplete = [this](TEdgeRecordingDriver&) { ++Completions; };
    Driver.OnDownloadError = [this](TEdgeRecordingDriver&) { ++Errors; };
    Driver.OnStatusChanged = [this](TEdgeRecordingDriver& d) { Statuses.push_back(d.StatusText()); };
  }
  // Dispatches posted messages until 20 ms pass with none, which is when completion and error
  // events reach the callbacks.
  void Pump() {
    while (dossiva::platform::messages::WaitMessage(20ms)) {
    }
  }
  TEdgeRecordingDriver Driver;
  std::vector<double> Video, Audio;
  std::vector<std::string> Statuses;
  int Completions = 0;
  int Errors = 0;
};

TEST(LibMediaEdgeRecordingDriver, FrameFilters) {
  struct TFrame {
    double Timestamp;
    std::uint16_t Type;
  };
  struct TCase {
    const char* Name;
    std::vector<TFrame> Frames;
    std::vector<double> Passed;
    bool KeyFrameSeen;
  };
  // A video frame passes when its timestamp is not below the last one passed and a key frame has
  // been seen. An older frame is dropped and clears KeyFrameSeen, so deltas then wait for the next
  // key frame. Trace for "late delta": 5 passes, 4 is older and dropped, and 6 is a delta arriving
  // while the driver waits, so it is dropped too.
  const TCase cases[] = {
      {"out of order restarts the wait", {{10, kKey}, {12, kDelta}, {11, kDelta}, {13, kKey}}, {10, 12, 13}, true},
      {"deltas before a key frame", {{1, kDelta}, {2, kDelta}, {3, kKey}, {4, kDelta}}, {3, 4}, true},
      {"equal timestamps pass", {{5, kKey}, {5, kDelta}}, {5, 5}, true},
      {"late delta after a drop", {{5, kKey}, {4, kDelta}, {6, kDelta}}, {5}, false},
  };
  std::uint8_t bytes[8] = {};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TRecordingDriver r;
    r.Driver.DownloadRecording({1, 2});
    for (const TFrame& f : c.Frames) r.Driver.VideoFrameReceived({bytes, 8, f.Timestamp, f.Type});
    EXPECT_EQ(r.Video, c.Passed);
    // The counters include every received frame, dropped or passed, at 8 bytes each.
    EXPECT_EQ(r.Driver.VideoFrames(), static_cast<std::int32_t>(c.Frames.size()));
    EXPECT_EQ(r.Driver.VideoBytes(), 8 * static_cast<std::int64_t>(c.Frames.size()));
    EXPECT_EQ(r.Driver.KeyFrameSeen(), c.KeyFrameSeen);
  }

  TRecordingDriver r;
  // Audio needs a strictly rising timestamp, so the second 3 and the 2 are dropped; all four
  // frames still count, 16 bytes in all.
  for (double t : {3.0, 3.0, 2.0, 4.0}) r.Driver.AudioFrameReceived({bytes, 4, t, 0});
  EXPECT_EQ(r.Audio, (std::vector<double>{3, 4}));
  EXPECT_EQ(r.Driver.AudioFrames(), 4);
  EXPECT_EQ(r.Driver.AudioBytes(), 16);
}

TEST(LibMediaEdgeRecordingDriver, VideoFramesCarryTheCameraFilters) {
  std::uint8_t bytes[4] = {1, 2, 3, 4};
  const TVideoFrame frame{bytes, 4, 1.0, kKey};
  TRecordingDriver plain;
  TVideoFrame seen;
  plain.Driver.OnVideoFrame = [&](TEdgeRecordingDriver&, const TVideoFrame& f) { seen = f; };
  plain.Driver.VideoFrameReceived(frame);
  // Without camera filters the frame goes out with the very buffer it came in with, not a copy.
  EXPECT_EQ(seen.Data, bytes);

  TCameraConnectionData rotated;
  rotated.CodecFilters.Rotation = TVideoFrameMetadataImageFilterRotationType::ifr90Clockwise;
  // With a rotation set, the frame sent out equals what AddImageFiltersMetadataToFrame builds from
  // the same filters: a longer buffer with the same timestamp and frame type.
  TRecordingDriver filtered(rotated);
  filtered.Driver.OnVideoFrame = [&](TEdgeRecordingDriver&, const TVideoFrame& f) { seen = f; };
  filtered.Driver.VideoFrameReceived(frame);
  sentrova::base::TBytes expectedBuffer;
  const TVideoFrame expected =
      AddImageFiltersMetadataToFrame(frame, rotated.CodecFilters.ToVideoFrameImageFilterMetadata(), expectedBuffer);
  ASSERT_EQ(seen.Len, expected.Len);
  EXPECT_GT(seen.Len, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(seen.Data, seen.Data + seen.Len),
            std::vector<std::uint8_t>(expected.Data, expected.Data + expected.Len));
  EXPECT_EQ(seen.Timestamp, 1.0);
  EXPECT_EQ(seen.FrameType, kKey);
}

TEST(LibMediaEdgeRecordingDriver, CompletionAndErrors) {
  TRecordingDriver r;
  EXPECT_EQ(r.Driver.Status(), 0);
  EXPECT_EQ(r.Driver.StatusText(), "Aguardando trabalho...");
  const TEdgeRecordingRange range{sentrova::base::EncodeDateTime(2024, 1, 2, 3, 4, 5, 0),
                                  sentrova::base::EncodeDateTime(2024, 1, 2, 4, 0, 0, 0)};
  r.Driver.DownloadRecording(range);
  // Only the first completion of a download counts; a second call for the same download does
  // nothing.
  r.Driver.DownloadComplete(erNoRecordings, range);
  r.Driver.DownloadComplete(erDownloaded, range);  // the same download: nothing
  // Completions are posted rather than raised inside the call, so none arrives before Pump.
  EXPECT_EQ(r.Completions, 0);                     // posted
  r.Pump();
  EXPECT_EQ(r.Completions, 1);
  EXPECT_EQ(r.Driver.Status(), 3);
  EXPECT_EQ(r.Driver.StatusText(),
            "Não foram encontradas gravações para o período de 2024-01-02 03:04:05 a 2024-01-02 04:00:00");

  r.Driver.DownloadRecording(range);
  // The error text becomes the status verbatim, with its "%s" left as it is.
  r.Driver.DownloadError("%s falhou");
  r.Driver.DownloadComplete(erCriticalError, range);
  r.Pump();
  EXPECT_EQ(r.Errors, 1);
  EXPECT_EQ(r.Completions, 2);
  // There are three status changes in all: the first completion, the error and the critical
  // completion.
  ASSERT_EQ(r.Statuses.size(), 3u);
  EXPECT_EQ(r.Statuses[1], "%s falhou");
  EXPECT_EQ(r.Statuses[2],
            "Erro crítico na operação de download das gravações para o período de 2024-01-02 03:04:05 a "
            "2024-01-02 04:00:00, o processo não pode continuar");
}

TEST(LibMediaEdgeRecordingDriver, CompletionTexts) {
  const TEdgeRecordingRange range{sentrova::base::EncodeDateTime(2024, 1, 2, 3, 4, 5, 0),
                                  sentrova::base::EncodeDateTime(2024, 1, 2, 4, 0, 0, 0)};
  // The finished text reports the frame and block counts, with sizes from FormatByteSize. A result
  // code the function does not handle, such as 7, yields an empty text.
  EXPECT_EQ(EdgeRecordingCompleteText(erDownloaded, range, 12, 2048, 3, 300),
            "Download das gravações de 2024-01-02 03:04:05 a 2024-01-02 04:00:00 concluído. Frames de vídeo: 12 (" +
                sentrova::base::FormatByteSize(2048) + "). Blocos de áudio: 3 (" +
                sentrova::base::FormatByteSize(300) + ")");
  EXPECT_EQ(EdgeRecordingCompleteText(7, range, 0, 0, 0, 0), "");
}

}  // namespace
}  // namespace sentrova::media
