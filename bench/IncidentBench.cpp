// dossiva_incident_bench: the incident list and the attachment upload, measured.
//
//   dossiva_incident_bench [--incidents N[,N...]] [--rounds R] [--upload-mb M]
//                          [--inserts N] [--keep 1] [--schema-version V]
//
// --rounds 0 leaves the list out, --upload-mb 0 the upload, --inserts 0 the inserts;
// --keep 1 leaves the scratch database in place (its name is printed);
// --schema-version builds the database only up to that version, to compare the
// write side and the size with an earlier schema (with --rounds 0: the list's
// statements need the current one).
// Builds a scratch schema database and serves the incident routes over TLS on a
// loopback port in this process (bearer tokens are user ids, as in the route tests).
// 1. The incident list at each size given (10000 and 100000 by default; the table
//    grows from one size to the next): pages 1, 100 and 1000 in date order, types +
//    period, text searches in date order on a word of one row in a hundred and on a
//    word of almost every row, a rare search, the count and both charts, for the
//    administrator and for a user who sees half of the types. Each case is timed over
//    HTTPS on a kept-alive connection and as the same statements run directly
//    through the searcher; a summary compares the sizes. Occurrence dates are spread
//    over two years, one incident in ten has an older revision and one in a hundred
//    is deleted. At each size, after the list:
//    the rate of incident inserts through the route and the database's size.
// 2. An upload of M MiB (500 by default) streamed into a received file, against a
//    plain write of the same bytes into the same folder: the throughput of both until
//    the answer (the write's end) and until the bytes are on the disk, and the
//    process's peak resident memory during the upload (the client sends from a 1 MiB
//    buffer, so the figure is the server's plus a small client share).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "base/Settings.h"
#include "server/core/DB.h"
#include "server/core/Log.h"
#include "server/core/Utils.h"
#include "server/host/DatabaseHooks.h"
#include "server/host/WebBrokerBridge.h"
#include "server/host/controllers/Incident.h"
#include "server/host/controllers/IncidentAttachment.h"
#include "server/model/IncidentSearch.h"
#include "server/model/SystemSetting.h"
#include "server/schema/DatabaseBuilder.h"
#include "testing/PermissiveAuthenticator.h"
#include "testing/TestTls.h"

