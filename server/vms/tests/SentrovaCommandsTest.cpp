/*
 * Tests the Sentrova playback commands. BuildQuery is checked on its own, and ProcessPart through
 * a subclass that exposes the parsed export ID and file list. Full exchanges run against a
 * TStandInVms on the loopback address: starting an export behind an authentication challenge,
 * following its progress, stalls and aborts, downloading announced files into a temporary folder,
 * and closing an export. The TLS case repeats an export over HTTPS with and without the trusted CA
 * file. The fixture sets its file list on the server in SetUp, and tests that change behaviour_
 * must pass it to SetBehaviour again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "server/vms/Sentrova.h"
#include "testing/TempFolder.h"
#include "testing/VmsTestSupport.h"

namespace dossiva::server::vms {
namespace {

using namespace testing;
using namespace std::chrono;
namespace fs = std::filesystem;

// Builds a local calendar time. For example, 2024-01-02 03:04:05 shows up in the query as
// StartDate=2024.01.02 and StartTime=03.04.05.
TPlaybackDateTime At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A repeatable byte pattern that differs by seed, so downloaded files can be compared byte for
// byte. Values past the char range wrap.
std::string Bytes(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7);
  return s;
}

// ---- start query ----

TEST(VmsStartExportQuery, Defaults) {
  TPlaybackOptions o;
  o.SetDefault();
  // In the camera name, spaces become %20 and "&" becomes %26. With only the defaults, just
  // Metadata, Audio and Progress follow the times.
  EXPECT_EQ(TSentrovaPlaybackCommandStartExport::BuildQuery("Gate 1&2", At(2024, 1, 2, 3, 4, 5),
                                                           At(2024, 12, 31, 23, 59, 58), o),
            "Camera=Gate%201%262&StartDate=2024.01.02&StartTime=03.04.05&EndDate=2024.12.31&EndTime=23.59.58"
            "&Metadata=False&Audio=False&Progress=True");
}

TEST(VmsStartExportQuery, OptionsAreClampedAndOrdered) {
  TPlaybackOptions o;
  o.TranscodeToH264.Activate = true;
  o.TranscodeToH264.Width = {false, 0};
  o.TranscodeToH264.Height = {false, 720};
  o.TranscodeToH264.KeepAspectRatio = false;
  // Out-of-range values are clamped rather than rejected: Quality -5 is sent as 0, and
  // WatermarkSize 100 as 64. Width given as 0 is sent as -1.
  o.TranscodeToH264.Quality = {false, -5};
  o.Metadata = true;
  o.RenderInfo = {TPlaybackRenderInfo::Timestamp, TPlaybackRenderInfo::Name};
  o.WatermarkText.Activate = true;
  o.WatermarkText.Text = "Case #7";
  o.WatermarkText.Color = TPlaybackWatermarkTextColor::Marron;
  o.WatermarkText.Size = {false, 100};
  o.WatermarkText.Position = TPlaybackWatermarkTextPosition::Center;
  o.Audio = true;
  EXPECT_EQ(TSentrovaPlaybackCommandStartExport::BuildQuery("c", At(2024, 1, 2, 0, 0, 0), At(2024, 1, 2, 0, 0, 1), o),
            "Camera=c&StartDate=2024.01.02&StartTime=00.00.00&EndDate=2024.01.02&EndTime=00.00.01"
            "&Transcode=True&Width=-1&Height=720&KeepAspectRatio=False&Quality=0&Metadata=True"
            "&RenderInfo=Name,Timestamp,&WatermarkText=Case%20%237&WatermarkColor=Marron&WatermarkSize=64"
            "&Audio=True&Progress=True");

  struct TCase {
    int Quality, Size;
    std::string Expected;
  };
  // Quality 101 clamps to 100 and size 7 clamps to 8. In-range values pass unchanged, so quality
  // is kept within 0 to 100 and size within 8 to 64. An activated watermark with no text still
  // sends an empty WatermarkText.
  for (const TCase& c : {TCase{101, 7, "&Quality=100&Metadata=False&WatermarkText=&WatermarkSize=8"},
                         TCase{55, 30, "&Quality=55&Metadata=False&WatermarkText=&WatermarkSize=30"}}) {
    TPlaybackOptions p;
    p.TranscodeToH264.Activate = true;
    p.TranscodeToH264.Quality = {false, c.Quality};
    p.WatermarkText.Activate = true;
    p.WatermarkText.Size = {false, c.Size};
    const std::string q =
        TSentrovaPlaybackCommandStartExport::BuildQuery("c", At(2024, 1, 2, 0, 0, 0), At(2024, 1, 2, 0, 0, 1), p);
    EXPECT_NE(q.find("&KeepAspectRatio=True" + c.Expected + "&Audio=False"), std::string::npos) << q;
  }
}

// ---- parts of the progress answer ----

class TTestableStartExport : public TSentrovaPlaybackCommandStartExport {
 public:
  using TSentrovaPlaybackCommandStartExport::TSentrovaPlaybackCommandStartExport;
  using TSentrovaPlaybackCommandStartExport::ProcessPart;
  // Read through the subclass, since id_ and filenames_ are protected members.
  const std::string& Id() const { return id_; }
  const TExportedFiles& Files() const { return filenames_; }
};

TEST(VmsStartExportParts, OnlyGoodPartsCount) {
  TTestableStartExport cmd("127.0.0.1", 1, false, "admin", "secret");
  std::vector<int> progress;
  cmd.OnProgress = [&](int p) { progress.push_back(p); };
  // Keys are matched without regard to case, so this lowercase answer still reports progress 30.
  cmd.ProcessPart(R"({"response":{"code":0,"data":{"progress":{"progress":30}}}})", "", "");
  // A non-zero Code drops the whole part, progress and export alike.
  cmd.ProcessPart(R"({"Response":{"Code":2,"Data":{"Progress":{"Progress":99}}}})", "", "");
  cmd.ProcessPart(R"({"Response":{"Code":2,"Data":{"Export":{"ID":"x","Files":[{"Filename":"z","Size":5000}]}}}})", "", "");
  cmd.ProcessPart(R"({"Response":{"Code":0,"Data":{"Export":{"ID":"e1","Files":[{"Filename":"a","Size":2000}]}}}})", "", "");
  // The ID is replaced by the latest good export, while files are appended across parts. That is
  // why a, b and c all remain and the ID ends as e2.
  cmd.ProcessPart(R"({"Response":{"Code":0,"Data":{"Export":{"ID":"e2","Files":[{"Filename":"b","Size":3000},{"Filename":"c","Size":10}]}}}})", "", "");
  // Text that is not JSON, or a wrongly typed field, is skipped without an exception. The "big"
  // size drops e3 entirely, ID included.
  cmd.ProcessPart("not json", "", "");
  cmd.ProcessPart(R"({"Response":{"Code":0,"Data":{"Export":{"ID":"e3","Files":[{"Filename":"d","Size":"big"}]}}}})", "", "");
  cmd.ProcessPart(R"({"Response":{"Code":0,"Data":{"Progress":{"Progress":"x"}}}})", "", "");
  cmd.ProcessPart(R"({"Response":{"Code":0}})", "", "");
  EXPECT_EQ(progress, std::vector<int>{30});
  EXPECT_EQ(cmd.Id(), "e2");
  EXPECT_EQ(cmd.Files(), (TExportedFiles{{"a", 2000}, {"b", 3000}, {"c", 10}}));
}

// ---- against the stand-in server ----

class VmsSentrovaCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTestConnectionSettings();
    // These names and sizes are what a started export announces, and what the downloads fetch.
    behaviour_.Files = {{"clip1.mp4", Bytes(3000, 'a'), {}}, {"clip2.mp4", Bytes(5000, 'b'), {}}};
    server_.SetBehaviour(behaviour_);
  }
  TPlaybackError Start(std::string& id, TExportedFiles& files, std::string& status, std::vector<int>* progress = nullptr,
                       std::function<bool()> abort = {}) {
    TSentrovaPlaybackCommandStartExport cmd("127.0.0.1", server_.Port(), false, "admin", "secret");
    if (progress) cmd.OnProgress = [progress](int p) { progress->push_back(p); };
    cmd.OnCheckForAbort = std::move(abort);
    // Every Start covers the same five minutes of camera "Gate" and writes into the temporary
    // folder.
    return cmd.Execute("Gate", At(2024, 3, 4, 10, 0, 0), At(2024, 3, 4, 10, 5, 0), dir_.Path(), {}, id, files, status);
  }
  TPlaybackError Download(const std::string& name, std::string& error, std::int64_t& size,
                          std::vector<int>* progress = nullptr, const std::string& session = "export-0001") {
    TSentrovaPlaybackCommandGetExportedFile cmd("127.0.0.1", server_.Port(), false, "admin", "secret");
    if (progress) cmd.OnProgress = [progress](const std::string&, int p) { progress->push_back(p); };
    return cmd.Execute(session, name, dir_.Path() / "out", error, size);
  }
  fs::path Out(const std::string& name) const { return dir_.Path() / "out" / name; }

  TStandInBehaviour behaviour_;
  TStandInVms server_;
  TTempFolder dir_;
};

TEST_F(VmsSentrovaCommands, StartExportFollowsProgressAndAnswersAfterTheChallenge) {
  std::string id, status;
  TExportedFiles files;
  std::vector<int> progress;
  ASSERT_EQ(Start(id, files, status, &progress), TPlaybackError::peNoError) << status;
  EXPECT_EQ(id, "export-0001");
  EXPECT_EQ(files, (TExportedFiles{{"clip1.mp4", 3000}, {"clip2.mp4", 5000}}));
  // Progress reaches the callback in the order received, ending at 100.
  EXPECT_EQ(progress, (std::vector<int>{0, 40, 100}));
  EXPECT_EQ(status, "OK");

  // Credentials only after the server asked for them.
  const auto requests = server_.Requests(std::string(TSentrovaCommand::kStartExportPath));
  ASSERT_EQ(requests.size(), 2u);
  // The first request goes without credentials and is answered 401. Only the repeat carries the
  // Authorization header.
  EXPECT_FALSE(requests[0].Header("Authorization"));
  EXPECT_EQ(requests[0].Status, 401);
  EXPECT_EQ(requests[1].Header("Authorization"), "Basic YWRtaW46c2VjcmV0");
  EXPECT_EQ(requests[1].Params.at("Camera"), "Gate");
  EXPECT_EQ(requests[1].Params.at("StartTime"), "10.00.00");
  EXPECT_EQ(requests[1].Params.at("Progress"), "True");
  // This command's query ends with "ResponseFormat=json", written differently from the one
  // FormatURL builds.
  EXPECT_TRUE(requests[1].Query.ends_with("&ResponseFormat=json"));
}

TEST_F(VmsSentrovaCommands, StartExportWithoutChallenge) {
  behaviour_.PlaybackChallenge = false;
  server_.SetBehaviour(behaviour_);
  std::string id, status;
  TExportedFiles files;
  EXPECT_EQ(Start(id, files, status), TPlaybackError::peNoError);
  const auto requests = server_.Requests(std::string(TSentrovaCommand::kStartExportPath));
  ASSERT_EQ(requests.size(), 1u);
  // Without a challenge, the single request never carries credentials.
  EXPECT_FALSE(requests[0].Header("Authorization"));
}

TEST_F(VmsSentrovaCommands, StartExportRefusals) {
  std::string id, status;
  TExportedFiles files;
  behaviour_.StartRefusal = "Camera not found";
  server_.SetBehaviour(behaviour_);
  EXPECT_EQ(Start(id, files, status), TPlaybackError::peServer);
  // The server's refusal message becomes the status, and the ID stays empty.
  EXPECT_EQ(status, "Camera not found");
  EXPECT_EQ(id, "");

  // Wrong credentials: the 401 body is not JSON, so the answer cannot be read.
  behaviour_.StartRefusal.clear();
  behaviour_.Password = "other";
  server_.SetBehaviour(behaviour_);
  // A 401 whose body cannot be read is a client-side error, not peServer.
  EXPECT_EQ(Start(id, files, status), TPlaybackError::peClient);
  EXPECT_FALSE(status.empty());
}

TEST_F(VmsSentrovaCommands, StalledStartExportEndsByTimeOutOrAbort) {
  behaviour_.StallStartExport = true;
  server_.SetBehaviour(behaviour_);
  std::string id, status;
  TExportedFiles files;
  std::vector<int> progress;
  // A one-second low-speed limit ends the stalled transfer after the first progress value.
  UseTestConnectionSettings(false, {}, /*lowSpeedSeconds=*/1);
  EXPECT_EQ(Start(id, files, status, &progress), TPlaybackError::peClient);
  EXPECT_EQ(progress, std::vector<int>{0});

  // With the default 60-second limit restored, only the abort callback can end the second stall in
  // good time.
  UseTestConnectionSettings();
  std::atomic<bool> abort{false};
  std::thread releaser([&] {
    // Waits for the second stall, the first one having come from the earlier Start, for at most 20
    // seconds, then asks for the abort.
    server_.WaitForStall(2, seconds(20));
    abort = true;
  });
  EXPECT_EQ(Start(id, files, status, nullptr, [&] { return abort.load(); }), TPlaybackError::peClient);
  releaser.join();
  EXPECT_EQ(status, "Transfer aborted");
}

