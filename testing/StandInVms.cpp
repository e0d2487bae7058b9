#include "testing/StandInVms.h"

#include <sys/wait.h>
#include <unistd.h>
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <list>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "base/AsciiCase.h"
#include "base/Encoding.h"

namespace dossiva::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using nlohmann::json;

namespace {

std::string StatusText(int status) {
  switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Unknown";
  }
}

}  // namespace

std::optional<std::string> TRecordedRequest::Header(const std::string& name) const {
  for (const auto& [n, v] : Headers)
    if (base::EqualsIgnoreCase(n, name)) return v;
  return std::nullopt;
}

struct TStandInVms::TImpl {
  asio::io_context Io;
  tcp::acceptor Acceptor{Io};
  std::unique_ptr<asio::ssl::context> Tls;
  std::thread AcceptThread;

  // Guards every field below it. Changed serves both stall entry, which WaitForStall watches, and
  // stall release or stop.
  mutable std::mutex Lock;
  std::condition_variable Changed;
  bool Stopping = false;
  // Never reset, so once stalls are released every later Stall returns at once.
  bool StallsReleased = false;
  // Counts every entry to Stall and is never decremented; WaitForStall compares against this
  // running total.
  int Stalled = 0;
  TStandInBehaviour Behaviour;
  std::vector<TRecordedRequest> Log;
  std::map<std::string, std::string> Sessions;  // export id -> camera of CameraExports
  int ExportCount = 0;
  std::list<std::thread> Threads;
  std::list<std::shared_ptr<tcp::socket>> Sockets;

  void AcceptLoop() {
    while (true) {
      auto socket = std::make_shared<tcp::socket>(Io);
      boost::system::error_code ec;
      // accept blocks without Lock, so the destructor can take Lock, set Stopping and then unblock
      // it with a poke connection; that connection is dropped here.
      Acceptor.accept(*socket, ec);
      std::lock_guard lock(Lock);
      if (Stopping) return;
      if (ec) continue;
      Sockets.push_back(socket);
      Threads.emplace_back([this, socket] { Serve(socket); });
    }
  }

  void Serve(std::shared_ptr<tcp::socket> socket) {
    try {
      if (Tls) {
        // The TLS stream wraps the socket by reference, so the shutdown and close below act on the
        // same descriptor; a failed handshake throws into the catch.
        asio::ssl::stream<tcp::socket&> stream(*socket, *Tls);
        stream.handshake(asio::ssl::stream_base::server);
        Handle(stream);
      } else {
        Handle(*socket);
      }
    } catch (const std::exception&) {
      // The client went away or refused the certificate.
    }
    std::lock_guard lock(Lock);
    boost::system::error_code ec;
    socket->shutdown(tcp::socket::shutdown_both, ec);
    socket->close(ec);
    Sockets.remove(socket);
  }

  // Waits until stalls are released or the server stops.
  void Stall() {
    std::unique_lock lock(Lock);
    // The count is raised and announced before waiting, so a WaitForStall on the same condition
    // variable sees it; Stopping also ends the wait.
    ++Stalled;
    Changed.notify_all();
    Changed.wait(lock, [&] { return Stopping || StallsReleased; });
  }

  template <typename Stream>
  static void Write(Stream& s, std::string_view data) {
    asio::write(s, asio::buffer(data.data(), data.size()));
  }

