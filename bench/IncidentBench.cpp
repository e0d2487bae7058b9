// dossiva_incident_bench: the incident list and the attachment upload, measured.
//
//   dossiva_incident_bench [--incidents N] [--rounds R] [--upload-mb M]
//
// Builds a scratch schema database with N incidents (100000 by default) and serves the
// incident routes over TLS on a loopback port in this process (bearer tokens are user
// ids, as in the route tests).
// 1. The incident list, a page of 50, without and with filters, for the administrator
//    and for a user who sees half of the types: time per request over HTTPS against the
//    same statement run directly on PostgreSQL.
// 2. An upload of M megabytes (500 by default) streamed into a received file: the
//    throughput and the process's peak resident memory during the upload (the client
//    sends from a 1 MB buffer, so the figure is the server's plus a small client share).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/TestTls.h"
#include "server/core/DB.h"
#include "server/core/Log.h"
#include "server/core/Utils.h"
#include "base/Settings.h"
#include "server/schema/DatabaseBuilder.h"
#include "server/host/DatabaseHooks.h"
#include "server/host/WebBrokerBridge.h"
#include "server/host/controllers/Incident.h"
#include "server/host/controllers/IncidentAttachment.h"
#include "testing/PermissiveAuthenticator.h"
#include "server/model/IncidentSearch.h"

namespace {

using namespace dossiva::server;
namespace base = dossiva::base;
using Clock = std::chrono::steady_clock;
using dossiva::testing::TTestConnection;

const std::string kAdmin = "7c1f9a52-3d84-4b6e-9a07-c25e1d8f4b39";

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

struct TStats {
  double Mean = 0, P50 = 0, P90 = 0, Max = 0;
};
TStats Summarize(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  TStats s;
  for (double v : ms) s.Mean += v;
  s.Mean /= static_cast<double>(ms.size());
  s.P50 = ms[ms.size() / 2];
  s.P90 = ms[ms.size() * 9 / 10];
  s.Max = ms.back();
  return s;
}
void Print(const char* what, const TStats& s) {
  std::printf("  %-58s mean %7.2f ms  p50 %7.2f  p90 %7.2f  max %7.2f\n", what, s.Mean, s.P50, s.P90, s.Max);
}

}  // namespace