TEST_F(VmsSentrovaCommands, DownloadWritesTheFile) {
  std::string error;
  std::int64_t size = 0;
  std::vector<int> progress;
  ASSERT_EQ(Download("clip2.mp4", error, size, &progress), TPlaybackError::peNoError) << error;
  EXPECT_EQ(size, 5000);
  EXPECT_EQ(ReadFile(Out("clip2.mp4")), Bytes(5000, 'b'));
  // The ".dvstransf" temporary file is gone once the file has been completed under its own name.
  EXPECT_FALSE(fs::exists(Out("clip2.dvstransf")));
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), 100);
  // Download progress never goes backwards and ends at 100.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  const auto r = server_.Requests(std::string(TSentrovaCommand::kGetExportedFilePath)).back();
  EXPECT_EQ(r.Params.at("SessionID"), "export-0001");
  EXPECT_EQ(r.Params.at("Filename"), "clip2.mp4");

  // A second download onto the existing file fails and leaves both files as they were.
  EXPECT_EQ(Download("clip2.mp4", error, size), TPlaybackError::peClient);
  EXPECT_EQ(ReadFile(Out("clip2.mp4")), Bytes(5000, 'b'));
  EXPECT_FALSE(fs::exists(Out("clip2.dvstransf")));
}

TEST_F(VmsSentrovaCommands, DownloadFailuresKeepTheTemporaryFile) {
  behaviour_.ShortFiles = {"clip1.mp4"};
  behaviour_.JsonErrorFiles = {"clip2.mp4"};
  behaviour_.Files.push_back({"clip3.mp4", Bytes(2000, 'c'), {}});
  behaviour_.ErrorFiles = {"clip3.mp4"};
  server_.SetBehaviour(behaviour_);
  struct TCase {
    std::string Name, Message;
  };
  // A short file, a JSON error body and an HTTP error each give peServer, with the message shown.
  // The size is left untouched, and the file under its final name is never created.
  for (const TCase& c : {TCase{"clip1.mp4", "Received incomplete file"}, TCase{"clip2.mp4", "File not found"},
                         TCase{"clip3.mp4", "Internal Server Error"}}) {
    std::string error;
    std::int64_t size = -1;
    EXPECT_EQ(Download(c.Name, error, size), TPlaybackError::peServer) << c.Name;
    EXPECT_EQ(error, c.Message) << c.Name;
    EXPECT_EQ(size, -1);
    EXPECT_FALSE(fs::exists(Out(c.Name)));
    // After a failure, the partial data stays in the temporary file at TempPath.
    EXPECT_TRUE(fs::exists(TSentrovaPlaybackCommandGetExportedFile::TempPath(dir_.Path() / "out", c.Name)));
  }
}