  template <typename Stream>
  void Answer(Stream& s, TRecordedRequest& rec, int status, std::string_view contentType, std::string_view body,
              const std::vector<std::string>& extra = {}) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
    head += "Content-Type: " + std::string(contentType) + "\r\n";
    head += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
    for (const auto& e : extra) head += e + "\r\n";
    head += "\r\n";
    // The request is logged before writing, so it stays in Log even when the client has gone and
    // the write throws.
    Record(rec, status);
    Write(s, head);
    Write(s, body);
  }

  void Record(TRecordedRequest& rec, int status) {
    rec.Status = status;
    std::lock_guard lock(Lock);
    Log.push_back(rec);
  }

  template <typename Stream>
  void Handle(Stream& s) {
    asio::streambuf buffer;
    // Only the head is parsed; any bytes past the blank line, a body included, are ignored.
    asio::read_until(s, buffer, "\r\n\r\n");
    std::istream in(&buffer);
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream requestLine(line);
    std::string method, target;
    requestLine >> method >> target;
    TRecordedRequest rec;
    const auto q = target.find('?');
    rec.Path = target.substr(0, q);
    if (q != std::string::npos) rec.Query = target.substr(q + 1);
    std::size_t start = 0;
    // Splits the query on & and =, decoding each side. A pair without = maps to empty and a
    // repeated key keeps its last value, so "Camera=Gate&Full" gives Camera=Gate and Full="".
    while (start <= rec.Query.size() && !rec.Query.empty()) {
      auto amp = rec.Query.find('&', start);
      std::string pair = rec.Query.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      auto eq = pair.find('=');
      rec.Params[base::UrlDecode(pair.substr(0, eq), true)] =
          eq == std::string::npos ? "" : base::UrlDecode(pair.substr(eq + 1), true);
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) break;
      auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      rec.Headers.emplace_back(line.substr(0, colon), value);
    }

    // A copy is taken once under Lock, so a SetBehaviour during the request cannot change its
    // answers halfway.
    TStandInBehaviour b;
    {
      std::lock_guard lock(Lock);
      b = Behaviour;
    }
    const std::string expectedAuth = "Basic " + base::Base64Encode(b.Username + ":" + b.Password);
    const auto auth = rec.Header("Authorization");
    // An exact string match, so a differently cased scheme or any extra whitespace counts as
    // unauthorised.
    const bool authorised = auth && *auth == expectedAuth;
    const std::vector<std::string> challenge{"WWW-Authenticate: Basic realm=\"Sentrova\""};

    if (rec.Path.starts_with("/interface/")) {
      if (!b.CommandRawBody.empty()) return Answer(s, rec, 200, "application/json", b.CommandRawBody);
      if (!authorised) return Answer(s, rec, 401, "text/plain", "Unauthorized", challenge);
      json data = json::object();
      const std::string command = rec.Path.substr(std::string("/interface/").size());
      if (command == "getapiversion") {
        data["Version"] = "3.1";
      } else if (command == "users/getusers") {
        data["Users"] = json::array({{{"Name", "operator"}, {"Description", "Operator"}, {"Memo", ""}},
                                     {{"Name", "guard"}, {"Description", "Night guard"}, {"Memo", "North gate"}}});
      } else if (command == "cameras/getcameras") {
        data["Cameras"] = json::array({{{"Name", "Gate"}, {"Description", "Main gate"}},
                                       {{"Name", "Hall"}, {"Description", "Entrance hall"}}});
      } else {
        return Answer(s, rec, 404, "text/plain", "Not found");
      }
      json body = {{"Response", {{"Message", b.CommandMessage}, {"Data", data}}}};
      return Answer(s, rec, 200, "application/json", body.dump());
    }

    // This is a case-sensitive prefix, distinct from the lowercase /interface/ above. Credentials
    // are demanded only when PlaybackChallenge is set, and an unknown command falls through to the
    // 404.
    if (rec.Path.starts_with("/Interface/Cameras/Playback/")) {
      if (b.PlaybackChallenge && !authorised) return Answer(s, rec, 401, "text/plain", "Unauthorized", challenge);
      const std::string command = rec.Path.substr(std::string("/Interface/Cameras/Playback/").size());
      if (command == "StartExport") return StartExport(s, rec, b);
      if (command == "GetExportedFile") return GetExportedFile(s, rec, b);
      if (command == "CloseExport") return Answer(s, rec, 200, "application/json", R"({"Code":0,"Message":"OK"})");
    }
    Answer(s, rec, 404, "text/plain", "Not found");
  }

  template <typename Stream>
  void StartExport(Stream& s, TRecordedRequest& rec, const TStandInBehaviour& b) {
    if (!b.StartRefusal.empty()) {
      json body = {{"Response", {{"Code", b.StartRefusalCode}, {"Message", b.StartRefusal}}}};
      return Answer(s, rec, 200, "application/json", body.dump());
    }
    // The reply is streamed as chunks, so the status is recorded up front and the head is written
    // by hand without Content-Length.
    Record(rec, 200);
    Write(s, "HTTP/1.1 200 OK\r\nContent-Type: multipart/mixed; boundary=dvspart\r\n"
             "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
    auto chunk = [&](const std::string& data) {
      std::ostringstream size;
      // Chunk sizes are hexadecimal, so 26 bytes of data go out as "1a\r\n", then the data, then
      // "\r\n".
      size << std::hex << data.size();
      Write(s, size.str() + "\r\n" + data + "\r\n");
    };
    auto part = [&](const json& body) {
      const std::string text = body.dump();
      chunk("--dvspart\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) +
            "\r\n\r\n" + text + "\r\n");
    };
    bool first = true;
    for (int p : b.ProgressSteps) {
      part({{"Response", {{"Code", 0}, {"Message", "OK"}, {"Data", {{"Progress", {{"Progress", p}}}}}}}});
      // Stalling happens only after the first progress part, and it returns without the export
      // part or the closing chunk. The client therefore sees a stream that stops midway, which
      // Serve closes afterwards.
      if (first && b.StallStartExport) {
        Stall();
        return;
      }
      first = false;
    }
    const std::vector<TStandInFile>* listed = &b.Files;
    std::string exportId = b.ExportId;
    // A camera listed in CameraExports gets its own files and an id with a running suffix:
    // ExportId "exp" gives "exp-1", then "exp-2". Each id is remembered in Sessions for
    // GetExportedFile.
    if (const auto camera = b.CameraExports.find(rec.Params["Camera"]); camera != b.CameraExports.end()) {
      listed = &camera->second.Files;
      std::lock_guard lock(Lock);
      exportId += "-" + std::to_string(++ExportCount);
      Sessions[exportId] = camera->first;
    }
    json files = json::array();
    for (const auto& f : *listed)
      files.push_back({{"Filename", f.Name}, {"Size", f.AnnouncedSize.value_or(static_cast<std::int64_t>(f.Content.size()))}});
    part({{"Response",
           {{"Code", 0}, {"Message", "OK"}, {"Data", {{"Export", {{"ID", exportId}, {"Files", files}}}}}}}});
    Write(s, "0\r\n\r\n");
  }

  template <typename Stream>
  void GetExportedFile(Stream& s, TRecordedRequest& rec, const TStandInBehaviour& b) {
    const std::string name = rec.Params["Filename"];
    const std::vector<TStandInFile>* listed = &b.Files;
    const std::set<std::string>* shortFiles = &b.ShortFiles;
    // The plain ExportId is accepted directly; an id from Sessions is accepted only while its
    // camera is still in the current behaviour's CameraExports.
    bool knownSession = rec.Params["SessionID"] == b.ExportId;
    {
      std::lock_guard lock(Lock);
      if (const auto session = Sessions.find(rec.Params["SessionID"]); session != Sessions.end()) {
        const auto camera = b.CameraExports.find(session->second);
        knownSession = camera != b.CameraExports.end();
        if (knownSession) {
          listed = &camera->second.Files;
          shortFiles = &camera->second.ShortFiles;
        }
      }
    }
    auto it = std::find_if(listed->begin(), listed->end(), [&](const TStandInFile& f) { return f.Name == name; });
    // An unknown session, an unlisted name and JsonErrorFiles all get the same JSON not-found
    // answer with HTTP 200. This check runs first, so a name also in ErrorFiles never reaches the
    // 500.
    if (!knownSession || it == listed->end() || b.JsonErrorFiles.count(name) != 0)
      return Answer(s, rec, 200, "application/json", R"({"Code":3,"Message":"File not found"})");
    if (b.ErrorFiles.count(name) != 0) return Answer(s, rec, 500, "text/plain", "failure");
    const std::string& content = it->Content;
    // The head announces the full length but only half the content follows, for example 5 of 10
    // bytes. Stall files then hold the connection until release or stop.
    if (shortFiles->count(name) != 0 || b.StallFiles.count(name) != 0) {
      Record(rec, 200);
      Write(s, "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " + std::to_string(content.size()) +
                   "\r\nConnection: close\r\n\r\n");
      Write(s, std::string_view(content).substr(0, content.size() / 2));
      if (b.StallFiles.count(name) != 0) Stall();
      return;
    }
    Answer(s, rec, 200, "video/mp4", content);
  }
};

