/*
 * Tests for the systemd service manager: the unit text from RenderUnit, the quoting done by
 * QuoteExecArgument, the state mapping in StateFromSystemd, and the systemctl calls
 * TSystemdServiceManager makes. The manager tests point TSystemdPaths at a temporary folder
 * holding a shell script in place of systemctl. Each call is appended to the file "calls", and
 * failures or hangs are set up by creating files next to the script. One test runs the real
 * systemd in test mode to check that an Exec line is read back word for word.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/service/Process.h"
#include "platform/service/SystemdServiceManager.h"
#include "testing/TempFolder.h"

using namespace dossiva::platform::service;
using dossiva::testing::TTempFolder;

namespace {

// A file that cannot be opened yields an empty text.
std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Creates the file or replaces its contents.
void WriteText(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }

// systemd does not run on the build machines: a stand-in systemctl logs its arguments,
// answers "show" from a file and fails with the text of the file "fail" when present.
class SystemdManager : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir.Path() / "units");
    // The runtime marker folder exists, so Connect sees systemd as running.
    std::filesystem::create_directories(dir.Path() / "run");
    const auto script = dir.Path() / "systemctl";
    // "hang" is checked before "fail", so a hang wins when both files exist. "show" prints
    // show.out only when neither file exists.
    WriteText(script,
              "#!/bin/sh\n"
              "d=$(dirname \"$0\")\n"
              "echo \"$*\" >> \"$d/calls\"\n"
              "if [ -f \"$d/hang\" ]; then exec sleep 60; fi\n"
              "if [ -f \"$d/fail\" ]; then cat \"$d/fail\" >&2; exit 1; fi\n"
              "if [ \"$1\" = show ]; then cat \"$d/show.out\"; fi\n");
    ::chmod(script.c_str(), 0755);
    paths.systemctl = script;
    paths.unitFolder = dir.Path() / "units";
    paths.runtimeMarker = dir.Path() / "run";
  }
  std::string Calls() { return ReadText(dir.Path() / "calls"); }

  TTempFolder dir;
  TSystemdPaths paths;
};

// Values that exercise the escaping: a '%' in the display name, a blank in the program path and a
// '$' in an argument.
TServiceDefinition Sample() {
  TServiceDefinition d;
  d.name = "sample_svc";
  d.displayName = "Sample 100%";
  d.description = "Sample service";
  d.execStart = {"/opt/my app/bin/tool", "--x=$y"};
  d.dependencies = {"other"};
  return d;
}

}  // namespace

TEST(SystemdUnit, ExecArgumentsSurviveSystemdParsing) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/x", "/usr/bin/x"},
      {"/opt/my app/x", "\"/opt/my app/x\""},
      {"", "\"\""},
      {"50%", "50%%"},
      {"$HOME", "$HOME"},  // the line then carries the ':' prefix
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {";", "\\;"},
      {"\\;", "\"\\\\;\""},
      {"it's", "\"it's\""},
      {"a\x01\x7f" "b", "\"a\\x01\\x7fb\""},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xff\xef\xbf\xbf", "\"\\xff\\xef\\xbf\\xbf\""},  // not UTF-8, a non-character
  };
  // Plain words and valid UTF-8 pass unchanged, and '%' is doubled even without quotes. A blank, a
  // quote, a backslash or an apostrophe makes the word quoted, as do control bytes and invalid
  // UTF-8, which become \x escapes. A lone ';' is escaped with a backslash instead.
  for (const auto& [in, out] : cases) EXPECT_EQ(QuoteExecArgument(in), out) << in;
}

namespace {

// The words of a command line as systemd prints it: blank-separated, double-quoted where
// needed, with C escapes (octal for other bytes) inside the quotes.
std::vector<std::string> DecodeCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    // Blanks outside quotes separate words, and a run of blanks gives no empty words.
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    // A blank inside quotes belongs to the word. A quote only toggles the mode and adds nothing,
    // so "" yields an empty word.
    for (; i < line.size() && (quoted || line[i] != ' '); ++i) {
      const char c = line[i];
      if (c == '"') {
        quoted = !quoted;
      } else if (c != '\\' || i + 1 == line.size()) {
        word += c;
      } else if (const char e = line[++i]; e >= '0' && e <= '7' && i + 2 < line.size()) {
        // Three octal digits make one byte: for example \303 gives (3<<6)|(0<<3)|3 = 192+0+3 =
        // 195.
        word += static_cast<char>(((e - '0') << 6) | ((line[i + 1] - '0') << 3) | (line[i + 2] - '0'));
        i += 2;
      } else {
        // n, t, r, a, b, f and v map to their control characters. Any other escaped character,
        // such as a quote or a backslash, stands for itself.
        const std::string_view from = "ntrabfv", to = "\n\t\r\a\b\f\v";
        const auto k = from.find(e);
        word += k == std::string_view::npos ? e : to[k];
      }
    }
    words.push_back(word);
  }
  return words;
}

}  // namespace

// systemd's own reading of an Exec line: systemd in test mode prints every unit's
// command lines (it refuses that mode as root, so it runs as nobody there).
TEST(SystemdUnit, SystemdReadsTheExecArgumentsBackAsGiven) {
  // As root, systemd --test runs as nobody; otherwise nullopt keeps the test's own account.
  const auto nobody = ::geteuid() == 0 ? LookupUser("nobody") : std::nullopt;
  if (::geteuid() == 0 && !nobody) GTEST_SKIP() << "no nobody account";
  TTempFolder dir;
  ::chmod(dir.Path().c_str(), 0755);
  TServiceDefinition d;
  d.name = "dossiva_arguments";
  d.displayName = "Arguments";
  // The words cover blanks, the empty word, specifiers, variables, quotes, backslashes, control
  // bytes, invalid UTF-8, leading and trailing blanks, and shell characters.
  d.execStart = {"/bin/echo", "a b",   "",     "50%",          "%p%%",     "$HOME",        "${X}",
                 "$$",        "a\"b\\c", ";",    "\\;",          "it's",     "\n\t\r",       "\x01\x7f",
                 "\xff",      "caf\xc3\xa9", "\xef\xbf\xbf", " lead", "trail ", "`x`", "-#@"};
  const auto unit = dir.Path() / "dossiva_arguments.service";
  WriteText(unit, RenderUnit(d));
  ::chmod(unit.c_str(), 0644);

  ::setenv("SYSTEMD_UNIT_PATH", (dir.Path().string() + ":").c_str(), 1);
  const auto run = RunProcess(
      {"/lib/systemd/systemd", {"--test", "--system", "--unit=dossiva_arguments.service"}, nobody, "/"},
      std::chrono::seconds(120));
  ::unsetenv("SYSTEMD_UNIT_PATH");
  // A warning about the unit would begin with its file path followed by ':'.
  EXPECT_EQ(run.output.find(unit.string() + ":"), std::string::npos) << "systemd warned about the unit";
  // The unit's section of the dump, then its one command line. The line carries the ':'
  // prefix, so what systemd read is what the program gets.
  auto section = std::string_view(run.output);
  const auto begin = section.find("-> Unit dossiva_arguments.service:");
  ASSERT_NE(begin, std::string::npos) << section.substr(0, 2000);
  section = section.substr(begin);
  // The section ends where the next unit's dump begins. Searching from 1 skips this section's own
  // header.
  section = section.substr(0, section.find("-> Unit ", 1));
  const std::string_view key = "Command Line: ";
  const auto start = section.find(key);
  ASSERT_NE(start, std::string::npos) << section;
  const auto line = section.substr(start + key.size());
  EXPECT_EQ(DecodeCommandLine(line.substr(0, line.find('\n'))), d.execStart);
}

TEST(SystemdUnit, StatesMapToTheConfiguratorStates) {
  const struct {
    const char* load;
    const char* active;
    TServiceState state;
  } cases[] = {
      {"not-found", "inactive", TServiceState::NotInstalled},
      {"loaded", "inactive", TServiceState::Stopped},
      {"loaded", "failed", TServiceState::Stopped},
      {"loaded", "activating", TServiceState::StartPending},
      {"loaded", "deactivating", TServiceState::StopPending},
      {"loaded", "active", TServiceState::Running},
      {"not-found", "active", TServiceState::Running},  // file removed while it runs
      {"loaded", "maintenance", TServiceState::Other},
  };
  // The state comes from ActiveState even when LoadState is not-found. Inactive and failed both
  // map to Stopped, and states not listed become Other.
  for (const auto& c : cases) EXPECT_EQ(StateFromSystemd(c.load, c.active), c.state) << c.active;
}

TEST(SystemdUnit, RendersDependenciesAndEscapes) {
  // The dependency gets its .service suffix in both Requires and After, with network.target before
  // it in After. The '%' in the display name is doubled. ExecStart carries ':' because one
  // argument holds a '$'.
  EXPECT_EQ(RenderUnit(Sample()),
            "[Unit]\n"
            "Description=Sample service\n"
            "X-DisplayName=Sample 100%%\n"
            "Requires=other.service\n"
            "After=network.target other.service\n"
            "\n[Service]\n"
            "Type=simple\n"
            "ExecStart=:\"/opt/my app/bin/tool\" --x=$y\n"
            "\n[Install]\n"
            "WantedBy=multi-user.target\n");
}

TEST_F(SystemdManager, InstallWritesTheUnitAndEnablesIt) {
  TSystemdServiceManager m(paths);
  EXPECT_TRUE(m.Connect());
  m.Install(Sample());
  const auto unit = paths.unitFolder / "sample_svc.service";
  EXPECT_EQ(ReadText(unit), RenderUnit(Sample()));
  struct stat st {};
  ASSERT_EQ(::stat(unit.c_str(), &st), 0);
  // The unit file is left readable by everyone, with mode 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // daemon-reload comes before enable so that systemd knows the new file. Unit names follow "--"
  // so that none can be read as an option.
  EXPECT_EQ(Calls(), "daemon-reload\nenable -- sample_svc.service\n");

  m.Start("sample_svc");
  m.Stop("sample_svc");
  m.Uninstall("sample_svc");
  EXPECT_FALSE(std::filesystem::exists(unit));
  // Start and Stop pass --no-block, so they do not wait for the job. Uninstall disables the unit
  // and ends with a daemon-reload.
  EXPECT_EQ(Calls(),
            "daemon-reload\nenable -- sample_svc.service\n"
            "start --no-block -- sample_svc.service\nstop --no-block -- sample_svc.service\n"
            "disable -- sample_svc.service\ndaemon-reload\n");
}

TEST_F(SystemdManager, QueryReadsStateAndCommandLine) {
  TSystemdServiceManager m(paths);
  WriteText(dir.Path() / "show.out",
            "LoadState=loaded\nActiveState=activating\n"
            "ExecStart={ path=/usr/lib/postgresql/15/bin/pg_ctl ; argv[]=/usr/lib/postgresql/15/bin/pg_ctl "
            "start -D /var/lib/dossiva/pgdata -w ; ignore_errors=no ; start_time=[n/a] ; pid=0 }\n");
  const auto s = m.Query("pgsql_dossiva");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->state, TServiceState::StartPending);
  // binaryPath is the argv[] field of ExecStart, cut at the " ; " that follows it.
  EXPECT_EQ(s->binaryPath, "/usr/lib/postgresql/15/bin/pg_ctl start -D /var/lib/dossiva/pgdata -w");
  EXPECT_EQ(Calls(),
            "show --property=LoadState --property=ActiveState --property=ExecStart -- "
            "pgsql_dossiva.service\n");

  WriteText(dir.Path() / "show.out", "LoadState=not-found\nActiveState=inactive\nExecStart=\n");
  const auto gone = m.Query("pgsql_dossiva");
  ASSERT_TRUE(gone);
  // A not-found unit still yields a status, NotInstalled with an empty path, and not nullopt.
  EXPECT_EQ(gone->state, TServiceState::NotInstalled);
  EXPECT_EQ(gone->binaryPath, "");
  // A name that is not a plain unit name is refused with TServiceError.
  EXPECT_THROW(m.Query("../etc/passwd"), TServiceError);
}

TEST_F(SystemdManager, RefusalsCarrySystemctlTextAndLeaveNothingHalfDone) {
  TSystemdServiceManager m(paths);
  WriteText(dir.Path() / "fail", "Failed to start x.service: Access denied\n");
  try {
    m.Start("x");
    FAIL() << "start reported as success";
  } catch (const TServiceError& e) {
    // The error text is systemctl's error output without its final newline.
    EXPECT_STREQ(e.what(), "Failed to start x.service: Access denied");
  }
  EXPECT_THROW(m.Install(Sample()), TServiceError);
  // An Install whose systemctl calls fail leaves no unit file behind.
  EXPECT_FALSE(std::filesystem::exists(paths.unitFolder / "sample_svc.service"));
  // Query reports a failing systemctl as nullopt, while Start throws.
  EXPECT_FALSE(m.Query("x"));  // the manager could not be asked

  // The "fail" file is still present, so Uninstall's systemctl call fails too.
  EXPECT_THROW(m.Uninstall("never_installed"), TServiceError);
  paths.unitFolder = dir.Path() / "missing";
  std::filesystem::remove(dir.Path() / "fail");
  // With systemctl answering again, a unit folder that does not exist alone makes Install throw.
  EXPECT_THROW(TSystemdServiceManager(paths).Install(Sample()), TServiceError);
}

TEST_F(SystemdManager, ACallThatDoesNotAnswerFailsAtItsTimeLimit) {
  TSystemdServiceManager m(paths, std::chrono::milliseconds(200));
  WriteText(dir.Path() / "hang", "");
  EXPECT_FALSE(m.Query("x"));  // the manager could not be asked
  try {
    m.Start("x");
    FAIL() << "start reported as success";
  } catch (const TServiceError& e) {
    // Start's error carries the time-out message from running systemctl.
    EXPECT_NE(std::string(e.what()).find("no answer within 200 ms"), std::string::npos) << e.what();
  }
}

TEST_F(SystemdManager, NotConnectedWithoutSystemd) {
  // Connect looks for the runtime marker, and a path that does not exist means no systemd.
  paths.runtimeMarker = dir.Path() / "no-systemd";
  EXPECT_FALSE(TSystemdServiceManager(paths).Connect());
}