TEST_F(VmsSentrovaCommands, AnnouncedNamesMustBeBare) {
  // Path separators, "." or "..", an empty name and an embedded NUL are all rejected. The NUL case
  // is built with an explicit length so that the NUL stays in the string.
  const std::vector<std::string> names{"../evil.mp4", "/etc/passwd", "a/b.mp4", "a\\b.mp4", "..", ".", "",
                                       std::string("a\0b", 3)};
  for (const std::string& name : names) {
    std::string error;
    std::int64_t size = 0;
    EXPECT_EQ(Download(name, error, size), TPlaybackError::peServer) << name;
    EXPECT_EQ(error, "Invalid file name");
  }
  // The name check comes before any request, and the output folder is not created.
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_FALSE(fs::exists(dir_.Path() / "out"));
}

TEST_F(VmsSentrovaCommands, CloseExportAndInvalidAddress) {
  TSentrovaPlaybackCommandCloseExport close("127.0.0.1", server_.Port(), false, "admin", "secret");
  close.Execute("export-0001");
  const auto r = server_.Requests(std::string(TSentrovaCommand::kCloseExportPath));
  ASSERT_FALSE(r.empty());
  // The session ID goes first, then the fixed response format.
  EXPECT_EQ(r.back().Query, "SessionID=export-0001&ResponseFormat=json");

  TSentrovaPlaybackCommandStartExport start("127.0.0.1/x?", server_.Port(), false, "admin", "secret");
  std::string id, status;
  TExportedFiles files;
  // An address with a slash and "?" makes the command fail on the client side with this status.
  EXPECT_EQ(start.Execute("c", {}, {}, {}, {}, id, files, status), TPlaybackError::peClient);
  EXPECT_EQ(status, "Invalid server address");
}

}  // namespace
}  // namespace dossiva::server::vms