TStandInVms::TStandInVms(const std::filesystem::path& certFile, const std::filesystem::path& keyFile)
    : impl_(std::make_unique<TImpl>()) {
  if (!certFile.empty()) {
    impl_->Tls = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    impl_->Tls->use_certificate_chain_file(certFile.string());
    impl_->Tls->use_private_key_file(keyFile.string(), asio::ssl::context::pem);
  }
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  impl_->Acceptor.open(endpoint.protocol());
  impl_->Acceptor.bind(endpoint);
  impl_->Acceptor.listen();
  port_ = impl_->Acceptor.local_endpoint().port();
  // Started only after the acceptor listens, so a failed open, bind or listen throws before any
  // thread exists.
  impl_->AcceptThread = std::thread([this] { impl_->AcceptLoop(); });
}

TStandInVms::~TStandInVms() {
  {
    std::lock_guard lock(impl_->Lock);
    impl_->Stopping = true;
    // Only shut down here, which wakes serving threads blocked on the socket; closing and removal
    // stay with each Serve.
    for (auto& s : impl_->Sockets) {
      boost::system::error_code ec;
      s->shutdown(tcp::socket::shutdown_both, ec);
    }
  }
  impl_->Changed.notify_all();
  // Wake the blocking accept with one last connection.
  try {
    // This connection unblocks accept, which then sees Stopping and returns; a failed connect is
    // ignored.
    tcp::socket poke(impl_->Io);
    poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
  } catch (const std::exception&) {
  }
  impl_->AcceptThread.join();
  // Once the accept thread has joined no thread is added. The joins run outside Lock because each
  // Serve takes Lock as it ends.
  std::list<std::thread> threads;
  {
    std::lock_guard lock(impl_->Lock);
    threads.swap(impl_->Threads);
  }
  for (auto& t : threads) t.join();
}