namespace {

using namespace dossiva::server;
using Clock = std::chrono::steady_clock;
namespace base = dossiva::base;
using dossiva::testing::TTestConnection;

const std::string kAdmin = "7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39";
const std::string kViewer = "11111111-2222-4333-8444-555555555555";
const std::string kViewers = "21111111-2222-4333-8444-555555555555";

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

void Exec(const std::string& sql) {
  core::TQuery q(dossiva::platform::db::RequireThreadConnection());
  q.ExecSQL(sql);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct TStats {
  double Mean = 0, P50 = 0, P90 = 0, Max = 0;
};
TStats Summarize(std::vector<double> ms) {
  TStats s;
  if (ms.empty()) return s;
  std::sort(ms.begin(), ms.end());
  for (double v : ms) s.Mean += v;
  s.Mean /= static_cast<double>(ms.size());
  s.P50 = ms[ms.size() / 2];
  s.P90 = ms[ms.size() * 9 / 10];
  s.Max = ms.back();
  return s;
}
void Print(const char* what, const TStats& s) {
  std::printf("  %-44s mean %8.2f ms  p50 %8.2f  p90 %8.2f  max %8.2f\n", what, s.Mean, s.P50, s.P90, s.Max);
}

struct TCase {
  const char* Name;
  std::string User;
  std::string Query;
};

// The reference rows: ten types, twenty locations, five priorities, and a user whose
// group holds a permission on five of the types.
void WriteReferenceRows(const std::filesystem::path& files) {
  Exec("update system_settings set language = 0, file_default_path = '" + files.string() + "'");
  model::ForgetStandardLanguage();
  Exec("insert into users (id, name, username, created) values ('" + kViewer + "', 'viewer', 'viewer', localtimestamp)");
  Exec("insert into user_groups (id, name) values ('" + kViewers + "', 'viewers')");
  Exec("insert into user_groups_users (id, group_id, user_id) values (gen_random_uuid(), '" + kViewers + "', '" +
       kViewer + "')");
  Exec("insert into incident_types (id, name) select gen_random_uuid(), 'Type ' || n from generate_series(0, 9) n");
  Exec("insert into incident_types_permissions (id, incident_type_id, user_group_id, action) "
       "select gen_random_uuid(), id, '" + kViewers + "', 2 from incident_types where name < 'Type 5'");
  Exec("insert into locations (id, name) select gen_random_uuid(), 'Location ' || n from generate_series(1, 20) n");
  Exec("insert into priorities (id, name, color, value) select gen_random_uuid(), 'P' || n, '#00000' || n, n "
       "from generate_series(1, 5) n");
}

// Incidents from+1 to to, in one statement each for the live rows and the older
// revisions. Occurrence dates are spread over 2023 and 2024 whatever the count; one
// incident in a hundred mentions a fire in the warehouse (the frequent search), and
// the first hundred of those mention a forklift too (the rare search, whose matches
// stay the same as the table grows).
void WriteIncidents(long from, long to) {
  const std::string range = std::to_string(from + 1) + ", " + std::to_string(to);
  Exec("alter table incidents disable trigger prevent_redundant_update, "
              "disable trigger validate_incident_permissions_trigger");
  Exec("insert into incidents (id, \"number\", type_id, created_date, occurred_date, location_id, priority_id, "
       "descriptions, notes, user_id, delete_date) "
       "select gen_random_uuid(), n, t.ids[n % 10 + 1], localtimestamp, "
       "timestamp '2023-01-01' + ((n::bigint * 7919) % 1051200) * interval '1 minute', "
       "l.ids[n % 20 + 1], p.ids[n % 5 + 1], "
       "'incident ' || n || case when n % 100 = 7 then ' fire in the warehouse' || "
       "case when n <= 10000 then ' near the forklift' else '' end else ' door left open' end, "
       "case when n % 3 = 0 then 'checked by the guard' end, '" + kAdmin + "', "
       "case when n % 100 = 50 then localtimestamp end "
       "from generate_series(" + range + ") n, "
       "(select array_agg(id order by name) ids from incident_types) t, "
       "(select array_agg(id order by name) ids from locations) l, "
       "(select array_agg(id order by value) ids from priorities) p");
  Exec("insert into incidents (id, type_id, created_date, occurred_date, descriptions, user_id, child_id) "
       "select gen_random_uuid(), type_id, created_date, occurred_date, 'older revision', user_id, id "
       "from incidents where \"number\" between " + std::to_string(from + 1) + " and " + std::to_string(to) +
       " and \"number\" % 10 = 0");
  Exec("alter table incidents enable trigger prevent_redundant_update, "
              "enable trigger validate_incident_permissions_trigger");
  Exec("vacuum analyze incidents");
}

// The filters the controller reads from the query, through the same readers.
model::TIncidentFiltersData FiltersOf(const std::string& query) {
  dossiva::platform::web::TRequest fake;
  fake.Query = query;
  model::TIncidentFiltersData filters;
  auto param = [&](const char* n) { return fake.QueryParam(n); };
  if (auto v = param("page_size")) filters.PageSize = std::stoll(*v);
  if (auto v = param("page_number")) filters.PageNumber = std::stoll(*v);
  if (auto v = param("order_by")) filters.OrderBy = *v;
  if (auto v = param("descriptions")) filters.Descriptions = *v;
  if (param("response_as_count_records")) filters.ResponseAsCountRecords = true;
  if (auto v = param("occurred_date")) filters.OccurredDate = core::TStringUtils::ISO8601ToDateTime(*v);
  if (auto v = param("occurred_date_end")) filters.OccurredDateEnd = core::TStringUtils::ISO8601ToDateTime(*v);
  if (auto v = param("type_id")) {
    std::vector<base::TGUID> ids;
    for (const auto& piece : core::TStringUtils::Split(*v, ",")) ids.push_back(core::TStringUtils::ToGUID(piece));
    filters.TypeIdList = ids;
  }
  return filters;
}

// The same statements as the route runs, through the searcher (the rows are read into
// their objects but not rendered).
std::vector<double> TimeStatement(const TCase& c, int rounds) {
  core::TThreadConnectionGuard guard;
  const auto filters = FiltersOf(c.Query);
  const auto user = core::TStringUtils::ToGUID(c.User);
  std::vector<double> times;
  for (int r = 0; r < rounds + 2; ++r) {
    const auto t0 = Clock::now();
    if (c.Query.find("chart=1") != std::string::npos) {
      model::TIncidents().ReturnChart<model::TResponseIncidentChartByIncidentType>(filters, user);
    } else if (c.Query.find("chart=2") != std::string::npos) {
      model::TIncidents().ReturnChart<model::TResponseIncidentChartByPriority>(filters, user);
    } else if (filters.ResponseAsCountRecords) {
      model::TIncidents().ReturnCount(filters, user);
    } else {
      model::TIncidents().ReturnList(filters, user);
    }
    if (r >= 2) times.push_back(Ms(Clock::now() - t0));
  }
  return times;
}

std::vector<double> TimeRoute(std::uint16_t port, const TCase& c, int rounds, std::size_t& bytes) {
  TTestConnection connection(port);
  connection.Connect();
  std::vector<double> times;
  for (int r = 0; r < rounds + 2; ++r) {
    const auto t0 = Clock::now();
    connection.Send("GET", "/api/incidents?" + c.Query, {{"Authorization", "Bearer " + c.User}});
    auto answer = connection.Read();
    const double ms = Ms(Clock::now() - t0);
    if (!answer || answer->Status != 200) {
      std::fprintf(stderr, "%s: failed %d %s\n", c.Name, answer ? answer->Status : 0,
                   answer ? answer->Body.c_str() : "");
      return {};
    }
    bytes = answer->Body.size();
    if (r >= 2) times.push_back(ms);
  }
  return times;
}

struct TFigures {
  TStats Https, Statement;
};

// Incidents created through the route, one after the other on a kept-alive
// connection, per second; the incidents are removed again afterwards, so that the
// next size starts from the rows the bench wrote.
double InsertRate(std::uint16_t port, int count) {
  std::string type;
  {
    core::TThreadConnectionGuard guard;
    core::TQuery q(dossiva::platform::db::RequireThreadConnection());
    q.Open("select id from incident_types order by name limit 1");
    type = q.Fields(0).AsGuid().ToShortString();
  }
  auto form = [&](int n) {
    std::string body;
    auto part = [&](const std::string& name, const std::string& value) {
      body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    };
    part("part_json_incident", "{\"type_id\": \"" + type + "\", \"occurred_date\": \"2024-05-06T07:08:09Z\"}");
    part("part_text_descriptions", "bench insert " + std::to_string(n) + " door left open");
    return body + "--XyZ--\r\n";
  };
  TTestConnection connection(port);
  connection.Connect();
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Authorization", "Bearer " + kAdmin}, {"Content-Type", "multipart/form-data; boundary=XyZ"}};
  double seconds = 0;
  int done = 0;
  for (int n = 0; n < count + 10; ++n) {  // the first ten warm up
    const auto t0 = Clock::now();
    connection.Send("POST", "/api/incidents", headers, form(n));
    auto answer = connection.Read("POST");
    if (!answer || answer->Status != 201) {
      std::fprintf(stderr, "insert failed: %d %s\n", answer ? answer->Status : 0, answer ? answer->Body.c_str() : "");
      return 0;
    }
    if (n >= 10) {
      seconds += std::chrono::duration<double>(Clock::now() - t0).count();
      ++done;
    }
  }
  core::TThreadConnectionGuard guard;
  Exec("delete from incidents where descriptions like 'bench insert %'");
  return done / std::max(seconds, 1e-9);
}

// The database's size, and the incidents table's with and without its indexes, in MiB.
void PrintSizes() {
  core::TThreadConnectionGuard guard;
  core::TQuery q(dossiva::platform::db::RequireThreadConnection());
  q.Open("select pg_database_size(current_database()), pg_total_relation_size('incidents'), "
         "pg_table_size('incidents'), pg_indexes_size('incidents')");
  const double mib = 1024.0 * 1024.0;
  std::printf("database size %.0f MiB; incidents %.0f MiB with its indexes (table %.0f MiB, indexes %.0f MiB)\n",
              q.Fields(0).AsLargeInt() / mib, q.Fields(1).AsLargeInt() / mib, q.Fields(2).AsLargeInt() / mib,
              q.Fields(3).AsLargeInt() / mib);
}

// Seconds to write the chunk `mib` times into the file with plain writes, and then to
// have it on the disk.
struct TWriteTimes {
  double Written = 0, OnDisk = 0;
};
TWriteTimes PlainWrite(const std::filesystem::path& file, int mib, const std::string& chunk) {
  const auto t0 = Clock::now();
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return {};
  for (int n = 0; n < mib; ++n) {
    std::size_t done = 0;
    while (done < chunk.size()) {
      const ssize_t w = ::write(fd, chunk.data() + done, chunk.size() - done);
      if (w <= 0) break;
      done += static_cast<std::size_t>(w);
    }
  }
  TWriteTimes times;
  times.Written = std::chrono::duration<double>(Clock::now() - t0).count();
  ::fsync(fd);
  ::close(fd);
  times.OnDisk = std::chrono::duration<double>(Clock::now() - t0).count();
  return times;
}

// Seconds to have a written file on the disk.
double SyncFile(const std::filesystem::path& file) {
  const auto t0 = Clock::now();
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ::fsync(fd);
  ::close(fd);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The largest regular file below the folder.
std::filesystem::path LargestFile(const std::filesystem::path& folder) {
  std::filesystem::path best;
  std::uintmax_t size = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.file_size() > size) {
      size = entry.file_size();
      best = entry.path();
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes{10000, 100000};
  int rounds = 30, uploadMb = 500, inserts = 500;
  bool keep = false;
  int schemaVersion = schema::kCurrentDatabaseVersion;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--incidents")) {
      sizes.clear();
      for (const auto& piece : core::TStringUtils::Split(argv[i + 1], ",")) sizes.push_back(std::stol(piece));
      std::sort(sizes.begin(), sizes.end());
    }
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--upload-mb")) uploadMb = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--inserts")) inserts = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--keep")) keep = std::strcmp(argv[i + 1], "0") != 0;
    if (!std::strcmp(argv[i], "--schema-version")) schemaVersion = std::atoi(argv[i + 1]);
  }
  const std::string name = "dossiva_bench_" + std::to_string(::getpid());
  core::SetLogBackend([](core::TLogLevel level, std::string_view message, std::string_view) {
    if (level == core::TLogLevel::Error) std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  });
  int rc = 0;
  {
    core::TPostgresSqlDriver driver(dossiva::base::DatabasePassword(), name);
    schema::TDatabaseBuilder::TOptions options;
    options.DatabaseName = name;
    options.TargetVersion = schemaVersion;
    if (!schema::TDatabaseBuilder::Execute(options)) return 1;
    dossiva::testing::TTempFolder folder;
    dossiva::testing::MakeTestCertificate(folder.Path());
    host::controllers::RegisterIncidentControllers();
    auto authenticator = std::make_shared<dossiva::testing::TPermissiveAuthenticator>();
    host::TWebModuleOptions moduleOptions;
    moduleOptions.Authenticator = authenticator;
    moduleOptions.DatabaseConnection = host::ThreadConnectionPerRequest();
    auto module = std::make_shared<host::TWebModuleServer>(moduleOptions);
    host::TWebBrokerBridgeOptions bridgeOptions;
    bridgeOptions.Address = "127.0.0.1";
    bridgeOptions.Port = 0;
    bridgeOptions.TlsFolder = folder.Path();
    host::THTTPWebBrokerBridge bridge(bridgeOptions, module, authenticator,
                                      &host::controllers::TIncidentAttachmentController::GetWebBrokerBridgeConfig,
                                      host::OwnerRecordExists());
    try {
      core::TThreadConnectionGuard guard;
      WriteReferenceRows(folder.Path() / "files");
      bridge.LoadConfig();  // the upload rule takes the storage folder just written
      bridge.Start();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "setup failed: %s\n", e.what());
      rc = 1;
    }

    std::string typeList;
    if (rc == 0) {
      core::TThreadConnectionGuard guard;
      core::TQuery q(dossiva::platform::db::RequireThreadConnection());
      q.Open("select string_agg(id::text, ',') from (select id from incident_types order by name limit 3) t");
      typeList = q.Fields(0).AsString();
    }
    const std::string period = "&occurred_date=2024-03-01T00:00:00Z&occurred_date_end=2024-04-10T00:00:00Z";
    // Each case for the administrator and for the user who sees half of the types.
    struct TQueryCase {
      const char* Name;
      std::string Query;
    };
    const std::vector<TQueryCase> queries = {
        {"page 1", "page_size=50&page_number=1&order_by=occurred_date"},
        {"page 100", "page_size=50&page_number=100&order_by=occurred_date"},
        {"page 1000", "page_size=50&page_number=1000&order_by=occurred_date"},
        {"type + period", "page_size=50&order_by=occurred_date&type_id=" + typeList + period},
        {"text, 1% word, date order", "page_size=50&order_by=occurred_date&descriptions=warehouse"},
        {"text, 99% word, date order", "page_size=50&order_by=occurred_date&descriptions=door"},
        {"text, rare words", "page_size=50&descriptions=fire%20forklift"},
        {"count", "response_as_count_records=true"},
        {"chart by type", "chart=1"},
        {"chart by priority", "chart=2"},
    };
    std::vector<std::string> names;
    std::vector<TCase> cases;
    for (const auto& [user, who] : {std::pair{kAdmin, "admin"}, std::pair{kViewer, "half the types"}}) {
      for (const auto& q : queries) {
        names.push_back(std::string(who) + ", " + q.Name);
        cases.push_back({names.back().c_str(), user, q.Query});
      }
    }
    for (std::size_t n = 0; n < cases.size(); ++n) cases[n].Name = names[n].c_str();
    std::map<long, std::vector<TFigures>> figures;
    long written = 0;
    for (long size : sizes) {
      if (rc != 0) break;
      try {
        core::TThreadConnectionGuard guard;
        const auto t0 = Clock::now();
        WriteIncidents(written, size);
        std::printf("\n%ld incidents (%ld written in %.1f s)\n", size, size - written,
                    std::chrono::duration<double>(Clock::now() - t0).count());
        written = size;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "writing incidents failed: %s\n", e.what());
        rc = 1;
        break;
      }
      if (rounds <= 0) {
        if (inserts > 0)
          std::printf("incident inserts through POST /api/incidents: %.0f per second (%d, one at a time)\n",
                      InsertRate(bridge.Port(), inserts), inserts);
        PrintSizes();
        continue;
      }
      std::printf("%d rounds each: HTTPS request on a kept-alive connection, then the same statements "
                  "through the searcher\n", rounds);
      for (const auto& c : cases) {
        std::size_t bytes = 0;
        TFigures f;
        f.Https = Summarize(TimeRoute(bridge.Port(), c, rounds, bytes));
        f.Statement = Summarize(TimeStatement(c, rounds));
        std::printf("%s (%zu bytes of JSON)\n", c.Name, bytes);
        Print("HTTPS GET /api/incidents", f.Https);
        Print("the statements through the searcher", f.Statement);
        figures[size].push_back(f);
      }
      if (inserts > 0)
        std::printf("incident inserts through POST /api/incidents: %.0f per second (%d, one at a time)\n",
                    InsertRate(bridge.Port(), inserts), inserts);
      PrintSizes();
    }
    if (rc == 0 && !figures.empty()) {
      const long first = figures.begin()->first, last = figures.rbegin()->first;
      std::printf("\nSummary, p50 in ms: HTTPS and statement at %ld and at %ld incidents; HTTPS over statement "
                  "at %ld; %ld over %ld, HTTPS and statement\n", first, last, last, last, first);
      for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& a = figures[first][i];
        const auto& b = figures[last][i];
        std::printf("  %-44s %8.2f %8.2f | %8.2f %8.2f | %6.2fx | %6.2fx %6.2fx\n", cases[i].Name, a.Https.P50,
                    a.Statement.P50, b.Https.P50, b.Statement.P50, b.Https.P50 / std::max(b.Statement.P50, 1e-3),
                    b.Https.P50 / std::max(a.Https.P50, 1e-3), b.Statement.P50 / std::max(a.Statement.P50, 1e-3));
      }
    }

    if (rc == 0 && uploadMb > 0) {
      std::string chunk(1024 * 1024, 'x');
      for (std::size_t n = 0; n < chunk.size(); ++n) chunk[n] = static_cast<char>(n * 7);
      // The plain write first, into the same folder the upload goes to; both start with
      // the disk's earlier writes done.
      const auto plainFile = folder.Path() / "files" / "plain.bin";
      std::filesystem::create_directories(plainFile.parent_path());
      ::sync();
      const TWriteTimes plain = PlainWrite(plainFile, uploadMb, chunk);
      std::filesystem::remove(plainFile);
      ::sync();

      std::string incident;
      {
        core::TThreadConnectionGuard guard;
        core::TQuery q(dossiva::platform::db::RequireThreadConnection());
        q.Open("select id from incidents where child_id is null and delete_date is null limit 1");
        incident = q.Fields(0).AsGuid().ToShortString();
      }
      std::atomic<bool> sampling{true};
      std::atomic<long> peak{0};
      const long before = ResidentKb();
      std::thread sampler([&] {
        while (sampling) {
          peak = std::max(peak.load(), ResidentKb());
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      });
      const std::uint64_t total = static_cast<std::uint64_t>(uploadMb) * chunk.size();
      TTestConnection connection(bridge.Port());
      connection.Connect();
      const auto t0 = Clock::now();
      connection.SendRaw("POST /api/incidents/" + incident + "/attachments/file/big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "Authorization: Bearer " + kAdmin + "\r\nContent-Type: application/octet-stream\r\n"
                         "Content-Length: " + std::to_string(total) + "\r\n\r\n");
      for (int n = 0; n < uploadMb; ++n) connection.SendRaw(chunk);
      auto answer = connection.Read("POST");
      const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      sampling = false;
      sampler.join();
      const double onDisk = seconds + SyncFile(LargestFile(folder.Path() / "files"));
      std::printf("\nUpload of %d MiB over TLS into a received file (status %d) against a plain write of the same "
                  "bytes into the same folder, in MiB/s:\n", uploadMb, answer ? answer->Status : 0);
      std::printf("  until answered / written: upload %6.0f, plain write %6.0f, %.2fx\n", uploadMb / seconds,
                  uploadMb / plain.Written, plain.Written / seconds);
      std::printf("  until on the disk (fsync): upload %6.0f, plain write %6.0f, %.2fx\n", uploadMb / onDisk,
                  uploadMb / plain.OnDisk, plain.OnDisk / onDisk);
      std::printf("  process resident memory: %ld MiB before, peak %ld MiB during the upload\n", before / 1024,
                  peak.load() / 1024);
    }
    bridge.Stop();
  }
  if (keep) {
    std::printf("database %s kept\n", name.c_str());
    return rc;
  }
  try {
    core::TPostgresSqlDriver driver(dossiva::base::DatabasePassword(), "postgres");
    core::TDBRoot::ExecQuery([&](core::TQuery& q) { q.ExecSQL("drop database if exists " + name + " with (force)"); });
  } catch (...) {
  }
  return rc;
}