namespace dossiva::server::vms {
namespace {

TEST(VmsSentrovaCommandsTls, ExportOverHttpsWithTheTrustedCertificate) {
  using namespace testing;
  const auto& cert = TestCertificate();
  TStandInVms server(cert.Cert, cert.Key);
  TStandInBehaviour b;
  b.Files = {{"tls.mp4", std::string(4000, 'x'), {}}};
  server.SetBehaviour(b);
  UseTestConnectionSettings(/*verify=*/true, cert.Cert.string());
  TTempFolder dir;

  // The server is reached by host name, and the certificate's CA file is trusted explicitly.
  TSentrovaPlaybackCommandStartExport start("localhost", server.Port(), true, "admin", "secret");
  std::string id, status;
  TExportedFiles files;
  ASSERT_EQ(start.Execute("Gate", {}, {}, {}, {}, id, files, status), TPlaybackError::peNoError) << status;
  ASSERT_EQ(files.size(), 1u);

  TSentrovaPlaybackCommandGetExportedFile get("localhost", server.Port(), true, "admin", "secret");
  std::string error;
  std::int64_t size = 0;
  ASSERT_EQ(get.Execute(id, "tls.mp4", dir.Path(), error, size), TPlaybackError::peNoError) << error;
  EXPECT_EQ(size, 4000);

  // Without the CA file the same server is refused.
  UseTestConnectionSettings(/*verify=*/true);
  TSentrovaPlaybackCommandStartExport refused("localhost", server.Port(), true, "admin", "secret");
  EXPECT_EQ(refused.Execute("Gate", {}, {}, {}, {}, id, files, status), TPlaybackError::peClient);
}

}  // namespace
}  // namespace dossiva::server::vms