int main(int argc, char** argv) {
  int incidents = 100000, rounds = 30, uploadMb = 500;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--incidents")) incidents = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--upload-mb")) uploadMb = std::atoi(argv[i + 1]);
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
    if (!schema::TDatabaseBuilder::Execute(options)) return 1;
    dossiva::testing::TTempFolder folder;
    try {
      core::TThreadConnectionGuard guard;
      Exec("update system_settings set language = 0, file_default_path = '" + (folder.Path() / "files").string() + "'");
      // Reference rows and the incidents, written directly.
      const std::string viewer = "11111111-2222-4333-8444-555555555555";
      Exec("insert into users (id, name, username, created) values ('" + viewer + "', 'viewer', 'viewer', localtimestamp)");
      Exec("insert into user_groups (id, name) values ('21111111-2222-4333-8444-555555555555', 'viewers')");
      Exec("insert into user_groups_users (id, group_id, user_id) values (gen_random_uuid(), "
           "'21111111-2222-4333-8444-555555555555', '" + viewer + "')");
      Exec("insert into incident_types (id, name) select gen_random_uuid(), 'Type ' || n from generate_series(1, 10) n");
      Exec("insert into incident_types_permissions (id, incident_type_id, user_group_id, action) "
           "select gen_random_uuid(), id, '21111111-2222-4333-8444-555555555555', 2 from incident_types "
           "where name in ('Type 1', 'Type 2', 'Type 3', 'Type 4', 'Type 5')");
      Exec("insert into locations (id, name) select gen_random_uuid(), 'Location ' || n from generate_series(1, 20) n");
      Exec("insert into priorities (id, name, color, value) select gen_random_uuid(), 'P' || n, '#00000' || n, n "
           "from generate_series(1, 5) n");
      const auto start = Clock::now();
      Exec("alter table incidents disable trigger user");
      Exec("insert into incidents (id, number, type_id, created_date, occurred_date, location_id, priority_id, "
           "descriptions, notes, user_id) "
           "select gen_random_uuid(), n, (select id from incident_types order by name offset (n % 10) limit 1), "
           "localtimestamp, timestamp '2024-01-01' + (n || ' minutes')::interval, "
           "(select id from locations order by name offset (n % 20) limit 1), "
           "(select id from priorities order by value offset (n % 5) limit 1), "
           "'incident ' || n || case when n % 100 = 0 then ' fire in the warehouse' else ' door left open' end, "
           "case when n % 3 = 0 then 'checked by the guard' end, '" + kAdmin + "' from generate_series(1, " +
           std::to_string(incidents) + ") n");
      Exec("alter table incidents enable trigger user");
      Exec("analyze");
      std::printf("%d incidents written in %.1f s\n", incidents,
                  std::chrono::duration<double>(Clock::now() - start).count());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "setup failed: %s\n", e.what());
      rc = 1;
    }
    if (rc == 0) {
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
      bridge.Start();

      std::string typeList, location;
      {
        core::TThreadConnectionGuard guard;
        core::TQuery q(dossiva::platform::db::RequireThreadConnection());
        q.Open("select string_agg(id::text, ',') from (select id from incident_types order by name limit 3) t");
        typeList = q.Fields(0).AsString();
      }
      struct TCase {
        const char* Name;
        std::string User;
        std::string Query;
      };
      const std::string filtered = "&type_id=" + typeList +
                                   "&occurred_date=2024-01-10T00:00:00Z&occurred_date_end=2024-02-20T00:00:00Z";
      const std::vector<TCase> cases = {
          {"administrator, no filter, page 1", kAdmin, "page_size=50&page_number=1&order_by=occurred_date"},
          {"administrator, no filter, page 1000", kAdmin, "page_size=50&page_number=1000&order_by=occurred_date"},
          {"administrator, types + period filter", kAdmin, "page_size=50&order_by=occurred_date" + filtered},
          {"administrator, full-text on descriptions", kAdmin, "page_size=50&descriptions=fire%20warehouse"},
          {"user with 5 of 10 types, no filter", "11111111-2222-4333-8444-555555555555",
           "page_size=50&page_number=1&order_by=occurred_date"},
          {"user with 5 of 10 types, types + period filter", "11111111-2222-4333-8444-555555555555",
           "page_size=50&order_by=occurred_date" + filtered},
          {"administrator, count", kAdmin, "response_as_count_records=true"},
          {"administrator, chart by type", kAdmin, "chart=1"},
      };
      std::printf("\nIncident list (%d rounds each; HTTPS request on a kept-alive connection vs the same "
                  "statement on PostgreSQL)\n", rounds);
      for (const auto& c : cases) {
        TTestConnection connection(bridge.Port());
        connection.Connect();
        std::vector<double> http;
        std::size_t rows = 0;
        for (int r = 0; r < rounds + 2; ++r) {
          const auto t0 = Clock::now();
          connection.Send("GET", "/api/incidents?" + c.Query, {{"Authorization", "Bearer " + c.User}});
          auto answer = connection.Read();
          const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
          if (!answer || answer->Status != 200) {
            std::fprintf(stderr, "%s: failed %d %s\n", c.Name, answer ? answer->Status : 0,
                         answer ? answer->Body.c_str() : "");
            break;
          }
          rows = answer->Body.size();
          if (r >= 2) http.push_back(ms);
        }
        // The same statement, run directly.
        std::vector<double> direct;
        {
          core::TThreadConnectionGuard guard;
          dossiva::platform::web::TRequest fake;
          model::TIncidentFiltersData filters;
          // Rebuild the filters the controller reads, through the same readers.
          fake.Target = "/api/incidents?" + c.Query;
          fake.Path = "/api/incidents";
          fake.Query = c.Query;
          auto param = [&](const char* n) { return fake.QueryParam(n); };
          if (auto v = param("page_size")) filters.PageSize = std::stoll(*v);
          if (auto v = param("page_number")) filters.PageNumber = std::stoll(*v);
          if (auto v = param("order_by")) filters.OrderBy = *v;
          if (auto v = param("descriptions")) filters.Descriptions = *v;
          if (auto v = param("response_as_count_records")) filters.ResponseAsCountRecords = true;
          if (auto v = param("occurred_date"))
            filters.OccurredDate = core::TStringUtils::ISO8601ToDateTime(*v);
          if (auto v = param("occurred_date_end"))
            filters.OccurredDateEnd = core::TStringUtils::ISO8601ToDateTime(*v);
          if (auto v = param("type_id")) {
            std::vector<base::TGUID> ids;
            for (const auto& piece : core::TStringUtils::Split(*v, ",")) ids.push_back(core::TStringUtils::ToGUID(piece));
            filters.TypeIdList = ids;
          }
          model::TIncidentSearcher searcher(filters, false, core::TStringUtils::ToGUID(c.User));
          if (param("chart")) {
            model::TResponseIncidentChartByIncidentType row;
            searcher.ColumnsNames = row.GetSelectColumnNames();
            searcher.GroupByColumnsNames = row.GetGroupByColumnNames();
            searcher.CustomJoins = row.GetJoins();
          }
          searcher.GenerateSQL();
          for (int r = 0; r < rounds + 2; ++r) {
            const auto t0 = Clock::now();
            core::TQuery q(dossiva::platform::db::RequireThreadConnection());
            q.SQL().SetText(searcher.SQL());
            searcher.BindParams(q);
            q.Open();
            std::size_t n = 0;
            while (!q.Eof()) {
              ++n;
              q.Next();
            }
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            if (r >= 2) direct.push_back(ms);
          }
        }
        std::printf("%s (%zu bytes of JSON)\n", c.Name, rows);
        if (!http.empty()) Print("HTTPS GET /api/incidents", Summarize(http));
        Print("the statement on PostgreSQL (rows read, not rendered)", Summarize(direct));
      }

      // Upload.
      std::string incident;
      {
        core::TThreadConnectionGuard guard;
        core::TQuery q(dossiva::platform::db::RequireThreadConnection());
        q.Open("select id from incidents limit 1");
        incident = q.Fields(0).AsGuid().ToShortString();
      }
      std::string chunk(1024 * 1024, 'x');
      for (std::size_t n = 0; n < chunk.size(); ++n) chunk[n] = static_cast<char>(n * 7);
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
      std::printf("\nUpload of %d MB over TLS into a received file: status %d, %.2f s, %.0f MB/s\n", uploadMb,
                  answer ? answer->Status : 0, seconds, uploadMb / seconds);
      std::printf("  process resident memory: %ld MB before, peak %ld MB during the upload\n", before / 1024,
                  peak.load() / 1024);
      bridge.Stop();
    }
  }
  try {
    core::TPostgresSqlDriver driver(dossiva::base::DatabasePassword(), "postgres");
    core::TDBRoot::ExecQuery([&](core::TQuery& q) { q.ExecSQL("drop database if exists " + name + " with (force)"); });
  } catch (...) {
  }
  return rc;
}
