/*
 * Implements commands against a video server's playback export interface: starting an export and
 * following its progress, downloading one exported file to disk, and closing an export. The
 * command base class builds URLs from address, port, scheme and a query, and runs GET requests.
 * Those requests send credentials on challenge, use the shared connection settings, and hook in
 * progress and abort callbacks. Start export streams its answer into ResponseStream, which is
 * parsed into parts on each progress tick. It hands out the ID and file names that the download
 * and close commands take as SessionID and Filename.
 */
#include "server/vms/Sentrova.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include <boost/describe/enum_to_string.hpp>

#include "base/AsciiCase.h"
#include "base/Encoding.h"
#include "server/vms/VmsConnection.h"

namespace dossiva::server::vms {

namespace http = platform::http;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {


// Member of a JSON object found without regard to letter case; null when absent or
// when value is not an object.
const json* Member(const json* value, std::string_view name) {
  // Scans in the object's iteration order and returns the first key that matches regardless of
  // case.
  if (value == nullptr || !value->is_object()) return nullptr;
  for (auto it = value->begin(); it != value->end(); ++it)
    if (base::EqualsIgnoreCase(it.key(), name)) return &it.value();
  return nullptr;
}

// The value of a member as a present, non-null object.
const json* ObjectMember(const json* value, std::string_view name) {
  const json* m = Member(value, name);
  // Absent and null give null alike. Any other non-object value throws.
  if (m == nullptr || m->is_null()) return nullptr;
  if (!m->is_object()) throw std::runtime_error("Invalid answer: " + std::string(name) + " is not an object");
  return m;
}

std::string StringMember(const json* value, std::string_view name) {
  const json* m = Member(value, name);
  if (m == nullptr || m->is_null()) return {};
  // get throws if the member is not a string. Absent or null gives an empty string.
  return m->get<std::string>();
}

std::int64_t IntegerMember(const json* value, std::string_view name) {
  const json* m = Member(value, name);
  if (m == nullptr || m->is_null()) return 0;
  // Floating-point values are refused. Absent or null counts as 0.
  if (!m->is_number_integer() && !m->is_number_unsigned()) throw std::runtime_error("Invalid answer: not an integer");
  return m->get<std::int64_t>();
}

json ParseObject(std::string_view text) {
  // json::parse throws on text that is not valid JSON.
  json value = json::parse(text);
  if (!value.is_object()) throw std::runtime_error("Invalid class typecast: the answer is not a JSON object");
  return value;
}

std::string TwoDigits(unsigned v) {
  std::string s = std::to_string(v);
  // Pads one digit to two, so 7 becomes "07". Longer values are left unchanged.
  return s.size() < 2 ? "0" + s : s;
}

// "yyyy.mm.dd" and "hh.nn.ss".
std::pair<std::string, std::string> DateAndTime(TPlaybackDateTime when) {
  using namespace std::chrono;
  // Flooring to whole days keeps the time of day non-negative, even before the clock's epoch. A
  // time of 7 h 8 min 9 s gives "07.08.09", and a year of 5 gives "0005".
  const auto day = floor<days>(when);
  const year_month_day ymd{day};
  const hh_mm_ss hms{when - day};
  std::string year = std::to_string(static_cast<int>(ymd.year()));
  while (year.size() < 4) year.insert(year.begin(), '0');
  std::string date = year + "." + TwoDigits(static_cast<unsigned>(ymd.month())) + "." +
                     TwoDigits(static_cast<unsigned>(ymd.day()));
  std::string time = TwoDigits(static_cast<unsigned>(hms.hours().count())) + "." +
                     TwoDigits(static_cast<unsigned>(hms.minutes().count())) + "." +
                     TwoDigits(static_cast<unsigned>(hms.seconds().count()));
  return {date, time};
}

const char* BoolText(bool v) { return v ? "True" : "False"; }

// A failed answer's words: its reason phrase, else its status (a phrase may be empty).
std::string StatusTextOf(const http::THttpResponse& response) {
  // Falls back to the number, for example "HTTP status 404".
  if (!response.StatusText.empty()) return response.StatusText;
  return "HTTP status " + std::to_string(response.StatusCode);
}

}  // namespace

// ---- TSentrovaCommand ----

TSentrovaCommand::TSentrovaCommand(std::string address, int port, bool ssl, std::string username,
                                   std::string password)
    : Address(std::move(address)), Port(port), SSL(ssl), Username(std::move(username)), Password(std::move(password)) {}

TSentrovaCommand::~TSentrovaCommand() = default;

std::string TSentrovaCommand::MakeURL(std::string_view path, std::string_view query) const {
  // The address is checked on every call, because Address is a public field. The path is appended
  // verbatim, and "&ResponseFormat=json" always follows the query.
  if (!IsValidServerAddress(Address)) throw std::invalid_argument("Invalid server address");
  std::string url = SSL ? "https" : "http";
  url += "://";
  url += Address;
  url += ':';
  url += std::to_string(Port);
  url += path;
  url += '?';
  url += query;
  url += "&ResponseFormat=json";
  return url;
}

http::THttpResponse TSentrovaCommand::DoGet(const std::string& url, std::function<void(std::string_view)> sink,
                                            std::chrono::milliseconds totalTimeout, bool acceptShortBody) {
  const TVmsConnectionSettings settings = VmsConnectionSettings();
  http::THttpRequestOptions options;
  // Credentials are sent only after the server asks for authentication.
  options.Auth = http::TAuthMode::OnChallenge;
  options.Username = Username;
  options.Password = Password;
  options.Tls = settings.Tls;
  options.ConnectTimeout = settings.ConnectTimeout;
  options.LowSpeedTime = settings.LowSpeedTime;
  options.TotalTimeout = totalTimeout;
  options.AcceptShortBody = acceptShortBody;
  options.Sink = std::move(sink);
  // Each progress tick reports the counts and then lets the subclass consume the bytes received so
  // far.
  options.OnProgress = [this](std::int64_t contentLength, std::int64_t readCount) {
    DoReceiveProgress(contentLength, readCount);
    DoReceiveData();
  };
  // With no abort callback set, the transfer is never aborted.
  options.ShouldAbort = [this] { return OnCheckForAbort && OnCheckForAbort(); };
  // client_ belongs to the command object and is reused by each of its calls.
  return client_.Get(url, options);
}

// ---- TSentrovaCommandMultipart ----

void TSentrovaCommandMultipart::DoReceiveData() {
  // Parse runs the callback once for each complete part. An incomplete tail stays in Pending for
  // the next tick.
  ResponseStream.Parse([this](const base::TMultipartPart& part) {
    // The type ends at its parameters; both keep their blanks as sent.
    const std::string_view type = part.Header("Content-Type").value_or(std::string_view());
    // "application/json; charset=utf-8" splits into the type "application/json" and the parameters
    // " charset=utf-8".
    const auto semicolon = type.find(';');
    ProcessPart(part.Body, type.substr(0, semicolon),
                semicolon == std::string_view::npos ? std::string_view() : type.substr(semicolon + 1));
  });
  // Caps the unparsed bytes held between ticks.
  if (ResponseStream.Pending().size() > kMaxPending) throw std::runtime_error("Answer too large");
}

// ---- TSentrovaPlaybackCommandStartExport ----

std::string TSentrovaPlaybackCommandStartExport::BuildQuery(const std::string& cameraName,
                                                            TPlaybackDateTime startDateTime,
                                                            TPlaybackDateTime endDateTime,
                                                            const TPlaybackOptions& options) {
  const auto [startDate, startTime] = DateAndTime(startDateTime);
  const auto [endDate, endTime] = DateAndTime(endDateTime);
  std::string q = "Camera=" + base::PercentEncode(cameraName, ",");
  q += "&StartDate=" + startDate + "&StartTime=" + startTime + "&EndDate=" + endDate + "&EndTime=" + endTime;
  const auto& t = options.TranscodeToH264;
  if (t.Activate) {
    q += "&Transcode=True";
    // Sizes below 1 are sent as -1, so 0 becomes -1. Quality is clamped, so 150 becomes 100.
    if (!t.Width.Default) q += "&Width=" + std::to_string(t.Width.Value < 1 ? -1 : t.Width.Value);
    if (!t.Height.Default) q += "&Height=" + std::to_string(t.Height.Value < 1 ? -1 : t.Height.Value);
    q += std::string("&KeepAspectRatio=") + BoolText(t.KeepAspectRatio);
    if (!t.Quality.Default) q += "&Quality=" + std::to_string(std::clamp(t.Quality.Value, 0, 100));
  }
  q += std::string("&Metadata=") + BoolText(options.Metadata);
  if (!options.RenderInfo.empty()) {
    q += "&RenderInfo=";
    // Members are written in this fixed order, each followed by a comma. {Timestamp, Name} gives
    // "Name,Timestamp,".
    for (auto member : {TPlaybackRenderInfo::All, TPlaybackRenderInfo::Name, TPlaybackRenderInfo::Description,
                        TPlaybackRenderInfo::Timestamp}) {
      if (options.RenderInfo.count(member) != 0) {
        q += boost::describe::enum_to_string(member, "");
        q += ',';
      }
    }
  }
  const auto& w = options.WatermarkText;
  if (w.Activate) {
    q += "&WatermarkText=" + base::PercentEncode(w.Text, ",");
    if (w.Color != TPlaybackWatermarkTextColor::Default)
      q += std::string("&WatermarkColor=") + boost::describe::enum_to_string(w.Color, "");
    // Size is clamped to 8..64, so 100 becomes 64.
    if (!w.Size.Default) q += "&WatermarkSize=" + std::to_string(std::clamp(w.Size.Value, 8, 64));
  }
  q += std::string("&Audio=") + BoolText(options.Audio);
  // Always requested. ProcessPart reads the Progress parts that come back.
  q += "&Progress=True";
  return q;
}

void TSentrovaPlaybackCommandStartExport::ProcessPart(std::string_view data, std::string_view, std::string_view) {
  try {
    // Any part that fails to parse, has a wrong type or carries a non-zero Code is dropped, either
    // here or through the catch below.
    const json value = json::parse(data);
    const json* response = ObjectMember(&value, "Response");
    if (response == nullptr || IntegerMember(response, "Code") != 0) return;
    const json* d = ObjectMember(response, "Data");
    if (d == nullptr) return;
    if (const json* progress = ObjectMember(d, "Progress")) {
      const int p = static_cast<int>(IntegerMember(progress, "Progress"));
      if (OnProgress) OnProgress(p);
    } else if (const json* exp = ObjectMember(d, "Export")) {
      std::string id = StringMember(exp, "ID");
      TExportedFiles files;
      if (const json* list = Member(exp, "Files"); list != nullptr && !list->is_null()) {
        if (!list->is_array()) return;
        for (const json& f : *list) {
          if (!f.is_object()) return;
          files.push_back({StringMember(&f, "Filename"), IntegerMember(&f, "Size")});
        }
      }
      id_ = std::move(id);
      filenames_.insert(filenames_.end(), files.begin(), files.end());
    }
  } catch (const std::exception&) {
    // A part that cannot be read is skipped.
  }
}

TPlaybackError TSentrovaPlaybackCommandStartExport::Execute(const std::string& cameraName,
                                                            TPlaybackDateTime startDateTime,
                                                            TPlaybackDateTime endDateTime, const fs::path&,
                                                            const TPlaybackOptions& options, std::string& id,
                                                            TExportedFiles& filenames, std::string& statusText) {
  // Starts as a server error. It becomes success only when the status is 200 and no unparsed bytes
  // remain.
  TPlaybackError result = TPlaybackError::peServer;
  // Clearing first keeps data from an earlier call on this object out of this one.
  ResponseStream.Clear();
  id_.clear();
  filenames_.clear();
  try {
    const std::string url = MakeURL(kStartExportPath, BuildQuery(cameraName, startDateTime, endDateTime, options));
    const http::THttpResponse response =
        DoGet(url, [this](std::string_view chunk) { ResponseStream.Append(chunk); });
    statusText = StatusTextOf(response);
    // Leftover bytes that never formed a complete part are read as a JSON answer, and its
    // Response.Message replaces the status text. The result stays a server error. If those bytes
    // are not a JSON object, the catch turns this into a client error.
    if (!ResponseStream.Pending().empty()) {
      const json value = ParseObject(ResponseStream.Pending());
      if (const json* r = ObjectMember(&value, "Response")) statusText = StringMember(r, "Message");
    } else if (response.StatusCode == 200) {
      result = TPlaybackError::peNoError;
    }
  } catch (const std::exception& e) {
    // Any exception, including a refused address or a too-large answer, becomes a client error
    // carrying its message.
    statusText = e.what();
    result = TPlaybackError::peClient;
  }
  ResponseStream.Clear();
  // Handed out on every path, so that an export the server opened can still be closed.
  id = id_;
  filenames = filenames_;
  return result;
}

// ---- TSentrovaPlaybackCommandGetExportedFile ----

fs::path TSentrovaPlaybackCommandGetExportedFile::TempPath(const fs::path& savePath, const std::string& filename) {
  // "clip.mp4" becomes "clip.dvstransf" inside savePath.
  fs::path p = savePath / filename;
  p.replace_extension(".dvstransf");
  return p;
}

void TSentrovaPlaybackCommandGetExportedFile::DoReceiveProgress(std::int64_t contentLength, std::int64_t readCount) {
  if (!OnProgress) return;
  // 50 of 200 bytes gives 25. An unknown or zero length gives 0.
  const int percent = contentLength > 0 ? static_cast<int>(readCount * 100 / contentLength) : 0;
  OnProgress(filename_, percent);
}

TPlaybackError TSentrovaPlaybackCommandGetExportedFile::Execute(const std::string& sessionId,
                                                                const std::string& filename, const fs::path& savePath,
                                                                std::string& errorMessage, std::int64_t& fileSize) {
  // Set first so that progress reports name the requested file.
  filename_ = filename;
  // StoredName, when set, only renames the local copy. The server is still asked for filename.
  const std::string& stored = StoredName.empty() ? filename : StoredName;
  // Checked before any request is made or any file is created.
  if (!IsBareFileName(filename) || !IsBareFileName(stored)) {
    errorMessage = "Invalid file name";
    return TPlaybackError::peServer;
  }
  const fs::path temp = TempPath(savePath, stored);
  std::ofstream out;
  try {
    const std::string url = MakeURL(
        kGetExportedFilePath, "SessionID=" + base::PercentEncode(sessionId, ",") + "&Filename=" + base::PercentEncode(filename, ","));
    std::error_code dirError;
    fs::create_directories(savePath, dirError);
    if (dirError) throw std::runtime_error("Unable to create the export folder: " + dirError.message());
    // Truncation overwrites any temporary file left from an earlier attempt.
    out.open(temp, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("Unable to create the file " + temp.filename().string());
    std::int64_t written = 0;
    // A write error thrown here leaves DoGet, and the catch then removes the temporary file.
    const http::THttpResponse response = DoGet(url, [&](std::string_view chunk) {
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      if (!out) throw std::runtime_error("Unable to write the file " + temp.filename().string());
      written += static_cast<std::int64_t>(chunk.size());
    }, {}, /*acceptShortBody=*/true);
    out.close();
    if (out.fail()) throw std::runtime_error("Unable to write the file " + temp.filename().string());

    if (response.StatusCode != 200) {
      errorMessage = StatusTextOf(response);
      return TPlaybackError::peServer;
    }
    if (response.ContentLength != written) {
      errorMessage = "Received incomplete file";
      return TPlaybackError::peServer;
    }
    // A JSON content type means the body is an error object rather than the file. Its Message
    // becomes the error.
    if (const auto type = response.Header("Content-Type"); type && base::EqualsIgnoreCase(*type, "application/json")) {
      std::ifstream in(temp, std::ios::binary);
      const std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      const json value = ParseObject(body);
      errorMessage = StringMember(&value, "Message");
      return TPlaybackError::peServer;
    }
    const fs::path target = savePath / stored;
    // Without ReplaceExisting, RENAME_NOREPLACE makes the rename fail if the target already
    // exists. AT_FDCWD resolves relative paths against the working directory.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), ReplaceExisting ? 0 : RENAME_NOREPLACE) != 0) {
      const int err = errno;
      throw std::runtime_error("Unable to rename the file " + temp.filename().string() + " to " + stored + ": " +
                               std::strerror(err));
    }
    fileSize = written;
    return TPlaybackError::peNoError;
  } catch (const std::exception& e) {
    // Closes the stream before removing the file. A removal error is ignored, so the original
    // message is kept.
    if (out.is_open()) out.close();
    std::error_code ec;
    fs::remove(temp, ec);
    errorMessage = e.what();
    return TPlaybackError::peClient;
  }
}

// ---- TSentrovaPlaybackCommandCloseExport ----

void TSentrovaPlaybackCommandCloseExport::Execute(const std::string& sessionId, std::chrono::milliseconds totalTimeout) {
  // The body is discarded and the status is not examined. Exceptions from the request reach the
  // caller.
  const std::string url = MakeURL(kCloseExportPath, "SessionID=" + base::PercentEncode(sessionId, ","));
  DoGet(url, [](std::string_view) {}, totalTimeout);
}

}  // namespace dossiva::server::vms
