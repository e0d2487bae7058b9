#pragma once
// Commands of the playback interface of a video-management server: start an export
// and follow its streamed progress, download one exported file, close the export.
// A command object belongs to one thread and serves one Execute.
#include <boost/describe/enum.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/Multipart.h"
#include "platform/http/HttpClient.h"

namespace dossiva::server::vms {

enum class TPlaybackError { peNoError, peClient, peServer };

struct TDefaultOrIntegerValue {
  bool Default = true;  // true: the parameter is not sent, the server's default applies
  int Value = 0;
};

enum class TPlaybackRenderInfo { All, Name, Description, Timestamp };
BOOST_DESCRIBE_ENUM(TPlaybackRenderInfo, All, Name, Description, Timestamp)

enum class TPlaybackWatermarkTextColor {
  Default, Red, Yellow, Blue, Navy, Aqua, Green, Lime, Fuchsia, Purple, Marron, Olive, Teal
};
BOOST_DESCRIBE_ENUM(TPlaybackWatermarkTextColor, Default, Red, Yellow, Blue, Navy, Aqua, Green, Lime, Fuchsia,
                    Purple, Marron, Olive, Teal)

enum class TPlaybackWatermarkTextPosition { TopLeft, TopRight, Center, BottomLeft, BottomRight };
BOOST_DESCRIBE_ENUM(TPlaybackWatermarkTextPosition, TopLeft, TopRight, Center, BottomLeft, BottomRight)

struct TPlaybackOptionsTranscodeToH264 {
  bool Activate = false;
  TDefaultOrIntegerValue Width{true, -1};
  TDefaultOrIntegerValue Height{true, -1};
  bool KeepAspectRatio = true;
  TDefaultOrIntegerValue Quality{true, 70};
};

struct TPlaybackOptionsWatermarkText {
  bool Activate = false;
  std::string Text;
  TPlaybackWatermarkTextColor Color = TPlaybackWatermarkTextColor::Default;
  TDefaultOrIntegerValue Size{true, 26};
  TPlaybackWatermarkTextPosition Position = TPlaybackWatermarkTextPosition::TopLeft;
};

struct TPlaybackOptions {
  int MaxConcurrentProcesses = 2;
  TPlaybackOptionsTranscodeToH264 TranscodeToH264;
  bool Metadata = false;
  std::set<TPlaybackRenderInfo> RenderInfo;
  TPlaybackOptionsWatermarkText WatermarkText;
  bool Audio = false;

  void SetDefault() { *this = TPlaybackOptions{}; }
};

// One exported file: its name and size in bytes.
struct TExportedFile {
  std::string Filename;
  std::int64_t Size = 0;
  bool operator==(const TExportedFile&) const = default;
};
using TExportedFiles = std::vector<TExportedFile>;

// Local date and time of a recording instant.
using TPlaybackDateTime = std::chrono::local_seconds;

// Largest part body of a streamed answer; a larger Content-Length is treated as no length.
inline constexpr std::uint64_t kMaxAnswerPartLength = 16 * 1024 * 1024;

class TSentrovaCommand {
 public:
  TSentrovaCommand(std::string address, int port, bool ssl, std::string username, std::string password);
  virtual ~TSentrovaCommand();
  TSentrovaCommand(const TSentrovaCommand&) = delete;
  TSentrovaCommand& operator=(const TSentrovaCommand&) = delete;

  // Asked after every received chunk (and while waiting); true stops the transfer.
  std::function<bool()> OnCheckForAbort;

  static constexpr std::string_view kStartExportPath = "/Interface/Cameras/Playback/StartExport";
  static constexpr std::string_view kGetExportedFilePath = "/Interface/Cameras/Playback/GetExportedFile";
  static constexpr std::string_view kCloseExportPath = "/Interface/Cameras/Playback/CloseExport";

 protected:
  virtual void DoReceiveData() {}
  virtual void DoReceiveProgress(std::int64_t contentLength, std::int64_t readCount) {}
  // GET; the body goes to sink when given, else into the response.
  platform::http::THttpResponse DoGet(const std::string& url, std::function<void(std::string_view)> sink,
                                      std::chrono::milliseconds totalTimeout = {}, bool acceptShortBody = false);
  // "<scheme>://<address>:<port><path>?<query>&ResponseFormat=json"; raises
  // std::invalid_argument for an address that is not a host name or address.
  std::string MakeURL(std::string_view path, std::string_view query) const;

  std::string Address;
  int Port = 0;
  bool SSL = false;
  std::string Username;
  std::string Password;

 private:
  platform::http::THttpClient client_;
};

class TSentrovaCommandMultipart : public TSentrovaCommand {
 public:
  using TSentrovaCommand::TSentrovaCommand;
  // Largest unconsumed rest kept while an answer streams in.
  static constexpr std::size_t kMaxPending = kMaxAnswerPartLength + 64 * 1024;

 protected:
  void DoReceiveData() override;
  virtual void ProcessPart(std::string_view data, std::string_view contentType, std::string_view params) = 0;

  // The running answer: parts of header lines and a body of Content-Length bytes.
  base::TMultipartReader ResponseStream = base::TMultipartReader::ByContentLength(kMaxAnswerPartLength);
};

class TSentrovaPlaybackCommandStartExport : public TSentrovaCommandMultipart {
 public:
  using TSentrovaCommandMultipart::TSentrovaCommandMultipart;

  std::function<void(int progress)> OnProgress;

  // Starts the export and follows it to its end. savePath is not used here.
  TPlaybackError Execute(const std::string& cameraName, TPlaybackDateTime startDateTime,
                         TPlaybackDateTime endDateTime, const std::filesystem::path& savePath,
                         const TPlaybackOptions& options, std::string& id, TExportedFiles& filenames,
                         std::string& statusText);

  // The query of the start command (names and values percent-encoded).
  static std::string BuildQuery(const std::string& cameraName, TPlaybackDateTime startDateTime,
                                TPlaybackDateTime endDateTime, const TPlaybackOptions& options);

 protected:
  void ProcessPart(std::string_view data, std::string_view contentType, std::string_view params) override;

  std::string id_;             // the export's identifier as announced so far
  TExportedFiles filenames_;   // the files announced so far
};

class TSentrovaPlaybackCommandGetExportedFile : public TSentrovaCommand {
 public:
  using TSentrovaCommand::TSentrovaCommand;

  std::function<void(const std::string& filename, int progress)> OnProgress;
  // The name the file is stored under in savePath; empty: the server's file name.
  std::string StoredName;
  // Whether a file already stored under that name is replaced; otherwise the download
  // fails on it ("File exists").
  bool ReplaceExisting = false;

  // Downloads one file into savePath (through the stored name with the extension
  // ".dvstransf", renamed when good). A name that is not a bare file name gives
  // peServer "Invalid file name".
  TPlaybackError Execute(const std::string& sessionId, const std::string& filename,
                         const std::filesystem::path& savePath, std::string& errorMessage, std::int64_t& fileSize);

  // The temporary path of a download: the file name with the extension ".dvstransf".
  static std::filesystem::path TempPath(const std::filesystem::path& savePath, const std::string& filename);

 protected:
  void DoReceiveProgress(std::int64_t contentLength, std::int64_t readCount) override;

 private:
  std::string filename_;
};

class TSentrovaPlaybackCommandCloseExport : public TSentrovaCommand {
 public:
  using TSentrovaCommand::TSentrovaCommand;
  // Raises the HTTP client's exceptions; the answer is not read.
  void Execute(const std::string& sessionId, std::chrono::milliseconds totalTimeout = std::chrono::milliseconds{15000});
};

}  // namespace dossiva::server::vms
