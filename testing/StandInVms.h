#pragma once
// A stand-in video-management server for the tests: HTTP or HTTPS on loopback (port
// chosen by the system) with the command and playback interfaces, and switches for
// challenges, short bodies, error answers and stalls. One thread per connection; every
// answer closes its connection.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dossiva::testing {

struct TStandInFile {
  std::string Name;
  std::string Content;
  std::optional<std::int64_t> AnnouncedSize;  // size in the export list; the content's size when absent
};

// What the export of one named camera gives.
struct TStandInCameraExport {
  std::vector<TStandInFile> Files;
  std::set<std::string> ShortFiles;  // full length announced, half sent, connection closed
};

struct TStandInBehaviour {
  std::string Username = "admin";
  std::string Password = "secret";

  // Command interface ("/interface/...").
  std::string CommandMessage = "OK";
  std::string CommandRawBody;  // when set: answered with status 200 and this body as it is

  // Playback interface.
  bool PlaybackChallenge = true;  // ask for credentials (401) when a request has none
  std::string ExportId = "export-0001";
  std::vector<TStandInFile> Files;
  std::vector<int> ProgressSteps{0, 40, 100};
  std::string StartRefusal;  // when set: a single JSON error object carrying this message
  int StartRefusalCode = 3;
  bool StallStartExport = false;  // hang after the first progress part
  std::set<std::string> ShortFiles;      // full length announced, half sent, connection closed
  std::set<std::string> ErrorFiles;      // 500 "Internal Server Error"
  std::set<std::string> JsonErrorFiles;  // "application/json" body with a message
  std::set<std::string> StallFiles;      // half sent, then hang
  // Exports of the cameras named here ("Camera" parameter) list that entry's files in
  // place of Files, each under an export id of its own, and their downloads answer from
  // that entry, so that two cameras can export files of the same name.
  std::map<std::string, TStandInCameraExport> CameraExports;
};

struct TRecordedRequest {
  std::string Path;
  std::string Query;  // as received
  std::map<std::string, std::string> Params;  // decoded
  std::vector<std::pair<std::string, std::string>> Headers;
  int Status = 0;
  std::optional<std::string> Header(const std::string& name) const;
};

class TStandInVms {
 public:
  // HTTPS when certFile is given.
  explicit TStandInVms(const std::filesystem::path& certFile = {}, const std::filesystem::path& keyFile = {});
  ~TStandInVms();
  TStandInVms(const TStandInVms&) = delete;
  TStandInVms& operator=(const TStandInVms&) = delete;

  std::uint16_t Port() const { return port_; }
  void SetBehaviour(TStandInBehaviour behaviour);
  std::vector<TRecordedRequest> Requests() const;
  std::vector<TRecordedRequest> Requests(const std::string& path) const;
  // Ends every stall (the stalled answers are then cut off).
  void ReleaseStalls();
  // Waits until count requests have stalled; false after the timeout.
  bool WaitForStall(int count, std::chrono::milliseconds timeout);

  // Makes a self-signed certificate (for 127.0.0.1 and localhost unless told) with
  // the openssl tool.
  static void MakeTestCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                                  const std::string& subjectAltName = "IP:127.0.0.1,DNS:localhost");

  struct TImpl;

 private:
  std::unique_ptr<TImpl> impl_;
  std::uint16_t port_ = 0;
};


}  // namespace dossiva::testing
