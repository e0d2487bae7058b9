/*
 * Checks the configurator's service layer: the systemd units rendered for the server and database
 * definitions, the default rows, the buttons each state enables, and TServices itself. The logic
 * tests build TServices over a TForwardingManager, so the fixture keeps the fake and can change
 * its reachability, states and failures between calls. They then read back the errors, state
 * reports and the ordered call log that the fake records. One test installs through
 * TSystemdServiceManager into a temporary folder and has systemd-analyze read the written units.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "configurator/Services.h"
#include "platform/service/Process.h"
#include "platform/service/SystemdServiceManager.h"
#include "testing/FakeServiceManager.h"
#include "testing/TempFolder.h"
#include "QtTestSupport.h"

using namespace dossiva::configurator;
using dossiva::platform::service::RenderUnit;
using dossiva::platform::service::RunProcess;
using dossiva::platform::service::TProcessResult;
using dossiva::platform::service::TSystemdPaths;
using dossiva::platform::service::TSystemdServiceManager;
using dossiva::testing::TFakeServiceManager;
using dossiva::testing::TTempFolder;
namespace fs = std::filesystem;

// The expected text pins the whole unit, including the database dependency in Requires and After,
// so a change in key order or wording fails here; ExecStart is the folder joined with the program
// name.
TEST(ServiceUnits, ServerUnit) {
  EXPECT_EQ(RenderUnit(ServerServiceDefinition("/opt/dossiva/bin")),
            "[Unit]\n"
            "Description=Dossiva API - https://localhost:4433/api/help\n"
            "X-DisplayName=Dossiva service\n"
            "Requires=pgsql_dossiva.service\n"
            "After=network.target pgsql_dossiva.service\n"
            "\n"
            "[Service]\n"
            "Type=simple\n"
            "ExecStart=/opt/dossiva/bin/DossivaServer\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
  // A folder with a blank stays one argument.
  EXPECT_NE(RenderUnit(ServerServiceDefinition("/opt/my apps")).find("ExecStart=\"/opt/my apps/DossivaServer\"\n"),
            std::string::npos);
}

// The data directory appears in PIDFile and in every pg_ctl line, so all four must change
// together.
TEST(ServiceUnits, DatabaseUnit) {
  EXPECT_EQ(RenderUnit(DatabaseServiceDefinition()),
            "[Unit]\n"
            "Description=Dossiva - Database service\n"
            "X-DisplayName=Dossiva - Database service\n"
            "After=network.target\n"
            "\n"
            "[Service]\n"
            "Type=forking\n"
            "User=postgres\n"
            "PIDFile=/var/lib/dossiva/pgdata/postmaster.pid\n"
            "ExecStart=/usr/lib/postgresql/15/bin/pg_ctl start -D /var/lib/dossiva/pgdata -w\n"
            "ExecStop=/usr/lib/postgresql/15/bin/pg_ctl stop -D /var/lib/dossiva/pgdata -m fast -w\n"
            "ExecReload=/usr/lib/postgresql/15/bin/pg_ctl reload -D /var/lib/dossiva/pgdata\n"
            "\n"
            "[Install]\n"
            "WantedBy=multi-user.target\n");
}

namespace {

// The ofstream is a temporary, so the file is flushed and closed at the end of that statement,
// before chmod makes it executable.
void WriteProgram(const fs::path& file, const std::string& text) {
  std::ofstream(file) << text;
  ::chmod(file.c_str(), 0755);
}

// systemd's own reading of a unit file, without a running systemd.
TProcessResult VerifyUnit(const fs::path& unit) {
  // Gives the check up to 60 seconds; callers take exit code 0 with empty output as systemd
  // accepting the unit.
  return RunProcess({"/usr/bin/systemd-analyze", {"verify", unit.string()}, std::nullopt, "/"},
                    std::chrono::seconds(60));
}

}  // namespace

// The configurator installs the server from the folder it runs in, whatever that folder
// is called: systemd finds the program for every folder it can name, and a folder it
// cannot name is refused with a message, nothing written. systemd-analyze reads each
// unit as systemd would (the database unit beside it, for the dependency).
TEST(ServiceInstall, SystemdRunsTheServerFromEveryFolderItCanName) {
  // Every path the manager uses points into the temporary folder, so no real unit folder or
  // systemctl is touched.
  TTempFolder dir;
  TSystemdPaths paths;
  paths.systemctl = dir.Path() / "systemctl";  // stand-in: every call succeeds
  paths.unitFolder = dir.Path() / "units";
  paths.runtimeMarker = dir.Path();
  // The script exits 0 whatever its arguments, so only the unit text decides each case.
  WriteProgram(paths.systemctl, "#!/bin/sh\nexit 0\n");
  fs::create_directory(paths.unitFolder);
  // The unit is named after the server's service name; each case removes it first, so a unit left
  // by an earlier folder cannot pass a refused case.
  const auto unit = paths.unitFolder / "DossivaServerWinService.service";

  // Each case gives a folder name and whether systemd can name it: quotes, backslash and control
  // characters are expected to be refused, while dollars, percent signs, blanks, non-ASCII and
  // invalid UTF-8 are expected to yield a unit systemd accepts.
  const struct {
    const char* name;
    std::string folder;
    bool named;
  } cases[] = {
      {"plain", "dossiva", true},
      {"dollar", "a$b", true},
      {"variable", "a${HOME}b$HOME", true},
      {"two dollars", "a$$b", true},
      {"specifiers", "50%p%%", true},
      {"blank", "my apps", true},
      {"blanks at the ends", " x ", true},
      {"semicolon", ";", true},
      {"signs", "-#@:+!=x", true},
      {"non-ASCII", "caf\xc3\xa9 \xd0\x94\xd0\xb0", true},
      {"not UTF-8", "\xff\xfe", true},
      {"non-character", "\xef\xbf\xbf", true},
      {"double quote", "a\"b", false},
      {"single quote", "a'b", false},
      {"backslash", "a\\b", false},
      {"tab", "a\tb", false},
      {"line break", "a\nb", false},
      {"delete", "a\x7f" "b", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A program is written into each folder so the ExecStart target exists when the unit is
    // verified.
    const auto folder = dir.Path() / "programs" / c.folder;
    fs::create_directories(folder);
    WriteProgram(folder / "DossivaServer", "#!/bin/sh\n");
    fs::remove(unit);
    std::vector<std::string> errors;
    // A new TServices per case, with rows built from that case's folder, so the server definition
    // carries it.
    TServices services(std::make_unique<TSystemdServiceManager>(paths), DefaultServiceRows(folder));
    services.OnError = [&](const std::string& m) { errors.push_back(m); };
    // The database unit is written first, so the server unit's dependency has its unit beside it
    // when verified.
    services.ServiceInstall("pgsql_dossiva");
    services.ServiceInstall("DossivaServerWinService");
    if (c.named) {
      // The streamed errors.front() is evaluated only when the expectation fails, that is, when
      // errors is not empty.
      EXPECT_TRUE(errors.empty()) << errors.front();
      const auto verdict = VerifyUnit(unit);
      EXPECT_EQ(verdict.exitCode, 0);
      EXPECT_EQ(verdict.output, "");
    } else {
      // A refused folder gives exactly one error, from the server install; the database install
      // still succeeds.
      EXPECT_EQ(errors.size(), 1u);
      for (const auto& e : errors) {
        EXPECT_NE(e.find("Cannot install service DossivaServerWinService: systemd cannot run the program"),
                  std::string::npos)
            << e;
        // The message stays on one line even for the folder holding a line break.
        EXPECT_EQ(e.find('\n'), std::string::npos) << e;
      }
      // A refusal writes nothing, so the unit removed at the start of the case must still be
      // absent.
      EXPECT_FALSE(fs::exists(unit));
    }
  }
  // The database unit as systemd reads it.
  const auto verdict = VerifyUnit(paths.unitFolder / "pgsql_dossiva.service");
  // The database unit is checked once, as the last case wrote it.
  EXPECT_EQ(verdict.exitCode, 0);
  EXPECT_EQ(verdict.output, "");
}

// The rows come in a fixed order, server then database, each starting not installed with an empty
// binary path.
TEST(ServiceRows, TwoFixedRowsInOrder) {
  const auto rows = DefaultServiceRows("/opt/dossiva/bin");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].ServiceName(), "DossivaServerWinService");
  EXPECT_EQ(rows[0].DisplayName(), "Dossiva service");
  EXPECT_EQ(rows[1].ServiceName(), "pgsql_dossiva");
  EXPECT_EQ(rows[1].DisplayName(), "Dossiva - Database service");
  for (const auto& r : rows) {
    EXPECT_EQ(r.status, TServiceState::NotInstalled);
    EXPECT_EQ(r.binaryPath, "");
  }
}

// Stopped is the only state enabling two buttons (start and uninstall); NotInstalled enables
// install, Running enables stop, and the pending and Other states enable none.
TEST(ServiceRows, ButtonsPerState) {
  const struct {
    TServiceState state;
    TServiceButtons buttons;  // start, stop, install, uninstall
  } cases[] = {
      {TServiceState::NotInstalled, {false, false, true, false}},
      {TServiceState::Stopped, {true, false, false, true}},
      {TServiceState::StartPending, {false, false, false, false}},
      {TServiceState::StopPending, {false, false, false, false}},
      {TServiceState::Running, {false, true, false, false}},
      {TServiceState::Other, {false, false, false, false}},
  };
  // The state is streamed as an int so a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(ButtonsForState(c.state), c.buttons) << static_cast<int>(c.state);
}

class ServicesLogic : public ::testing::Test {
 protected:
  ServicesLogic() : fake(std::make_shared<TFakeServiceManager>()) {}
  std::unique_ptr<TServices> Make() {
    auto s = std::make_unique<TServices>(std::make_unique<TForwardingManager>(fake),
                                         DefaultServiceRows("/opt/dossiva/bin"));
    // Both callbacks capture this, so a TServices made here must not outlive the fixture.
    s->OnError = [this](const std::string& m) { errors.push_back(m); };
    s->OnState = [this](const TServiceIdent& v) { states.push_back(v); };
    return s;
  }
  std::shared_ptr<TFakeServiceManager> fake;
  std::vector<std::string> errors;
  std::vector<TServiceIdent> states;
};

// With the manager unreachable, Initialize fails and later updates and controls do nothing: no
// state report and no call reaches the fake.
TEST_F(ServicesLogic, NothingWithoutTheServiceManager) {
  fake->SetReachable(false);
  auto s = Make();
  EXPECT_FALSE(s->Initialize());
  s->UpdateServices();
  s->ServiceControl("pgsql_dossiva", TServiceCommand::scStart);
  EXPECT_TRUE(states.empty());
  EXPECT_TRUE(fake->Calls().empty());

  fake->SetReachable(true);
  auto t = Make();
  EXPECT_TRUE(t->Initialize());
  // A second Initialize on a connected instance returns false.
  EXPECT_FALSE(t->Initialize());  // already connected
}

// A row the manager does not know reports NotInstalled; when the manager stops answering, the last
// known state and path are reported again rather than cleared.
TEST_F(ServicesLogic, UpdateReportsEveryRowAndKeepsStateWhenUnanswered) {
  fake->SetState("pgsql_dossiva", TServiceState::Running, "/usr/lib/postgresql/15/bin/pg_ctl start");
  auto s = Make();
  ASSERT_TRUE(s->Initialize());
  s->UpdateServices();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].ServiceName(), "DossivaServerWinService");
  EXPECT_EQ(states[0].status, TServiceState::NotInstalled);
  EXPECT_EQ(states[1].status, TServiceState::Running);
  EXPECT_EQ(states[1].binaryPath, "/usr/lib/postgresql/15/bin/pg_ctl start");

  fake->SetReachable(false);  // the manager stops answering
  s->UpdateServices();
  EXPECT_EQ(states.back().status, TServiceState::Running);
  EXPECT_EQ(states.back().binaryPath, "/usr/lib/postgresql/15/bin/pg_ctl start");
}

TEST_F(ServicesLogic, InstallControlUninstall) {
  auto s = Make();
  ASSERT_TRUE(s->Initialize());
  // IndexOf ignores case and answers -1 for a name that is not a row.
  EXPECT_EQ(s->IndexOf("PGSQL_Dossiva"), 1);
  EXPECT_EQ(s->IndexOf("other"), -1);

  // Neither a control on a row not yet installed nor an install of an unknown name reaches the
  // manager.
  s->ServiceControl("pgsql_dossiva", TServiceCommand::scStart);  // not installed: silently nothing
  EXPECT_TRUE(fake->Calls().empty());
  s->ServiceInstall("unknown");
  EXPECT_TRUE(fake->Calls().empty());

  s->ServiceInstall("pgsql_dossiva");
  ASSERT_TRUE(fake->Entry("pgsql_dossiva"));
  // The fake keeps the definition passed to Install; comparing rendered units checks that it is
  // the database definition.
  EXPECT_EQ(RenderUnit(fake->Entry("pgsql_dossiva")->definition), RenderUnit(DatabaseServiceDefinition()));

  // After the install the stop does reach the manager, as the call log shows; the fake's refusal
  // arrives through OnError.
  s->ServiceControl("pgsql_dossiva", TServiceCommand::scStop);  // refused: stopped already
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "The service has not been started.");
  s->ServiceControl("pgsql_dossiva", TServiceCommand::scStart);
  EXPECT_EQ(fake->Entry("pgsql_dossiva")->status.state, TServiceState::StartPending);

  // The row is refreshed after the state change so the uninstall sees a stopped service.
  fake->SetState("pgsql_dossiva", TServiceState::Stopped);
  s->UpdateServices();
  // The failure's message reaches OnError unchanged; the second attempt succeeds and resets the
  // row to NotInstalled with an empty path.
  fake->FailNextCall("Access denied");
  s->ServiceUninstall("pgsql_dossiva");
  EXPECT_EQ(errors.back(), "Access denied");
  s->ServiceUninstall("pgsql_dossiva");
  EXPECT_FALSE(fake->Entry("pgsql_dossiva"));
  EXPECT_EQ(s->Services()[1].status, TServiceState::NotInstalled);
  EXPECT_EQ(s->Services()[1].binaryPath, "");
  // The log holds every call in order, including the refused stop and the failed uninstall, so
  // both reached the manager.
  EXPECT_EQ(fake->Calls(), (std::vector<std::string>{"install pgsql_dossiva", "stop pgsql_dossiva",
                                                      "start pgsql_dossiva", "uninstall pgsql_dossiva",
                                                      "uninstall pgsql_dossiva"}));
}