void TStandInVms::SetBehaviour(TStandInBehaviour behaviour) {
  std::lock_guard lock(impl_->Lock);
  impl_->Behaviour = std::move(behaviour);
}

std::vector<TRecordedRequest> TStandInVms::Requests() const {
  std::lock_guard lock(impl_->Lock);
  return impl_->Log;
}

std::vector<TRecordedRequest> TStandInVms::Requests(const std::string& path) const {
  std::vector<TRecordedRequest> out;
  for (auto& r : Requests())
    if (r.Path == path) out.push_back(r);
  return out;
}

void TStandInVms::ReleaseStalls() {
  {
    std::lock_guard lock(impl_->Lock);
    impl_->StallsReleased = true;
  }
  impl_->Changed.notify_all();
}

bool TStandInVms::WaitForStall(int count, std::chrono::milliseconds timeout) {
  std::unique_lock lock(impl_->Lock);
  // Returns the predicate's value at the timeout, so false means fewer than count stalls so far.
  return impl_->Changed.wait_for(lock, timeout, [&] { return impl_->Stalled >= count; });
}

void TStandInVms::MakeTestCertificate(const std::filesystem::path& certFile, const std::filesystem::path& keyFile,
                                      const std::string& subjectAltName) {
  const std::string cert = certFile.string(), key = keyFile.string();
  std::vector<std::string> args{"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=Stand-in VMS",
                                "-addext", "subjectAltName=" + subjectAltName};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      dup2(null, 2);
    }
    execv("/usr/bin/openssl", argv.data());
    // Reached only when execv fails. _exit skips the parent's atexit handlers and stream buffers,
    // and status 127 then fails the check below.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("openssl could not make the certificate");
}


}  // namespace dossiva::testing
