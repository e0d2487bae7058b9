/*
 * Tests for RunProcess, TChildProcess and LookupUser. A program is started by absolute path with
 * an argument vector, and its standard output and error come back joined in one text with its exit
 * code. Failing to start, or failing to finish within a time limit, is thrown as TProcessError
 * carrying an errno value. The tests also check that the child gets none of the test's standard
 * input or stray descriptors, that it runs as another account when the test is root, and that
 * input given to TChildProcess::Start reaches the child's standard input. Tests that need root and
 * a postgres account skip themselves otherwise.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/service/Process.h"

using namespace dossiva::platform::service;

TEST(ChildProcess, JoinsOutputAndErrorAndReportsExitCode) {
  const auto r = RunProcess({"/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, std::nullopt, {}});
  EXPECT_EQ(r.exitCode, 3);
  EXPECT_NE(r.output.find("out\n"), std::string::npos);
  EXPECT_NE(r.output.find("err\n"), std::string::npos);

  const auto killed = RunProcess({"/bin/sh", {"-c", "kill -9 $$"}, std::nullopt, {}});
  // A child ended by a signal is reported the way a shell reports it, as 128 plus the signal
  // number: 128 + 9 = 137 here.
  EXPECT_EQ(killed.exitCode, 128 + 9);
}

TEST(ChildProcess, ATimeLimitEndsAProgramThatDoesNotFinish) {
  const auto quick = RunProcess({"/bin/sh", {"-c", "echo done; exit 2"}, std::nullopt, {}}, std::chrono::seconds(30));
  EXPECT_EQ(quick.exitCode, 2);
  EXPECT_EQ(quick.output, "done\n");
  // One that keeps its output open, and one that closed it but goes on running.
  for (const char* script : {"echo started; exec sleep 60", "exec sleep 60 >/dev/null 2>&1"}) {
    SCOPED_TRACE(script);
    try {
      // 200 ms is far below the 60 s sleep, so the call must throw. The second script closes its
      // output at once, so the limit has to apply to the process itself and not only to its output
      // ending.
      RunProcess({"/bin/sh", {"-c", script}, std::nullopt, {}}, std::chrono::milliseconds(200));
      FAIL() << "reported as finished";
    } catch (const TProcessError& e) {
      EXPECT_EQ(e.Code(), ETIMEDOUT);
      // The message names the program path and the limit in milliseconds.
      EXPECT_EQ(std::string(e.what()), "/bin/sh: no answer within 200 ms");
    }
  }
}

TEST(ChildProcess, PassesArgumentsVerbatimWithoutAShell) {
  // Each word reaches printf as one argument. A shell would split "a b", expand $HOME, run `id`
  // and glob *, but the output shows each word unchanged, one per "%s|".
  const auto r = RunProcess({"/usr/bin/printf", {"%s|", "a b", "$HOME", ";", "`id`", "*"}, std::nullopt, {}});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output, "a b|$HOME|;|`id`|*|");
}

TEST(ChildProcess, StartFailuresCarryTheSystemReason) {
  try {
    RunProcess({"/nonexistent/initdb", {}, std::nullopt, {}});
    FAIL() << "started a missing program";
  } catch (const TProcessError& e) {
    EXPECT_EQ(e.Code(), ENOENT);
    EXPECT_EQ(std::string(e.what()), "/nonexistent/initdb: No such file or directory");
  }
  EXPECT_THROW(RunProcess({"initdb", {}, std::nullopt, {}}), TProcessError);  // bare names refused
  try {
    // A working folder that does not exist is also a start failure with ENOENT, not a run with a
    // nonzero exit code.
    RunProcess({"/bin/true", {}, std::nullopt, "/nonexistent-folder"});
    FAIL() << "started in a missing folder";
  } catch (const TProcessError& e) {
    EXPECT_EQ(e.Code(), ENOENT);
  }
}

TEST(ChildProcess, ChildGetsNoStdinAndNoInheritedDescriptors) {
  // A descriptor opened without close-on-exec must not reach the child.
  const int leaked = ::fcntl(STDOUT_FILENO, F_DUPFD, 57);
  // F_DUPFD returns the lowest free number at or above 57, so this assert makes sure that 57
  // itself is the number searched for in the child's listing.
  ASSERT_EQ(leaked, 57);
  // The script reaches ls only after cat has ended on its standard input, so exit code 0 also
  // shows that the child got an input that ends at once.
  const auto r = RunProcess({"/bin/sh", {"-c", "cat; ls /proc/self/fd"}, std::nullopt, {}});
  ::close(leaked);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.output.find("57"), std::string::npos) << r.output;
}

TEST(ChildProcess, RunsAsAnotherAccount) {
  const auto postgres = LookupUser("postgres");
  if (::geteuid() != 0 || !postgres) GTEST_SKIP() << "needs root and the postgres account";
  // id -u prints the effective uid, so a match shows the account switch took place.
  const auto r = RunProcess({"/usr/bin/id", {"-u"}, postgres, "/"});
  EXPECT_EQ(r.output, std::to_string(postgres->uid) + "\n");
  const auto cwd = RunProcess({"/bin/pwd", {}, postgres, "/"});
  EXPECT_EQ(cwd.output, "/\n");
  // An unknown account name gives nullopt rather than an error.
  EXPECT_FALSE(LookupUser("no-such-user-dossiva").has_value());
}

TEST(ChildProcess, SwitchingAccountWithoutRightsIsAStartFailure) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may switch to any account";
  // These ids differ from the caller's, so without root the change of account is refused, and that
  // refusal is reported as a start failure with EPERM.
  TUserAccount other{"other", ::getuid() + 1, ::getgid() + 1, "/", {::getgid() + 1}};
  try {
    RunProcess({"/bin/true", {}, other, {}});
    FAIL() << "switched account without rights";
  } catch (const TProcessError& e) {
    EXPECT_EQ(e.Code(), EPERM);
  }
}

// A secret handed to a program on its standard input: read there, or opened by name as
// /dev/stdin by the account the program runs as.
TEST(ChildProcess, InputReachesTheProgramThroughAPipe) {
  // Reads until Read returns 0 and only then waits, so the whole output is collected before the
  // exit status is checked.
  const auto run = [](const TProcessSpec& spec, std::string_view input) {
    auto child = TChildProcess::Start(spec, input);
    std::string output;
    char buffer[4096];
    while (const auto n = child.Read(buffer, sizeof buffer)) output.append(buffer, n);
    EXPECT_EQ(child.Wait(), 0) << output;
    return output;
  };
  EXPECT_EQ(run({"/bin/cat", {}, std::nullopt, {}}, "pw'$\\\n"), "pw'$\\\n");
  try {
    // 1 << 20 bytes is more than a pipe holds, so Start throws EMSGSIZE instead of reporting the
    // input as handed over.
    TChildProcess::Start({"/bin/cat", {}, std::nullopt, {}}, std::string(1 << 20, 'x'));
    FAIL() << "more input than a pipe holds reported as handed over";
  } catch (const TProcessError& e) {
    EXPECT_EQ(e.Code(), EMSGSIZE);
  }
  const auto postgres = LookupUser("postgres");
  if (::geteuid() != 0 || !postgres) GTEST_SKIP() << "needs root and the postgres account";
  // Here cat opens /dev/stdin by name while running as postgres, so the account it runs as must be
  // able to open the input pipe.
  EXPECT_EQ(run({"/bin/cat", {"/dev/stdin"}, postgres, "/"}, "s3cret\n"), "s3cret\n");
}
